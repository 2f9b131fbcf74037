/*
 * Runs the declarations as a month operation: the options dialog feeds the run, and the run's
 * result feeds the error and person lists, the result dialog, the cover letter and the declaration
 * 6 file. The row builders turn records and firm data into rows for named layouts and show nothing
 * themselves; the registered handler passes their rows to one preview function. What the user
 * ticks in the result dialog decides which of the later outputs are made.
 */
#include "declarations/ui/declaration_ops.h"

#include "declarations/declaration_run.h"
#include "declarations/spis_d1.h"
#include "frame/record_text.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "declarations/ui/frm_ng2005.h"
#include "declarations/ui/frm_noi.h"
#include "frame/producer_id.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "payroll/obst_sum.h"

#include <QCheckBox>

#include <cstdio>

namespace kb::declarations::ui {

namespace {

// An empty result means the dialog was left without being accepted, which the run receives in
// place of options.
std::optional<DeclarationOptions> askOptions(frame::ZFormc& z, QWidget* parent)
{
    FrmNG2005 dlg(z, false, false, parent);
    dlg.ZaGod = z.oOb->CurGod;
    dlg.initList();
    dlg.initDialog();
    dlg.exec();
    if (!dlg.lRet)
        return std::nullopt;
    DeclarationOptions o;
    o.payDate = dlg.date();
    // The list position counts from 0 and the kind from 1, so the first entry gives kind 1.
    o.payKind = dlg.kindPosition() + 1;
    o.onlyD6 = dlg.onlyD6();
    o.artDodKor = dlg.art49();
    o.monthDeclared = dlg.DelMes;
    // Correction, individual and chosen persons are read only when the month is already declared
    // and more than declaration 6 is wanted; otherwise they keep their defaults. Erasure (8) wins
    // over correction (1), and neither gives 0.
    if (dlg.DelMes && !o.onlyD6) {
        o.kor = dlg.erasure() ? 8 : dlg.correction() ? 1 : 0;
        o.individual = dlg.individual();
        o.chosen = dlg.chosen();
    }
    return o;
}

} // namespace

report::RowList errorListRows(const data::Cursor& infoErr)
{
    std::vector<const data::Record*> sorted;
    for (const data::Record& r : infoErr)
        sorted.push_back(&r);
    // Sorts by Zveno, then by Egn within it. Both are compared as trimmed text, so padding does
    // not matter, and the stable sort keeps the cursor's order for records with equal keys. Only
    // pointers move; the cursor itself is left as it was.
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record* a, const data::Record* b) {
        return std::pair(frame::trimmedOf(*a, "Zveno"), frame::trimmedOf(*a, "Egn")) <
               std::pair(frame::trimmedOf(*b, "Zveno"), frame::trimmedOf(*b, "Egn"));
    });
    std::vector<data::Record> rows;
    for (const data::Record* r : sorted)
        rows.push_back(*r);
    return layoutRows(rows);
}

// The declared year is tested first, and the payment year matters only after 2006. For example,
// 2013 paid in 2013 gives PrPis07, but 2013 paid in 2014 gives PrPis14.
std::string coverLetterLayout(int year, int payYear)
{
    if (year <= 2005)
        return "PrPismo";
    if (year == 2006)
        return "PrPis06";
    return year <= 2013 && payYear <= 2013 ? "PrPis07" : "PrPis14";
}

