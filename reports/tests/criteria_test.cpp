/*
 * Checks the choices behind the report dialogs without showing a window: the test sets the fields,
 * calls the handler or confirm function and reads the result. Choices are kept in the firm's
 * folder, so a temporary folder stands for a firm, and reading from it again shows what a
 * confirmation stored. Messages go to a recording prompter, which is cleared where an earlier
 * message could be mistaken for a new one.
 */
#include <gtest/gtest.h>

#include "reports/criteria.h"
#include "reports/repo_fish.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

namespace fs = std::filesystem;

TEST(Criteria, VedZapFirstUseAndRemembered)
{
    kb::testing::TempDir firm;
    VedZapChoice c = readVedZap(firm.path());
    EXPECT_FALSE(c.civil);
    EXPECT_TRUE(c.management);
    // The returned text lists the kinds to leave out: 14 when civil is off, 10 when management is
    // off, and nothing when both are on.
    EXPECT_EQ(confirmVedZap(firm.path(), c), "14,");
    EXPECT_EQ(confirmVedZap(firm.path(), {false, false}), "14,10,");
    EXPECT_EQ(confirmVedZap(firm.path(), {true, true}), "");
    c = readVedZap(firm.path());
    EXPECT_TRUE(c.civil && c.management);
}

TEST(Criteria, PeriodValidAndRememberedPerFirm)
{
    kb::testing::TempDir firm;
    kb::test::RecordingPrompter prompter;
    struct Row {
        const char* name;
        PeriodChoice c;
        bool valid;
    } rows[] = {
        {"the same month", {2016, 3, 2016, 3}, true},
        {"from after to", {2016, 4, 2016, 3}, false},
        {"no month", {2016, 0, 2016, 3}, false},
        {"no year", {0, 1, 2016, 3}, false},
        {"over a year end", {2015, 11, 2016, 2, true, "НАП"}, true},
    };
    for (const Row& r : rows) {
        prompter.clear();
        EXPECT_EQ(confirmPeriod(firm.path(), r.c, prompter), r.valid) << r.name;
        if (!r.valid)
            EXPECT_EQ(prompter.last().text, "Некоректен зададен период!") << r.name;
    }
    // The last row was the last valid confirmation, so its values are the ones expected back.
    const PeriodChoice back = readPeriod(firm.path());
    EXPECT_EQ(back.fromYear, 2015);
    EXPECT_EQ(back.fromMonth, 11);
    EXPECT_EQ(back.toMonth, 2);
    EXPECT_TRUE(back.detailed);
    EXPECT_EQ(back.text, "НАП");
}

TEST(Criteria, Otp19Years)
{
    // Option 1 drops the current year and option 3 keeps it; both list the latest year first,
    // whatever the order given.
    EXPECT_EQ(otp19Years(1, {2014, 2016, 2015}, 2016), (std::vector<int>{2015, 2014}));
    EXPECT_EQ(otp19Years(3, {2014, 2016, 2015}, 2016), (std::vector<int>{2016, 2015, 2014}));
    EXPECT_TRUE(otp19Years(2, {2015}, 2016).empty());
    // Only the current year in the register: option 1 lists none and cannot be confirmed.
    EXPECT_TRUE(otp19Years(1, {2016}, 2016).empty());
    // Option 1 needs a year, while options 2 and 3 can be confirmed without one.
    EXPECT_FALSE(otp19Accepted(1, false));
    EXPECT_TRUE(otp19Accepted(2, false));
    EXPECT_TRUE(otp19Accepted(3, false));
}

