/*
 * Turns a person's monthly register rows into the periods of two tables: earnings by period and
 * position in up2, and service by daily hours in up3. UP_2_3 feeds the months, which must be in
 * ascending order, to one Pass; Pass::month runs its steps on a MonthState made for that month,
 * while the Pass carries the group, the previous month and the rows from month to month. A row is
 * open while its DoData is empty: later months add to it, and a closing step gives it its end.
 * Pass::close then ends the last rows, adds the total and builds the sorted lists with position
 * names.
 */
#include "annual/up_certificate.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kb::annual {

namespace {

// Halves go away from zero: 2.5 gives 3.
double round0(double v) { return std::round(v); }
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The day must exist, since the result is dereferenced unchecked. Callers take days from
// daysInMonth, from a real date or from fixed month ends.
Date dateOf(int y, int m, int d) { return *Date::fromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(d)); }

// An empty date belongs to no month, which is how a missing hiring or leaving date is handled.
bool inMonth(const Date& d, int y, int m)
{
    return !d.isEmpty() && d.year() == y && static_cast<int>(d.month()) == m;
}

// Makes the month part of a row key: 5 gives " 5". The width must agree with the literal keys "
// 6", "12" and the two blanks of a year's row.
std::string twoChars(int n)
{
    std::string s = std::to_string(n);
    return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

// What the steps of one month share.
struct MonthState {
    MonthState(const UpMonth& month, bool markThird)
        : m(month), y(month.year), mo(month.month), idx(month.year * 12 + month.month),
          days(daysInMonth(month.year, month.month)), markUp3(markThird), h(month.RabVrem),
          hiredInM(inMonth(month.DataPost, month.year, month.month)),
          leavesInM(inMonth(month.DataNap, month.year, month.month)), kind11(month.VidOsig == "11")
    {
    }
    const UpMonth& m;
    // idx numbers the months without a break over the years: December 2015 is 24192 and January
    // 2016 is 24193.
    int y, mo, idx, days;
    bool markUp3;          // the month goes to the third part
    double recognised = 0; // unpaid days recognised as service
    double S = 0;          // the position's legal daily hours
    double h;              // the employment's daily hours
    UpCalendar cal;
    // True only when the month is in the calendar and both its working days and S are other than
    // 0, so code that checks it may divide by them.
    bool calendarUsable = false;
    std::string zaGod, zaMes; // the period row's key
    double amount = 0, socP = 0, klas = 0, dopl = 0;
    std::string piece; // the benefit days' text
    bool hiredInM, leavesInM, kind11;
    bool inserted = false; // the month started a row
};

// Holds a reference to the input, which must outlive it. Pointers from openRow and openUp3 point
// into the vectors of out and are no longer valid after a push_back there.
struct Pass {
    explicit Pass(const UpInput& i) : in(i) {}
    const UpInput& in;
    UpResult out;
    // Unpaid days met so far in the current year, both recognised and not.
    double usedUnpaid = 0;
    // Group of the latest month: " 1" up to June 1999, " 2" for the rest of 1999, "20" for a
    // year's row, "50" for a part-time month from 2003. Empty before the first month, so no group
    // is closed then.
    std::string group;
    std::optional<int> prevIndex;
    int prevYear = 0, prevMonth = 0;
    std::string prevDlg;
    // Daily hours of the up3 rows still being filled; empty when the previous month did not go to
    // the third part.
    std::optional<double> prevH;
    // A set, so a month that is missing for two reasons is named once, and the names come out in
    // order of time.
    std::set<int> missing; // month indexes

    std::string monthName(int m) const
    {
        return m >= 1 && m <= static_cast<int>(in.monthNames.size()) ? in.monthNames[static_cast<std::size_t>(m - 1)]
                                                                     : std::to_string(m);
    }
    Date lastDay(int y, int m) const { return dateOf(y, m, daysInMonth(y, m)); }

    // Only open rows get a date, so the first closing wins: a row ended on a leaving date keeps it
    // when a later step closes the same key at the month's end.
    template <class F> void closeUp2(const Date& at, F&& which)
    {
        for (Up2Row& r : out.up2)
            if (r.DoData.isEmpty() && which(r))
                r.DoData = at;
    }
    // Closes the key for every position, while closeKeyPos ends the row of one position only.
    void closeKey(const std::string& g, const std::string& mm, const Date& at)
    {
        closeUp2(at, [&](const Up2Row& r) { return r.zaGod == g && r.zaMes == mm; });
    }
    void closeKeyPos(const std::string& g, const std::string& mm, const std::string& dlg, const Date& at)
    {
        closeUp2(at, [&](const Up2Row& r) { return r.zaGod == g && r.zaMes == mm && r.Dlg == dlg; });
    }
    Up2Row* openRow(const std::string& g, const std::string& mm, const std::string& dlg)
    {
        for (Up2Row& r : out.up2)
            if (r.DoData.isEmpty() && r.zaGod == g && r.zaMes == mm && r.Dlg == dlg)
                return &r;
        return nullptr;
    }
    // Ends the service row and its overtime row together, as Kod is not compared. The hours are
    // compared exactly, which works because they are copied from the month unchanged.
    void closeUp3(double h, const Date& at)
    {
        for (Up3Row& r : out.up3)
            if (r.DoData.isEmpty() && r.RabVr == h)
                r.DoData = at;
    }
    Up3Row* openUp3(double h, char kod)
    {
        for (Up3Row& r : out.up3)
            if (r.DoData.isEmpty() && r.RabVr == h && r.Kod == kod)
                return &r;
        return nullptr;
    }

    void month(const UpMonth& m);
    double positionHours(const UpMonth& m);
    void readCalendar(MonthState& st);
    void groupAndAmount(MonthState& st);
    void unpaidLeave(MonthState& st);
    std::string benefitDaysText(const UpMonth& m) const;
    void addToPeriodRow(MonthState& st);
    void closeEndedRows(MonthState& st);
    void splitRehireInMonth(MonthState& st);
    void noteGapBefore(int idx);
    void up3Step(const UpMonth& m, double amount, double S, double h, double recognised, const UpCalendar& cal,
                 bool hiredInM);
    void close();
};

// The order of the steps matters. The legal hours decide the group, the amount must exist before
// unpaid leave adds to it, and unpaid leave may still send the month to the third part. Rows are
// closed only after the month has been added to them.
void Pass::month(const UpMonth& m)
{
    MonthState st(m, in.option == 5);
    if (st.y != prevYear)
        usedUnpaid = 0;
    st.S = positionHours(m);
    readCalendar(st);
    groupAndAmount(st);
    unpaidLeave(st);
    st.piece = benefitDaysText(m);
    addToPeriodRow(st);
    closeEndedRows(st);
    splitRehireInMonth(st);
    noteGapBefore(st.idx);
    // A month at full hours normally ends the open up3 rows on the last day of the month before.
    // Without a usable calendar the step gets zeros, which it tests before dividing.
    if (st.h < st.S || st.markUp3) {
        up3Step(m, st.amount, st.S, st.h, st.recognised, st.calendarUsable ? st.cal : UpCalendar{}, st.hiredInM);
    } else {
        if (prevH)
            closeUp3(*prevH, lastDay(prevYear, prevMonth));
        prevH.reset();
    }
    // Updated last, because the steps above compare with the previous month and close rows at its
    // end.
    prevYear = st.y;
    prevMonth = st.mo;
    prevDlg = m.Dlag;
}

// The position's legal daily hours; a position missing from the list is
// named and takes the default.
double Pass::positionHours(const UpMonth& m)
{
    // The code is looked up exactly as stored; blanks are cut only for the message. The warning is
    // repeated for each month with such a position.
    if (auto it = in.positionHours.find(m.Dlag); it != in.positionHours.end())
        return it->second;
    std::string code = m.Dlag;
    while (!code.empty() && code.back() == ' ')
        code.pop_back();
    while (!code.empty() && code.front() == ' ')
        code.erase(code.begin());
    out.warnings.push_back("Проблем за месец " + monthName(m.month) + " " + std::to_string(m.year) +
                           " г. Код длъжност " + code +
                           " липсва в номенклатурата на длъжностите! Отстранете проблема за да получите "
                           "коректни периоди.");
    return in.defaultHours;
}

// A month the calendar cannot divide by counts 0 in those terms and is named
// with the missing months.
void Pass::readCalendar(MonthState& st)
{
    bool missingCalendar = true;
    if (auto it = in.calendar.find(st.idx); it != in.calendar.end()) {
        st.cal = it->second;
        missingCalendar = false;
    }
    // Hours of 0 also name the month as missing, but do not make its calendar unusable.
    if (missingCalendar || st.cal.RabDni == 0 || st.S == 0 || st.h == 0)
        missing.insert(st.idx);
    st.calendarUsable = !missingCalendar && st.cal.RabDni != 0 && st.S != 0;
}

// The period group of the month (before and after 1999's two halves, the
// year's row, or a month of its own for part-time from 2003) and its amounts.
void Pass::groupAndAmount(MonthState& st)
{
    const UpMonth& m = st.m;
    const int y = st.y;
    if (y < 2000) {
        // Compares with July 1999, index 23995, so June 1999 and all earlier months share one key.
        if (st.idx < 1999 * 12 + 7) {
            group = " 1";
            st.zaGod = "1999";
            st.zaMes = " 6";
            // The months of 1999 in this group are multiplied by 1000 before they join the sum
            // with the earlier years: 250 is added as 250000.
            st.amount = (m.OblDoh + m.Lov + m.Zzb + m.Dov + m.DodMes) * (y == 1999 ? 1000.0 : 1.0);
        } else {
            if (group == " 1")
                closeKey("1999", " 6", dateOf(1999, 6, 30));
            group = " 2";
            st.zaGod = "1999";
            st.zaMes = "12";
            st.amount = m.OblDoh;
        }
        return;
    }
    if (group == " 2")
        closeKey("1999", "12", dateOf(1999, 12, 31));
    // The first part-time month ends the year's row at the end of the month before. Full time to
    // March and part-time in April gives a year's row to 31 March and an April row of its own.
    if (y >= 2003 && st.h < st.S) {
        if (group == "20")
            closeKey(std::to_string(prevYear), "  ", lastDay(prevYear, prevMonth));
        group = "50";
        st.zaGod = std::to_string(y);
        st.zaMes = twoChars(st.mo);
    } else {
        // After part-time months the key of the year may already have a closed row. openRow skips
        // closed rows, so a second row with the same key is started.
        group = "20";
        st.zaGod = std::to_string(y);
        st.zaMes = "  ";
    }
    st.amount = m.GodOsg;
    st.socP = m.SocP;
    st.klas = m.Klas;
    st.dopl = m.Dopl;
}

// Unpaid leave: up to 30 days a year are recognised (before 2011 at the
// minimum wage's hourly rate); beyond them the month goes to the third part.
void Pass::unpaidLeave(MonthState& st)
{
    const UpMonth& m = st.m;
    if (st.y >= 2000 && m.unpaid != 0) {
        // With 25 days already used and 10 in this month, 5 are left: 5 are recognised and the
        // month is marked for the third part.
        const double r = 30 - usedUnpaid;
        if (r > 0) {
            st.recognised = std::min(m.unpaid, r);
            if (m.unpaid > r)
                st.markUp3 = true;
        } else {
            st.recognised = 0;
            st.markUp3 = true;
        }
        // Example: a minimum wage of 240 over 20 working days of 8 hours is 1.50 an hour; 5
        // recognised days at 4 hours add 30.00.
        if (st.y < 2011 && st.calendarUsable)
            st.amount += round2(st.cal.KMinZap / st.cal.RabDni / st.S * (st.recognised * st.h));
    }
    // All the days are counted, not only the recognised ones, so once the 30 are passed r stays at
    // or below 0 until the year changes.
    usedUnpaid += m.unpaid;
}

// "<month>-<n> дни " of the month's benefit days, or nothing.
std::string Pass::benefitDaysText(const UpMonth& m) const
{
    if (m.benefitDays == 0)
        return {};
    const double d = m.benefitDays;
    const std::string n = std::to_string(static_cast<long long>(std::llround(d)));
    // The trailing blank separates the pieces, which addToPeriodRow joins into one text. Only
    // exactly 1 takes the singular.
    return monthName(m.month) + "-" + n + (d == 1 ? " ден " : " дни ");
}

// The month added to its open row, or a new row started; 30 days make a month.
void Pass::addToPeriodRow(MonthState& st)
{
    const UpMonth& m = st.m;
    const int y = st.y, mo = st.mo;
    if (Up2Row* open = openRow(st.zaGod, st.zaMes, m.Dlag)) {
        open->Bruto += st.amount;
        open->SocP += st.socP;
        open->Klas += st.klas;
        open->Dopl += st.dopl;
        open->DniB += st.piece;
        // A month added to an open row first counts as whole; closeEndedRows corrects it when the
        // person left before its last day.
        open->Mes += 1;
    } else {
        st.inserted = true;
        Up2Row r;
        r.Dlg = m.Dlag;
        r.zaGod = st.zaGod;
        r.zaMes = st.zaMes;
        r.Gr = group;
        r.Bruto = st.amount;
        r.SocP = st.socP;
        r.Klas = st.klas;
        r.Dopl = st.dopl;
        r.DniB = st.piece;
        const int d = st.hiredInM ? static_cast<int>(m.DataPost.day()) : 1;
        const int L = st.leavesInM ? static_cast<int>(m.DataNap.day()) : st.days;
        if (st.kind11) {
            r.OtData = dateOf(y, mo, d);
            // Example: 21 days at 4 of 8 hours give 21 * 4 / 8 * 1.428571, rounded to 15.
            r.Den = st.S != 0 ? static_cast<int>(round0(m.OtDnMs * st.h / st.S * 1.428571)) : 0;
        } else if (st.hiredInM && d > 1) {
            r.OtData = dateOf(y, mo, d);
            r.Den = L - d + 1;
            // Negative when the leaving day comes before the hiring day. Left on the 5th and hired
            // on the 20th of a 30-day month: 5 - 20 + 1 = -14, plus 30 is 16, the 5 days before
            // and the 11 after.
            if (r.Den < 0)
                r.Den += st.days;
        } else if (st.hiredInM && st.leavesInM && L < st.days) {
            r.OtData = dateOf(y, mo, 1);
            // Hired on the 1st and left early: the days up to the leaving day count, and no month.
            r.Den = L;
        } else {
            r.OtData = dateOf(y, mo, 1);
            r.Mes = 1;
        }
        out.up2.push_back(r);
    }
    // Hired on the 2nd of a 31-day month gives 30 days, which become 1 month and 0 days.
    for (Up2Row& r : out.up2)
        if (r.DoData.isEmpty() && r.zaGod == st.zaGod && r.zaMes == st.zaMes && r.Dlg == m.Dlag && r.Den > 29) {
            r.Mes += 1;
            r.Den = 0;
        }
}

// The rows that end with the month: a leaving, kind 11's month, the end of a
// year's row or of a part-time month, a change of position.
void Pass::closeEndedRows(MonthState& st)
{
    const UpMonth& m = st.m;
    const int y = st.y, mo = st.mo;
    if (st.leavesInM) {
        const int leaveDay = static_cast<int>(m.DataNap.day());
        // No correction is needed when the last day of the month was worked, or when the row was
        // started by a hiring in this month, since its days were then already counted up to the
        // leaving day.
        if (leaveDay != st.days && !(st.inserted && st.hiredInM)) {
            if (Up2Row* r = openRow(st.zaGod, st.zaMes, m.Dlag)) {
                // The month has just been counted as whole. With 10 days in the row and leaving on
                // the 12th, the month is taken back and 22 days remain; with 20 days the sum is
                // 32, so the month stays and 2 days remain.
                const bool shorter = r->Den + leaveDay <= 29;
                if (st.kind11 && shorter && r->Mes == 0) {
                    // The days of the month already stand for this kind's
                    // period: a month is never taken below 0.
                } else {
                    if (shorter)
                        r->Mes -= 1;
                    r->Den = (r->Den + leaveDay) % 30;
                }
            }
        }
        // Done before the closings below, so that the row ends on the leaving date and not at the
        // end of the month.
        closeKeyPos(st.zaGod, st.zaMes, m.Dlag, m.DataNap);
    }
    // Closed in the same month, so a row of this kind never takes in a second month.
    if (st.kind11)
        closeKeyPos(st.zaGod, st.zaMes, m.Dlag, lastDay(y, mo));
    if (group == "20") {
        // A new position ends the year's row of the previous one at the end of the month before.
        // In the first month prevDlg is that month's own position, so nothing is closed.
        if (m.Dlag != prevDlg)
            closeKeyPos(st.zaGod, "  ", prevDlg, lastDay(prevYear, prevMonth));
        if (mo == 12)
            closeKey(st.zaGod, st.zaMes, dateOf(y, 12, 31));
    } else if (group == "50") {
        closeKey(st.zaGod, st.zaMes, lastDay(y, mo));
    }
}

// Left and hired again within the month: the row ends before it starts.
void Pass::splitRehireInMonth(MonthState& st)
{
    const UpMonth& m = st.m;
    const int y = st.y, mo = st.mo;
    for (std::size_t i = 0; i < out.up2.size(); ++i) {
        Up2Row& r = out.up2[i];
        // Picks out the row whose end lies before its start within this month, as when the person
        // left on the 5th and was hired on the 20th.
        if (r.zaGod != st.zaGod || r.zaMes != st.zaMes || r.Dlg != m.Dlag || !inMonth(r.OtData, y, mo) ||
            !inMonth(r.DoData, y, mo) || !(r.DoData < r.OtData))
            continue;
        const int p1 = in.workingDays ? in.workingDays(dateOf(y, mo, 1), r.DoData) : 0;
        const int p2 = in.workingDays ? in.workingDays(r.OtData, lastDay(y, mo)) : 0;
        // The split is made only when the working days of both parts add up to the days worked in
        // the month. Otherwise, and also when no workingDays function was given, the user is asked
        // to correct the month.
        if (p1 + p2 == static_cast<int>(round0(m.OtDnMs)) && p1 + p2 > 0) {
            Up2Row second = r;
            second.DoData = lastDay(y, mo);
            second.Den = p2;
            // Example: 1000.00 over 4 and 6 working days gives 400.00 and 600.00. The second part
            // is the remainder, so rounding cannot change the sum.
            const double share = round2(r.Bruto / (p1 + p2) * p1);
            second.Bruto = r.Bruto - share;
            r.OtData = dateOf(y, mo, 1);
            r.Bruto = share;
            r.Den = p1;
            // Comes last because push_back may move the rows, after which r must not be used; the
            // break below leaves the loop at once.
            out.up2.push_back(second);
        } else {
            out.warnings.push_back("ВНИМАНИЕ! Проверете месец " + monthName(mo) + "'" + std::to_string(y) +
                                   "г. През този месец лицето е напуснало и след това пак е постъпило на работа и "
                                   "в същия период има отсъствия. Коригирайте месеца ръчно!");
        }
        break;
    }
}

// Months skipped since the previous one count as missing.
void Pass::noteGapBefore(int idx)
{
    // From December 2015, 24192, to March 2016, 24195, the months 24193 and 24194 are added. The
    // first month has no predecessor and reports no gap.
    if (prevIndex && idx > *prevIndex + 1)
        for (int k = *prevIndex + 1; k < idx; ++k)
            missing.insert(k);
    prevIndex = idx;
}

// Converts the month into whole days D and remaining hours H of service, then adds them to the
// open row for these daily hours, starting one if there is none.
void Pass::up3Step(const UpMonth& m, double amount, double S, double h, double recognised, const UpCalendar& cal,
                   bool hiredInM)
{
    const int y = m.year, mo = m.month;
    const double dayWage = cal.RabDni != 0 ? cal.KMinZap / cal.RabDni : 0;
    double D = 0, H = 0, overtime = 0;
    if (y < 2003) {
        if (m.VidOsig != "10") {
            const double B = m.OtDnMs + m.paidLeave;
            // When the pay per hour is above the minimum wage's, the days count in full from half
            // the legal hours upwards, and below that in proportion: 20 days at 2 of 8 hours count
            // as 5. Otherwise the pay is divided by the minimum day wage: 60 at 12 a day gives 5
            // days.
            if (B != 0 && h != 0 && S != 0 && amount / B / h > dayWage / S)
                D = 2 * h >= S ? B : B * h / S;
            else
                D = dayWage != 0 ? amount / dayWage : 0;
        } else {
            // For this kind the pay alone decides: from the minimum wage upwards the whole month's
            // working days count.
            D = amount < cal.KMinZap ? (dayWage != 0 ? amount / dayWage : 0) : cal.RabDni;
        }
        if (S != 0)
            D += m.extraBefore2003 * h / S;
        D = round0(D);
    } else if (m.VidOsig != "10" || !m.DogNom.empty()) {
        // All time is turned into hours and divided by the legal day: 21 days at 4 hours are 84
        // hours, which at 8 a day make 10 days and 4 hours.
        const double T = (m.OtDnMs + recognised + m.atDailyHours) * h + m.atStatutory * S;
        if (S != 0) {
            const double whole = std::floor(T / S);
            H = round0((T / S - whole) * S);
            D = whole;
        }
        if (y >= 2005)
            overtime = m.IzvTrud;
    }
    // Hours left from earlier months join this month's and may fill another day: 4 + 4 at 8 legal
    // hours add 1 day and leave 0.
    Up3Row* row = openUp3(h, '0');
    if (row)
        H += row->Chas;
    if (S != 0) {
        const double whole = std::floor(H / S);
        D += whole;
        H -= whole * S;
    }
    // No open row means that the daily hours changed or that the third part was interrupted. Rows
    // at other hours end with the previous month, and a pair is started: '0' for service and '1'
    // for overtime.
    if (!row) {
        if (prevH)
            closeUp3(*prevH, lastDay(prevYear, prevMonth));
        Up3Row r;
        r.OtData = hiredInM ? m.DataPost : dateOf(y, mo, 1);
        r.RabVr = h;
        r.Dlg = m.Dlag;
        r.Kod = '0';
        out.up3.push_back(r);
        r.Kod = '1';
        out.up3.push_back(r);
        // Looked up again, because the row has only now been stored and earlier pointers may no
        // longer hold.
        row = openUp3(h, '0');
    }
    auto addMonth = [](Up3Row& r) {
        if (r.Mes + 1 >= 12) {
            r.Mes = 0;
            r.God += 1;
        } else {
            r.Mes += 1;
        }
    };
    const int d = static_cast<int>(D);
    // A full month of working days counts as a month whatever its length. Otherwise days pile up
    // until they pass 21: 15 + 10 gives a month and 4 days, while exactly 21 stay as days.
    if (cal.RabDni > 0 && D >= cal.RabDni) {
        addMonth(*row);
    } else if (row->Dni + d > 21) {
        row->Dni = row->Dni + d - 21;
        addMonth(*row);
    } else {
        row->Dni += d;
    }
    // Replaces the value rather than adding to it, since H already contains the row's earlier
    // hours.
    row->Chas = H;
    row->Dlg = m.Dlag;
    row->o1 += m.paidLeave;
    row->o2 += m.incapacity;
    row->o3 += m.childRaising;
    row->o4 += recognised;
    row->o5 += m.pregnancy;
    if (overtime > 0)
        if (Up3Row* o = openUp3(h, '1')) {
            // The overtime row is started and ended together with the service row, so it is open
            // here too.
            o->Chas2005 += overtime;
            o->Dlg = m.Dlag;
        }
    prevH = h;
}

void Pass::close()
{
    // Needs at least one month; UP_2_3 returns earlier when there is none.
    const UpMonth& last = in.months.back();
    const int y = last.year, mo = last.month;
    if (prevH)
        closeUp3(*prevH, inMonth(last.DataNap, y, mo) ? last.DataNap : lastDay(y, mo));

    // Only rows whose position has a name reach the list, and overtime rows with no overtime are
    // left out. out.up3 itself keeps them all.
    for (const Up3Row& r : out.up3) {
        auto it = in.positionNames.find(r.Dlg);
        if (it == in.positionNames.end() || (r.Kod == '1' && r.Chas2005 == 0))
            continue;
        Up3Row j = r;
        j.zdIme = it->second;
        out.crVed.push_back(j);
    }
    std::stable_sort(out.crVed.begin(), out.crVed.end(), [](const Up3Row& a, const Up3Row& b) {
        if (a.Kod != b.Kod)
            return a.Kod < b.Kod;
        return a.OtData < b.OtData;
    });

    // Ends the rows of the last year that are still open; rows that ended earlier keep their
    // dates.
    closeUp2(lastDay(y, mo), [&](const Up2Row& r) { return r.zaGod == std::to_string(y); });

    bool any = false;
    Up2Row total;
    for (const Up2Row& r : out.up2) {
        // The keys are four-digit years, so comparing them as text orders them by time. Rows up to
        // 1999 stay out of the total.
        if (r.zaGod <= "1999")
            continue;
        if (!any) {
            total.OtData = r.OtData;
            total.DoData = r.DoData;
            total.Dlg = r.Dlg;
        }
        any = true;
        total.Bruto += r.Bruto;
        total.God += r.God;
        total.Mes += r.Mes;
        total.Den += r.Den;
        total.SocP += r.SocP;
        total.Klas += r.Klas;
        total.Dopl += r.Dopl;
        if (!r.OtData.isEmpty() && (total.OtData.isEmpty() || r.OtData < total.OtData))
            total.OtData = r.OtData;
        if (!r.DoData.isEmpty() && (total.DoData.isEmpty() || total.DoData < r.DoData))
            total.DoData = r.DoData;
        // The total takes the greatest position code among its rows; it needs some code to find a
        // name in the join below.
        total.Dlg = std::max(total.Dlg, r.Dlg);
    }
    if (any) {
        // Example: 10 months and 70 days make 12 months, so 1 year, 0 months and 10 days.
        const int months = total.Mes + total.Den / 30;
        total.God += months / 12;
        total.Mes = months % 12;
        total.Den = total.Den % 30;
        total.zaGod = "2000";
        total.zaMes = "  ";
        total.Gr = " 3";
        total.Bruto = round2(total.Bruto);
        out.up2.push_back(total);
    }

    // The 1 is taken off first so that December stays in its own year: 24192 gives 24191 / 12 =
    // 2015 and month 12, whereas 24192 / 12 would give 2016.
    for (int k : missing)
        out.missingMonths.push_back(monthName((k - 1) % 12 + 1) + " " + std::to_string((k - 1) / 12) + " г.");

    for (const Up2Row& r : out.up2) {
        auto it = in.positionNames.find(r.Dlg);
        if (it == in.positionNames.end())
            continue;
        Up2Row j = r;
        j.zdIme = it->second;
        out.wzVed.push_back(j);
    }
    std::stable_sort(out.wzVed.begin(), out.wzVed.end(), [](const Up2Row& a, const Up2Row& b) {
        if (a.OtData != b.OtData)
            return a.OtData < b.OtData;
        // A blank sorts before a digit, so the total, group " 3", stands ahead of a "20" or "50"
        // row with the same start.
        return a.Gr < b.Gr;
    });
}

} // namespace

// Leap years follow the Gregorian rule: February has 29 days in 2000 and 28 in 1900. A month
// outside 1 to 12 gives 30.
int daysInMonth(int year, int month)
{
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return month >= 1 && month <= 12 ? Days[month - 1] : 30;
}

// Empty when no month is missing, so the caller can test the text itself.
std::string UpResult::missingMessage() const
{
    if (missingMonths.empty())
        return {};
    std::string s = "Липсва информация за месеците: ";
    for (std::size_t i = 0; i < missingMonths.size(); ++i)
        s += (i ? ", " : "") + missingMonths[i];
    return s;
}

UpResult UP_2_3(const UpInput& in)
{
    Pass p{in};
    // Without months the result is empty. The check must come before front here and back in close,
    // which need at least one element.
    if (in.months.empty())
        return {};
    // The first month serves as its own predecessor, so it shows neither a change of year nor a
    // change of position.
    p.prevYear = in.months.front().year;
    p.prevMonth = in.months.front().month;
    p.prevDlg = in.months.front().Dlag;
    for (const UpMonth& m : in.months)
        p.month(m);
    p.close();
    // A member of a local object is not moved by itself on return, so the move is written out to
    // avoid copying the rows.
    return std::move(p.out);
}

} // namespace kb::annual
