/*
 * Collects the representative, the bearer and the pay dates for handing benefits over to the
 * institute, then makes the text files, previews the transfer list or marks the last set as sent.
 * The constructor fixes the gates and the pending rows, and the later steps rely on them: the
 * gates decide which boxes are read and the rows which buttons work. Typing or choosing a person's
 * number runs lookUp(), which fills the block from the list read at opening. makeFiles() gathers
 * the boxes through inputs() and hands makeLetter() to the run as a callback for the covering
 * letter.
 */
#include "benefits/ui/ppis_noi_dialog.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/typed_fields.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "personnel/checks.h"
#include "platform/text.h"
#include "report/list_preview.h"
#include "report/word_engine.h"

namespace kb::benefits::ui {

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string str(const QString& s)
{
    return s.toStdString();
}

// An empty date leaves the box blank.
QString dateText(const Date& d)
{
    return d.isEmpty() ? QString() : qs(d.toText());
}

QLineEdit* box(QWidget* parent, int maxLength, const char* tip = nullptr)
{
    auto* b = new QLineEdit(parent);
    b->setMaxLength(maxLength);
    if (tip)
        b->setToolTip(QString::fromUtf8(tip));
    return b;
}

// The list shows wide rows, but the edit holds the number alone, so it is limited to 10
// characters. NoInsert keeps a typed number from becoming a row of the list.
QComboBox* egnBox(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(10);
    // Without this policy the box would grow to its widest row, which is 10 + 25 + 25 + 25
    // characters and three blanks, 88 in all.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(11);
    // The list's columns: the number and the three names padded to 25.
    c->view()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The popup gets its own width, so the names can be read although the box itself is narrow.
    c->view()->setMinimumWidth(640);
    return c;
}

constexpr const char* TipCard = "Номер на лична карта - 9 цифрен";
constexpr const char* TipCardDate = "Дата на издаване на личната карта";
constexpr const char* TipOffice = "От кого е издадена личната карта";
constexpr const char* TipForeign = "Личен номер на чужденец";

} // namespace

