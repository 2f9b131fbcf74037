#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "reports/print_preview.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::reports {
namespace {

class RecordingOutput final : public report::ReportOutput {
public:
    explicit RecordingOutput(const frame::ZFormc& z) : m_z(z) {}
    void preview(const report::Document& doc, const report::OutputOptions& o) override
    {
        activeDuringPreview = m_z.lActivRep;
        dump = report::dumpPages(doc);
        options = o;
    }
    void writePdf(const report::Document&, const std::filesystem::path&, const report::OutputOptions&) override {}

    bool activeDuringPreview = false;
    std::string dump;
    report::OutputOptions options;

private:
    const frame::ZFormc& m_z;
};

data::Cursor paymentKinds()
{
    using dbf::FieldDef;
    data::Cursor c("wrNstPer", data::makeFields({FieldDef::C("zrKod", 3), FieldDef::C("zrVid", 3),
                                                 FieldDef::C("zrIme", 30), FieldDef::C("zrFond", 2),
                                                 FieldDef::L("zrObl"), FieldDef::L("zrDo0"), FieldDef::C("zrTekst", 254),
                                                 FieldDef::C("zrFndNm", 40), FieldDef::C("zrPrkNm", 10)}));
    auto add = [&](const char* kod, const char* ime, bool obl, const char* text) {
        data::Record& r = c.append();
        r.set("zrKod", std::string(kod));
        r.set("zrVid", std::string(kod));
        r.set("zrIme", std::string(ime));
        r.set("zrFond", std::string("99"));
        r.set("zrObl", obl);
        r.set("zrDo0", false);
        r.set("zrTekst", std::string(text));
        r.set("zrFndNm", std::string("Без фонд"));
        r.set("zrPrkNm", std::string("Постоянно "));
    };
    add("060", "Аванс", false, "");
    add("950", "Превод по карта", true,
        "Удръжка по банкова сметка на лицето, приведена в деня на заплатата заедно с остатъка от нея");
    return c;
}

class PaymentItemsPrint : public ::testing::Test {
protected:
    PaymentItemsPrint()
    {
        z.firmFolder = std::filesystem::path(KB_BINARY_DIR) / "Firma1";
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->FirmNm = "Демо ООД";
        z.oOb->eMail = "firma@firm.bg";
        z.oOb->CurGod = 2016;
        z.oOb->CurMes = 3;
        z.oOb->Mesec[2] = "Март";
    }

    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
    RecordingOutput output{z};
    report::FixedTextMetrics metrics;
    report::LayoutLibrary layouts{std::filesystem::path(KB_BINARY_DIR) / "report"};
    PrintServices services{&output, &metrics, &layouts};
};

TEST_F(PaymentItemsPrint, DeductionsPreviewedOnTheAccrualsBody)
{
    z.oOb->AutoMl = 1;
    ASSERT_TRUE(printPaymentItems(z, paymentKinds(), true, services));
    EXPECT_TRUE(output.activeDuringPreview);
    EXPECT_FALSE(z.lActivRep);
    EXPECT_EQ(output.options.title, "Справка за настройка на разплажателни пера Март 2016");
    EXPECT_EQ(output.options.recipient, "firma@firm.bg");

    std::ifstream in(std::filesystem::path(KB_SOURCE_DIR) / "reports/tests/golden/pera_nast_u.txt", std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    if (output.dump != golden.str()) {
        std::ofstream("pera_nast_u.actual.txt", std::ios::binary) << output.dump;
        ADD_FAILURE() << "page dump differs; actual in pera_nast_u.actual.txt";
    }
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(PaymentItemsPrint, NothingToShowAndFaultsOfTheLayout)
{
    data::Cursor empty = paymentKinds();
    empty.clear();
    EXPECT_FALSE(printPaymentItems(z, empty, false, services));
    EXPECT_TRUE(output.dump.empty());
    EXPECT_TRUE(prompter.shown().empty());

    PrintJob job{"report\\NoSuchLayout", "x", 2, ""};
    const data::Cursor rows = paymentKinds();
    EXPECT_FALSE(previewReport(z, job, CursorRows(rows), services));
    EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);
    EXPECT_NE(prompter.last().text.find("„NoSuchLayout“"), std::string::npos) << prompter.last().text;
    EXPECT_FALSE(z.lActivRep);
}

} // namespace
} // namespace kb::reports
