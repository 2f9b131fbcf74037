/*
 * Lays out the employment contract inputs in a four-column grid over a ContractForm and writes
 * them back when the user confirms. The constructor fills the widgets from m_form and picks the
 * fields that suit the output kind; a change of Combo1 goes to the form at once, and everything
 * else waits for take(). confirm() runs take() and then the form's own confirm(), and accepts the
 * dialog only if both succeed. List numbers in the form start at 1, those in Qt at 0.
 */
#include "personnel/ui/frm_tr_dog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "frame/ui/typed_box.h"
#include "personnel/ui/doc_widgets.h"

namespace kb::personnel::ui {

namespace {

// `selected` counts from 1, so 3 selects index 2, while 0 becomes -1, which leaves the list with
// no current entry.
QComboBox* combo(QWidget* parent, const std::vector<std::string>& entries, int selected)
{
    auto* c = new QComboBox(parent);
    for (const std::string& e : entries)
        c->addItem(qs(e));
    c->setCurrentIndex(selected - 1);
    return c;
}

// A maxLength of 0 keeps Qt's own default limit instead of forbidding input.
QLineEdit* line(QWidget* parent, const std::string& value, int maxLength = 0)
{
    auto* l = new QLineEdit(qs(value), parent);
    if (maxLength > 0)
        l->setMaxLength(maxLength);
    return l;
}

} // namespace

// The prompter is kept by reference and must outlive the dialog. The signal connections come last,
// so filling the lists does not run basisChanged().
frmTrDog::frmTrDog(const ContractOpening& opening, frame::Prompter& prompter, const VariantList& variants,
                   QWidget* parent)
    : QDialog(parent), m_form(opening), m_prompter(prompter)
{
    setWindowTitle(QString::fromUtf8(Caption));
    setModal(true);
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts a label in `column` and its widget in the next one, so a row holds two pairs, at
    // columns 0 and 2. A span of 3 stretches the widget over columns 1 to 3. It reads `row` by
    // reference, and the code below must advance it after each finished row.
    auto add = [&](const char* caption, QWidget* w, int column = 0, int span = 1) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, column);
        grid->addWidget(w, row, column + 1, 1, span);
    };
    Text1 = line(this, m_form.Text1.toText());
    // In a Qt mask each 9 demands a digit and the dots stay fixed, so the user types digits only;
    // whether they form a real date is checked in take().
    Text1->setInputMask(QStringLiteral("99.99.9999"));
    Text2 = line(this, m_form.Text2, 25);
    add("Днес:", Text1);
    add("в", Text2, 2);
    ++row;
    Combo1 = combo(this, contractBasisEntries(), m_form.Combo1);
    add("Основание:", Combo1, 0, 3);
    ++row;
    Combo2 = combo(this, contractTerms(), m_form.Combo2);
    Combo3 = combo(this, contractWorkingTimes(), m_form.Combo3);
    add("Срок:", Combo2);
    add("Раб. време:", Combo3, 2);
    ++row;
    Text3 = line(this, m_form.Text3, 50);
    add("Местораб.:", Text3, 0, 3);
    ++row;
    Text4 = line(this, m_form.Text4);
    Text5 = line(this, m_form.Text5);
    add("Фирм.дело №:", Text4);
    add("по описа на", Text5, 2);
    ++row;
    Text7 = line(this, m_form.Text7, 10);
    add("ЕГН Р-тел:", Text7);
    auto* service = new QHBoxLayout;
    Text11 = line(this, m_form.Text11, 2);
    Text12 = line(this, m_form.Text12, 2);
    Text13 = line(this, m_form.Text13, 2);
    for (QLineEdit* e : {Text11, Text12, Text13}) {
        e->setFixedWidth(32);
        service->addWidget(e);
    }
    service->addStretch();
    grid->addWidget(new QLabel(QString::fromUtf8("Стаж по  спец.(ГГ-ММ-ДД):"), this), row, 2);
    grid->addLayout(service, row, 3);
    ++row;
    auto* leave = new QHBoxLayout;
    Text8 = line(this, std::to_string(m_form.Text8), 3);
    Text9 = line(this, std::to_string(m_form.Text9), 3);
    // The range 0 to 999 agrees with the three-character limit set above. Each validator has its
    // box as parent and is deleted with it.
    for (QLineEdit* days : {Text8, Text9}) {
        // Days of leave: digits only, so that nothing typed is read as 0.
        days->setValidator(new QIntValidator(0, 999, days));
        days->setFixedWidth(40);
    }
    leave->addWidget(Text8);
    leave->addWidget(new QLabel(QStringLiteral("/"), this));
    leave->addWidget(Text9);
    leave->addStretch();
    grid->addWidget(new QLabel(QString::fromUtf8("Осн./Доп.отп.:"), this), row, 0);
    grid->addLayout(leave, row, 1);
    Combo4 = combo(this, contractNotices(), m_form.Combo4);
    add("Придизвестие:", Combo4, 2);
    ++row;
    Edit1 = new QPlainTextEdit(qs(m_form.Edit1), this);
    Edit1->setFixedHeight(48);
    add("Допълнителни трудови възнаграждения", Edit1, 0, 3);
    ++row;
    Text15 = line(this, m_form.Text15, 90);
    add("Възнагражд. се изплащат", Text15, 0, 3);
    ++row;
    Edit2 = new QPlainTextEdit(qs(m_form.Edit2), this);
    Edit2->setFixedHeight(48);
    grid->addWidget(lblEdit2 = new QLabel(QString::fromUtf8("Други условия по договора"), this), row, 0);
    grid->addWidget(Edit2, row, 1, 1, 3);
    ++row;
    Text6 = line(this, m_form.Text6.toText());
    Text6->setInputMask(QStringLiteral("99.99.9999"));
    add("Дата на връчване:", Text6);
    Combo5 = new QComboBox(this);
    for (const std::string& e : variants.entries)
        Combo5->addItem(qs(e));
    Combo5->setCurrentIndex(variants.selected - 1);
    grid->addWidget(lblCombo5 = new QLabel(QString::fromUtf8("Вид договор:"), this), row, 2);
    grid->addWidget(Combo5, row, 3);
    // Word-processor output swaps the free text of Edit2 for the choice of a template variant;
    // Combo5 also needs variants.visible. Both widgets exist in either case, so take() can read
    // them without checking the output kind.
    const bool word = opening.wordOutput;
    lblEdit2->setVisible(!word);
    Edit2->setVisible(!word);
    lblCombo5->setVisible(word);
    Combo5->setVisible(word && variants.visible);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(okCancel(*this, btnOk, btnCancel));
    // The new basis must reach the form before basisChanged() runs, because Combo2 is then shown
    // again from the form. Picking the third basis gives i = 2 and Combo1 = 3.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_form.Combo1 = i + 1;
        m_form.basisChanged();
        Combo2->setCurrentIndex(m_form.Combo2 - 1);
    });
    connect(btnOk, &QPushButton::clicked, this, &frmTrDog::confirm);
}

