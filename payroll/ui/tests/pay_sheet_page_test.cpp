// The pay-sheet page and the item editor on real tables of a firm made from
// the template: December 2026 is the current month, November 2026 is closed
// and its snapshot row is in AllPerson. Modal editors are driven by the
// script of actions; messages and questions go to the recording Prompter.

#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "calendar/sick_base.h"
#include "data/expr/object.h"
#include "data/create_table.h"
#include "data/expr/evaluator.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/zformc_binding.h"
#include "desk.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/pay_sheet_rules.h"
#include "payroll/tests/fixture.h"
#include "payroll/ui/frm_6egn.h"
#include "payroll/ui/frm_pera.h"
#include "payroll/ui/frm_pomd.h"
#include "payroll/ui/pay_sheet_page.h"
#include "payroll/zero_hints.h"

namespace kb::payroll::test {
namespace {

using data::Value;
using kb::test::ModalScript;
using ui::FrmPera;
using ui::PaySheetPage;

// The one person the sheet tests work with: employee() gives this number to the person and open()
// selects by it together with "_1", so both have to use the same value.
constexpr const char* Egn = "8001010000";

// The starting person of the sheet tests, with one accrual and five deductions. A test changes its
// own copy before open(), while the November snapshot is made from an unchanged employee().
Person employee()
{
    Person p;
    p.egn = Egn;
    p.osnZap = 2100;
    p.percents = percents2024();
    // Own codes are three characters wide and two-digit ones carry a leading blank. row() compares
    // them exactly, so "50" without the blank would not find " 50".
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

// Gives the own codes in the order of the lines, so that one comparison of two vectors checks both
// which items are there and where they stand.
std::vector<std::string> codes(const std::vector<Line>& lines)
{
    std::vector<std::string> out;
    for (const Line& l : lines)
        out.push_back(l.code());
    return out;
}

// SetUp() makes the firm and its kinds, open() stores a person and shows the page. Editors are
// modal, so a test queues its action in modal, and its answers in the prompter, before the call
// that opens the dialog or asks the question. The action then runs inside that call.
class Sheet : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the bodies may use firm
        // without checking it for null.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        // A second call of SetUp() replaces the firm and destroys the earlier one. A page still
        // open on the old firm has to be reset before that.
        firm = std::make_unique<Firm>(december2026());
        firm->useTemplate(Firm::builtTemplate());
        firm->open();
        // Kinds of the pairs the template does not carry.
        kind("zRekwN", "222", "222", "Обезщетение по чл. 222", "ROUND(zFormc.oSm.Izpl,2)", "047");
        kind("zRekwN", "080", "080", "Социални разходи 2", "ROUND(zFormc.oSm.Izpl,2)", "047");
        kind("zRekwU", "083", "083", "Удръжка социални разходи", "ROUND(zFormc.oSm.Izpl,2)", "047");
        kind("zRekwU", "001", "001", "Удръжка по чл. 222", "ROUND(zFormc.oSm.Izpl,2)", "047");
        // The kinds are read again after the rows above are appended. Tests later look up "222",
        // "080", "083" and "001" through these objects and not in the tables.
        z().oN->Init();
        z().oU->Init();
    }
    // Appends one kind to the accrual table zRekwN or the deduction table zRekwU. The last
    // argument names the entry field the editor offers for the kind: "047" becomes the control
    // c47.
    void kind(const char* table, const char* kod, const char* vid, const char* ime, const char* formula,
              const char* fields)
    {
        auto t = data::openTable(firm->folder(), table);
        data::Record row(data::fieldsOf(t));
        row.set("zrKod", Value(kod));
        row.set("zrVid", Value(vid));
        row.set("zrIme", Value(ime));
        row.set("zrAtrib", Value(formula));
        row.set("zrVhPol", Value(fields));
        // Both tables go through this helper, and the field is set only in a table that has it.
        if (row.fields().indexOf("zrFond"))
            row.set("zrFond", Value("01"));
        data::appendRecord(t, row);
    }
    // The month stored (and November's snapshot), the page made and filled.
    void open(const Person& p = employee(), bool snapshot = true)
    {
        // The tables are written first, then the cursor is built from them, and only then can the
        // person be selected. A page made earlier would have no month to show.
        firm->storePerson(p);
        // The snapshot holds employee() and not p. A November absence that a test gives to p is
        // therefore missing from the closed month, which is what makes a correction necessary.
        if (snapshot)
            firm->storeSnapshot(employee(), 2026, 11);
        firm->buildCursor();
        ASSERT_TRUE(firm->select(Egn, "_1"));
        page = std::make_unique<PaySheetPage>(z());
        // The first two hooks record each switching of the toolbar and the tree in the order it
        // happens. The third answers with a constant 0.
        page->setHooks({[this](bool on) { toolOn.push_back(on); }, [this](bool on) { treeOn.push_back(on); },
                        [] { return 0; }});
        page->resize(900, 600);
        page->show();
        page->FillFish();
        // Messages from filling the page are dropped, so that texts() and last() show only what
        // the test's own steps cause.
        firm->prompter.clear();
    }
    frame::ZFormc& z() { return firm->z(); }
    // Goes through z() at each use. Positions and references into Akn and Aku should be fetched
    // again after an edit, a cancel or a save, since these change or reload the lists.
    ObstSum& sm() { return *z().oSm; }

