/*
 * Fills the dialogs for the termination order, the notice and the leave order, and stores their
 * inputs. monthLines reads the person-month into plain lines, which supply the compensation text
 * of a termination and the leave periods of a leave order. Each constructor combines the firm's
 * settings file with today's date and the data passed in; confirm reads that file again, replaces
 * its own keys, writes it and only then sets lRet. The two order forms also store the person and
 * the day, by which the next opening decides whether to raise the number and renew the dates.
 */
#include "personnel/order_forms.h"

#include <algorithm>
#include <cstdio>

#include "calendar/calendar_store.h"
#include "calendar/kalen.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/document_forms.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::personnel {

namespace {

// The order number the dialog shows: the stored one, raised by one when the
// last order was made for another person.
std::string nextNumber(const SettingsFile& s, std::string_view numberKey, bool otherPerson)
{
    const std::string stored(text::trim(s.text(numberKey, "1")));
    if (!otherPerson)
        return stored;
    const double n = std::atof(stored.c_str());
    return fixedText(n + 1, 0, 0);
}

// A code is found only with a comma after it. An empty code is refused first, since it would
// otherwise match any comma in the list.
bool inList(const std::string& list, const std::string& vid)
{
    return !vid.empty() && list.find(vid + ",") != std::string::npos;
}

} // namespace

const std::vector<std::string>& leaverDocuments()
{
    static const std::vector<std::string> v = {"Заповед за прекратяване", "Предизвестие от работодателя",
                                               "Предизвестие от работника", "Удостоверение пенсиониране (УП2/УП3)",
                                               "Удостоверение пенсиониране УП3 (+УП2 в Word)"};
    return v;
}

std::vector<MonthLine> monthLines(const frame::ZFormc& z)
{
    std::vector<MonthLine> out;
    if (!z.oSm || !z.oN)
        return out;
    // SeekKod counts from 1, hence the k - 1. A line whose code is not found keeps an empty vid,
    // which neither compensations nor the leave order picks up.
    for (const payroll::Line& l : z.oSm->Akn) {
        MonthLine m;
        const int k = z.oN->SeekKod(l.code());
        if (k > 0)
            m.vid = std::string(text::trim(z.oN->Vid[static_cast<std::size_t>(k - 1)]));
        auto textAt = [&](int c) { return l(c).isText() ? std::string(text::trim(l(c).asText())) : std::string(); };
        m.name = textAt(2);
        m.base = textAt(3);
        m.amount = textAt(4);
        m.days = l.number(5);
        m.from = l.date(9);
        m.to = l.date(10);
        m.ownYear = l.number(11);
        // The currency follows the firm's current year and month, not the dates of the line.
        if (z.oOb)
            m.unit = frame::currencyOf(z.oOb->CurGod, z.oOb->CurMes).label;
        out.push_back(std::move(m));
    }
    return out;
}

// Builds one text line for each compensation and skips the other kinds. An empty result means the
// month has none, and the termination order then keeps its own text.
std::string compensations(const std::vector<MonthLine>& lines)
{
    std::string out;
    for (const MonthLine& l : lines) {
        std::string line;
        if (l.vid == "222" || l.vid == "015")
            line = "     -" + l.name + std::string(9, ' ') + l.amount + " " + l.unit;
        else if (l.vid == "224")
            line = "     -" + l.name + l.base + l.amount + " " + l.unit;
        else if (l.vid == "014" || l.vid == "024")
            line = "     -" + l.name + fixedText(l.days, 3, 0) + (l.days > 1 ? " дни " : " ден ") + l.amount + " " + l.unit;
        else
            continue;
        out += line + "\r\n";
    }
    // Drops the line break after the last line. The test is needed because size() - 2 would wrap
    // round on an empty text.
    if (!out.empty())
        out.resize(out.size() - 2);
    return out;
}

