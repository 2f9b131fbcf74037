// The bank of an IBAN: every valid Bulgarian IBAN of a bank of the built
// template's Bank_Kod finds that bank and its BIC whatever its branch, a
// branch's own row wins over its bank's, and an unknown bank finds nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/iban.h"
#include "payments/bank_files.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

// "BG" with the check digits of ISO 13616 for the rest of the account.
std::string iban(const std::string& bban)
{
    int rest = 0;
    for (char c : bban + "BG00")
        rest = c >= 'A' ? (rest * 100 + (c - 'A' + 10)) % 97 : (rest * 10 + (c - '0')) % 97;
    const int check = 98 - rest;
    return "BG" + std::string(check < 10 ? "0" : "") + std::to_string(check) + bban;
}

std::vector<BankBranch> builtBankCodes()
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = kb::dbf::Table::open(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / "BANK_KOD.DBF", o);
    std::vector<BankBranch> out;
    t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>& v) {
        out.push_back({std::get<std::string>(v[0]), std::string(text::trimRight(std::get<std::string>(v[1]))),
                       std::string(text::trimRight(std::get<std::string>(v[2])))});
    });
    return out;
}

TEST(BankOfIban, FitOfABankCode)
{
    const std::string a = iban("STSA93000012345678");
    const struct {
        const char* code;
        int fit;
    } cases[] = {{"STSA9300", 2}, {"STSA", 1}, {"STSA    ", 1}, {"STSA9301", 0}, {"UNCR", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(frame::bankCodeFit(c.code, a), c.fit) << c.code;
    EXPECT_EQ(frame::bankCodeFit("STSA", "BG12"), 0) << "an account too short";
}

TEST(BankOfIban, EveryBankOfTheTemplateIsFoundByAnyOfItsAccounts)
{
    const std::vector<BankBranch> rows = builtBankCodes();
    ASSERT_GE(rows.size(), 25u);
    BankCodes codes;
    for (const BankBranch& b : rows)
        codes.add(b);
    // Branch codes and account numbers in the forms the banks give them.
    const char* tails[] = {"96611020345678", "70001512345678", "00011000000001", "99991099999999"};
    for (const BankBranch& b : rows) {
        const std::string bank(text::trimRight(b.code));
        for (const char* tail : tails) {
            const std::string account = iban(bank + tail);
            ASSERT_TRUE(frame::ibanFault(account).empty()) << account;
            const BankBranch* found = codes.byIban(account);
            ASSERT_NE(found, nullptr) << account;
            EXPECT_EQ(found->bic, b.bic) << account;
            EXPECT_EQ(found->name, b.name) << account;
        }
    }
    EXPECT_EQ(codes.byIban(iban("ZZZZ12340000000001")), nullptr);

    // A branch with a row of its own takes that row; its neighbours the bank's.
    codes.add({"STSA9300", "STSABGSF", "БАНКА ДСК - КЛОН"});
    EXPECT_EQ(codes.byIban(iban("STSA93001111111111"))->name, "БАНКА ДСК - КЛОН");
    EXPECT_EQ(codes.byIban(iban("STSA93011111111111"))->name, "БАНКА ДСК");
}

} // namespace
} // namespace kb::payments
