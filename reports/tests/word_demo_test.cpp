// The employment documents on the demo firm: the additional agreement's
// numbered changes against the previous month's register row, and the
// contract document's main text against its golden XML.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "personnel/agreement_forms.h"
#include "personnel/contract_form.h"
#include "platform/docx.h"
#include "reports/dispatcher.h"
#include "reports/employment_documents.h"
#include "reports/order_documents.h"
#include "reports/payslips.h"
#include "reports/tests/demo_session.h"
#include "reports/word_engine.h"
#include "reports/word_output.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

namespace fs = std::filesystem;

struct DemoDocs : public ::testing::Test {
    void SetUp() override
    {
        if (!fs::exists(fs::path(KB_BINARY_DIR) / "Empty" / "ZDATA.DBC"))
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        test::makeDemo(program);
        s.startUp(program);
        frame::ZFormc& z = s.z;
        for (std::size_t i = 0; i < z.wzPerson->size(); ++i)
            if (frame::trimmedOf((*z.wzPerson)[i], "zpEgn") == "7503120443") {
                z.Egn = "7503120443";
                z.Par = "_1";
                z.wzPersonRow = i;
                computeListed(z, i);
            }
        ASSERT_EQ(s.z.Egn, "7503120443");
    }
    testing::TempDir root;
    fs::path program;
    test::DemoSession s;
};

TEST_F(DemoDocs, AgreementListsTheMoveFirstThenTheSalaryAndTheClassBonus)
{
    frame::ZFormc& z = s.z;
    personnel::AgreementOpening in = personnel::agreementOpening(z, false);
    personnel::AgreementForm f(in);
    auto ved = employmentCursor(z);
    ASSERT_TRUE(ved);
    AgreementTexts none = agreementTexts(z, (*ved)[0], f);
    EXPECT_TRUE(none.cRn.empty()) << "no register row of the previous month";
    EXPECT_TRUE(none.cRu.empty());

    const Date before = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes), 1).value().addDays(-2);
    {
        auto t = data::openTable(z.firmFolder, "zDodGod");
        const std::string month = std::to_string(before.month());
        kb::testing::appendNamedRows(t, {{{"Egn", data::Value("7503120443")},
                                          {"Zveno", data::Value("_2")},
                                          {"VidOsig", data::Value("01")},
                                          {"ZaGod", data::Value(std::to_string(before.year()))},
                                          {"ZaMes", data::Value(month.size() == 1 ? " " + month : month)},
                                          {"Dlag", data::Value("11206001")},
                                          {"RabVrem", data::Value(8.0)},
                                          {"OsnZap", data::Value(3000.0)}}});
    }
    const AgreementTexts t = agreementTexts(z, (*ved)[0], f);
    const std::size_t unit = t.cRn.find("1. За място на работа в Демо ООД\r\rот Производство\r\rв Администрация\r\r");
    const std::size_t salary = t.cRn.find("2. За основно месечно трудово възнаграждение   3200.00 лв.\r\r");
    const std::size_t bonus = t.cRn.find("3. За допълнително възнаграждение за продължителна работа ");
    EXPECT_EQ(unit, 0u) << t.cRn;
    EXPECT_NE(salary, std::string::npos) << t.cRn;
    EXPECT_NE(bonus, std::string::npos) << t.cRn;
    EXPECT_LT(salary, bonus);
    EXPECT_EQ(t.cRu.rfind("4. Други условия на трудовия договор:\r\r", 0), 0u) << t.cRu;
}

TEST_F(DemoDocs, TheContractsMainTextAsItsGoldenXml)
{
    frame::ZFormc& z = s.z;
    personnel::ContractOpening in = personnel::contractOpening(z, "Администрация", true);
    in.today = Date::fromYmd(2016, 3, 7).value();
    personnel::ContractForm f(in);
    f.Text11 = "3";
    f.Text12 = "2";
    f.confirm();
    ReportRun r;
    r.nEx_Wd = Output::Document;
    runContract(z, r, f);
    ASSERT_EQ(r.cRep, "report\\TrDogov");
    WordEngine engine(z);
    DocInputs inputs;
    for (const auto& [name, value] : f.controls())
        inputs.set(name, value);
    WordRequest request;
    request.date = f.Text1;
    ASSERT_FALSE(makeWordDocument(z, r, engine, &inputs, request).empty());
    const docx::Document d = docx::Document::open(engine.documentPath());
    const std::string xml = d.partXml("word/document.xml");
    const fs::path golden = fs::path(KB_SOURCE_DIR) / "reports" / "tests" / "golden" / "word_TRUDOV_DOGOVOR_document.xml";
    if (std::getenv("KB_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << xml;
    std::ifstream in2(golden, std::ios::binary);
    std::stringstream expected;
    expected << in2.rdbuf();
    EXPECT_EQ(xml, expected.str());
    EXPECT_EQ(d.text().find('~'), std::string::npos);
}

} // namespace
} // namespace kb::reports