    // An editor action: the dialog is the item editor.
    static ModalScript::Action editor(std::function<void(FrmPera&)> f)
    {
        // The function is moved into the returned action because that runs later, when the dialog
        // opens. With another kind of dialog the assertion leaves the action before f is called.
        return [f = std::move(f)](QWidget& w) {
            auto* e = dynamic_cast<FrmPera*>(&w);
            ASSERT_NE(e, nullptr) << w.windowTitle().toStdString();
            f(*e);
        };
    }
    // Chooses the kind of the own code in the editor's list as the user does.
    void choose(FrmPera& e, const std::string& code)
    {
        // Vid 0 means the editor works on accruals, otherwise on deductions. SeekKod() gives a
        // position counted from 1, and the list keeps it as item data, so the row has to be
        // searched for and not computed.
        const int index = e.Vid == 0 ? z().oN->SeekKod(code) : z().oU->SeekKod(code);
        const int row = e.Combo1->findData(index);
        ASSERT_GE(row, 0) << code;
        e.Combo1->setCurrentIndex(row);
        // Qt sends activated() only for a choice made by the user. setCurrentIndex() alone would
        // move the list without the editor taking in the kind.
        emit e.Combo1->activated(row);
    }
    // An absence of the kind on 26 and 27 November, the closed month.
    ModalScript::Action novemberAbsence(std::string code)
    {
        // The code is captured by value because the action outlives this call. The kind is chosen
        // before the dates are set, as the entry fields depend on the kind.
        return editor([this, code](FrmPera& e) {
            choose(e, code);
            e.setControlValue("cOt", Value(ymd(2026, 11, 26)));
            e.setControlValue("cDo", Value(ymd(2026, 11, 27)));
            e.setControlValue("cDn", Value(2.0));
            e.btnOk->click();
        });
    }
    // Gives the position counted from 0, which is also the row in the page's list, or -1 when the
    // code is missing. Tests therefore read >= 0 as present and < 0 as absent. With a repeated
    // code the first line wins.
    int row(std::string_view code, const std::vector<Line>& lines) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].code() == code)
                return static_cast<int>(i);
        return -1;
    }
    // The texts of messages and questions in the order shown, counted from the last clear(), which
    // open() does at its end.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& s : firm->prompter.shown())
            out.push_back(s.text);
        return out;
    }

    // Members are destroyed in reverse order, so the page goes before the firm whose ZFormc it
    // works on. Swapping the two declarations would leave the page with a dead reference.
    std::unique_ptr<Firm> firm;
    std::unique_ptr<PaySheetPage> page;
    ModalScript modal;
    // The history of the two hooks: back() is the present state, and the whole vector shows
    // whether a switch off was followed by a switch on.
    std::vector<bool> toolOn, treeOn;
};

