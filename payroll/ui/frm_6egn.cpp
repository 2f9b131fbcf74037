/*
 * Shows a modal dialog for up to six personal numbers, each with a foreigner mark, and packs them
 * back into the two strings they came from. The constructor unpacks the strings into the boxes,
 * leaving a box checks the open entries and switches the OK button, and confirming stores the
 * packed result. coInsuredDialogs wraps the dialog in a factory, so the core can open it through
 * CoInsuredForm without knowing the widget. The caller's strings change only after a confirmed
 * dialog.
 */
#include "payroll/ui/frm_6egn.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "calendar/ui/confirm_buttons.h"
#include "frame/prompter.h"
#include "frame/zformc.h"

namespace kb::payroll::ui {

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

Frm6Egn::Frm6Egn(int count, std::string_view zzoEgn, std::string_view zzoLnch,
                 std::function<bool(std::string_view)> valEgn, frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_count(std::clamp(count, 1, 6))
    , m_valEgn(std::move(valEgn))
    , m_prompter(&prompter)
{
    setObjectName("frm6egn");
    setWindowTitle(u(Caption));
    setModal(true);
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(u("ЕГН/ЛНЧ"), this), 0, 0);
    g->addWidget(new QLabel(u("ЛНЧ"), this), 0, 1);
    const std::vector<CoInsured> stored = coInsuredOf(zzoEgn, zzoLnch, m_count);
    for (int i = 0; i < 6; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("TxtEgn%1").arg(i + 1));
        e->setMaxLength(10);
        e->setFixedWidth(110);
        auto* c = new QCheckBox(this);
        c->setObjectName(QStringLiteral("ChkLnch%1").arg(i + 1));
        // Boxes from m_count on stay empty and disabled: with a count of 2, only TxtEgn1 and
        // TxtEgn2 open. The clamp to 1..6 keeps m_count within the arrays, and coInsuredOf must
        // return at least m_count entries for the indexing below.
        const bool open = i < m_count;
        if (open) {
            e->setText(u(stored[static_cast<std::size_t>(i)].number));
            c->setChecked(stored[static_cast<std::size_t>(i)].foreigner);
        }
        e->setEnabled(open);
        c->setEnabled(open);
        connect(e, &QLineEdit::editingFinished, this, &Frm6Egn::leaveBox);
        TxtEgn[static_cast<std::size_t>(i)] = e;
        ChkLnch[static_cast<std::size_t>(i)] = c;
        g->addWidget(e, i + 1, 0);
        g->addWidget(c, i + 1, 1, Qt::AlignCenter);
    }
    g->addWidget(new QLabel(u("ЛНЧ - Личен номер на чужденец"), this), 7, 0, 1, 2);
    const calendar::ui::ConfirmButtons b = calendar::ui::confirmButtons(*this);
    CmdOk = b.ok;
    CmdCancel = b.cancel;
    connect(CmdOk, &QPushButton::clicked, this, &Frm6Egn::confirm);
    g->addWidget(CmdOk, 8, 0);
    g->addWidget(CmdCancel, 8, 1);
    g->setSizeConstraint(QLayout::SetFixedSize);
}

// Reads the open boxes only, in screen order, so disabled ones never reach the check or the packed
// result.
std::vector<CoInsured> Frm6Egn::entries() const
{
    std::vector<CoInsured> out;
    for (int i = 0; i < m_count; ++i)
        out.push_back({TxtEgn[static_cast<std::size_t>(i)]->text().toStdString(),
                       ChkLnch[static_cast<std::size_t>(i)]->isChecked()});
    return out;
}

// Checks all open entries together, not just the box being left, since one OK button depends on
// them all. Only a wrong length brings a message; other invalid input just disables OK.
void Frm6Egn::leaveBox()
{
    const CoInsuredCheck check = checkCoInsured(entries(), m_valEgn);
    if (check.wrongLength)
        m_prompter->message(MsgCoInsuredLength, frame::Icon::Stop, "ВНИМАНИЕ");
    CmdOk->setEnabled(check.valid);
}

void Frm6Egn::confirm()
{
    // Packed before accept() ends exec(), because edit() reads confirmed and result right after
    // it.
    result = packCoInsured(entries());
    confirmed = true;
    accept();
}

CoInsuredFormOf coInsuredDialogs(std::function<bool(std::string_view)> valEgn, QWidget* parent)
{
    class Form final : public CoInsuredForm {
    public:
        Form(frame::ZFormc& z, std::function<bool(std::string_view)> check, QWidget* parent)
            : m_z(&z), m_check(std::move(check)), m_parent(parent)
        {
        }
        bool edit(int count, std::string& zzoEgn, std::string& zzoLnch) override
        {
            Frm6Egn d(count, zzoEgn, zzoLnch, m_check, m_z->prompter(), m_parent);
            d.exec();
            if (!d.confirmed)
                return false;
            zzoEgn = d.result.ZzoEgn;
            zzoLnch = d.result.ZzoLnch;
            return true;
        }

    private:
        frame::ZFormc* m_z;
        std::function<bool(std::string_view)> m_check;
        QPointer<QWidget> m_parent;
    };
    // The factory may be called long after this function returns. QPointer turns null if the
    // parent widget is destroyed meanwhile, and the dialog then opens without a parent instead of
    // using a dangling pointer.
    QPointer<QWidget> owner(parent);
    return [valEgn = std::move(valEgn), owner](frame::ZFormc& z) -> std::unique_ptr<CoInsuredForm> {
        // valEgn is copied, not moved, so that the factory can make further forms. Each form keeps
        // a plain pointer to z, which must outlive it.
        return std::make_unique<Form>(z, valEgn, owner.data());
    };
}

} // namespace kb::payroll::ui