// The gates come first because the layout depends on them, and the person lists are filled before
// the opening values are shown. The signals are connected near the end, so filling the dialog
// starts no look-up. z is held for the dialog's whole life.
PPisNoiDialog::PPisNoiDialog(frame::ZFormc& z, QWidget* parent, int toolbarHeight, std::function<Date()> today)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_z(z),
      m_today(std::move(today)),
      m_toolbarHeight(toolbarHeight)
{
    setObjectName("PPis_Noi");
    setWindowTitle(Caption);
    setModal(true);
    const Date now = m_today();
    m_gates = runGates(now);

    auto* layout = new QVBoxLayout(this);
    // Puts the caption in column 0 and the widgets from column 1 on. Columns 1 to 3 share the
    // spare width equally, so the rows of a block line up.
    const auto row = [](QGridLayout* g, int r, const char* caption, std::initializer_list<QWidget*> ws) {
        for (int c = 1; c <= 3; ++c)
            g->setColumnStretch(c, 1);
        g->addWidget(new QLabel(QString::fromUtf8(caption)), r, 0);
        int c = 1;
        for (QWidget* w : ws)
            g->addWidget(w, r, c++);
    };

    auto* rep = new QGroupBox("ПРЕДСТАВЛЯВАЩ", this);
    auto* rg = new QGridLayout(rep);
    repFirst = box(rep, 25);
    repMiddle = box(rep, 25);
    repFamily = box(rep, 25);
    row(rg, 0, "Име/Презиме/Фамилия:", {repFirst, repMiddle, repFamily});
    repCapacity = box(rep, 30);
    rg->addWidget(new QLabel("Качество:"), 1, 0);
    rg->addWidget(repCapacity, 1, 1, 1, 3);
    repEgn = egnBox(rep);
    repKind = new QComboBox(rep);
    // The position in this list is the stored repKind, 0 to 3, so the order must not change.
    repKind->addItems({"ЕГН", "СЛНЧ", "ЛНЧ", "ГрЕС"});
    repForeign = new QCheckBox("ЛНЧ", rep);
    repForeign->setToolTip(QString::fromUtf8(TipForeign));
    auto* kindCell = new QWidget(rep);
    auto* kc = new QHBoxLayout(kindCell);
    kc->setContentsMargins(0, 0, 0, 0);
    kc->addWidget(repKind);
    kc->addWidget(repForeign);
    row(rg, 2, "ЕГН:", {repEgn, kindCell});
    repCard = box(rep, 9, TipCard);
    repCardDate = box(rep, 10, TipCardDate);
    repOffice = box(rep, 25, TipOffice);
    row(rg, 3, "Лична карта №/Дата/От:", {repCard, repCardDate, repOffice});
    // Both ways to give the kind are built, and the gate shows one of them. showValues() and
    // inputs() test the same gate, so the hidden widget is neither filled nor read.
    repKind->setVisible(m_gates.lP15);
    repForeign->setVisible(!m_gates.lP15);
    layout->addWidget(rep);

    auto* bearer = new QGroupBox("ПРИНОСИТЕЛ", this);
    auto* bg = new QGridLayout(bearer);
    bearerEgn = egnBox(bearer);
    bearerForeign = new QCheckBox("ЛНЧ", bearer);
    bearerForeign->setToolTip(QString::fromUtf8(TipForeign));
    row(bg, 0, "ЕГН:", {bearerEgn, bearerForeign});
    bearerFirst = box(bearer, 25);
    bearerMiddle = box(bearer, 25);
    bearerFamily = box(bearer, 25);
    row(bg, 1, "Име/Презиме/Фамилия:", {bearerFirst, bearerMiddle, bearerFamily});
    bearerCard = box(bearer, 9, TipCard);
    bearerCardDate = box(bearer, 10, TipCardDate);
    bearerOffice = box(bearer, 25, TipOffice);
    row(bg, 2, "Лична карта №/Дата/От:", {bearerCard, bearerCardDate, bearerOffice});
    layout->addWidget(bearer);

    auto* pay = new QGroupBox("ОПИС ВЪЗНАГРАЖДЕНИЯ", this);
    auto* pg = new QGridLayout(pay);
    payList = new QComboBox(pay);
    payList->addItems({"Изплатено", "Начислено"});
    pg->addWidget(payList, 0, 0);
    accrualDate = box(pay, 10);
    filingDate = box(pay, 10);
    pg->addWidget(new QLabel("Дата начисляване/изплащане:"), 0, 1);
    pg->addWidget(accrualDate, 0, 2);
    pg->addWidget(new QLabel("Подадени в НАП на:"), 0, 3);
    pg->addWidget(filingDate, 0, 4);
    // The sample text is one character longer than the ten the box accepts, so a full date fits
    // with room to spare.
    for (QLineEdit* d : {accrualDate, filingDate})
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance("00.00.00000"));
    layout->addWidget(pay);
    repCardDate->setProperty("caption", QString::fromUtf8(TipCardDate) + QStringLiteral(" на представляващия"));
    bearerCardDate->setProperty("caption", QString::fromUtf8(TipCardDate) + QStringLiteral(" на приносителя"));
    for (QLineEdit* d : {repCardDate, bearerCardDate, accrualDate, filingDate})
        frame::ui::keepShownText(*d);

    wordOption = new QCheckBox("Създаване придружително писмо и в WORD Документ", this);
    diaryOption = new QCheckBox("Попълване дневник болнични листове", this);
    layout->addWidget(wordOption);
    layout->addWidget(diaryOption);

    auto* buttons = new QHBoxLayout;
    filesButton = new QPushButton("Текстови файлове", this);
    filesButton->setToolTip("Изготвяне на текстовите файлове POPP и POPO за предаване в НОИ");
    listButton = new QPushButton("Справка за предаване", this);
    listButton->setToolTip(
        "Справка за проверка на комплекта обезщетения, които възнамерявате да предадете в НОИ");
    cancelButton = new QPushButton("Отказ", this);
    markButton = new QPushButton("Маркиране", this);
    markButton->setToolTip("Маркиране на последния комплект обезщетения, като успешно предадени в НОИ");
    for (QPushButton* b : {filesButton, listButton, cancelButton, markButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Opening: the person lists, the pay list, the stored or proposed
    // values, the dates, the pending set and the enabled states.
    fillPersonLists();
    const bool lEPL = m_gates.lEPL;
    // Under lEPL the pay list has no selection and the dates stay empty and disabled. Otherwise
    // the first entry is selected and both dates start from the same proposed day.
    payList->setCurrentIndex(lEPL ? -1 : 0);
    showValues(openingValues(z));
    if (!lEPL) {
        const Date d = payDateDefault(z, now);
        accrualDate->setText(dateText(d));
        filingDate->setText(dateText(d));
    }
    for (QWidget* w : {static_cast<QWidget*>(payList), static_cast<QWidget*>(accrualDate),
                       static_cast<QWidget*>(filingDate)})
        w->setEnabled(!lEPL);
    // oOb may be null here: the flags then count as false and the year as 0.
    const frame::ZPbl* ob = z.oOb.get();
    const bool e15 = ob && ob->E15;
    // The pending rows are read once. The buttons' states, the letter's eBol choice and the
    // transfer list all rest on this one reading and do not follow later changes while the dialog
    // is open.
    m_rows = pendingSet(z, e15);
    m_eBol = eBol(m_rows, ob ? ob->CurGod : 0);
    const bool isW = ob && ob->Is_W;
    // The diary option needs Is_Ex and a year from 2009 on.
    const bool isEx = ob && ob->Is_Ex && ob->CurGod > 2008;
    wordOption->setEnabled(isW);
    wordOption->setChecked(isW);
    diaryOption->setEnabled(isEx);
    diaryOption->setChecked(isEx);
    // Without pending rows there is nothing to make, list or mark, and cancelling is the one
    // button left enabled.
    const bool any = !m_rows.empty();
    filesButton->setEnabled(any);
    listButton->setEnabled(any);
    markButton->setEnabled(any);

    // The signal comes both from typing and from setEditText(), so choosing a row fills the block
    // by the same route as entering the number.
    connect(repEgn, &QComboBox::editTextChanged, this,
            [this] { lookUp({repEgn, repFirst, repMiddle, repFamily, repCard, repCardDate, repOffice}); });
    connect(bearerEgn, &QComboBox::editTextChanged, this, [this] {
        lookUp({bearerEgn, bearerFirst, bearerMiddle, bearerFamily, bearerCard, bearerCardDate, bearerOffice});
    });
    // A row's text is the padded line with the names, while the bare number is kept as its data.
    // Choosing a row therefore puts the data into the edit.
    for (QComboBox* c : {repEgn, bearerEgn})
        connect(c, qOverload<int>(&QComboBox::activated), this, [c](int i) {
            if (i >= 0)
                c->setEditText(c->itemData(i).toString());
        });
    // Wraps a member function so that an exception ends in a message and does not pass through
    // Qt's event loop. makeFiles() and markSent() call accept() after their work, so a failure in
    // that work does not accept the dialog.
    const auto guarded = [this](void (PPisNoiDialog::*op)()) {
        return [this, op] {
            try {
                (this->*op)();
            } catch (const std::exception& e) {
                m_z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
            }
        };
    };
    connect(filesButton, &QPushButton::clicked, this, guarded(&PPisNoiDialog::makeFiles));
    connect(listButton, &QPushButton::clicked, this, guarded(&PPisNoiDialog::showTransferList));
    connect(markButton, &QPushButton::clicked, this, guarded(&PPisNoiDialog::markSent));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::accept);
    place();
}