TEST_F(Sheet, ShowsTheMonthAndAUnitAfterThePersonEmptiesIt)
{
    open();
    // The testers stay attached through the selection and through ClearP2(). In Fatal mode a wrong
    // model signal or index stops the program at once.
    QAbstractItemModelTester accruals(page->accrualModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester deductions(page->deductionModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(page->accrualModel->rowCount(), sm().Broj_N);
    EXPECT_EQ(page->deductionModel->rowCount(), sm().Broj_U);
    EXPECT_TRUE(page->LstNach->isColumnHidden(0));
    EXPECT_EQ(page->TxtNachisSt->text(), QString::number(sm().NachisSt, 'f', 2));
    EXPECT_TRUE(page->CommandGroup1[0]->isEnabled());
    // Adding needs no selected line, but changing and removing do. That is why button 0 is on here
    // while button 1 comes on only after selectRow(0) below.
    EXPECT_FALSE(page->CommandGroup1[1]->isEnabled());
    EXPECT_FALSE(page->btnSave->isEnabled());
    // Column 4 ends at 12.5 average widths of the list's real font.
    const QString amount = page->accrualModel->index(0, 3).data().toString();
    // The amount is set to the right with leading blanks measured in the list's font. The upper
    // limit says that it fits the column, with 1e-9 for rounding, and the lower one that the
    // blanks really fill it.
    EXPECT_TRUE(amount.startsWith(' '));
    const double width = ui::FontMeasure().width(amount.toStdString(), sm().listFont, sm().listFontSize);
    EXPECT_LE(width, 12.5 + 1e-9);
    EXPECT_GT(width, 11.0);
    page->LstNach->selectRow(0);
    EXPECT_TRUE(page->CommandGroup1[1]->isEnabled());
    EXPECT_TRUE(page->CommandGroup1[2]->isEnabled());

    // The percentage is remembered because ClearP2() empties the totals and lists but leaves the
    // value in the percentage box, and only disables the box.
    const double frz = page->percentBoxes[0]->value();
    page->ClearP2();
    for (QPushButton* b : {page->CommandGroup1[0], page->CommandGroup1[1], page->CommandGroup1[2],
                           page->CommandGroup2[0], page->CommandGroup2[1], page->CommandGroup2[2],
                           page->CommandGroup3[1], page->btnSave})
        EXPECT_FALSE(b->isEnabled());
    // An emptied total reads "0" without decimals, unlike a computed one, which is written with
    // two.
    EXPECT_EQ(page->TxtNachisSt->text(), "0");
    EXPECT_EQ(page->TxtRabDni->text(), "0");
    EXPECT_EQ(page->accrualModel->rowCount(), 0);
    EXPECT_DOUBLE_EQ(page->percentBoxes[0]->value(), frz);
    EXPECT_FALSE(page->percentBoxes[0]->isEnabled());
}

// Three months of service: the employer's sick days of December are 0, and
// the sheet says why beside the item and under the lists.
TEST_F(Sheet, ASickLeaveItemAtZeroForLackOfServiceSaysWhy)
{
    Person p = employee();
    p.stagG = 0;
    p.stagM = 3;
    // Both days lie in December, the current month, so the item is computed on this sheet and no
    // correction of November comes into play.
    p.akn.push_back(payroll::test::absence("100", 2, ymd(2026, 12, 7), ymd(2026, 12, 8)));
    open(p);
    const int sick = row("100", sm().Akn);
    ASSERT_GE(sick, 0);
    EXPECT_NEAR(sm().Akn[static_cast<std::size_t>(sick)].amount(), 0, 0.005);
    EXPECT_EQ(page->accrualModel->index(sick, 3).data(Qt::ToolTipRole).toString().toStdString(),
              calendar::MsgNoService);
    // The salary line has no tooltip at all, which shows that the reason is tied to the item
    // concerned and not to the whole column.
    EXPECT_FALSE(page->accrualModel->index(row("001", sm().Akn), 3).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(page->hintLabel->isHidden());
    EXPECT_NE(page->hintLabel->text().toStdString().find(calendar::MsgNoService), std::string::npos);

    page->ClearP2();
    // The label has to go with the lists, or the reason for one person's zero would remain on an
    // empty sheet.
    EXPECT_TRUE(page->hintLabel->isHidden());
}

// A new hire without a leave base: the paid leave of the year and of past
// years comes out 0 and says why; unpaid leave at 0 is no fault and says
// nothing.
TEST_F(Sheet, APaidLeaveItemAtZeroWithoutALeaveBaseSaysWhy)
{
    Person p = employee();
    p.akn.push_back(payroll::test::absence("020", 2, ymd(2026, 12, 7), ymd(2026, 12, 8)));
    p.akn.push_back(payroll::test::absence("025", 1, ymd(2026, 12, 9), ymd(2026, 12, 9)));
    p.akn.push_back(payroll::test::absence("030", 1, ymd(2026, 12, 10), ymd(2026, 12, 10)));
    open(p);
    // The precondition of the case: worked and paid days of the leave base are both 0. With a base
    // the two paid items would carry no hint.
    ASSERT_DOUBLE_EQ(sm().GOtpRabD + sm().GOtpOtrD, 0);
    for (const auto& [code, hinted] : {std::pair{"020", true}, {"025", true}, {"030", false}}) {
        const int at = row(code, sm().Akn);
        ASSERT_GE(at, 0) << code;
        EXPECT_NEAR(sm().Akn[static_cast<std::size_t>(at)].amount(), 0, 0.005) << code;
        const QVariant tip = page->accrualModel->index(at, 3).data(Qt::ToolTipRole);
        // A missing tooltip is read as an empty string, so the same comparison covers the two
        // items with a hint and the one without.
        EXPECT_EQ(tip.isValid() ? tip.toString().toStdString() : std::string(),
                  hinted ? std::string(HintNoLeaveBase) : std::string())
            << code;
    }
    EXPECT_FALSE(page->hintLabel->isHidden());
    // The text stands once for "020" and once for "025", so equal reasons are not merged. The hint
    // is passed with its length because a string view need not end in a zero.
    EXPECT_EQ(page->hintLabel->text().count(QString::fromUtf8(HintNoLeaveBase.data(), HintNoLeaveBase.size())), 2);
    const std::filesystem::path png =
        std::filesystem::path(KB_BINARY_DIR) / "tests" / "payroll" / "pay_sheet_leave_hint.png";
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(page->grab().save(QString::fromStdString(png.string())));

    // With a base month the average is no longer 0 for want of it.
    sm().GOtpRabD = 21;
    // Only the base days are changed here and nothing is computed again, so the line's amount is
    // still 0. The hint disappears because of the base and not because of the amount.
    sm().GOtpOtrD = 21;
    EXPECT_TRUE(zeroHint(z(), sm(), sm().Akn[static_cast<std::size_t>(row("020", sm().Akn))]).empty());
}

TEST_F(Sheet, AnAccrualOffersItsDeductionsInOrderACancelledOneStillOffersTheNext)
{
    open();
    std::vector<std::string> offered;
    // The script holds four dialogs in the order they open: the accrual "222", then three
    // deductions, of which the first and third are accepted and the second is cancelled.
    modal.then(editor([&](FrmPera& e) {
        choose(e, "222");
        e.setControlValue("c47", Value(500.0));
        e.btnOk->click();
    }));
    for (int i = 0; i < 3; ++i)
        modal.then(editor([&, i](FrmPera& e) {
            // In an offered deduction the kind is already set and cannot be changed. Only
            // accepting or cancelling is left.
            EXPECT_FALSE(e.Combo1->isEnabled());
            EXPECT_EQ(e.windowTitle().toStdString(), "Добавяне на удръжки");
            // listItemId() counts from 1 and Kod from 0, hence the minus one.
            offered.push_back(z().oU->Kod[static_cast<std::size_t>(e.listItemId() - 1)]);
            if (i == 1)
                e.btnCancel->click();
            else
                e.btnOk->click();
        }));
    // ' 54' and ' 52' of the sheet: only the missing ones are offered.
    sm().Aku.erase(sm().Aku.begin() + row(" 52", sm().Aku));
    // Broj_U must be kept equal to the size of Aku when a test erases a line directly. " 52" is
    // erased because employee() already has it, and a deduction on the sheet is not offered.
    sm().Broj_U = static_cast<int>(sm().Aku.size());
    page->addAccrual();
    // The cancelled " 52" does not end the series: "001" still follows and lands on the sheet,
    // while " 52" stays off it.
    EXPECT_EQ(offered, (std::vector<std::string>{" 54", " 52", "001"}));
    EXPECT_GE(row("222", sm().Akn), 0);
    EXPECT_GE(row(" 54", sm().Aku), 0);
    EXPECT_LT(row(" 52", sm().Aku), 0);
    EXPECT_GE(row("001", sm().Aku), 0);
    EXPECT_TRUE(page->btnSave->isEnabled());
    EXPECT_EQ(treeOn.back(), false);
    // The list of waiting deductions and its flag are empty again at the end, so the next accrual
    // starts without leftovers.
    EXPECT_TRUE(page->AddKod.empty());
    EXPECT_FALSE(page->AddNachUdr);
    // The lists stand in own-code order, blanks first.
    std::vector<std::string> sorted = codes(sm().Aku);
    // Plain text order is enough, since the codes have equal width and a blank sorts before a
    // digit: " 60" comes before "001".
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(codes(sm().Aku), sorted);
    EXPECT_EQ(page->deductionModel->rowCount(), sm().Broj_U);
}

TEST_F(Sheet, A53IsOfferedOnceAndAgainAfterACancel)
{
    open();
    // This only queues the accrual's dialog. The actions for the deductions it offers are queued
    // after it, and then addAccrual() runs them all in that order.
    auto accrual = [&](const char* code) {
        modal.then(editor([&, code](FrmPera& e) {
            choose(e, code);
            e.setControlValue("c47", Value(100.0));
            e.btnOk->click();
        }));
    };
    // '083' offers ' 53' (cancelled here) and then '083'.
    std::vector<std::string> offered;
    accrual("083");
    modal.then(editor([&](FrmPera& e) {
        offered.push_back(z().oU->Kod[static_cast<std::size_t>(e.listItemId() - 1)]);
        e.btnCancel->click();
    }));
    modal.then(editor([&](FrmPera& e) {
        offered.push_back(z().oU->Kod[static_cast<std::size_t>(e.listItemId() - 1)]);
        e.btnOk->click();
    }));
    page->addAccrual();
    EXPECT_EQ(offered, (std::vector<std::string>{" 53", "083"}));
    // The cancelled ' 53' is offered again by '080'; taken, it is not offered a third time.
    accrual("080");
    modal.then(editor([&](FrmPera& e) {
        offered.push_back(z().oU->Kod[static_cast<std::size_t>(e.listItemId() - 1)]);
        e.btnOk->click();
    }));
    page->addAccrual();
    EXPECT_EQ(offered.back(), " 53");
    EXPECT_GE(row(" 53", sm().Aku), 0);
    // The accrual is taken off by hand so that it can be added once more, as a kind already on the
    // sheet is refused. " 53" stays in Aku, so this time a single dialog is scripted.
    sm().Akn.erase(sm().Akn.begin() + row("080", sm().Akn));
    sm().Broj_N = static_cast<int>(sm().Akn.size());
    accrual("080");
    page->addAccrual();
    EXPECT_EQ(modal.left(), 0u);
}

TEST_F(Sheet, ACancelledAccrualOffersNothingAndChangesNothing)
{
    open();
    const std::vector<std::string> before = codes(sm().Akn);
    modal.then(editor([&](FrmPera& e) {
        choose(e, "083");
        e.btnCancel->click();
    }));
    page->addAccrual();
    // An accepted "083" would go on to offer " 53" and "083". One dialog in all shows that the
    // cancel ended the series before it began.
    EXPECT_EQ(modal.dialogsSeen(), 1);
    EXPECT_EQ(codes(sm().Akn), before);
    EXPECT_FALSE(page->btnSave->isEnabled());
    EXPECT_TRUE(texts().empty());
    // The toolbar was off while the editor was open, and on again.
    ASSERT_GE(toolOn.size(), 2u);
    EXPECT_EQ(toolOn.front(), false);
    EXPECT_EQ(toolOn.back(), true);
}

TEST_F(Sheet, ThePreviousMonthAbsenceAddedAndCorrected)
{
    open();
    // November is closed, so an absence on 26 and 27 November cannot simply stay a December item:
    // its effect is booked on the December sheet as line "990".
    modal.then(novemberAbsence("030"));
    page->addAccrual();
    // Booked and reloaded: the sheet is stored and holds the correction line.
    EXPECT_GE(row("990", sm().Akn), 0) << ::testing::PrintToString(texts());
    // Such an absence is stored as part of adding it. Nothing is left for the save button, and
    // pending is empty because the booking is finished.
    EXPECT_FALSE(page->btnSave->isEnabled());
    EXPECT_TRUE(page->pending.empty());

    // '990' cannot be removed; the absence can, with the longer question.
    page->LstNach->selectRow(row("990", sm().Akn));
    // No answer is scripted, because the correction line is refused with a message before any
    // question is asked.
    page->removeAccrual();
    EXPECT_EQ(firm->prompter.last().text, MsgCorrectionLineRemoval);
    EXPECT_GE(row("990", sm().Akn), 0);

    // Changing its from-date is refused and keeps the old dates.
    const int absence = row("030", sm().Akn);
    ASSERT_GE(absence, 0);
    // A copy and not a reference, since the line in the list may be replaced while the editor
    // works and the old dates are needed for the comparison.
    const Line old = sm().Akn[static_cast<std::size_t>(absence)];
    modal.then(editor([&](FrmPera& e) {
        EXPECT_EQ(e.controlValue("cOt"), Value(ymd(2026, 11, 26)));
        e.setControlValue("cOt", Value(ymd(2026, 11, 25)));
        e.btnOk->click();
    }));
    page->LstNach->selectRow(absence);
    page->change(0);
    EXPECT_EQ(firm->prompter.last().text, MsgNoPreviousMonthChange);
    EXPECT_EQ(sm().Akn[static_cast<std::size_t>(absence)].date(9), old.date(9));
    EXPECT_EQ(sm().Akn[static_cast<std::size_t>(absence)].date(10), old.date(10));

    // Removing it stores at once and reloads: "Запис" stays off.
    page->cancel();
    firm->prompter.script({frame::Answer::Yes});
    page->LstNach->selectRow(row("030", sm().Akn));
    page->removeAccrual();
    // rfind() from position 0 tests only the beginning: the question opens with the warning and
    // goes on with the text for the item.
    EXPECT_EQ(firm->prompter.shown().back().text.rfind(RemovalCorrectionWarning, 0), 0u);
    EXPECT_LT(row("030", sm().Akn), 0);
    EXPECT_FALSE(page->btnSave->isEnabled());
}

TEST_F(Sheet, AnAbsenceWhoseSnapshotRowCannotBeJoinedIsDroppedOrKept)
{
    for (auto answer : {frame::Answer::Yes, frame::Answer::No}) {
        SCOPED_TRACE(answer == frame::Answer::Yes ? "yes" : "no");
        // The page still refers to the firm that SetUp() is about to replace, so it has to be
        // destroyed first.
        page.reset();
        SetUp(); // a fresh firm for each answer
        open();
        // '031' brings ' 57'; while it is offered the snapshot row goes.
        modal.then(novemberAbsence("031"));
        // The second dialog is the offered " 57". It is the moment between accepting the absence
        // and booking it, which is why pending is filled here and the snapshot can be taken away
        // in time.
        modal.then(editor([&](FrmPera& e) {
            EXPECT_FALSE(page->pending.empty());
            auto t = data::openTable(firm->folder(), "AllPerson");
            // The rows are collected before the first one is replaced. Giving them another
            // person's number leaves the snapshot in the table but makes it impossible to find for
            // this person.
            for (const data::Row& r : data::readRows(t))
                data::replaceFields(t, r.recno, {{"zpEgn", Value("7001010000")}});
            e.btnOk->click();
        }));
        firm->prompter.script({answer});
        page->addAccrual();
        EXPECT_NE(std::find(texts().begin(), texts().end(), std::string(AskDropAbsence)), texts().end());
        // "Yes" drops the absence together with the deduction it brought, leaving nothing to save.
        // "No" keeps both as an unsaved change. In neither case is a correction line made.
        const bool kept = answer == frame::Answer::No;
        EXPECT_EQ(row("031", sm().Akn) >= 0, kept);
        EXPECT_EQ(row(" 57", sm().Aku) >= 0, kept);
        EXPECT_EQ(page->btnSave->isEnabled(), kept);
        EXPECT_LT(row("990", sm().Akn), 0);
        EXPECT_TRUE(page->pending.empty());
    }
}

TEST_F(Sheet, AClosedMonthAbsenceWhoseSnapshotCannotBeJoinedIsRemovedAndStoredAllTheSame)
{
    Person p = employee();
    p.akn.push_back(absence("030", 2, ymd(2026, 11, 26), ymd(2026, 11, 27)));
    open(p);
    // The snapshot row is there (the correction applies), but the person's
    // card is gone, so the closed month cannot be worked on.
    {
        // The cards are removed only after open(), because the sheet has to be selected and filled
        // while the person still has one.
        auto t = data::openTable(firm->folder(), "zKadri");
        for (const data::Row& r : data::readRows(t))
            t.remove(r.recno);
    }
    firm->prompter.script({frame::Answer::Yes});
    page->LstNach->selectRow(row("030", sm().Akn));
    page->removeAccrual();
    EXPECT_EQ(firm->prompter.shown().back().text.rfind(RemovalCorrectionWarning, 0), 0u);
    EXPECT_LT(row("030", sm().Akn), 0);
    EXPECT_LT(row("990", sm().Akn), 0);
    // The button being off says that the removal was stored even though no correction could be
    // computed. The cancel that follows reads the stored sheet and confirms it.
    EXPECT_FALSE(page->btnSave->isEnabled());
    page->cancel(); // what is stored, not what the sheet holds
    EXPECT_LT(row("030", sm().Akn), 0);
}

TEST_F(Sheet, AMoveIntoTheClosedMonthIsRefusedAlsoWithoutTheCorrectionLine)
{
    Person p = employee();
    p.akn.push_back(absence("030", 2, ymd(2026, 12, 7), ymd(2026, 12, 8)));
    open(p);
    ASSERT_LT(row("990", sm().Akn), 0);
    const int at = row("030", sm().Akn);
    modal.then(editor([&](FrmPera& e) {
        // Only the first day moves into November while the last stays in December, at the 9th. A
        // period that merely begins in the closed month is refused, and both old dates remain.
        e.setControlValue("cOt", Value(ymd(2026, 11, 26)));
        e.setControlValue("cDo", Value(ymd(2026, 12, 9)));
        e.btnOk->click();
    }));
    page->LstNach->selectRow(at);
    page->change(0);
    EXPECT_EQ(firm->prompter.last().text, MsgNoPreviousMonthChange);
    const Line& l = sm().Akn[static_cast<std::size_t>(row("030", sm().Akn))];
    EXPECT_EQ(l.date(9), ymd(2026, 12, 7));
    EXPECT_EQ(l.date(10), ymd(2026, 12, 8));
    EXPECT_LT(row("990", sm().Akn), 0);
}

TEST_F(Sheet, ACivilContractRemovedGivesItsNumbersBack)
{
    Person p = employee();
    p.akn.push_back(line(" 90", {{6, Value("7")}, {8, Value("9")}, {10, Value(10.0)}, {11, Value(300.0)}}));
    open(p);
    struct Case {
        long long dog, ska, dogAfter, skaAfter;
    };
    // The line holds contract 7 and account 9. With the counters at 7 and 9 these were the last
    // numbers given, so they go back to 6 and 8. With 8 and 10 later numbers exist, and the
    // counters stay as they are.
    for (const Case& c : {Case{7, 9, 6, 8}, Case{8, 10, 8, 10}}) {
        // The removal is not saved, so a cancel puts the contract back for the second case. The
        // counters are set after it.
        page->cancel();
        z().oOb->GrDog = c.dog;
        z().oOb->GrSka = c.ska;
        firm->prompter.script({frame::Answer::Yes});
        page->LstNach->selectRow(row(" 90", sm().Akn));
        page->removeAccrual();
        EXPECT_EQ(z().oOb->GrDog, c.dogAfter);
        EXPECT_EQ(z().oOb->GrSka, c.skaAfter);
        EXPECT_LT(row(" 90", sm().Akn), 0);
        EXPECT_TRUE(page->btnSave->isEnabled());
        EXPECT_EQ(firm->prompter.shown().back().text,
                  removalQuestion(0, "Граждански договор", false));
    }
}

TEST_F(Sheet, ADeductionRemovedAndAnEmptySheetTakesAdditions)
{
    Person p = employee();
    p.akn.clear();
    p.aku = {line(" 50")};
    open(p);
    EXPECT_EQ(page->accrualModel->rowCount(), 0);
    // The first answer keeps the deduction and the second removes it. The row stays selected after
    // "No", so the second call needs no new selection.
    firm->prompter.script({frame::Answer::No, frame::Answer::Yes});
    page->LstUdr->selectRow(0);
    page->removeDeduction();
    EXPECT_EQ(sm().Broj_U, 1);
    page->removeDeduction();
    EXPECT_EQ(sm().Broj_U, 0);
    EXPECT_EQ(page->deductionModel->rowCount(), 0);
    EXPECT_FALSE(page->CommandGroup2[2]->isEnabled());
    modal.then(editor([&](FrmPera& e) {
        choose(e, "001");
        EXPECT_TRUE(e.btnOk->isEnabled()); // a kind without fields
        e.btnOk->click();
    }));
    page->addAccrual();
    EXPECT_EQ(codes(sm().Akn), (std::vector<std::string>{"001"}));
    EXPECT_EQ(page->accrualModel->rowCount(), 1);
}

TEST_F(Sheet, EveryEditButtonShowsTheBusyMessageWhileTheSlotIsHeld)
{
    open();
    struct Other {
        int x = 0;
    } other;
    // A minimal object with one field is enough here: it only has to occupy the dialog slot. The
    // slot is held until the end of the test.
    static const expr::Members members = expr::ClassMembers<Other>().field("x", &Other::x).build();
    expr::Bound<Other> object(other, members);
    frame::DialogSlot slot(z(), object);
    // Without a selected row the change buttons are disabled, and click() on a disabled button
    // does nothing, so their messages would never come.
    page->LstNach->selectRow(0);
    page->LstUdr->selectRow(0);
    page->CommandGroup1[0]->click();
    page->CommandGroup1[1]->click();
    page->CommandGroup2[0]->click();
    page->CommandGroup2[1]->click();
    // The first argument is the list, 0 for accruals and 1 for deductions. The second is the
    // action, 0 for adding and 1 for changing.
    EXPECT_EQ(texts(), (std::vector<std::string>{busyMessage(0, 0), busyMessage(0, 1), busyMessage(1, 0),
                                                 busyMessage(1, 1)}));
    EXPECT_EQ(modal.dialogsSeen(), 0);
    EXPECT_NE(texts()[0].find("Преди да добавите ново начисление"), std::string::npos);
}

TEST_F(Sheet, APercentageLeftUnchangedOrChangedIsNotRecomputed)
{
    open();
    QDoubleSpinBox* frz = page->percentBoxes[0];
    const double before = sm().ProcFrz;
    const QString total = page->TxtUdrSt->text();
    // Setting a value in code does not send editingFinished(), so the tests send it themselves.
    // Leaving the box with the same value must not count as a change.
    emit frz->editingFinished();
    EXPECT_FALSE(page->btnSave->isEnabled());
    frz->setValue(before + 1.5);
    emit frz->editingFinished();
    EXPECT_DOUBLE_EQ(sm().ProcFrz, before + 1.5);
    EXPECT_TRUE(page->btnSave->isEnabled());
    // The new percentage is on the sheet and can be saved, yet the total still shows the old
    // computation, which proves that leaving the box computes nothing.
    EXPECT_EQ(page->TxtUdrSt->text(), total);
    // The next computation finds the new percentage.
    sm().SumA();
    EXPECT_DOUBLE_EQ(sm().ProcFrz, before + 1.5);
    EXPECT_TRUE(page->btnSave->isEnabled());
}

TEST_F(Sheet, SubDialogsSayTheyAreNotBuilt)
{
    open();
    const auto before = codes(sm().Akn);
    // From 2009 the fourth button is the benefit documents' form.
    page->CommandGroup4[3]->click();
    EXPECT_EQ(firm->prompter.last().text.rfind(page->CommandGroup4[3]->text().toStdString() + ": ", 0), 0u);
    EXPECT_NE(firm->prompter.last().text.find("Нищо не е променено."), std::string::npos);
    EXPECT_FALSE(page->btnSave->isEnabled());
    EXPECT_EQ(codes(sm().Akn), before);
}

TEST_F(Sheet, ChildAidBefore2009)
{
    open();
    // The year is moved only to get past the choice made by the button. The action sets 2026 back
    // while the dialog is open, so the steps after closing work in the real year.
    z().oOb->CurGod = 2008; // the fourth button is the child aid's before 2009
    bool opened = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<ui::FrmPomD*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        opened = true;
        z().oOb->CurGod = 2026;
        // 1 December 2026 + 190 days is 9 June 2027.
        EXPECT_EQ(d->TxtOtDec->text(), "01.12.2026");
        // The period does not end on the computed day but is carried to the end of that month: 9
        // June becomes 30 June.
        EXPECT_EQ(d->TxtDoDec->text(), "30.06.2027");
        EXPECT_FALSE(d->CmdOk->isEnabled()) << "the defaults alone enable nothing";
        d->TxtBrDeca->setValue(2);
        emit d->TxtBrDeca->editingFinished();
        ASSERT_TRUE(d->CmdOk->isEnabled());
        d->CmdOk->click();
        // A refused OK leaves the dialog open with Kor still false, so the action can enter an
        // amount and press the button again.
        EXPECT_FALSE(d->Kor) << "children without amounts";
        EXPECT_EQ(firm->prompter.last().icon, frame::Icon::Stop);
        EXPECT_EQ(firm->prompter.last().title, frame::TitleAttention);
        EXPECT_EQ(firm->prompter.last().text, std::string(MsgChildAidHead) +
                                                  "\r\n- има въведени деца без да са въведени суми.\r\n" +
                                                  std::string(MsgChildAidTail));
        d->TxtSum7->setValue(45.5);
        d->CmdOk->click();
        EXPECT_TRUE(d->Kor);
    });
    page->CommandGroup4[3]->click();
    EXPECT_TRUE(opened);
    EXPECT_DOUBLE_EQ(sm().BrDeca, 2);
    EXPECT_DOUBLE_EQ(sm().SumCl7, 45.5);
    EXPECT_EQ(sm().DoDec, ymd(2027, 6, 30));
    EXPECT_TRUE(page->btnSave->isEnabled());
    ASSERT_FALSE(treeOn.empty());
    EXPECT_FALSE(treeOn.back());
    // Exactly one switch off and one switch on: the dialog locks the toolbar only while it is
    // open. The tree stays off because the change is not saved yet.
    EXPECT_EQ(toolOn, (std::vector<bool>{false, true}));

    // A later computation keeps them, and the save stores them in zSpd.
    page->percentBoxes[1]->setValue(page->percentBoxes[1]->value() + 0.1);
    emit page->percentBoxes[1]->editingFinished();
    EXPECT_DOUBLE_EQ(sm().BrDeca, 2);
    page->save();
    auto spd = data::openTable(firm->folder(), "zSpd");
    const auto rows = data::readRows(spd);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].record.get("BrDeca").asNumber(), 2);
    EXPECT_DOUBLE_EQ(rows[0].record.get("Suma7").asNumber(), 45.5);
    // The save reloads the sheet, so this value has made the way through the table and back.
    EXPECT_DOUBLE_EQ(sm().SumCl7, 45.5) << "read back from zSpd";
}

