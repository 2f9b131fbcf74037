// The Declaration 1 text file from records written straight into the tables,
// compared byte for byte with tests/golden/ (KB_UPDATE_GOLDEN=1 rewrites them).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "declarations/tests/golden.h"
#include "declarations/d1_file.h"
#include "declarations/d1_records.h"
#include "declarations/spis_d1.h"
#include "frame/zformc_binding.h"
#include "report/layout.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations::test {
namespace {

using data::Value;
using payroll::test::Firm;
using payroll::test::Period;
using payroll::test::ymd;

const Date Today = ymd(2016, 7, 12);

struct FileFirm {
    Firm firm;
    std::optional<D1Records> d1;

    FileFirm(int year, int month) : firm([&] {
        Period p;
        p.year = year;
        p.month = month;
        return p;
    }())
    {
        firm.open();
        firm.z().oOb->Bulstat = "121212121";
        for (const char* t : {"Employee", "Employed"})
            data::createTable(firm.folder(), data::tableDef(t)).close();
        d1.emplace(firm.z(), firm.folder());
    }

    // A record of a month with the values that differ from the blanks.
    void add(int god, int mes, int id, const data::Changes& head, const data::Changes& body)
    {
        data::Changes h = {{"Egn", Value("8001010000")}, {"Id", Value(double(id))}, {"God", Value(double(god))},
                           {"Mes", Value(double(mes))}, {"Family", Value("ИВАНОВ")}, {"Inic", Value("ИП")},
                           {"Bulstat", Value("121212121")}, {"Pk", Value(1000.0)}, {"Obl", Value("СОФИЯ")},
                           {"Nasm", Value("СОФИЯ")}, {"Adr", Value("УЛ. ШИПКА 5")}};
        h.insert(h.end(), head.begin(), head.end());
        data::Changes b = {{"Egn", Value("8001010000")}, {"Id", Value(double(id))}, {"God", Value(double(god))},
                           {"Mes", Value(double(mes))}, {"Wid", Value(1.0)}, {"Wpo", Value(0.0)},
                           {"Dob1", Value("0")}, {"Dob2", Value("21")}, {"Dob3", Value("8")}, {"Dob4", Value("8")},
                           {"Dn1", Value(20.0)}, {"Dn2", Value(1.0)}, {"Dn7", Value(160.0)}, {"KidL", Value("6201")},
                           {"KwGr", Value(5.0)}, {"RedKid", Value(10.0)}, {"Sbp", Value(1234.5)},
                           {"Drw", Value(12.745)}, {"Ol3", Value(10.125)}, {"Unf", Value(2.8)}, {"Ol5", Value(2.2)},
                           {"Zsr1", Value(4.8)}, {"Zso1", Value(3.2)}, {"PTzpb", Value(0.5)}, {"BtVaz", Value(1300.0)},
                           {"OblDoh", Value(1100.0)}, {"NaMD", Value(110.0)}, {"NetVaz", Value(1011.42)},
                           {"Lnr", Value(1.0)}, {"Vos", Value(1.0)}, {"F_zgv_l", Value(1.0)}, {"PrGv", Value(0.1)}};
        b.insert(b.end(), body.begin(), body.end());
        auto put = [](kb::dbf::Table& t, const data::Changes& c) {
            data::Record r(data::fieldsOf(t));
            for (const auto& [name, v] : c)
                r.set(name, v);
            data::appendRecord(t, r);
        };
        put(d1->employee(), h);
        put(d1->employed(), b);
    }