// With `program` there is one row per record, possibly none; with null there is exactly one row,
// filled from the firm's data. Both ways set the same field names, so a layout can be used with
// either.
report::RowList coverLetterRows(const frame::ZFormc& z, const std::vector<data::Record>* program)
{
    const frame::ZPbl& ob = *z.oOb;
    report::RowList rows;
    auto put = [](expr::FieldMap& r, const char* name, const std::string& value, std::size_t width) {
        r.set(name, data::Value(text::left(value, width)));
    };
    static constexpr std::pair<const char*, std::size_t> Fields[] = {
        {"AdrR", 50}, {"TelR", 20}, {"Naim", 50}, {"Nasel", 25}, {"PkR", 4},   {"AdrCor", 50},
        {"ElAdr", 50}, {"NomRus", 15}, {"Buls", 13}, {"EgnS", 10}, {"Gsm", 20}};
    if (program) {
        for (const data::Record& e : *program) {
            expr::FieldMap& r = rows.rows.emplace_back();
            for (const auto& [name, width] : Fields) {
                std::string v;
                // A field the record lacks is still set, as empty text, so that every row has the
                // full set of names.
                if (e.has(name)) {
                    const data::Value& x = e[name];
                    if (x.isNumber()) {
                        char buf[32];
                        // Numbers are printed without decimals, so a postal code stored as 1000.0
                        // becomes "1000".
                        std::snprintf(buf, sizeof buf, "%.0f", x.asNumber());
                        v = buf;
                    } else {
                        v = frame::trimmedOf(e, name);
                    }
                }
                put(r, name, v, width);
            }
        }
    } else {
        expr::FieldMap& r = rows.rows.emplace_back();
        put(r, "AdrR", ob.FirmAdr, 50);
        put(r, "TelR", ob.Telefon, 20);
        put(r, "Naim", ob.FirmNm, 50);
        put(r, "Nasel", ob.FirmGr, 25);
        put(r, "PkR", ob.PostKod, 4);
        put(r, "AdrCor", ob.FirmAdr, 50);
        put(r, "ElAdr", ob.eMail, 50);
        put(r, "NomRus", ob.DanTDD, 15);
        put(r, "Buls", ob.Bulstat, 13);
        put(r, "EgnS", "", 10);
        put(r, "Gsm", "", 20);
    }
    // The settings file is optional: if reading throws, `mem` stays empty and the three U fields
    // get their empty default.
    SettingsFile mem;
    try {
        mem = SettingsFile::read(z.firmFolder / "PPIS07.MEM");
    } catch (const std::exception&) {
    }
    // The range test guards the index into Mesec, which counts from 0: month 6 reads element 5. A
    // month outside 1 to 12 leaves the name empty and the period shows just the year.
    const std::string month = ob.CurMes >= 1 && ob.CurMes <= 12 ? std::string(text::trim(ob.Mesec[ob.CurMes - 1])) : "";
    for (expr::FieldMap& r : rows.rows) {
        for (int i = 1; i <= 3; ++i)
            r.set("U" + std::to_string(i), data::Value(mem.text("cPrPis_U" + std::to_string(i), "")));
        r.set("Period", data::Value(month + " " + std::to_string(ob.CurGod) + " г."));
    }
    return rows;
}

report::RowList d6PrintoutRows(const std::vector<D6PrintLine>& lines)
{
    report::RowList rows;
    int grp = 0;
    for (const D6PrintLine& l : lines) {
        expr::FieldMap& r = rows.rows.emplace_back();
        const D6Block& b = l.block;
        // Grp rises by one with each line, so every line forms a group of its own, while Ord is
        // taken from the line as given.
        r.set("Grp", data::Value(double(++grp)));
        r.set("Ord", data::Value(double(l.ord)));
        r.set("God", data::Value(double(b.year)));
        r.set("Mes", data::Value(double(b.month)));
        r.set("KKor", data::Value(double(b.kkor)));
        r.set("VidPl", data::Value(double(b.kind)));
        r.set("Doo", data::Value(b.Doo));
        r.set("Unff", data::Value(b.Unff));
        r.set("UchF", data::Value(b.UchF));
        r.set("Ppf", data::Value(b.Ppf));
        r.set("Zzo", data::Value(b.Zzo));
        r.set("Gvz", data::Value(b.Gvz));
        r.set("Dan38", data::Value(b.Dan38));
        r.set("DatPl", data::Value(b.date));
    }
    return rows;
}

// The result dialog as the run sets it up.
void prepareResult(FrmNoi& dlg, const DeclarationResult& r)
{
    if (r.d6.erase)
        dlg.d6Box()->hide();
    if (!r.letterDue) {
        // Disabling a check box does not clear it, so the tick is removed separately.
        dlg.letterBox()->setChecked(false);
        dlg.letterBox()->setEnabled(false);
    }
    if (r.d6.nPredSt + r.d6.main.Dan38 + r.d6.civil.Dan38 == 0)
        dlg.d6Box()->setEnabled(false);
}

