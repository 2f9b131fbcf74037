// The Declaration 1 text file from records written straight into the tables,
// compared byte for byte with tests/golden/ (KB_UPDATE_GOLDEN=1 rewrites them).

#include <gtest/gtest.h>

#include <fstream>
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
    auto fields = [](const std::string& line) {
        std::vector<std::string> v;
        std::string cur;
        for (char ch : line) {
            if (ch == ',') {
                v.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        v.push_back(cur);
        return v;
    };
    const auto a = fields(out.records[0].line);
    const auto b = fields(out.records[1].line);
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

} // namespace
} // namespace kb::declarations::test
