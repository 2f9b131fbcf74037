/*
 * Keeps one calendar month as a list of three-character day codes and lays a person's employment
 * and absences over it. Init takes the calendar rows, and FillKal picks one by key and sets the
 * dates, BrDni, VidDen and aKal that the other steps rely on, so it has to run first. FillaKal and
 * InitLKal rebuild aKal from VidDen for a range of days, and FillLKal adds the absence codes. The
 * counters read aKal, except DniOts, which reads the untouched VidDen. OvrPer and ValDo check an
 * absence being entered and leave their verdict in lRet.
 */
#include "calendar/kalen.h"

#include "calendar/statutory_rules.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "frame/prompter.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

constexpr std::string_view Working = "001";
constexpr std::string_view Outside = "000";

// Sets a day code "00" + c; a code of 3 characters is overwritten in place.
void setDayCode(std::string& code, char c)
{
    if (code.size() != 3)
        code.resize(3);
    code[0] = '0';
    code[1] = '0';
    code[2] = c;
}
constexpr std::string_view PeriodDays = "00#";

// An own code moved by `delta` as STR(VAL(code) + delta, 3) gives it.
std::string shiftedCode(std::string_view code, int delta)
{
    // The result is padded with blanks, not zeros: "121" moved by -1 gives "120", but "100" gives
    // " 99". A number too wide for three characters gives an empty code.
    const long long n = static_cast<long long>(textNumber(code)) + delta;
    return strWhole(n, 3).value_or(std::string());
}

bool hasLine(std::span<const AccrualLine> lines, std::string_view code)
{
    return std::any_of(lines.begin(), lines.end(), [&](const AccrualLine& l) { return l.code == code; });
}

} // namespace

std::string askEmployerDays(bool more, int n)
{
    return std::string("Опитвате се да въведете ") + (more ? "повече от " : "по-малко от ") + std::to_string(n) +
           " работни дни за сметка на работодателя. Ще продължите ли?";
}

int Kalen::year() const
{
    return static_cast<int>(textNumber(God));
}

int Kalen::month() const
{
    return static_cast<int>(textNumber(Mes));
}

void Kalen::Init(std::vector<CalendarRow> calendars)
{
    God.clear();
    Mes.clear();
    Kod.clear();
    VidDen.clear();
    RabDni = 0;
    BrDni = 0;
    BegDate = Date();
    EndDate = Date();
    aKal.assign(1, std::string());
    aV11 = {};
    nV11_Per = 0;
    lRet = true;
    m_crKal = std::move(calendars);
    // The remembered row is a position in the old list, so it must be forgotten when the list is
    // replaced and sorted.
    m_last = LastMonth();
    std::stable_sort(m_crKal.begin(), m_crKal.end(), [](const CalendarRow& a, const CalendarRow& b) {
        return std::tie(a.God, a.Mes, a.Kod) < std::tie(b.God, b.Mes, b.Kod);
    });
}

// The key is four characters of year, two of month and then Kod, and may stop early: "202405"
// takes the May 2024 row with the lowest Kod, because Init sorted the rows. An empty key takes the
// first row.
bool Kalen::FillKal(std::string_view key)
{
    const CalendarRow* found = nullptr;
    // Whether God + Mes + Kod begins with the key, without joining them.
    auto startsWithKey = [key](const CalendarRow& row) {
        std::string_view rest = key;
        for (const std::string* part : {&row.God, &row.Mes, &row.Kod}) {
            const std::size_t n = std::min(rest.size(), part->size());
            if (std::string_view(*part).substr(0, n) != rest.substr(0, n))
                return false;
            rest.remove_prefix(n);
            if (rest.empty())
                return true;
        }
        // Text left over here means the key is longer than the joined fields, which is no match.
        return rest.empty();
    };
    // Calling again with the same key reuses the row and the dates, and a remembered miss (row -1)
    // skips the search as well. The day codes are still refilled below, since the overlays may
    // have changed them.
    const bool again = m_last.valid && m_last.key == key;
    if (again) {
        if (m_last.row >= 0)
            found = &m_crKal[static_cast<std::size_t>(m_last.row)];
    } else {
        for (const auto& row : m_crKal) {
            if (startsWithKey(row)) {
                found = &row;
                break;
            }
        }
    }
    if (found) {
        God = found->God;
        Mes = found->Mes;
        Kod = found->Kod;
        RabDni = found->RabDni;
        VidDen = std::string(text::trim(found->Vid_Den));
    } else {
        // Without a row the year and month come from the key itself, so "202402" still gets 1 and
        // 29 February as its dates, but BrDni stays 0 and there are no day codes.
        God = std::string(key.substr(0, std::min<std::size_t>(4, key.size())));
        Mes = key.size() > 4 ? std::string(key.substr(4, 2)) : std::string();
        Kod = key.size() > 6 ? std::string(key.substr(6)) : std::string();
        RabDni = 0;
        VidDen.clear();
    }
    BrDni = static_cast<int>(VidDen.size());
    if (again) {
        BegDate = m_last.begin;
        EndDate = m_last.end;
    } else {
        const int y = year();
        const int m = month();
        BegDate = nToD(1, m, y);
        // The shorter of the two lengths decides: 31 codes in a 30-day month end on day 30, while
        // 20 codes end on day 20.
        EndDate = BrDni > 0 ? nToD(std::min(BrDni, LDOfM(m, y)), m, y) : Date();
        if (!BegDate.isEmpty() && EndDate.isEmpty())
            EndDate = nToD(LDOfM(m, y), m, y);
    }
    aKal.resize(VidDen.size());
    for (std::size_t i = 0; i < VidDen.size(); ++i)
        setDayCode(aKal[i], VidDen[i]);
    nV11_Per = 0;
    aV11 = {};
    m_last.valid = true;
    m_last.key = key;
    m_last.row = found ? found - m_crKal.data() : -1;
    m_last.begin = BegDate;
    m_last.end = EndDate;
    return found != nullptr;
}