TerminationOrderForm::TerminationOrderForm(const std::filesystem::path& firm, const Date& today, const std::string& egn,
                                           const std::vector<MonthLine>& lines, bool wordOutput)
    : m_firm(firm), m_today(today), m_egn(egn), m_word(wordOutput)
{
    const std::filesystem::path file = paths::resolve(firm, TerminationSettingsFile);
    if (std::filesystem::exists(file)) {
        const SettingsFile s = SettingsFile::read(file);
        Combo1 = static_cast<int>(s.number("ZapUvoWd", 1));
        // With number 7 stored, another person is offered 8 and an empty Text5, while the same
        // person sees 7 and the stored text again.
        const bool other = text::trim(s.text("ZapUvoEg")) != text::trim(egn);
        Text1 = nextNumber(s, "ZapUvoNo", other);
        Text2 = s.date("ZapUvoND", today);
        Text3 = s.text("ZapUvoKt");
        Text4 = s.date("ZapUvoDV", today);
        Text5 = other ? std::string() : s.text("ZapUvoOb");
        Text6 = s.text("ZapUvoPr");
        // Stored dates are reused only on the day they were confirmed, so a series of orders made
        // in one day shares them; on a later day both start from today.
        if (s.date("ZapUvoDt") != today) {
            Text2 = today;
            Text4 = today;
        }
    } else {
        Text1 = "1";
        Text2 = today;
        Text3 = "чл.325 т.1 от Кодекса на труда";
        Text4 = today;
        Text5 = " ";
        Text6 = " ";
    }
    // Comes after both branches because compensations found in the current month replace the
    // stored or initial text.
    const std::string month = compensations(lines);
    if (!month.empty())
        Text5 = month;
}

void TerminationOrderForm::confirm()
{
    const std::filesystem::path file = paths::resolve(m_firm, TerminationSettingsFile);
    SettingsFile s = SettingsFile::read(file);
    s.set("ZapUvoNo", Text1);
    s.set("ZapUvoND", Text2);
    s.set("ZapUvoKt", Text3);
    s.set("ZapUvoDV", Text4);
    s.set("ZapUvoOb", Text5);
    s.set("ZapUvoPr", Text6);
    // The person and the day are what the constructor compares at the next opening; without them
    // it could not tell a repeated order from a new one.
    s.set("ZapUvoEg", m_egn);
    s.set("ZapUvoDt", m_today);
    s.set("ZapUvoWd", static_cast<double>(m_word ? Combo1 : 0));
    s.write(file);
    lRet = true;
}

Controls TerminationOrderForm::controls() const
{
    return {{"Text1", Text1}, {"Text2", Text2}, {"Text3", Text3}, {"Text4", Text4},
            {"Text5", Text5}, {"Text6", Text6}, {"Combo1", Combo1Text}};
}

// Goes to the day after the end date and then one month back. An end on 31.12.2023 leads to
// 01.01.2024 and so to 01.12.2023; an end on 30.03.2024 leads to 31.03 and, as February is
// shorter, to 29.02.2024. An empty end date gives an empty result.
Date noticeFrom(const Date& endDate)
{
    if (endDate.isEmpty())
        return {};
    const Date next = endDate.addDays(1);
    int year = next.year();
    int month = static_cast<int>(next.month()) - 1;
    // January has to become December of the year before, as month 0 forms no date.
    if (month == 0) {
        month = 12;
        --year;
    }
    const int last = calendar::MaxDayM(month, year);
    const unsigned day = std::min<unsigned>(next.day(), static_cast<unsigned>(last));
    return Date::fromYmd(year, static_cast<unsigned>(month), day).value_or(Date());
}

const std::vector<std::string>& NoticeForm::terms()
{
    static const std::vector<std::string> v = {"едномесечния", "двумесечния", "тримесечния"};
    return v;
}

