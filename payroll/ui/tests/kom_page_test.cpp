// The client's real-salary page in the main window on the demo installation,
// made afresh in the test's folder as kb_mkdemo makes it, with ZVEDKOM.DBF
// (and, for the per-day mode, KOM_DEN.MEM) put into its firm and the program
// started with "VKOM". The person paid to a card is shown and saved as
// build/tests/payroll/kom_page.png; the modes, the store, the per-day change,
// the guard and the lists are driven through the page's controls, each list
// read back from its preview's PDF (the full cash list's preview is saved as
// build/tests/payroll/kom_list.png).

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "data/table_access.h"
#include "demo_desk.h"
#include "frame/ui/ole1.h"
#include "frame/ui/tree_nodes.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "payroll/kom_store.h"
#include "payroll/ui/kom_page.h"
#include "report/ui/report_preview.h"
#include "platform/dbf/table.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

namespace fs = std::filesystem;
using data::Value;

constexpr const char* CardPerson = "8807051235"; // Мария Георгиева Николова, paid to a card
constexpr const char* OtherPerson = "7503120443";

class KomDemo : public DemoDesk {
protected:
    void SetUp() override
    {
        if (!makeDemo())
            GTEST_SKIP() << "the build made no template firm";
        dbf::Table::create(firm / "ZVEDKOM.DBF", {dbf::FieldDef::C("Egn", 10)}).close();
    }
    void start()
    {
        startProgram("VKOM");
        ASSERT_EQ(window->Pageframe1()->count(), 5);
        window->resize(1280, 820);
        window->show();
    }
    void TearDown() override
    {
        if (window && !window->ended() && window->komPage()->guarding())
            window->komPage()->cancel();
        window.reset();
    }
    // The month row's fields changed before the program starts.
    void setMonth(const std::string& egn, const data::Changes& c)
    {
        auto t = data::openTable(firm, "zMesIzm");
        for (const data::Row& r : data::readRows(t))
            if (text::trim(r.record.get("zmEgn").asText()) == egn)
                data::replaceFields(t, r.recno, c);
    }
    data::Record stored(const std::string& egn)
    {
        auto t = data::openTable(firm, "zMesIzm");
        for (data::Row& r : data::readRows(t))
            if (text::trim(r.record.get("zmEgn").asText()) == egn)
                return r.record;
        ADD_FAILURE() << egn;
        return data::Record(data::fieldsOf(t));
    }
    // The card person's transfer made one of the client's bank ('955'
    // instead of '975': both have the account as their one field).
    void payByTheClientsBank()
    {
        std::string codes = stored(CardPerson).get("VhodPera").asText();
        for (std::size_t i = 0; i + 3 <= codes.size(); i += 3)
            if (codes.compare(i, 3, "975") == 0)
                codes.replace(i, 3, "955");
        setMonth(CardPerson, {{"VhodPera", Value(codes)}});
    }
    void showKomOf(const std::string& key)
    {
        click(key);
        window->Pageframe1()->setCurrentIndex(4);
        ASSERT_EQ(window->activePage(), 5);
    }
    // The demo's units carry no ztSort: they get the unit-tree editor's (the
    // key padded with 'z'), so that the lists' rows come unit by unit.
    void sortUnits()
    {
        auto t = data::openTable(firm, "zTree");
        for (const data::Row& r : data::readRows(t)) {
            std::string sort(text::trimRight(r.record.get("ztKey").asText()));
            sort.resize(6, 'z');
            data::replaceFields(t, r.recno, {{"ztSort", Value(sort)}});
        }
    }
    // The lists' layouts in the program folder, as an installation has them.
    void copyListLayouts()
    {
        fs::create_directories(root / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file() && e.path().filename().string().rfind("Dun", 0) == 0)
                fs::copy_file(e.path(), root / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    static void enter(QDoubleSpinBox* box, double v)
    {
        box->setValue(v);
        emit box->editingFinished();
    }
};

TEST_F(KomDemo, PerDayModeTheCardPersonTheGuardTheStoreAndTheFirmWideChange)
{
    writeKomNaDen(firm, 20);
    payByTheClientsBank();
    setMonth(CardPerson, {{"RealZapl", Value(2600.0)}, {"RealKom", Value(200.0)}, {"Dni_Kom_F", Value(5.0)}});
    setMonth(OtherPerson, {{"Kom_Den", Value(20.0)}, {"Dni_Kom_F", Value(3.0)}, {"KomSum", Value(60.0)}});
    start();
    ASSERT_FALSE(window->DnTr);
    showKomOf(std::string(CardPerson) + "_1");
    payroll::ui::KomPage& page = *window->komPage();
    frame::ZFormc& z = window->zformc();
    ASSERT_EQ(z.Egn, CardPerson);
    const KomBoxes& b = page.figures();
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(page.TxtSka->text().toStdString(), "BG21STSA93000012345678");
    EXPECT_GT(b.payrollPay, 0);
    EXPECT_DOUBLE_EQ(b.perDay, 20) << "a per-day amount of 0 takes KOM_DEN.MEM's";
    EXPECT_DOUBLE_EQ(b.tripSum, 100);
    EXPECT_FALSE(page.TxtKomSum->isEnabled());
    EXPECT_TRUE(page.TxtDni->isEnabled());
    EXPECT_TRUE(page.TxtKomDen->isEnabled());
    EXPECT_TRUE(page.btnPerDay->isEnabled());
    // The default differs from the stored 0, so it may be stored; nothing
    // the user typed is at stake, so nothing is locked.
    EXPECT_TRUE(page.btnSave->isEnabled());
    EXPECT_TRUE(window->Ole1Tree()->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());

    QApplication::processEvents();
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "payroll" / "kom_page.png";
    fs::create_directories(png.parent_path());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(png.string())));

