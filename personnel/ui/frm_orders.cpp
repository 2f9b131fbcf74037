/*
 * Builds four modal dialogs for leaver and leave documents and moves what is typed in them into
 * their form objects. frmNap only turns a radio choice into a number. The other three fill their
 * widgets from m_form in the constructor; their confirm() takes the dates first, copies the
 * remaining fields, then runs the form's own confirm() through stored(), and the dialog is
 * accepted only when that returns true. Qt counts list positions from 0 while several form fields
 * count from 1, so the code shifts by one in both directions.
 */
#include "personnel/ui/frm_orders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "personnel/ui/doc_widgets.h"
#include "platform/text.h"

namespace kb::personnel::ui {

namespace {

// Shared start of the dialogs here; the caption has to be UTF-8 because fromUtf8() decodes it.
void frameOf(QDialog& d, const char* caption)
{
    d.setWindowTitle(QString::fromUtf8(caption));
    d.setModal(true);
}

} // namespace

// Makes one radio button per leaver document in list order, so the place of a button in Option
// gives its number.
frmNap::frmNap(QWidget* parent) : QDialog(parent)
{
    frameOf(*this, "Избор на документ");
    auto* v = new QVBoxLayout(this);
    for (const std::string& d : leaverDocuments()) {
        auto* b = new QRadioButton(qs(d), this);
        Option.push_back(b);
        v->addWidget(b);
    }
    // Preselects the first document so that OK finds a choice even if the user touches nothing.
    // This needs leaverDocuments() to return at least one entry.
    Option[0]->setChecked(true);
    v->addLayout(okCancel(*this, btnOk, btnCancel, "К Р А Й", "О Т К А З"));
    // nSpr is set just before accept(), so leaving any other way keeps its 0. With the second
    // button checked, i is 1 and nSpr becomes 2.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        for (std::size_t i = 0; i < Option.size(); ++i)
            if (Option[i]->isChecked())
                nSpr = static_cast<int>(i) + 1;
        accept();
    });
}