TEST(Criteria, PoPeraMovesAndSumBoxes)
{
    const std::string a = PoPera::entryOf("Заплата", "001"), b = PoPera::entryOf("Премия", "005");
    // List1 and List3 hold the accruals and deductions on offer, List2 and List4 the chosen ones.
    // The sum boxes depend on whether anything is chosen.
    PoPera p({a, b}, {PoPera::entryOf("Аванс", "060")}, 9);
    EXPECT_FALSE(p.sumaEnabled);
    p.moveTo(PoPera::Side::Accruals, {1});
    EXPECT_EQ(p.List2, std::vector<std::string>{b});
    EXPECT_TRUE(p.sumaEnabled && p.sumaChecked && p.bazaEnabled);
    p.moveBack(PoPera::Side::Accruals, {0});
    // The returned entry stands in its old place again, and with nothing chosen the boxes are both
    // cleared and disabled.
    EXPECT_EQ(p.List1, (std::vector<std::string>{a, b}));
    EXPECT_FALSE(p.sumaEnabled || p.sumaChecked || p.bazaEnabled);
    p.allTo(PoPera::Side::Deductions);
    EXPECT_TRUE(p.List3.empty());
    EXPECT_EQ(PoPera::codeOf(p.List4[0]), "060");
    EXPECT_EQ(PoPera::nameOf(p.List4[0]), "Аванс");
    p.allBack(PoPera::Side::Deductions);
    EXPECT_FALSE(p.sumaEnabled);

    PoPera period({a}, {}, 10);
    EXPECT_FALSE(period.columnsEnabled);
    period.allTo(PoPera::Side::Accruals);
    EXPECT_FALSE(period.sumaEnabled); // kind 10 keeps its boxes
}

TEST(RepoFish, FirstUseRulesAndConfirm)
{
    kb::testing::TempDir firm;
    kb::test::RecordingPrompter prompter;
    {
        RepoFish f(firm.path(), "report\\FishMes", prompter);
        EXPECT_TRUE(fs::is_directory(firm.path() / "PDF"));
        EXPECT_TRUE(f.DelPdfFl.checked);
        EXPECT_FALSE(f.DelPdfFl.enabled);
        EXPECT_EQ(f.PdfFile, DefaultPdfFile);

        // Setting checked alone has no effect on the other boxes; changed must follow it, as the
        // dialog does after a click. The boxes open in steps: EvrNewPg enables EvrNewFl and
        // Envelop, then EvrNewFl enables the PDF options.
        f.EvrNewPg.checked = true;
        f.changed(f.EvrNewPg);
        EXPECT_TRUE(f.EvrNewFl.enabled && f.Envelop.enabled);
        f.EvrNewFl.checked = true;
        f.changed(f.EvrNewFl);
        EXPECT_TRUE(f.DelPdfFl.enabled && f.EvrNewMl.enabled && f.NewPath.enabled);
        EXPECT_TRUE(f.pdfPerPerson());
        f.DelPdfFl.checked = false;
        f.changed(f.DelPdfFl);
        EXPECT_TRUE(f.EvrNewPg.checked);
        // Two payslips a row: the PDF and envelope boxes go off and no PDF run takes place.
        f.TooCols.checked = true;
        f.changed(f.TooCols);
        EXPECT_FALSE(f.EvrNewPg.checked);
        EXPECT_FALSE(f.EvrNewFl.enabled || f.Envelop.enabled);
        EXPECT_FALSE(f.pdfPerPerson());
        ASSERT_TRUE(f.confirm());
        // The layout name gets an ending by choice: TC for two payslips a row, Pg below for a new
        // page per person.
        EXPECT_EQ(f.cRet, "report\\FishMesTC");
    }
    {
        RepoFish f(firm.path(), "report\\FishMes", prompter);
        EXPECT_FALSE(f.DelPdfFl.checked); // remembered
        f.setPdfPath("");
        f.EvrNewPg.checked = f.EvrNewFl.checked = true;
        f.changed(f.EvrNewPg);
        // A PDF run per person without a folder is refused; the same choice passes once a path is
        // set.
        EXPECT_FALSE(f.confirm());
        EXPECT_EQ(prompter.last().title, "ВННИМАНИЕ!");
        EXPECT_EQ(prompter.last().icon, frame::Icon::Information);
        f.setPdfPath("PDF\\");
        ASSERT_TRUE(f.confirm());
        EXPECT_EQ(f.cRet, "report\\FishMesPg");
        EXPECT_EQ(f.pdfFolder(), firm.path() / "PDF");
    }
    // The remembered folder is now missing. Unlike at first use it is not created: the constructor
    // reports it and empties the path.
    fs::remove_all(firm.path() / "PDF");
    prompter.clear();
    RepoFish gone(firm.path(), "report\\FishMes", prompter);
    EXPECT_EQ(prompter.last().text, "Липсва въведения път за създаване на PDF файлове. Изтривам го. Въведете коректен път.");
    EXPECT_TRUE(gone.PdfPath.empty());
}

} // namespace
} // namespace kb::reports