    // An edit: the tree is off, the page change and the closing are refused.
    enter(page.TxtRealKom, 350);
    EXPECT_DOUBLE_EQ(b.realTrips, 350);
    EXPECT_TRUE(page.guarding());
    EXPECT_FALSE(window->Ole1Tree()->isEnabled());
    EXPECT_FALSE(page.btnPrint->isEnabled());
    window->Pageframe1()->setCurrentIndex(1);
    EXPECT_EQ(window->activePage(), 5);
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, payroll::ui::MsgKomChanged);
    prompter.clear();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompter.last().text, payroll::ui::MsgKomChanged);
    prompter.clear();
    window->chooseFirm(); // refused before the firm chooser opens
    EXPECT_EQ(prompter.last().text, payroll::ui::MsgKomChanged);

    // "Отказ" shows the stored values again.
    page.btnCancel->click();
    EXPECT_DOUBLE_EQ(b.realTrips, 200);
    EXPECT_FALSE(page.guarding());
    EXPECT_TRUE(window->Ole1Tree()->isEnabled());

    // A user barred from saving monthly changes stores nothing.
    enter(page.TxtRealKom, 350);
    z.FullDos = false;
    z.wrDosPot = {std::string(frame::FnSaveMonth)};
    prompter.clear();
    page.btnSave->click();
    EXPECT_EQ(prompter.last().text, frame::MsgNoRights);
    EXPECT_DOUBLE_EQ(stored(CardPerson).get("RealKom").asNumber(), 200);
    EXPECT_TRUE(page.guarding());
    z.FullDos = true;
    z.wrDosPot.clear();

    // "Запис": the five fields stored, the page loaded again from them.
    page.TxtDni->setValue(6);
    emit page.TxtDni->editingFinished();
    page.btnSave->click();
    data::Record row = stored(CardPerson);
    EXPECT_DOUBLE_EQ(row.get("RealZapl").asNumber(), 2600);
    EXPECT_DOUBLE_EQ(row.get("RealKom").asNumber(), 350);
    EXPECT_DOUBLE_EQ(row.get("Kom_Den").asNumber(), 20);
    EXPECT_DOUBLE_EQ(row.get("Dni_Kom_F").asNumber(), 6);
    EXPECT_DOUBLE_EQ(row.get("KomSum").asNumber(), 120);
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_FALSE(page.guarding());
    EXPECT_EQ(z.Egn, CardPerson);

    // The firm-wide per-day amount: every row on 20.00 follows it.
    bool placed = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<payroll::ui::FrmKomDen*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        EXPECT_EQ(d->windowTitle().toStdString(), "Промяна на камандировъчните");
        EXPECT_DOUBLE_EQ(d->value(), 20);
        placed = d->pos().x() > window->pos().x();
        d->Text1->setValue(25);
        d->btnOk->click();
    });
    page.btnPerDay->click();
    EXPECT_TRUE(placed) << "at the main window's bottom right";
    EXPECT_EQ(readKomNaDen(firm), 25.0);
    EXPECT_DOUBLE_EQ(stored(CardPerson).get("KomSum").asNumber(), 150);
    EXPECT_DOUBLE_EQ(stored(OtherPerson).get("Kom_Den").asNumber(), 25);
    EXPECT_DOUBLE_EQ(stored(OtherPerson).get("KomSum").asNumber(), 75);
    EXPECT_DOUBLE_EQ(b.perDay, 25);
    EXPECT_DOUBLE_EQ(b.tripSum, 150);
}

