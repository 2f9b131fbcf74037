/*
 * Edits booking summators, each a number with a name, two flags and a signed formula, and starts
 * the transfer to Gorva. The dialog has two states: reset() leaves the number box open and the
 * editing controls closed, and numberLeft() locks the number and opens the rest, filled from a
 * stored summator when there is one. Saving or deleting returns to the first state. The formula
 * and the offered elements live in m_elements and m_offer, and the two list widgets mirror them
 * row by row. The folder and count sit in m_state from opening until the transfer or the exit.
 */
#include "payments/ui/trn_gorva.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "data/table_access.h"
#include "frame/folder_chooser.h"
#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "payments/ui/trn_gorva_olvex.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::payments::ui {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string s8(const QString& s)
{
    return s.toStdString();
}

} // namespace

// Builds the widgets, lays them out, connects them, and only then opens the stored state and calls
// reset(), which touches nearly every widget and so needs them all to exist.
TrnGorva::TrnGorva(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
    : QDialog(parent), m_z(z), m_chooser(chooser)
{
    setObjectName("TrnGorva");
    setWindowTitle(u(GorvaCaption));
    // Taking the close button away covers the title bar only; Escape is stopped by the empty
    // reject().
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    // The default way to ask for the Olvex month and operation, replaceable through setOlvexAsk().
    // The choice is read after exec() returns, while the dialog object still exists.
    m_ask = [this](int month) {
        TrnGorvaOlvex d(m_z, month, this);
        d.exec();
        return OlvexChoice{d.month(), d.option()};
    };

    m_number = new QComboBox(this);
    m_number->setEditable(true);
    // Without NoInsert, pressing Enter on a new number would add it to the list before it is
    // saved.
    m_number->setInsertPolicy(QComboBox::NoInsert);
    m_number->lineEdit()->setMaxLength(3);
    // The pattern also accepts fewer than three digits and an empty box, so typing can pass
    // through those stages; letters are refused.
    m_number->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), m_number));
    m_name = new QLineEdit(this);
    m_name->setMaxLength(40);
    m_whole = new QCheckBox(this);
    m_perPerson = new QCheckBox(u("Отделена сума за всяко лице"), this);
    m_kind = new QComboBox(this);
    // The position in this list is the kind itself: kindChosen() receives the index and
    // addElement() stores it as a digit, so the order of ElementKinds must not change.
    for (std::string_view k : ElementKinds)
        m_kind->addItem(u(k));
    m_available = new QListWidget(this);
    m_formula = new QListWidget(this);
    m_plus = new QPushButton(u("< +"), this);
    m_minus = new QPushButton(u("< -"), this);
    m_out = new QPushButton(u(">"), this);
    m_delete = new QPushButton(u("Изтриване"), this);
    m_save = new QPushButton(u("Запис"), this);
    m_cancel = new QPushButton(u("Отказ"), this);
    m_list = new QPushButton(u("Справка"), this);
    m_folder = new QPushButton(this);
    m_transfer = new QPushButton(u("ПП Горва"), this);
    m_exit = new QPushButton(u("Изход"), this);

    auto* top = new QGridLayout;
    top->addWidget(m_number, 0, 0);
    top->addWidget(new QLabel(u("Основание:"), this), 0, 1);
    top->addWidget(m_name, 0, 2);
    auto* wholeRow = new QHBoxLayout;
    wholeRow->addWidget(m_whole);
    wholeRow->addWidget(new QLabel(u("Сумата е от общата рекапитулация на предприятието"), this), 1);
    top->addLayout(wholeRow, 1, 0, 1, 3);
    top->addWidget(m_perPerson, 2, 0, 1, 3);

    auto* formulaColumn = new QVBoxLayout;
    formulaColumn->addWidget(new QLabel(u("Формула"), this));
    formulaColumn->addWidget(m_formula, 1);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(m_plus);
    moves->addWidget(m_minus);
    moves->addWidget(m_out);
    moves->addStretch(1);
    auto* availableColumn = new QVBoxLayout;
    availableColumn->addWidget(m_kind);
    availableColumn->addWidget(new QLabel(u("Възможен избор"), this));
    availableColumn->addWidget(m_available, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(formulaColumn, 1);
    lists->addLayout(moves);
    lists->addLayout(availableColumn, 1);

    auto* group = new QHBoxLayout;
    for (QPushButton* b : {m_delete, m_save, m_cancel, m_list})
        group->addWidget(b);
    group->addStretch(1);
    group->addWidget(frame::ui::helpButton(*this, HelpContextID));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(u("Папка на ПП Горва:"), this));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_transfer);
    folderRow->addWidget(m_exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(group);
    layout->addLayout(folderRow);

    // Wraps a member function without arguments into a slot that runs through uiAction with the
    // session's prompter.
    auto act = [this](auto fn) { return [this, fn] { frame::ui::uiAction(m_z.prompter(), [&] { (this->*fn)(); }); }; };
    connect(m_number->lineEdit(), &QLineEdit::editingFinished, this, act(&TrnGorva::numberLeft));
    // textEdited reports typing only, not setEditText(), so the text that numberLeft() writes back
    // does not call it again.
    connect(m_number->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        // The third digit completes a number without Enter. When the box later loses focus,
        // editingFinished finds it disabled and numberLeft() returns at once.
        if (t.size() == 3)
            frame::ui::uiAction(m_z.prompter(), [this] { numberLeft(); });
    });
    connect(m_number, &QComboBox::activated, this, [this](int at) {
        // A list row reads like "005 Name"; the box must hold just the number kept as the item's
        // data.
        m_number->setEditText(m_number->itemData(at).toString());
        frame::ui::uiAction(m_z.prompter(), [this] { numberLeft(); });
    });
    // clicked fires for the user's own clicks and not for setChecked(), so loading a summator can
    // set both boxes without this rule stepping in. A whole-firm sum excludes the split by person.
    connect(m_whole, &QCheckBox::clicked, this, [this](bool on) {
        m_perPerson->setEnabled(!on);
        if (on)
            m_perPerson->setChecked(false);
    });
    connect(m_kind, &QComboBox::activated, this, [this](int k) { kindChosen(k); });
    connect(m_plus, &QPushButton::clicked, this, [this] { addElement(false); });
    connect(m_minus, &QPushButton::clicked, this, [this] { addElement(true); });
    connect(m_out, &QPushButton::clicked, this, act(&TrnGorva::removeElement));
    connect(m_save, &QPushButton::clicked, this, act(&TrnGorva::save));
    connect(m_delete, &QPushButton::clicked, this, act(&TrnGorva::remove));
    connect(m_cancel, &QPushButton::clicked, this, act(&TrnGorva::reset));
    connect(m_list, &QPushButton::clicked, this, act(&TrnGorva::showList));
    connect(m_folder, &QPushButton::clicked, this, act(&TrnGorva::chooseFolder));
    connect(m_transfer, &QPushButton::clicked, this, act(&TrnGorva::transfer));
    connect(m_exit, &QPushButton::clicked, this, act(&TrnGorva::exitDialog));

    // Opening: the folder and count, the per-person box, the reset state.
    m_state = openGorva(z);
    m_folder->setText(u(m_state.folder));
    // Decided once, at opening. save() looks at this hidden state again before it stores the flag.
    m_perPerson->setVisible(perPersonOffered(z, m_state));
    m_perPerson->setEnabled(false);
    reset();
}

