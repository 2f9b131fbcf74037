/*
 * Follows a report from its rows to the output stage without a screen or a printer. Output objects
 * written here stand in for the real one and note what they are handed, while a recording prompter
 * keeps the messages. The tests call printPaymentItems, previewReport and printOutput and check
 * the pages, the options, the messages and the flag z.lActivRep. PrintStage builds on the payment
 * items fixture but swaps in its own layout and payslip rows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "reports/dispatcher.h"
#include "reports/print_preview.h"
#include "reports/repo_fish.h"
#include "tests/support/temp_dir.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::reports {
namespace {

// Keeps what a preview was given, so a test can look at it after the call. It refers to the form
// object, which must outlive it, because the state of the form matters while the preview is open.
class RecordingOutput final : public report::ReportOutput {
public:
    explicit RecordingOutput(const frame::ZFormc& z) : m_z(z) {}
    void preview(const report::Document& doc, const report::OutputOptions& o) override
    {
        // Sampled inside the call: by the time the print function returns, the flag is down again
        // and could no longer be seen raised.
        activeDuringPreview = m_z.lActivRep;
        dump = report::dumpPages(doc);
        options = o;
    }
    // PDF output leaves no trace here; the tests using this class look at previews only.
    void writePdf(const report::Document&, const std::filesystem::path&, const report::OutputOptions&) override {}

    bool activeDuringPreview = false;
    std::string dump;
    report::OutputOptions options;

private:
    const frame::ZFormc& m_z;
};

// Two sample rows that differ in zrObl and in the text: one has none, the other a long sentence.
data::Cursor paymentKinds()
{
    using dbf::FieldDef;
    data::Cursor c("wrNstPer", data::makeFields({FieldDef::C("zrKod", 3), FieldDef::C("zrVid", 3),
                                                 FieldDef::C("zrIme", 30), FieldDef::C("zrFond", 2),
                                                 FieldDef::L("zrObl"), FieldDef::L("zrDo0"), FieldDef::C("zrTekst", 254),
                                                 FieldDef::C("zrFndNm", 40), FieldDef::C("zrPrkNm", 10)}));
    auto add = [&](const char* kod, const char* ime, bool obl, const char* text) {
        // The reference is used only until the next append. Kod and Vid get the same code.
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
        // The object is built from z and then owned by it, so it must be in place before its
        // fields are filled.
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->FirmNm = "Демо ООД";
        z.oOb->eMail = "firma@firm.bg";
        z.oOb->CurGod = 2016;
        z.oOb->CurMes = 3;
        // The month names count from 0 while CurMes counts from 1, so month 3 reads entry 2.
        z.oOb->Mesec[2] = "Март";
    }

    // The order of these members matters: z takes the prompter and the shell, output refers to z,
    // and services holds the addresses of the three before it. Each must be constructed before its
    // user.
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
    // With this setting at 1, the recipient expected below is the firm's own eMail.
    z.oOb->AutoMl = 1;
    ASSERT_TRUE(printPaymentItems(z, paymentKinds(), true, services));
    EXPECT_TRUE(output.activeDuringPreview);
    EXPECT_FALSE(z.lActivRep);
    // The month name and the year at the end come from the settings made in the fixture.
    EXPECT_EQ(output.options.title, "Справка за настройка на разплажателни пера Март 2016");
    EXPECT_EQ(output.options.recipient, "firma@firm.bg");

    // Read in binary, so line ends are compared as they are. On a difference the actual dump is
    // written to the working directory, ready to be compared or taken over as the new golden file.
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
    // Keeps the columns but has no rows. That is an ordinary outcome: the call returns false,
    // without a preview and without a message.
    data::Cursor empty = paymentKinds();
    empty.clear();
    EXPECT_FALSE(printPaymentItems(z, empty, false, services));
    EXPECT_TRUE(output.dump.empty());
    EXPECT_TRUE(prompter.shown().empty());

    // An unknown layout also returns false, but here the user is told. The message names the
    // layout without its folder.
    PrintJob job{"report\\NoSuchLayout", "x", 2, ""};
    const data::Cursor rows = paymentKinds();
    EXPECT_FALSE(previewReport(z, job, CursorRows(rows), services));
    EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);
    EXPECT_NE(prompter.last().text.find("„NoSuchLayout“"), std::string::npos) << prompter.last().text;
    // The flag has to be down after a failure too, not just after a completed preview.
    EXPECT_FALSE(z.lActivRep);
}

// A payslip layout of one line a person, for the output stage.
class PrintStage : public PaymentItemsPrint {
protected:
    PrintStage()
    {
        dir.write("FishMesPg", "band detail height=5\n text x=0 y=0 w=50 h=5 : zkName\nend\n");
        // Assigned into the existing member, so the pointer already stored in services now leads
        // to the new library.
        layouts = report::LayoutLibrary(std::vector<std::filesystem::path>{dir.path()});
        using dbf::FieldDef;
        run.cursor = std::make_shared<data::Cursor>(
            "wzFish", data::makeFields({FieldDef::C("zpEgn", 10), FieldDef::C("zpParent", 6), FieldDef::C("zpVidOsig", 2),
                                        FieldDef::C("zkName", 20), FieldDef::C("Ime", 30), FieldDef::C("zkMail", 50)}));
        // The same person in two units, that is, two employments under one number.
        for (const char* unit : {"_1", "_2"}) {
            data::Record& r = run.cursor->append();
            r.set("zpEgn", std::string("7501011234"));
            r.set("zpParent", std::string(unit));
            r.set("zkName", std::string("Иван"));
        }
        run.nSpr = 1;
        run.cRep = "report\\FishMesPg";
        run.cSubject = "Фишове";
    }
    kb::testing::TempDir dir;
    ReportRun run;
};

TEST_F(PrintStage, PayslipsAsOnePdfPerEmploymentOrInThePreview)
{
    RepoFish options(dir.path(), "report\\FishMes", prompter);
    // Ticking a box here only sets the field, so changed is called by hand after each tick.
    options.EvrNewPg.checked = true;
    options.changed(options.EvrNewPg);
    options.EvrNewFl.checked = true;
    options.changed(options.EvrNewFl);
    // Notes just the file name and page count of each PDF and counts the previews, which is enough
    // to tell the two ways of output apart.
    struct Files final : public report::ReportOutput {
        void preview(const report::Document&, const report::OutputOptions&) override { ++previews; }
        void writePdf(const report::Document& d, const std::filesystem::path& f, const report::OutputOptions&) override
        {
            files.push_back(f.filename().string() + " " + std::to_string(d.pages.size()));
        }
        std::vector<std::string> files;
        int previews = 0;
    } files;
    services.output = &files;
    printOutput(z, run, services, &options, {});
    // The name is made of the person's number, the year and month of the firm settings and a
    // letter. The letter keeps the two employments apart; without it the second file would have
    // the name of the first.
    EXPECT_EQ(files.files, (std::vector<std::string>{"7501011234_2016_03_A.PDF 1", "7501011234_2016_03_B.PDF 1"}));
    EXPECT_EQ(prompter.last().title, "Резултат от обработката");
    EXPECT_EQ(files.previews, 0);
    EXPECT_FALSE(z.lActivRep);

    // Without the PDF option: the preview.
    options.EvrNewFl.checked = false;
    // The same recorder is used again, so its count goes from 0 to 1.
    printOutput(z, run, services, &options, {});
    EXPECT_EQ(files.previews, 1);
}

} // namespace
} // namespace kb::reports