TEST(Frm6Egn, EntriesCheckedAndPacked)
{
    kb::test::RecordingPrompter prompter;
    // A simple rule takes the place of the real check of the number, so that the test can choose
    // valid and invalid entries freely. The empty case is tested first because back() needs at
    // least one character.
    auto endsIn7 = [](std::string_view n) { return !n.empty() && n.back() == '7'; };
    // The count decides how many rows can be filled: with 3 persons the rows 0 to 2 are enabled
    // and those after them are not.
    ui::Frm6Egn three(3, "", "", endsIn7, prompter);
    EXPECT_TRUE(three.TxtEgn[2]->isEnabled());
    EXPECT_FALSE(three.TxtEgn[3]->isEnabled());
    EXPECT_FALSE(three.ChkLnch[5]->isEnabled());
    EXPECT_FALSE(three.CmdOk->isEnabled());
    three.TxtEgn[0]->setText("800101000");
    emit three.TxtEgn[0]->editingFinished();
    EXPECT_EQ(prompter.last().text, MsgCoInsuredLength);
    EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ");
    EXPECT_FALSE(three.CmdOk->isEnabled());
    three.TxtEgn[0]->setText("8001010007");
    // This number ends in 0 and would fail the rule above. It is accepted only because the box
    // beside it is checked.
    three.TxtEgn[1]->setText("1234567890");
    three.ChkLnch[1]->setChecked(true); // a foreigner's number: no check digit
    three.TxtEgn[2]->setText("9002020007");
    emit three.TxtEgn[2]->editingFinished();
    EXPECT_TRUE(three.CmdOk->isEnabled());
    three.CmdOk->click();
    // The numbers are joined without separators, ten characters each, so three persons give 30.
    // The second string has one character a person, "2" for a checked box and "0" for an unchecked
    // one.
    EXPECT_EQ(three.result.ZzoEgn, "800101000712345678909002020007");
    EXPECT_EQ(three.result.ZzoLnch, "020");

    // The adjacent literals form one string of 40 characters, four numbers. With a count of 2 only
    // the first two are shown, and the result is cut to 20 characters and two marks.
    ui::Frm6Egn two(2, "8001010007" "9002020007" "7503030007" "6504040007", "0000", endsIn7, prompter);
    EXPECT_EQ(two.TxtEgn[1]->text(), "9002020007");
    EXPECT_EQ(two.TxtEgn[2]->text(), "");
    emit two.TxtEgn[1]->editingFinished();
    two.CmdOk->click();
    EXPECT_EQ(two.result.ZzoEgn.size(), 20u);
    EXPECT_EQ(two.result.ZzoLnch, "00");
}

