/*
 * Finds the first additional agreement of one employment that takes effect in the new month and
 * carries its position and salary over, after the user agrees. The position list is completed
 * first, then the employment's rows are changed, and last the salary difference for the days
 * before the agreement goes into the accrual lines held in memory. The old position and salary
 * come from the row passed in, since the stored one is overwritten on the way. Each refusal
 * returns before the first write, so false means that nothing was changed.
 */
#include "personnel/uved62_agreement.h"

#include <algorithm>
#include <cmath>

#include "calendar/calendar_store.h"
#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/uved62_internal.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::personnel {

using data::Value;
using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;

using Internal::dateOf;

namespace {

// Working days ('1' digits) of a day string from day `from` to day `to`.
int workingDigits(const std::string& vidDen, unsigned from, unsigned to)
{
    // Day numbers start at 1 and string positions at 0. Days past the end of the string count as
    // not working, so an empty string gives 0. On "1100011", days 2 to 6 give 2.
    int n = 0;
    for (unsigned d = from; d <= to && d <= vidDen.size(); ++d)
        n += vidDen[d - 1] == '1' ? 1 : 0;
    return n;
}

} // namespace

bool applyAgreement(frame::ZFormc& z, const data::Record& person, int year, int month,
                    const std::function<void()>& resave)
{
    const auto& folder = z.firmFolder;
    if (!data::tableExists(folder, "UVED62") || !z.oOb || !z.oSm)
        return false;
    const std::string egn = trimmedOf(person, "zpEgn"), unit = trimmedOf(person, "zpParent");
    const std::string oldPosition = trimmedOf(person, "zpDlag");
    const double oldSalary = numericOf(person, "zpOsnZap");
    const Date first = *Date::fromYmd(year, static_cast<unsigned>(month), 1);
    // The last day of the month is its first plus the length less one: for February 2024, 01.02
    // plus 28 days is 29.02.
    const Date last = first.addDays(calendar::MaxDayM(month, year) - 1);

    std::optional<data::Record> agreement;
    {
        kb::dbf::Table t = data::openTable(folder, "UVED62", frame::readOnlyOpen());
        for (data::Row& r : data::readRows(t)) {
            const data::Record& a = r.record;
            const Date from = dateOf(a, "DataDpSp");
            const std::string position = trimmedOf(a, "NewDlg");
            // The first row in table order that meets all conditions wins. Salaries are compared
            // at two decimals, so 1000.001 against 1000 is no change, and an agreement that alters
            // neither position nor salary raises no question.
            if (trimmedOf(a, "Egn") == egn && trimmedOf(a, "uParent") == unit && logicalOf(a, "Ch_Dlg") &&
                !from.isEmpty() && first <= from && from <= last && !position.empty() &&
                (position != oldPosition || roundHalfAway(numericOf(a, "NewZap"), 2) != roundHalfAway(oldSalary, 2))) {
                agreement = std::move(r.record);
                break;
            }
        }
    }
    if (!agreement)
        return false;
    std::string names;
    for (const char* f : {"zkName", "zkTate", "zkFamil"})
        names += (names.empty() ? "" : " ") + trimmedOf(person, f);
    if (z.prompter().ask("Желаете ли да отразя промените на " + names + " направени в допълнителното споразумение?",
                         frame::Answer::Yes, frame::Icon::Question, frame::TitleAttention) != frame::Answer::Yes)
        return false;

    const std::string newPosition = trimmedOf(*agreement, "NewDlg");
    const double newSalary = numericOf(*agreement, "NewZap");
    {
        kb::dbf::Table positions = data::openTable(folder, "zDlagnos");
        bool known = false;
        // The employment is about to refer to this code, so the firm's own list must hold it
        // first. A missing code is looked up in the classifier, where it is split over two
        // columns, MKod and SKod, and compared joined.
        for (const data::Row& r : data::readRows(positions))
            known = known || trimmedOf(r.record, "zdKod") == newPosition;
        if (!known) {
            std::optional<std::string> name;
            const std::string nkp = "..\\Empty\\NewData\\Nkp";
            if (data::tableExists(folder, nkp)) {
                kb::dbf::Table t = data::openTable(folder, nkp, frame::readOnlyOpen());
                for (const data::Row& r : data::readRows(t))
                    if (trimmedOf(r.record, "MKod") + trimmedOf(r.record, "SKod") == newPosition) {
                        name = trimmedOf(r.record, "Ime");
                        break;
                    }
            }
            if (!name) {
                z.prompter().message(MsgAgreementNoNkp, frame::Icon::Exclamation, frame::TitleAttention);
                return false;
            }
            data::Record row(data::fieldsOf(positions));
            row.set("zdKod", Value(newPosition));
            row.set("zdIme", Value(text::left(*name, 60)));
            data::appendRecord(positions, row);
        }
    }
    {
        kb::dbf::Table jobs = data::openTable(folder, "zPerson");
        for (const data::Row& r : data::readRows(jobs))
            if (trimmedOf(r.record, "zpEgn") == egn && trimmedOf(r.record, "zpParent") == unit)
                data::replaceFields(jobs, r.recno, {{"zpDlag", Value(newPosition)}, {"zpOsnZap", Value(newSalary)}});
    }

    // The days of the new month before the agreement at the old salary.
    const std::string kind = trimmedOf(person, "zpKod_Kal");
    const Date hire = dateOf(person, "zpDataPost");
    const Date from = std::max(hire, first);
    // The old salary holds up to the day before the agreement: for one dated the 15th, the
    // interval ends on the 14th.
    const Date to = dateOf(*agreement, "DataDpSp").addDays(-1);
    const calendar::FirmPeriod closed = calendar::FirmPeriod::of(z.oOb->CurGod, z.oOb->CurMes);
    int days = calendar::FRDnNoKal(folder, closed, "", from, to, kind.empty() ? "01" : kind);
    std::string vidDen;
    // Stays 0 when no calendar row matches, and the booking below then writes 0 instead of
    // dividing by it.
    int monthDays = 0;
    {
        kb::dbf::Table t = data::openTable(folder, "zKalen", frame::readOnlyOpen());
        // Year and month are compared as text without a leading zero, so May is looked up as 5.
        for (const data::Row& r : data::readRows(t))
            if (trimmedOf(r.record, "God") == std::to_string(year) && trimmedOf(r.record, "Mes") == std::to_string(month) &&
                trimmedOf(r.record, "Kod") == kind) {
                vidDen = trimmedOf(r.record, "Vid_Den");
                monthDays = static_cast<int>(std::count(vidDen.begin(), vidDen.end(), '1'));
                break;
            }
    }
    payroll::ObstSum& sm = *z.oSm;
    const frame::RekN* kinds = z.oN.get();
    auto kindOf = [&](const payroll::Line& l) -> int { return kinds ? kinds->SeekKod(l.code()) : 0; };
    for (const payroll::Line& l : sm.Akn) {
        // Kinds are numbered from 1, with 0 for a code not found or no list of kinds at all.
        // Testing 0 first also keeps the null list from being read.
        const int k = kindOf(l);
        if (k == 0 || !kinds->Ots[static_cast<std::size_t>(k - 1)])
            continue;
        const Date start = l.date(9), end = l.date(10);
        const auto inside = [&](const Date& d) { return !d.isEmpty() && from <= d && d <= to; };
        if (inside(start) || inside(end)) {
            // An absence without an end runs to the end of the interval. With the interval ending
            // on the 14th and a start on the 10th, the working days from the 10th to the 14th are
            // taken off. Both limits lie in the new month, so their day numbers fit its day
            // string.
            const Date a = std::max(first, start), b = end.isEmpty() ? to : std::min(to, end);
            if (!(b < a))
                days -= workingDigits(vidDen, a.day(), b.day());
        }
    }
    bool booked = false;
    for (payroll::Line& l : sm.Akn) {
        const int k = kindOf(l);
        if (k == 0)
            continue;
        const std::string vid(text::trim(kinds->Vid[static_cast<std::size_t>(k - 1)]));
        if (vid != "001" && vid != "005" && vid != "006")
            continue;
        // Kind 001 takes the salary whole, the other two the percentage in column 5.
        const double share = vid == "001" ? 1.0 : l.number(5) / 100;
        // Replaces what column 6 held. From 1000 to 1200 with 20 working days in the month and 5
        // before the agreement, kind 001 gets (1000 - 1200) / 20 * 5 = -50, and a line at 10
        // percent gets -5.
        l(6) = Value(monthDays == 0 ? 0.0
                                    : roundHalfAway((oldSalary * share - newSalary * share) / monthDays * days, 2));
        booked = true;
    }
    // The lines were changed only in memory, so they are stored again, but just when at least one
    // was booked.
    if (booked && resave)
        resave();
    return true;
}

} // namespace kb::personnel
