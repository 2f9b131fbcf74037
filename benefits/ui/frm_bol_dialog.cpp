/*
 * Builds the benefit-document dialog and keeps its widgets in step with the core form m_form,
 * which holds the values (box) and the enabled and visible flags (state). An operation on the form
 * goes through run(): pull() copies the widgets into box, the operation works on box, and
 * showForm() writes box and state back. m_showing is set while showForm() writes, so signals
 * raised by that writing start no new operation. The widgets must exist before the first
 * showForm(), which is why the constructor builds, opens the form and then shows it. The calendar
 * button has its own path: eventFilter() notes in KlDt the named box that lost the focus, and
 * openPicker() finds the box by that name.
 */
#include "benefits/ui/frm_bol_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "benefits/word_appendices.h"
#include "calendar/ui/firm_picker_data.h"
#include "calendar/ui/frm_kalen.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/shell.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/help_button.h"
#include "frame/ui/typed_fields.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "platform/typed_input.h"

namespace kb::benefits::ui {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string str(const QString& s)
{
    return s.toStdString();
}

QString dateText(const Date& d)
{
    return qs(d.toText());
}
// Text that does not parse gives a default Date instead of an error, so callers need no separate
// failure path.
Date dateIn(const QLineEdit* box)
{
    return typed::parseDate(str(box->text())).value_or(Date());
}

// The order of the items is part of the stored data: pull() saves index + 1, so the first item is
// 1 and the second is 2. Reordering a list would change the meaning of values already stored.
QComboBox* choices(QWidget* parent, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox(parent);
    for (const char* i : items)
        c->addItem(u(i));
    return c;
}

} // namespace

// z is kept as a pointer and must outlive the dialog. m_form.open() runs outside run(), so an
// exception from it leaves the constructor instead of being shown as a message.
FrmBolDialog::FrmBolDialog(frame::ZFormc& z, QWidget* parent, int toolbarHeight, std::function<Date()> today)
    : QDialog(parent), m_z(&z), m_form(z, std::move(today)), m_toolbarHeight(toolbarHeight)
{
    setWindowTitle(u(Caption));
    // The title bar loses its close button, while Escape and Command3 still reject the dialog.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    m_pickerData = std::make_unique<calendar::ui::FirmPickerData>(z.firmFolder, frame::templateFolderOf(z));
    build();
    m_form.open();
    showForm();
}

// Defined here because the header only declares FirmPickerData, and the unique_ptr needs the
// complete type to delete it.
FrmBolDialog::~FrmBolDialog() = default;

// The four grid builders share row by reference: each one starts where the previous one stopped,
// so their order is the order on screen. nameBoxes() and the connect functions use the widget
// pointers and must come after all the builders, buildPanel() included.
void FrmBolDialog::build()
{
    auto* outer = new QHBoxLayout(this);
    auto* left = new QGridLayout;
    outer->addLayout(left);
    int row = 0;
    buildSheetBoxes(*left, row);
    buildBankBoxes(*left, row);
    buildButtons(*left, row);
    buildAppendices(*left, row);
    buildPanel();
    outer->addWidget(panel);
    nameBoxes();
    connectSheetBoxes();
    connectButtons();
}

