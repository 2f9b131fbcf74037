// The employment documents on the demo firm: the additional agreement's
// numbered changes against the previous month's register row, and the
// contract document's main text against its golden XML.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "personnel/agreement_forms.h"
#include "personnel/contract_form.h"
#include "personnel/order_forms.h"
#include "platform/docx.h"
#include "report/word_engine.h"
#include "reports/dispatcher.h"
#include "reports/employment_documents.h"
#include "reports/order_documents.h"
#include "reports/payslips.h"
#include "reports/tests/demo_session.h"
#include "reports/word_output.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

using report::DocInputs;
using report::WordEngine;

namespace fs = std::filesystem;

// Opens the demo firm and puts the session on one fixed person, as if that person had been chosen
// in the list. Both tests read the person's data through z.
struct DemoDocs : public ::testing::Test {
    void SetUp() override
    {
        // Without the built template firm the tests are skipped rather than failed, and SetUp
        // returns before anything is opened.
        if (!test::DemoFirm::templateBuilt())
            GTEST_SKIP() << "no template firm";
        demo.open();
        frame::ZFormc& z = s.z;
        for (std::size_t i = 0; i < z.wzPerson->size(); ++i)
            if (frame::trimmedOf((*z.wzPerson)[i], "zpEgn") == "7503120443") {
                // The identity, the part, the row number and the computed fields must all speak of
                // the same row, so they are set together.
                z.Egn = "7503120443";
                z.Par = "_1";
                z.wzPersonRow = i;
                computeListed(z, i);
            }
        // Stops the test if the person was not found, since the documents would otherwise be made
        // for whatever row the session had.
        ASSERT_EQ(s.z.Egn, "7503120443");
    }
    // The reference points into demo, so demo has to be declared first.
    test::DemoFirm demo;
    test::DemoSession& s = demo.session;
};

TEST_F(DemoDocs, AgreementListsTheMoveFirstThenTheSalaryAndTheClassBonus)
{
    frame::ZFormc& z = s.z;
    personnel::AgreementOpening in = personnel::agreementOpening(z, false);
    personnel::AgreementForm f(in);
    auto ved = employmentCursor(z);
    ASSERT_TRUE(ved);
    // Asked before any register row is added, to show that without a previous month there is
    // nothing to compare and both texts stay empty.
    AgreementTexts none = agreementTexts(z, (*ved)[0], f);
    EXPECT_TRUE(none.cRn.empty()) << "no register row of the previous month";
    EXPECT_TRUE(none.cRu.empty());

    // Two days back from the first of the current month always falls in the month before, and the
    // year follows: from 1 January 2016 it gives 30 December 2015.
    const Date before = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes), 1).value().addDays(-2);
    {
        // The table lives only inside this block, so it is closed before the texts are asked for
        // again.
        auto t = data::openTable(z.firmFolder, "zDodGod");
        const std::string month = std::to_string(before.month());
        // This row differs from the present state in unit and salary: the unit is _2 and the
        // salary 3000, against 3200.00 in the agreement. ZaMes is padded to two characters, so
        // March is " 3".
        kb::testing::appendNamedRows(t, {{{"Egn", data::Value("7503120443")},
                                          {"Zveno", data::Value("_2")},
                                          {"VidOsig", data::Value("01")},
                                          {"ZaGod", data::Value(std::to_string(before.year()))},
                                          {"ZaMes", data::Value(month.size() == 1 ? " " + month : month)},
                                          {"Dlag", data::Value("11207023")},
                                          {"RabVrem", data::Value(8.0)},
                                          {"OsnZap", data::Value(3000.0)}}});
    }
    const AgreementTexts t = agreementTexts(z, (*ved)[0], f);
    // The whole paragraph is matched with its breaks, the old unit before the new one. Position 0
    // below proves that the move opens the list.
    const std::size_t unit = t.cRn.find("1. За място на работа в Демо ООД\r\rот Производство\r\rв Администрация\r\r");
    const std::size_t salary = t.cRn.find("2. За основно месечно трудово възнаграждение   3200.00 евро\r\r");
    const std::size_t bonus = t.cRn.find("3. За допълнително възнаграждение за продължителна работа ");
    EXPECT_EQ(unit, 0u) << t.cRn;
    EXPECT_NE(salary, std::string::npos) << t.cRn;
    EXPECT_NE(bonus, std::string::npos) << t.cRn;
    EXPECT_LT(salary, bonus);
    // The second text goes on with the numbering of the first: after three changes it starts at 4.
    EXPECT_EQ(t.cRu.rfind("4. Други условия на трудовия договор:\r\r", 0), 0u) << t.cRu;
}

