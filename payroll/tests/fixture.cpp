/*
 * Builds a throwaway firm on disk and the frame objects that compute over it. Rows, keyed formulas
 * and the template are chosen first; open then writes the tables, initialises the objects and
 * makes an empty person cursor. From there a person either goes straight into the cursor with
 * addPerson and compute, or into the tables with storePerson, followed by buildCursor and select.
 * The destructor removes the folder, so nothing read from it by path outlives the Firm.
 */
#include "payroll/tests/fixture.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "calendar/calendar_store.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "declarations/osg_prf.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/zpbl.h"
#include "payroll/bindings.h"
#include "payroll/item_string.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::payroll::test {

namespace {

using data::Value;
using Row = data::Changes;

// Workx acts as a percentage of the pay for the days worked: with Workx 10, Stavka 50, OtrabDni 20
// and wrgsum 0, the terms after Ch_Val give 10*50*20/100 = 100.
const char* const Seniority =
    "ROUND(Ch_Val('zformc.osm.Workx',wzPerson.zpSpec_G*zFormc.oOb.PrKlas)+zFormc.oSm.Workx*zFormc.oSm.Stavka*"
    "zFormc.oSm.OtrabDni/100+zFormc.oSm.wrgsum,2)";

} // namespace

// One zRekwN row, with the code serving as both zrKod and zrVid. The fields argument is a run of
// three-character descriptor codes without separators: "006007005" asks for 006, 007 and 005,
// whose rows descriptors() supplies.
Row accrual(const char* kod, const char* ime, const char* formula, bool oz, const char* fund, bool obl,
            const char* fields, bool ots, bool bol, const char* base)
{
    return {{"zrKod", Value(kod)},   {"zrVid", Value(kod)},      {"zrIme", Value(ime)},
            {"zrAtrib", Value(formula)}, {"zrOz", Value(oz)},     {"zrFond", Value(fund)},
            {"zrObl", Value(obl)},   {"zrVhPol", Value(fields)}, {"zrPrik", Value("1")},
            {"zrOtsas", Value(ots)}, {"zrBol", Value(bol)},      {"zrExFish", Value(base)},
            {"zrSysKod", Value(true)}};
}

// The zRekwU counterpart of accrual. It sets zrDo0 in place of zrOz, fixes zrObl to false and
// leaves out zrOtsas and zrBol, so those keep whatever an unset field holds.
Row deduction(const char* kod, const char* ime, const char* formula, bool do0, const char* fund, const char* fields,
              const char* base)
{
    return {{"zrKod", Value(kod)},     {"zrVid", Value(kod)},   {"zrIme", Value(ime)},
            {"zrAtrib", Value(formula)}, {"zrDo0", Value(do0)}, {"zrFond", Value(fund)},
            {"zrObl", Value(false)},   {"zrVhPol", Value(fields)}, {"zrPrik", Value("1")},
            {"zrExFish", Value(base)}, {"zrSysKod", Value(true)}};
}