// The sheet: section, number, period, kind of absence, the documents.
void FrmBolDialog::buildSheetBoxes(QGridLayout& grid, int& row)
{
    QGridLayout* left = &grid;
    auto label = [this](const char* caption) { return new QLabel(u(caption), this); };

    Combo1 = new QComboBox(this);
    for (std::string_view c : SectionCaptions)
        Combo1->addItem(qs(c));
    // Adding the first item to an empty combo box selects it; -1 leaves the section blank until
    // one is set.
    Combo1->setCurrentIndex(-1);
    left->addWidget(label("Раздел:"), row, 0);
    left->addWidget(Combo1, row++, 1, 1, 3);
    Check1 = new QCheckBox(u("Допълнително представени приложения"), this);
    left->addWidget(Check1, row++, 1, 1, 3);

    Text1 = new QLineEdit(this);
    // Seven characters match the seven digits to which showForm() pads the number.
    Text1->setMaxLength(7);
    Text2 = new QLineEdit(this);
    Text2->setMaxLength(1);
    Text3 = new QLineEdit(this);
    Text3->setMaxLength(4);
    left->addWidget(label("Болничен лист №:"), row, 0);
    // On screen the order is Text2, Text3, Text1, so the long number stands last although its box
    // is the first by name.
    left->addWidget(Text2, row, 1);
    left->addWidget(Text3, row, 2);
    left->addWidget(Text1, row++, 3);
    Text4 = new QLineEdit(this);
    Text5 = new QLineEdit(this);
    left->addWidget(label("В отпуск от:"), row, 0);
    left->addWidget(Text4, row++, 1, 1, 3);
    // Kept as a member because showForm() changes this caption with state.endCaptionTo.
    endLabel = label("Да се яви на работа на:");
    left->addWidget(endLabel, row, 0);
    left->addWidget(Text5, row++, 1, 1, 3);
    Combo3 = new QComboBox(this);
    left->addWidget(label("Вид на отсъствието:"), row, 0);
    left->addWidget(Combo3, row++, 1, 1, 3);

    List1 = new QListWidget(this);
    // With this policy a right click arrives as customContextMenuRequested, which
    // connectSheetBoxes() turns into an operation of the form.
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(label("Списък с възможни документи за предаване"), row++, 0, 1, 4);
    left->addWidget(List1, row++, 0, 1, 4);
    // Two alternative pairs follow, the list of codes and the count. Both are laid out here, and
    // showForm() makes one pair visible according to state.countShown.
    codesLabel = label("Списък с приложени документи:");
    Text6 = new QLineEdit(this);
    Text6->setReadOnly(true);
    countLabel = label("Приложения брой:");
    Text22 = new QSpinBox(this);
    Text22->setRange(0, 99);
    left->addWidget(codesLabel, row, 0);
    left->addWidget(Text6, row++, 1, 1, 3);
    left->addWidget(countLabel, row, 0);
    left->addWidget(Text22, row++, 1);
}

// The declared account: its check box, the bank and the IBAN.
void FrmBolDialog::buildBankBoxes(QGridLayout& grid, int& row)
{
    QGridLayout* left = &grid;
    auto label = [this](const char* caption) { return new QLabel(u(caption), this); };

    Check2 = new QCheckBox(u("Декларирира сметка"), this);
    left->addWidget(Check2, row++, 0, 1, 4);
    Label9 = label("Банка:");
    Label9->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the dialog watches its mouse events and reacts in
    // eventFilter().
    Label9->installEventFilter(this);
    Combo2 = new QComboBox(this);
    left->addWidget(Label9, row, 0);
    left->addWidget(Combo2, row++, 1, 1, 3);
    Text7 = new QLineEdit(this);
    // A Bulgarian IBAN has 22 characters.
    Text7->setMaxLength(22);
    left->addWidget(label("IBAN:"), row, 0);
    left->addWidget(Text7, row++, 1, 1, 3);
}

