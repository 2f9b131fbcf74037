/*
 * Reads the leave counters of a month record and maintains the register of leave from past years.
 * Fund percentages travel in two shapes: joined totals for the dialog, and employee and employer
 * parts for the register, with one function for each direction. A save checks the user's right,
 * validates the input, splits the percentages, updates or appends a register row and then clears
 * the archived mark. Register rows are read afresh from the firm folder for each operation, so no
 * copy of them is held between calls. A balance row and its usage rows are tied together by
 * employment and leave year.
 */
#include "calendar/leave_base.h"

#include <algorithm>

#include "calendar/record_util.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using Internal::numberOf;

// Rounds before the cast, because a cast alone would cut 14.9999 down to 14 instead of giving 15.
int wholeOf(const data::Record& r, std::string_view field)
{
    return static_cast<int>(roundHalfAway(numberOf(r, field), 0));
}

// Compares as numbers, so "5" and " 5" are the same month. Blank text matches nothing, not even 0,
// which keeps balance rows with an empty period of use from matching a number.
bool sameNumber(std::string_view text, int n)
{
    return !text::trim(text).empty() && textNumber(text) == n;
}

} // namespace

LeaveBase LeaveBase::of(const data::Record& r)
{
    LeaveBase b;
    b.GOtpMes = wholeOf(r, "GOtpMes");
    b.GOtpGod = wholeOf(r, "GOtpGod");
    b.GOtpRabD = wholeOf(r, "GOtpRabD");
    b.GOtpOtrD = wholeOf(r, "GOtpOtrD");
    b.GOtpBrut = numberOf(r, "GOtpBrut");
    b.GOtpRabVr = numberOf(r, "GOtpRabVr");
    b.RPlOtp = wholeOf(r, "RPlOtp");
    b.GOtpDopal = wholeOf(r, "GOtpDopal");
    b.IPlOtp = wholeOf(r, "IPlOtp");
    b.RNpOtp = wholeOf(r, "RNpOtp");
    b.NOtpDopal = wholeOf(r, "NOtpDopal");
    b.INpOtp = wholeOf(r, "INpOtp");
    b.MinOtp = wholeOf(r, "MinOtp");
    b.Brut11 = numberOf(r, "Brut11");
    return b;
}

// With 21 days in the base month and 22 in the current one the result is 0.9545.
double workingDaysCoefficient(int gOtpRabD, int rabDni)
{
    return rabDni == 0 ? 0 : roundHalfAway(static_cast<double>(gOtpRabD) / rabDni, 4);
}

// Inverse of splitPercents: the two parts add up to the figure that was split. The accident and
// the two zd percentages have a single part and are copied as they are.
FundPercents joinedPercents(const RegisterPercents& p)
{
    FundPercents f;
    f.pension = p.PnsR + p.PnsL;
    f.accident = p.Tzp;
    f.sickness = p.OzmR + p.OzmL;
    f.unemployment = p.PkbR + p.PkbL;
    f.upf = p.UpfR + p.UpfL;
    f.health = p.ZzoR + p.ZzoL;
    f.zd1 = p.ZD1;
    f.zd2 = p.ZD2;
    return f;
}

std::optional<FundPercents> proposeFromDoo(const std::filesystem::path& templateFolder, int year,
                                           std::string_view insuredKind, bool born, double prTzPb)
{
    const auto kind = text::trim(insuredKind);
    // The limit is tested on the number, but the row is later found by trimmed text, so "1" and
    // "01" count as different kinds there.
    if (kind.empty() || textNumber(kind) >= 12)
        return std::nullopt;
    const std::string name = "DOO" + std::to_string(year);
    if (!data::tableExists(templateFolder, name))
        return std::nullopt;
    auto t = data::openTable(templateFolder, name, Internal::readOnly());
    for (const auto& row : data::readRows(t)) {
        const auto& r = row.record;
        const auto& vid = r.get("VidOs");
        if (!vid.isText() || text::trim(vid.asText()) != kind)
            continue;
        const double pens = numberOf(r, "Pens");
        const double upf = numberOf(r, "Upf");
        const double tzp = numberOf(r, "Tzp");
        FundPercents f;
        // With Pens 10 and Upf 5, a person who has the separate fund gets 10 and 5; anyone else
        // gets 15 and 0. The total is the same either way.
        f.pension = born ? pens : pens + upf;
        // From 2005 the column holds the guaranteed-receivables percent; the
        // work-accident percent is then the firm's own.
        f.accident = year <= 2004 && tzp != 0 ? tzp : prTzPb;
        f.sickness = numberOf(r, "Ozm");
        f.unemployment = numberOf(r, "Pkb");
        f.upf = born ? upf : 0;
        f.health = numberOf(r, "Zzo");
        f.zd1 = numberOf(r, "Dzp1");
        f.zd2 = numberOf(r, "Dzp2");
        return f;
    }
    return std::nullopt;
}

