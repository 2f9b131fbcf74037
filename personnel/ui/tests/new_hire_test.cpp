// A first month on the demo installation as kb_mkdemo makes it: a person
// hired through the person page is paid in the same month with nothing
// entered on the pay sheet, and what the page's amount and date boxes keep
// or refuse. The page after a refused amount is saved as
// build/tests/personnel/person_page_refused.png.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "payroll/obst_sum.h"
#include "payroll/ui/pay_sheet_page.h"
#include "payroll/ui/tests/demo_desk.h"
#include "personnel/person_form.h"
#include "personnel/ui/person_page.h"
#include "platform/text.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;
using personnel::ui::PersonPage;

class NewHire : public payroll::test::DemoDesk {
protected:
    void SetUp() override
    {
        if (!makeDemo())
            GTEST_SKIP() << "the build made no template firm";
        startProgram();
    }
    void TearDown() override { window.reset(); }
    PersonPage& page() { return *window->personPage(); }
    QLineEdit* edit(const char* name) { return qobject_cast<QLineEdit*>(page().control(name)); }
    void type(const char* name, const QString& text)
    {
        QLineEdit* e = edit(name);
        ASSERT_TRUE(e) << name;
        e->setText(text);
        e->setModified(true);
        emit e->editingFinished();
    }
    // The combo's item with the code chosen, as a click on it chooses.
    void choose(const char* name, const QString& code)
    {
        auto* c = qobject_cast<QComboBox*>(page().control(name));
        ASSERT_TRUE(c) << name;
        const int at = code.isEmpty() ? 0 : c->findData(code);
        ASSERT_GE(at, 0) << name << " " << code.toStdString();
        c->setCurrentIndex(at);
        emit c->activated(at);
    }
    // A new person in the selected unit, everything a hire needs typed in.
    void typeNewHire(const QString& salary)
    {
        ASSERT_TRUE(page().btnNew->isEnabled()) << "no unit stands selected";
        page().btnNew->click();
        type("TxtEgn", QStringLiteral("9003151239")); // born 15.03.1990
        type("TxtName", QStringLiteral("Елена"));
        type("TxtTate", QStringLiteral("Петрова"));
        type("TxtFamil", QStringLiteral("Димитрова"));
        choose("CmbDlag", QString());
        choose("CmbKateg", QString());
        choose("CmbObrazov", QString());
        choose("CmbVidOsig", QStringLiteral("01"));
        type("TxtDataPost", QStringLiteral("01.12.2026"));
        type("TxtRabVr", QStringLiteral("8"));
        type("TxtOsnZap", salary);
    }
    std::optional<data::Record> monthRow(const std::string& egn)
    {
        auto t = data::openTable(firm, "zMesIzm", {.readOnly = true});
        for (const auto& r : data::readRows(t))
            if (text::trim(r.record.get("zmEgn").asText()) == egn)
                return r.record;
        return std::nullopt;
    }
};