void FrmBolDialog::buildButtons(QGridLayout& grid, int& row)
{
    QGridLayout* left = &grid;
    auto* buttons = new QHBoxLayout;
    calendarButton = new QPushButton(u("…"), this);
    calendarButton->setToolTip(u("Календар"));
    Command1 = new QPushButton(u("Запис"), this);
    Command2 = new QPushButton(u("Изтриване"), this);
    Command3 = new QPushButton(u("Отказ"), this);
    for (QPushButton* b : {calendarButton, Command1, Command2, Command3}) {
        // In a dialog, push buttons are auto-default and Enter in a line edit could press one of
        // them. Switched off, Enter just finishes the editing of the box.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addWidget(frame::ui::helpButton(*this, HelpContextID));
    left->addLayout(buttons, row++, 0, 1, 4);
}

// The appendices' check boxes and the button that makes them as documents.
void FrmBolDialog::buildAppendices(QGridLayout& grid, int& row)
{
    QGridLayout* left = &grid;
    auto* appendices = new QGroupBox(this);
    auto* ag = new QGridLayout(appendices);
    // Two boxes go on a grid row: index 7 lands in row 3, column 1. The header declares Appendix
    // with 10 elements and connectButtons() walks all of them, so AppendixCount has to equal that
    // size.
    for (int i = 0; i < AppendixCount; ++i) {
        const AppendixBox& a = appendixBoxes()[i];
        Appendix[i] = new QCheckBox(u(a.caption), appendices);
        Appendix[i]->setObjectName(QString::fromLatin1(a.control));
        if (*a.tooltip)
            Appendix[i]->setToolTip(u(a.tooltip));
        ag->addWidget(Appendix[i], i / 2, i % 2);
    }
    wordButton = new QPushButton(appendices); // a picture button without caption
    wordButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    wordButton->setAccessibleName(QStringLiteral("Word"));
    wordButton->setAutoDefault(false);
    // Disabled until ImaWord() decides; showForm() calls it at the end of the constructor.
    wordButton->setEnabled(false);
    ag->addWidget(wordButton, AppendixCount / 2, 1, Qt::AlignRight);
    left->addWidget(appendices, row++, 0, 1, 4);
}

// The appendix-15 panel of the sheet's data.
void FrmBolDialog::buildPanel()
{
    // The panel is the right half of the dialog and is hidden or shown as a whole by showForm(),
    // which also makes place() choose another width.
    panel = new QGroupBox(this);
    auto* p = new QGridLayout(panel);
    int pr = 0;
    // Adds one caption and its widget and moves pr on, so the order of the calls is the order of
    // the rows. A tip goes on both the label and the widget.
    auto panelRow = [&](const char* caption, QWidget* w, const char* tip = nullptr) {
        auto* l = new QLabel(u(caption), panel);
        if (tip) {
            l->setToolTip(u(tip));
            w->setToolTip(u(tip));
        }
        p->addWidget(l, pr, 0);
        p->addWidget(w, pr++, 1);
    };
    auto box = [this] { return new QLineEdit(panel); };
    Text8 = box();
    Text9 = box();
    Text8->setReadOnly(true);
    Text9->setReadOnly(true);
    auto* counts = new QWidget(panel);
    auto* cl = new QHBoxLayout(counts);
    // Without margins the two counts line up with the single boxes of the other rows.
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(Text8);
    cl->addWidget(new QLabel(u("/"), counts));
    cl->addWidget(Text9);
    panelRow("Брой Приложения 9:", counts);
    Text11 = box();
    panelRow("Дата на издаване:", Text11, "Дата на издаване на болничния лист");
    Text12 = box();
    Text12->setMaxLength(15);
    panelRow("Входящ номер:", Text12, "Входящ № на представяне на болничния лист на осигурителя ");
    Text13 = box();
    panelRow("Дата на представяне:", Text13, "Дата на представяне на болничния лист на осигурителя");
    Text10 = box();
    Text10->setReadOnly(true);
    panelRow("Вид осигурен:", Text10);
    Combo4 = choices(panel, {"не", "да"});
    panelRow("Осигурен за риска:", Combo4);
    // The third item makes "not filled in" a value of its own, stored as 3. It differs from 0,
    // which pull() stores when nothing is selected.
    Combo5 = choices(panel, {"не", "да", "непопълнено"});
    panelRow("Има 6 месеца:", Combo5, "Лицето има най малко 6 месеца осигурителен стаж за риска ОЗМ");
    Text14 = box();
    panelRow("Дата за 6 месеца:", Text14, "Дата на придобиване на 6 месеца осигурителен стаж за ОЗМ");
    Combo6 = choices(panel, {"не", "да", "непопълнено"});
    panelRow("Има 12 месеца:", Combo6, "Лицето има най малко 12 месеца осигурителен стаж за риска ОЗМ");
    Text15 = box();
    panelRow("Дата за 12 месеца:", Text15, "Дата на придобиване на 12 месеца осигурителен стаж за ОЗМ");
    Text16 = box();
    panelRow("Дата прекратяване :", Text16, "Дата на прекратяване на правоотношението");
    Text17 = box();
    panelRow("Дата край осиг.:", Text17, "Дата на прекъсване на осигуряването");
    Text19 = box();
    panelRow("Дата трудоустроаване:", Text19);
    Text20 = box();
    Text20->setMaxLength(15);
    panelRow("Заповед трудоустр.:", Text20, "Заповед за трудоустрояване");
    Text21 = box();
    panelRow("Дата заповед:", Text21);
    Combo7 = choices(panel, {"среднодневно", "средночасово"});
    panelRow("Вид средно:", Combo7, "Маркер среднодневно/ средночасово БТВ от началото на месеца до трудоустрояването");
    Text18 = new frame::ui::AmountSpinBox(panel);
    Text18->setRange(0, 999.99);
    Text18->setDecimals(2);
    panelRow("Получено средно:", Text18);
}

// The boxes whose name the calendar button reads, watched for the focus.
void FrmBolDialog::nameBoxes()
{
    // openPicker() searches by these object names, so they must match the names that eventFilter()
    // puts into KlDt. The boxes that hold no date are listed too: leaving one of them replaces an
    // earlier date box in KlDt, and the calendar then does not write into a box the user left long
    // ago.
    const std::pair<QWidget*, const char*> named[] = {
        {Combo1, "Combo1"}, {Check1, "Check1"}, {Text1, "Text1"},   {Text2, "Text2"},   {Text3, "Text3"},
        {Text4, "Text4"},   {Text5, "Text5"},   {Combo3, "Combo3"}, {List1, "List1"},   {Check2, "Check2"},
        {Combo2, "Combo2"}, {Text7, "Text7"},   {Text11, "Text11"}, {Text13, "Text13"}, {Text14, "Text14"},
        {Text15, "Text15"}, {Text16, "Text16"}, {Text17, "Text17"}, {Text19, "Text19"}, {Text21, "Text21"},
    };
    for (const auto& [w, name] : named) {
        w->setObjectName(u(name));
        w->installEventFilter(this);
    }
}

// The connections use activated, clicked and editingFinished, because these follow the user's
// actions, whereas currentIndexChanged or toggled would also fire when showForm() sets a value.
void FrmBolDialog::connectSheetBoxes()
{
    // Sections are numbered from 1 and list positions from 0. pull() does not read Combo1, so the
    // choice reaches the form through this argument.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { run([this, i] { m_form.chooseSection(i + 1); }); });
    for (QLineEdit* b : {Text1, Text2, Text3})
        connect(b, &QLineEdit::editingFinished, this, [this] {
            // The three number boxes matter to the form on leaving them in section 1 alone. The
            // m_showing test is needed because disabling a focused box takes its focus, which also
            // ends its editing.
            if (m_showing || m_form.box.Combo1 != 1)
                return;
            // The reference capture is sound because run() finishes the operation before it
            // returns. If the operation throws or a date is refused, hide stays false and the
            // dialog stays open; otherwise it closes after the last showForm().
            bool hide = false;
            run([this, &hide] { hide = m_form.leaveNumber() == FrmBol::Outcome::Hide; });
            if (hide)
                reject();
        });
    connect(Text5, &QLineEdit::editingFinished, this, [this] {
        if (!m_showing)
            run([this] { m_form.leaveEndDate(); });
    });
    connect(Combo3, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        run([this, i] {
            // Combo3 is filled from kinds() in the same order, so the position finds the code. As
            // with Combo1, pull() leaves this box out and the code is passed on directly.
            if (i >= 0 && i < static_cast<int>(m_form.kinds().size()))
                m_form.chooseKind(m_form.kinds()[static_cast<std::size_t>(i)].code);
        });
    });
    // The item is still alive inside the operation: run() calls showForm(), which clears the list,
    // after the operation. The item must not be touched once run() has returned.
    connect(List1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { run([this, item] { m_form.clickDocument(List1->row(item)); }); });
    connect(List1, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click below the last row finds no item and does nothing.
        if (QListWidgetItem* item = List1->itemAt(at))
            run([this, item] { m_form.rightClickDocument(List1->row(item)); });
    });
    connect(Check2, &QCheckBox::clicked, this, [this](bool on) { run([this, on] { m_form.setDeclared(on); }); });
    connect(Text7, &QLineEdit::editingFinished, this, [this] {
        // Without a declared account the box can be disabled, and losing the focus for that reason
        // must not start a check of the IBAN.
        if (!m_showing && Text7->isEnabled())
            run([this] { m_form.leaveIban(); });
    });
}

