/*
 * Edits two separate sets of amounts in one modal dialog and keeps a snapshot of each to tell what
 * was changed. The constructor fills the monthly boxes from m_opened, while the annual boxes wait
 * until a worked year and month are chosen and RunGod puts the found row, or a blank one, into
 * m_loaded. Change compares the boxes with both snapshots and sets ChNatr and the OK button from
 * the result. confirm writes the monthly amounts back first, and checks and stores the annual row
 * only when ChNatr is set.
 */
#include "payroll/ui/frm_drrab.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "calendar/ui/confirm_buttons.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/help_button.h"
#include "payroll/obst_sum.h"

namespace kb::payroll::ui {

namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The captions of the current-month boxes, in the order of OtherEmployersFields.
constexpr std::array<const char*, 8> MonthCaptions{
    "Облагаем доход:",      "Удържан ДОД:",        "Осигурителен доход:",   "Лични вноски за ДОО:",
    "Лични вноски за ЗО:",  "Лични вноски за УПФ:", "Лич. вн. Доров.Осиг.:", "Лич. вн. осиг. \"Живот\":",
};
// The captions of the annual lines with an own and an other column.
constexpr std::array<const char*, 9> AnnualCaptions{
    "Облагаем доход:",     "Удържан авансов ДОД:", "Удържан ДОД чл.20:",       "Осигурителен доход:",
    "Лични вноски за ДОО:", "Лични вноски за ЗО:",  "Доброволни осиг. пенсии:", "Лични вноски УПФ:",
    "Доброволни осиг. застрах:",
};

// The lower bound of 0 keeps negative amounts out, and max is the largest amount the target field
// may take.
QDoubleSpinBox* amountBox(QWidget* parent, const QString& name, double max)
{
    auto* b = new frame::ui::AmountSpinBox(parent);
    b->setObjectName(name);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignRight);
    b->setDecimals(2);
    b->setRange(0, max);
    b->setFixedWidth(100);
    return b;
}

// A year can be picked or typed. NoInsert keeps typed years out of the list, and the validator
// admits digits up to 9999, so the lower limit is left to acceptYear.
QComboBox* yearBox(QWidget* parent, const char* name, const std::vector<std::string>& years)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(4);
    c->lineEdit()->setValidator(new QIntValidator(0, 9999, c));
    for (const std::string& y : years)
        c->addItem(u(y));
    // The first addItem on an empty combo selects that item, so the selection and the text are
    // cleared to start with no year.
    c->setCurrentIndex(-1);
    c->setEditText({});
    c->setFixedWidth(70);
    return c;
}

// Items 0 to 11 stand for months 1 to 12 and -1 for none, so index + 1 gives the month number, or
// 0 when nothing is chosen.
QComboBox* monthBox(QWidget* parent, const char* name, const std::array<std::string, 12>& months)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const std::string& m : months)
        c->addItem(u(m));
    c->setCurrentIndex(-1);
    return c;
}

// Empty text converts to 0, which RunGod takes as no year chosen.
int yearOf(const QComboBox* box)
{
    return box->currentText().trimmed().toInt();
}

// Amounts carry two decimals, so the smallest real change is 0.01. 10.00 against 10.01 counts as
// different, while binary rounding noise far below 0.004 does not.
bool differs(double a, double b)
{
    return std::abs(a - b) > 0.004;
}

} // namespace

