// The currency a bank or budget file carries is that of its payment date: a
// December salary paid on 5 January 2026 is paid in euro, the same run dated
// 31 December 2025 in leva. The euro forms are checked byte for byte.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "declarations/tests/golden.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payments/budget_orders.h"
#include "payments/citi.h"
#include "payments/pb.h"
#include "payments/pir.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

using declarations::test::expectGolden;

// Iban1 is both the first payee's account and the ordering account in the writers below.
const char* const Iban1 = "BG80BNBG96611020345678";
const char* const Iban2 = "BG18RZBB91550123456789";

// The amounts add up to 1022.59 + 460.17 = 1482.76, the salaries total given to the UniCredit
// writer; change them together.
std::vector<Payee> payees()
{
    Payee a;
    a.egn = "8001010000";
    a.parent = "_1";
    a.name = "Иван Петров Иванов";
    a.iban = Iban1;
    a.bic = "BNBGBGSF";
    a.amount = 1022.59;
    Payee b = a;
    b.egn = "7502020000";
    b.name = "Мария Иванова Петрова";
    b.iban = Iban2;
    b.bic = "RZBBBGSF";
    b.amount = 460.17;
    return {a, b};
}

// One budget order as a row of 34 fields, where those not set stay empty. Only field 1 follows the
// given day; the period in 19 and 20 stays December 2025, so the currency cannot be taken from it.
std::vector<TxtRow> budgetRows(const Date& day)
{
    TxtRow r(34);
    r[1] = day.toDtos();
    // The amount is in hundredths: 48211 stands for the 482.11 given as runTotal in budgetContext.
    r[2] = "48211";
    r[3] = "BNBGBGSF";
    r[4] = Iban1;
    r[6] = "ФИРМА ООД";
    r[7] = "123456789";
    r[10] = "BNBGBGSD";
    r[11] = "BG11BNBG96618000195001";
    r[12] = "551111";
    r[13] = "ТД НАП, ДОО";
    r[14] = "ОСИГУРИТЕЛНИ ВНОСКИ ДОО";
    r[16] = "9";
    r[19] = "20251201";
    r[20] = "20251231";
    return {r};
}

// Carries the same day as the row, both as order date and as today, while year and month stay at
// December 2025. The time is fixed to keep the golden files stable.
LayoutContext budgetContext(const Date& day)
{
    LayoutContext c;
    c.in.runTotal = 482.11;
    c.in.payerBank = "BNBGBGSF";
    c.in.payerAccount = Iban1;
    c.in.orderDate = day;
    c.firmName = c.orderingName = "Фирма ООД";
    c.bulstat = "123456789";
    c.year = 2025;
    c.month = 12;
    c.today = day;
    c.timeHhmmss = "10:20:30";
    c.isForeigner = [](std::string_view) { return false; };
    return c;
}

// Pairs a golden file name with a function that builds the whole file from a payment date alone,
// so two calls can differ only through that date.
struct Writer {
    const char* golden; // of the January payment
    std::function<std::string(const Date&)> bytes;
};

// Each entry builds its settings anew on every call, so the January and December files share no
// state. A format added here is checked for both dates by the test below.
std::vector<Writer> writers()
{
    return {
        {"euro_pir_own.txt",
         [](const Date& d) {
             PirSettings s;
             s.Ska = Iban1;
             s.Dog = "0042";
             return pirOwnFile(payees(), s, d, "ZAPLATI 12 2025");
         }},
        {"euro_pb.txt",
         [](const Date& d) {
             PbSettings s;
             s.Firma = "Фирма ООД";
             return pbFile(payees(), s, PbInputs{d, d});
         }},
        {"euro_bbank_unicredit.txt",
         [](const Date& d) {
             BbSettings s;
             s.Ska = Iban1;
             BbInputs in;
             in.letter = in.payment = in.end = d;
             BbTransfers t;
             t.transfers = payees();
             t.salaries = 1482.76;
             return bbUniCredit(t, s, in, false);
         }},
        {"euro_citi.xml",
         [](const Date& d) {
             CitiSettings s;
             s.Frm = "Фирма ООД";
             s.Ska = Iban1;
             std::vector<CitiPayment> p;
             // The amount is not among the values pushed; it is set by index afterwards, which
             // relies on payees() returning two persons in this order.
             for (const Payee& x : payees())
                 p.push_back({"972", x.bic, x.iban, x.egn, x.name, "", "", x.parent, ""});
             p[0].amount = 1022.59;
             p[1].amount = 460.17;
             return citiXml(p, s, "Заплата за м. Декември 2025г.", "123456789", "BNBGBGSF", {d, 10, 20, 30});
         }},
        {"euro_budget_pipe.txt", [](const Date& d) { return pipeLayout(budgetRows(d)); }},
        {"euro_budget_obp.txt", [](const Date& d) { return obpLayout(budgetRows(d), budgetContext(d)); }},
        {"euro_budget_hash.txt", [](const Date& d) { return hashLayout(budgetRows(d), budgetContext(d)); }},
        {"euro_budget_pain001.xml", [](const Date& d) { return xmlLayout(budgetRows(d), budgetContext(d)); }},
    };
}

// The January bytes are compared in full with the golden file, the December ones only searched for
// the currency code.
TEST(EuroFiles, APaymentDatedInJanuary2026IsInEuroAndOneOfDecember2025InLeva)
{
    const Date january = *Date::fromYmd(2026, 1, 5), december = *Date::fromYmd(2025, 12, 31);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kb_euro_files";
    std::filesystem::create_directories(dir);
    for (const Writer& w : writers()) {
        const std::filesystem::path file = dir / w.golden;
        // Binary mode keeps the line ends as the writer made them, and the temporary stream is
        // closed before expectGolden reads the file.
        std::ofstream(file, std::ios::binary) << w.bytes(january);
        expectGolden(file, w.golden);
        // Some writers give XML rather than cp1251 text, but the searched codes are plain ASCII,
        // which the conversion leaves unchanged.
        const std::string leva = text::cp1251ToUtf8(w.bytes(december));
        EXPECT_NE(leva.find("BGN"), std::string::npos) << w.golden;
        EXPECT_EQ(leva.find("EUR"), std::string::npos) << w.golden;
    }
    // A failed EXPECT does not leave the test, so the folder is removed after mismatches too.
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kb::payments