void FrmBolDialog::connectButtons()
{
    connect(calendarButton, &QPushButton::clicked, this, [this] { openPicker(); });
    // Closing waits until run() has returned. A refused date or an exception leaves hide false, so
    // the user sees the message and can correct the entry in the open dialog.
    connect(Command1, &QPushButton::clicked, this, [this] {
        bool hide = false;
        run([this, &hide] { hide = m_form.save() == FrmBol::Outcome::Hide; });
        if (hide)
            accept();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        bool hide = false;
        run([this, &hide] { hide = m_form.remove() == FrmBol::Outcome::Hide; });
        if (hide)
            accept();
    });
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
    // The ticks live in the check boxes and not in m_form.box, so a click needs no run(), just a
    // new decision about the Word button.
    for (QCheckBox* a : Appendix)
        connect(a, &QCheckBox::clicked, this, [this] { ImaWord(); });
    connect(wordButton, &QPushButton::clicked, this, [this] {
        // The ticks are copied before the operation starts and go into it by value.
        std::array<bool, AppendixCount> ticked{};
        for (int i = 0; i < AppendixCount; ++i)
            ticked[i] = Appendix[i]->isChecked();
        run([this, ticked] { makeAppendices(m_form, ticked, Date::today()); });
    });
}

// Serves two unrelated purposes: a click on the bank label opens a page, and a lost focus is
// recorded for the calendar button.
bool FrmBolDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label9 && event->type() == QEvent::MouseButtonRelease) {
        // A value in the settings takes precedence, and the built-in address is the fallback.
        const QString url = QSettings().value(qs(BankCodesUrlSetting), qs(BankCodesUrl)).toString();
        m_z->shell().openUrl(str(url));
        return true;
    }
    // The event is recorded but not consumed: the box still needs it to finish its own editing.
    // Clicking the calendar button first takes the focus from the box, so KlDt is already set when
    // openPicker() runs.
    if (event->type() == QEvent::FocusOut)
        if (auto* w = qobject_cast<QWidget*>(watched))
            KlDt = str(w->objectName());
    return QDialog::eventFilter(watched, event);
}