namespace {

// A field descriptor: stored when entered and without a value expression.
Row field(const char* kod, const char* vid, int len, int dec, int column, const char* target, const char* in = "",
          bool entered = true)
{
    // The column is the index under which a Line holds the value, and the target is the property
    // that receives it. Descriptors with a value expression are passed with entered false, as
    // their value is worked out rather than typed.
    return {{"ziKod", Value(kod)},         {"ziVid", Value(vid)},        {"ziLbl", Value(std::string(kod) + ":")},
            {"ziLen", Value(double(len))}, {"ziDec", Value(double(dec))}, {"ziAkit", Value(double(column))},
            {"ziIn", Value(in)},           {"ziObj", Value(target)},     {"ziVhd", Value(entered)},
            {"ziClas", Value("txt")},      {"ziEnab", Value(true)}};
}

std::vector<Row> accrualKinds()
{
    // Codes are three characters wide, so " 90" keeps its leading blank. Formulas round to two
    // decimals; overtime 040, for example, with a daily rate of 80, an 8 hour day and 10 hours
    // gives 80/8*10*1.5 = 150.
    return {
        accrual("00*", "Промяна на заплатата", "0", false, "01", false, "049050051"),
        accrual("001", "Основна заплата",
                "IIF(zFormc.oSm.SprAvans,zFormc.oSm.OnlAvs,ROUND(zFormc.oSm.Stavka*zFormc.oSm.OtrabDni,2))", true, "01",
                true, "", false, false, "ALLTRIM(STR(zFormc.oSm.OtrabDni))+' дни'"),
        accrual("006", "Клас за прослужено време", Seniority, true, "01", true, ""),
        accrual("010", "Болничен от работодателя", "ROUND(ChkBolRab()*0.7*zFormc.oSm.DniOts,2)", false, "01", true,
                "006007005", true, true),
        accrual("020", "Платен годишен отпуск", "ROUND(zFormc.oSm.OtsSt*zFormc.oSm.DniOts,2)", false, "01", true,
                "006007005011", true),
        accrual("027", "Отделно осигурявано", "ROUND(zFormc.oSm.Izpl,2)", false, "01", true, "047"),
        accrual("030", "Неплатен отпуск", "0", false, "01", false, "006007005", true),
        accrual("031", "Неплатен отпуск без стаж", "0", false, "01", false, "006007005", true),
        accrual("040", "Извънреден труд", "ROUND(zFormc.oSm.Stavka/wzPerson.zpRabVrem*zFormc.oSm.Parva*1.5,2)", false,
                "01", true, "048"),
        accrual("050", "Премия", "ROUND(zFormc.oSm.Izpl,2)", false, "01", true, "047"),
        accrual("083", "Социални разходи", "ROUND(zFormc.oSm.Izpl,2)", false, "03", false, "047"),
        accrual("102", "Обезщетение за болест", "ROUND(zFormc.oSm.Izpl,2)", false, "02", false, "006007005047", true,
                true),
        accrual("103", "Обезщетение трудова злополука", "ROUND(zFormc.oSm.Izpl,2)", false, "02", false,
                "006007005047", true, true),
        accrual(" 90", "Граждански договор", "ROUND(zFormc.oSm.Izpl,2)", false, "04", true, "041042043044045046"),
    };
}

std::vector<Row> deductionKinds()
{
    // The text shown beside a percentage deduction: STR pads to six places and ALLTRIM strips the
    // padding, so 8.38 reads "8.38 %".
    const char* pct = "ALLTRIM(STR(zFormc.oSm.WorkX,6,2))+' %'";
    // The percentage rows take WorkX from their descriptor, " 50" from 150 and " 55" from 155, and
    // apply it to a base. " 57" tests SumNpl() for zero first, since it divides by it.
    return {
        deduction(" 50", "ДОО - лично участие", "ROUND(zFormc.oSm.KzoOb*zFormc.oSm.WorkX/100,2)", false, "01", "150",
                  pct),
        deduction(" 52", "ДЗПО УПФ - лично участие",
                  "ROUND((zFormc.oSm.KzoOb+zFormc.oSm.KzoSr+zFormc.oSm.Kzo22)*zFormc.oSm.WorkX/100,2)", false, "01",
                  "152", pct),
        deduction(" 53", "Пенсии върху социални разходи", "ROUND(zFormc.oSm.KzoSr*zFormc.oSm.WorkX/100,2)", false, "01",
                  "153", pct),
        deduction(" 54", "ДОО върху отделен доход", "ROUND(zFormc.oSm.Kzo22*zFormc.oSm.WorkX/100,2)", false, "01",
                  "154", pct),
        deduction(" 55", "Здравни вноски - лично участие",
                  "ROUND(zFormc.oSm.ZzoOb*zFormc.oSm.WorkX/100,2)", false, "01", "155", pct),
        deduction(" 56", "Доброволно осигуряване", "ROUND(zFormc.oSm.Izpl,2)", false, "04", "047"),
        deduction(" 57", "Здравни вноски неплатен отпуск",
                  "ROUND(IIF(SumNpl()=0,0,zFormc.oSm.ZzoMz/SumNpl()*zFormc.oSm.DniNePL)*zFormc.oSm.WorkX/100,2)", false,
                  "01", "157", pct),
        deduction(" 60", "Данък върху доходите", "ROUND(zFormc.oOb.IDodM(zFormc.oSm.Ob),2)", false, "02", ""),
        deduction(" 95", "Данък по граждански договори", "ROUND(zFormc.oSm.GrDogAvs*zFormc.oSm.WorkX/100,2)", false,
                  "02", "195", pct),
        deduction("060", "Аванс", "zFormc.oSm.Vnoska", true, "03", "027023"),
        deduction("400", "Заем", "ROUND(zFormc.oSm.Izpl,2)", true, "04", "047"),
        deduction("975", "Превод по карта - Банка ДСК", "ROUND(zFormc.oSm.NachisSt-zFormc.oSm.UdrSt,2)", true, "99",
                  "036"),
    };
}

std::vector<Row> descriptors()
{
    // Several codes may share a target: 046 and 047 both fill Izpl, from columns 11 and 5. The
    // codes from 150 on derive WorkX. With percents2024 in 2026, and the shares below as TablM
    // results, 150 gives 6.58+(3.5+1.0)*(1-0.6) = 8.38, 152 gives 5.0*(1-0.56) = 2.2 and 155 gives
    // 8.0*(1-0.6) = 3.2.
    return {
        field("005", "N", 2, 0, 8, "zFormc.oSm.DniOts"),
        field("006", "D", 8, 0, 9, "zFormc.oSm.OtDate"),
        field("007", "D", 8, 0, 10, "zFormc.oSm.DoDate"),
        field("011", "N", 11, 6, 7, "zFormc.oSm.OtsSt"),
        field("023", "N", 9, 2, 7, "zFormc.oSm.Vnoska"),
        field("027", "N", 9, 2, 5, "zFormc.oSm.NAvans"),
        field("036", "C", 22, 0, 5, "zFormc.oSm.BankSka"),
        field("041", "C", 10, 0, 6, "zFormc.oSm.GrDogN"),
        field("042", "D", 8, 0, 7, "zFormc.oSm.GrDogD"),
        field("043", "C", 10, 0, 8, "zFormc.oSm.GrSkaN"),
        field("044", "D", 8, 0, 9, "zFormc.oSm.GrSkaD"),
        field("045", "N", 5, 2, 10, "zFormc.oSm.NorRzPr"),
        field("046", "N", 11, 2, 11, "zFormc.oSm.Izpl"),
        field("047", "N", 11, 2, 5, "zFormc.oSm.Izpl"),
        field("048", "N", 6, 2, 5, "zFormc.oSm.Parva"),
        field("049", "D", 8, 0, 9, "zFormc.oSm.OtDate"),
        field("050", "N", 9, 2, 6, "zFormc.oSm.NewZap"),
        field("051", "N", 5, 2, 7, "zFormc.oSm.NewRv"),
        field("150", "N", 6, 2, 5, "zFormc.oSm.WorkX",
              "zFormc.oOb.TablM('OP')+(zFormc.oSm.ProcOzm+zFormc.oSm.ProcPkb)*(1-zFormc.oOb.TablM('OO'))", false),
        field("152", "N", 6, 2, 5, "zFormc.oSm.WorkX", "zFormc.oSm.ProcUpf*(1-zFormc.oOb.TablM('OR'))", false),
        field("153", "N", 6, 2, 5, "zFormc.oSm.WorkX", "zFormc.oOb.TablM('OP')", false),
        field("154", "N", 6, 2, 5, "zFormc.oSm.WorkX",
              "zFormc.oOb.TablM('OP')+(zFormc.oSm.ProcOzm+zFormc.oSm.ProcPkb)*(1-zFormc.oOb.TablM('OO'))", false),
        field("155", "N", 6, 2, 5, "zFormc.oSm.WorkX", "zFormc.oSm.ProcZzo*(1-zFormc.oOb.TablM('OZ'))", false),
        field("157", "N", 6, 2, 5, "zFormc.oSm.WorkX", "zFormc.oSm.ProcZzo", false),
        field("195", "N", 6, 2, 5, "zFormc.oSm.WorkX", "zFormc.oOb.PlosDan*100", false),
    };
}

// The general split of the years before 2009 and the per-fund shares after,
// as the template firm writes them.
const char* const ShareOR = "IIF(zFormc.oOb.CurGod<2009,IIF(zFormc.oOb.CurGod<2005,0.75,IIF(zFormc.oOb.CurGod=2005,0.7,"
                            "IIF(zFormc.oOb.CurGod<2008,0.65,0.6))),0.56)";
// Equal to ShareOR up to 2008; from 2009 on it is 0.6 instead of 0.56. The result is the part that
// descriptors subtract from 1, so the person bears the remaining 0.4.
const char* const ShareOO = "IIF(zFormc.oOb.CurGod<2009,IIF(zFormc.oOb.CurGod<2005,0.75,IIF(zFormc.oOb.CurGod=2005,0.7,"
                            "IIF(zFormc.oOb.CurGod<2008,0.65,0.6))),0.6)";
// Unlike the two shares above, this yields a percentage. In 2007 it is 18.0*(1-0.65) = 6.3 with
// percents2007, so replacing the OR formula changes it too for years before 2009. From 2009 on the
// rates are fixed per year, plus 2.2 when ProcUpf is not positive: 6.58 becomes 8.78.
const char* const ShareOP =
    "IIF(zFormc.oOb.CurGod<2009,zFormc.oSm.ProcFrz*(1-zFormc.oOb.TablM('OR')),IIF(zFormc.oOb.CurGod=2009,5.9,"
    "IIF(zFormc.oOb.CurGod=2010,4.9,IIF(zFormc.oOb.CurGod<2017,5.7,IIF(zFormc.oOb.CurGod=2017,6.14,6.58))))+"
    "IIF(zFormc.oSm.ProcUpf>0,0,2.2))";

std::vector<std::pair<std::string, std::string>> keyedFormulas()
{
    // Code lists end each code with a comma and keep the leading blank of deduction codes, as in "
    // 50,". A code here has to be spelt exactly as in accrualKinds or deductionKinds. The later
    // keys hold expressions instead of lists.
    return {
        {"N1", "001,006,020,040,050,"},
        {"N2", "102,"},
        {"N3", ""},
        {"N4", "030,031,"},
        {"N5", "103,"},
        {"N6", ""},
        {"BR", "001,006,020,"},
        {"UV", ""},
        {"GP", "020,"},
        {"P0", " 50, 53, 54,"},
        {"P1", " 55, 57,"},
        {"P2", ""},
        {"P3", " 56,"},
        {"P4", ""},
        {"P5", " 52,"},
        {"P6", ""},
        {"D0", " 60,"},
        {"D1", ""},
        {"D2", ""},
        {"D3", " 95,"},
        {"DK", "975,"},
        {"AV", "060,"},
        {"OR", ShareOR},
        {"OO", ShareOO},
        {"OZ", ShareOO},
        {"OP", ShareOP},
        {"GO", "0"},
    };
}

// One character per calendar day, 1 for Monday to Friday and 0 for the weekend; public holidays
// count as working days. December 2026 starts on a Tuesday, so its text begins 111100 and holds 23
// ones.
std::string weekdays(int year, int month)
{
    using namespace std::chrono;
    std::string s;
    // Taken from the calendar so that leap years come out right: February 2024 gives 29.
    const int days = static_cast<int>(static_cast<unsigned>(
        (year_month_day_last(std::chrono::year(year), month_day_last(std::chrono::month(month)))).day()));
    for (int d = 1; d <= days; ++d) {
        const weekday w{sys_days{std::chrono::year(year) / month / d}};
        s += (w == Saturday || w == Sunday) ? '0' : '1';
    }
    return s;
}

void createEmpty(const std::filesystem::path& folder, const data::TableDef& def)
{
    // An existing table is left with its rows, which lets writeTables call this before each added
    // row. A new table is closed at once, because append opens it again by name.
    std::filesystem::create_directories(folder);
    if (!data::tableExists(folder, def.name))
        data::createTable(folder, def).close();
}

void append(const std::filesystem::path& folder, std::string_view table, const Row& values)
{
    // The table is opened anew for each row and goes out of scope at the end, so no handle stays
    // open between rows. All the given names are set without asking whether the table has them;
    // appendTo is the variant that asks.
    auto t = data::openTable(folder, table);
    data::Record row(data::fieldsOf(t));
    for (const auto& [name, value] : values)
        row.set(name, value);
    data::appendRecord(t, row);
}

} // namespace

