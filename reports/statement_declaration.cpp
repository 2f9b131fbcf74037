/*
 * Turns a person's annual rows into the table of months for the unemployment statement and fills
 * the report variables around it. DeklBezr collects the rows with their surrounding data; scanDekl
 * sorts and condenses them into months and may ask whether to go on when too few are found. Its
 * result supplies defaults for the input dialog. Only after the dialog is confirmed are the
 * entries remembered in the firm's settings file and the cursor, variables and layout set on the
 * run. Each early exit returns an empty name, and lIzbor is cleared when the user stops or no
 * dialog is available.
 */
#include "reports/statement_declaration.h"

#include <algorithm>
#include <map>

#include "calendar/zapfnc.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/excel.h"
#include "reports/payslips.h"
#include "reports/report_services.h"
#include "reports/word_output.h"

namespace kb::reports {

using data::Value;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// The match is on the exact two-character text, so callers must pass it trimmed; rows of other
// kinds never open or fill a month in the scan.
bool insuredKind(const std::string& v)
{
    return v == "01" || v == "02" || v == "03" || v == "04" || v == "08" || v == "10";
}

} // namespace

// The rows come by value because the scan reorders them; DeklBezr keeps a pointer into its own
// vector across this call and relies on that.
DeklTable scanDekl(std::vector<DeklRow> rows, int year, const std::vector<std::string>& monthNames,
                   frame::Prompter& prompter)
{
    DeklTable t;
    const std::size_t size = year < 2007 ? 16 : 9;
    t.months.resize(size);
    // Year * 12 + month puts months on one scale across the new year: January 2007 is 24085 and
    // December 2006 is 24084. Newest comes first, and within a month the higher vidOsig.
    std::stable_sort(rows.begin(), rows.end(), [](const DeklRow& a, const DeklRow& b) {
        const int pa = a.zaGod * 12 + a.zaMes, pb = b.zaGod * 12 + b.zaMes;
        return pa != pb ? pa > pb : a.vidOsig > b.vidOsig;
    });
    bool collecting = false;
    int last = -1;
    std::size_t at = 0;
    for (const DeklRow& r : rows) {
        if (!insuredKind(r.vidOsig))
            continue;
        // Months newer than the most recent leaving date are passed over. Once a row with such a
        // date is met, later rows count with or without one; if no row has it, nothing is
        // collected and found stays 0.
        if (!collecting && r.dataNap.isEmpty())
            continue;
        collecting = true;
        const int period = r.zaGod * 12 + r.zaMes;
        // Rows of one month share a slot, so the index moves only when the period changes. The
        // size test comes before the count, which keeps found within the table even when older
        // months follow.
        if (period != last) {
            if (last != -1)
                ++at;
            if (at >= size)
                break;
            last = period;
            ++t.found;
        }
        DeklMonth& m = t.months[at];
        if (!r.dataNap.isEmpty()) {
            t.leaveFound = true;
            t.firstFree = r.dataNap.addDays(1);
            t.workingTime = r.rabVrem;
            t.position = r.position;
            t.nkid = r.lNkid;
        }
        const std::string name = r.zaMes >= 1 && r.zaMes <= 12 ? monthNames[static_cast<std::size_t>(r.zaMes - 1)] : "";
        m.Col1 = std::string(text::trim(name)) + " " + std::to_string(r.zaGod);
        // Parallel rows of one month cover the same calendar days, so the days take the maximum
        // while income is added: 20 and 21 days with incomes 500 and 300 give 21 days and 800.
        m.Col2 = std::max(m.Col2, r.rbDnMs);
        m.Col3 = std::max(m.Col3, r.otDnMs + r.noiDays);
        m.Col5 += r.income;
        // The padding matters for the later text sort: " 9" comes before "10", while an unpadded
        // "9" would come after it.
        m.Col6 = text::padLeft(std::to_string(r.zaMes), 2);
        m.Col7 = std::to_string(r.zaGod);
        if (year >= 2007 && r.unpaidDays > 0) {
            // Unpaid leave beyond 30 days in the year is uninsured.
            double earlier = 0;
            bool hasEarlier = false;
            // The sum runs over the whole sorted list, not just the collected months, because the
            // earlier months of the year lie further on and have not been reached yet.
            for (const DeklRow& o : rows)
                if (o.zaGod == r.zaGod && o.zaMes < r.zaMes) {
                    hasEarlier = true;
                    earlier += o.unpaidDays;
                }
            if (hasEarlier && earlier + r.unpaidDays > 30) {
                // With 25 days earlier and 10 now, 5 pass the limit and go to Col4; with 35
                // earlier, all 10 do.
                m.Col4 = earlier > 30 ? r.unpaidDays : earlier + r.unpaidDays - 30;
                m.Col3 -= m.Col4;
            }
            // The unpaid days within the limit earn the minimum wage per working day: wage 180, 20
            // working days and 5 such days add 45. The test guards the division when the month has
            // no working days.
            if (m.Col2 != 0)
                m.Col5 += r.minWage / m.Col2 * std::max(0.0, r.unpaidDays - m.Col4);
        }
    }
    double u1 = 0, u = 0, s = 0;
    bool longPeriod = false;
    // Before 2007, Col4 is the working days left after Col3. u1 holds the newest month's figure, u
    // the sum over the nine newest, and s the Col3 days of the seven older ones. A positive
    // remainder in the second to ninth month calls for the full 16 months.
    if (year < 2007) {
        for (std::size_t i = 0; i < t.months.size(); ++i) {
            DeklMonth& m = t.months[i];
            m.Col4 = m.Col2 - m.Col3;
            if (i == 0)
                u1 = m.Col4;
            if (i < 9)
                u += m.Col4;
            else
                s += m.Col3;
            if (i >= 1 && i < 9 && m.Col4 > 0)
                longPeriod = true;
        }
    }
    const frame::Answer no = frame::Answer::No;
    if (!longPeriod) {
        // Answering Yes keeps the incomplete table, with nBrN at 0 and lBaz false; answering No
        // makes the caller stop without a layout.
        if (t.found < 9) {
            if (prompter.ask(t.leaveFound ? AskDekl9 : AskDeklNoLeave, no, frame::Icon::Question,
                             frame::TitleAttention) == no) {
                t.declined = true;
                return t;
            }
        } else {
            t.nBrN = 1;
            t.months.resize(9);
            // The first free day is the 1st exactly when leaving fell on a month's last day, and
            // then lBaz stays false. From 2007 on, s and u1 are both 0, so the day alone decides.
            t.lBaz = !t.firstFree.isEmpty() && t.firstFree.day() != 1 && s >= u1;
        }
    } else if (t.found < 16) {
        if (prompter.ask(AskDekl16, no, frame::Icon::Question, frame::TitleAttention) == no) {
            t.declined = true;
            return t;
        }
    } else {
        t.lBaz = s >= u;
        t.nBrN = 1;
    }
    return t;
}