void FrmBolDialog::openPicker()
{
    // The search is for a QLineEdit, so if KlDt names a combo box, a check box or the list, or is
    // still empty after opening and matches no named edit, a disabled or unreadable target also
    // ends the call here.
    auto* target = findChild<QLineEdit*>(qs(KlDt));
    if (!target || !target->isEnabled() || !Date::fromText(str(target->text()).c_str()))
        return;
    calendar::ui::FrmKalen picker(*m_pickerData, this);
    // InitDate carries the date both ways: it is set before Init() and read again after the picker
    // closes. If it is empty then, the box keeps its text.
    picker.InitDate = dateIn(target);
    picker.Init();
    picker.exec();
    if (!picker.InitDate.isEmpty()) {
        target->setText(dateText(picker.InitDate));
        // setText() does not emit editingFinished. Emitting it by hand makes a picked date act
        // like a typed one, so Text5 runs leaveEndDate(); a box without a handler is read at the
        // next pull().
        emit target->editingFinished();
    }
}

// Copies the editable widgets into m_form.box. Combo1 and Combo3 are left out because their
// handlers pass the choice on directly, and the read-only Text6, Text8, Text9 and Text10 flow from
// the form to the screen alone.
bool FrmBolDialog::pull()
{
    BolBoxes& b = m_form.box;
    // A refused date leaves the form's date, and the box shows it again.
    bool taken = true;
    const auto date = [this, &taken](QLineEdit* box, Date& into) {
        // takeDate() stands before && so that it runs for each date box even after a refusal. If
        // Text4 is refused and Text5 is good, Text5 is still taken and the result stays false.
        taken = frame::ui::takeDate(*box, into, m_z->prompter()) && taken;
    };
    b.Check1 = Check1->isChecked();
    // Text that is not a number gives 0, which showForm() treats as an empty number outside
    // section 1.
    b.Text1 = Text1->text().toLong();
    b.Text2 = str(Text2->text());
    b.Text3 = Text3->text().toInt();
    date(Text4, b.Text4);
    date(Text5, b.Text5);
    b.Text22 = Text22->value();
    b.Check2 = Check2->isChecked();
    // Row 0 of the list is the blank bank, so 0 and -1 both mean no bank and store an empty code.
    b.Combo2 = Combo2->currentIndex() > 0 ? str(Combo2->currentData().toString()) : std::string();
    b.Text7 = str(Text7->text().toUpper());
    date(Text11, b.Text11);
    b.Text12 = str(Text12->text());
    date(Text13, b.Text13);
    // The combo values are stored from 1 up. No selection is index -1 and becomes 0, and
    // showForm() subtracts 1 again, so an unfilled value survives the round trip.
    b.Combo4 = Combo4->currentIndex() + 1;
    b.Combo5 = Combo5->currentIndex() + 1;
    date(Text14, b.Text14);
    b.Combo6 = Combo6->currentIndex() + 1;
    date(Text15, b.Text15);
    date(Text16, b.Text16);
    date(Text17, b.Text17);
    date(Text19, b.Text19);
    b.Text20 = str(Text20->text());
    date(Text21, b.Text21);
    b.Combo7 = Combo7->currentIndex() + 1;
    b.Text18 = Text18->value();
    return taken;
}