// December 2026, 2000.00 a month from the 1st, third category, born after
// 1959: the person's contributions are 8.38 % state social insurance
// (pension 6.58, sickness and maternity 1.4, unemployment 0.4), 2.2 %
// universal pension fund and 3.2 % health: 167.60 + 44.00 + 64.00 = 275.60.
// The tax is 10 % of 2000.00 - 275.60 = 1724.40, 172.44; the net pay
// 2000.00 - 275.60 - 172.44 = 1551.96. The class seniority of the default
// items is 0: no years in the firm.
TEST_F(NewHire, AHireThroughThePageIsPaidInTheSameMonth)
{
    typeNewHire(QStringLiteral("2 000,00"));
    prompter.clear();
    page().btnSave->click();
    EXPECT_EQ(page().form().state(), personnel::PageState::Idle);
    // What a stored save still says is a warning, never a stop.
    for (const Shown& s : prompter.shown())
        EXPECT_NE(s.icon, frame::Icon::Stop) << s.text;

    const auto month = monthRow("9003151239");
    ASSERT_TRUE(month) << "no month row";
    EXPECT_DOUBLE_EQ(month->get("ProcFrz").asNumber(), 14.8);
    EXPECT_DOUBLE_EQ(month->get("ProcUpf").asNumber(), 5);
    EXPECT_DOUBLE_EQ(month->get("ProcOzm").asNumber(), 3.5);
    EXPECT_DOUBLE_EQ(month->get("ProcPkb").asNumber(), 1);
    EXPECT_DOUBLE_EQ(month->get("ProcZzo").asNumber(), 8);
    EXPECT_DOUBLE_EQ(month->get("ProcTzp").asNumber(), 0.4); // the firm's work-accident rate
    EXPECT_EQ(month->get("Broj_N").asNumber(), 2);
    EXPECT_EQ(month->get("Broj_U").asNumber(), 5);

    const payroll::ObstSum& sm = *window->zformc().oSm;
    EXPECT_NEAR(sm.NachisSt, 2000.00, 0.005);
    EXPECT_NEAR(sm.IzDod, 172.44, 0.005);
    EXPECT_NEAR(sm.NachisSt - sm.UdrSt, 1551.96, 0.005);
    EXPECT_EQ(window->paySheetPage()->TxtPoluch->text().toStdString(), "1551.96");
}

TEST_F(NewHire, TheAmountAndDateBoxesKeepOrRefuse)
{
    page().btnNew->click();
    struct Row {
        const char* box;
        const char* typed;
        const char* shown; // what the box shows afterwards
        bool refused;
    } rows[] = {
        {"TxtOsnZap", "2500", "2500.00", false},
        {"TxtOsnZap", "2 500,50", "2500.50", false},
        {"TxtOsnZap", "2,500.00", "2500.00", false},
        {"TxtOsnZap", "25OO.OO", "2500.00", true},  // the value before stays
        {"TxtOsnZap", "2,500", "2500.00", true},    // three decimals: no guess
        {"TxtDataPost", "01.12.2026", "01.12.2026", false},
        {"TxtDataPost", "31.02.2026", "01.12.2026", true},
        {"TxtDataPost", "32.13.2026", "01.12.2026", true},
        {"TxtDataNap", "", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.box) + " " + r.typed);
        prompter.clear();
        type(r.box, QString::fromUtf8(r.typed));
        EXPECT_EQ(edit(r.box)->text().toStdString(), r.shown);
        EXPECT_EQ(prompter.shown().size(), r.refused ? 1u : 0u);
        if (r.refused && !prompter.shown().empty()) {
            EXPECT_EQ(prompter.last().icon, frame::Icon::Exclamation);
            EXPECT_NE(prompter.last().text.find(r.typed), std::string::npos);
        }
    }
    type("TxtOsnZap", QStringLiteral("25OO.OO"));
    page().resize(1100, 640);
    page().show();
    QTest::qWait(20);
    const fs::path dir = fs::path(KB_BINARY_DIR) / "tests" / "personnel";
    fs::create_directories(dir);
    ASSERT_TRUE(page().grab().save(QString::fromStdString((dir / "person_page_refused.png").string())));
    page().btnCancel->click();
}

TEST_F(NewHire, ASaveWithoutAHireDateOrWithANegativeSalaryIsRefused)
{
    typeNewHire(QStringLiteral("-100"));
    edit("TxtDataPost")->clear();
    edit("TxtDataPost")->setModified(true);
    prompter.clear();
    page().btnSave->click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().front().icon, frame::Icon::Stop); // what blocks the save
    const std::string& msg = prompter.shown().front().text;
    // Each line of the list without its dash and its comma.
    for (std::string_view error : {personnel::check::NoHireDate, personnel::check::NegativeSalary})
        EXPECT_NE(msg.find(error.substr(2, error.size() - 3)), std::string::npos) << msg;
    EXPECT_EQ(page().form().state(), personnel::PageState::NewEntry);
    EXPECT_FALSE(monthRow("9003151239")) << "a refused save wrote the month";
    page().btnCancel->click();
}

} // namespace
} // namespace kb::test