// The form is moved in and belongs to the dialog, while the prompter is kept by reference and must
// outlive it. Text1, Text2, Combo1, lblCombo1 and the two buttons are member pointers handed to
// the row helpers, so those calls must stay ahead of any use of them.
frmZpUvo::frmZpUvo(TerminationOrderForm form, frame::Prompter& prompter, const VariantList& variants, bool word,
                   QWidget* parent)
    : QDialog(parent), m_form(std::move(form)), m_prompter(prompter)
{
    frameOf(*this, "Заповед за прекратяване");
    auto* f = new QFormLayout;
    f->addRow(QString::fromUtf8("Заповед №:"), numberRow(this, Text1, Text2, m_form.Text1, m_form.Text2));
    Text3 = new QLineEdit(qs(m_form.Text3), this);
    f->addRow(QString::fromUtf8("Основание:"), Text3);
    Text4 = dateBox(this, m_form.Text4);
    f->addRow(QString::fromUtf8("Дата на връчване:"), Text4);
    Text5 = new QPlainTextEdit(qs(m_form.Text5), this);
    f->addRow(QString::fromUtf8("Обезщет.:"), Text5);
    Text6 = new QPlainTextEdit(qs(m_form.Text6), this);
    f->addRow(QString::fromUtf8("Причини:"), Text6);
    variantRow(f, this, "Вид документ:", variants, word, Combo1, lblCombo1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(okCancel(*this, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &frmZpUvo::confirm);
}

// A refused date ends the call before any of the text or list fields below is copied, and the
// dialog stays open.
void frmZpUvo::confirm()
{
    if (!takeDates(m_prompter, {{Text2, &m_form.Text2}, {Text4, &m_form.Text4}}))
        return;
    m_form.Text1 = ss(Text1->text());
    m_form.Text3 = ss(Text3->text());
    m_form.Text5 = ss(Text5->toPlainText());
    m_form.Text6 = ss(Text6->toPlainText());
    // The form counts variants from 1 and gets 0 for an empty list: with three variants and the
    // last one current, 2 + 1 gives 3.
    m_form.Combo1 = Combo1->count() ? Combo1->currentIndex() + 1 : 0;
    m_form.Combo1Text = ss(Combo1->currentText());
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

frmPrUvo::frmPrUvo(NoticeForm form, frame::Prompter& prompter, const VariantList& variants, bool word,
                   QWidget* parent)
    : QDialog(parent), m_form(std::move(form)), m_prompter(prompter)
{
    frameOf(*this, "Данни за предизвестието");
    auto* f = new QFormLayout;
    Text1 = dateBox(this, m_form.Text1);
    f->addRow(QString::fromUtf8("Днес:"), Text1);
    Text2 = new QLineEdit(qs(m_form.Text2), this);
    Text2->setMaxLength(40);
    f->addRow(QString::fromUtf8("Основание:"), Text2);
    Text3 = dateBox(this, m_form.Text3);
    f->addRow(QString::fromUtf8("Считано от:"), Text3);
    Combo1 = new QComboBox(this);
    // Qt makes the first item current when it enters an empty list, so an untouched Combo1 gives 1
    // in confirm().
    for (const std::string& t : NoticeForm::terms())
        Combo1->addItem(qs(t));
    f->addRow(QString::fromUtf8("Срок:"), Combo1);
    Check1 = new QCheckBox(QString::fromUtf8("Омъжена"), this);
    // The form decides whether this box applies; confirm() counts a tick only while the box is
    // enabled.
    Check1->setEnabled(m_form.check1Enabled);
    f->addRow(QString(), Check1);
    variantRow(f, this, "Вид док.:", variants, word, Combo2, lblCombo2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(okCancel(*this, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &frmPrUvo::confirm);
}

void frmPrUvo::confirm()
{
    if (!takeDates(m_prompter, {{Text1, &m_form.Text1}, {Text3, &m_form.Text3}}))
        return;
    m_form.Text2 = ss(Text2->text());
    m_form.Combo1 = Combo1->currentIndex() + 1;
    m_form.Check1 = Check1->isEnabled() && Check1->isChecked();
    m_form.Combo2Text = ss(Combo2->currentText());
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

// Builds m_form from the opening data first and takes the starting values of the widgets from it.
// The signals are connected at the end, so filling the lists does not call chooseLeave().
frmZpOtp::frmZpOtp(const LeaveOrderOpening& opening, frame::Prompter& prompter, const VariantList& variants,
                   QWidget* parent)
    : QDialog(parent), m_form(opening), m_prompter(prompter)
{
    frameOf(*this, "Заповед за платен отпуск");
    auto* f = new QFormLayout;
    f->addRow(QString::fromUtf8("Заповед №:"), numberRow(this, Text1, Text2, m_form.Text1, m_form.Text2));
    Text3 = new QLineEdit(qs(m_form.Text3), this);
    f->addRow(QString::fromUtf8("Основание:"), Text3);
    Text4 = dateBox(this, m_form.Text4);
    f->addRow(QString::fromUtf8("Дата на връчване:"), Text4);
    Combo1 = new QComboBox(this);
    // The blank first entry means no substitute, so Combo1 needs no shift by one: index 0 is
    // nobody and index 2 is the second substitute.
    Combo1->addItem(QString());
    for (const Substitute& s : m_form.substitutes())
        Combo1->addItem(qs(s.name));
    Combo1->setCurrentIndex(m_form.Combo1);
    f->addRow(QString::fromUtf8("Заместван от:"), Combo1);
    Combo2 = new QComboBox(this);
    for (const Leave& l : m_form.leaves) {
        char days[8];
        // Pads the days to three places, so 5 becomes two spaces and a 5. The buffer holds seven
        // characters and the terminator; snprintf cuts anything longer.
        std::snprintf(days, sizeof days, "%3d", l.days);
        Combo2->addItem(qs(l.name + "  " + l.from.toText() + "  " + l.to.toText() + "  " + days));
    }
    Combo2->setCurrentIndex(m_form.Combo2 - 1);
    // With fewer than two leaves there is nothing to choose, so the list is shown but locked.
    Combo2->setEnabled(m_form.leaves.size() >= 2);
    f->addRow(QString::fromUtf8("За отпуск:"), Combo2);
    auto* request = new QHBoxLayout;
    Check1 = new QCheckBox(this);
    Check1->setChecked(m_form.Check1);
    Combo4 = new QComboBox(this);
    for (const std::string& k : LeaveOrderForm::requestKinds())
        Combo4->addItem(qs(k));
    Combo4->setCurrentIndex(m_form.Combo4 - 1);
    Text5 = dateBox(this, m_form.Text5);
    lblRequest = new QLabel(this);
    request->addWidget(Check1);
    request->addWidget(Combo4);
    request->addWidget(new QLabel(QString::fromUtf8("Дата подаване"), this));
    request->addWidget(Text5);
    request->addWidget(lblRequest);
    f->addRow(QString(), request);
    Text6 = new QLineEdit(qs(m_form.Text6), this);
    f->addRow(QString::fromUtf8("До"), Text6);
    variantRow(f, this, "Вид документ:", variants, opening.wordOutput, Combo3, lblCombo3);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(okCancel(*this, btnOk, btnCancel));
    // Check1 and Combo3 got their values before their signals were connected, so the dependent
    // fields and the caption are set once by hand.
    requestSwitched();
    lblRequest->setText(qs(LeaveOrderForm::requestCaption(ss(Combo3->currentText()))));
    connect(Check1, &QCheckBox::toggled, this, &frmZpOtp::requestSwitched);
    // Tells the form about a newly picked leave at once instead of waiting for confirm(). Qt sends
    // -1 when no entry is current, and that must not be cast to a position.
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_form.chooseLeave(static_cast<std::size_t>(i));
    });
    connect(Combo3, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { lblRequest->setText(qs(LeaveOrderForm::requestCaption(ss(t)))); });
    connect(btnOk, &QPushButton::clicked, this, &frmZpOtp::confirm);
}

// Only the enabled state changes; the contents stay, so ticking Check1 again brings the earlier
// request back.
void frmZpOtp::requestSwitched()
{
    const bool on = Check1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Text5, Text6, Combo4})
        w->setEnabled(on);
}

// Text5 is handed over with the other dates even while the request is switched off. Combo2 is not
// copied here because its signal has already passed any change to chooseLeave().
void frmZpOtp::confirm()
{
    if (!takeDates(m_prompter, {{Text2, &m_form.Text2}, {Text4, &m_form.Text4}, {Text5, &m_form.Text5}}))
        return;
    m_form.Text1 = ss(Text1->text());
    m_form.Text3 = ss(Text3->text());
    m_form.Text6 = ss(Text6->text());
    m_form.Combo1 = Combo1->currentIndex();
    m_form.Check1 = Check1->isChecked();
    m_form.Combo4 = Combo4->currentIndex() + 1;
    // A list with entries passes its current text even while hidden; a hidden list without entries
    // gives an empty string.
    m_form.Combo3Text = Combo3->isVisible() || Combo3->count() > 0 ? ss(Combo3->currentText()) : std::string();
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

} // namespace kb::personnel::ui