Period december2026()
{
    // Whatever is not set here keeps the default of Period. If the day string is empty, the Firm
    // constructor fills it from year and month.
    Period p;
    p.year = 2026;
    p.month = 12;
    p.MinZapl = 620.20;
    p.ZoMin = 620.20;
    p.ZoMax = 2300;
    return p;
}

data::Changes percents2024()
{
    // Full rates, before the split between employer and person. The descriptors reduce them:
    // ProcUpf 5.0 with an OR share of 0.56 leaves 2.2 for the person.
    return {{"ProcFrz", Value(14.8)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.0)}, {"ProcUpf", Value(5.0)},
            {"ProcZzo", Value(8.0)},  {"ProcTzp", Value(0.4)}};
}

data::Changes percents2014()
{
    // Differs from percents2024 in ProcFrz and ProcTzp alone.
    return {{"ProcFrz", Value(12.8)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.0)}, {"ProcUpf", Value(5.0)},
            {"ProcZzo", Value(8.0)},  {"ProcTzp", Value(0.5)}};
}

data::Changes percents2007()
{
    // Meant to go with a period in 2007, where the shares come to 0.65: ProcZzo 6.0 then leaves
    // 6.0*0.35 = 2.1 for the person. It is the one set here that gives ProcGvrs.
    return {{"ProcFrz", Value(18.0)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(3.0)}, {"ProcUpf", Value(5.0)},
            {"ProcZzo", Value(6.0)},  {"ProcTzp", Value(0.7)}, {"ProcGvrs", Value(0.1)}};
}