// Escape ends the dialog like the cancel button, which also calls accept(). The caller does not
// look at the result, so the two need no distinction.
void PPisNoiDialog::reject()
{
    accept();
}

// Without the table the lists stay empty and the numbers can still be typed. The six texts of a
// person are stored in the order in which lookUp() fills its boxes: three names, card number, card
// date, office. Two records with the same number leave the later one.
void PPisNoiDialog::fillPersonLists()
{
    if (!data::tableExists(m_z.firmFolder, "zKadri"))
        return;
    dbf::Table t = data::openTable(m_z.firmFolder, "zKadri", dbf::OpenOptions{.readOnly = true});
    for (const data::Row& r : data::readRows(t)) {
        const auto f = [&r](const char* name) { return frame::trimmedOf(r.record, name); };
        // A missing column or a value that is not a date gives an empty date, which is stored as
        // an empty text.
        const Date card = r.record.has("zkLKData") && r.record.get("zkLKData").isDate()
                              ? r.record.get("zkLKData").asDate()
                              : Date();
        m_persons[f("zkEgn")] = {f("zkName"), f("zkTate"), f("zkFamil"), f("zkLKart"), card.isEmpty() ? "" : card.toText(),
                                 f("zkLKRpu")};
    }
    for (QComboBox* c : {repEgn, bearerEgn}) {
        // Adding to an empty combo box selects the first row and changes the edit text. The
        // blocker keeps that silent, and -1 afterwards leaves no person selected.
        const QSignalBlocker quiet(c);
        for (const auto& [egn, p] : m_persons)
            c->addItem(qs(fSpaceR(egn, 10) + " " + fSpaceR(p[0], 25) + " " + fSpaceR(p[1], 25) + " " +
                          fSpaceR(p[2], 25)),
                       qs(egn));
        c->setCurrentIndex(-1);
    }
}