std::string Kalen::dayCode(int day) const
{
    if (day < 1 || day > static_cast<int>(aKal.size()))
        return std::string();
    return aKal[static_cast<std::size_t>(day - 1)];
}

void Kalen::FillaKal(const Date& from, const Date& to)
{
    aKal.resize(static_cast<std::size_t>(std::max(BrDni, 0)));
    for (int i = 1; i <= BrDni; ++i) {
        const Date d = BegDate.addDays(i - 1);
        // The two limits treat an empty date differently: an empty `from` leaves the start open,
        // but an empty `to` puts every day outside.
        const bool inside = (from.isEmpty() || from <= d) && !to.isEmpty() && d <= to;
        std::string& code = aKal[static_cast<std::size_t>(i - 1)];
        if (inside)
            setDayCode(code, VidDen[static_cast<std::size_t>(i - 1)]);
        else
            code.assign(Outside);
    }
}

void Kalen::InitLKal(const Date& hire, const Date& leaving)
{
    auto inMonth = [&](const Date& d) { return !d.isEmpty() && d >= BegDate && d <= EndDate; };
    aKal.resize(static_cast<std::size_t>(std::max(BrDni, 0)));
    if (BrDni <= 0)
        return;
    // Day i of the month is BegDate + (i - 1): a date compares with it as its
    // own day number counted from BegDate does with i. (Without a first day
    // every day is the empty date, which comes before any other.)
    const bool numbered = !BegDate.isEmpty();
    // With BegDate on 1 April, 10 April is 10 and 30 March is -1, so dates outside the month still
    // compare correctly with the loop's day.
    const auto dayNo = [&](const Date& d) -> long {
        if (d.isEmpty())
            return numbered ? std::numeric_limits<int>::min() : 1;
        return numbered ? (d.days() - BegDate.days()).count() + 1 : std::numeric_limits<int>::max();
    };
    const long hireDay = dayNo(hire);
    const long leavingDay = dayNo(leaving);
    const auto dayOf = [&](int i) -> long { return numbered ? i : 1; };
    for (int i = 1; i <= BrDni; ++i) {
        const long d = dayOf(i);
        // A hire date later than the leaving date is read as a return. Leaving on the 10th and
        // coming back on the 20th keeps days 1 to 10 and 20 onwards; if the return falls after the
        // month, only the days up to the leaving date count.
        bool inside;
        if (leaving.isEmpty())
            inside = hire.isEmpty() || hireDay <= d;
        else if (hire.isEmpty() || hire <= leaving)
            inside = (hire.isEmpty() || hireDay <= d) && d <= leavingDay;
        else if (inMonth(hire) && inMonth(leaving))
            inside = d <= leavingDay || d >= hireDay; // left and came back within the month
        else if (hire > EndDate)
            inside = d <= leavingDay;
        else
            inside = false;
        std::string& code = aKal[static_cast<std::size_t>(i - 1)];
        if (inside)
            setDayCode(code, VidDen[static_cast<std::size_t>(i - 1)]);
        else
            code.assign(Outside);
    }
}

