/*
 * Sets up one small firm for the bank file tests and lets each test fill it with its own
 * employments. SetUp writes the table rows, opens the firm and then sets its name, clock, template
 * tables and list previewer. A test adds marker files, employments and, if wanted, the account
 * table of the payment-order product, runs a bank path on firm.z(), and reads the outcome from
 * firm.prompter and from the layouts gathered in shown. The previewer is shared beyond the fixture
 * object, so TearDown has to take it back.
 */
#pragma once

// The fixture firm of March 2016 for the bank files that read several
// deduction lines: the banks' kinds with IBAN (column 5), BIC (6), second
// IBAN (9), amount (11) and another payee (17 to 19); the advance line 061
// holds the advance (5) and the second IBAN (9), Bank_Kod and Bank_Bic of the built template, a
// child-aid row for 5001010000 in _1, the lists recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/zformc.h"
#include "platform/dbf/table.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "report/list_preview.h"

namespace kb::payments::test {

using data::Value;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Person;

// The check digits follow from the account: one more in the last digit lowers them by 27 modulo
// 97, so 90 here gives 63 and 36 below. An account changed by hand needs new ones.
inline constexpr const char* Own = "BG90UNCR70001234567890";
inline constexpr const char* A1 = "BG63UNCR70001234567891";
inline constexpr const char* A2 = "BG36UNCR70001234567892";
inline constexpr const char* A3 = "BG55STSA93001111111111";
// The check digits are right, but the bank code has no BIC in the template tables, which is what
// the tests without a BIC rely on.
inline constexpr const char* NoBank = "BG84ZZZZ12340000000001";

class MarchFirm : public ::testing::Test {
protected:
    // period() is static because its result goes into the constructor of firm, before any member
    // exists.
    MarchFirm() : firm(period()) {}
    static payroll::test::Period period()
    {
        payroll::test::Period p;
        p.year = 2016;
        p.month = 3;
        return p;
    }
    void SetUp() override
    {
        // Each kind serves as its own code. The input fields differ in one case: 061 gets B09
        // alone, the others B06, B09 and B17 to B19, in step with the columns that add() fills.
        for (const char* kod : {"955", "953", "954", "967", "061", "950", "951", "980", "963", "964", "972"})
            firm.add("zRekwU", {{"zrKod", Value(kod)},
                                {"zrVid", Value(kod)},
                                {"zrIme", Value("Превод")},
                                {"zrAtrib", Value("ROUND(zFormc.oSm.Izpl,2)")},
                                {"zrDo0", Value(true)},
                                {"zrFond", Value("99")},
                                {"zrObl", Value(false)},
                                {"zrVhPol", Value(std::string_view(kod) == "061" ? "027B09" : "036B06046B09B17B18B19")},
                                {"zrPrik", Value("1")},
                                {"zrExFish", Value("")},
                                {"zrSysKod", Value(true)}});
        // Describes one input field; the column goes to ziAkit, so B17 stands for column 17.
        auto desc = [&](const char* kod, const char* vid, int len, int dec, int column) {
            firm.add("zInCnts", {{"ziKod", Value(kod)},         {"ziVid", Value(vid)},
                                 {"ziLbl", Value(kod)},         {"ziLen", Value(double(len))},
                                 {"ziDec", Value(double(dec))}, {"ziAkit", Value(double(column))},
                                 {"ziIn", Value("")},           {"ziObj", Value("")},
                                 {"ziVhd", Value(true)},        {"ziClas", Value("txt")},
                                 {"ziEnab", Value(true)}});
        };
        desc("B06", "C", 8, 0, 6);
        desc("B09", "C", 22, 0, 9);
        desc("B17", "C", 35, 0, 17);
        desc("B18", "C", 35, 0, 18);
        desc("B19", "C", 35, 0, 19);
        // The child aid of one employment.
        firm.add("zSpd", {{"zsParent", Value("_1")}, {"Egn", Value("5001010000")}, {"Suma6", Value(40.0)},
                          {"Suma7", Value(10.0)}, {"SmOld", Value(0.0)}});
        // The rows above have to be in the tables by now; BankPaths adds its own kinds before
        // calling this SetUp for the same reason.
        firm.open();
        firm.z().oOb->FirmNm = "Демо ООД";
        // A fixed moment, so that texts built from the current date or time can be compared with
        // stored ones.
        firm.z().oOb->setClock([] { return frame::LocalMoment{*Date::fromYmd(2016, 3, 5), 10, 30, 0}; });
        // The tables are copies beside the firm folder: a test may change them, as breakBankName
        // does, without touching those of the build.
        const std::filesystem::path templ = firm.folder().parent_path() / "Empty" / "NewData";
        std::filesystem::create_directories(templ);
        for (const char* t : {"BANK_KOD.DBF", "BANK_BIC.DBF"})
            std::filesystem::copy_file(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / t, templ / t,
                                       std::filesystem::copy_options::overwrite_existing);
        // Records the layout name instead of opening a preview. The lambda holds this, so it must
        // not outlive the fixture.
        report::setListPreviewer([this](frame::ZFormc&, const report::ListReport& r, const report::RowSource&) {
            shown.push_back(r.layout);
            return true;
        });
    }
    // An empty previewer replaces the one that captured this; left in place, it would be called on
    // a destroyed fixture.
    void TearDown() override { report::setListPreviewer({}); }
    // Looks through all messages shown so far, not just the last, and wants the whole text equal.
    bool saw(const std::string& text) const
    {
        for (const auto& m : firm.prompter.shown())
            if (m.text == text)
                return true;
        return false;
    }
    // Opening the stream already creates the file, or empties an existing one; the layout is
    // chosen by its presence.
    void marker(const char* name) { std::ofstream(firm.folder() / name) << ""; }
    // An employment with deduction lines (kind, IBAN, amount, BIC) and an
    // optional advance line.
    struct L {
        // Tests fill this by position, as {"955", A1, 1000, "UNCRBGSF"}, and leave off the rest,
        // so a new field belongs at the end.
        std::string kind, iban;
        double amount = 0;
        std::string bic, second;
        std::string payee, why, why2; // columns 17 to 19
    };
    // A negative advance means no 060 line, while 0 writes one with a zero amount.
    void add(const std::string& egn, const std::string& parent, std::vector<L> lines, double advance = -1,
             const std::string& name = "Иван", const data::Changes& month = {})
    {
        Person p;
        p.month = month;
        p.egn = egn;
        p.parent = parent;
        p.name = name;
        p.akn = {line("001")};
        p.aku = {line(" 60")};
        if (advance >= 0)
            p.aku.push_back(line("060", {{5, Value(advance)}}));
        for (const L& l : lines) {
            // An advance line of kind 061 holds the advance in column 5.
            std::vector<std::pair<int, Value>> c = {{5, Value(l.iban)}, {11, Value(l.amount)}};
            // Replaces the pairs instead of adding to them, so an iban given for 061 is dropped:
            // {"061", "", 200, "", A3} ends as column 5 = 200 and column 9 = A3.
            if (l.kind == "061")
                c = {{5, Value(l.amount)}};
            if (!l.bic.empty())
                c.push_back({6, Value(l.bic)});
            if (!l.second.empty())
                c.push_back({9, Value(l.second)});
            // The payee decides for all three columns: without it, why and why2 are not written.
            if (!l.payee.empty())
                c.insert(c.end(), {{17, Value(l.payee)}, {18, Value(l.why)}, {19, Value(l.why2)}});
            p.aku.push_back(line(l.kind, c));
        }
        firm.addPerson(p);
    }
    // The firm in the payment-order product (Is_Dorsek): its configuration
    // and one account, in tables of that product's own widths.
    std::filesystem::path dorsek(const std::string& bic, const std::string& account, const std::string& fill = "0")
    {
        using dbf::FieldDef;
        const std::filesystem::path dir = firm.folder().parent_path() / "Dorsek" / "D7";
        std::filesystem::create_directories(dir);
        auto cnfg = dbf::Table::create(dir / "DCNFG.DBF", {FieldDef::C("C_ADDRES", 40), FieldDef::C("C_NOMERNDR", 3),
                                                          FieldDef::N("C_YEAR", 4), FieldDef::N("C_MONTH", 2)});
        cnfg.append({std::string("София"), fill, 2016.0, 3.0});
        cnfg.close();
        auto banki = dbf::Table::create(dir / "BANKI.DBF", {FieldDef::C("BANKA", 11), FieldDef::C("SMETKA", 34),
                                                           FieldDef::C("IME_BANKA", 60), FieldDef::C("KLON", 25),
                                                           FieldDef::C("ADRES", 70)});
        // Another bank and account come first, so a search that merely takes the first record
        // gives the wrong bank.
        banki.append({std::string("STSABGSF"), std::string(A1), std::string("ДСК"), std::string("Лозенец"),
                      std::string("бул. Витоша 1")});
        banki.append({bic, account, std::string("Уникредит Булбанк"), std::string("Център"),
                      std::string("пл. Света Неделя 7")});
        // Closed here, since a table still held open keeps the mass order from being shown.
        banki.close();
        firm.z().oOb->Is_Dorsek = "..\\Dorsek\\D7\\";
        return dir;
    }
    Firm firm;
    // Layout names in the order of display, gathered over all runs of a test; clear it to see one
    // run alone.
    std::vector<std::string> shown;
};

} // namespace kb::payments::test