void PPisNoiDialog::showValues(const PoppValues& v)
{
    const PoppPerson& r = v.representative;
    const PoppPerson& b = v.bearer;
    // setEditText() emits editTextChanged, and once that is connected it would run lookUp() and
    // replace the given names and card data with those of the person list.
    for (QComboBox* c : {repEgn, bearerEgn})
        c->blockSignals(true);
    repFirst->setText(qs(text::trimRight(fSpaceR(r.first, 25))));
    repMiddle->setText(qs(text::trimRight(fSpaceR(r.middle, 25))));
    repFamily->setText(qs(text::trimRight(fSpaceR(r.family, 25))));
    repCapacity->setText(qs(text::trimRight(fSpaceR(r.capacity, 30))));
    repEgn->setEditText(qs(r.egn));
    // The stored kind is forced into the four entries of the list, so 5 would select entry 3. In
    // the other layout the value 1 alone ticks the check box.
    if (m_gates.lP15)
        repKind->setCurrentIndex(std::clamp(v.repKind, 0, 3));
    else
        repForeign->setChecked(v.repKind == 1);
    repCard->setText(qs(r.card));
    repCardDate->setText(dateText(r.cardDate));
    repOffice->setText(qs(r.office));
    bearerEgn->setEditText(qs(b.egn));
    bearerForeign->setChecked(v.bearerForeign);
    bearerFirst->setText(qs(b.first));
    bearerMiddle->setText(qs(b.middle));
    bearerFamily->setText(qs(b.family));
    bearerCard->setText(qs(b.card));
    bearerCardDate->setText(dateText(b.cardDate));
    bearerOffice->setText(qs(b.office));
    for (QComboBox* c : {repEgn, bearerEgn})
        c->blockSignals(false);
}

