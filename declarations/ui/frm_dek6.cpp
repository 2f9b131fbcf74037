/*
 * Edits stored Declaration 6 rows in a dialog with two columns of seven amounts and a payment date
 * for each column. A change of year, month, kind or correction number goes through load(), which
 * reads the matching rows into Dekl6 and then either shows one with fill() or clears the boxes
 * with reset(). m_at is the row on show, and m_filling keeps the handlers quiet while code rather
 * than the user changes the controls. save() stores the boxes, takes the stored rows back into
 * Dekl6 and sets lRet, which the caller must test before using them.
 */
#include "declarations/ui/frm_dek6.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <set>

#include "data/table_access.h"
#include "declarations/d6_store.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/typed_fields.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::declarations::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

constexpr std::string_view MsgNoCombination =
    "Не се допуска комбиниране на ДОД по чл.42 и осигуровки за граждански договори!";
constexpr std::string_view MsgWrongDate = "ВНИМАНИЕ! Въведената дата на изплащане е грешна. Отстранете проблема!";
constexpr std::string_view MsgNotLastDay = "Датата на изплащане трябва да е последния календарен ден на месеца!";
constexpr std::string_view MsgNoDate = "Липсва дата Начисляване/Изплащане. Отстранете проблема и опитайте пак.";
constexpr std::string_view MsgNoList = "Липсват данни за въведената година";
constexpr std::string_view Month13 = "13-ти месец";

void setDate(QLineEdit* e, const Date& d) { e->setText(q(d.toText())); }
bool isLastDay(const Date& d) { return !d.isEmpty() && d.addDays(1).day() == 1; }

// The selected person's row of wzPerson.
const data::Record* selectedPerson(const frame::ZFormc& z)
{
    // Null when there is no person list, no Egn is set or no row matches, so callers must test the
    // result.
    if (!z.wzPerson || z.Egn.empty())
        return nullptr;
    // The remembered row index is tried first, but it counts only if it is in range and its row
    // still carries z.Egn; otherwise the list is searched from the start.
    if (z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size() &&
        frame::trimmedOf((*z.wzPerson)[*z.wzPersonRow], "zpEgn") == text::trim(z.Egn))
        return &(*z.wzPerson)[*z.wzPersonRow];
    for (const data::Record& r : *z.wzPerson)
        if (frame::trimmedOf(r, "zpEgn") == text::trim(z.Egn))
            return &r;
    return nullptr;
}

} // namespace