// The common frame of the form's operations: take the boxes, act, show the result. When pull()
// reports a refused date the operation is skipped, but the other boxes have already been taken
// into the form and are shown again with it.
void FrmBolDialog::run(const std::function<void()>& op)
{
    if (m_showing)
        return;
    if (!pull()) {
        showForm();
        return;
    }
    try {
        op();
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    // Also reached after an exception, because the operation may have changed part of the form
    // before it failed and the widgets must show what the form now holds.
    showForm();
}

// Writes the whole form into the widgets, whatever the last operation changed. m_showing covers
// all of the writing and is cleared before place(), which touches just size and position.
void FrmBolDialog::showForm()
{
    m_showing = true;
    const BolBoxes& b = m_form.box;
    const BolState& s = m_form.state;
    Combo1->setCurrentIndex(b.Combo1 - 1);
    Combo1->setEnabled(s.sectionList);
    Check1->setChecked(b.Check1);
    Check1->setEnabled(s.check1);
    // The number is padded with zeros to seven digits: 123 appears as 0000123. A zero leaves the
    // box empty, except in section 1, where it appears as 0000000.
    Text1->setText(b.Text1 > 0 || b.Combo1 == 1 ? QStringLiteral("%1").arg(b.Text1, 7, 10, QLatin1Char('0'))
                                                : QString());
    Text2->setText(qs(b.Text2));
    Text3->setText(b.Text3 ? QString::number(b.Text3) : QString());
    Text4->setText(dateText(b.Text4));
    Text5->setText(dateText(b.Text5));
    endLabel->setText(u(s.endCaptionTo ? "до:" : "Да се яви на работа на:"));
    // The casts give the list one element type, since the pointers are of different widget
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2), static_cast<QWidget*>(Text3),
                       static_cast<QWidget*>(Text4), static_cast<QWidget*>(Text5), static_cast<QWidget*>(Combo3)})
        w->setEnabled(s.sectionI);
    // The kinds are read afresh from the form on each showing. The selection is found by code and
    // not by position, and a code missing from the list leaves the box blank.
    Combo3->clear();
    int kindAt = -1;
    for (std::size_t i = 0; i < m_form.kinds().size(); ++i) {
        Combo3->addItem(qs(m_form.kinds()[i].name), qs(m_form.kinds()[i].code));
        if (m_form.kinds()[i].code == b.Combo3)
            kindAt = static_cast<int>(i);
    }
    Combo3->setCurrentIndex(kindAt);
    List1->clear();
    // The rows keep the order of offered(), because the click handlers pass the bare row number to
    // the form.
    for (const KodDocRow& r : m_form.offered())
        List1->addItem(qs(r.code + "-" + r.shortName));
    List1->setEnabled(s.list1);
    Text6->setText(qs(b.Text6));
    codesLabel->setVisible(!s.countShown);
    Text6->setVisible(!s.countShown);
    countLabel->setVisible(s.countShown);
    Text22->setVisible(s.countShown);
    Text22->setValue(b.Text22);
    Check2->setChecked(b.Check2);
    Check2->setEnabled(s.check2);
    Combo2->clear();
    // The blank first row moves the banks down by one: the bank at i = 2 stands in row 3. A stored
    // code that matches no bank falls back to row 0.
    Combo2->addItem(QString(), QString());
    int bankAt = 0;
    for (std::size_t i = 0; i < m_form.banks().size(); ++i) {
        const Bank& bank = m_form.banks()[i];
        Combo2->addItem(qs(bank.name + "  " + bank.bic), qs(bank.bic));
        if (!b.Combo2.empty() && bank.bic == b.Combo2)
            bankAt = static_cast<int>(i) + 1;
    }
    Combo2->setCurrentIndex(bankAt);
    Text7->setText(qs(b.Text7));
    Combo2->setEnabled(s.account);
    Text7->setEnabled(s.account);

    // A zero count appears as an empty box.
    Text8->setText(b.Text8 ? QString::number(b.Text8) : QString());
    Text9->setText(b.Text9 ? QString::number(b.Text9) : QString());
    Text10->setText(qs(b.Text10));
    Text11->setText(dateText(b.Text11));
    Text12->setText(qs(b.Text12));
    Text13->setText(dateText(b.Text13));
    Combo4->setCurrentIndex(b.Combo4 - 1);
    Combo5->setCurrentIndex(b.Combo5 - 1);
    Text14->setText(dateText(b.Text14));
    Combo6->setCurrentIndex(b.Combo6 - 1);
    Text15->setText(dateText(b.Text15));
    Text16->setText(dateText(b.Text16));
    Text17->setText(dateText(b.Text17));
    Text19->setText(dateText(b.Text19));
    Text20->setText(qs(b.Text20));
    Text21->setText(dateText(b.Text21));
    Combo7->setCurrentIndex(b.Combo7 - 1);
    Text18->setValue(b.Text18);
    // The search is recursive and also reaches widgets nested in other widgets. Labels and the
    // three read-only boxes are passed over.
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w != Text8 && w != Text9 && w != Text10 && !qobject_cast<QLabel*>(w))
            w->setEnabled(s.panelEnabled);
    // isVisibleTo() answers for the time when the dialog itself is shown; isVisible() would be
    // false for the panel as long as the dialog is not on screen. It has to be read before
    // setVisible() changes the answer.
    const bool widthChanges = panel->isVisibleTo(this) != s.panelShown;
    panel->setVisible(s.panelShown);

    Command1->setEnabled(s.save);
    Command2->setEnabled(s.remove);
    ImaWord();
    m_showing = false;
    if (widthChanges)
        place();
}

