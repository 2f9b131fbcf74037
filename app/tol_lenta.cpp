/*
 * Creates the toolbar's buttons once and forwards their clicks to the ToolbarHost. The folder and
 * help clicks pass straight through; the others first ask the host whether a report preview is
 * open. The date picker is made here on demand, aimed at the control that has the focus, and
 * reused. The drag mode lives in the host, and its button only mirrors it.
 */
#include "app/tol_lenta.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>

#include "calendar/ui/date_target.h"
#include "calendar/ui/frm_kalen.h"
#include "frame/prompter.h"

namespace kb::app {

using namespace kb::frame;

TolLenta::TolLenta(ToolbarHost& host, bool withFirmButton, bool withHelpButton, QWidget* parent)
    : QToolBar(parent)
    , m_host(host)
{
    setObjectName("TBar");
    setMovable(true);
    setFloatable(true);
    // Clicking the toolbar leaves the focus where it is: the calendar writes
    // into the control that has it.
    setFocusPolicy(Qt::NoFocus);

    QStyle* st = style();
    ppkk = addButton("ppkk", st->standardIcon(QStyle::SP_FileDialogDetailedView), {}, TipCalendar);
    connect(ppkk, &QToolButton::clicked, this, &TolLenta::calendarClicked);
    if (withFirmButton) {
        ChFrm = addButton("ChFrm", st->standardIcon(QStyle::SP_DirHomeIcon), QString::fromUtf8(FirmCaption), TipFirm);
        ChFrm->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(ChFrm, &QToolButton::clicked, this, [this] {
            if (!m_host.reportPreviewOpen())
                m_host.chooseFirm();
        });
    }
    bExp = addButton("bExp", st->standardIcon(QStyle::SP_DirOpenIcon), {}, TipFolder);
    connect(bExp, &QToolButton::clicked, this, [this] { m_host.openFirmFolder(); });
    if (withHelpButton) {
        bHlp = addButton("bHlp", st->standardIcon(QStyle::SP_DialogHelpButton), {}, TipHelp);
        connect(bHlp, &QToolButton::clicked, this, [this] { m_host.help(0); });
    }
    bDrag = addButton("bDrag", st->standardIcon(QStyle::SP_ArrowRight), {}, TipDrag);
    bDrag->setCheckable(true);
    connect(bDrag, &QToolButton::clicked, this, &TolLenta::dragClicked);
    bSrc = addButton("bSrc", st->standardIcon(QStyle::SP_FileDialogContentsView), {}, TipSearch);
    connect(bSrc, &QToolButton::clicked, this, [this] {
        if (!m_host.reportPreviewOpen())
            m_host.searchPerson();
    });
}

TolLenta::~TolLenta()
{
    // The picker's parent is the toolbar's window, so deleting the toolbar alone would leave it
    // behind. If the window destroyed it first, the QPointer is null and the delete does nothing.
    delete m_picker.data();
}

QToolButton* TolLenta::addButton(const char* name, const QIcon& icon, const QString& text, const char* tip)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setText(text);
    b->setToolTip(QString::fromUtf8(tip));
    b->setFocusPolicy(Qt::NoFocus);
    addWidget(b);
    return b;
}

void TolLenta::setDialogButtonsEnabled(bool enabled)
{
    if (ChFrm)
        ChFrm->setEnabled(enabled);
    ppkk->setEnabled(enabled);
    bDrag->setEnabled(enabled);
    bSrc->setEnabled(enabled);
}

void TolLenta::calendarClicked()
{
    if (m_host.reportPreviewOpen())
        return;
    // The control that has the focus in the active window; the picker itself
    // is never its own target.
    QWidget* target = QApplication::focusWidget();
    // A click while the focus is inside the picker keeps the target of the previous click.
    if (m_picker && target && m_picker->isAncestorOf(target))
        target = m_picker->ReVal;
    if (!m_picker) {
        m_picker = new calendar::ui::FrmKalen(m_host.pickerData(), window());
        m_picker->prompter = &m_host.prompter();
    }
    // A target that yields no date leaves InitDate as it was.
    if (const auto date = calendar::ui::dateOf(target))
        m_picker->InitDate = *date;
    m_picker->ReVal = target;
    m_picker->Init();
    m_picker->show();
    m_picker->raise();
}

void TolLenta::dragClicked()
{
    if (m_host.reportPreviewOpen()) {
        // A checkable button has already flipped itself when clicked arrives, so it is put back to
        // the host's mode.
        bDrag->setChecked(m_host.dragMode());
        return;
    }
    if (m_host.dragMode()) {
        m_host.setDragMode(false);
    } else if (m_host.prompter().ask(DragQuestion, Answer::No, Icon::Exclamation) == Answer::Yes) {
        m_host.setDragMode(true);
    }
    // Covers the refusal too: with the mode off, a click checks the button, the answer No leaves
    // dragMode() false, and the button is unchecked again. setChecked does not emit clicked, so
    // the slot is not re-entered.
    bDrag->setChecked(m_host.dragMode());
}

} // namespace kb::app