FrmDek6::FrmDek6(frame::ZFormc& z, ListPrinter listPrinter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_z(z),
      m_print(std::move(listPrinter)), m_firm(z.firmFolder)
{
    setWindowTitle(q("Коригиране, създаване, разпечатване  и текстови файлове"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    m_year = new QComboBox(this);
    m_year->setEditable(true);
    m_month = new QComboBox(this);
    m_kind = new QComboBox(this);
    m_kor = new QSpinBox(this);
    m_kor->setRange(0, 1);
    grid->addWidget(new QLabel(q("Година:"), this), 0, 0);
    grid->addWidget(m_year, 0, 1);
    grid->addWidget(new QLabel(q("Месец:"), this), 0, 2);
    grid->addWidget(m_month, 0, 3);
    grid->addWidget(m_kind, 1, 0, 1, 3);
    grid->addWidget(new QLabel(q("Кор.:"), this), 1, 3);
    grid->addWidget(m_kor, 1, 4);
    const char* labels[] = {"ДОО:", "Учителски фонд:", "ДЗПО - Универсален:", "ДЗПО - Професиален:",
                            "Здравно осигуряване:", "Фонд ГВРС:", "Данък Общ Доход:"};
    for (int i = 0; i < 7; ++i) {
        grid->addWidget(new QLabel(q(labels[i]), this), 2 + i, 0);
        for (QDoubleSpinBox** box : {&m_left[i], &m_right[i]}) {
            *box = new frame::ui::AmountSpinBox(this);
            (*box)->setRange(-99999999.99, 99999999.99);
            (*box)->setDecimals(2);
        }
        grid->addWidget(m_left[i], 2 + i, 1, 1, 2);
        grid->addWidget(m_right[i], 2 + i, 3, 1, 2);
    }
    m_dateL = new QLineEdit(this);
    m_dateR = new QLineEdit(this);
    m_dateL->setInputMask(QStringLiteral("99.99.9999;_"));
    m_dateR->setInputMask(QStringLiteral("99.99.9999;_"));
    grid->addWidget(new QLabel(q("Начисляване/Изплащане:"), this), 9, 0);
    grid->addWidget(m_dateL, 9, 1, 1, 2);
    grid->addWidget(m_dateR, 9, 3, 1, 2);
    m_civil = new QPushButton(q("Гражд. догов. - 4"), this);
    m_next = new QPushButton(q(">>"), this);
    m_next->setToolTip(q("Следваща колона от декларация 6"));
    m_save = new QPushButton(q("Запис и Разпечатване"), this);
    auto* cancel = new QPushButton(q("Отказ"), this);
    auto* report = new QPushButton(q("Справка"), this);
    grid->addWidget(m_civil, 10, 0);
    grid->addWidget(m_next, 10, 1);
    grid->addWidget(m_save, 10, 2);
    grid->addWidget(cancel, 10, 3);
    grid->addWidget(report, 10, 4);
    m_dateL->installEventFilter(this);
    m_dateR->installEventFilter(this);
    m_dateR->setProperty("caption", q("Начисляване/Изплащане по граждански договори"));
    frame::ui::keepShownText(*m_dateL);
    frame::ui::keepShownText(*m_dateR);

    // 1. Opening.
    std::set<int, std::greater<int>> years;
    if (data::tableExists(m_firm, "Zap_Dek6")) {
        kb::dbf::Table t = data::openTable(m_firm, "Zap_Dek6");
        // The set drops repeated years and its std::greater order puts the newest first in the
        // list.
        for (const data::Row& r : data::readRows(t))
            years.insert(static_cast<int>(frame::numericOf(r.record, "God")));
    }
    m_year->addItem(QString());
    for (int y : years)
        m_year->addItem(QString::number(y));
    m_year->setCurrentIndex(0);
    // The blank first item makes the list index equal the month number, January being 1, and index
    // 0 means no month chosen. choice() relies on this.
    m_month->addItem(QString());
    for (const std::string& name : z.oOb->Mesec)
        m_month->addItem(q(text::trim(name)));
    // The extra item follows the month names, so after twelve of them it has index 13, the value
    // tested as the yearly row elsewhere. It is offered only when the selected person's zpVidOsig
    // is 12.
    if (const data::Record* p = selectedPerson(z); p && frame::trimmedOf(*p, "zpVidOsig") == "12")
        m_month->addItem(q(Month13));
    setRight(false);
    setDate(m_dateL, Date::today());
    m_next->setEnabled(false);
    m_save->setEnabled(false);

    // The signals are connected after the lists are filled, so building the dialog loads nothing.
    connect(m_year, &QComboBox::currentTextChanged, this, [this] { yearChanged(); });
    connect(m_month, &QComboBox::currentIndexChanged, this, [this] { monthChanged(); });
    // activated fires only on a user's choice, so the setCurrentIndex calls in this class do not
    // come back into kindChanged().
    connect(m_kind, &QComboBox::activated, this, [this] { kindChanged(); });
    // valueChanged also fires when fill() sets the box, hence the m_filling test.
    connect(m_kor, &QSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            load(false);
    });
    connect(m_civil, &QPushButton::clicked, this, [this] { civil(); });
    connect(m_next, &QPushButton::clicked, this, [this] { next(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(report, &QPushButton::clicked, this, [this] { list(); });
}

// A year that is not exactly four characters, such as a half-typed "20", becomes empty and counts
// as no year. The entry is one-based, so 0 means that no kind is selected.
D6Choice FrmDek6::choice() const
{
    D6Choice c;
    const std::string year = m_year->currentText().trimmed().toStdString();
    c.year = year.size() == 4 ? year : std::string();
    c.month = m_month->currentIndex() <= 0 ? 0 : m_month->currentIndex();
    c.entry = m_kind->currentIndex() + 1;
    c.kkor = m_kor->value();
    c.dod8 = Dod8;
    c.egn = std::string(text::trim(m_z.Egn));
    return c;
}

void FrmDek6::checkDod8()
{
    const D6Choice c = choice();
    // Without a year Dod8 becomes false and the tables are not asked.
    Dod8 = !c.year.empty() && d6Dod8(m_firm, c.year, c.month);
}

void FrmDek6::yearChanged()
{
    if (m_filling)
        return;
    // Clearing and refilling the kind list happens under m_filling; the single load(false) at the
    // end then works on the finished list.
    m_filling = true;
    m_kind->clear();
    const D6Choice c = choice();
    if (!c.year.empty()) {
        // Dod8 must be current before d6KindEntries, since the entries offered depend on it.
        checkDod8();
        for (const std::string& e : d6KindEntries(c.year, Dod8))
            m_kind->addItem(q(e));
        // d6DefaultEntry counts entries from 1 and the list from 0.
        m_kind->setCurrentIndex(d6DefaultEntry(c.year) - 1);
    }
    m_filling = false;
    load(false);
}

void FrmDek6::monthChanged()
{
    if (m_filling)
        return;
    checkDod8();
    // The fifth entry comes and goes with Dod8.
    const D6Choice c = choice();
    // Years here have four characters, so comparing them as text orders them as numbers. Earlier
    // years keep the list that yearChanged() built.
    if (!c.year.empty() && c.year >= "2013") {
        m_filling = true;
        const int at = m_kind->currentIndex();
        m_kind->clear();
        for (const std::string& e : d6KindEntries(c.year, Dod8))
            m_kind->addItem(q(e));
        // The selection keeps its position unless the list became shorter: index 4 of five entries
        // becomes index 3 when four remain.
        m_kind->setCurrentIndex(std::min(at, m_kind->count() - 1));
        m_filling = false;
    }
    load(false);
}

void FrmDek6::kindChanged()
{
    if (m_filling)
        return;
    // Only the user's own choice of a kind asks load() to select by kind; the other handlers pass
    // false.
    load(true);
    m_civil->setEnabled(true);
    const int entry = m_kind->currentIndex() + 1;
    // From 2013 on, entries 4 and 5 have no civil-contract column, so its amounts and date are
    // emptied as well as disabled. Otherwise values() would still pick up the old amounts, as it
    // reads disabled boxes too.
    if ((entry == 4 || entry == 5) && choice().year > "2012") {
        m_civil->setEnabled(false);
        for (QDoubleSpinBox* b : m_right)
            b->setValue(0);
        setRight(false);
        m_dateR->clear();
    }
}

void FrmDek6::setRight(bool enabled)
{
    for (QDoubleSpinBox* b : m_right)
        b->setEnabled(enabled);
    m_dateR->setEnabled(enabled);
}

void FrmDek6::reset()
{
    for (int i = 0; i < 7; ++i) {
        m_left[i]->setValue(0);
        m_right[i]->setValue(0);
    }
    setRight(false);
    const D6Choice c = choice();
    // Entry 5 starts with the last day of the chosen month, the date checkLeftDate() demands for
    // it from 2014: May 2014 gives 31.05.2014. Other choices start with today.
    if (c.entry == 5 && c.month >= 1 && c.month <= 12 && !c.year.empty())
        setDate(m_dateL, lastDayOfMonth(*Date::fromYmd(std::atoi(c.year.c_str()), c.month, 1)));
    else
        setDate(m_dateL, Date::today());
    m_dateR->clear();
}

// Reloads Dekl6 for the current choice and shows its first row, dropping unsaved changes in the
// boxes.
void FrmDek6::load(bool withKind)
{
    m_next->setEnabled(false);
    const D6Choice c = choice();
    // Month 13 needs no kind, while months 1 to 12 need a selected one.
    const bool complete = c.month > 0 && !c.year.empty() && (c.month == 13 || m_kind->currentIndex() >= 0);
    Dekl6.clear();
    m_at = 0;
    if (complete) {
        // Before 2013 and for month 13 the rows are selected with the kind whatever the caller
        // passed.
        Dekl6 = loadDekl6(m_firm, c, withKind || c.year < "2013" || c.month == 13);
        if (c.month <= 12 && Dekl6.size() > 1)
            m_next->setEnabled(true);
    }
    if (!Dekl6.empty())
        fill();
    else
        reset();
    // Saving depends on a complete choice and not on rows found, because save() can also create
    // the first row.
    m_save->setEnabled(complete);
    enableBoxes();
}

void FrmDek6::fill()
{
    const data::Record& row = Dekl6[m_at];
    const D6Choice c = choice();
    const bool yearly = c.month == 13;
    const D6Values v = valuesOf(row);
    const double left[] = {v.Doo, v.UchF, v.Unff, v.Ppf, v.Zzo, v.Gvz, v.Dan38};
    const double right[] = {v.DooGr, v.UchFGr, v.UnffGr, v.PpfGr, v.ZzoGr, v.GvzGr, v.Dan38Gr};
    for (int i = 0; i < 7; ++i) {
        m_left[i]->setValue(left[i]);
        m_right[i]->setValue(right[i]);
    }
    // A monthly row without a payment date is offered today's date; the yearly row shows none.
    setDate(m_dateL, yearly ? Date() : v.DatPl.isEmpty() ? Date::today() : v.DatPl);
    setDate(m_dateR, v.DatPlGr);
    const bool civil = frame::numericOf(row, "VidPlGr") > 0;
    setRight(civil && !yearly);
    // Setting m_kor emits valueChanged, which without this flag would call load() and replace
    // Dekl6 while row still refers into it.
    m_filling = true;
    if (yearly) {
        m_kind->setCurrentIndex(-1);
        m_kor->setValue(0);
    } else {
        m_kind->setCurrentIndex(
            d6EntryOfKind(c.year, static_cast<int>(frame::numericOf(row, "VidPl")), Dod8) - 1);
    }
    m_filling = false;
    // The yearly row locks the left date and the tax box (index 6). enableBoxes() handles only
    // indexes 0 to 5, so it does not undo this.
    m_dateL->setEnabled(!yearly);
    m_left[6]->setEnabled(!yearly);
}

void FrmDek6::enableBoxes()
{
    const int entry = m_kind->currentIndex() + 1;
    // With Dod8 set, entries 4 and 5 take only the tax amount, so the six boxes above it are
    // closed.
    const bool taxOnly = Dod8 && (entry == 4 || entry == 5);
    for (int i = 0; i < 6; ++i)
        m_left[i]->setEnabled(!taxOnly);
}

void FrmDek6::civil()
{
    const int entry = m_kind->currentIndex() + 1;
    if (entry == 5) {
        m_z.prompter().message(MsgNoCombination, frame::Icon::None, frame::TitleAttention);
        return;
    }
    // Opens the right column for typing without changing its amounts. With no kind selected, entry
    // is 0 and nothing happens.
    if (entry >= 1 && entry <= 4)
        setRight(true);
}

void FrmDek6::next()
{
    if (Dekl6.empty())
        return;
    // Steps in a circle: with three rows m_at goes 0, 1, 2 and back to 0. The empty test above
    // also prevents a division by zero here.
    m_at = (m_at + 1) % Dekl6.size();
    fill();
    enableBoxes();
}

bool FrmDek6::checkLeftDate()
{
    const D6Choice c = choice();
    const std::optional<Date> typed = frame::ui::readDate(*m_dateL, m_z.prompter());
    if (!typed)
        return false;
    const Date d = *typed;
    // An empty date, an incomplete choice and month 13 pass, since there is no month to compare
    // with.
    if (c.year.empty() || c.month < 1 || c.month > 12 || d.isEmpty())
        return true;
    const int year = std::atoi(c.year.c_str());
    // Months are compared as year * 12 + month. For May 2014 the limit is 24173, so a date in
    // April 2014 (24172) is wrong, while any day of May or later passes this test.
    bool wrong = d.year() * 12 + static_cast<int>(d.month()) < year * 12 + c.month;
    // Entry 5 accepts only the last day of the chosen month itself.
    if (year >= 2014 && c.entry == 5)
        wrong = wrong || !(d == lastDayOfMonth(*Date::fromYmd(year, c.month, 1)));
    // Entry 1 accepts the last day of any month from the chosen one on: for May 2015 both
    // 31.05.2015 and 30.06.2015 pass, 15.06.2015 does not.
    if (year >= 2015 && c.entry == 1)
        wrong = wrong || !isLastDay(d);
    if (wrong)
        m_z.prompter().message(MsgWrongDate, frame::Icon::Information, frame::TitleAttention);
    return !wrong;
}

bool FrmDek6::checkRightDate()
{
    const D6Choice c = choice();
    const std::optional<Date> typed = frame::ui::readDate(*m_dateR, m_z.prompter());
    if (!typed)
        return false;
    // The month-end rule applies from 2015 and only while the right column is open. An empty date
    // then fails it, since isLastDay() is false for one.
    if (c.year.empty() || std::atoi(c.year.c_str()) < 2015 || !m_dateR->isEnabled())
        return true;
    if (isLastDay(*typed))
        return true;
    m_z.prompter().message(MsgNotLastDay, frame::Icon::Stop, frame::TitleAttention);
    return false;
}

bool FrmDek6::eventFilter(QObject* watched, QEvent* event)
{
    // Both dates are checked on leaving their box, but only a failed right date takes the focus
    // back; the left one just reports.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_dateL)
            checkLeftDate();
        else if (watched == m_dateR && !checkRightDate())
            m_dateR->setFocus();
    }
    return QDialog::eventFilter(watched, event);
}

D6Values FrmDek6::values(const Date& paid, const Date& paidCivil) const
{
    D6Values v;
    // The order of these pointers must match the box rows and the arrays in fill(), or amounts
    // would land in the wrong fields.
    double* left[] = {&v.Doo, &v.UchF, &v.Unff, &v.Ppf, &v.Zzo, &v.Gvz, &v.Dan38};
    double* right[] = {&v.DooGr, &v.UchFGr, &v.UnffGr, &v.PpfGr, &v.ZzoGr, &v.GvzGr, &v.Dan38Gr};
    for (int i = 0; i < 7; ++i) {
        *left[i] = m_left[i]->value();
        *right[i] = m_right[i]->value();
    }
    v.DatPl = paid;
    v.DatPlGr = paidCivil;
    return v;
}

void FrmDek6::save()
{
    const D6Choice c = choice();
    if (!c.complete())
        return;
    // Both dates read before anything is stored.
    const std::optional<Date> paid = frame::ui::readDate(*m_dateL, m_z.prompter());
    // The second date is read only if the first could be read, so paidCivil has a value only when
    // both do, and one test covers both.
    const std::optional<Date> paidCivil = paid ? frame::ui::readDate(*m_dateR, m_z.prompter()) : std::nullopt;
    if (!paidCivil)
        return;
    const D6Values v = values(*paid, *paidCivil);
    // A null current tells saveDekl6 that no row was loaded; otherwise it gets the row as it was
    // before the edits, together with the new values. The last argument says whether the right
    // column was open.
    const data::Record* current = Dekl6.empty() ? nullptr : &Dekl6[m_at];
    const data::Record loaded = current ? *current : d6BlankRow();
    D6Saved saved = saveDekl6(m_firm, c, v, current ? &loaded : nullptr, m_dateR->isEnabled());
    Dekl6 = std::move(saved.dekl6);
    m_at = 0;
    // A value here means that there is a payment month to move; the yearly accumulated data is
    // touched only after an explicit Yes, and No is the default answer.
    if (const std::optional<Date> pay = d6PaymentMonthToMove(m_firm, c, Dekl6)) {
        const std::string month = c.month >= 1 && c.month <= 12 ? m_z.oOb->Mesec[c.month - 1] : std::string();
        if (m_z.prompter().ask("Желаете ли да променя датата на изплащане на заплатите за месец " +
                                   std::string(text::trim(month)) + " " + c.year +
                                   "г. с въведената нова дата от вас в декларация 6 в натрупаните данни за годишно "
                                   "облагане?",
                               frame::Answer::No, frame::Icon::Exclamation, frame::TitleStrong) == frame::Answer::Yes)
            moveDodGodPayment(m_firm, c, *pay);
    }
    const bool civil = v.DooGr + v.UchFGr + v.UnffGr + v.PpfGr + v.ZzoGr + v.GvzGr + v.Dan38Gr != 0;
    // Months 1 to 12 need the left date. The right date is needed only when its column is open and
    // its amounts do not add up to zero. Until this passes the dialog stays open and lRet is not
    // set.
    if ((c.month <= 12 && v.DatPl.isEmpty()) || (m_dateR->isEnabled() && v.DatPlGr.isEmpty() && civil)) {
        m_z.prompter().message(MsgNoDate, frame::Icon::None, frame::TitleAttention);
        return;
    }
    lRet = true;
    accept();
}

void FrmDek6::list()
{
    const std::vector<data::Record> rows = d6List(m_firm, choice());
    if (rows.empty()) {
        m_z.prompter().message(MsgNoList, frame::Icon::Information, frame::TitleAttention);
        return;
    }
    if (m_print) {
        // The dialog is modal, so it steps aside while the list is shown and returns with its
        // choice and boxes unchanged.
        hide();
        m_print(rows);
        show();
    }
}

} // namespace kb::declarations::ui
