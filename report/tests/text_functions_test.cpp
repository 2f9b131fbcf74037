/*
 * Checks the functions that compose the printed text of pay documents: identity data,
 * contributions, lists of accruals and deductions, leave and sick lines. Most are called directly
 * on objects filled by hand, and their results are compared character by character, because the
 * columns are made of blanks. The Kinds fixture supplies the ZFormc that the kind lists and the
 * sums are built on. The last test registers the functions first and then reaches them through the
 * expression evaluator.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/expr/evaluator.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "payroll/obst_sum.h"
#include "reports/procedures.h"
#include "report/text_functions.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::report {
namespace {

// Spells padding as a count, so the column widths can be read from the expected strings.
std::string sp(std::size_t n)
{
    return std::string(n, ' ');
}

TEST(TextFunctions, SmallTests)
{
    EXPECT_EQ(fEmpToHnd("Иван   ", "_"), "Иван");
    EXPECT_EQ(fEmpToHnd("     ", "_"), "_____"); // an empty field prints as a line to fill in by hand
    // The person's codes are packed three characters each, accruals first and deductions after
    // them, while the searched lists end every code with a comma. Here 025 is the second of two
    // accruals and stands in the first list.
    EXPECT_TRUE(fImaKod("020,025,", "", 2, 0, "001025"));
    EXPECT_FALSE(fImaKod("020,", "025,", 1, 0, "025025")); // the deduction code is past nBrN + nBrU
    EXPECT_TRUE(fImaKod("020,", "025,", 1, 1, "001025"));
    EXPECT_TRUE(fImaBol("050,051,", "049051"));
    // Half a code must not match, although 05 occurs inside the listed 050.
    EXPECT_FALSE(fImaBol("050,", "05"));
    // The result depends on the total and the year together: 18 gives 8 for 2009 but 0 for 2008,
    // and 19 gives 0 for 2010.
    struct Row {
        double total;
        int year;
        double part;
    } rows[] = {{18, 2009, 8}, {18, 2008, 0}, {19, 2010, 0}, {12.8, 2015, 5.7}, {13, 2009, 5.8}, {17.8, 2020, 7.9}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(fProcDoo(r.total, r.year), r.part) << r.total << " " << r.year;
    EXPECT_EQ(fixedText(12345678.9, 6, 2), "12345678.90"); // too wide: whole, no asterisks
}

TEST(TextFunctions, IdentityText)
{
    using dbf::FieldDef;
    // The widths given here decide the number of underscores printed for empty fields, for example
    // 12 for zkLKart and 2 for zkOkrag.
    const auto fields = data::makeFields({FieldDef::C("zkLKart", 12), FieldDef::D("zkLKData"), FieldDef::C("zkLKRpu", 5),
                                          FieldDef::C("zkNasM", 6), FieldDef::C("zkOkrag", 2), FieldDef::C("zkObstina", 4),
                                          FieldDef::C("zkAdres", 8)});
    data::Record empty(fields);
    // Nothing known: underscores as wide as each field, and the empty date.
    EXPECT_EQ(fLichniD(empty), "л.к. No:____________, изд. на   .  .    , от _____,\r\n"
                               "адрес: гр.(с.) ______, обл. __, общ. ____,\r\n"
                               "ж.к.,ул.,No. ________");
    // Values shorter than their fields print without the padding: МВР fills 3 of the 5 characters
    // of zkLKRpu and the comma follows at once.
    data::Record full(fields);
    full.set("zkLKart", std::string("123456789"));
    full.set("zkLKData", *Date::fromYmd(2015, 6, 1));
    full.set("zkLKRpu", std::string("МВР"));
    full.set("zkNasM", std::string("София"));
    full.set("zkOkrag", std::string("22"));
    full.set("zkObstina", std::string("Сф"));
    full.set("zkAdres", std::string("ул. 1"));
    EXPECT_EQ(fLichniD(full), "л.к. No:123456789, изд. на 01.06.2015, от МВР,\r\n"
                              "адрес: гр.(с.) София, обл. 22, общ. Сф,\r\n"
                              "ж.к.,ул.,No. ул. 1");
}

TEST(TextFunctions, EmployerContributions)
{
    // The functions ask for amounts by name through a callback. The name is a fixed beginning plus
    // the given ending, so "M" leads to nFrzM and nUchFM. Zero amounts give no line, and all zeros
    // give an empty text.
    auto none = [](const std::string&) { return 0.0; };
    EXPECT_EQ(fDooRab("M", none), "");
    auto some = [](const std::string& n) { return n == "nFrzM" ? 120.5 : n == "nUchFM" ? 3.0 : 0.0; };
    // The labels differ in length, 34 and 33 characters, and the padding makes up for it: both
    // lines are 45 long, so the amounts end in one column. Lines are joined by CR LF with none
    // after the last.
    EXPECT_EQ(fDooRab("M", some), "За фонд ДОО в/у  осгурителен доход     120.50\r\n"
                                  "За Учителски ПФ в/у осигур. доход        3.00");
    EXPECT_EQ(fZzoRab("", [](const std::string& n) { return n == "nZzm" ? 1.0 : 0.0; }),
              "За фонд ЗЗО в/у неплатен отпуск       1.00");
}

class Kinds : public ::testing::Test {
protected:
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    // Built from the two recorders, so it has to be declared after them.
    frame::ZFormc z{prompter, shell};
};

TEST_F(Kinds, TotalsByKind)
{
    // The arrays run in parallel: one index is one kind across name, sum and days. The third kind
    // has sum 0 and is left out of the text.
    frame::RekN n(z);
    n.Ime = {"Заплата   ", "Отпуск    ", "Празно    "};
    n.Suma = {1000, 200.5, 0};
    n.Dni = {0, 3, 0};
    n.Nats = n.Suma;
    n.NDni = n.Dni;
    // The arrays to print are chosen by name, either as a path such as zFormc.oN.Suma or by its
    // last part alone. The numbers after them are the empty lines, the total days and the total
    // sum.
    EXPECT_EQ(fNachOb(n, "zFormc.oN.Suma", "zFormc.oN.Dni", 1, 3, 1200.5, true, true, false),
              // name (10), days in 6 or blanks, a blank, the sum in 11
              "Заплата   " + sp(6) + " " + sp(4) + "1000.00\r\n" +
              "Отпуск    " + sp(5) + "3" + " " + sp(5) + "200.50\r\n" +
              "\r\n" // nE empty lines
              "\r\nОбщо начислено" + sp(15) + sp(6) + "3" + sp(5) + "1200.50");
    // In advance mode no days are printed.
    EXPECT_EQ(fNachOb(n, "Nats", "NDni", 0, 0, 0, false, false, true),
              "Заплата   " + sp(11) + "1000.00\r\nОтпуск    " + sp(12) + "200.50\r\n");
    // An unknown array name is an error, not an empty column.
    EXPECT_THROW(fNachOb(n, "Sums", "Dni", 0, 0, 0, false, false, false), std::invalid_argument);

    frame::RekU u(z);
    u.Kod = {"060", "950"};
    u.Ime = {"Аванс", "Карта"};
    u.Suma = {100, 50};
    // The predicate lets only 060 be printed, yet the total shown is the 150 passed in, which
    // includes the unprinted 50.
    EXPECT_EQ(fUdragOb(u, "Suma", 0, 150, false, true, [](std::string_view code) { return code == "060"; }),
              "Аванс" + sp(6) + "100.00\r\n\r\nОбщо удържано" + sp(16) + sp(7) + "150.00");
}

TEST_F(Kinds, AnnualRowColumns)
{
    frame::RekN n(z);
    n.Kod = {"001", "050", "010"};
    n.Ime = {"Заплата", "Отпуск", "Премия"};
    n.Ots = {false, true, false};
    // The arrays need an element for each kind, because the figures unpacked from the annual row
    // are stored in them by index.
    n.Suma = n.Dni = n.Nats = n.NDni = {0, 0, 0};
    frame::RekU u(z);
    u.Kod = {"060", "070", "080", "090", "950"};
    u.Ime = {"Аванс", "Заем", "Наем", "Глоба", "Карта"};
    u.Fnd = {"", "", "", "", "99"};
    u.Suma = u.Nats = {0, 0, 0, 0, 0};
    // 3 accruals and 5 deductions, the last one a card transfer.
    AnnualRow row;
    // The two counts split godPer, which has three characters a code: the first 3 codes are
    // accruals and the next 5 deductions, 24 characters in all.
    row.nach = 3;
    row.udrag = 5;
    row.godPer = "001050010060070080090950";
    // Each sum takes 11 characters. A kind with Ots set has its days in 2 characters before the
    // sum, so " 3" belongs to the 300.00 of code 050. A width that is off by one would shift all
    // the figures after it.
    row.godDatN = "    1000.00" + std::string(" 3") + "     300.00" + "      50.00";
    row.godDatU = "     100.00      20.00      30.00       5.00     845.00";
    // The predicate also decides the height of the columns: 5 printed deductions beside 3 accruals
    // need 2 empty lines, 4 need only 1.
    const PrintedDeduction all = [](std::string_view) { return true; };
    const PrintedDeduction noCard = [](std::string_view code) { return code != "950"; };

    // Five printed deductions: two empty lines in the accrual column.
    EXPECT_EQ(fNachGod(n, row, all), "Заплата " + sp(2) + " " + sp(4) + "1000.00\r\n" +
                                         "Отпуск  3 " + sp(5) + "300.00\r\n" +
                                         "Премия " + sp(2) + " " + sp(6) + "50.00\r\n" +
                                         "\r\n\r\n"
                                         "\r\nОбщо начислено" + sp(15) + sp(3) + "3" + sp(5) + "1350.00");
    EXPECT_DOUBLE_EQ(n.Nats[1], 300);
    EXPECT_DOUBLE_EQ(n.NDni[1], 3);
    // Without the card transfer: one empty line, and none in the deductions.
    const std::string acc = fNachGod(n, row, noCard);
    // Three accrual lines, one empty line and the line end before the total make five.
    EXPECT_EQ(std::count(acc.begin(), acc.end(), '\n'), 5);
    const std::string ded = fUdrGod(u, row, noCard);
    // The total covers the printed deductions only: 100 + 20 + 30 + 5 = 155, without the 845 of
    // the card.
    EXPECT_EQ(ded, "Аванс      100.00\r\nЗаем       20.00\r\nНаем       30.00\r\nГлоба        5.00\r\n"
                   "\r\nОбщо удържано" + sp(16) + sp(7) + "155.00");
    EXPECT_DOUBLE_EQ(u.Nats[4], 845); // not printed, still summed
}

TEST_F(Kinds, ChosenItemsOfThePersonComputedLast)
{
    payroll::ObstSum sm(z);
    // Cell 3 holds the text of the base and cell 20 the amount; fPoPerObN prints both and adds up
    // the amounts.
    payroll::Line a("001", "Основна заплата");
    a(3) = data::Value("22 дни");
    a(20) = data::Value(1500.0);
    payroll::Line b("005", "Премия");
    b(3) = data::Value("");
    b(20) = data::Value(300.0);
    sm.Akn = {a, b};
    // Each call replaces the text, so the second result does not follow on the first. The sum is
    // the return value.
    std::string text;
    // One chosen accrual kind: never a total line.
    EXPECT_DOUBLE_EQ(fPoPerObN(sm, "001,", {false, 1, 1}, text), 1500);
    EXPECT_EQ(text, std::string(28, ' ') + "Основна заплата   1500.00");
    // Two kinds and a deduction: the total after more than one line.
    EXPECT_DOUBLE_EQ(fPoPerObN(sm, "001,005,", {true, 2, 1}, text), 1800);
    // name, base text padded to 28, the amount in 10; the total in 11 after 12 + 28 blanks
    EXPECT_EQ(text, "Основна заплата22 дни" + sp(22) + sp(3) + "1500.00\r\n" +
                    "Премия" + sp(28) + sp(4) + "300.00\r\n" +
                    "Всичко начислено:" + sp(12) + sp(28) + sp(4) + "1800.00");
}

// Fills the cells that the leave and sick functions read. The amount is given twice: as padded
// text for printing in cell 4 and as a number for adding up in cell 20.
payroll::Line absence(const char* code, const char* name, Date from, Date to, double days, const char* amount,
                      double sum)
{
    payroll::Line l(code, name);
    l(4) = data::Value(std::string(amount));
    l(8) = data::Value(days);
    l(9) = data::Value(from);
    l(10) = data::Value(to);
    l(20) = data::Value(sum);
    return l;
}

TEST_F(Kinds, SickAndLeaveLinesOfThePersonComputedLast)
{
    frame::RekN n(z);
    // The flags tell the kinds apart: 050 is leave, 060 is both absence and sickness, and 070 is
    // neither and has no dates in its line.
    n.Kod = {"050", "060", "070"};
    n.Ots = {true, true, false};
    n.Bol = {false, true, false};
    payroll::ObstSum sm(z);
    const Date first = *Date::fromYmd(2016, 3, 1), last = *Date::fromYmd(2016, 3, 31);
    sm.Akn = {absence("050", "Отпуск", *Date::fromYmd(2016, 3, 7), *Date::fromYmd(2016, 3, 9), 3, "     150.00", 150),
              absence("060", "Болничен", *Date::fromYmd(2016, 2, 25), *Date::fromYmd(2016, 3, 4), 4, "      80.00", 80),
              absence("070", "Обезщетение", {}, {}, 0, "      40.00", 40)};
    double days = 0, sum = 0;
    // A listed line without dates prints a fixed wording in place of the period. It adds to the
    // sum, 150 + 40 = 190, but not to the days. Code 060 is not listed and is skipped.
    EXPECT_EQ(fOtpOld(sm, n, "050,070,", days, sum),
              "07.03.2016-09.03.2016   3     150.00\r\nизпл. обезщетение" + sp(4) + "      40.00");
    EXPECT_DOUBLE_EQ(days, 3);
    EXPECT_DOUBLE_EQ(sum, 190);

    const std::string heading = "Наименование" + sp(19) + "Период" + sp(15) + "Дни" + sp(7) + "      Сума\r\n" +
                                std::string(76, '-') + "\r\n";
    // Exactly one sick leave, continuing from February: no total line.
    EXPECT_EQ(fBolnOld(sm, n, true, first, last, 2016),
              heading + "Болничен 25.02.2016-04.03.2016  4" + sp(6) + "      80.00 лв.");
    // The result is optional and stays empty when no line qualifies, so callers have to test it
    // before use.
    EXPECT_FALSE(fBolnOld(sm, n, false, first, last, 2016)); // none begun in March
    // Both new leaves begin in March, and the second counts although it ends in April. Their 60 +
    // 70 gives the 130.00 below; the 80 of the leave begun in February stays out.
    sm.Akn.push_back(absence("060", "Болничен", *Date::fromYmd(2016, 3, 20), *Date::fromYmd(2016, 3, 22), 3,
                             "      60.00", 60));
    sm.Akn.push_back(absence("060", "Болничен", *Date::fromYmd(2016, 3, 28), *Date::fromYmd(2016, 4, 2), 4,
                             "      70.00", 70));
    const auto begun = fBolnOld(sm, n, false, first, last, 2016);
    ASSERT_TRUE(begun);
    EXPECT_NE(begun->find(sp(55) + "Общо: " + sp(5) + "130.00 лв."), std::string::npos) << *begun;
    // The same lines under the year 2006 get another heading, with a column for the daily average.
    EXPECT_NE(fBolnOld(sm, n, false, first, last, 2006)->find("Дни Ср.дн.      Сума"), std::string::npos);
}

TEST_F(Kinds, RegisteredForLayouts)
{
    reports::registerReportProcedures(z);
    reports::registerReportProcedures(z); // once only
    auto& host = frame::expressions(z);
    expr::Computation vars;
    vars.set("nFrzX", 10.0);
    // The environment works on vars itself, so a procedure can read nFrzX from it and create cDoo
    // in it.
    const expr::Environment env = host.environment(&vars);
    // Cents below ten are padded to two places with a blank, not with a zero.
    EXPECT_EQ(host.evaluator().evaluate("Slvo(12.05, 'лв.', 'ст.')", env).asText(), "дванадесет лв. и  5 ст.");
    EXPECT_EQ(host.evaluator().evaluate("fDooRab('X', 'cDoo')", env).asText(),
              "За фонд ДОО в/у  осгурителен доход      10.00");
    // The second argument of fDooRab names the variable that receives the result; it did not exist
    // before the call.
    ASSERT_NE(vars.find("cDoo"), nullptr);
    EXPECT_TRUE(host.evaluator().evaluate("fImaBol('050,', '050')", env).asLogical());
    EXPECT_THROW(host.evaluator().evaluate("fNulSumOb()", env), expr::EvalError); // no oN yet
}

} // namespace
} // namespace kb::report