// Each row shows number and name but carries the number alone as data, which the activated handler
// puts in the box.
void TrnGorva::loadList()
{
    m_number->clear();
    for (const auto& [number, name] : summatorList(m_z.firmFolder))
        m_number->addItem(u(number + " " + name), u(number));
    // A combo box may select its first row while it is being filled, so the selection and the text
    // are cleared afterwards.
    m_number->setCurrentIndex(-1);
    m_number->setEditText(QString());
}

// Returns to choosing a number and drops unsaved edits. It is also the last step of save() and
// remove(), so the list is read again and shows their effect.
void TrnGorva::reset()
{
    m_number->setEnabled(true);
    m_name->clear();
    m_elements.clear();
    showFormula();
    m_formula->setEnabled(false);
    // The offer may be browsed before a number is chosen; addElement() refuses to take from it as
    // long as the plus button is off.
    m_available->setEnabled(true);
    m_kind->setEnabled(false);
    m_whole->setEnabled(false);
    m_whole->setChecked(false);
    m_perPerson->setChecked(false);
    m_perPerson->setEnabled(false);
    for (QPushButton* b : {m_delete, m_save, m_plus, m_minus, m_out})
        b->setEnabled(false);
    loadList();
    m_kind->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, so the offer for kind 0 has to be loaded by hand.
    kindChosen(0);
}

// Rebuilds the list from m_elements, keeping row i equal to element i, which removeElement()
// relies on. Call it after every change of the vector.
void TrnGorva::showFormula()
{
    m_formula->clear();
    // Any sign other than "-" is shown as a plus.
    for (const SummatorElement& e : m_elements)
        m_formula->addItem(u(std::string(text::trimRight(e.code)) + "  " + e.name + "  " + (e.sign == "-" ? "-" : "+")));
}

void TrnGorva::kindChosen(int kind)
{
    // The kind is kept beside the offer because the element taken later must record the kind it
    // came from.
    m_offerKind = kind;
    m_offer = availableElements(m_z, kind);
    m_available->clear();
    for (const AvailableElement& a : m_offer)
        m_available->addItem(u(std::string(text::trimRight(a.code)) + "  " + a.name));
}