void Kalen::FillLKal(const Date& hire, const Date& leaving, std::span<const AccrualLine> lines,
                     const AccrualKinds& kinds)
{
    // Starts from a clean month, so codes laid by an earlier call do not remain.
    InitLKal(hire, leaving);
    nV11_Per = 0;
    aV11 = {};
    if (BrDni == 0)
        return;
    for (const auto& line : lines) {
        const AccrualKind* kind = kinds.find(line.code);
        if (!kind || !kind->Ots)
            continue;
        // Cuts the absence to the month: 28 March to 3 April gives days 1 to 3 in April. One that
        // begins after the month, or ended before it, is skipped.
        int first;
        if (line.from < BegDate) {
            if (line.to.isEmpty() || line.to < BegDate)
                continue;
            first = 1;
        } else if (line.from <= EndDate) {
            first = static_cast<int>(line.from.day());
        } else {
            continue;
        }
        // An empty end, or one before the month, gives 0, so the loop below writes no day for that
        // line.
        int last;
        if (line.to > EndDate)
            last = BrDni;
        else if (line.to.isEmpty() || line.to < BegDate)
            last = 0;
        else
            last = static_cast<int>(line.to.day());
        const bool periodDays = kind->Vid == PeriodDays;
        const std::string_view thirdField =
            kind->Vhd.size() >= 9 ? std::string_view(kind->Vhd).substr(6, 3) : std::string_view();
        // Once aV11 is full, further ranges are no longer recorded, though their days are still
        // marked below.
        if (periodDays && thirdField != "072" && nV11_Per < static_cast<int>(aV11.size())) {
            aV11[static_cast<std::size_t>(nV11_Per)] = {first, last};
            ++nV11_Per;
        }
        for (int d = first; d <= std::min(last, BrDni); ++d) {
            auto& code = aKal[static_cast<std::size_t>(d - 1)];
            // Days outside employment keep their code, unless a "00#" kind comes while no range
            // has been recorded. On the other days a later line overwrites an earlier one.
            if (code != Outside || (periodDays && nV11_Per == 0))
                code = line.code;
        }
    }
}

// Changes aKal alone; the next fill from VidDen undoes it.
void Kalen::SwapDniL(std::string_view oldCode, std::string_view newCode)
{
    for (auto& code : aKal)
        if (code == oldCode)
            code = std::string(newCode);
}

int Kalen::BrVidD(std::string_view code) const
{
    return static_cast<int>(std::count(aKal.begin(), aKal.end(), code));
}

int Kalen::BrVidDPer(std::string_view code, int firstDay, int lastDay) const
{
    int n = 0;
    // Limits the range to existing days, so 0 to 40 in a 30-day month counts days 1 to 30, and a
    // reversed range counts none.
    const int last = std::min({lastDay, BrDni, static_cast<int>(aKal.size())});
    for (int d = std::max(firstDay, 1); d <= last; ++d)
        if (aKal[static_cast<std::size_t>(d - 1)] == code)
            ++n;
    return n;
}

// Counts codes whose leading number is not 0: "001" and "008" count, "000" and "00#" do not. A
// numeric absence code such as "103" counts too, so the result depends on whether FillLKal has
// run.
int Kalen::BrRDMes() const
{
    return static_cast<int>(
        std::count_if(aKal.begin(), aKal.end(), [](const std::string& c) { return textNumber(c) != 0; }));
}

// Adds up the digits of VidDen rather than counting days, and other characters add nothing: in
// "1110011", days 3 to 6 give 1 + 0 + 0 + 1 = 2. Only the part of the range within the loaded
// month is seen.
int Kalen::DniOts(const Date& from, const Date& to) const
{
    if (BrDni == 0 || to.isEmpty() || to < BegDate || from > EndDate)
        return 0;
    const int first = from < BegDate ? 1 : static_cast<int>(from.day());
    const int last = to > EndDate ? BrDni : static_cast<int>(to.day());
    int sum = 0;
    for (int d = first; d <= std::min(last, BrDni); ++d) {
        const char c = VidDen[static_cast<std::size_t>(d - 1)];
        if (c >= '0' && c <= '9')
            sum += c - '0';
    }
    return sum;
}

int Kalen::BolZSRab(const Date& start)
{
    return employerSickRule(start).days;
}