    std::vector<int> transfers()
    {
        std::vector<int> out;
        for (const data::Row& r : data::readRows(d1->employee()))
            out.push_back(static_cast<int>(frame::numericOf(r.record, "Transfer")));
        return out;
    }
};

TEST(D1File, Layouts)
{
    struct Case {
        const char* golden;
        int firmYear, firmMonth;
        std::vector<std::pair<int, int>> months; // the records' years and months
        const char* name;
    };
    const Case cases[] = {
        {"d1_2016.txt", 2016, 6, {{2016, 6}}, "EMPL2015_121212121_201606_20160712.TXT"},
        {"d1_2014.txt", 2014, 6, {{2014, 6}}, "EMPL2000_121212121_201406_20160712.TXT"},
        {"d1_2015_01_with_2014_12.txt", 2015, 1, {{2014, 12}, {2015, 1}}, "EMPL2015_121212121_201501_20160712.TXT"},
        {"d1_2010.txt", 2010, 6, {{2010, 6}}, "EMPL2000_121212121_201006_20160712.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        FileFirm f(c.firmYear, c.firmMonth);
        int id = 0;
        for (auto [god, mes] : c.months)
            f.add(god, mes, id++, {}, {});
        const D1File out = writeD1File(f.firm.z(), *f.d1, Today);
        ASSERT_TRUE(out.written);
        EXPECT_EQ(out.relativeName, std::string("NAP\\") + c.name);
        EXPECT_EQ(out.path.filename(), c.name);
        EXPECT_EQ(out.resultText, std::string("Изготвен е текстови файл NAP\\") + c.name +
                                      " в папка NAP на съответната фирма със следните данни:");
        expectGolden(out.path, c.golden);
        EXPECT_EQ(f.transfers(), std::vector<int>(c.months.size(), 1));
    }
}

TEST(D1File, FieldsAndForms)
{
    FileFirm f(2016, 6);
    f.add(2016, 6, 0, {}, {});
    f.add(2014, 6, 1, {}, {});
    const D1File out = writeD1File(f.firm.z(), *f.d1, Today);
    ASSERT_EQ(out.records.size(), 2u);
    const auto a = splitFields(out.records[0].line);
    const auto b = splitFields(out.records[1].line);
    ASSERT_EQ(a.size(), 57u);
    ASSERT_EQ(b.size(), 97u);
    EXPECT_EQ(a[18], "\"02188\"");  // the joined days
    EXPECT_EQ(a[31], "0.00");      // Zsr2
    EXPECT_EQ(a[12], "0");         // Den13
    EXPECT_EQ(a[36], "12.75");     // Drw, two decimals from 2015
    EXPECT_EQ(b[36], "12.745");    // and three before
    EXPECT_EQ(b[7], "0");          // no address after 2010
    EXPECT_EQ(b[8], "\"\"");
    // Not a foreigner: no birth date, sex "0".
    EXPECT_EQ(std::vector<std::string>(b.begin() + 73, b.begin() + 77),
              (std::vector<std::string>{"0", "0", "0", "\"0\""}));
    EXPECT_EQ(a[56], "\"471208935\"");
    const std::string bytes = readAll(out.path);
    EXPECT_TRUE(bytes.ends_with("\r\n\x1a"));
    EXPECT_EQ(out.floppyName, "EMPL2015_121212121.TXT");
    // No floppy drive here: no copy is offered.
    bool asked = false;
    offerD1FloppyCopy(f.firm.prompter, out, [&](const std::string&) {
        asked = true;
        return f.firm.folder();
    });
    EXPECT_FALSE(asked);
    EXPECT_TRUE(f.firm.prompter.shown().empty());
}

TEST(D1File, TheListOfThePersonsInTheFile)
{
    FileFirm f(2016, 6);
    f.add(2016, 6, 0, {}, {});
    f.add(2016, 5, 1, {}, {{"Sbp", Value(100.0)}});
    const D1File out = writeD1File(f.firm.z(), *f.d1, Today);
    const report::RowList rows = spisD1Rows(out);
    ASSERT_EQ(rows.size(), 2u);
    const report::Layout layout =
        report::parseLayout("SpisD1", readAll(std::filesystem::path(KB_BINARY_DIR) / "report" / "SpisD1"));
    frame::ExpressionHost& host = frame::expressions(f.firm.z());
    report::FixedTextMetrics metrics;
    const std::string dump =
        report::dumpPages(report::paginate(layout, rows, host.evaluator(), host.environment(), metrics));
    for (const char* text : {"Списък на лицата с коректни данни", "06.2016", "05.2016", "ИВАНОВ ИП", "02188",
                             "1334.50", "Общо"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
}

TEST(D1File, SameDayReplacesAnotherDayAdds)
{
    FileFirm f(2016, 6);
    f.add(2016, 6, 0, {}, {});
    const D1File first = writeD1File(f.firm.z(), *f.d1, Today);
    ASSERT_TRUE(first.written);
    // Nothing pending: no file, the problem text.
    const D1File none = writeD1File(f.firm.z(), *f.d1, Today);
    EXPECT_FALSE(none.written);
    EXPECT_EQ(none.resultText, "ПРОБЛЕМ. Няма данни за изготвяне на файла.");

    f.add(2016, 6, 1, {}, {{"Sbp", Value(99.0)}});
    const D1File again = writeD1File(f.firm.z(), *f.d1, Today);
    ASSERT_TRUE(again.written);
    EXPECT_EQ(again.path, first.path);
    const std::string replaced = readAll(again.path);
    EXPECT_NE(replaced.find("99.00"), std::string::npos);
    EXPECT_EQ(std::count(replaced.begin(), replaced.end(), '\n'), 1) << "only the pending record";

    f.add(2016, 6, 2, {}, {});
    const D1File other = writeD1File(f.firm.z(), *f.d1, ymd(2016, 7, 13));
    ASSERT_TRUE(other.written);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.firm.folder() / "NAP"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EMPL2015_121212121_201606_20160712.TXT",
                                               "EMPL2015_121212121_201606_20160713.TXT"}));
}

TEST(D1File, AFileThatCannotBeMadeMarksNothing)
{
    FileFirm f(2016, 6);
    f.add(2016, 6, 0, {}, {});
    std::ofstream(f.firm.folder() / "NAP") << "a file where the folder should be";
    const D1File out = writeD1File(f.firm.z(), *f.d1, Today);
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(out.resultText.starts_with("Не мога да създам файла."));
    EXPECT_EQ(f.transfers(), std::vector<int>{0});
    ASSERT_EQ(f.firm.prompter.shown().size(), 1u);
    EXPECT_EQ(f.firm.prompter.last().title, "НЕУСПЕШЕН ОПИТ!");
    EXPECT_EQ(f.firm.prompter.last().icon, frame::Icon::Stop);
}

// --- The layouts from 2017 ------------------------------------------------

// A field of a layout: where its value comes from ("h." the head, a bare
// name the body, "=" a point the test checks itself) and how it is written:
// 'n' a whole number, 'a' an amount with two decimals, 't' a quoted text.
struct FieldSpec {
    const char* source;
    char type;
};

// Fields 1-18 of both forms, then the form's own.
std::vector<FieldSpec> withHeadAndPeriods(std::initializer_list<FieldSpec> rest)
{
    std::vector<FieldSpec> v = {{"h.Mes", 'n'},   {"h.God", 'n'},    {"h.Bulstat", 't'}, {"h.Egn", 't'},
                                {"h.FlagCh", 'n'}, {"h.Family", 't'}, {"h.Inic", 't'},    {"Wid", 'n'},
                                {"Den11", 'n'},   {"Den21", 'n'},    {"Den12", 'n'},     {"Den22", 'n'},
                                {"Den13", 'n'},   {"Den23", 'n'},    {"Den14", 'n'},     {"Den24", 'n'},
                                {"Den15", 'n'},   {"Den25", 'n'}};
    v.insert(v.end(), rest);
    return v;
}

const std::vector<FieldSpec>& layout2021()
{
    static const std::vector<FieldSpec> spec = withHeadAndPeriods({
        {"=16", 't'},    {"Dn1", 'n'},    {"=16.2", 'n'},  {"Dn3", 'n'},   {"Dn4", 'n'},   {"Dn165", 'n'},
        {"Dn16a", 'n'},  {"Dn7", 'n'},    {"Dn8", 'n'},    {"KwGr", 'n'},  {"=12.2", 't'}, {"RedKid", 'n'},
        {"=13", 't'},    {"=17", 'a'},    {"Zsr2", 'a'},   {"Sbp", 'a'},   {"Drw", 'a'},   {"Ol3", 'a'},
        {"Zsr1", 'a'},   {"Zso1", 'a'},   {"PTzpb", 'a'},  {"UcF", 'a'},   {"Prf", 'a'},   {"Unf", 'a'},
        {"Ol5", 'a'},    {"Ono", 'a'},    {"Zsr3", 'a'},   {"BtVaz", 'a'}, {"PrGv", 'a'},  {"OblDoh", 'a'},
        {"NaMD", 'a'},   {"NetVaz", 'a'}, {"=fund", 'n'},  {"h.Kor", 'n'}, {"=source", 't'},
    });
    return spec;
}

const std::vector<FieldSpec>& layout2015()
{
    static const std::vector<FieldSpec> spec = withHeadAndPeriods({
        {"=16", 't'},   {"Dn1", 'n'},    {"=16.2", 'n'}, {"Dn3", 'n'},    {"Dn4", 'n'},    {"Dn16a", 'n'},
        {"Dn7", 'n'},   {"Dn8", 'n'},    {"KwGr", 'n'},  {"KidL", 't'},   {"RedKid", 'n'}, {"=13", 'n'},
        {"=17", 'a'},   {"Zsr2", 'a'},   {"Osz", 'a'},   {"Sol", 'a'},    {"Ol2", 'a'},    {"Sbp", 'a'},
        {"Drw", 'a'},   {"Ol3", 'a'},    {"Zsr1", 'a'},  {"Zso1", 'a'},   {"PTzpb", 'a'},  {"UcF", 'a'},
        {"Prf", 'a'},   {"Unf", 'a'},    {"Ol5", 'a'},   {"Ono", 'a'},    {"Zsr3", 'a'},   {"BtVaz", 'a'},
        {"PrGv", 'a'},  {"OblDoh", 'a'}, {"NaMD", 'a'},  {"Dpol", 'a'},   {"JivotL", 'a'}, {"NetVaz", 'a'},
        {"=fund", 'n'}, {"h.Kor", 'n'},  {"=source", 't'},
    });
    return spec;
}

// A line read back by its layout: every field in its form, by its source.
std::map<std::string, std::string> readBack(const std::string& line, const std::vector<FieldSpec>& spec)
{
    const std::vector<std::string> parts = splitFields(line);
    EXPECT_EQ(parts.size(), spec.size()) << line;
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < std::min(parts.size(), spec.size()); ++i) {
        const std::string& p = parts[i];
        const char* form = spec[i].type == 'n' ? "^(0|[1-9][0-9]*)$"
                           : spec[i].type == 'a' ? "^[0-9]+\\.[0-9]{2}$"
                                                 : "^\"[^\",]*\"$";
        EXPECT_TRUE(std::regex_match(p, std::regex(form))) << "field " << i + 1 << " " << spec[i].source << ": " << p;
        out[spec[i].source] = spec[i].type == 't' && p.size() >= 2 ? p.substr(1, p.size() - 2) : p;
    }
    return out;
}

