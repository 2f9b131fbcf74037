#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;

namespace kb::frame::ui {

// The program's main window. For now it opens the installation folder's
// current firm and shows its name.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString& programFolder, QWidget* parent = nullptr);

private:
    QLabel* m_label = nullptr; // owned by the window
};

} // namespace kb::frame::ui