// Does nothing until the number has 10 characters and passes ValEgn(), so a half-typed number
// leaves the block as it is. A valid number that is not in the list clears the six boxes, because
// otherwise the previous person's names and card would stay beside the new number.
void PPisNoiDialog::lookUp(const Block& b)
{
    const std::string egn = str(b.egn->currentText().trimmed());
    if (text::width(egn) != 10 || !personnel::ValEgn(egn))
        return;
    const auto found = m_persons.find(egn);
    // Six empty texts, one for each box filled below; the size must follow the number of boxes.
    static const std::vector<std::string> blank(6);
    const std::vector<std::string>& p = found == m_persons.end() ? blank : found->second;
    QLineEdit* const boxes[] = {b.first, b.middle, b.family, b.card, b.cardDate, b.office};
    for (std::size_t i = 0; i < 6; ++i)
        boxes[i]->setText(qs(i < 3 ? std::string(text::trimRight(fSpaceR(p[i], 25))) : p[i]));
}

// Gathers the boxes into one structure, or returns nothing as soon as a date is refused. The dates
// are read before anything else, and || stops at the first refusal, so the remaining dates are not
// tried.
std::optional<PPisInputs> PPisNoiDialog::inputs()
{
    frame::Prompter& p = m_z.prompter();
    std::optional<Date> repCardOn, bearerCardOn, accrual, filing;
    if (!(repCardOn = frame::ui::readDate(*repCardDate, p)) || !(bearerCardOn = frame::ui::readDate(*bearerCardDate, p)))
        return std::nullopt;
    // Under lEPL the pay dates are disabled and not read; accrual and filing then keep the
    // defaults of PPisInputs.
    if (!m_gates.lEPL &&
        (!(accrual = frame::ui::readDate(*accrualDate, p)) || !(filing = frame::ui::readDate(*filingDate, p))))
        return std::nullopt;
    PPisInputs in;
    PoppPerson& r = in.who.representative;
    PoppPerson& b = in.who.bearer;
    r.first = str(repFirst->text());
    r.middle = str(repMiddle->text());
    r.family = str(repFamily->text());
    r.capacity = str(repCapacity->text());
    r.egn = str(repEgn->currentText());
    // No selection in the list counts as kind 0. The check box can give 0 or 1, matching what
    // showValues() reads back.
    in.who.repKind = m_gates.lP15 ? std::max(repKind->currentIndex(), 0) : (repForeign->isChecked() ? 1 : 0);
    r.card = str(repCard->text());
    r.cardDate = *repCardOn;
    r.office = str(repOffice->text());
    b.egn = str(bearerEgn->currentText());
    in.who.bearerForeign = bearerForeign->isChecked();
    b.first = str(bearerFirst->text());
    b.middle = str(bearerMiddle->text());
    b.family = str(bearerFamily->text());
    b.card = str(bearerCard->text());
    b.cardDate = *bearerCardOn;
    b.office = str(bearerOffice->text());
    // Paid is 1 and accrued is 2. Under lEPL nothing is selected, and -1 + 1 gives 0.
    in.nNOI_NI = payList->currentIndex() + 1;
    if (!m_gates.lEPL) {
        in.accrual = *accrual;
        in.filing = *filing;
    }
    // An option counts when it is both enabled and ticked, so a disabled one cannot start Word or
    // the diary.
    in.word = wordOption->isEnabled() && wordOption->isChecked();
    in.diary = diaryOption->isEnabled() && diaryOption->isChecked();
    return in;
}

// The day is taken once and used for both the diary and the files, so a run across midnight does
// not mix two dates. Without the diary option a null pointer goes to the run. A refused run leaves
// the dialog open with its entries; any other end closes it.
void PPisNoiDialog::makeFiles()
{
    const std::optional<PPisInputs> typed = inputs();
    if (!typed)
        return;
    const PPisInputs& in = *typed;
    const Date today = m_today();
    // Owned here because the run receives a bare pointer, which must stay valid until
    // runTextFiles() returns.
    std::unique_ptr<RunDiary> diary = in.diary ? sickDiaryOfTheRun(m_z, today) : nullptr;
    const RunEnd end = runTextFiles(m_z, in, today, diary.get(),
                                    [this](const expr::FieldMap& values) { makeLetter(values); });
    if (end != RunEnd::Refused)
        accept();
}