// Every field that names a value of the records holds that value.
void expectRecordValues(const std::map<std::string, std::string>& got, const data::Record& head,
                        const data::Record& body, const std::vector<FieldSpec>& spec)
{
    for (const FieldSpec& f : spec) {
        std::string_view src = f.source;
        if (src.starts_with("="))
            continue;
        const bool inHead = src.starts_with("h.");
        const data::Record& r = inHead ? head : body;
        const std::string name(inHead ? src.substr(2) : src);
        const std::string& text = got.at(f.source);
        if (f.type == 't')
            EXPECT_EQ(text, frame::trimmedOf(r, name)) << name;
        else
            EXPECT_DOUBLE_EQ(std::stod(text), roundHalfAway(frame::numericOf(r, name), 2)) << name;
    }
}

// May 2024: four persons as the month's computation leaves their records.
struct May2024 {
    const char* egn;
    const char* family;
    data::Changes body;
};

const std::vector<May2024>& may2024()
{
    static const std::vector<May2024> persons = {
        // the whole month: 21 working days of 8 hours
        {"8001010000", "ИВАНОВ",
         {{"Den11", Value(1.0)}, {"Den21", Value(31.0)}, {"Dn1", Value(21.0)}, {"Dn2", Value(0.0)}, {"Dn7", Value(168.0)},
          {"KidL", Value("6201")}, {"Sbp", Value(2000.0)}, {"BtVaz", Value(2000.0)}, {"OblDoh", Value(1729.6)},
          {"NaMD", Value(172.96)}, {"NetVaz", Value(1556.64)}}},
        // hired on the 15th: 13 working days
        {"8502020000", "ПЕТРОВА",
         {{"Den11", Value(15.0)}, {"Den21", Value(31.0)}, {"Dob1", Value("1")}, {"Dob2", Value("13")},
          {"Dn1", Value(13.0)}, {"Dn2", Value(0.0)}, {"Dn7", Value(104.0)}, {"Sbp", Value(1238.1)},
          {"BtVaz", Value(1238.1)}, {"OblDoh", Value(1070.71)}, {"NaMD", Value(107.07)}, {"NetVaz", Value(963.64)}}},
        // above the ceiling of 3750: the insurable income is the ceiling
        {"7503030000", "ГЕОРГИЕВ",
         {{"Den11", Value(1.0)}, {"Den21", Value(31.0)}, {"Dn1", Value(21.0)}, {"Dn2", Value(0.0)}, {"Dn7", Value(168.0)},
          {"KwGr", Value(1.0)}, {"Sbp", Value(3750.0)}, {"BtVaz", Value(5200.0)}, {"OblDoh", Value(4715.13)},
          {"NaMD", Value(471.51)}, {"NetVaz", Value(4243.62)}}},
        // left on the 15th, two days of unpaid leave counted as service
        {"9004040000", "ДИМИТРОВ",
         {{"Den11", Value(1.0)}, {"Den21", Value(15.0)}, {"Dob1", Value("1")}, {"Dob2", Value("09")},
          {"Dn1", Value(9.0)}, {"Dn2", Value(0.0)}, {"Dn165", Value(2.0)}, {"Dn7", Value(72.0)},
          {"Sbp", Value(857.14)}, {"BtVaz", Value(857.14)}, {"OblDoh", Value(741.26)}, {"NaMD", Value(74.13)},
          {"NetVaz", Value(667.13)}}},
    };
    return persons;
}