// Each document of an employment made from its shipped template with fixed
// dates, its main text compared with its golden XML (KB_WRITE_GOLDEN=1
// writes them anew).
TEST_F(DemoDocs, EachDocumentsMainTextAsItsGoldenXml)
{
    frame::ZFormc& z = s.z;
    // One fixed day goes into every form and request, so the texts and file names come out the
    // same on whatever day the test runs.
    const Date day = Date::fromYmd(2016, 3, 7).value();
    struct Doc {
        const char* name;
        std::function<void(ReportRun&, DocInputs&, WordRequest&)> make;
    };
    // Hands the form's controls over by name as inputs of the document. Each maker calls it after
    // confirm(), so the values are those the confirmed form holds.
    auto keep = [](DocInputs& inputs, const personnel::Controls& controls) {
        for (const auto& [name, value] : controls)
            inputs.set(name, value);
    };
    // Each maker follows the same order: open the form, fill it in, confirm, run the report, keep
    // the controls, set the date. Values typed after confirm() would not be there when it runs.
    const std::vector<Doc> docs = {
        {"TRUDOV_DOGOVOR_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::ContractOpening o = personnel::contractOpening(z, "Администрация", true);
             o.today = day;
             personnel::ContractForm f(o);
             f.Text11 = "3";
             f.Text12 = "2";
             f.confirm();
             runContract(z, r, f);
             keep(in, f.controls());
             q.date = f.Text1;
         }},
        {"DOPALNITELNO_SPORAZUMENIE_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::AgreementOpening o = personnel::agreementOpening(z, true);
             o.today = day;
             personnel::AgreementForm f(o);
             f.confirm();
             runAgreement(z, r, f);
             keep(in, f.controls());
             q.date = f.Text1;
         }},
        {"ZAPOVED_PREKRATIAVANE_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::TerminationOrderForm f(z.firmFolder, day, "7503120443", {}, true);
             f.Text6 = "съкращение";
             f.confirm();
             runTermination(z, r, f);
             keep(in, f.controls());
             q.date = f.Text4;
         }},
        {"PREDIZVESTIE_RABOTNIK_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::NoticeForm f(z.firmFolder, day, false, Date::fromYmd(2016, 3, 31).value(), false);
             f.confirm();
             runNotice(z, r, f, false);
             keep(in, f.controls());
             q.date = f.Text1;
         }},
        {"ZAPOVED_OTPUSK_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::LeaveOrderOpening o = personnel::leaveOrderOpening(z, true);
             o.today = day;
             personnel::LeaveOrderForm f(o);
             f.confirm();
             runLeaveOrder(z, r, f);
             keep(in, f.controls());
             q.date = f.Text2;
         }},
        {"GRAJDANSKI_DOGOVOR_",
         [&](ReportRun& r, DocInputs& in, WordRequest& q) {
             personnel::CivilContractOpening o = personnel::civilContractOpening(z, true);
             o.today = day;
             o.date = day;
             personnel::CivilContractForm f(o);
             f.Check1 = true;
             f.Check2 = true;
             f.Text[3] = "10";
             f.Combo1 = "дни";
             f.Edit[1] = "Счетоводни услуги";
             f.Combo2Text = "Стандартен";
             f.confirm();
             runCivilContract(z, r, f);
             keep(in, f.controls());
             // The civil contract also passes the chosen variant, as its layout is one that
             // requires it.
             q.variant = f.Combo2Text;
             q.date = day;
         }},
    };
    for (const Doc& doc : docs) {
        // Run, inputs, request and engine are new for each document, so nothing carries over from
        // the one before.
        ReportRun r;
        r.nEx_Wd = Output::Document;
        DocInputs inputs;
        WordRequest request;
        doc.make(r, inputs, request);
        ASSERT_FALSE(r.cRep.empty()) << doc.name;
        WordEngine engine(z);
        ASSERT_FALSE(makeWordDocument(z, r, engine, &inputs, request).empty()) << doc.name;
        // The prefix already ends in an underscore and another precedes the date, hence names such
        // as TRUDOV_DOGOVOR__20160307.docx.
        EXPECT_EQ(engine.documentPath().filename().string(), std::string(doc.name) + "_20160307.docx");
        const docx::Document d = docx::Document::open(engine.documentPath());
        // Placeholders are written between tildes, so one tilde left in the text means that a
        // field was not filled.
        EXPECT_EQ(d.text().find('~'), std::string::npos) << doc.name << "\n" << d.text();
        const std::string xml = d.partXml("word/document.xml");
        const fs::path golden =
            fs::path(KB_SOURCE_DIR) / "reports" / "tests" / "golden" / ("word_" + std::string(doc.name) + "document.xml");
        // The variable merely has to be set, whatever its value. The temporary stream closes at
        // the end of the statement, so the file is complete when it is read back below, and the
        // comparison then passes.
        if (std::getenv("KB_WRITE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << xml;
        // If the golden file can't be opened, the expected text stays empty and the comparison
        // fails.
        std::ifstream file(golden, std::ios::binary);
        std::stringstream expected;
        expected << file.rdbuf();
        EXPECT_EQ(xml, expected.str()) << doc.name;
    }
}

} // namespace
} // namespace kb::reports
