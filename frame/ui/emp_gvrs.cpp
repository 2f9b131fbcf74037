/*
 * Drives a progress window that the caller's own code keeps alive while it works on the same
 * thread. The constructor shows the window, and every later change of caption or value runs the
 * pending events once, so that it repaints without the job returning to the event loop. User input
 * is left out of those runs, so a click or key cannot start something else in the middle of the
 * job. The two functions at the end serve other dialogs: one computes a corner in the main
 * window's coordinates, the other maps it to the screen.
 */
#include "frame/ui/emp_gvrs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace kb::frame::ui {

EmpGvrs::EmpGvrs(const QString& caption, Qt::WindowModality modality)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_label(new QLabel(caption, this))
    , m_bar(new QProgressBar(this))
{
    setWindowTitle(caption);
    setWindowModality(modality);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    setMinimumWidth(360);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void EmpGvrs::setCaption(const QString& caption)
{
    setWindowTitle(caption);
    m_label->setText(caption);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void EmpGvrs::setValue(int percent)
{
    // QProgressBar ignores a value outside its range, so without the clamp 103 would leave the bar
    // where it was instead of at 100.
    m_bar->setValue(std::clamp(percent, 0, 100));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int EmpGvrs::value() const
{
    return m_bar->value();
}

void EmpGvrs::closeEvent(QCloseEvent* event)
{
    event->ignore(); // only its owner ends it, by destroying it
}

QPoint dialogPosition(const QSize& mainWindow, const QSize& dialog, int toolbarHeight)
{
    // A 300 x 200 dialog in a 1000 x 700 window with a toolbar of 40 stands at (690, 460); a
    // dialog larger than the window gives negative coordinates.
    return {mainWindow.width() - dialog.width() - 10, mainWindow.height() - dialog.height() - toolbarHeight};
}

void placeDialog(QWidget& dialog, const QWidget& mainWindow, int toolbarHeight)
{
    // A dialog not shown yet takes the size of its layout now, as showing it would.
    if (!dialog.isVisible())
        dialog.adjustSize();
    const QSize size = dialog.frameGeometry().size().isEmpty() ? dialog.sizeHint() : dialog.frameGeometry().size();
    dialog.move(mainWindow.mapToGlobal(QPoint(0, 0)) + dialogPosition(mainWindow.size(), size, toolbarHeight));
}

} // namespace kb::frame::ui