Line line(std::string code, std::vector<std::pair<int, data::Value>> columns)
{
    // Column numbers are those of the descriptors: column 5 of an 050 line, for instance, is the
    // amount that descriptor 047 puts into Izpl. If a column is given twice, the later value
    // stays.
    Line l(std::move(code), "");
    for (auto& [c, v] : columns)
        l(c) = std::move(v);
    return l;
}

Line absence(std::string code, int days, Date from, Date to, std::vector<std::pair<int, data::Value>> more)
{
    // Columns 8, 9 and 10 belong to descriptors 005, 006 and 007: days, first and last date. They
    // are set after the extra columns, so the arguments win over the same columns in more.
    Line l = line(std::move(code), std::move(more));
    l(8) = Value(double(days));
    l(9) = Value(from);
    l(10) = Value(to);
    return l;
}

Firm::Firm(const Period& period) : m_period(period)
{
    // mkdtemp replaces the six X characters in place, so the path must be a writable string. The
    // unique name lets tests run side by side without sharing tables.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kbpayroll-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    m_root = tmpl;
    // The firm lies two levels down so that the Empty folder, which writeTables may create beside
    // it, is still under m_root and goes away with it.
    m_folder = m_root / "Inst" / "Firma1";
    m_keyed = keyedFormulas();
    // Filled in once here, so that the day count in zCnfg and the working days in zKalen come from
    // the same string.
    if (m_period.vidDen.empty())
        m_period.vidDen = weekdays(m_period.year, m_period.month);
}