TEST_F(Sheet, TheEditorsCancelPutsTheCoInsuredBack)
{
    open();
    sm().ZzoEgn = "8001010007";
    sm().ZzoLnch = "0";
    modal.then(editor([this](FrmPera& e) {
        // The values go straight into the month while the editor is still open. Cancelling
        // therefore has to put back what was there when the editor started, as dropping the new
        // line would not undo them.
        sm().ZzoEgn = "9002020007"; // as the item's dialog would
        sm().ZzoLnch = "2";
        e.btnCancel->click();
    }));
    page->CommandGroup1[0]->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_EQ(sm().ZzoEgn, "8001010007");
    EXPECT_EQ(sm().ZzoLnch, "0");
}

TEST_F(Sheet, SaveStoresAndCancelDropsTheChanges)
{
    open();
    firm->prompter.script({frame::Answer::Yes});
    page->LstUdr->selectRow(row(" 60", sm().Aku));
    page->removeDeduction();
    ASSERT_TRUE(page->btnSave->isEnabled());
    page->CommandGroup3[1]->click(); // "Отказ"
    EXPECT_GE(row(" 60", sm().Aku), 0);
    EXPECT_FALSE(page->btnSave->isEnabled());
    EXPECT_EQ(treeOn.back(), true);

    firm->prompter.script({frame::Answer::Yes});
    page->LstUdr->selectRow(row(" 60", sm().Aku));
    page->removeDeduction();
    page->btnSave->click();
    EXPECT_FALSE(page->btnSave->isEnabled()) << ::testing::PrintToString(texts());
    // The cursor is built and the person selected again, so the last check reads from the tables
    // and not from what the page still held.
    firm->buildCursor();
    ASSERT_TRUE(firm->select(Egn, "_1"));
    EXPECT_LT(row(" 60", sm().Aku), 0);
}