NoticeForm::NoticeForm(const std::filesystem::path& firm, const Date& today, bool employerNotice, const Date& endDate,
                       bool woman)
    : employer(employerNotice), m_firm(firm)
{
    const SettingsFile s = SettingsFile::read(paths::resolve(firm, employer ? EmployerNoticeFile : EmployeeNoticeFile));
    const std::string first = employer ? "чл.328 ал.1 т. от КТ" : "чл.326 ал.1 и ал.2 от КТ";
    Text1 = today;
    // The initial basis depends on who gives the notice and serves only while the file has no
    // cOsn. The text is padded to 40 characters for the dialog, and confirm trims it again before
    // storing.
    Text2 = text::padRight(s.contains("cOsn") ? s.text("cOsn") : first, 40);
    Text3 = noticeFrom(endDate);
    check1Enabled = woman;
}

void NoticeForm::confirm()
{
    // The employer's and the employee's notice keep their basis in separate files, so confirming
    // one leaves the other's text alone.
    const std::filesystem::path file = paths::resolve(m_firm, employer ? EmployerNoticeFile : EmployeeNoticeFile);
    SettingsFile s = SettingsFile::read(file);
    s.set("cOsn", std::string(text::trim(Text2)));
    s.write(file);
    lRet = true;
}

Controls NoticeForm::controls() const
{
    return {{"Text1", Text1},
            {"Text2", Text2},
            {"Text3", Text3},
            {"Combo1", Combo1 >= 1 && Combo1 <= 3 ? terms()[static_cast<std::size_t>(Combo1 - 1)] : std::string()},
            {"Check1", Check1},
            {"Combo2", Combo2Text}};
}

LeaveOrderOpening leaveOrderOpening(const frame::ZFormc& z, bool wordOutput)
{
    LeaveOrderOpening in;
    in.firm = z.firmFolder;
    in.today = Date::today();
    in.egn = std::string(text::trim(z.Egn));
    in.wordOutput = wordOutput;
    if (z.oOb) {
        in.year = z.oOb->CurGod;
        in.month = z.oOb->CurMes;
        in.boss = std::string(text::trim(z.oOb->Boss));
        in.vidBos = std::string(text::trim(z.oOb->VidBos));
        in.firmName = std::string(text::trim(z.oOb->FirmNm));
        in.listGP = z.oOb->TablS("GP");
        in.listMG = z.oOb->TablS("MG");
        in.listN4 = z.oOb->TablS("N4");
    }
    if (z.wzPerson)
        for (const data::Record& p : *z.wzPerson) {
            // A row is left out only when both the position name and zpDlag are empty; one of them
            // is enough to be offered as a substitute.
            if (frame::trimmedOf(p, "zdIme").empty() && frame::trimmedOf(p, "zpDlag").empty())
                continue; // without a position of the list
            in.substitutes.push_back({frame::trimmedOf(p, "zkName") + " " + frame::trimmedOf(p, "zkTate") + " " +
                                          frame::trimmedOf(p, "zkFamil"),
                                      frame::trimmedOf(p, "zdIme")});
        }
    // The order matters beyond display: the form stores the chosen substitute as a position in
    // this sorted list.
    std::stable_sort(in.substitutes.begin(), in.substitutes.end(),
                     [](const Substitute& a, const Substitute& b) { return a.name < b.name; });
    in.lines = monthLines(z);
    if (z.oSm)
        in.GOtpDopal = z.oSm->GOtpDopal;
    const std::filesystem::path firm = z.firmFolder;
    // Needs the year and month set from oOb above. The function below captures the folder, period
    // and day text by value, so it does not depend on z after this call returns.
    const calendar::FirmPeriod period = calendar::FirmPeriod::of(in.year, in.month);
    const std::string loaded = z.oKal ? z.oKal->VidDen : std::string();
    in.workingDays = [firm, period, loaded](const Date& a, const Date& b) {
        return calendar::FRDnNoKal(firm, period, loaded, a, b);
    };
    return in;
}

const std::vector<std::string>& LeaveOrderForm::requestKinds()
{
    static const std::vector<std::string> v = {"Молба за отпуск", "Заявление заотпуск"};
    return v;
}