// m_opened is copied from the month before any box exists. It stays the baseline for the monthly
// amounts as long as the dialog lives.
FrmDrRab::FrmDrRab(ObstSum& month, AnnualRegister& annual, int curGod, const std::array<std::string, 12>& months,
                   frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_month(&month)
    , m_annual(&annual)
    , m_prompter(&prompter)
    , m_opened(OtherEmployers::of(month))
{
    setObjectName("frmdrrab");
    setWindowTitle(u(Caption));
    setModal(true);

    // The current month.
    auto* tax = new QGroupBox(u("Данък общ доход"), this);
    auto* insurance = new QGroupBox(u("Осигурителни вноски"), this);
    auto* taxGrid = new QGridLayout(tax);
    auto* insGrid = new QGridLayout(insurance);
    for (std::size_t i = 0; i < TxtDr.size(); ++i) {
        const OtherEmployersField& f = OtherEmployersFields[i];
        // Eight integer digits, or fewer where the month's field is narrower.
        const double limit = std::min(99999999.99, fieldLimit("zMesIzm", f.name));
        QDoubleSpinBox* b = amountBox(this, u("Txt") + u(f.name), limit);
        b->setValue(m_opened.*f.member);
        TxtDr[i] = b;
        // The first two amounts belong to the tax group and the other six to insurance, where rows
        // start again at 0: i = 5 lands in insurance row 3.
        QGridLayout* g = i < 2 ? taxGrid : insGrid;
        const int row = static_cast<int>(i < 2 ? i : i - 2);
        g->addWidget(new QLabel(u(MonthCaptions[i]), this), row, 0, Qt::AlignRight);
        g->addWidget(b, row, 1);
    }
    // The empty row 2 takes the spare height, so the two tax lines stay together at the top.
    taxGrid->setRowStretch(2, 1);

    // The annual row.
    auto* yearly = new QGroupBox(this);
    auto* ag = new QGridLayout(yearly);
    ag->addWidget(new QLabel(u("Основен"), this), 0, 1, Qt::AlignCenter);
    ag->addWidget(new QLabel(u("Друг"), this), 0, 2, Qt::AlignCenter);
    ag->addWidget(new QLabel(u("работодатели:"), this), 0, 3);
    // Like the payment period, the amounts wait for a month worked: edits
    // made before one is chosen would belong to no row.
    for (std::size_t i = 0; i < TxtGod.size(); ++i) {
        TxtGod[i] = amountBox(this, u("Txt") + u(AnnualAmountFields[i]), AnnualAmountLimit);
        TxtGod[i]->setEnabled(false);
    }
    // Own and other amounts alternate in TxtGod: line k = 3 uses boxes 6 and 7 and sits in grid
    // row 4, below the headings. Nine lines use boxes 0 to 17, which leaves 18 and 19 for the two
    // donation lines without an other column.
    for (std::size_t k = 0; k < AnnualCaptions.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        ag->addWidget(new QLabel(u(AnnualCaptions[k]), this), row, 0, Qt::AlignRight);
        ag->addWidget(TxtGod[2 * k], row, 1);
        ag->addWidget(TxtGod[2 * k + 1], row, 2);
    }
    LblDobD10 = new QLabel(u(donationsCaption(curGod)), this);
    LblDobD10->setObjectName("LblDobD10");
    ag->addWidget(LblDobD10, 10, 0, Qt::AlignRight);
    ag->addWidget(TxtGod[18], 10, 1);
    ag->addWidget(new QLabel(u("Дарения 50%:"), this), 11, 0, Qt::AlignRight);
    ag->addWidget(TxtGod[19], 11, 1);

    // Its period.
    CboZaGod = yearBox(this, "CboZaGod", annual.workedYears());
    CboZaMes = monthBox(this, "CboZaMes", months);
    CboGod = yearBox(this, "CboGod", annual.paymentYears());
    CboMes = monthBox(this, "CboMes", months);
    // The payment period opens together with the amounts in RunGod. Change reads this enabled
    // state to decide whether the period counts as edited.
    CboGod->setEnabled(false);
    CboMes->setEnabled(false);
    auto* period = new QGridLayout;
    period->addWidget(new QLabel(u("Доход за год."), this), 0, 0, Qt::AlignRight);
    period->addWidget(CboZaGod, 0, 1);
    period->addWidget(new QLabel(u("месец"), this), 0, 2, Qt::AlignRight);
    period->addWidget(CboZaMes, 0, 3);
    period->addWidget(new QLabel(u("Заплата за год.:"), this), 1, 0, Qt::AlignRight);
    period->addWidget(CboGod, 1, 1);
    period->addWidget(new QLabel(u("месец"), this), 1, 2, Qt::AlignRight);
    period->addWidget(CboMes, 1, 3);
    ag->addLayout(period, 12, 0, 1, 4);

    const calendar::ui::ConfirmButtons b = calendar::ui::confirmButtons(*this);
    CmdOk = b.ok;
    CmdCancel = b.cancel;

    auto* left = new QVBoxLayout;
    left->addWidget(tax);
    left->addWidget(insurance);
    left->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(frame::ui::helpButton(*this, HelpContextID));
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    left->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addWidget(yearly);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Signals are connected after the boxes are filled, so the filling itself triggers nothing.
    // editingFinished recounts once per finished entry and not on each keystroke.
    for (QDoubleSpinBox* box : TxtDr)
        connect(box, &QDoubleSpinBox::editingFinished, this, &FrmDrRab::Change);
    for (QDoubleSpinBox* box : TxtGod)
        connect(box, &QDoubleSpinBox::editingFinished, this, &FrmDrRab::Change);
    // A typed year arrives through editingFinished and a picked one through activated. Both may
    // fire for one choice, and RunGod ignores the repeat.
    connect(CboZaGod->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (acceptYear(CboZaGod, m_zaGodText))
            workedChosen();
    });
    connect(CboZaGod, &QComboBox::activated, this, [this] {
        if (acceptYear(CboZaGod, m_zaGodText))
            workedChosen();
    });
    connect(CboZaMes, &QComboBox::currentIndexChanged, this, &FrmDrRab::workedChosen);
    // Change runs even after a refusal, because the box then holds its former text again and is
    // simply recounted.
    connect(CboGod->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        acceptYear(CboGod, m_godText);
        Change();
    });
    connect(CboGod, &QComboBox::activated, this, [this] {
        acceptYear(CboGod, m_godText);
        Change();
    });
    connect(CboMes, &QComboBox::currentIndexChanged, this, &FrmDrRab::Change);
    connect(CmdOk, &QPushButton::clicked, this, &FrmDrRab::confirm);
}

// The accepted text is updated only on success, so it is what a later refusal falls back to. 1990
// is refused, 1991 passes, and an empty box passes too.
bool FrmDrRab::acceptYear(QComboBox* box, QString& accepted)
{
    const QString t = box->currentText().trimmed();
    if (!t.isEmpty() && t.toInt() <= 1990) {
        const QSignalBlocker quiet(box);
        box->setEditText(accepted);
        return false;
    }
    accepted = t;
    return true;
}

