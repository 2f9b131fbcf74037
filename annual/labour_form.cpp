/*
 * Fills the quarterly statistics workbook with a month's figures and runs it side by side with the
 * budget report. prepare() picks the template and starts empty figures, addPerson() passes the
 * person loaded in z to them, and finish() opens the quarter's file or the template, writes the
 * month and saves. The optional figures link the three calls: without them addPerson() and
 * finish() do nothing. MonthWorkbooks takes both books through the same calls and turns their
 * exceptions into text, so a failing workbook does not stop the accumulation.
 */
#include "annual/labour_form.h"

#include <cmath>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/dbf/io.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xlsx.h"

namespace kb::annual {

namespace fs = std::filesystem;

namespace {

// Whole division groups the months in threes: 9 gives (9 - 1) / 3 + 1 = 3 and 10 gives 4.
int quarterOf(int month)
{
    return (month - 1) / 3 + 1;
}

double whole(double v)
{
    return roundHalfAway(v, 0);
}

xlsx::Sheet sheetOf(xlsx::Workbook& wb, std::string_view name)
{
    const auto i = wb.findSheet(name);
    if (!i)
        throw xlsx::XlsxError("Работната книга " + wb.path().filename().string() + ": няма лист \"" +
                              std::string(name) + "\"");
    return wb.sheet(*i);
}

void setDate(xlsx::Sheet& s, int row, int col, const Date& d)
{
    // The cell stores a plain serial number; without the date format it would be shown as that
    // number.
    s.setNumber(row, col, spreadsheetDate(d));
    s.setNumberFormat(row, col, "dd.mm.yyyy");
}

// The district of the title page before 2007, from the institute program's name.
std::string districtText(std::string_view name)
{
    const std::string n(text::trim(name));
    // The search is tied to position 0, so a name that has СОФИЯ further in comes back just
    // trimmed.
    if (n.rfind("СОФИЯ", 0) == 0)
        return n.find("ГРАД") != std::string::npos ? "СОФИЯ - град" : "СОФИЯ-ОКРЪГ";
    return n;
}

// TelR and NomRus of the institute program's employer table; empty when it is not there.
std::pair<std::string, std::string> programEmployer(const frame::ZFormc& z)
{
    // Only a path that cannot be resolved is swallowed here; other exceptions pass on to the
    // caller.
    try {
        const fs::path folder = paths::resolveInside(z.firmFolder, text::trim(z.oOb->NoiDir));
        if (!data::tableExists(folder, "Employen"))
            return {};
        kb::dbf::OpenOptions o;
        o.encoding = kb::dbf::Encoding::Mik;
        kb::dbf::Table t = data::openTable(folder, "Employen", o);
        // Returns from the first row it reads, so only that row counts; an empty table falls
        // through to the empty pair.
        for (const data::Row& r : data::readRows(t))
            return {frame::trimmedOf(r.record, "TelR"), frame::trimmedOf(r.record, "NomRus")};
    } catch (const paths::PathError&) {
    }
    return {};
}

} // namespace

const std::vector<std::string>& labourCodes(int year)
{
    static const std::vector<std::string> before2008 = {
        "1000", "1100", "1200", "1301", "1310", "1320", "1330", "2000", "2100", "2101", "3000", "3010", "3100",
        "3110", "3120", "3210", "3220", "3230", "4010", "4020", "4030", "4040", "4001", "4100", "4200", "4300"};
    static const std::vector<std::string> from2008 = {"1000", "1100", "1200", "1310", "1320", "1330", "2000", "2100",
                                                      "2101", "3000", "3010", "3100", "3110", "3200", "3210", "4010",
                                                      "4030", "4040", "4050", "4001", "4100", "4200", "4300"};
    return year < 2008 ? before2008 : from2008;
}

std::string labourFormFolder(int year, int month)
{
    return "ZAPEXCEL\\G" + std::to_string(year) + std::to_string(quarterOf(month));
}

void fillLabourForm(xlsx::Workbook& wb, const LabourFigures& f, const LabourFormHeader& h, int year, int month)
{
    const int quarter = quarterOf(month);
    // The quarter's months take columns 6 to 8: August gives 5 + 8 - 3 * 2 = 7.
    const int column = 5 + month - 3 * (quarter - 1);

    xlsx::Sheet title = sheetOf(wb, "zagl_str");
    static const char* const words[] = {"първо", "второ", "трето", "четвърто"};
    title.setText(7, 9, h.bulstat);
    title.setText(7, 11, "0000 Ако отчетната единица представя само един отчет");
    title.setText(8, 2, h.firmName);
    title.setText(9, 3, h.town);
    title.setText(12, 6, words[quarter - 1]);
    setDate(title, 30, 9, h.today);
    title.setText(32, 4, h.boss);
    title.setText(33, 4, h.accountant);
    title.setText(35, 4, h.accountant);
    title.setText(35, 9, h.phone);
    if (year < 2007)
        title.setText(5, 3, districtText(h.district));

    xlsx::Sheet p1 = sheetOf(wb, "p1");
    const xlsx::Range codes{7, 5, 63, 5};
    // Zeroes first, because the next loop adds to what the cell holds; a code without a figure
    // keeps the 0.
    for (const std::string& code : labourCodes(year))
        if (const auto at = p1.find(codes, code))
            p1.setNumber(at->first, column, 0);
    for (const std::string& code : labourCodes(year)) {
        const auto v = f.p1.find(code);
        const auto at = p1.find(codes, code);
        // The figures and the sheet may each lack a code; it is then passed over, not treated as
        // an error.
        if (v == f.p1.end() || !at)
            continue;
        const xlsx::CellValue old = p1.value(at->first, column);
        p1.setNumber(at->first, column, (old.kind == xlsx::CellValue::Kind::Number ? old.number : 0) + whole(v->second));
    }

    xlsx::Sheet p2 = sheetOf(wb, "p2");
    // On this sheet the month sits one column further right, 7 to 9, and the sums three beyond
    // that, 10 to 12.
    const int k = column + 1;
    p2.setNumber(7, k, whole(f.otherKinds));
    p2.setNumber(8, k, whole(f.civilCount));
    p2.setNumber(8, k + 3, whole(f.civilSum));
    p2.setNumber(10, k, whole(f.managementCount));
    p2.setNumber(10, k + 3, whole(f.managementSum));
    p2.setNumber(13, k + 3, whole(f.civilEmployer));
    // These nine cells do not move with the month, so a later run in the quarter replaces what an
    // earlier one wrote.
    for (int i = 0; i < 9; ++i)
        p2.setNumber(30, 7 + i, whole(f.categories[static_cast<std::size_t>(i)]));

    // Cannot be empty here: sheetOf() would already have thrown for a missing title page.
    const std::size_t titleIndex = *wb.findSheet("zagl_str");
    wb.setActiveSheet(titleIndex, "I7");
}

void LabourForm::prepare(frame::ZFormc& z)
{
    m_template = labourStatisticsTemplate(z);
    // Clears figures left by an earlier run, so that without a template finish() has nothing to
    // write.
    m_stats.reset();
    if (m_template) {
        m_stats.emplace();
        return;
    }
    const std::string stem = labourTemplateStem(z.oOb->CurGod);
    // A template is also absent when the form is not wanted, so the conditions are asked again. A
    // wanted form with just the .XLS is an error; one with neither file is passed over silently.
    if (labourFormWanted(z) && paths::findFile(frame::templateFolderOf(z), stem + ".XLS"))
        throw xlsx::XlsxError("Липсва шаблонът " + stem + ".xlsx в папката с шаблоните (има само " + stem +
                              ".XLS, който програмата не попълва). Статистическата форма ЕЕ01022 не е попълнена.");
}

void LabourForm::addPerson(frame::ZFormc& z)
{
    if (m_stats)
        m_stats->addPerson(z);
}

std::string LabourForm::finish(frame::ZFormc& z)
{
    if (!m_stats)
        return {};
    const frame::ZPbl& ob = *z.oOb;
    LabourFormHeader h;
    // Spaces inside the number are dropped too, as labourFormWanted() does before measuring its
    // length.
    for (const char c : ob.Bulstat)
        if (c != ' ')
            h.bulstat += c;
    h.firmName = text::trim(ob.FirmNm);
    h.town = text::trim(ob.FirmGr);
    h.boss = text::trim(ob.Boss);
    h.accountant = text::trim(ob.Schety);
    h.phone = text::trim(ob.Telefon);
    h.today = m_today;
    if (ob.CurGod < 2009) {
        const auto [phone, district] = programEmployer(z);
        // The title page shows the program's phone before 2007 and the firm's own from then on.
        if (ob.CurGod < 2007)
            h.phone = phone;
        h.district = district;
    }
    const fs::path folder = paths::makeFolders(z.firmFolder, labourFormFolder(ob.CurGod, ob.CurMes));
    const fs::path file = paths::findFile(folder, "EE01022.xlsx").value_or(folder / "EE01022.xlsx");
    // Must be tested before the save, which creates the file and would make a first run look like
    // a reuse.
    const bool fresh = !fs::exists(file);
    // Reopening the quarter's file keeps the columns of the months already filled.
    xlsx::Workbook wb = xlsx::Workbook::open(fresh ? *m_template : file);
    fillLabourForm(wb, m_stats->figures(), h, ob.CurGod, ob.CurMes);
    wb.save(file);
    if (fresh) {
        // Cutting the 7 characters of "OTCHET_" leaves the year part: 2016 looks for T2_2016.xlsx,
        // 2007 for T2_TRZ.xlsx.
        const std::string era = labourTemplateStem(ob.CurGod).substr(7);
        if (const auto t2 = paths::findFile(frame::templateFolderOf(z), "T2_" + era + ".xlsx"))
            fs::copy_file(*t2, folder / "T2.xlsx", fs::copy_options::overwrite_existing);
    }
    // A second finish() without a new prepare() then does nothing.
    m_stats.reset();
    return {};
}

void MonthWorkbooks::prepare(frame::ZFormc& z)
{
    AccumWorkbooks* books[2] = {&m_budget, &m_labour};
    for (int i = 0; i < 2; ++i) {
        // Trouble from an earlier run must not silence the workbook in this one.
        m_trouble[i].clear();
        try {
            books[i]->prepare(z);
        } catch (const std::exception& e) {
            m_trouble[i] = e.what();
        }
    }
}

void MonthWorkbooks::addPerson(frame::ZFormc& z)
{
    AccumWorkbooks* books[2] = {&m_budget, &m_labour};
    for (int i = 0; i < 2; ++i) {
        // A workbook that has failed once has gaps in its figures, so it gets no further persons.
        if (!m_trouble[i].empty())
            continue;
        try {
            books[i]->addPerson(z);
        } catch (const std::exception& e) {
            m_trouble[i] = e.what();
        }
    }
}

std::string MonthWorkbooks::finish(frame::ZFormc& z)
{
    AccumWorkbooks* books[2] = {&m_budget, &m_labour};
    std::string said;
    for (int i = 0; i < 2; ++i) {
        // Only an untroubled workbook is finished, so none is saved from partial figures.
        if (m_trouble[i].empty()) {
            try {
                books[i]->finish(z);
            } catch (const std::exception& e) {
                m_trouble[i] = e.what();
            }
        }
        if (!m_trouble[i].empty())
            said += (said.empty() ? "" : "\n") + m_trouble[i];
    }
    return said;
}

} // namespace kb::annual