LeaveOrderForm::LeaveOrderForm(const LeaveOrderOpening& in) : m_in(in)
{
    // This dotted line stays for filling in by hand unless a leave of the GP list replaces it
    // below.
    GPO1 = "- За периода от: ................. г. до: ................. г. - ....дни платен годишен отпуск за "
           "......... г.";
    const std::string addressee = "До " + in.boss + " " + in.vidBos + " на " + in.firmName;
    const std::filesystem::path file = paths::resolve(in.firm, LeaveOrderFile);
    if (std::filesystem::exists(file)) {
        const SettingsFile s = SettingsFile::read(file);
        // Kept apart from Text1, which may already be raised, so that confirm can put the old
        // number back.
        ZapNo = std::atof(std::string(text::trim(s.text("ZapOtpNo", "1"))).c_str());
        const bool other = text::trim(s.text("ZapOtpEg")) != in.egn;
        Text1 = nextNumber(s, "ZapOtpNo", other);
        Text2 = s.date("ZapOtpND", in.today);
        Text3 = s.text("ZapOtpKt");
        Text4 = s.date("ZapOtpDV", in.today);
        Combo1 = other ? 0 : static_cast<int>(s.number("ZapOtpZm", 0));
        if (s.date("ZapOtpDt") != in.today) {
            Text2 = in.today;
            Text4 = in.today;
        }
        // A file without an addressee gets the one composed from the firm's data; otherwise the
        // stored text wins, even if the firm's data have changed since.
        if (!s.contains("ZapOtpDo")) {
            Text6 = addressee;
            Text5 = in.today;
            Check1 = false;
        } else {
            Text6 = s.text("ZapOtpDo");
            Text5 = s.date("ZapOtpDP", in.today);
            Check1 = s.logical("ZapOtpCk");
            // The request date survives a change of day for the same person only.
            if (Text5 != in.today && other)
                Text5 = in.today;
        }
        Combo4 = static_cast<int>(s.number("ZapOtpMZ", 1));
        if (Combo4 < 1 || Combo4 > 2)
            Combo4 = 1;
    } else {
        Text1 = "1";
        Text2 = in.today;
        Text3 = "чл.155 от Кодекса на труда";
        Text4 = in.today;
        Text6 = addressee;
        Text5 = in.today;
    }
    // The list may have become shorter since the position was stored; 0 means no substitute.
    Combo1 = std::clamp(Combo1, 0, static_cast<int>(in.substitutes.size()));
    // From November on the schedule is for the coming year: November 2024 gives 2025, October 2024
    // still 2024.
    const int schedule = in.month >= 11 ? in.year + 1 : in.year;
    GrafGod = std::to_string(schedule);
    int gp = 0, mg = 0;
    for (const MonthLine& l : in.lines) {
        // These two kinds are paid out as compensation in a termination and are no leave taken, so
        // they are passed over before the lists are tried.
        if (l.vid == "014" || l.vid == "024")
            continue;
        const bool isGP = inList(in.listGP, l.vid), isMG = inList(in.listMG, l.vid);
        if (!isGP && !isMG && !inList(in.listN4, l.vid))
            continue;
        const int days = in.workingDays ? in.workingDays(l.from, l.to) : 0;
        leaves.push_back({l.name, l.from, l.to, days});
        // The leave is already in the list to choose from; only the schedule lines are limited to
        // leaves that start in the schedule year or later.
        if (l.from.isEmpty() || l.from.year() < schedule)
            continue;
        const std::string period = "- За периода от: " + l.from.toText() + " г. до: " + l.to.toText() + " г. - " +
                                   std::to_string(days) + " дни платен годишен отпуск за ";
        if (isGP) {
            if (gp < 2) {
                std::string line = period + GrafGod + " г.";
                // The additional days are mentioned once, in the first line, and only when the
                // leave is longer than they are: with 5 additional days a leave of 20 names them,
                // a leave of 5 does not.
                if (gp == 0 && in.GOtpDopal > 0 && days > in.GOtpDopal)
                    line += " (в това число " + fixedText(in.GOtpDopal, 0, 0) + " дни допълнителен платен отпуск)";
                (gp == 0 ? GPO1 : GPO2) = line;
                GrafObsto += days;
            }
            ++gp;
        } else if (isMG) {
            if (mg < 2)
                (mg == 0 ? GPOMG1 : GPOMG2) = period + fixedText(l.ownYear, 0, 0) + " г.";
            GrafObsto += days;
            ++mg;
        }
    }
    // Sorting has to precede chooseLeave, which takes a row of the sorted list. A single leave is
    // chosen at once; with several, Vid, Ot, Do and Dni wait for the user's choice.
    std::stable_sort(leaves.begin(), leaves.end(), [](const Leave& a, const Leave& b) { return a.from < b.from; });
    if (leaves.size() == 1)
        chooseLeave(0);
}