// --- The item editor -------------------------------------------------------------

TEST_F(Sheet, TheKindListSkipsRetiredKindsAndKeepsTheKindsIndexes)
{
    open();
    const int retired = z().oN->SeekKod("006");
    // SeekKod() counts from 1 and Vid from 0. The dash at the start of the kind marks it as
    // retired, and the list leaves it out.
    z().oN->Vid[static_cast<std::size_t>(retired - 1)] = "-  ";
    modal.then(editor([&](FrmPera& e) {
        EXPECT_EQ(e.windowTitle().toStdString(), "Добавяне на начисления");
        EXPECT_EQ(e.Label1->text().toStdString(), "Начисление:");
        EXPECT_LT(e.Combo1->findData(retired), 0);
        for (int i = 0; i < e.Combo1->count(); ++i) {
            const int id = e.Combo1->itemData(i).toInt();
            EXPECT_EQ(e.Combo1->itemText(i).toStdString(), z().oN->Ime[static_cast<std::size_t>(id - 1)]);
        }
        // Item data are positions among all the kinds and not rows of the list. With ten kinds and
        // one skipped, for example, the list would have 9 items and the last would carry 10.
        EXPECT_GT(e.Combo1->itemData(e.Combo1->count() - 1).toInt(), e.Combo1->count());
        EXPECT_FALSE(e.btnOk->isEnabled());
        e.btnCancel->click();
    }));
    page->addAccrual();
}

