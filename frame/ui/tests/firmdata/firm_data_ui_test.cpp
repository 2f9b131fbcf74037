/*
 * Drives the firm data page, its month calendar and its dialogs through their real widgets, over
 * tables written to a test folder. A fixture writes the rows, loads the core objects and supplies
 * a scripted prompter that records what would be shown. The tests click and type, then compare
 * widgets, core objects and the stored rows. The last two tests hold a table open exclusively, to
 * see that a failed action shows its error and leaves both the page and the data as they were.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <filesystem>
#include <functional>

#include "calendar/kalen.h"
#include "calendar/ui/month_calendar_widget.h"
#include "frame/keyed_formulas.h"
#include "frame/tests/firmdata/fixture.h"
#include "app/firm_data_page.h"
#include "frame/ui/frm_percent.h"
#include "frame/ui/frm_tax_scale.h"
#include "frame/ui/frm_upgr.h"
#include "frame/kinds.h"
#include "app/pages.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::firmdata::test {
namespace {

using params::test::appendRow;
using params::test::createEmpty;

// A firm of March 2026 with its calendar, a monthly scale and the day map loaded.
struct UiFirm {
    Firm f;
    // The year is a parameter because some dialogs behave differently by year; the calendar row
    // stays that of 2026.
    explicit UiFirm(double year = 2026)
    {
        for (const char* t : {"zKalen", "zNomKal", "zMesIzm"})
            createEmpty(f.folder, t);
        f.cnfg({{"c_God", year}, {"c_Month", 3.0}, {"c_BrDni", 31.0}, {"c_Prik", true}, {"c_Addres", "ул. Първа 1"},
                {"c_MinZapl", 933.0}});
        appendRow(f.folder, "zKalen", {{"God", "2026"}, {"Mes", " 3"}, {"Kod", "01"},
                                       {"Vid_Den", "0111110011111001111100111110011"}, {"RabDni", 21.0}});
        appendRow(f.folder, "zNomKal", {{"znKod", "01"}, {"znIme", "Основен"}});
        // Each band holds its upper bound, fixed sum, rate and the bound it starts from. The last
        // band's fixed sum is the tax of the band before it: 0.1 * (1000 - 200) = 80.
        appendRow(f.folder, "zTablicy",
                  {{"Kod", "10"},
                   {"Formula", frame::encodeTaxScale({{200, 0, 0, 0}, {1000, 0, 0.1, 200}, {frame::OpenUpperBound, 80, 0.2, 1000}})}});
        // The rows are written first, so that load() and the calendar's Init() find them in the
        // folder.
        load(f);
        f.z.oKal = std::make_shared<calendar::Kalen>();
        f.z.oKal->Init(f.folder);
    }
};

TEST(MonthCalendarWidget, EditingTurnsDaysAndCancelRestores)
{
    UiFirm u;
    calendar::ui::MonthCalendarWidget w(u.f.z);
    // The spy has to be connected before the first click, as it records only later signals.
    QSignalSpy editing(&w, &calendar::ui::MonthCalendarWidget::editingChanged);
    w.fillkal(2026, 3, "", true);
    EXPECT_EQ(w.Combo1->currentText(), QString::fromUtf8("Основен"));
    EXPECT_EQ(w.Text1->text(), "21");
    // March 2026 starts on a Sunday, so with Monday first the 30th falls in a sixth week, shown in
    // the free cells of the first row.
    EXPECT_EQ(w.dayButton(0, 0)->text(), "30"); // the sixth row wraps
    EXPECT_TRUE(w.dayButton(0, 6)->font().bold()); // Sunday the 1st
    EXPECT_FALSE(w.dayButton(1, 0)->isEnabled());
    w.refreshClosing();
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_EQ(w.Command1->text(), QString::fromUtf8("Приключване на месеца"));

    w.btnChange->click();
    // ASSERT stops the test here, because takeFirst() needs a recorded signal. It also removes
    // that signal, so the later takeFirst() reads the one sent by the cancel.
    ASSERT_EQ(editing.count(), 1);
    EXPECT_TRUE(editing.takeFirst().at(0).toBool());
    EXPECT_FALSE(w.Command1->isEnabled());
    EXPECT_TRUE(w.btnSave->isEnabled());
    w.dayButton(1, 0)->click(); // Monday the 2nd becomes rest
    EXPECT_TRUE(w.dayButton(1, 0)->font().bold());
    EXPECT_EQ(w.Text1->text(), "20");
    // The two counts add up to the month: 20 working days and 11 rest days make 31.
    EXPECT_EQ(w.Text2->text(), "11");
    w.btnCancel->click();
    EXPECT_EQ(w.Text1->text(), "21");
    EXPECT_FALSE(w.dayButton(1, 0)->font().bold());
    EXPECT_FALSE(editing.takeFirst().at(0).toBool());
    EXPECT_TRUE(w.btnChange->isEnabled());
}

TEST(FrmTaxScale, ViewingUntilConfirmedThenCountRebuildsRows)
{
    UiFirm u;
    frame::ui::FrmTaxScale d(*u.f.z.oOb, 'M', u.f.prompter);
    ASSERT_EQ(d.rows().size(), 3u);
    EXPECT_FALSE(d.rows()[1].upper->isEnabled());
    EXPECT_FALSE(d.btnSave->isEnabled());
    EXPECT_EQ(d.rows()[2].caption->text(), QString::fromUtf8("за горницата над 1000 лв."));

    // The answer is scripted before the click, since the question is asked while click() runs. No
    // leaves the dialog in viewing mode.
    u.f.prompter.script({frame::Answer::No});
    d.btnChange->click();
    EXPECT_FALSE(d.btnSave->isEnabled());
    u.f.prompter.script({frame::Answer::Yes});
    d.btnChange->click();
    EXPECT_TRUE(d.btnSave->isEnabled());
    EXPECT_TRUE(d.rows()[1].upper->isEnabled());
    EXPECT_EQ(u.f.prompter.last().text, frame::MsgScaleAskChange);

    d.rows()[1].upper->setValue(1200);
    // Setting a value from code moves no focus, so the handler for leaving the field is called
    // directly.
    d.leaveUpper(3);
    EXPECT_EQ(d.rows()[2].caption->text(), QString::fromUtf8("за горницата над 1200 лв."));
    // The fixed sum follows the new bound of the band below: 0.1 * (1200 - 200) = 100 in place of
    // 80.
    EXPECT_DOUBLE_EQ(d.rows()[2].fixed->value(), 100);

    // A new count rebuilds the rows, so they are fetched again through rows() and not kept from
    // before.
    d.count->setValue(4);
    ASSERT_EQ(d.rows().size(), 4u);
    EXPECT_TRUE(d.rows()[3].rate->isEnabled());
    d.btnSave->click(); // band 3's new bound is 0: refused
    EXPECT_FALSE(d.core().NewIzch);
    EXPECT_EQ(u.f.prompter.last().text, frame::MsgScaleInvalid);
    d.btnEnd->click();
    EXPECT_FALSE(d.core().NewIzch);
}

TEST(FrmPercent, EndWaitsForANewPercent)
{
    UiFirm u;
    appendRow(u.f.folder, "zMesIzm", {{"zmParent", "1"}, {"ProcFrz", 0.0}});
    frame::ui::FrmPercent d(u.f.z);
    EXPECT_TRUE(d.allRecords->isChecked());
    EXPECT_FALSE(d.allRecords->isEnabled()); // no unit selected
    EXPECT_FALSE(d.btnEnd->isEnabled());
    d.newBoxes[0]->setValue(12.8);
    // setValue() does not emit editingFinished, which the dialog waits for, so the test emits it.
    emit d.newBoxes[0]->editingFinished();
    ASSERT_TRUE(d.btnEnd->isEnabled());
    d.btnEnd->click();
    EXPECT_TRUE(d.NewIzch);
    // Read back from the table, which shows that the new percent was stored and not just
    // displayed.
    EXPECT_DOUBLE_EQ(params::test::rowsOf(u.f.folder, "zMesIzm")[0].get("ProcFrz").asNumber(), 12.8);
}

TEST(FrmUpgrDialog, UpdateOnlyBefore2010)
{
    // The two years on either side of the limit: 2009 still offers the update, 2010 no longer
    // does. The other expectations hold for both.
    for (double year : {2009.0, 2010.0}) {
        UiFirm u(year);
        frame::ui::FrmUpgrDialog d(u.f.z);
        EXPECT_EQ(d.btnUpdate->isEnabled(), year < 2010);
        EXPECT_FALSE(d.btnSave->isEnabled());
        EXPECT_FALSE(d.txtCode->isEnabled());
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настроика на разплащателни пера"));
    }
}

TEST(FirmDataView, SaveFollowsTheChangeCheckAndCancelRestores)
{
    UiFirm u;
    app::FirmDataPage page;
    app::FirmDataView view(u.f.z, page, {});
    view.pageShown();
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_FALSE(view.texts["DanNom"]->isVisibleTo(&view)); // hidden from 2007
    EXPECT_TRUE(view.btnBank->isEnabled() == false);
    EXPECT_EQ(view.banks->count(), 0); // no deduction kinds of the banks

    QLineEdit* adr = view.texts["FirmAdr"];
    adr->setText(QString::fromUtf8("ул. Втора 2"));
    // setText() does not emit textEdited as typing would, so the signal is sent by hand.
    emit adr->textEdited(adr->text());
    EXPECT_TRUE(page.btnSave->isEnabled());
    adr->setText(QString::fromUtf8("ул. Първа 1"));
    emit adr->textEdited(adr->text());
    EXPECT_FALSE(page.btnSave->isEnabled()); // changed back

    // No signal is emitted by hand here: setValue() itself emits valueChanged when the number
    // differs.
    view.numbers["MinZapl"]->setValue(1000);
    EXPECT_TRUE(page.btnSave->isEnabled());
    view.btnCancel->click();
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_DOUBLE_EQ(view.numbers["MinZapl"]->value(), 933);
    // The cancel must leave the core object at the stored 933 too, not just the box.
    EXPECT_DOUBLE_EQ(u.f.z.oOb->MinZapl, 933);

    view.numbers["MinZapl"]->setValue(1077);
    page.btnSave->click();
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_DOUBLE_EQ(firstValue(u.f.folder, "zCnfg", "c_MinZapl").asNumber(), 1077);
    EXPECT_FALSE(view.calendar->Command1->isEnabled()); // the save cleared the archive mark
}

TEST(FirmDataView, AdvanceModeRenamesTheBasePayForTheAdvanceMonth)
{
    // Uses the plain Firm because this test needs another year and month in the configuration.
    Firm f;
    // January 2024 with the advance in the next month: February of a leap year.
    f.cnfg({{"c_God", 2024.0}, {"c_Month", 1.0}, {"c_BrDni", 31.0}, {"MesAvans", 1.0}});
    appendRow(f.folder, "zRekwN", {{"zrKod", "001"}, {"zrVid", "001"}, {"zrIme", "Основна заплата"}, {"zrFond", "01"}});
    load(f);
    f.z.oN = std::make_shared<frame::RekN>(f.z);
    f.z.oN->Init();
    f.z.oSm = std::make_shared<payroll::ObstSum>(f.z);
    // The hook below captures this flag by reference, so it is declared before the view and
    // outlives it.
    bool pagesEnabled = true;
    app::FirmDataHooks hooks;
    hooks.personPagesEnabled = [&](bool on) { pagesEnabled = on; };
    app::FirmDataPage page;
    app::FirmDataView view(f.z, page, hooks);
    view.pageShown();
    // The clicks below toggle the box, so the steps make sense only if it starts ticked. The first
    // click unticks it, which frees the advance box.
    ASSERT_TRUE(view.chkNoAdvance->isChecked());
    EXPECT_FALSE(view.chkAdvance->isEnabled());

    view.chkNoAdvance->click();
    EXPECT_TRUE(view.chkAdvance->isEnabled());
    view.chkAdvance->click();
    EXPECT_TRUE(f.z.oSm->SprAvans);
    // Month 1 plus an advance offset of 1 gives February, whose name stands at index 1.
    EXPECT_EQ(f.z.oN->Ime[0], "Аванс за месец " + f.z.oOb->Mesec[1]);
    // The leap year tells a computed month end, the 29th, from a fixed 28.
    EXPECT_EQ(f.z.oOb->EndAvs, *Date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(view.chkAdvanceInsured->isEnabled());
    EXPECT_FALSE(pagesEnabled);

    view.chkNoAdvance->click(); // ticking it again ends the advance mode
    EXPECT_FALSE(view.chkAdvance->isChecked());
    EXPECT_FALSE(view.chkAdvance->isEnabled());
    EXPECT_FALSE(f.z.oSm->SprAvans);
    EXPECT_TRUE(f.z.oSm->BezAvans);
    // Names read from a table may carry padding blanks on the right, so these are cut before
    // comparing.
    EXPECT_EQ(text::trimRight(f.z.oN->Ime[0]), "Основна заплата"); // restored as it was
    EXPECT_TRUE(pagesEnabled);
}

// Another user holds a table the action needs.
struct Held {
    // The exclusive opening lasts as long as this object, so the scope around a Held decides when
    // others can use the table again.
    dbf::Table table;
    Held(const std::filesystem::path& folder, const char* name)
        : table(data::openTable(folder, name, [] {
              dbf::OpenOptions o;
              o.access = dbf::Access::Exclusive;
              return o;
          }()))
    {
    }
};

TEST(FirmDataActions, AnErrorOfTheCoreIsShownAndThePageStaysAsItWas)
{
    struct Case {
        const char* name;
        const char* heldTable;
        // Prepares the page, then (with the table held) acts; returns whether
        // the page kept its unsaved state.
        std::function<bool(UiFirm&, app::FirmDataView&, app::FirmDataPage&)> act;
    };
    // Each case names the table that its action needs and returns true when the page still shows
    // the unsaved state, so the user could try again.
    const Case cases[] = {
        {"calendar save, month records held", "zMesIzm",
         [](UiFirm&, app::FirmDataView& v, app::FirmDataPage&) {
             v.calendar->btnChange->click();
             v.calendar->dayButton(1, 0)->click();
             v.calendar->btnSave->click();
             // Still in editing, with the changed count of 20 in place of the stored 21.
             return v.calendar->btnSave->isEnabled() && v.calendar->Text1->text() == "20";
         }},
        {"calendar cancel, calendar held", "zKalen",
         [](UiFirm&, app::FirmDataView& v, app::FirmDataPage&) {
             v.calendar->btnChange->click();
             v.calendar->btnCancel->click();
             return v.calendar->btnSave->isEnabled();
         }},
        {"calendar kinds, kind list held", "zNomKal",
         [](UiFirm& u, app::FirmDataView& v, app::FirmDataPage&) {
             // The kinds are dropped first so that fillkal() has to read the list again and meets
             // the held table.
             v.calendar->detachKinds();
             v.calendar->fillkal(2026, 3, "01", true);
             return v.calendar->Combo1->count() == 0;
         }},
        {"firm data save, configuration held", "zCnfg",
         [](UiFirm& u, app::FirmDataView& v, app::FirmDataPage& page) {
             v.numbers["MinZapl"]->setValue(1077);
             page.btnSave->click();
             return page.btnSave->isEnabled() && v.numbers["MinZapl"]->value() == 1077;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFirm u;
        app::FirmDataPage page;
        app::FirmDataView view(u.f.z, page, {});
        view.pageShown();
        // Forgets messages from opening the page, so that what is shown afterwards comes from the
        // action.
        u.f.prompter.clear();
        bool kept = false;
        {
            // The table is held only now, after the view has loaded its data, and released at the
            // end of the block so that the checks below can read it.
            Held held(u.f.folder, c.heldTable);
            EXPECT_NO_THROW(kept = c.act(u, view, page));
        }
        EXPECT_TRUE(kept);
        ASSERT_FALSE(u.f.prompter.shown().empty());
        EXPECT_EQ(u.f.prompter.last().title, "ГРЕШКА!");
        EXPECT_EQ(u.f.prompter.last().icon, frame::Icon::Stop);
        // The message must name the table at fault; case is ignored because the name may be
        // written differently there.
        EXPECT_NE(QString::fromStdString(u.f.prompter.last().text).indexOf(c.heldTable, 0, Qt::CaseInsensitive), -1)
            << u.f.prompter.last().text;
        // Checked after every case, whichever table was held: the wage, the archive mark and the
        // working days keep their fixture values.
        EXPECT_EQ(firstValue(u.f.folder, "zCnfg", "c_MinZapl").asNumber(), 933.0);
        EXPECT_TRUE(firstValue(u.f.folder, "zCnfg", "c_Prik").asLogical());
        EXPECT_EQ(params::test::rowsOf(u.f.folder, "zKalen")[0].get("RabDni").asNumber(), 21.0);
    }
}

TEST(FirmDataActions, DialogsShowTheCoresErrorAndStayOpen)
{
    {
        SCOPED_TRACE("percentage replacement, month records held");
        UiFirm u;
        appendRow(u.f.folder, "zMesIzm", {{"zmParent", "1"}, {"ProcFrz", 0.0}});
        frame::ui::FrmPercent d(u.f.z);
        d.newBoxes[0]->setValue(12.8);
        emit d.newBoxes[0]->editingFinished();
        ASSERT_TRUE(d.btnEnd->isEnabled());
        {
            Held held(u.f.folder, "zMesIzm");
            // The error has to be caught inside the click handler, because exceptions must not
            // travel through Qt's signal delivery.
            EXPECT_NO_THROW(d.btnEnd->click());
        }
        EXPECT_FALSE(d.NewIzch);
        // accept() would have set the result to 1, so 0 shows that the dialog was not accepted.
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(u.f.prompter.last().title, "ГРЕШКА!");
        EXPECT_DOUBLE_EQ(params::test::rowsOf(u.f.folder, "zMesIzm")[0].get("ProcFrz").asNumber(), 0);
    }
    {
        SCOPED_TRACE("update of the algorithms, accrual kinds held");
        // 2009, because the update button is disabled from 2010 and a click on it would do
        // nothing.
        UiFirm u(2009);
        frame::ui::FrmUpgrDialog d(u.f.z);
        // The update is confirmed with Yes, so that it goes on to the held table.
        u.f.prompter.script({frame::Answer::Yes});
        {
            Held held(u.f.folder, "zRekwN");
            EXPECT_NO_THROW(d.btnUpdate->click());
        }
        EXPECT_FALSE(d.core().lAktu);
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(u.f.prompter.last().title, "ГРЕШКА!");
    }
}

} // namespace
} // namespace kb::firmdata::test