RegisterPercents splitPercents(const FundPercents& shown, int year, int currentYear, double procFrz,
                               KeyedValues& keyed)
{
    double pensionL, pensionR, otherR;
    if (year < 2009) {
        const double r = roundHalfAway(keyed.value("OR", year), 2);
        pensionR = r;
        pensionL = 1 - r;
        otherR = r;
    } else {
        // 'OP' is a percentage, not a share, so it is divided by the full pension percentage: 5
        // over 20 gives the employee 0.25. With procFrz at 0 the division is avoided and the whole
        // pension goes to the employer's part.
        pensionL = procFrz == 0 ? 0 : keyed.value("OP", year) / procFrz;
        pensionR = 1 - pensionL;
        otherR = roundHalfAway(keyed.value("OO", year), 2);
    }
    const double otherL = 1 - otherR;
    // Taken for the current year, not the leave year, and left unrounded, unlike the shares above.
    const double orNow = keyed.value("OR", currentYear);

    RegisterPercents p;
    p.PnsL = shown.pension * pensionL;
    p.PnsR = shown.pension * pensionR;
    p.OzmL = shown.sickness * otherL;
    p.OzmR = shown.sickness * otherR;
    p.PkbL = shown.unemployment * otherL;
    p.PkbR = shown.unemployment * otherR;
    p.ZzoL = shown.health * otherL;
    p.ZzoR = shown.health * otherR;
    p.UpfL = shown.upf * (1 - orNow);
    p.UpfR = shown.upf * orNow;
    p.Tzp = shown.accident;
    p.ZD1 = shown.zd1;
    p.ZD2 = shown.zd2;
    return p;
}

// Keeps plain pointers to keyed and prompter, so both must outlive this object.
PastLeave::PastLeave(Setup setup, KeyedValues& keyed, frame::Prompter& prompter)
    : m_setup(std::move(setup))
    , m_keyed(&keyed)
    , m_prompter(&prompter)
{
}

bool PastLeave::ofEmployment(const NachOtpRow& r) const
{
    return sameKey(r.Egn, m_setup.egn) && sameKey(r.zParent, m_setup.zParent);
}