std::string DeklBezr(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Служебна бележка";
    const auto& dialog = reportServices().frmDekl;
    if (!dialog) {
        z.prompter().message(notBuiltMessage(31), frame::Icon::Information);
        run.lIzbor = false;
        return {};
    }
    const std::string egn(text::trimRight(z.Egn));
    const std::optional<std::size_t> at = employmentRow(z, z.Egn, z.Par);
    if (egn.empty() || !at)
        return {};
    const frame::ZPbl& ob = *z.oOb;
    const data::Record& person = (*z.wzPerson)[*at];
    std::map<std::string, std::string> positions;
    for (const data::Record& d : firmCursor(z, "zDlagnos"))
        positions[std::string(text::trim(textOf(d, "zdKod")))] = trimmedOf(d, "zdIme");
    // The key is year and month without padding, as "2007/3", so that it equals the one built from
    // whole numbers below. The first calendar row of a month wins, and a month without one gives a
    // wage of 0.
    std::map<std::string, double> minWage;
    for (const data::Record& k : firmCursor(z, "zKalen"))
        minWage.emplace(trimmedOf(k, "God") + "/" + trimmedOf(k, "Mes"), numericOf(k, "KMinZap"));
    // SeekKod counts from 1, with no positive value for an unknown code, hence the test before the
    // shift to the zero-based Ots.
    const auto isAbsence = [&z](std::string_view code) {
        const int k = z.oN->SeekKod(code);
        return k > 0 && z.oN->Ots[static_cast<std::size_t>(k - 1)];
    };
    std::vector<DeklRow> rows;
    for (const data::Record& a : firmCursor(z, "zDodGod")) {
        if (text::trimRight(textOf(a, "Egn")) != egn || (numericOf(a, "Nach") <= 0 && numericOf(a, "Udrag") <= 0))
            continue;
        // A row whose position code is not in the firm's list is dropped entirely, its days and
        // income included.
        const auto pos = positions.find(trimmedOf(a, "Dlag"));
        if (pos == positions.end())
            continue;
        DeklRow r;
        r.zaGod = wholeNumberOf(a, "ZaGod");
        r.zaMes = wholeNumberOf(a, "ZaMes");
        r.vidOsig = trimmedOf(a, "VidOsig");
        r.dataNap = dateOf(a, "DataNap");
        r.rabVrem = numericOf(a, "RabVrem");
        r.position = pos->second;
        r.lNkid = trimmedOf(a, "LNkid");
        r.rbDnMs = numericOf(a, "RbDnMs");
        r.otDnMs = numericOf(a, "OtDnMs");
        r.noiDays = calendar::fSumPerDn(ob.AllNoi, "", a, isAbsence);
        // The source of the income depends on the year the row is for, not the current year, so
        // one table can mix them: a 2003 row takes GodOsg, a 2005 row KzoOb plus KzoBb, a 2007 row
        // KzoOb alone.
        r.income = r.zaGod < 2004   ? numericOf(a, "GodOsg")
                   : r.zaGod < 2007 ? numericOf(a, "KzoOb") + numericOf(a, "KzoBb")
                                    : numericOf(a, "KzoOb");
        r.unpaidDays = calendar::fSumPerDn("030,031,", "", a, isAbsence);
        r.minWage = minWage.count(std::to_string(r.zaGod) + "/" + std::to_string(r.zaMes))
                        ? minWage[std::to_string(r.zaGod) + "/" + std::to_string(r.zaMes)]
                        : 0;
        rows.push_back(r);
    }
    if (rows.empty())
        return {};
    // The rows are known not to be empty here, so the result can be dereferenced. Among rows of
    // the same month the first one is taken.
    const DeklRow* newest = &*std::max_element(rows.begin(), rows.end(), [](const DeklRow& a, const DeklRow& b) {
        return a.zaGod * 12 + a.zaMes < b.zaGod * 12 + b.zaMes;
    });
    // These messages only advise, and the work goes on. When the data reaches the current month,
    // the leaving date is compared with the person's record; otherwise the advice is to accumulate
    // first.
    if (newest->zaGod == ob.CurGod && newest->zaMes == ob.CurMes) {
        const Date nap = dateOf(person, "zpDataNap");
        if (!nap.isEmpty() && nap != newest->dataNap)
            z.prompter().message(MsgDeklChanged, frame::Icon::Information, frame::TitleAttention);
    } else {
        z.prompter().message(MsgDeklAccumulate, frame::Icon::Information, frame::TitleAttention);
    }
    std::vector<std::string> names(ob.Mesec.begin(), ob.Mesec.end());
    DeklTable t = scanDekl(rows, ob.CurGod, names, z.prompter());
    if (t.declined) {
        run.lIzbor = false; // declined: no layout and nothing more said
        return {};
    }

    // The dialog's defaults: the remembered ones, else those of the era.
    const std::filesystem::path mem = z.firmFolder / "DEK_BEZR.MEM";
    const SettingsFile saved = SettingsFile::read(mem);
    DeklInputs in;
    in.numberDate = ob.now().date;
    in.workingTime = "8.00";
    in.position = t.position.empty() ? newest->position : t.position;
    in.nkid = t.nkid.empty() ? std::string(4, ' ') : t.nkid;
    in.nkp = std::string(8, ' ');
    // From 2007 an eight-character position code serves as the nkp value, and the name from the
    // person's record then replaces the one found by the scan.
    if (ob.CurGod >= 2007 && trimmedOf(person, "zpDlag").size() == 8) {
        in.nkp = trimmedOf(person, "zpDlag");
        in.position = trimmedOf(person, "zdIme");
    }
    const bool era2007 = ob.CurGod >= 2007;
    in.town = saved.text("DeklGrad", era2007 ? ob.FirmGr : std::string(30, ' '));
    in.statutoryTime = saved.text("DeklVrem", "8.00");
    in.article = saved.text("DeklClen", "    ");
    in.paragraph = saved.text("DeklAlin", "    ");
    in.item = saved.text("DeklTocka", "    ");
    in.law = saved.text("DeklKodeks", "Кодекса на труда");
    in.preparer = saved.text("DeklIzg", std::string(45, ' '));
    in.phone = saved.text("DeklTel", era2007 ? ob.Telefon : std::string(10, ' '));
    in.leaving = t.firstFree;
    if (!t.firstFree.isEmpty()) {
        const auto ymd = t.firstFree.ymd();
        const auto last = std::chrono::year_month_day_last(ymd.year(), std::chrono::month_day_last(ymd.month()));
        in.from = t.firstFree;
        // The proposed span is as long as the month it starts in: from 1 April it ends on 30
        // April, from 15 April on 14 May.
        in.to = t.firstFree.addDays(static_cast<long>(static_cast<unsigned>(last.day())) - 1);
    }
    if (run.nEx_Wd == Output::Document)
        in.variants = wordVariants(z.firmFolder, "report\\DeklBezr07");
    const std::optional<DeklInputs> got = dialog(z, in);
    if (!got) {
        run.lIzbor = false;
        return {};
    }
    // Saving starts from what was read and happens only after confirmation, so a cancelled dialog
    // leaves the remembered defaults as they were.
    SettingsFile keep = saved;
    keep.set("DeklGrad", got->town);
    keep.set("DeklVrem", got->statutoryTime);
    keep.set("DeklClen", got->article);
    keep.set("DeklAlin", got->paragraph);
    keep.set("DeklTocka", got->item);
    keep.set("DeklKodeks", got->law);
    keep.set("DeklIzg", got->preparer);
    keep.set("DeklTel", got->phone);
    keep.write(mem);

    using dbf::FieldDef;
    data::Cursor crDekl("crDekl", data::makeFields({FieldDef::C("Col1", 20), FieldDef::N("Col2", 2, 0),
                                                    FieldDef::N("Col3", 2, 0), FieldDef::N("Col4", 2, 0),
                                                    FieldDef::N("Col5", 11, 2), FieldDef::C("Col6", 2),
                                                    FieldDef::C("Col7", 4)}));
    // The table is newest first, but the document runs from oldest to newest. Slots that were
    // never filled have empty texts, so they sort to the top as zero rows.
    std::vector<DeklMonth> ordered = t.months;
    std::stable_sort(ordered.begin(), ordered.end(), [](const DeklMonth& a, const DeklMonth& b) {
        return std::tie(a.Col7, a.Col6) < std::tie(b.Col7, b.Col6);
    });
    for (const DeklMonth& m : ordered) {
        data::Record& r = crDekl.append();
        r.set("Col1", m.Col1);
        r.set("Col2", m.Col2);
        r.set("Col3", m.Col3);
        r.set("Col4", m.Col4);
        r.set("Col5", m.Col5);
        r.set("Col6", m.Col6);
        r.set("Col7", m.Col7);
    }
    auto trimmed = [](const std::string& s) { return std::string(text::trim(s)); };
    // Paragraph and item appear only when filled: 5, blank and 2 give "чл. 5 т. 2".
    std::string cl = "чл. " + trimmed(got->article);
    if (!trimmed(got->paragraph).empty())
        cl += " ал. " + trimmed(got->paragraph);
    if (!trimmed(got->item).empty())
        cl += " т. " + trimmed(got->item);
    run.vars.set("cRU", std::string("    1. В колона 5 са вписани изплатените или начислини възнаграждения на лицето, "
                                    "върху ") +
                            "които са внесени или дължими осигурителни вноски за последните 9 (девет )месеца до " +
                            "прекратяване на правоотношението, през които лицето е подлежало на задължително " +
                            "осгуряване за всички осигурени социални рискове:");
    run.vars.set("cDeklIme", fullName(person));
    run.vars.set("cDeklEgn", egn);
    run.wordVariant = got->variant;
    run.vars.set("cDeklNom", got->number);
    run.vars.set("cDeklDat", Value(got->numberDate));
    run.vars.set("cDeklVrem", got->workingTime);
    run.vars.set("cDeklDlag", trimmed(got->position));
    run.vars.set("cDekllNkid", got->nkid);
    run.vars.set("cDeklNkp", got->nkp);
    run.vars.set("cDeklOt", Value(got->from));
    run.vars.set("cDeklDo", Value(got->to));
    run.vars.set("dDataDec", Value(got->leaving));
    run.vars.set("DeklGrad", got->town);
    run.vars.set("DeklVrem", got->statutoryTime);
    run.vars.set("DeklKodeks", got->law);
    run.vars.set("DeklIzg", got->preparer);
    run.vars.set("DeklTel", got->phone);
    run.vars.set("cDeklCl", cl);
    run.vars.set("nBrN", static_cast<double>(t.nBrN));
    run.vars.set("lBaz", t.lBaz);
    run.vars.set("nBezr", 0.0);
    run.vars.set("nDni", 0.0);
    run.cursor = std::make_shared<data::Cursor>(std::move(crDekl));
    run.cRep = ob.CurGod <= 2005 ? "report\\DeklBezr" : ob.CurGod == 2006 ? "report\\DeklBezr06" : "report\\DeklBezr07";
    return run.cRep;
}

} // namespace kb::reports