void registerDeclarationOps(QWidget* parent, LayoutPrint print)
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::Declarations, [parent, print](frame::ZFormc& z,
                                                                                   std::string_view) {
        monthcycle::MonthOpResult out;
        // An empty `print` falls back to the desktop preview, which is made anew for each call
        // because it needs that call's firm context.
        const LayoutPrint preview = print ? print : desktopLayoutPrint(z, parent);
        // The date is taken once and used for both the run and the declaration 6 file, so the two
        // agree even if the dialogs stay open past midnight.
        const Date today = Date::today();
        const DeclarationResult r = runDeclarations(z, [&] { return askOptions(z, parent); }, today);
        if (!r.ran || r.failed)
            return out;
        // Set before the result dialog opens: by now the run has succeeded, and what the user does
        // with the printouts no longer alters the reported outcome.
        out.done = true;
        out.changed = true;
        if (r.errors && r.errors->size() > 0)
            preview("SpisErr", "Списък на грешките", errorListRows(*r.errors));
        if (r.d1.written && !r.d1.records.empty())
            preview("SpisD1", "Списък на лицата с коректни данни", spisD1Rows(r.d1));
        if (!r.showResult)
            return out;
        FrmNoi dlg(r.text, z.firmFolder, z.oOb->CurGod, parent);
        prepareResult(dlg, r);
        dlg.exec();
        if (dlg.letterWanted() && r.letterDue) {
            const int year = z.oOb->CurGod;
            // Without a payment date the declared year stands in for the payment year. Declaring
            // 2013 with a date in January 2014 gives 2014 here, and so the PrPis14 layout.
            const int payYear = r.d6.dDatPl.isEmpty() ? year : r.d6.dDatPl.year();
            // Years before 2009 print the letter from the run's own records; from 2009 on, null
            // makes coverLetterRows build its single row from the firm's data.
            preview(coverLetterLayout(year, payYear), "Придружително писмо",
                    coverLetterRows(z, year < 2009 ? &r.letter : nullptr));
            if (year >= 2009)
                offerD1FloppyCopy(z.prompter(), r.d1, {}); // no drive letters here: nothing is offered
        }
        if (dlg.d6Wanted()) {
            // Either or both sentences may apply; they are gathered into one message with the
            // closing advice, shown before the file is written.
            if (r.d6.taxWithoutDate || r.d6.art49WithoutDate) {
                std::string text;
                if (r.d6.taxWithoutDate)
                    text += "Има изготвена декларация 6 за ДОД без да е попълнена датата на изплащане.\r\n";
                if (r.d6.art49WithoutDate)
                    text += "Има изготвена декларация 6 за данъка по чл.49 ал. 5 от ЗДДФЛ без да е попълнена датата "
                            "на изплащане.\r\n";
                text += "Текстовите файлове и корекция на декларациите може да се пуснат от страница Справки "
                        "Декларация образец 6.";
                z.prompter().message(text, frame::Icon::Information, "ДЕКЛАРАЦИИ ОБРАЗЕЦ 6");
            }
            writeRunD6File(z, r, today, frame::softwareProducerId(z), [&](const D6Printout& p) {
                // A printout by blocks is built line by line. Otherwise the rows go out as they
                // are, and VidPl of the first row picks the layout for all of them: nonzero gives
                // Dekl6_07, zero gives Dekl6_07G.
                if (p.byBlocks)
                    preview("Dekl6_07D", "Декларация образец 6", d6PrintoutRows(p.lines));
                else
                    preview(frame::numericOf(p.rows.front(), "VidPl") != 0 ? "Dekl6_07" : "Dekl6_07G",
                            "Декларация образец 6", layoutRows(p.rows));
            });
        }
        // Comes last and does not depend on the choices in the result dialog.
        if (r.individual)
            z.prompter().message(MsgIndividual, frame::Icon::Exclamation, frame::TitleAttention);
        return out;
    });
}

} // namespace kb::declarations::ui