void TrnGorva::numberLeft()
{
    // The first three characters are enough: "005 Name" gives "005", and "12 Name" gives "12 ",
    // trimmed to "12".
    const std::string number(text::trim(s8(m_number->currentText()).substr(0, 3)));
    // A disabled box means that a number is already being edited; going on would load it again
    // over the user's changes.
    if (number.empty() || !m_number->isEnabled())
        return;
    // The type is spelled out because the widgets have different classes and no common list type
    // could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_formula, m_available, m_kind, m_whole, m_save, m_plus, m_minus, m_out})
        w->setEnabled(true);
    m_number->setEditText(u(number));
    if (const auto s = loadSummator(m_z.firmFolder, number)) {
        // Deleting is opened only here, for a number that is really stored.
        m_delete->setEnabled(true);
        m_name->setText(u(s->name));
        m_whole->setChecked(s->wholeFirm);
        m_elements = s->elements;
        showFormula();
        m_perPerson->setEnabled(s->perPerson);
        m_perPerson->setChecked(s->perPerson);
    } else {
        // A new number starts as a whole-firm sum, with the empty name and formula left by
        // reset().
        m_whole->setChecked(true);
        m_perPerson->setChecked(false);
        m_perPerson->setEnabled(false);
    }
    // Locked until reset(), so saving and deleting act on the number that was loaded.
    m_number->setEnabled(false);
}

void TrnGorva::addElement(bool minus)
{
    const int at = m_available->currentRow();
    // A current row of -1 means nothing is selected. The check of the plus button repeats the
    // dialog's state for calls that do not come from a click.
    if (at < 0 || static_cast<std::size_t>(at) >= m_offer.size() || !m_plus->isEnabled())
        return;
    SummatorElement e;
    e.code = m_offer[static_cast<std::size_t>(at)].code;
    e.name = std::string(text::trim(m_offer[static_cast<std::size_t>(at)].name));
    e.sign = std::string(1, minus ? '-' : '+');
    // Kind 2 becomes the character '2'; this holds for kinds 0 to 9 only.
    e.kind = static_cast<char>('0' + m_offerKind);
    m_elements.push_back(std::move(e));
    showFormula();
}

void TrnGorva::removeElement()
{
    const int at = m_formula->currentRow();
    if (at < 0 || static_cast<std::size_t>(at) >= m_elements.size())
        return;
    // The row serves directly as the index in the vector, and the order of the remaining elements
    // is kept.
    m_elements.erase(m_elements.begin() + at);
    showFormula();
}

void TrnGorva::save()
{
    Summator s;
    s.number = s8(m_number->currentText());
    s.name = s8(m_name->text());
    s.wholeFirm = m_whole->isChecked();
    // isHidden() tells whether the box itself was hidden; isVisible() would also be false whenever
    // the dialog is not on screen and would lose the flag.
    s.perPerson = m_perPerson->isChecked() && !m_perPerson->isHidden();
    s.elements = m_elements;
    // After a refusal the dialog stays as it is, so the user can correct the entry; reset() runs
    // on success only.
    if (!saveSummator(m_z.firmFolder, s)) {
        m_z.prompter().message(MsgSummatorRefused, frame::Icon::Stop);
        return;
    }
    reset();
}

void TrnGorva::remove()
{
    deleteSummator(m_z.firmFolder, s8(m_number->currentText()));
    reset();
}

void TrnGorva::showList()
{
    if (!data::tableExists(m_z.firmFolder, "TrnGrvF"))
        return;
    hide();
    showSummatorList(m_z);
    show();
}

void TrnGorva::chooseFolder()
{
    // The question comes only when a folder is already set, and anything but Yes keeps it.
    if (m_state.chosen() &&
        m_z.prompter().ask(AskChangeFolder, frame::Answer::No, frame::Icon::Question, frame::TitleStrong) !=
            frame::Answer::Yes)
        return;
    const std::filesystem::path start = paths::resolve(m_z.firmFolder, "..\\..\\Gorva");
    const auto chosen = m_chooser.choose(start, FolderPrompt, FolderTitle, true);
    if (!chosen)
        return;
    // The folder is kept with forward slashes and one at the end: "C:/Gorva" becomes "C:/Gorva/",
    // while "C:/" stays as it is.
    std::string folder = chosen->generic_string();
    if (!folder.ends_with('/'))
        folder += '/';
    m_state.folder = folder;
    // The count belongs to the folder, so a new folder starts again from 0.
    m_state.count = 0;
    m_folder->setText(u(folder));
}

void TrnGorva::transfer()
{
    TransferOptions o;
    o.journal = olvexJournalStep(m_z, m_ask);
    o.dialogVisible = [this](bool on) { setVisible(on); };
    // The outcome is stored before it is tested, so lastOutcome() also reports a transfer that
    // left the dialog open.
    m_outcome = transferGorva(m_z, m_state, o);
    if (m_outcome == TransferOutcome::Written)
        accept();
}

void TrnGorva::exitDialog()
{
    // The state is handed over before accept() ends the dialog, so a failure that throws here
    // leaves it open.
    closeGorva(m_z, m_state);
    accept();
}

void TrnGorva::reject()
{
    // No close box and no Escape: the dialog is left through "Изход".
}

} // namespace kb::payments::ui