bool Kalen::OvrPer(const Date& date, const std::optional<Date>& to, std::span<const AccrualLine> lines,
                   const AccrualKinds& kinds, int item, frame::Prompter& prompter)
{
    lRet = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // `item` counts from 1, so a line being corrected is not compared with itself; 0 skips
        // none.
        if (static_cast<int>(i) + 1 == item)
            continue;
        const auto& line = lines[i];
        const AccrualKind* kind = kinds.find(line.code);
        if (!kind || !kind->Ots)
            continue;
        // Two ranges overlap exactly when one begins inside the other, hence the two tests. For a
        // new absence from the 5th to the 10th, a line from the 3rd to the 6th meets the first and
        // one from the 8th to the 20th the second. The loop goes on after a clash, so each
        // clashing line brings its own message.
        if (line.from <= date && date <= line.to) {
            lRet = false;
            prompter.message(MsgDayTaken, frame::Icon::Stop);
        } else if (to && date <= line.from && line.from <= *to) {
            lRet = false;
            prompter.message(MsgPeriodOverlaps, frame::Icon::Stop);
        }
    }
    return lRet;
}

// Runs the flat refusals first, then the questions the user may accept. A question answered with
// anything but Yes refuses the entry.
bool Kalen::ValDo(const Date& from, const Date& to, const AbsenceCheck& check, frame::Prompter& prompter)
{
    auto refuse = [&] {
        lRet = false;
        return false;
    };
    auto asked = [&](std::string_view text) {
        return prompter.ask(text, frame::Answer::No, frame::Icon::Question) == frame::Answer::Yes;
    };
    lRet = true;
    const int n = BolZSRab(from);
    const bool previousMonth = DataToMes(to) + 1 == DataToMes(check.period.CurMes, check.period.CurGod);

    if (from > to) {
        prompter.message(MsgToBeforeFrom, frame::Icon::Stop);
        return refuse();
    }
    const AccrualKind* kind = check.kind;
    if (kind && kind->Ots && check.kinds) {
        if (!OvrPer(from, to, check.lines, *check.kinds, check.item, prompter))
            return refuse();
    }
    if (!check.leavingDate.isEmpty() && to > check.leavingDate && !asked(AskAfterLeaving))
        return refuse();

    // The limits on sick days are checked only while adding, not when correcting a line.
    if (check.mode == 0 && kind && kind->Bol && kind->Vid != "103" && kind->Vid != "183" &&
        text::trim(check.insuredKind) != "12") {
        const bool before2007 = check.period.CurGod < 2007;
        const int days = DniOts(from, to);
        if (text::trim(kind->Fnd) == "01") {
            // Here the days already in bolOtrab count as well: 12 earlier and 4 new make 16 and
            // raise the question. Once accepted, the comparisons with n below are passed over.
            if (before2007 && check.bolOtrab + days > 15) {
                if (!asked(AskOver15))
                    return refuse();
            } else if (previousMonth) {
                // DniOts sees just the loaded month, so the caller's function, when given, counts
                // the days of an earlier one.
                const int worked = check.workingDays ? check.workingDays(from, to, check.calendarKind) : days;
                if (worked > n && !asked(askEmployerDays(true, n)))
                    return refuse();
            } else if (days > n) {
                if (!asked(askEmployerDays(true, n)))
                    return refuse();
            } else if (to <= check.period.EndDat && days != n &&
                       !(before2007 && check.bolOtrab + days == 15)) {
                if (!asked(askEmployerDays(false, n)))
                    return refuse();
            }
        } else if (before2007) {
            // Looks for a companion line whose code is one lower, so "121" expects "120"; from
            // 2007 on the distance is 81, so "201" expects "120".
            if (check.bolOtrab < 15 && !hasLine(check.lines, shiftedCode(kind->Kod, -1)) &&
                !asked(AskNoEmployer15))
                return refuse();
        } else if (!hasLine(check.lines, shiftedCode(kind->Kod, -81)) && !asked(AskNoEmployerLine)) {
            return refuse();
        }
    }
    return lRet;
}

int Kalen::LDOfM(int month, int year)
{
    if (month < 1 || month > 12)
        return 0;
    // Tries days until one is invalid, which leaves leap years to Date: 29 February 2023 fails and
    // gives 28. Day 32 ends the search for the long months.
    for (int d = 28; d <= 32; ++d)
        if (!Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(d)))
            return d - 1;
    return 31;
}

Date Kalen::nToD(int day, int month, int year)
{
    // Checked before the casts, since a negative number would turn into a large unsigned one. A
    // day the month lacks, such as 31 April, also gives the empty date.
    if (day < 1 || month < 1 || month > 12)
        return Date();
    return Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(day)).value_or(Date());
}

} // namespace kb::calendar