Firm::~Firm()
{
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

void Firm::add(std::string_view table, const data::Changes& row)
{
    // Rows are only collected here; writeTables writes them during open, after the standard rows,
    // so a call after open has no effect. The template branch of writeTables returns before it
    // reaches them.
    m_rows.emplace_back(std::string(table), row);
}

void Firm::keyed(std::string_view key, std::string_view formula)
{
    // Replaces the formula of a known key, so that zTablicy gets one row per key, and adds the key
    // otherwise. Like add, it counts only before open and only for a firm built without a
    // template.
    for (auto& [k, f] : m_keyed)
        if (k == key) {
            f = formula;
            return;
        }
    m_keyed.emplace_back(std::string(key), std::string(formula));
}

void Firm::useTemplate(const std::filesystem::path& empty)
{
    // Takes effect in open. An empty path leaves the firm to be built row by row.
    m_template = empty;
}

std::filesystem::path Firm::builtTemplate()
{
    // KB_BINARY_DIR is set by the build. The folder counts as built when ZDATA.DBC is in it;
    // otherwise the empty path lets a test skip itself, or makes useTemplate fall back to the
    // tables built by hand.
    const std::filesystem::path dir = std::filesystem::path(KB_BINARY_DIR) / "Empty";
    return std::filesystem::exists(dir / "ZDATA.DBC") ? dir : std::filesystem::path();
}

void Firm::writeTables()
{
    // Two ways to a firm: copy the template and set its period, or create the tables the
    // computation needs and fill them from the lists above. copy_file refuses to overwrite, so the
    // copy can run just once per Firm.
    if (!m_template.empty()) {
        std::filesystem::create_directories(m_folder);
        for (const auto& e : std::filesystem::directory_iterator(m_template))
            if (e.is_regular_file() && e.path().extension() != ".a")
                std::filesystem::copy_file(e.path(), m_folder / e.path().filename());
        // The template folder beside the firm folders, as an installation has it.
        if (std::filesystem::exists(m_template / "NewData")) {
            // The parent of m_folder is Inst, so this is Inst/Empty/NewData.
            const auto newData = m_folder.parent_path() / "Empty" / "NewData";
            std::filesystem::create_directories(newData);
            for (const auto& e : std::filesystem::directory_iterator(m_template / "NewData"))
                if (e.is_regular_file())
                    std::filesystem::copy_file(e.path(), newData / e.path().filename());
        }
        // From the Period, only the zCnfg values are carried over in this branch. The day string
        // contributes its length alone, and its scale and prag are not used.
        const Period& p = m_period;
        auto t = data::openTable(m_folder, "zCnfg");
        const data::Changes values{{"c_God", Value(double(p.year))},         {"c_Month", Value(double(p.month))},
                                   {"c_BrDni", Value(double(p.vidDen.size()))}, {"c_MM", Value(double(p.MmBrRab))},
                                   {"c_MinZapl", Value(p.MinZapl)},          {"c_ZoMin", Value(p.ZoMin)},
                                   {"c_ZoMax", Value(p.ZoMax)},              {"c_PrKlas", Value(p.PrKlas)},
                                   {"c_DodM", Value(p.flatRate)},            {"c_DodG", Value(p.flatRate)},
                                   {"MesAvans", Value(0.0)}};
        const auto rows = data::readRows(t);
        // The configuration is one row: a template without one gets it here, otherwise the first
        // row is changed in place and its other fields stay.
        if (rows.empty()) {
            data::Record row(data::fieldsOf(t));
            for (const auto& [name, value] : values)
                row.set(name, value);
            data::appendRecord(t, row);
        } else {
            data::replaceFields(t, rows.front().recno, values);
        }
        return;
    }

    for (const char* t : {"zCnfg", "zTablicy", "zKateg", "zDlagnos", "zRekwN", "zRekwU", "zInCnts", "zFondove",
                          "zKalen", "zDoo"})
        createEmpty(m_folder, data::tableDef(t));

    const Period& p = m_period;
    // Calendar days, not working days: the string has one character for each day of the month.
    const int brDni = static_cast<int>(p.vidDen.size());
    append(m_folder, "zCnfg",
           {{"c_Firm", Value("Проба ООД")},
            {"c_God", Value(double(p.year))},
            {"c_Month", Value(double(p.month))},
            {"c_BrDni", Value(double(brDni))},
            {"c_MM", Value(double(p.MmBrRab))},
            {"MesAvans", Value(0.0)},
            {"c_MinZapl", Value(p.MinZapl)},
            {"c_ZoMin", Value(p.ZoMin)},
            {"c_ZoMax", Value(p.ZoMax)},
            {"c_PrKlas", Value(p.PrKlas)},
            {"c_DodM", Value(p.flatRate)},
            {"c_DodG", Value(p.flatRate)},
            {"c_N_Otp", Value("202401")}});

    const std::string flat = " 3       0.00       0.00 050000000.00       0.001099999999.99 5000000.0010";
    // A scale in the Period replaces the monthly table 10 only; the yearly table 11 stays flat.
    const std::string scale = p.scale.empty() ? flat : p.scale;
    append(m_folder, "zTablicy", {{"Kod", Value("10")}, {"Ime", Value("Месечна скала")}, {"Formula", Value(scale)}});
    append(m_folder, "zTablicy", {{"Kod", Value("11")}, {"Ime", Value("Годишна скала")}, {"Formula", Value(flat)}});
    for (const auto& [k, f] : m_keyed)
        append(m_folder, "zTablicy", {{"Kod", Value(k)}, {"Ime", Value(k)}, {"Formula", Value(f)}, {"SysKod", Value(true)}});

    // Codes run from 01 to 09 while prag counts from zero, so category 03 takes prag[2]. The array
    // must hold nine values.
    for (int k = 1; k <= 9; ++k)
        append(m_folder, "zKateg",
               {{"zkKod", Value("0" + std::to_string(k))},
                {"zkIme", Value("Категория " + std::to_string(k))},
                {"zkPrag", Value(p.prag[static_cast<std::size_t>(k - 1)])}});
    for (const Row& r : accrualKinds())
        append(m_folder, "zRekwN", r);
    for (const Row& r : deductionKinds())
        append(m_folder, "zRekwU", r);
    for (const Row& r : descriptors())
        append(m_folder, "zInCnts", r);
    // Vid 0 holds the funds of accruals and Vid 1 those of deductions. The same Kod occurs under
    // both, so 01 means a fund only together with its Vid. The zrFond codes used in the kinds
    // above all have a row here.
    for (auto [vid, kod, ime] : {std::tuple{"0", "01", "Фонд работна заплата"}, {"0", "02", "Обезщетения от ДОО"},
                                 {"0", "03", "Социални разходи"}, {"0", "04", "Граждански договори"},
                                 {"0", "05", "Обезщетения по КТ"}, {"0", "06", "Корекция ФРЗ минал месец"},
                                 {"1", "01", "Осигурителни вноски"}, {"1", "02", "Данъци"}, {"1", "03", "Аванси"},
                                 {"1", "04", "Други удръжки"}, {"1", "99", "Преводи по Картови Сметки"}})
        append(m_folder, "zFondove", {{"Vid", Value(vid)}, {"Kod", Value(kod)}, {"Ime", Value(ime)}});
    // Counts the ones in the day string; the weekday string of December 2026 gives 23.
    int rab = 0;
    for (char c : p.vidDen)
        rab += c == '1';
    append(m_folder, "zKalen",
           {{"God", Value(std::to_string(p.year))},
            {"Mes", Value(calendar::monthText(p.month))},
            {"Kod", Value("01")},
            {"Vid_Den", Value(p.vidDen)},
            {"RabDni", Value(double(rab))}});

    // A table with a known definition is created on first use; another one must already be in the
    // folder, since append opens it. Coming last, these rows follow the standard ones in the same
    // table.
    for (const auto& [table, row] : m_rows) {
        if (const data::TableDef* def = data::findTableDef(table))
            createEmpty(m_folder, *def);
        append(m_folder, table, row);
    }
}

void Firm::open()
{
    // The tables come first because the Init calls below work on the firm folder. Each object is
    // put into m_z before its own Init runs, so code reached through m_z finds it there.
    writeTables();
    m_z.firmFolder = m_folder;
    m_z.oOb = std::make_shared<frame::ZPbl>(m_z);
    m_z.oOb->Init();
    m_z.oFnd = std::make_shared<calendar::Fondove>();
    m_z.oFnd->Init(m_folder);
    m_z.oN = std::make_shared<frame::RekN>(m_z);
    m_z.oN->Init();
    m_z.oU = std::make_shared<frame::RekU>(m_z);
    m_z.oU->Init();
    m_z.Cl = std::make_shared<frame::InCls>(m_z);
    m_z.Cl->Init();
    m_z.oKal = std::make_shared<calendar::Kalen>();
    m_z.oKal->Init(m_folder);

    std::vector<kb::dbf::FieldDef> fields;
    // The cursor row joins the fields of four tables. Names are compared in upper case, and of a
    // repeated name the first definition stays, so the order of the take calls decides its type
    // and length.
    std::set<std::string> seen;
    auto take = [&](const data::TableDef& def) {
        for (const auto& f : def.fields)
            if (seen.insert(text::toUpper(f.name)).second)
                fields.push_back(f);
    };
    take(data::tableDef("zPerson"));
    take(data::tableDef("zKadri"));
    take(data::tableDef("zDlagnos"));
    take(data::tableDef("zMesIzm"));
    // Kept as a member because addPerson builds its records with the same fields as the cursor.
    m_personFields = data::makeFields(fields);
    m_z.wzPerson = std::make_unique<data::Cursor>("wzPerson", m_personFields);

    // These come after the cursor and the kinds are in m_z. registerPayroll runs once oSm and Doo
    // exist, and before Doo is initialised.
    m_z.oSm = std::make_shared<ObstSum>(m_z);
    m_z.Doo = std::make_shared<declarations::OsgPrf>(m_z);
    registerPayroll(m_z);
    m_z.Doo->Init();
}

ObstSum& Firm::sm()
{
    // Valid after open, which creates the object; before that the pointer is null.
    return *m_z.oSm;
}

std::size_t Firm::addPerson(const Person& p)
{
    // Writes to the cursor in memory alone, so nothing reaches the disk and storedRow will not
    // find this person. Key fields of all the joined tables get the same egn and unit, as a join
    // would give them.
    data::Record r(m_personFields);
    r.set("zpEgn", Value(p.egn));
    r.set("zpParent", Value(p.parent));
    r.set("zkEgn", Value(p.egn));
    r.set("zmEgn", Value(p.egn));
    r.set("zmParent", Value(p.parent));
    r.set("zkName", Value(p.name));
    r.set("zkTate", Value(p.tate));
    r.set("zkFamil", Value(p.famil));
    r.set("zkPKod", Value(p.pKod));
    r.set("zkAdres", Value(p.adres));
    r.set("zkNasM", Value(p.nasm));
    r.set("zpLNkid", Value(p.lnkid));
    r.set("zpVidOsig", Value(p.vidOsig));
    r.set("zpKateg", Value(p.kateg));
    r.set("zpDlag", Value(p.dlag));
    r.set("zdKod", Value(p.dlag));
    r.set("zpKod_Kal", Value(p.kodKal));
    r.set("zkSpec2", Value(p.spec2));
    r.set("zpOsnZap", Value(p.osnZap));
    r.set("zpRabVrem", Value(p.rabVrem));
    r.set("zdChas", Value(p.dChas));
    r.set("zpStag_G", Value(double(p.stagG)));
    r.set("zpStag_M", Value(double(p.stagM)));
    r.set("zpSpec_G", Value(double(p.specG)));
    r.set("zpDataPost", Value(p.post));
    r.set("zpDataNap", Value(p.nap));
    r.set("zpTrNoi", Value(p.trNoi));
    // The order sets the precedence: month values override percents of the same name, and both
    // override the plain fields above. The packed items come after them and override all three.
    for (const auto& [name, value] : p.percents)
        r.set(name, value);
    for (const auto& [name, value] : p.month)
        r.set(name, value);

    // Packing needs the layouts of oSm, so open must have run. An item that does not fit its
    // layout stops the test here instead of giving wrong sums later.
    const Packed packed = packItems(p.akn, p.aku, m_z.oSm->layouts());
    if (!packed.error.empty())
        throw std::runtime_error("the fixture's items do not pack: " + packed.error);
    const StoredItems& s = packed.stored;
    r.set("Broj_N", Value(double(s.Broj_N)));
    r.set("Broj_U", Value(double(s.Broj_U)));
    r.set("VhodPera", Value(s.VhodPera));
    r.set("PeraDatN", Value(s.PeraDatN));
    r.set("PeraDtN1", Value(s.PeraDtN1));
    r.set("PeraDatU", Value(s.PeraDatU));
    r.set("PeraDtU1", Value(s.PeraDtU1));
    m_z.wzPerson->append(std::move(r));
    // The index of the row just added, 0 for the first person, as compute expects it.
    return m_z.wzPerson->size() - 1;
}

void Firm::compute(std::size_t row)
{
    // Moving the row by hand replaces the search that select does by egn and unit. SumD runs
    // before SumA here as it does there.
    m_z.wzPersonRow = row;
    m_z.oSm->SumD();
    m_z.oSm->SumA();
}

data::Changes Firm::monthRow(const Person& p)
{
    // The same packing as in addPerson, but returned as name and value pairs for a table row. The
    // keys are left out, since zMesIzm and AllPerson rows add their own.
    const Packed packed = packItems(p.akn, p.aku, m_z.oSm->layouts());
    if (!packed.error.empty())
        throw std::runtime_error("the fixture's items do not pack: " + packed.error);
    const StoredItems& st = packed.stored;
    data::Changes row = {{"Broj_N", Value(double(st.Broj_N))}, {"Broj_U", Value(double(st.Broj_U))},
                         {"VhodPera", Value(st.VhodPera)},     {"PeraDatN", Value(st.PeraDatN)},
                         {"PeraDtN1", Value(st.PeraDtN1)},     {"PeraDatU", Value(st.PeraDatU)},
                         {"PeraDtU1", Value(st.PeraDtU1)}};
    // Added behind the packed fields, so when the row is set in order a month value of the same
    // name wins over the packed one. In addPerson it is the other way round.
    for (const auto& c : p.percents)
        row.push_back(c);
    for (const auto& c : p.month)
        row.push_back(c);
    return row;
}

namespace {

void appendTo(const std::filesystem::path& folder, std::string_view table, const data::Changes& values)
{
    auto t = data::openTable(folder, table);
    data::Record row(data::fieldsOf(t));
    // Names the table does not have are skipped. This lets one list of values serve tables with
    // different fields, such as the monthRow result for both zMesIzm and AllPerson.
    for (const auto& [name, value] : values)
        if (row.has(name))
            row.set(name, value);
    data::appendRecord(t, row);
}

bool hasRow(const std::filesystem::path& folder, std::string_view table, std::string_view field, std::string_view v)
{
    auto t = data::openTable(folder, table);
    // Both sides are trimmed, because character fields in a dbf table are padded with blanks to
    // their width.
    for (const data::Row& r : data::readRows(t))
        if (text::trim(r.record.get(field).asText()) == text::trim(v))
            return true;
    return false;
}

} // namespace

Person salaried(std::string egn, std::string unit, double salary)
{
    // Starts from the defaults of Person. The single accrual 001 is the basic salary, and the
    // deduction codes keep their leading blank to match the kinds.
    Person p;
    p.egn = std::move(egn);
    p.parent = std::move(unit);
    p.osnZap = salary;
    p.percents = percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

std::unique_ptr<Firm> templateFirm(const Period& period)
{
    auto firm = std::make_unique<Firm>(period);
    // When the build made no template, the path is empty and the firm is built by hand instead. A
    // test that depends on template content should check builtTemplate itself.
    firm->useTemplate(Firm::builtTemplate());
    firm->open();
    return firm;
}

void appendRow(const std::filesystem::path& folder, std::string_view table, const data::Changes& values)
{
    // Gives tests access to appendTo, including its skipping of names the table does not have.
    appendTo(folder, table, values);
}

std::vector<data::Record> tableRows(const std::filesystem::path& folder, std::string_view table)
{
    auto t = data::openTable(folder, table);
    std::vector<data::Record> out;
    // The records are moved out of the temporary row list, which lives until the loop ends. The
    // result therefore does not depend on the table staying open.
    for (data::Row& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

void Firm::storePerson(const Person& p)
{
    // An empty position gets a fixed code, so that the zPerson row still has a zDlagnos row to
    // match.
    const std::string dlag = p.dlag.empty() ? "24112001" : p.dlag;
    if (!hasRow(m_folder, "zDlagnos", "zdKod", dlag))
        appendTo(m_folder, "zDlagnos", {{"zdKod", Value(dlag)}, {"zdIme", Value("Счетоводител")}, {"zdChas", Value(p.dChas)}});
    // One zKadri row per egn, however many units the person is stored under; a second call keeps
    // the name and address of the first. zPerson and zMesIzm below get a new row at each call, so
    // storing the same egn and unit twice makes duplicates.
    if (!hasRow(m_folder, "zKadri", "zkEgn", p.egn))
        appendTo(m_folder, "zKadri",
                 {{"zkEgn", Value(p.egn)}, {"zkName", Value(p.name)}, {"zkTate", Value(p.tate)},
                  {"zkFamil", Value(p.famil)}, {"zkObrazov", Value("01")}, {"zkOkrag", Value("01")},
                  {"zkSpec2", Value(p.spec2)}, {"zkPKod", Value(p.pKod)}, {"zkAdres", Value(p.adres)},
                  {"zkNasM", Value(p.nasm)}});
    appendTo(m_folder, "zPerson",
             {{"zpEgn", Value(p.egn)}, {"zpParent", Value(p.parent)}, {"zpVidOsig", Value(p.vidOsig)},
              {"zpKateg", Value(p.kateg)}, {"zpDlag", Value(dlag)}, {"zpKod_Kal", Value(p.kodKal)},
              {"zpOsnZap", Value(p.osnZap)}, {"zpRabVrem", Value(p.rabVrem)},
              {"zpStag_G", Value(double(p.stagG))}, {"zpStag_M", Value(double(p.stagM))},
              {"zpSpec_G", Value(double(p.specG))}, {"zpDataPost", Value(p.post)}, {"zpDataNap", Value(p.nap)},
              {"zpTrNoi", Value(p.trNoi)}, {"zpDogNom", Value("1")}, {"zpLNkid", Value(p.lnkid)}});
    // monthRow leaves the keys out; they are added here so that the month row can be matched to
    // its zPerson row and found by storedRow.
    data::Changes month = monthRow(p);
    month.emplace_back("zmEgn", Value(p.egn));
    month.emplace_back("zmParent", Value(p.parent));
    appendTo(m_folder, "zMesIzm", month);
}

void Firm::storeSnapshot(const Person& p, int god, int mes)
{
    // Created by the first snapshot; later ones add to it, so a person may have rows for several
    // months.
    if (!data::tableExists(m_folder, "AllPerson"))
        data::createTable(m_folder, data::tableDef("AllPerson")).close();
    data::Changes row = monthRow(p);
    // An archive row holds the person and the month together, so keys with both prefixes are
    // written, along with the year and month it belongs to. Name, address and position are not
    // included.
    for (auto c : data::Changes{{"God", Value(double(god))},         {"Mes", Value(double(mes))},
                                {"zpEgn", Value(p.egn)},             {"zpParent", Value(p.parent)},
                                {"zmEgn", Value(p.egn)},             {"zmParent", Value(p.parent)},
                                {"zpVidOsig", Value(p.vidOsig)},     {"zpKateg", Value(p.kateg)},
                                {"zpKod_Kal", Value(p.kodKal)},      {"zpOsnZap", Value(p.osnZap)},
                                {"zpRabVrem", Value(p.rabVrem)},     {"zdChas", Value(p.dChas)},
                                {"zpStag_G", Value(double(p.stagG))}, {"zpStag_M", Value(double(p.stagM))},
                                {"zpSpec_G", Value(double(p.specG))}, {"zpDataPost", Value(p.post)},
                                {"zpDataNap", Value(p.nap)},         {"zpTrNoi", Value(p.trNoi)}})
        row.push_back(std::move(c));
    appendTo(m_folder, "AllPerson", row);
}

void Firm::buildCursor()
{
    // Comes after storePerson has written the rows and before select, which positions in this
    // cursor.
    frame::spwperson(m_z, m_z.SortLica, "", nullptr);
}

bool Firm::select(std::string_view egn, std::string_view parent)
{
    // The search reads its keys from m_z, so they are set first. On failure they stay changed, and
    // the sums are not computed.
    m_z.Egn = std::string(egn);
    m_z.Par = std::string(parent);
    if (frame::PozLice(m_z) != frame::PozResult::Positioned)
        return false;
    m_z.oSm->SumD();
    m_z.oSm->SumA();
    return true;
}

std::unique_ptr<Firm> Firm::withPersons(const std::vector<Person>& persons, const Period& period)
{
    // The whole stored route in its required order. The list must not be empty, because the first
    // person is the one selected and computed.
    auto firm = std::make_unique<Firm>(period);
    firm->useTemplate(builtTemplate());
    firm->open();
    for (const Person& p : persons)
        firm->storePerson(p);
    firm->buildCursor();
    // Throws rather than returning a firm without a current person, whose sums would belong to
    // nobody.
    if (!firm->select(persons.front().egn, persons.front().parent))
        throw std::runtime_error("the person cursor has no row " + persons.front().egn + persons.front().parent);
    return firm;
}

data::Record Firm::storedRow(std::string_view egn, std::string_view parent, std::string_view table)
{
    // Reads the table from disk again, so it shows what was saved and not what the cursor holds.
    // Only the stored side is trimmed, so the arguments must come without padding. The first match
    // is returned: in AllPerson with several months that is the first one in table order.
    auto t = data::openTable(m_folder, table);
    for (data::Row& r : data::readRows(t))
        if (text::trim(r.record.get("zmEgn").asText()) == egn && text::trim(r.record.get("zmParent").asText()) == parent)
            return r.record;
    throw std::runtime_error("no row " + std::string(egn) + std::string(parent) + " in " + std::string(table));
}

} // namespace kb::payroll::test