// Decides which appendices can be ticked and whether the Word button works; without oOb both are
// off. In the 2016 mode the ticks are disabled and do not count: with Is_W set, a ticked Check2 is
// enough to enable the button. Otherwise the function of the same name in benefits decides from
// the ticks, and the qualifier is needed because this member hides it.
void FrmBolDialog::ImaWord()
{
    const bool isW = m_z->oOb && m_z->oOb->Is_W;
    const bool m2016 = m_form.mode2016();
    std::array<bool, AppendixCount> ticked{};
    for (int i = 0; i < AppendixCount; ++i) {
        Appendix[i]->setEnabled(isW && !m2016);
        ticked[i] = Appendix[i]->isChecked();
    }
    // The caption at index 7 depends on the section, so it is set again at each call and returns
    // to the table's text when the condition no longer holds.
    Appendix[7]->setText(m_form.box.Combo1 == 1 && m_form.lP15 ? QString::fromUtf8(CaptionRow8Section1.data(),
                                                                                    CaptionRow8Section1.size())
                                                               : u(appendixBoxes()[7].caption));
    wordButton->setEnabled(m2016 ? isW && Check2->isChecked() : benefits::ImaWord(ticked, isW));
}

// adjustSize() first fits the height to the visible rows, then the width is set to the fixed value
// for the layout with or without the panel, but not below what the layout needs. Placement comes
// last because it depends on the final size.
void FrmBolDialog::place()
{
    const int width = m_form.state.panelShown ? 686 : 430;
    adjustSize();
    resize(std::max(width, minimumSizeHint().width()), height());
    if (parentWidget())
        frame::ui::placeDialog(*this, *parentWidget()->window(), m_toolbarHeight);
}

// The form is already opened by the constructor, so reload is available to operations started
// inside run and not during the opening. Kor is read from the form after run returns, so it counts
// even when the dialog was cancelled.
bool runFrmBol(frame::ZFormc& z, QWidget* parent, const std::function<void(QDialog&)>& run,
               const std::function<void()>& reload, int toolbarHeight)
{
    FrmBolDialog dialog(z, parent, toolbarHeight);
    dialog.form().setReload(reload);
    run(dialog);
    return dialog.Kor();
}

} // namespace kb::benefits::ui
