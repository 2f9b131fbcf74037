#pragma once

// The progress window of long runs: a top-level window centred on the
// screen, with no control box, that the user cannot close; its owner sets
// the caption and the bar's value (0 to 100) and destroys it at the end.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kb::frame::ui {

class EmpGvrs final : public QDialog {
    Q_OBJECT
public:
    // Shown at once, without waiting, at 0.
    explicit EmpGvrs(const QString& caption, Qt::WindowModality modality = Qt::NonModal);

    void setCaption(const QString& caption);
    void setValue(int percent);
    int value() const;

    void reject() override {} // Escape does not close it

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_label;     // owned by the window
    QProgressBar* m_bar; // owned by the window
};

// Where a dialog opened from the main window's pages stands: at the main
// window's bottom right, above the toolbar (left = main width - dialog width
// - 10, top = main height - dialog height - toolbar height), in the main
// window's own coordinates.
QPoint dialogPosition(const QSize& mainWindow, const QSize& dialog, int toolbarHeight);
// Moves the dialog there on the screen.
void placeDialog(QWidget& dialog, const QWidget& mainWindow, int toolbarHeight);

} // namespace kb::frame::ui