// The row counts from 0 while Combo2 counts from 1. A row past the end changes nothing, so an
// earlier choice remains.
void LeaveOrderForm::chooseLeave(std::size_t row)
{
    if (row >= leaves.size())
        return;
    const Leave& l = leaves[row];
    Combo2 = static_cast<int>(row) + 1;
    Vid = l.name;
    Ot = l.from.toText();
    Do = l.to.toText();
    Dni = std::to_string(l.days);
}

// The comparison ignores case, and a variant name containing both words gets the first caption.
// Other names give an empty one.
std::string LeaveOrderForm::requestCaption(const std::string& variant)
{
    const std::string up = text::toUpper(variant);
    if (up.find("УТВЪРДЕН") != std::string::npos)
        return "Утвърден на";
    if (up.find("ПОКАНА") != std::string::npos)
        return "Заявка до";
    return {};
}

void LeaveOrderForm::confirm()
{
    // The position is looked up only here, so controls() has to be called after confirm() for Dlag
    // to match the chosen substitute.
    Dlag = Combo1 >= 1 && Combo1 <= static_cast<int>(m_in.substitutes.size())
               ? m_in.substitutes[static_cast<std::size_t>(Combo1 - 1)].position
               : std::string();
    const std::filesystem::path file = paths::resolve(m_in.firm, LeaveOrderFile);
    SettingsFile s = SettingsFile::read(file);
    // Provisional: a non-standard variant puts ZapNo back further down. With 7 stored and 8 shown
    // for another person, such a document stores 7 again, and 8 stays free for the next person. An
    // empty variant text counts as standard.
    s.set("ZapOtpNo", Text1);
    s.set("ZapOtpND", Text2);
    s.set("ZapOtpKt", Text3);
    s.set("ZapOtpDV", Text4);
    s.set("ZapOtpZm", static_cast<double>(Combo1));
    s.set("ZapOtpEg", m_in.egn);
    s.set("ZapOtpDt", m_in.today);
    s.set("ZapOtpDo", std::string(text::trim(Text6)));
    s.set("ZapOtpDP", Text5);
    s.set("ZapOtpCk", Check1);
    s.set("ZapOtpMZ", static_cast<double>(Combo4));
    // A document from a variant other than the standard one takes no number.
    if (!text::trim(Combo3Text).empty() && text::toUpper(Combo3Text).find("СТАНДАРТЕН") == std::string::npos)
        s.set("ZapOtpNo", fixedText(ZapNo, 0, 0));
    s.write(file);
    lRet = true;
}

Controls LeaveOrderForm::controls() const
{
    return {{"Text1", Text1}, {"Text2", Text2},
            {"Text3", Text3}, {"Text4", Text4},
            {"Text5", Text5}, {"Text6", Text6},
            {"Check1", Check1}, {"Combo3", Combo3Text},
            {"Vid", Vid},     {"Ot", Ot},
            {"Do", Do},       {"Dni", Dni},
            {"Dlag", Dlag},   {"GPO1", GPO1},
            {"GPO2", GPO2},   {"GPOMG1", GPOMG1},
            {"GPOMG2", GPOMG2}, {"GrafGod", GrafGod},
            {"GrafObsto", GrafObsto}};
}

} // namespace kb::personnel