std::vector<int> PastLeave::years() const
{
    std::vector<int> out;
    for (const auto& e : readRegister(m_setup.firmFolder))
        if (ofEmployment(e.row) && e.row.isBalance())
            out.push_back(static_cast<int>(textNumber(e.row.God)));
    // The sort must come first, since unique drops only neighbouring duplicates.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool PastLeave::acceptsYear(std::string_view yearBox) const
{
    const double y = textNumber(yearBox);
    // The first test refuses a fraction such as 2020.5.
    return y == static_cast<int>(y) && y >= 2000 && y <= m_setup.period.CurGod - 1;
}

// Turns a missing table or row into zero percentages, so the callers need no separate case for it.
FundPercents PastLeave::proposal(int year) const
{
    return proposeFromDoo(m_setup.templateFolder, year, m_setup.insuredKind, m_setup.bornAfter1959,
                          m_setup.period.PrTzPb)
        .value_or(FundPercents{});
}

// Makes one pass over the register, taking the first balance row of the year and gathering the
// usage rows. With 20 days due and 5 used within the year, days is 15; later uses of 4 and 3 days
// make usedLater 7, and remaining() gives 8.
PastLeave::YearView PastLeave::show(int year) const
{
    YearView v;
    const auto rows = readRegister(m_setup.firmFolder);
    for (const auto& e : rows) {
        if (!ofEmployment(e.row) || !sameNumber(e.row.God, year))
            continue;
        if (e.row.isBalance() && !v.hasBalance) {
            v.hasBalance = true;
            v.days = e.row.DniOtp - e.row.DniRazh;
            v.sum = e.row.Suma;
            v.pct = joinedPercents(e.row.pct);
        } else if (!e.row.isBalance()) {
            v.usage.push_back(e.row);
        }
    }
    if (!v.hasBalance) {
        // Usage rows without a balance row are not shown, and usedLater stays 0.
        v.usage.clear();
        v.pct = proposal(year);
        return v;
    }
    std::stable_sort(v.usage.begin(), v.usage.end(), [](const NachOtpRow& a, const NachOtpRow& b) {
        const double ya = textNumber(a.vGod), yb = textNumber(b.vGod);
        // Ordered by numeric value, so month 2 comes before month 10.
        return ya != yb ? ya < yb : textNumber(a.vMes) < textNumber(b.vMes);
    });
    for (const auto& u : v.usage)
        v.usedLater += u.DniRazh;
    return v;
}

bool PastLeave::mayChange() const
{
    if (m_setup.barred && m_setup.barred()) {
        m_prompter->message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
        return false;
    }
    return true;
}

// Call after the register has been written. The stored mark is cleared before the callback lets
// the caller clear its own copy; rows without the c_Prik field are passed over.
void PastLeave::changed()
{
    if (data::tableExists(m_setup.firmFolder, "zCnfg")) {
        auto cnfg = data::openTable(m_setup.firmFolder, "zCnfg");
        for (const auto& row : data::readRows(cnfg))
            if (row.record.has("c_Prik"))
                data::replaceFields(cnfg, row.recno, {{"c_Prik", data::Value(false)}});
    }
    if (m_setup.unarchived)
        m_setup.unarchived();
}

bool PastLeave::saveBalance(int year, int days, double sum, const FundPercents& pct)
{
    if (!mayChange())
        return false;
    if (days <= 0) {
        m_prompter->message(MsgNoDays, frame::Icon::Exclamation);
        return false;
    }
    // DniRazh is not set here, so an existing row has it replaced by the default of a new row when
    // storeRow copies the fields.
    NachOtpRow r;
    r.God = std::to_string(year);
    r.DniOtp = days;
    r.Suma = sum;
    r.pct = splitPercents(pct, year, m_setup.period.CurGod, m_setup.procFrz, *m_keyed);
    storeRow(
        [year](const NachOtpRow& row) {
            return sameNumber(row.God, year) && row.isBalance() && text::trim(row.vMes).empty();
        },
        std::move(r));
    changed();
    return true;
}

// Updates the first matching row and stops. The leave year and period of use are not copied, since
// matches has already compared them; other fields of the stored row survive. The employment keys
// are filled in only for an appended row, so callers may leave them blank.
void PastLeave::storeRow(const std::function<bool(const NachOtpRow&)>& matches, NachOtpRow row)
{
    for (const auto& e : readRegister(m_setup.firmFolder)) {
        if (ofEmployment(e.row) && matches(e.row)) {
            NachOtpRow r = e.row;
            r.DniOtp = row.DniOtp;
            r.DniRazh = row.DniRazh;
            r.Suma = row.Suma;
            r.pct = row.pct;
            replaceRegisterRow(m_setup.firmFolder, e.recno, r);
            return;
        }
    }
    row.Egn = m_setup.egn;
    row.zParent = m_setup.zParent;
    appendRegisterRow(m_setup.firmFolder, row);
}

bool PastLeave::deleteBalance(int year)
{
    if (!mayChange())
        return false;
    if (m_prompter->ask(AskDeleteBalance, frame::Answer::No, frame::Icon::Information, TitleDeleteRecord) !=
        frame::Answer::Yes)
        return false;
    // Record numbers are collected first and removed in one call, so the register is not changed
    // while it is being walked.
    std::vector<std::uint32_t> doomed;
    for (const auto& e : readRegister(m_setup.firmFolder))
        if (ofEmployment(e.row) && sameNumber(e.row.God, year))
            doomed.push_back(e.recno);
    removeRegisterRows(m_setup.firmFolder, doomed);
    changed();
    return true;
}

FundPercents PastLeave::proposeForUse(int useYear) const
{
    return proposal(useYear);
}

bool PastLeave::saveUsage(int year, int useYear, int useMonth, int days, double sum, const FundPercents& pct)
{
    if (!mayChange())
        return false;
    // Year times 12 plus month orders periods across years: December 2023 is 24288 and January
    // 2024 is 24289. The month range has to be checked as well, because month 13 of 2023 would
    // also give 24289.
    if (useYear <= year || useMonth < 1 || useMonth > 12 ||
        useYear * 12 + useMonth >= m_setup.period.periodNumber()) {
        m_prompter->message(MsgBadUsePeriod, frame::Icon::Stop, frame::TitleStrong);
        return false;
    }
    NachOtpRow r;
    r.God = std::to_string(year);
    r.vGod = std::to_string(useYear);
    r.vMes = text::padLeft(std::to_string(useMonth), 2);
    r.DniRazh = days;
    r.Suma = sum;
    // Split by the rules of the leave year, even though the leave was used in a later one.
    r.pct = splitPercents(pct, year, m_setup.period.CurGod, m_setup.procFrz, *m_keyed);
    storeRow(
        [&](const NachOtpRow& row) {
            return sameNumber(row.God, year) && sameNumber(row.vGod, useYear) && sameNumber(row.vMes, useMonth);
        },
        std::move(r));
    changed();
    return true;
}

bool PastLeave::deleteUsage(int year, std::string_view useYear, std::string_view useMonth)
{
    if (!mayChange())
        return false;
    if (m_prompter->ask(AskDeleteUsage, frame::Answer::No, frame::Icon::Exclamation) != frame::Answer::Yes)
        return false;
    std::vector<std::uint32_t> doomed;
    // Balance rows are excluded explicitly, so the year's balance stays whatever the two texts
    // read as.
    for (const auto& e : readRegister(m_setup.firmFolder))
        if (ofEmployment(e.row) && sameNumber(e.row.God, year) && !e.row.isBalance() &&
            textNumber(e.row.vGod) == textNumber(useYear) && textNumber(e.row.vMes) == textNumber(useMonth))
            doomed.push_back(e.recno);
    removeRegisterRows(m_setup.firmFolder, doomed);
    changed();
    return true;
}

} // namespace kb::calendar
