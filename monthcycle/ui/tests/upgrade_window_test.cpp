/*
 * Runs the upgrade window and the activity code dialog on temporary demo installations. The window
 * calls its showNkid hook where it would otherwise open the dialog modally, so a test can count
 * the calls or work the dialog inside the hook without blocking. lFirst is shared by the whole
 * program and lets the upgrade run, so each test of the window sets it to true first. Results are
 * read from the dialog, the prompter and the tables.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

#include "Empty/tool/demo_build.h"
#include "data/table_access.h"
#include "monthcycle/akt_pera.h"
#include "monthcycle/ui/frm_nkid.h"
#include "monthcycle/ui/upgrade_window.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;
using data::Value;

struct Demo {
    Demo()
    {
        tmpl::buildDemo(fs::path(KB_BINARY_DIR) / "Empty", fs::path(KB_SOURCE_DIR) / "Empty" / "demo",
                        root.path() / "inst", "demo-pass-1");
        firm = root.path() / "inst" / std::string(tmpl::DemoFirmFolder);
    }
    // Writes the period into every row of the table, so it does not matter which row is read.
    void setYear(int year, int month)
    {
        dbf::Table t = data::openTable(firm, "zCnfg");
        for (const auto& r : data::readRows(t))
            data::replaceFields(t, r.recno, {{"c_God", Value(year)}, {"c_Month", Value(month)}});
    }
    void activityCodes(const std::vector<std::string>& codes)
    {
        dbf::Table t = data::openTable(firm, "zDodGod");
        std::vector<data::Changes> rows;
        for (const std::string& c : codes)
            rows.push_back({{"LNkid", Value(c)}, {"God", Value("2009")}});
        kb::testing::appendNamedRows(t, rows);
    }
    // Blank and non-text values are left out, but duplicates stay, so the test can count how many
    // rows received each code.
    std::vector<std::string> storedCodes()
    {
        std::vector<std::string> out;
        dbf::Table t = data::openTable(firm, "zDodGod");
        for (const auto& r : data::readRows(t))
            if (const auto& v = r.record.get("LNkid"); v.isText() && !kb::text::trim(v.asText()).empty())
                out.emplace_back(kb::text::trim(v.asText()));
        return out;
    }
    // The arguments hold a pointer to this object's prompter, so the Demo has to outlive the
    // window that gets them.
    AktPeraArgs args()
    {
        AktPeraArgs a;
        a.installFolder = root.path() / "inst";
        a.prompter = &prompter;
        return a;
    }
    fs::path tpl() const { return root.path() / "inst" / "Empty" / "NewData"; }

    kb::testing::TempDir root;
    fs::path firm;
    kb::test::RecordingPrompter prompter;
};

void save(QWidget& w, const char* name)
{
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / name;
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
}

TEST(UpgradeWindow, UpgradesTheDemoInstallationOnce)
{
    Demo d;
    lFirst = true;
    UpgradeWindow w(d.args());
    int nkid = 0;
    w.showNkid = [&](FrmNkid&) { ++nkid; };
    w.show();
    // This call runs the upgrade at once. show() has already queued another activation through a
    // zero timer, and processEvents delivers it to find lFirst false.
    w.activated();
    QCoreApplication::processEvents(); // the activation of show() comes after: no second run
    w.activated();
    EXPECT_EQ(w.runs(), 1);
    EXPECT_TRUE(w.done());
    EXPECT_TRUE(w.result());
    EXPECT_EQ(w.bar()->maximum(), 1);
    EXPECT_EQ(w.bar()->value(), 1);
    EXPECT_EQ(w.windowTitle(), "Обработка на фирмите");
    EXPECT_EQ(nkid, 0);
    EXPECT_TRUE(fs::exists(d.firm / "Kal2000.MEM"));
    // A failed upgrade would report its exception through the prompter, so an empty list also
    // shows that none was thrown.
    EXPECT_TRUE(d.prompter.shown().empty());
    save(w, "upgrade_window.png");
}

TEST(FrmNkid, MapsTheCodesInOrderOnAFirmOf2009)
{
    Demo d;
    d.setYear(2009, 12);
    // Four rows hold three different codes; the repeated 1234 appears once in the dialog's list,
    // hence the count of 3 below.
    d.activityCodes({"1234", "5678", "9999", "1234"});
    lFirst = true;
    UpgradeWindow w(d.args());
    int shown = 0;
    w.showNkid = [&](FrmNkid& f) {
        ++shown;
        EXPECT_EQ(f.oldList()->count(), 3);
        EXPECT_FALSE(f.doButton()->isEnabled());
        // The codes must be mapped in list order, so the third is refused while the first is still
        // open.
        f.chooseOld(2);
        EXPECT_EQ(d.prompter.last().text, NkidOrderMessage);
        f.chooseOld(0);
        EXPECT_EQ(f.oldBox()->text(), "1234");
        f.newBox()->setText("0000");
        f.leaveNew();
        EXPECT_EQ(d.prompter.last().text, NkidWrongCodeMessage);
        // A refused code leaves the box open for another try; an accepted one locks it.
        EXPECT_FALSE(f.newBox()->isReadOnly());
        f.newBox()->setText("4120");
        f.leaveNew();
        EXPECT_TRUE(f.newBox()->isReadOnly());
        ASSERT_EQ(f.nameList()->count(), 1);
        EXPECT_EQ(f.nameList()->item(0)->text(), "Строителство на жилищни и нежилищни сгради");
        f.chooseOld(1);
        f.newBox()->setText("4711");
        f.leaveNew();
        f.chooseOld(2);
        // Two old codes may map to the same new one.
        f.newBox()->setText("4120");
        f.leaveNew();
        EXPECT_TRUE(f.doButton()->isEnabled());
        f.show();
        save(f, "frmnkid.png");
        // The dialog was never run modally, yet makeChanges still sets its result, which the next
        // line reads.
        f.makeChanges();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    };
    w.show();
    w.activated();
    // The checks inside the hook prove nothing unless it ran, so the calls are counted outside it.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(w.result());
    std::vector<std::string> codes = d.storedCodes();
    std::sort(codes.begin(), codes.end());
    // Both rows with 1234 and the one with 9999 become 4120, and 5678 becomes 4711. The codes are
    // sorted first because the row order is not part of the test.
    EXPECT_EQ(codes, (std::vector<std::string>{"4120", "4120", "4120", "4711"}));
}

TEST(FrmNkid, NoActivityCodesEnablesTheButton)
{
    Demo d;
    // With no codes to map there is nothing to wait for, so the button is enabled from the start.
    FrmNkid f(d.firm, d.tpl(), d.prompter);
    EXPECT_EQ(f.oldList()->count(), 0);
    EXPECT_TRUE(f.doButton()->isEnabled());
    f.makeChanges();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

} // namespace
} // namespace kb::monthcycle