TEST_F(KomDemo, DirectModeAndTheLists)
{
    start();
    ASSERT_TRUE(window->DnTr) << "no KOM_DEN.MEM";
    payroll::ui::KomPage& page = *window->komPage();
    EXPECT_FALSE(page.isEnabled()) << "no person loaded";
    showKomOf(std::string(OtherPerson) + "_1");
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(page.TxtKomSum->isEnabled());
    EXPECT_FALSE(page.TxtDni->isEnabled());
    EXPECT_FALSE(page.TxtKomDen->isEnabled());
    EXPECT_FALSE(page.btnPerDay->isEnabled());
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_TRUE(page.TxtSka->text().isEmpty()) << "no transfer of kind 955";

    enter(page.TxtKomSum, 300);
    const KomBoxes& b = page.figures();
    EXPECT_DOUBLE_EQ(b.payrollTotal, 300 + b.payrollPay);
    EXPECT_DOUBLE_EQ(b.difference, 300) << "without a card the difference is the trip sum";
    EXPECT_TRUE(page.btnSave->isEnabled());
    // Back to the stored value: nothing to store, nothing locked.
    enter(page.TxtKomSum, 0);
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_FALSE(page.guarding());

    // A list is previewed under its caption while lActivRep is on; afterwards
    // the person's sheet is loaded again.
    frame::ZFormc& z = window->zformc();
    copyListLayouts();
    page.Optiongroup1->button(3)->setChecked(true);
    prompter.clear();
    std::string title;
    bool active = false;
    modal.then([&](QWidget& w) {
        title = w.windowTitle().toStdString();
        active = z.lActivRep;
        w.close();
    });
    page.btnPrint->click();
    EXPECT_EQ(title.rfind("Каса разлика", 0), 0u) << title;
    EXPECT_TRUE(active);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.last().text;
    EXPECT_FALSE(z.lActivRep);
    EXPECT_EQ(z.Egn, OtherPerson);
    ASSERT_TRUE(z.wzPersonRow.has_value());
    EXPECT_EQ(text::trim((*z.wzPerson)[*z.wzPersonRow].get("zpEgn").asText()), OtherPerson);

    // No employment joins a unit row: nothing to list.
    {
        auto t = data::openTable(firm, "zTree");
        for (const data::Row& r : data::readRows(t))
            t.remove(r.recno);
    }
    prompter.clear();
    page.btnPrint->click();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, MsgNoListData);
    EXPECT_EQ(z.Egn, OtherPerson);

    // A unit selected: the page is emptied and disabled.
    frame::ui::Ole1& tree = *window->Ole1Tree();
    tree.selectNode(*tree.nodes().find("_1"));
    tree.Click();
    EXPECT_FALSE(page.isEnabled());
    EXPECT_EQ(page.figures().payrollPay, 0);
}

