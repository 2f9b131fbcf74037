/*
 * Shows two modal dialogs over core forms: one for a supplementary agreement, one for a civil
 * contract with its protocol, receipt and declaration. Each copies its form into boxes when built,
 * and on confirming reads the boxes back, checks them and lets the form do the storing. A refused
 * value or a failed store leaves the dialog open; only a stored form is accepted. In the contract
 * dialog the check boxes decide which boxes are enabled, and only enabled date and amount boxes
 * are checked. Word-processor output changes which fields are shown.
 */
#include "personnel/ui/frm_agreements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "frame/iban.h"
#include "frame/prompter.h"
#include "frame/ui/typed_fields.h"
#include "personnel/ui/doc_widgets.h"
#include "platform/text.h"

namespace kb::personnel::ui {

// Text4 and its label are hidden for word-processor output, where the variant list takes their
// place. A hidden Text4 keeps its text, and confirm() still copies it back.
frmDpSpr::frmDpSpr(const AgreementOpening& opening, frame::Prompter& prompter, const VariantList& variants,
                   QWidget* parent)
    : QDialog(parent), m_form(opening), m_prompter(prompter)
{
    setWindowTitle(QString::fromUtf8("Допълнително споразумение"));
    setModal(true);
    auto* f = new QFormLayout;
    Text1 = dateBox(this, m_form.Text1);
    f->addRow(QString::fromUtf8("Днес:"), Text1);
    Text2 = new QLineEdit(qs(m_form.Text2), this);
    Text2->setMaxLength(200);
    f->addRow(QString::fromUtf8("Основание:"), Text2);
    Text3 = dateBox(this, m_form.Text3);
    f->addRow(QString::fromUtf8("Дата споразумение:"), Text3);
    Text4 = new QLineEdit(qs(m_form.Text4), this);
    Text4->setMaxLength(200);
    lblText4 = new QLabel(QString::fromUtf8("Условия:"), this);
    f->addRow(lblText4, Text4);
    Text6 = dateBox(this, m_form.Text6);
    f->addRow(QString::fromUtf8("Дата на връчване:"), Text6);
    Text7 = dateBox(this, m_form.Text7);
    f->addRow(QString::fromUtf8("Дата пенсиониране:"), Text7);
    variantRow(f, this, "Вид Док.:", variants, opening.wordOutput, Combo1, lblCombo1);
    lblText4->setVisible(!opening.wordOutput);
    Text4->setVisible(!opening.wordOutput);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(okCancel(*this, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &frmDpSpr::confirm);
}

// The dates go first because takeDates changes nothing when one is refused; the other fields are
// copied only after all four have passed.
void frmDpSpr::confirm()
{
    if (!takeDates(m_prompter,
                   {{Text1, &m_form.Text1}, {Text3, &m_form.Text3}, {Text6, &m_form.Text6}, {Text7, &m_form.Text7}}))
        return;
    m_form.Text2 = ss(Text2->text());
    m_form.Text4 = ss(Text4->text());
    // The form counts variants from 1, as fillVariants does when it selects: the first entry,
    // index 0, is stored as 1, and no choice, index -1, as 0.
    m_form.Combo1 = Combo1->currentIndex() + 1;
    m_form.Combo1Text = ss(Combo1->currentText());
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

// Fills the boxes and sets their enabled state before connecting the check boxes, so opening a
// stored contract does not run the handlers that clear dates or the account.
frmGrDog::frmGrDog(const CivilContractOpening& opening, frame::Prompter& prompter, const VariantList& variants,
                   QWidget* parent)
    : QDialog(parent), m_form(opening), m_prompter(prompter), m_word(opening.wordOutput)
{
    setWindowTitle(QString::fromUtf8("Данни за граждански договор"));
    setModal(true);
    // The boxes use the form's own numbers, so show() and take() can copy them by index. Slot 0
    // stays null, and loops must start at 1. The numbers do not follow the screen: the date beside
    // contract number Text[1] is Text[8].
    for (int i = 1; i <= 19; ++i)
        Text[static_cast<std::size_t>(i)] = new QLineEdit(this);
    for (int i = 1; i <= 5; ++i) {
        Edit[static_cast<std::size_t>(i)] = new QPlainTextEdit(this);
        Edit[static_cast<std::size_t>(i)]->setFixedHeight(40);
    }
    Text[5]->setMaxLength(22);
    auto* v = new QVBoxLayout(this);

    auto* contract = new QGroupBox(this);
    auto* c = new QFormLayout(contract);
    Check1 = new QCheckBox(QString::fromUtf8("ДОГОВОР"), this);
    c->addRow(Check1);
    auto* number = new QHBoxLayout;
    number->addWidget(Text[1]);
    number->addWidget(new QLabel(QStringLiteral("/"), this));
    number->addWidget(Text[8]);
    c->addRow(QString::fromUtf8("Договор №:"), number);
    c->addRow(QString::fromUtf8("Днес:"), Text[2]);
    c->addRow(QString::fromUtf8("Изпълнителят приема да извърши:"), Edit[1]);
    c->addRow(QString::fromUtf8("Възложителят се задължава:"), Edit[2]);
    auto* term = new QHBoxLayout;
    Combo1 = new QComboBox(this);
    // The blank first entry stands for no unit; show() falls back to it when the form's unit is
    // not in the list.
    Combo1->addItem(QString());
    for (const std::string& u : termUnits())
        Combo1->addItem(qs(u));
    term->addWidget(Text[3]);
    term->addWidget(Combo1);
    c->addRow(QString::fromUtf8("Срок:"), term);
    auto* pay = new QHBoxLayout;
    Check2 = new QCheckBox(QString::fromUtf8("В брой"), this);
    pay->addWidget(Text[4]);
    pay->addWidget(Check2);
    pay->addWidget(new QLabel(QString::fromUtf8("С-ка:"), this));
    pay->addWidget(Text[5]);
    c->addRow(QString::fromUtf8("Сума:"), pay);
    c->addRow(QString::fromUtf8("Изпълнителят се задължава:"), Edit[3]);
    // Kept as a member so that the label can be hidden together with Edit[5].
    lblEdit5 = new QLabel(QString::fromUtf8("Други условия:"), this);
    c->addRow(lblEdit5, Edit[5]);
    c->addRow(new QLabel(QString::fromUtf8("КОНСТАТИВЕН ПРОТОКОЛ"), this));
    c->addRow(QString::fromUtf8("Работата е извършена и приета:"), Edit[4]);
    auto* statement = new QHBoxLayout;
    statement->addWidget(Text[6]);
    statement->addWidget(new QLabel(QString::fromUtf8("гр. (с.):"), this));
    statement->addWidget(Text[7]);
    c->addRow(QString::fromUtf8("Дата:"), statement);
    c->addRow(new QLabel(QString::fromUtf8("РАЗПИСКА"), this));
    auto* receipt = new QHBoxLayout;
    receipt->addWidget(Text[9]);
    receipt->addWidget(new QLabel(QString::fromUtf8("Сума:"), this));
    receipt->addWidget(Text[10]);
    c->addRow(QString::fromUtf8("Днес:"), receipt);
    v->addWidget(contract);

    auto* declaration = new QGroupBox(this);
    auto* d = new QFormLayout(declaration);
    Check5 = new QCheckBox(QString::fromUtf8("ДЕКЛАРАЦИЯ"), this);
    d->addRow(Check5);
    const char* captions[] = {"Осиг. книжка №:", "издадена на:",     "от РУСО гр.:",   "Пенсия в ПК:", "Разп. влог в:",
                              "тр. д-ст като:",  "осигурит. №:",     "Дата:",          "Име, адрес раб.:"};
    // Captions start at index 0 and boxes at 11, so Text[18] gets captions[7], "Дата:", which is
    // why take() reads box 18 as a date.
    for (int i = 11; i <= 19; ++i)
        d->addRow(QString::fromUtf8(captions[i - 11]), Text[static_cast<std::size_t>(i)]);
    v->addWidget(declaration);
    // The boxes that share a row name themselves in a refusal.
    const std::pair<int, const char*> sharedRow[] = {{8, "Дата на договора"}, {4, "Сума"},
                                                      {6, "Дата на протокола"}, {9, "Дата на разписката"},
                                                      {10, "Сума по разписката"}};
    for (const auto& [i, caption] : sharedRow)
        Text[static_cast<std::size_t>(i)]->setProperty("caption", QString::fromUtf8(caption));

    auto* variant = new QHBoxLayout;
    lblCombo2 = new QLabel(QString::fromUtf8("Вид документ:"), this);
    Combo2 = new QComboBox(this);
    variant->addWidget(lblCombo2);
    variant->addWidget(Combo2);
    variant->addStretch();
    v->addLayout(variant);
    for (const std::string& e : variants.entries)
        Combo2->addItem(qs(e));
    Combo2->setCurrentIndex(-1); // the user must choose one
    Combo2->setVisible(m_word);
    lblCombo2->setVisible(m_word);
    lblEdit5->setVisible(!m_word);
    Edit[5]->setVisible(!m_word);

    auto* b = okCancel(*this, btnOk, btnCancel);
    // The caption is also the button's state: lastOrStore compares it to choose between loading
    // and storing, so the texts there and here must stay the same.
    btnLast = new QPushButton(QString::fromUtf8(m_word && m_form.stored() ? "Запис" : "Последен"), this);
    btnLast->setEnabled(m_form.stored());
    // okCancel puts a stretch at position 0, so position 1 places this button just before the
    // confirm button.
    b->insertWidget(1, btnLast);
    v->addLayout(b);

    show(m_form);
    sections();
    // Switching the contract on for word-processor output empties the protocol and receipt dates.
    // sections() then enables the boxes.
    connect(Check1, &QCheckBox::toggled, this, [this] {
        if (m_word && Check1->isChecked()) {
            Text[6]->clear();
            Text[9]->clear();
        }
        sections();
    });
    connect(Check5, &QCheckBox::toggled, this, &frmGrDog::sections);
    // Payment in cash needs no account, so the box is emptied and locked. Turning cash off unlocks
    // it only while the contract section is on.
    connect(Check2, &QCheckBox::toggled, this, [this](bool cash) {
        if (cash)
            Text[5]->clear();
        Text[5]->setEnabled(!cash && Check1->isChecked());
    });
    Text[5]->installEventFilter(this);
    connect(btnLast, &QPushButton::clicked, this, &frmGrDog::lastOrStore);
    connect(btnOk, &QPushButton::clicked, this, &frmGrDog::confirm);
}

// Copies a form into the boxes. After the constructor, a check box that changes here also runs its
// toggled handler: a Check2 that turns on empties the account just filled in. Handlers do not run
// for an unchanged box, so callers follow up with sections().
void frmGrDog::show(const CivilContractForm& f)
{
    for (int i = 1; i <= 19; ++i)
        Text[static_cast<std::size_t>(i)]->setText(qs(f.Text[static_cast<std::size_t>(i)]));
    for (int i = 1; i <= 5; ++i)
        Edit[static_cast<std::size_t>(i)]->setPlainText(qs(f.Edit[static_cast<std::size_t>(i)]));
    // findText gives -1 for an unknown unit, and max turns that into 0, the blank entry.
    Combo1->setCurrentIndex(std::max(0, Combo1->findText(qs(std::string(text::trim(f.Combo1))))));
    Check1->setChecked(f.Check1);
    Check2->setChecked(f.Check2);
    Check5->setChecked(f.Check5);
}

bool frmGrDog::take()
{
    // The date and amount boxes the user can type into are read by the one
    // rule and written back in the form the contract's texts expect.
    std::array<std::string, 20> typed = m_form.Text;
    // typed is only a scratch copy that receives the values read, so m_form is untouched if a
    // later box is refused. Disabled boxes skip the check, but their texts are still copied below.
    for (int i : {2, 6, 8, 9, 18}) {
        QLineEdit& box = *Text[static_cast<std::size_t>(i)];
        if (box.isEnabled() && !frame::ui::takeDateText(box, typed[static_cast<std::size_t>(i)], m_prompter))
            return false;
    }
    for (int i : {4, 10}) {
        QLineEdit& box = *Text[static_cast<std::size_t>(i)];
        if (box.isEnabled() && !frame::ui::takeAmountText(box, typed[static_cast<std::size_t>(i)], 2, m_prompter))
            return false;
    }
    for (int i = 1; i <= 19; ++i)
        m_form.Text[static_cast<std::size_t>(i)] = ss(Text[static_cast<std::size_t>(i)]->text());
    for (int i = 1; i <= 5; ++i)
        m_form.Edit[static_cast<std::size_t>(i)] = ss(Edit[static_cast<std::size_t>(i)]->toPlainText());
    m_form.Combo1 = ss(Combo1->currentText());
    m_form.Check1 = Check1->isChecked();
    m_form.Check2 = Check2->isChecked();
    m_form.Check5 = Check5->isChecked();
    // With no variant chosen the form gets an empty text.
    m_form.Combo2Text = Combo2->currentIndex() >= 0 ? ss(Combo2->currentText()) : std::string();
    return true;
}

// Check1 governs boxes 1 to 10 and the Edit boxes, Check5 boxes 11 to 19. The exceptions must come
// after the general loop, which would otherwise enable them again: with the contract on, cash
// ticked and word-processor output, boxes 5 and 7 end up disabled.
void frmGrDog::sections()
{
    const bool on = Check1->isChecked();
    for (int i : {1, 2, 3, 4, 5, 8, 9, 10, 6, 7})
        Text[static_cast<std::size_t>(i)]->setEnabled(on);
    for (int i = 1; i <= 5; ++i)
        Edit[static_cast<std::size_t>(i)]->setEnabled(on);
    Check2->setEnabled(on);
    Combo1->setEnabled(on);
    if (on && Check2->isChecked())
        Text[5]->setEnabled(false);
    if (on && m_word)
        Text[7]->setEnabled(false);
    for (int i = 11; i <= 19; ++i)
        Text[static_cast<std::size_t>(i)]->setEnabled(Check5->isChecked());
}

// Installed on Text[5] alone. A refused account takes the focus back, and returning true keeps the
// box from handling the loss of focus. Cash payment skips the check.
bool frmGrDog::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the account box is refused unless it holds a valid IBAN (or nothing).
    if (watched == Text[5] && event->type() == QEvent::FocusOut && !Check2->isChecked()) {
        const std::string account(text::trim(ss(Text[5]->text())));
        if (!account.empty() && !frame::Iban_97(account, &m_prompter)) {
            Text[5]->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The first press on "Последен" replaces the box contents with what m_form.last() loads and turns
// the button into "Запис"; later presses store the boxes. The dialog stays open either way, and a
// failed store shows its message.
void frmGrDog::lastOrStore()
{
    if (btnLast->text() == QString::fromUtf8("Последен")) {
        m_form.last();
        show(m_form);
        sections();
        btnLast->setText(QString::fromUtf8("Запис"));
        return;
    }
    if (take())
        stored(m_prompter, [this] { m_form.store(); });
}

// Enter can press the button while the focus stays in the account box, so the IBAN is checked here
// as well as in eventFilter. By then take() has already copied the boxes into m_form, so a refused
// account leaves the new values there while the dialog stays open.
void frmGrDog::confirm()
{
    if (!take())
        return;
    const std::string account(text::trim(m_form.Text[5]));
    if (!m_form.Check2 && !account.empty() && !frame::Iban_97(account, &m_prompter)) {
        Text[5]->setFocus();
        return;
    }
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

} // namespace kb::personnel::ui
