/*
 * Builds a window whose whole content is one centred label showing the given text, repeated as its
 * title.
 */
#include "frame/ui/main_window.h"

#include <QLabel>

namespace kb::frame::ui {

MainWindow::MainWindow(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent)
{
    m_label = new QLabel(programFolder, this);
    m_label->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_label);
    setWindowTitle(programFolder);
}

} // namespace kb::frame::ui
