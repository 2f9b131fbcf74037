/*
 * Runs the month, period and leave lists against a small made-up firm and compares the rows,
 * headings and printed pages with worked figures. A case sets up persons with accrual lines or
 * absences, builds a tree of units from them, hands both to a list function and reads the
 * resulting cursor back one column at a time. Printing takes the further path through a ReportRun:
 * the run function fills in its layout name and cursor, then paginateJob turns these into pages
 * whose text is searched. The leave lists also read register rows from the firm's folder, so these
 * are written before the lists are built. The final case goes through the dispatcher to show that
 * a failing calculation never reaches the output stage.
 */
#include <gtest/gtest.h>

#include "calendar/nach_otp.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "report/paginate.h"
#include "reports/dispatcher.h"
#include "reports/item_lists.h"
#include "reports/print_preview.h"
#include "reports/procedures.h"
#include "reports/tests/small_firm.h"

namespace kb::reports {
namespace {

using namespace test;

// The small firm with a kind of past years' paid leave ('MG'), own code 021,
// whose leave year is entered in column 11.
void addPastLeaveKind(Firm& firm)
{
    // The kind has to be in the table before any line with code 021 is calculated, so it is added
    // by the set-up function that SmallFirm receives, not by the test body.
    firm.add("zRekwN", payroll::test::accrual("021", "Отпуск за минали години",
                                              "ROUND(zFormc.oSm.OtsSt*zFormc.oSm.DniOts,2)", false, "01", true,
                                              "006007005011012", true));
    firm.add("zInCnts", {{"ziKod", Value(std::string("012"))}, {"ziVid", Value(std::string("C"))},
                         {"ziLbl", Value(std::string("Година:"))}, {"ziLen", Value(4.0)}, {"ziDec", Value(0.0)},
                         {"ziAkit", Value(11.0)}, {"ziVhd", Value(true)}, {"ziClas", Value(std::string("txt"))},
                         {"ziEnab", Value(true)}});
    firm.keyed("MG", "021,");
}

// Adds the past-leave kind to the small firm and builds the unit tree the lists need. units()
// passes the zpParent of each person in table order, repeats included; sbor is the one setting a
// test varies, and with true the lists show a person under the higher units as well.
struct LeaveFirm : SmallFirm {
    explicit LeaveFirm(const std::vector<Person>& persons) : SmallFirm(persons, addPastLeaveKind) {}
    data::Cursor units(bool sbor)
    {
        std::vector<std::string> keys;
        for (const data::Record& p : *z().wzPerson)
            keys.push_back(p["zpParent"].asText());
        return buildWrzTree(firmCursor(z(), "zTree"), keys, false, sbor, "");
    }
};

// Satisfies the dispatcher's interface without a window: the switches do nothing and no node is
// ever marked.
class Host final : public DispatcherHost {
public:
    void enableTree(bool) override {}
    void enableToolbar(bool) override {}
    MarkedNode markedNode() const override { return {}; }
    void locatePerson() override {}
};

// Joins one field of all rows into a string that a single comparison can check for values, order
// and row count. Numbers lose their fraction, texts are trimmed, and a space follows each value,
// the last one too. An empty text therefore still leaves its space: three rows with an empty key
// give three spaces.
std::string column(const data::Cursor& c, const char* field)
{
    std::string out;
    for (const data::Record& r : c) {
        const Value& v = r[field];
        out += (v.isNumber() ? std::to_string(static_cast<int>(v.asNumber())) : std::string(text::trim(v.asText()))) +
               " ";
    }
    return out;
}

TEST(ItemLists, MonthRowsHeadingsAndRowNumbersUnderUnits)
{
    Person a = employee("8001010001", "_1", "Ани");
    a.akn.push_back(line("050", {{5, Value(100.0)}}));
    Person b = employee("8001010002", "_12", "Бойко");
    Person c = employee("8001010003", "_12", "Цветелина");
    c.akn.push_back(line("050", {{5, Value(50.0)}}));
    // A new employee already has accrual lines, so they must be cleared for this person to have
    // nothing to list. Бойко keeps his, and so appears once no item is chosen, but not when 050
    // is.
    Person noItems = employee("8001010004", "_1", "Без");
    noItems.akn.clear();
    LeaveFirm f({a, b, c, noItems});

    ItemChoice choice;
    choice.accruals = {"050"};
    choice.rowNo = choice.egn = true;
    MonthItems m = monthItemRows(f.z(), choice, f.units(false));
    EXPECT_EQ(column(m.wzFish, "zpEgn"), "8001010001 8001010003 ");
    // The longest listed name sets the width: 9 + 1 + 6 + 1 + 6 = 23 characters. Each heading has
    // an 11-character name part, so both are filled up with 23 - 11 = 12 spaces.
    EXPECT_EQ(m.maxName, static_cast<int>(text::width("Цветелина Петров Иванов")));
    // Both heading lines lose their last character.
    EXPECT_EQ(m.head.ch1, "Пор.    Е Г Н   Име Презиме" + std::string(m.maxName - 11, ' '));
    EXPECT_EQ(m.head.ch2, "Номер" + std::string(11, ' ') + "  Фамилия  " + std::string(m.maxName - 11, ' '));
    // The first 16 characters are the row number in four places, a dot, the ten digits and a
    // space. Цветелина is third in the firm but second in the list, so numbers follow the listed
    // rows.
    EXPECT_EQ(m.wzFish[1]["cRed"].asText().substr(0, 16), "   2.8001010003 ");

    // With sums by unit a person of _12 is listed under the firm, _1 and _12,
    // each time with the next number; nothing chosen lists every person with accruals.
    m = monthItemRows(f.z(), ItemChoice{.rowNo = true}, f.units(true));
    // Three persons under the firm, whose key is empty, three under _1 and two under _12 make
    // eight rows. The person without accruals appears in none of them.
    EXPECT_EQ(column(m.wzFish, "ztKey"), "   _1 _1 _1 _12 _12 ");
    EXPECT_EQ(column(m.wzFish, "RedNom"), "1 2 3 4 5 6 7 8 ");
    // Three ten-digit numbers with their spaces take 33 characters, which is the firm's own block
    // of rows.
    EXPECT_EQ(column(m.wzFish, "zpEgn").substr(0, 33), "8001010001 8001010002 8001010003 ");

    // The run function takes its units and the month's text from the run, so both are set first.
    // It leaves the layout name, subject and cursor there for paginateJob.
    ReportRun run;
    run.wrzTree = f.units(false);
    run.vars.set("cMesec", std::string("Май'2024г."));
    runMonthItems(f.z(), run, choice);
    EXPECT_EQ(run.cRep, "report\\PeraMes");
    registerReportProcedures(f.z());
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    const std::string dump = report::dumpPages(
        paginateJob(f.z(), {run.cRep, run.cSubject, 9, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
    EXPECT_NE(dump.find("Цветелина"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Премия"), std::string::npos) << dump;
}

TEST(ItemLists, PeriodRowsWithTheChosenItems)
{
    LeaveFirm f({employee("8001010001", "_1", "Ани")});
    data::Cursor reg("zDodGod", data::makeFields(data::tableDef("zDodGod").fields));
    // Appends one register row. Codes take three characters each and amounts eleven, matched by
    // position: "001050" with "    1500.00     200.00" means 1500 for 001 and 200 for 050. A wrong
    // width would shift each later amount. nach is the number of accrual codes packed in the row.
    auto row = [&](const char* egn, const char* unit, int mes, const char* codes, const char* amounts, int nach,
                   int udrag) {
        data::Record& r = reg.append();
        const std::string m = text::padLeft(std::to_string(mes), 2);
        for (auto [f, v] : {std::pair{"Egn", egn}, {"Zveno", unit}, {"God", "2024"}, {"ZaGod", "2024"}})
            r.set(f, Value(std::string(v)));
        r.set("Mes", Value(m));
        r.set("ZaMes", Value(m));
        r.set("GodPer", Value(std::string(codes)));
        r.set("GodDatN", Value(std::string(amounts)));
        r.set("Nach", Value(double(nach)));
        r.set("Udrag", Value(double(udrag)));
    };
    row("8001010001", "_1", 2, "001050", "    1500.00     200.00", 2, 0);
    row("8001010001", "_1", 3, "001", "    1500.00", 1, 0);
    row("8001010001", "_1", 7, "001050", "    1500.00     300.00", 2, 0); // after the period
    row("8001010002", "_12", 1, "050", "      50.00", 1, 0);
    row("8001010002", "_12", 1, "", "", 0, 0); // no item
    // Months are counted as year * 12 + month, so the period runs from 24289 to 24294 and July,
    // 24295, falls outside. Of the five rows, July and the one without items drop out, leaving
    // three. The two empty texts put no limit on person or unit.
    const std::vector<std::size_t> rows = periodRegisterRows(reg, 2024 * 12 + 1, 2024 * 12 + 6, "", "");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(periodRegisterRows(reg, 2024 * 12 + 1, 2024 * 12 + 6, "", "_12").size(), 1u);
    ItemChoice c;
    c.accruals = {"050"};
    const data::Cursor out = periodItemRows(f.z(), reg, rows, firmCursor(f.z(), "zKadri"), firmCursor(f.z(), "zTree"), c);
    // March holds just 001 and so gives no row. In February the 1500 of 001 is left out of the
    // sum, which is 200. The second person is not among the firm's employees, yet the register row
    // is still listed.
    EXPECT_EQ(column(out, "Egn"), "8001010001 8001010002 ");
    EXPECT_EQ(column(out, "nPeraN"), "200 50 ");
    // An item line is the name filled to 30 characters, four spaces and the amount in twelve
    // places.
    EXPECT_EQ(text::trim(out[0]["cPera"].asText()), "Премия" + std::string(24, ' ') + std::string(4, ' ') + "      200.00");
    EXPECT_EQ(text::trim(out[1]["ztText"].asText()), "Склад");
    EXPECT_EQ(itemPeriodText(2024, 1, 2024, 6), "01'2024 - 06'2024");
    // Nothing chosen keeps nothing.
    EXPECT_TRUE(periodItemRows(f.z(), reg, rows, firmCursor(f.z(), "zKadri"), firmCursor(f.z(), "zTree"), {}).empty());

    // A month of nine chosen items lists nine lines, past a character field's 254 bytes.
    std::string codes, amounts;
    // The amounts run from 10.00 to 90.00 and add up to 450, the total expected below.
    for (int i = 1; i <= 9; ++i) {
        codes += "050";
        amounts += text::padLeft(std::to_string(i * 10) + ".00", 11);
    }
    row("8001010003", "_1", 4, codes.c_str(), amounts.c_str(), 9, 0);
    // Both ends of the period are included, so the same month given twice selects exactly that
    // month.
    const std::vector<std::size_t> nine = periodRegisterRows(reg, 2024 * 12 + 4, 2024 * 12 + 4, "8001010003", "");
    const data::Cursor many = periodItemRows(f.z(), reg, nine, firmCursor(f.z(), "zKadri"), firmCursor(f.z(), "zTree"), c);
    ASSERT_EQ(many.size(), 1u);
    const std::string lines = many[0]["cPera"].asText();
    EXPECT_GT(lines.size(), 254u);
    // Counting starts at one because the line breaks stand between lines: eight breaks separate
    // nine lines, with none after the last.
    std::size_t n = 1;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at + 2))
        ++n;
    EXPECT_EQ(n, 9u) << lines;
    EXPECT_NE(lines.find("90.00"), std::string::npos);
    EXPECT_DOUBLE_EQ(many[0]["nPeraN"].asNumber(), 450);
}

// Creates the register when the folder has none and then appends, so a repeated call for the same
// folder adds to the earlier rows. The new table is closed first because appendRegisterRow is
// given the folder and not the open table.
void addRegister(const std::filesystem::path& folder, std::initializer_list<calendar::NachOtpRow> rows)
{
    if (!data::tableExists(folder, "NachOtp"))
        data::createTable(folder, data::tableDef("NachOtp")).close();
    for (const calendar::NachOtpRow& r : rows)
        calendar::appendRegisterRow(folder, r);
}

TEST(ItemLists, LeaveListsOfTheRegister)
{
    Person a = employee("8001010001", "_1", "Ани");
    a.month = {{"RPlOtp", Value(20.0)}, {"IPlOtp", Value(5.0)}};
    a.akn.push_back(absence("020", 2, ymd(2024, 5, 6), ymd(2024, 5, 7)));
    // Column 11 charges these three days to leave year 2023, so they must not count against the
    // current year.
    a.akn.push_back(absence("021", 3, ymd(2024, 5, 13), ymd(2024, 5, 15), {{11, Value(std::string("2023"))}}));
    Person b = employee("8001010002", "_12", "Бойко");
    b.month = {{"RPlOtp", Value(20.0)}, {"IPlOtp", Value(20.0)}};
    Person civil = employee("8001010003", "_1", "Граждански");
    // Differs from the others in the kind of insurance: 20 days are due and none used, yet the
    // lists below leave this person out.
    civil.vidOsig = "14";
    civil.month = {{"RPlOtp", Value(20.0)}};
    LeaveFirm f({a, b, civil});
    const std::filesystem::path folder = f.z().firmFolder;
    // The rows without vGod are the balances of the year; the one with vGod and vMes records two
    // days of 2023 taken in February 2024.
    calendar::NachOtpRow r2023{.Egn = "8001010001", .God = "2023", .DniOtp = 20, .DniRazh = 12, .zParent = "_1"};
    calendar::NachOtpRow used{.Egn = "8001010001", .God = "2023", .vGod = "2024", .vMes = " 2", .DniRazh = 2,
                              .zParent = "_1"};
    calendar::NachOtpRow even{.Egn = "8001010002", .God = "2023", .DniOtp = 20, .DniRazh = 20, .zParent = "_12"};
    addRegister(folder, {r2023, used, even});
    const data::Cursor units = f.units(false);

    // At the end of 2023: the balance rows with a remainder.
    const data::Cursor end = untakenAtYearEnd(f.z(), units, 2023);
    // Ани's balance is 20 - 12 = 8 days, while Бойко's 20 - 20 leaves nothing. The two days taken
    // in 2024 play no part in the state at the end of 2023.
    EXPECT_EQ(column(end, "Egn"), "8001010001 ");
    EXPECT_EQ(text::trim(end[0]["zkName"].asText()), "Ани");

    // Up to now for the current year: due and used of the month record, this
    // month's leave added; the one who used all his leave still has leave due.
    const data::Cursor now = untakenUpToNow(f.z(), units, 0);
    EXPECT_EQ(column(now, "Egn"), "8001010001 8001010002 ");
    // Ани has 5 days from the month record and 2 from this month's 020, which makes 7.
    EXPECT_EQ(column(now, "DniRazh"), "7 20 ");
    // For 2023: the register's rows summed per employment, this month's items of leave year 2023 added.
    const data::Cursor past = untakenUpToNow(f.z(), units, 2023);
    EXPECT_EQ(column(past, "Egn"), "8001010001 ");
    EXPECT_EQ(column(past, "DniOtp"), "20 ");
    // The balance's 12, February's 2 and this month's 3 make 17 of 20. Бойко is dropped here for
    // having no days left, unlike in the list for the current year.
    EXPECT_EQ(column(past, "DniRazh"), "17 ");

    // This month's leave of past years, with the employer's percentages.
    const data::Cursor m = pastLeaveUsed(f.z(), units);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(text::trim(m[0]["god"].asText()), "2023");
    EXPECT_EQ(m[0]["dni"].asNumber(), 3);
    EXPECT_EQ(m[0]["ozm"].asNumber(), 0); // from 2009 in pkb
    EXPECT_GT(m[0]["frz"].asNumber(), 0);

    registerReportProcedures(f.z());
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    for (const int variant : {1, 2, 3}) {
        ReportRun run;
        run.wrzTree = units;
        run.vars.set("cMesec", std::string("Май'2024г."));
        runLeaveRegisterList(f.z(), run, variant, 2023);
        // A variant that sets no cursor must stop here, as the next statement dereferences it.
        ASSERT_TRUE(run.cursor) << variant;
        const std::string dump = report::dumpPages(
            paginateJob(f.z(), {run.cRep, run.cSubject, 12, "wzVed"}, CursorRows(*run.cursor), s, &run.vars));
        EXPECT_NE(dump.find("8001010001"), std::string::npos) << run.cRep << dump;
    }
    ReportRun plain;
    plain.wrzTree = units;
    runLeaveList(f.z(), plain, true);
    EXPECT_EQ(plain.cRep, "report\\OldOtp");
    EXPECT_EQ(column(*plain.cursor, "zpEgn"), "8001010001 ");
}

TEST(ItemLists, AMonthThatFailsStopsTheListBeforeItPrints)
{
    // A person who calculates well stands first, so the case shows that one failure is enough to
    // stop the whole list.
    Person good = employee("8001010001", "_1", "Ани");
    Person bad = employee("8001010002", "_1", "Бойко");
    bad.akn.push_back(line("051"));
    SmallFirm f({good, bad}, [](Firm& firm) {
        firm.add("zRekwN", payroll::test::accrual("051", "Грешна формула", "NoSuchName * 2", false, "01", true, ""));
    });
    Host host;
    Dispatcher d(f.z(), host);
    d.addBranch(9, [&](ReportRun& r) { runMonthItems(f.z(), r, ItemChoice{}); });
    bool printed = false;
    d.setOutputStage(Output::Print, [&](ReportRun&) { printed = true; });
    d.run(9, Output::Print, false, false, [&] { return firmCursor(f.z(), "zTree"); });
    EXPECT_FALSE(printed);
    ASSERT_TRUE(d.lastRun());
    // The run is kept after the failure, but its layout name is still empty, so the branch stopped
    // before it had anything to print. The message names the person whose formula could not be
    // calculated.
    EXPECT_TRUE(d.lastRun()->cRep.empty());
    const std::string last = f.firm.prompter.last().text;
    EXPECT_NE(last.find("Бойко Иванов (8001010002): "), std::string::npos) << last;
}

} // namespace
} // namespace kb::reports