// Called from inside the text-file run with the letter's field values. It needs oOb to be set,
// since it is dereferenced without a test. The letter becomes a Word document when that option is
// on, and a list preview otherwise.
void PPisNoiDialog::makeLetter(const expr::FieldMap& values)
{
    const frame::ZPbl& ob = *m_z.oOb;
    if (wordOption->isEnabled() && wordOption->isChecked()) {
        report::WordEngine engine(m_z);
        report::WordContext ctx;
        expr::Computation vars;
        // The context holds the addresses of vars and values, so both must live until Exec_Doc()
        // has returned.
        ctx.vars = &vars;
        ctx.cursors.emplace_back("PPis_Noi", &values);
        const std::string message = engine.Exec_Doc(letterTemplate(m_gates.lEPL, m_eBol), "..\\NOI", m_today(),
                                                    "PPIS_NOI", ctx, "придружително писмо");
        // A returned text is shown first and the document opened after it; an empty text ends this
        // branch without a message.
        if (!message.empty()) {
            m_z.prompter().message(message, frame::Icon::None, frame::TitleAttention);
            m_z.shell().openPath(engine.documentPath());
        }
        return;
    }
    // The preview works on rows, so the letter is passed as a list of a single row.
    report::RowList rows;
    rows.rows.push_back(values);
    report::ListReport r;
    r.layout = "report\\" + letterLayout(m_eBol, ob.CurGod);
    r.title = "Придружително писмо";
    r.kind = 2;
    hide();
    report::previewList(m_z, r, rows);
    show();
}

void PPisNoiDialog::showTransferList()
{
    if (m_rows.empty())
        return;
    report::ListReport r;
    r.layout = "report\\OpisBol";
    r.title = "Списък на обезщетенията за предаване в НОИ";
    r.kind = 2;
    // The rows come from the opening of the dialog, and E15 is passed with the same meaning as
    // when they were collected.
    const report::RowList rows = transferRows(m_rows, m_z.oOb && m_z.oOb->E15);
    hide();
    report::previewList(m_z, r, rows);
    show();
}

void PPisNoiDialog::markSent()
{
    // The default answer is No, and anything but Yes leaves the set unmarked and the dialog open.
    if (m_z.prompter().ask(MsgAskMark, frame::Answer::No, frame::Icon::Question, frame::TitleAttention) !=
        frame::Answer::Yes)
        return;
    // The marking receives no rows from here and works from z and the day. The dialog closes
    // afterwards, since m_rows would still describe the state before the marking.
    markHandedOver(m_z, m_today());
    accept();
}

// The size is settled first, because the position beside the main window depends on it. Without a
// parent the position is left to the window system.
void PPisNoiDialog::place()
{
    adjustSize();
    if (parentWidget())
        frame::ui::placeDialog(*this, *parentWidget()->window(), m_toolbarHeight);
}

void runPPisNoi(frame::ZFormc& z, QWidget* parent, int toolbarHeight)
{
    PPisNoiDialog dialog(z, parent, toolbarHeight);
    dialog.exec();
}

// The operation is called long after this function has returned, so the lambda copies both
// callbacks. parent is copied as a bare pointer and must stay valid as long as the operation can
// be called.
void registerNoiBenefitsOps(QWidget* parent, std::function<int()> toolbarHeight, std::function<void()> pozLice)
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::NoiBenefits,
                                [parent, toolbarHeight, pozLice](frame::ZFormc& z, std::string_view) {
                                    monthcycle::MonthOpResult out;
                                    // Without oOb no dialog is opened, and the result goes back
                                    // with done not set here.
                                    if (!z.oOb)
                                        return out;
                                    // The height is asked for at each opening, so it follows the
                                    // toolbar's current state; an empty callback counts as 0.
                                    runPPisNoi(z, parent, toolbarHeight ? toolbarHeight() : 0);
                                    // Runs after the dialog has closed, whether the user made
                                    // something or cancelled, and done is set in both cases.
                                    if (pozLice)
                                        pozLice();
                                    out.done = true;
                                    return out;
                                });
}

} // namespace kb::benefits::ui