TEST_F(Sheet, DuplicatesAreRefusedAContractTakesTheNextNumbers)
{
    Person p = employee();
    p.aku.push_back(line("060"));
    open(p);
    // The counters hold the last numbers given, so the next contract is offered 8 and 10. They
    // wait as text in GrDogN and GrSkaN.
    z().oOb->GrDog = 7;
    z().oOb->GrSka = 9;
    modal.then(editor([&](FrmPera& e) {
        choose(e, "001");
        EXPECT_EQ(firm->prompter.last().text, MsgAccrualOnSheet);
        // After a refused duplicate the list stays usable for another choice. An accepted kind, as
        // with " 90" below, locks it.
        EXPECT_TRUE(e.Combo1->isEnabled());
        EXPECT_FALSE(e.btnOk->isEnabled());
        choose(e, " 90");
        EXPECT_EQ(sm().GrDogN, "8");
        EXPECT_EQ(sm().GrSkaN, "10");
        EXPECT_FALSE(e.Combo1->isEnabled());
        EXPECT_TRUE(e.MarkGr);
        // The help text once below the fields.
        ASSERT_TRUE(e.Command1->isEnabled());
        const int height = e.height();
        e.Command1->click();
        ASSERT_NE(e.helpBox, nullptr);
        EXPECT_FALSE(e.Command1->isEnabled());
        EXPECT_GT(e.height(), height);
        e.setControlValue("cDg", Value("8"));
        e.setControlValue("cSk", Value("10"));
        e.setControlValue("cBs", Value(300.0));
        e.btnOk->click();
    }));
    page->addAccrual();
    EXPECT_NE(std::find(texts().begin(), texts().end(), std::string(MsgPrintContract)), texts().end());
    EXPECT_GE(row(" 90", sm().Akn), 0);
    // A second contract is accepted; cancelled (Esc), it gives its numbers back.
    sm().GrDogN.clear();
    sm().GrSkaN.clear();
    modal.then(editor([&](FrmPera& e) {
        choose(e, " 90");
        EXPECT_EQ(sm().GrDogN, "8");
        // A contract is exempt from the duplicate check: " 90" is already on the sheet and may
        // still be chosen.
        EXPECT_TRUE(e.btnOk->isEnabled());
        QTest::keyClick(&e, Qt::Key_Escape); // as "Отказ"
        EXPECT_FALSE(e.NewIzch);
    }));
    page->addAccrual();
    EXPECT_EQ(sm().GrDogN, "");
    EXPECT_EQ(sm().GrSkaN, "");
    // A deduction already on the sheet.
    modal.then(editor([&](FrmPera& e) {
        choose(e, "060");
        EXPECT_EQ(firm->prompter.last().text, MsgDeductionOnSheet);
        EXPECT_FALSE(e.btnOk->isEnabled());
        e.btnCancel->click();
    }));
    page->addDeduction();
}

