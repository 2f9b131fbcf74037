/*
 * Asks the user for the data of a pension certificate and hands the answers to the report run.
 * registerPensionOps wraps the two dialogs in callbacks; each builds its dialog on the stack, runs
 * it modally and reads the answer from the widgets after it closes but before it is destroyed.
 * Input that is not accepted leaves the dialog open. As reject does nothing in both classes, a
 * dialog ends only where a button handler calls done.
 */
#include "annual/ui/up_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/typed_fields.h"
#include "frame/zformc.h"

namespace kb::annual::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// CustomizeWindowHint drops the default title bar buttons and the title hint brings back the title
// alone, so there is no close box to press.
constexpr Qt::WindowFlags NoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

// The flag word only decides whether the variant list is visible. The list is filled either way,
// so choice returns its first entry even when it is hidden.
frmUP2_Nap::frmUP2_Nap(const std::vector<Leaver>& leavers, const personnel::VariantList& variants, bool word,
                       frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Удостоверение за пенсиониране"));
    setWindowFlags(NoControlBox);
    setModal(true);
    auto* form = new QFormLayout;
    Text1 = new QLineEdit(QStringLiteral("8.00"));
    Text1->setMaxLength(5); // 99,99
    Text1->setAlignment(Qt::AlignRight);
    Text1->setToolTip(
        QStringLiteral("Законоустановена продължителност на работното време за съответната заемана длъжност"));
    Text1->setMaximumWidth(80);
    form->addRow(QStringLiteral("Работно време:"), Text1);
    frame::ui::keepShownText(*Text1);
    List1 = new QTreeWidget;
    List1->setColumnCount(4);
    List1->setHeaderLabels({QStringLiteral("ЕГН"), QStringLiteral("Име"), QStringLiteral("Презиме"),
                            QStringLiteral("Фамилия")});
    List1->setRootIsDecorated(false);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The number must stay in column 0, where choice reads it. The tree owns the items.
    for (const Leaver& l : leavers)
        List1->addTopLevelItem(new QTreeWidgetItem({q(l.egn), q(l.name), q(l.tate), q(l.famil)}));
    List1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    List1->setMinimumHeight(120);
    form->addRow(QStringLiteral("ЕГН за напуснали:"), List1);
    Combo1 = new QComboBox;
    for (const std::string& e : variants.entries)
        Combo1->addItem(q(e));
    if (Combo1->count() > 0)
        Combo1->setCurrentIndex(0);
    auto* comboLabel = new QLabel(QStringLiteral("Вид документ:"));
    form->addRow(comboLabel, Combo1);
    // The label is a widget of its own and has to be hidden together with the list.
    comboLabel->setVisible(word);
    Combo1->setVisible(word);
    Command1 = new QPushButton(QStringLiteral("К Р А Й"));
    Command2 = new QPushButton(QStringLiteral("О Т К А З"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    // The hours are read before closing. When no value comes back the dialog stays open and m_lRet
    // remains false.
    connect(Command1, &QPushButton::clicked, this, [this] {
        const std::optional<double> hours = frame::ui::readAmount(*Text1, 2, m_prompter);
        if (!hours)
            return;
        m_hours = *hours;
        m_lRet = true;
        hide();
        done(Accepted);
    });
    // Calls done directly, because QDialog's usual way out, reject, is overridden to do nothing.
    // m_hours keeps its 8.
    connect(Command2, &QPushButton::clicked, this, [this] {
        m_lRet = false;
        hide();
        done(Rejected);
    });
}

NapChoice frmUP2_Nap::choice() const
{
    NapChoice c;
    c.lRet = m_lRet;
    c.hours = m_hours;
    // A tree can have a current item that is not selected, for instance through keyboard focus.
    // Only a selected row names a leaver; otherwise leaverEgn is left as it was made.
    if (const QTreeWidgetItem* item = List1->currentItem(); item && item->isSelected())
        c.leaverEgn = item->text(0).toStdString();
    c.variant = Combo1->currentText().toStdString();
    return c;
}

frmPerMesGod::frmPerMesGod(const std::vector<std::string>& months, frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Промяна на периода"));
    setWindowFlags(NoControlBox);
    setModal(true);
    Combo1 = new QComboBox;
    Combo2 = new QComboBox;
    // Both lists get the same months in the same order, so comparing indexes compares dates as
    // long as the caller passes them in ascending order.
    for (const std::string& m : months) {
        Combo1->addItem(q(m));
        Combo2->addItem(q(m));
    }
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(Combo2->count() - 1);
    Command1 = new QPushButton(QStringLiteral("Край"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("от:"), Combo1);
    form->addRow(QStringLiteral("до:"), Combo2);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(Command1, 0, Qt::AlignRight);
    connect(Command1, &QPushButton::clicked, this, [this] {
        // Only a start after the end is refused; equal indexes mean a single month.
        if (Combo1->currentIndex() > Combo2->currentIndex()) {
            m_prompter.message("Грешен период. Отстранете проблема.", frame::Icon::None, frame::TitleError);
            return;
        }
        done(Accepted);
    });
}

// Gives indexes into the months passed to the constructor, both ends included. An empty list has
// the index -1, which would turn into a huge size_t, so it is raised to 0.
std::pair<std::size_t, std::size_t> frmPerMesGod::period() const
{
    return {static_cast<std::size_t>(std::max(0, Combo1->currentIndex())),
            static_cast<std::size_t>(std::max(0, Combo2->currentIndex()))};
}

void registerPensionOps(frame::ZFormc& z, QWidget* parent, std::function<int()> toolbarHeight)
{
    PensionDialogs d;
    // The callbacks keep this pointer and parent, so both must live as long as the registration.
    frame::ZFormc* zp = &z;
    d.nap = [parent, zp](const std::vector<Leaver>& leavers, const personnel::VariantList& variants, bool word) {
        frmUP2_Nap dlg(leavers, variants, word, zp->prompter(), parent);
        dlg.exec();
        return dlg.choice();
    };
    d.period = [parent, zp, toolbarHeight](const std::vector<std::string>& months) {
        frmPerMesGod dlg(months, zp->prompter(), parent);
        // The height is asked for each time the dialog opens, so a toolbar that has changed size
        // since the registration is respected.
        if (parent)
            frame::ui::placeDialog(dlg, *parent->window(), toolbarHeight ? toolbarHeight() : 0);
        // The result of exec is not needed: this dialog has no cancel button and closes only with
        // a valid period.
        dlg.exec();
        return dlg.period();
    };
    registerPension(z, std::move(d));
}

} // namespace kb::annual::ui