TEST(D1File, TheFormFrom2017)
{
    for (const int kor : {0, 1}) {
        SCOPED_TRACE(kor);
        FileFirm f(2024, 5);
        int id = 0;
        for (const May2024& p : may2024())
            f.add(2024, 5, id++, {{"Egn", Value(p.egn)}, {"Family", Value(p.family)}, {"Kor", Value(double(kor))}},
                  [&] {
                      data::Changes b = p.body;
                      b.emplace_back("Egn", Value(p.egn));
                      return b;
                  }());
        const D1File out = writeD1File(f.firm.z(), *f.d1, ymd(2024, 6, 10));
        ASSERT_TRUE(out.written);
        EXPECT_EQ(out.path.filename(), "EMPL2021_121212121_202405_20240610.TXT");
        EXPECT_EQ(out.floppyName, "EMPL2021_121212121.TXT");
        expectGolden(out.path, kor == 0 ? "d1_2024_05.txt" : "d1_2024_05_correction.txt");
        ASSERT_EQ(out.records.size(), 4u);
        for (const D1FileRecord& r : out.records) {
            SCOPED_TRACE(frame::trimmedOf(r.head, "Egn"));
            const auto got = readBack(r.line, layout2021());
            expectRecordValues(got, r.head, r.body, layout2021());
            EXPECT_EQ(std::stod(got.at("=16.2")), frame::numericOf(r.body, "Dn2") + frame::numericOf(r.body, "Dn5") +
                                                       frame::numericOf(r.body, "Dn6"));
            EXPECT_EQ(got.at("=13"), "0000") << "no summed working time";
            EXPECT_EQ(got.at("=fund"), "0");
            EXPECT_EQ(got.at("=source"), "471208935");
            EXPECT_EQ(std::stod(got.at("=17")),
                      roundHalfAway(frame::numericOf(r.body, "Spb") + frame::numericOf(r.body, "Otd"), 2));
        }
        // Point 16 without the old 15.1 flag: days, then the two daily hours.
        const auto first = readBack(out.records[0].line, layout2021());
        const auto hired = readBack(out.records[1].line, layout2021());
        const auto left = readBack(out.records[3].line, layout2021());
        EXPECT_EQ(first.at("=16"), "2188");
        EXPECT_EQ(hired.at("=16"), "1388");
        EXPECT_EQ(left.at("=16"), "0988");
        EXPECT_EQ(left.at("Dn165"), "2");
        EXPECT_EQ(left.at("Den21"), "15");
        EXPECT_EQ(first.at("=12.2"), "6201") << "the activity code as four characters";
        EXPECT_EQ(readBack(out.records[2].line, layout2021()).at("Sbp"), "3750.00");
    }
}