TEST_F(Sheet, AChangeShowsTheStoredValuesAndAValueTooWideIsRefused)
{
    Person p = employee();
    // Field 5 of the line is what the editor shows in c47, as the checks before and after the
    // change confirm.
    p.akn.push_back(line("050", {{5, Value(300.0)}}));
    open(p);
    modal.then(editor([&](FrmPera& e) {
        EXPECT_EQ(e.windowTitle().toStdString(), "Корекция на начисления");
        EXPECT_FALSE(e.Combo1->isEnabled());
        EXPECT_EQ(e.controlValue("c47"), Value(300.0));
        EXPECT_EQ(e.Mode, 1);
        // Expressions see the editor as zFormc.oVh.
        ASSERT_EQ(z().oVh, static_cast<expr::Object*>(&e));
        // Twelve digits do not fit the field. OK then keeps the dialog open and NewIzch false, and
        // the same editor accepts 450 afterwards.
        e.setControlValue("c47", Value(123456789012.0));
        e.btnOk->click();
        EXPECT_TRUE(e.isVisible());
        EXPECT_FALSE(e.NewIzch);
        e.setControlValue("c47", Value(450.0));
        e.btnOk->click();
    }));
    page->LstNach->selectRow(row("050", sm().Akn));
    page->change(0);
    // The pointer is set only while the editor is open. Left behind, it would let later
    // expressions reach a dialog that is gone.
    EXPECT_EQ(z().oVh, nullptr);
    EXPECT_EQ(sm().Akn[static_cast<std::size_t>(row("050", sm().Akn))](5), Value(450.0));
    EXPECT_TRUE(page->btnSave->isEnabled());
}

TEST_F(Sheet, OkStaysOpenOnceWhenAnEntryExpressionFillsAnEmptyField)
{
    open();
    int presses = 0;
    modal.then(editor([&](FrmPera& e) {
        choose(e, "050");
        auto* amount = qobject_cast<frame::ui::Txt*>(e.control("c47"));
        ASSERT_NE(amount, nullptr);
        // The expression writes 80 into the empty field when OK is pressed. The first press stops
        // there, so that the user sees the value, and the second accepts it.
        amount->entry().Wen = "Ch_Val('zFormc.oVh.c47.Value', 80)";
        ++presses;
        e.btnOk->click();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.controlValue("c47"), Value(80.0));
        ++presses;
        e.btnOk->click();
    }));
    page->addAccrual();
    EXPECT_EQ(presses, 2);
    const int at = row("050", sm().Akn);
    ASSERT_GE(at, 0);
    EXPECT_EQ(sm().Akn[static_cast<std::size_t>(at)](5), Value(80.0));
}

TEST_F(Sheet, InTheAdvanceMonthTheAdvanceFieldIsHiddenAndThePaidOneOnTop)
{
    open();
    // Making the current month the advance month is what switches the layout: the field of the
    // next advance is hidden and the one for the paid advance moves up to its place.
    z().oOb->MesAvs = z().oOb->CurMes;
    modal.then(editor([&](FrmPera& e) {
        choose(e, "060");
        QWidget* next = e.control("cAv");
        QWidget* paid = e.control("cAs");
        ASSERT_TRUE(next && paid);
        EXPECT_TRUE(next->isHidden());
        EXPECT_EQ(paid->y(), 60);
        EXPECT_TRUE(paid->isEnabled());
        e.setControlValue("cAs", Value(200.0));
        e.btnOk->click();
    }));
    page->addDeduction();
    const int at = row("060", sm().Aku);
    ASSERT_GE(at, 0);
    // The amount entered in cAs is kept in field 7 of the deduction line.
    EXPECT_EQ(sm().Aku[static_cast<std::size_t>(at)](7), Value(200.0));
}

TEST_F(Sheet, AListFieldOfAChangedAccrualIsPositionedByItsEntryExpression)
{
    Person p = employee();
    p.akn.push_back(line(" 90", {{6, Value("3")}, {8, Value("4")}, {10, Value(10.0)}, {11, Value(300.0)}}));
    open(p);
    // The civil contracts' income kinds of the template folder, the shipped ones replaced.
    {
        const std::filesystem::path folder = frame::templateFolderOf(z());
        // The shipped table is deleted first so that the list can hold only the two rows written
        // below. The count of 2 later depends on it.
        if (data::tableExists(folder, "VidDohodGrDg"))
            std::filesystem::remove(data::tablePath(folder, "VidDohodGrDg"));
        auto t = data::createTable(folder, data::tableDef("VidDohodGrDg"));
        for (const char* kod : {"01", "02"}) {
            data::Record r(data::fieldsOf(t));
            r.set("Kod", Value(kod));
            r.set("KodGr", Value("12"));
            r.set("Ime", Value(std::string("Доход ") + kod));
            data::appendRecord(t, r);
        }
    }
    // Cct and Wen are parallel arrays, so one index turns entry field "045" into a list and gives
    // it the expression that fills and positions it.
    const std::size_t d = *z().Cl->indexOf("045");
    z().Cl->Cct[d] = "Cmb";
    z().Cl->Wen[d] = "StorComboNom('VidDohodGrDg', 'cRz', '02')";
    modal.then(editor([&](FrmPera& e) {
        auto* list = qobject_cast<QComboBox*>(e.control("cRz"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        // The third argument of the expression selects the row "02" among the two codes, while the
        // stored amount of the contract stays untouched.
        EXPECT_EQ(e.controlValue("cRz"), Value("02"));
        EXPECT_EQ(list->width(), 350);
        EXPECT_EQ(e.controlValue("cBs"), Value(300.0)); // stored, not the list's
        e.btnCancel->click();
    }));
    page->LstNach->selectRow(row(" 90", sm().Akn));
    page->change(0);
    // Another list name changes nothing and gives true.
    frame::ExpressionHost& host = frame::expressions(z());
    EXPECT_TRUE(host.evaluator().evaluate("StorComboNom('Drugo', 'cRz', '01')", host.environment()).asLogical());
}

} // namespace
} // namespace kb::payroll::test