// Copies the widgets into m_form all or nothing: both dates are read before the first assignment,
// so a refused date leaves the form as it was.
bool frmTrDog::take()
{
    const auto text1 = frame::ui::typedDate(*Text1, frame::ui::captionOf(*Text1), m_prompter);
    // Text6 is read only once Text1 has passed, so the user deals with one refused date at a time.
    const auto text6 = text1 ? frame::ui::typedDate(*Text6, frame::ui::captionOf(*Text6), m_prompter) : std::nullopt;
    if (!text1 || !text6)
        return false;
    m_form.Text1 = *text1;
    m_form.Text2 = ss(Text2->text());
    m_form.Combo1 = Combo1->currentIndex() + 1;
    m_form.Combo2 = Combo2->currentIndex() + 1;
    m_form.Combo3 = Combo3->currentIndex() + 1;
    m_form.Combo4 = Combo4->currentIndex() + 1;
    m_form.Combo5 = Combo5->currentIndex() + 1;
    m_form.Combo5Text = ss(Combo5->currentText());
    m_form.Text3 = ss(Text3->text());
    m_form.Text4 = ss(Text4->text());
    m_form.Text5 = ss(Text5->text());
    m_form.Text7 = ss(Text7->text());
    // toInt() gives 0 for text that is not a number, so an emptied box counts as 0 days.
    m_form.Text8 = Text8->text().trimmed().toInt();
    m_form.Text9 = Text9->text().trimmed().toInt();
    m_form.Text11 = ss(Text11->text());
    m_form.Text12 = ss(Text12->text());
    m_form.Text13 = ss(Text13->text());
    m_form.Edit1 = ss(Edit1->toPlainText());
    m_form.Edit2 = ss(Edit2->toPlainText());
    m_form.Text15 = ss(Text15->text());
    m_form.Text6 = *text6;
    return true;
}

// Nothing is stored unless take() has succeeded, and the dialog stays open when either step fails.
void frmTrDog::confirm()
{
    if (!take())
        return;
    if (stored(m_prompter, [this] { m_form.confirm(); }))
        accept();
}

} // namespace kb::personnel::ui