TEST(D1File, EachRecordInTheLayoutOfItsPeriod)
{
    struct Case {
        int firmYear;
        std::pair<int, int> record; // its year and month
        const char* name;
        std::size_t fields;
    };
    const Case cases[] = {
        {2017, {2016, 12}, "EMPL2017_121212121_201701_20240610.TXT", 57}, // a correction of 2016 in its layout
        {2017, {2017, 1}, "EMPL2017_121212121_201701_20240610.TXT", 53},
        {2020, {2020, 12}, "EMPL2017_121212121_202012_20240610.TXT", 53},
        {2021, {2021, 1}, "EMPL2021_121212121_202101_20240610.TXT", 53},
        {2016, {2016, 12}, "EMPL2015_121212121_201612_20240610.TXT", 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFirm f(c.firmYear, c.record.first == c.firmYear ? c.record.second : 1);
        f.add(c.record.first, c.record.second, 0, {{"Kor", Value(c.firmYear == c.record.first ? 0.0 : 1.0)}},
              {{"Den11", Value(1.0)}, {"Den21", Value(31.0)}});
        const D1File out = writeD1File(f.firm.z(), *f.d1, ymd(2024, 6, 10));
        ASSERT_TRUE(out.written);
        EXPECT_EQ(out.path.filename(), c.name);
        ASSERT_EQ(out.records.size(), 1u);
        const auto& spec = c.fields == 53 ? layout2021() : layout2015();
        const auto got = readBack(out.records[0].line, spec);
        expectRecordValues(got, out.records[0].head, out.records[0].body, spec);
        if (c.fields == 57) {
            EXPECT_EQ(got.at("=16"), "02188") << "the 15.1 flag first";
            EXPECT_EQ(got.at("=13"), "0");
        }
        if (c.firmYear == 2017 && c.record.first == 2016)
            expectGolden(out.path, "d1_2016_12_in_2017.txt");
    }
}

} // namespace
} // namespace kb::declarations::test
