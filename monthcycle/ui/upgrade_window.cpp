/*
 * Runs the upgrade of the firms once, as soon as its window appears, and shows the progress.
 * Showing or activating the window queues activated, which calls fAktPera on the same thread; that
 * reports back through setMax, setValue and the nkid callback. The window refuses to close until
 * the run has ended, well or badly.
 */
#include "monthcycle/ui/upgrade_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "monthcycle/ui/frm_nkid.h"
#include "platform/paths.h"

namespace kb::monthcycle {

UpgradeWindow::UpgradeWindow(AktPeraArgs args, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_args(std::move(args))
{
    setWindowTitle("Обработка на фирмите");
    auto* layout = new QVBoxLayout(this);
    m_bar = new QProgressBar;
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    layout->addStretch();
    resize(420, 70);
    // The arguments now point back to this window, so they must not be used after it is gone.
    m_args.progress = this;
    m_args.frmnkid = [this](const std::filesystem::path& firm) { nkid(firm); };
    showNkid = [](FrmNkid& d) { d.exec(); };
}

void UpgradeWindow::activated()
{
    if (!lFirst)
        return;
    ++m_runs;
    try {
        m_result = fAktPera(m_args);
    } catch (const std::exception& e) {
        // Cleared here so that a failed run is not repeated at the next activation.
        lFirst = false;
        m_result = false;
        if (m_args.prompter)
            m_args.prompter->message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    m_done = true;
    if (finished)
        finished();
}

void UpgradeWindow::setMax(int max)
{
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    m_bar->setRange(0, std::max(max, 1));
    QCoreApplication::processEvents();
}

void UpgradeWindow::setValue(int value)
{
    m_bar->setValue(value);
    QCoreApplication::processEvents();
}

bool UpgradeWindow::event(QEvent* e)
{
    // Show and activation can both queue a call; activated tests lFirst again when each one
    // arrives.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && lFirst)
        QTimer::singleShot(0, this, [this] { activated(); });
    return QWidget::event(e);
}

void UpgradeWindow::closeEvent(QCloseEvent* e)
{
    if (!m_done)
        e->ignore(); // the user cannot close it while firms are processed
    else
        QWidget::closeEvent(e);
}

void UpgradeWindow::nkid(const std::filesystem::path& firm)
{
    if (!m_args.prompter)
        return;
    const QSize small = size();
    FrmNkid dialog(firm, paths::resolve(m_args.installFolder, "Empty\\NewData"), *m_args.prompter, this);
    // The window grows to frame the dialog: from 420 by 70, a dialog of 500 by 300 gives 520 by
    // 390.
    resize(std::max(small.width(), dialog.width() + 20), small.height() + dialog.height() + 20);
    showNkid(dialog);
    resize(small);
}

} // namespace kb::monthcycle