// Each list previewed over wzVed: its persons and its totals are those the
// page shows for the listed employments (the card person in cash above the
// payroll, the other paid without a card with a trip allowance).
TEST_F(KomDemo, TheSixListsShowThePagesFigures)
{
    payByTheClientsBank();
    setMonth(CardPerson, {{"RealZapl", Value(3000.0)}, {"RealKom", Value(500.0)}, {"KomSum", Value(400.0)}});
    setMonth(OtherPerson, {{"RealZapl", Value(1800.0)}, {"KomSum", Value(300.0)}});
    sortUnits();
    start();
    copyListLayouts();
    frame::ZFormc& z = window->zformc();
    payroll::ui::KomPage& page = *window->komPage();

    struct Listed {
        std::string name;
        KomBoxes b;
    };
    std::vector<Listed> listed;
    {
        const data::Cursor ved = wzVed(z);
        for (std::size_t i = 0; i < ved.size(); ++i) {
            const data::Record& r = ved[i];
            showKomOf(std::string(text::trim(r.get("Egn").asText())) + std::string(text::trim(r.get("zpparent").asText())));
            listed.push_back({std::string(text::trim(r.get("ime").asText())), page.figures()});
        }
    }
    ASSERT_GE(listed.size(), 2u);
    showKomOf(std::string(CardPerson) + "_1");
    const KomBoxes& card = page.figures();
    ASSERT_GT(card.card, 0);
    ASSERT_GT(card.cash, 0) << "the real total above the payroll total";

    using Amount = double (*)(const KomBoxes&);
    struct List {
        int option;
        const char* caption;
        std::vector<Amount> totals;  // on the summary line; the first one chooses the rows
    };
    const List lists[] = {
        {1, "Ведомост", {[](const KomBoxes& b) { return b.realTotal; }}},
        {2, "Каса", {[](const KomBoxes& b) { return b.payrollNoCard; }}},
        {3, "Каса разлика", {[](const KomBoxes& b) { return b.difference; }}},
        {4, "Каса Кеш", {[](const KomBoxes& b) { return b.cash; }}},
        {5, "Ведомост счетоводство", {[](const KomBoxes& b) { return b.payrollTotal; },
                                       [](const KomBoxes& b) { return b.card; }}},
        {6, "Каса пълна", {[](const KomBoxes& b) { return b.payrollNoCard + b.difference + b.cash; }}},
    };
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "payroll" / "kom_list.png";
    for (const List& l : lists) {
        SCOPED_TRACE(l.caption);
        std::string title, dump;
        modal.then([&](QWidget& w) {
            auto* preview = qobject_cast<report::ReportPreview*>(&w);
            ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
            title = preview->windowTitle().toStdString();
            const fs::path pdf = root / "list.pdf";
            EXPECT_TRUE(preview->savePdf(pdf));
            process::Options o;
            o.captureOutput = true;
            dump = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o).output;
            if (l.option == 6) {
                preview->resize(1200, 800);
                QApplication::processEvents();
                fs::create_directories(png.parent_path());
                EXPECT_TRUE(preview->grab().save(QString::fromStdString(png.string())));
            }
            w.close();
        });
        page.Optiongroup1->button(l.option)->setChecked(true);
        prompter.clear();
        page.btnPrint->click();
        EXPECT_TRUE(prompter.shown().empty()) << prompter.last().text;
        EXPECT_EQ(title.rfind(l.caption, 0), 0u) << title;
        ASSERT_FALSE(dump.empty());

        // Only the persons with an amount are listed (a person with a zero
        // amount has no line to sign).
        std::vector<double> sums(l.totals.size());
        int count = 0;
        for (const Listed& p : listed) {
            const double amount = l.totals.front()(p.b);
            const bool shown = l.option == 1 || l.option == 5 || std::round(amount * 100) != 0;
            EXPECT_EQ(dump.find(p.name) != std::string::npos, shown) << p.name;
            count += shown;
            for (std::size_t t = 0; t < sums.size(); ++t)
                sums[t] += l.totals[t](p.b);
        }
        std::string summary;
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" лица") != std::string::npos)
                summary = line;
        EXPECT_NE(summary.find(" " + std::to_string(count) + " лица"), std::string::npos) << summary;
        for (double sum : sums) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.2f", sum);
            EXPECT_NE(summary.find(figure), std::string::npos) << figure << " in: " << summary;
        }
    }
    EXPECT_FALSE(z.lActivRep);
    EXPECT_EQ(z.Egn, CardPerson);
}

} // namespace
} // namespace kb::payroll::test