// Relies on TxtDr and OtherEmployersFields having the same order: box i is written to the member
// of field i.
OtherEmployers FrmDrRab::shownMonth() const
{
    OtherEmployers o;
    for (std::size_t i = 0; i < TxtDr.size(); ++i)
        o.*OtherEmployersFields[i].member = TxtDr[i]->value();
    return o;
}

// The record number comes from the loaded row, while the period and the amounts come from the
// boxes. Mes is 0 when no payment month is chosen.
AnnualRow FrmDrRab::shownRow() const
{
    AnnualRow r;
    r.recno = m_loaded.recno;
    r.God = CboGod->currentText().trimmed().toStdString();
    r.Mes = CboMes->currentIndex() + 1;
    for (std::size_t i = 0; i < TxtGod.size(); ++i)
        r.amounts[i] = TxtGod[i]->value();
    return r;
}

// Each difference adds 1 to one of two counters. Two changed monthly amounts and no annual change
// give month = 2 and annual = 0: the button is enabled, but ChNatr stays false and confirm leaves
// the register alone.
void FrmDrRab::Change()
{
    int month = 0, annual = 0;
    const OtherEmployers shown = shownMonth();
    for (const OtherEmployersField& f : OtherEmployersFields)
        month += differs(shown.*f.member, m_opened.*f.member);
    // Until RunGod has enabled the payment period there is no loaded row to compare it with.
    if (CboGod->isEnabled()) {
        annual += CboGod->currentText().trimmed().toStdString() != m_loaded.God;
        annual += CboMes->currentIndex() + 1 != m_loaded.Mes;
    }
    for (std::size_t i = 0; i < TxtGod.size(); ++i)
        annual += differs(TxtGod[i]->value(), m_loaded.amounts[i]);
    ChNatr = annual > 0;
    CmdOk->setEnabled(month + annual > 0);
}

void FrmDrRab::workedChosen()
{
    RunGod(yearOf(CboZaGod), CboZaMes->currentIndex() + 1);
}

// Loads a row in a fixed order: incomplete choices and the month already shown are ignored,
// unsaved annual edits stop the load, and only then are the baseline and the boxes replaced.
void FrmDrRab::RunGod(int year, int month)
{
    if (year <= 0 || month <= 0)
        return;
    // Loading the same month again would overwrite edits just made in the annual boxes.
    if (m_loadedWorked && *m_loadedWorked == std::pair{year, month})
        return; // the month shown: nothing to load
    Change();
    if (ChNatr) {
        // Nothing is reloaded: the boxes keep the new choice, and "Край"
        // stores the edited amounts under it.
        m_prompter->message(MsgAnnualUnsaved, frame::Icon::Stop);
        return;
    }
    CboGod->setEnabled(true);
    CboMes->setEnabled(true);
    // Without a register row a default AnnualRow becomes the baseline, so whatever is entered for
    // a new month counts as a change.
    const std::optional<AnnualRow> row = m_annual->find(year, month);
    NewGod = !row;
    m_loaded = row.value_or(AnnualRow{});
    m_loadedWorked = std::pair{year, month};
    {
        // A signal from CboMes would run Change while the amounts still show the former row
        // against the new baseline.
        const QSignalBlocker quietYear(CboGod);
        const QSignalBlocker quietMonth(CboMes);
        m_godText = u(m_loaded.God);
        CboGod->setEditText(m_godText);
        // A stored month outside 1 to 12 is shown as no month, since the list has no item for it.
        CboMes->setCurrentIndex(m_loaded.Mes >= 1 && m_loaded.Mes <= 12 ? m_loaded.Mes - 1 : -1);
    }
    for (std::size_t i = 0; i < TxtGod.size(); ++i) {
        TxtGod[i]->setValue(m_loaded.amounts[i]);
        TxtGod[i]->setEnabled(true);
    }
    Change();
}

// The monthly amounts and NewIzch are set even when the annual part is then refused and the dialog
// stays open. Without annual changes the dialog closes before any period check.
void FrmDrRab::confirm()
{
    // The month's values are taken before any check of the annual row.
    shownMonth().into(*m_month);
    NewIzch = true;
    Change();
    if (!ChNatr) {
        accept();
        return;
    }
    // The month worked as the boxes show it now.
    const int workedYear = yearOf(CboZaGod);
    const int workedMonth = CboZaMes->currentIndex() + 1;
    const AnnualRow row = shownRow();
    if (const auto error = annualPeriodError(workedYear, workedMonth, yearOf(CboGod), row.Mes)) {
        m_prompter->message(*error, frame::Icon::Stop);
        return;
    }
    // A false result keeps the dialog open with no message from here, while an exception keeps it
    // open and shows its text. The dialog is accepted only after a successful store.
    try {
        if (!m_annual->store(workedYear, workedMonth, row))
            return;
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), frame::Icon::Stop, frame::TitleError);
        return;
    }
    accept();
}

} // namespace kb::payroll::ui
