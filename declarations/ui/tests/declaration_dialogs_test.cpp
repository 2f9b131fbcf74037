// The payment-date and result dialogs, and the run on the demo firm.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "data/table_access.h"
#include "declarations/declaration_run.h"
#include "declarations/ui/declaration_ops.h"
#include "declarations/ui/frm_ng2005.h"
#include "declarations/ui/frm_dek6.h"
#include "declarations/ui/frm_dekl.h"
#include "declarations/ui/agency_ops.h"
#include "declarations/ui/declaration_print.h"
#include "declarations/ui/frm_noi.h"
#include "declarations/ui/frm_noi_god.h"
#include "frame/zformc_binding.h"
#include "monthcycle/month_ops.h"
#include "report/layout.h"
#include "report/paginate.h"
#include "report/text_metrics.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include "frame/record_text.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/typed_input.h"
#include "reports/tests/demo_session.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::ui {
namespace {

using frame::Answer;

// The fixture each test builds locally: a started demo session, a shortcut to its firm object, and
// a complete declaration run that tests call when they need stored declarations.
struct Demo : reports::test::StartedDemo {
    Demo()
    {
        // Filled in only when the demo firm has no number of its own; the Declaration 6 file name
        // expected further down is built from this field.
        if (s.z.oOb->Bulstat.empty())
            s.z.oOb->Bulstat = "121212121";
    }
    frame::ZPbl& ob() { return *s.z.oOb; }
    // The month's declaration run, paid on its last day.
    DeclarationResult run()
    {
        // The answer is scripted before the run, because the prompter has to have it ready when a
        // question comes up. The options come from a callback that returns them at once, so the
        // payment dialog takes no part here.
        s.prompter.script({Answer::Yes});
        DeclarationOptions o;
        o.payDate = ob().EndDat;
        return runDeclarations(s.z, [&] { return std::optional(o); }, ob().EndDat);
    }
};

// Shows the widget and saves its picture under the build's tests folder. An ASSERT in a void
// helper returns only from the helper, so a failed save marks the test as failed while the calling
// test carries on.
void screenshot(QWidget& w, const char* name)
{
    w.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / name;
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(w.grab().save(QString::fromStdString(png.string())));
}

TEST(FrmNG2005, DatesKindsAndErasure)
{
    Demo d;
    auto& z = d.s.z;
    {
        // The file has to be on disk before the dialog is constructed. The date written is three
        // days before the month begins, so it lies outside the month being declared.
        SettingsFile mem;
        mem.set("dDatIzpl", Scalar(d.ob().BegDat.addDays(-3))); // remembered from the month before
        mem.write(z.firmFolder / "IZPL_ZAP.MEM");
    }
    FrmNG2005 dlg(z, false, false);
    // The remembered date belongs to the earlier month, so the dialog proposes the last day of the
    // current one instead.
    EXPECT_EQ(dlg.dateBox()->text().toStdString(), d.ob().EndDat.toText());
    EXPECT_FALSE(dlg.correctionBox()->isEnabled()); // no Declaration 1 of the month yet
    // The position counts from 1, unlike the combo box index: index 0 chosen below comes back as
    // position 1.
    EXPECT_EQ(dlg.kindPosition(), 2);

    // One day before the month's start is the nearest date that must be refused; lRet then stays
    // false.
    dlg.dateBox()->setText(QString::fromStdString(d.ob().BegDat.addDays(-1).toText()));
    dlg.finish();
    EXPECT_FALSE(dlg.lRet);
    EXPECT_EQ(d.s.prompter.last().text, "Грешно въведени месец или година. Коригирайте ги!");
    dlg.dateBox()->setText(QString::fromStdString(d.ob().EndDat.addDays(5).toText())); // the next month is fine
    dlg.kindList()->setCurrentIndex(0);
    dlg.finish();
    EXPECT_TRUE(dlg.lRet);
    // A new dialog can know the accepted kind and date only through what finish() stored, so this
    // checks the saving and the reading together.
    FrmNG2005 again(z, false, false);
    EXPECT_EQ(again.kindPosition(), 1);
    EXPECT_EQ(again.date(), d.ob().EndDat.addDays(5));

    // Erasure: No to the second question leaves it off and the correction as it was.
    again.correctionBox()->setChecked(true);
    d.s.prompter.script({Answer::Yes, Answer::No});
    again.setErasure(true);
    EXPECT_FALSE(again.erasure());
    EXPECT_TRUE(again.correction());
    // With Yes to both questions the erasure holds and takes the correction tick away, so the two
    // are not on together.
    d.s.prompter.script({Answer::Yes, Answer::Yes});
    again.setErasure(true);
    EXPECT_TRUE(again.erasure());
    EXPECT_FALSE(again.correction());

    // With the second argument true the dialog works for the annual accumulation: the kind list is
    // hidden, and an empty date is refused with a message of its own.
    FrmNG2005 annual(z, true, false);
    EXPECT_TRUE(annual.kindList()->isHidden());
    annual.dateBox()->clear();
    annual.finish();
    EXPECT_FALSE(annual.lRet);
    EXPECT_EQ(d.s.prompter.last().text,
              "Датата на изплащане/начисляване е задължителна при натрупване на сумите за годишно облагане.");
}

// In the advance computing mode the kind list is locked: before 2013 on its
std::string bytesOf(const std::filesystem::path& p)
{
    // A missing file gives a marker rather than an empty string, so a file that was created empty
    // between two readings still counts as a change.
    if (!std::filesystem::exists(p))
        return "(none)";
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Typed over a box's whole text, as a user does; "Край" then refuses the
// text with a message naming the box, the box shows its text from before
// and the dialog's settings file is as it was.
TEST(DeclarationDialogs, ARefusedDateOrAmountIsSaidKeptAndNothingIsStored)
{
    Demo d;
    auto& z = d.s.z;
    FrmNG2005 payment(z, false, false);
    FrmGvrs gvrs(z);
    FrmDekl dekl;
    // This dialog is built without the session, so it is handed the scripted prompter explicitly;
    // otherwise its refusal would not be found in the messages checked below.
    dekl.setPrompter(d.s.prompter);
    const auto paymentEnd = [&] { payment.finish(); };
    const auto gvrsEnd = [&] { gvrs.finish(); };
    const auto deklEnd = [&] { dekl.finish(); };
    struct Case {
        const char* name;
        QLineEdit* box;
        const char* typed;
        std::string refusal;
        std::function<void()> end;
        // A reference to the dialog's own lRet, so the value is read after end() has run. A plain
        // bool would keep the value from when the table was built, and the check could not notice
        // an accepted dialog.
        const bool& accepted;
        const char* settings; // the dialog's file, or none
    };
    // Dates are typed as bare digits but quoted with dots, so 31022026 is expected back as
    // 31.02.2026. The amount is quoted just as typed: in 1.234,567 the dot groups thousands and
    // the comma starts three decimals, where two are allowed.
    const Case cases[] = {
        {"a payment date of 31 February", payment.dateBox(), "31022026",
         typed::dateRefusal("Датата на която са изплатени/начислени заплатите", "31.02.2026"), paymentEnd,
         payment.lRet, "IZPL_ZAP.MEM"},
        {"a remainder of three decimals", payment.art49Box(), "1.234,567",
         typed::amountRefusal("ДОД чл.49", "1.234,567", 2), paymentEnd, payment.lRet, "IZPL_ZAP.MEM"},
        {"an identity card of 31 April", gvrs.issued, "31042026",
         typed::dateRefusal("Дата издаване", "31.04.2026"), gvrsEnd, gvrs.lRet, "GVRS_DEC.MEM"},
        {"a benefit period ending in month 0", dekl.benefitTo, "01002026",
         typed::dateRefusal("Период обезщет.: до", "01.00.2026"), deklEnd, dekl.lRet, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.box->text();
        // Read before the typing, so the comparison after finish() covers the whole file byte by
        // byte; the case without a settings file skips it.
        const std::string stored = c.settings ? bytesOf(z.firmFolder / c.settings) : std::string();
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromUtf8(c.typed));
        // Clearing the messages makes the count below belong to this case alone, so exactly one
        // refusal is required and a second message box would fail the test.
        d.s.prompter.clear();
        c.end();
        ASSERT_EQ(d.s.prompter.shown().size(), 1u);
        EXPECT_EQ(d.s.prompter.last().text, c.refusal);
        EXPECT_FALSE(c.accepted);
        EXPECT_EQ(c.box->text(), before);
        if (c.settings)
            EXPECT_EQ(bytesOf(z.firmFolder / c.settings), stored);
        if (c.box == payment.art49Box())
            screenshot(payment, "frmNG2005_refused.png");
    }

    // The forms accountants type are taken.
    payment.art49Box()->selectAll();
    // A space may group the thousands and a comma marks the decimals, so the text 1 234,56 has to
    // be stored as the number 1234.56.
    QTest::keyClicks(payment.art49Box(), "1 234,56");
    d.s.prompter.clear();
    payment.finish();
    // On failure the last message is printed as the likely cause; the check for an empty list
    // keeps last() from being asked when nothing was shown.
    EXPECT_TRUE(payment.lRet) << (d.s.prompter.shown().empty() ? "" : d.s.prompter.last().text);
    EXPECT_EQ(SettingsFile::read(z.firmFolder / "IZPL_ZAP.MEM").number("dDatIzplDOD"), 1234.56);
}

// third entry, the advance paid, from 2013 on its first.
TEST(FrmNG2005, TheAdvanceModeByYear)
{
    Demo d;
    auto& z = d.s.z;
    // These two flags together put the session in the advance mode, and they are set before the
    // dialog is built from it.
    z.oSm->SprAvans = true;
    z.oSm->BezAvans = false;
    for (const auto& [year, shown] : {std::pair{2012, "Изплатен аванс за месеца"},
                                      {2013, "Начислено но неизплатено възнаграждение за месеца"}}) {
        SCOPED_TRACE(year);
        FrmNG2005 dlg(z, false, false);
        // The year is changed after the constructor has run, so the list and the dialog are set up
        // again for the shown entry to follow ZaGod.
        dlg.ZaGod = year;
        dlg.initList();
        dlg.initDialog();
        EXPECT_EQ(dlg.kindList()->currentText().toStdString(), shown);
        EXPECT_FALSE(dlg.kindList()->isEnabled());
        EXPECT_TRUE(dlg.onlyD6());
    }
}

TEST(FrmNG2005, PersonsPickedInTheTree)
{
    Demo d;
    auto& z = d.s.z;
    // The run goes first so that the month already has its declaration; the dialog then opens with
    // DelMes on and the choice of single persons enabled.
    ASSERT_TRUE(d.run().ran);
    FrmNG2005 dlg(z, false, true);
    ASSERT_TRUE(dlg.DelMes);
    ASSERT_TRUE(dlg.individualBox()->isEnabled());
    dlg.setIndividual(true);
    ASSERT_GT(dlg.tree()->topLevelItemCount(), 0);
    // A unit with persons: ticking it ticks its direct children only.
    QTreeWidgetItem* unit = nullptr;
    // The loop does not stop at the first match, so unit ends up as the last item in the tree
    // whose first child is a leaf.
    for (QTreeWidgetItemIterator it(dlg.tree()); *it; ++it)
        if ((*it)->childCount() > 0 && (*it)->child(0)->childCount() == 0)
            unit = *it;
    ASSERT_NE(unit, nullptr);
    unit->setCheckState(0, Qt::Checked);
    for (int i = 0; i < unit->childCount(); ++i)
        EXPECT_EQ(unit->child(i)->checkState(0), Qt::Checked);
    // The ticked unit itself is not counted among the chosen: a unit with 5 persons gives 5
    // entries, not 6.
    EXPECT_EQ(dlg.chosen().size(), static_cast<std::size_t>(unit->childCount()));
    EXPECT_EQ(dlg.chosen().begin()->size() > 10, true);
    screenshot(dlg, "frmNG2005.png");
    dlg.onlyD6Box()->setChecked(true);
    EXPECT_FALSE(dlg.tree()->isEnabled());
    dlg.setIndividual(false);
    EXPECT_EQ(dlg.tree()->topLevelItemCount(), 0);
}

TEST(FrmNoi, AfterTheDemoRun)
{
    Demo d;
    auto& z = d.s.z;
    const DeclarationResult r = d.run();
    ASSERT_TRUE(r.ran);
    ASSERT_FALSE(r.failed) << d.s.prompter.last().text;
    EXPECT_GT(r.transferred, 0);
    ASSERT_TRUE(r.showResult);

    FrmNoi dlg(r.text, z.firmFolder, d.ob().CurGod);
    // The constructor gets only the text, the folder and the year; what depends on the run's
    // result is applied here, so this call has to come before the boxes are checked.
    prepareResult(dlg, r);
    // Only the first 25 bytes are compared. A Cyrillic letter takes two bytes in UTF-8, so the cut
    // may split a letter, but it does so in the same place on both sides.
    EXPECT_EQ(dlg.textBox()->toPlainText().toStdString().substr(0, 25), r.text.substr(0, 25));
    EXPECT_TRUE(dlg.letterWanted());
    EXPECT_TRUE(dlg.d6Wanted());
    // The persons are indexed from 0, so person(1) is the line that begins with number 2.
    EXPECT_EQ(dlg.person(1)->text().toStdString().substr(0, 5), "2. ..");
    dlg.resize(700, 560);
    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "frmNoi.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));
    dlg.letterBox()->setChecked(false);
    dlg.finish();
    // The default of 1 would be returned if the key were missing, so reading 0 shows that finish()
    // really stored the unticked letter box.
    EXPECT_EQ(SettingsFile::read(z.firmFolder / "PPIS07.MEM").number("cPrPis_U_PPD1", 1), 0);

    const D6File f = writeRunD6File(z, r, d.ob().EndDat);
    EXPECT_TRUE(f.written);

    // After an erasure the Declaration 6 box is hidden and nothing is stored.
    DeclarationResult erased = r;
    // Only the erase flag differs from the run above, so the hidden box and the skipped saving can
    // be put down to it alone.
    erased.d6.erase = true;
    FrmNoi e(r.text, z.firmFolder, d.ob().CurGod);
    prepareResult(e, erased);
    // Ticked on purpose: had finish() saved, the key would now read 1 instead of the 0 left by the
    // first dialog.
    e.letterBox()->setChecked(true);
    e.finish();
    EXPECT_FALSE(e.d6Wanted());
    EXPECT_EQ(SettingsFile::read(z.firmFolder / "PPIS07.MEM").number("cPrPis_U_PPD1", 1), 0);

    // A run of 2006 without the institute program's letter data: the dialog
    // narrowed to the text, the letter box off.
    DeclarationResult older = r;
    older.letterDue = false;
    FrmNoi o(r.text, z.firmFolder, 2006);
    prepareResult(o, older);
    // The two print choices are independent: the letter is switched off here while the Declaration
    // 6 box stays wanted.
    EXPECT_FALSE(o.letterBox()->isEnabled());
    EXPECT_FALSE(o.letterWanted());
    EXPECT_TRUE(o.d6Wanted());
    screenshot(o, "frmNoi2006.png");
}

TEST(FrmDek6, RewritesTheDemoMonthsDeclaration)
{
    Demo d;
    auto& z = d.s.z;
    const DeclarationResult r = d.run();
    ASSERT_TRUE(r.stored) << d.s.prompter.last().text;

    std::vector<std::size_t> listed;
    // Both dialogs of this test report to the same vector, so its final size of 1 shows that only
    // the explicit list() at the end called back, and not the choosing, saving or walking before
    // it.
    FrmDek6 dlg(z, [&](const std::vector<data::Record>& rows) { listed.push_back(rows.size()); });
    EXPECT_EQ(dlg.kindList()->count(), 0); // filled once a year is chosen
    const QString year = QString::number(d.ob().CurGod);
    ASSERT_GE(dlg.yearBox()->findText(year), 0);
    dlg.yearBox()->setCurrentText(year);
    EXPECT_EQ(dlg.kindList()->currentIndex(), 1); // "Изплатено, начислено..."
    // The month's number serves directly as the index, so month 3 is entry 3 and entry 0 comes
    // before the months.
    dlg.monthList()->setCurrentIndex(d.ob().CurMes);
    ASSERT_FALSE(dlg.Dekl6.empty());
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    // The stored amount is kept as the starting point: the save further down must turn it into
    // exactly this value plus 10.
    const double doo = frame::numericOf(dlg.Dekl6.front(), "Doo");
    EXPECT_DOUBLE_EQ(dlg.left(0)->value(), doo);
    screenshot(dlg, "frmDek6.png");

    // An art. 42 date must be the month's last day from 2014.
    dlg.kindList()->setCurrentIndex(4);
    dlg.kindChanged();
    EXPECT_FALSE(dlg.civilButton()->isEnabled());
    // The day before the last one is still inside the month, so the refusal rests on the last-day
    // rule and not on a wrong month.
    dlg.leftDate()->setText(QString::fromStdString(d.ob().EndDat.addDays(-1).toText()));
    EXPECT_FALSE(dlg.checkLeftDate());
    EXPECT_EQ(d.s.prompter.last().text, "ВНИМАНИЕ! Въведената дата на изплащане е грешна. Отстранете проблема!");
    // The button is disabled for this kind, yet civil() refuses on its own as well, so the
    // combination is stopped even when the method is called directly.
    dlg.civil();
    EXPECT_EQ(d.s.prompter.last().text,
              "Не се допуска комбиниране на ДОД по чл.42 и осигуровки за граждански договори!");

    // Back on the month's kind: a changed amount is saved into the stored row.
    dlg.kindList()->setCurrentIndex(1);
    dlg.kindChanged();
    dlg.left(0)->setValue(doo + 10);
    dlg.save();
    EXPECT_TRUE(dlg.lRet);
    // Still a single row after saving: the changed amount replaced the old one and did not add a
    // second declaration for the month.
    ASSERT_EQ(dlg.Dekl6.size(), 1u);
    EXPECT_DOUBLE_EQ(frame::numericOf(dlg.Dekl6.front(), "Doo"), doo + 10);

    // A tax row of the month beside its main row: ">>" walks to it, only the tax shown.
    {
        // The row is appended before the second dialog is built, and the table object ends with
        // this block. The row carries 12.5 in Dan38Dod and no Doo, so the editor must show 12.5 in
        // left box 6 and 0 in left box 0.
        kb::dbf::Table t = data::openTable(z.firmFolder, "Zap_Dek6D");
        data::Record tax(data::fieldsOf(t));
        tax.set("God", data::Value(double(d.ob().CurGod)));
        tax.set("Mes", data::Value(double(d.ob().CurMes)));
        tax.set("VidPlDod", data::Value(8.0));
        tax.set("Dan38Dod", data::Value(12.5));
        tax.set("DatPlDod", data::Value(d.ob().EndDat));
        data::appendRecord(t, tax);
    }
    FrmDek6 again(z, [&](const std::vector<data::Record>& rows) { listed.push_back(rows.size()); });
    again.yearBox()->setCurrentText(year);
    again.monthList()->setCurrentIndex(d.ob().CurMes);
    ASSERT_TRUE(again.nextButton()->isEnabled());
    // The number of loaded rows limits the walk, so if the tax row is missing the loop ends and
    // the check after it fails, rather than the test running for ever.
    for (std::size_t i = 0; i < again.Dekl6.size() && again.left(6)->value() != 12.5; ++i)
        again.next();
    EXPECT_DOUBLE_EQ(again.left(6)->value(), 12.5);
    EXPECT_DOUBLE_EQ(again.left(0)->value(), 0);
    EXPECT_EQ(again.kindList()->currentIndex(), 4);
    EXPECT_FALSE(again.left(0)->isEnabled()); // only the tax and the date of a tax row
    // A civil-contract date from 2015 must be a month's last day.
    again.kindList()->setCurrentIndex(1);
    again.kindChanged();
    again.civil();
    again.rightDate()->setText(QString::fromStdString(d.ob().EndDat.addDays(-2).toText()));
    EXPECT_FALSE(again.checkRightDate());
    EXPECT_EQ(d.s.prompter.last().text, "Датата на изплащане трябва да е последния календарен ден на месеца!");
    again.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_GE(listed[0], 1u);
}

// Every printout of the run and of the editor over its rows: the layout
// parses and runs, and shows what it is about.
TEST(DeclarationPrintouts, TheLayoutsRunOverTheDemoRun)
{
    Demo d;
    auto& z = d.s.z;
    const DeclarationResult r = d.run();
    ASSERT_TRUE(r.stored);
    const D6File file = writeRunD6File(z, r, d.ob().EndDat);
    ASSERT_TRUE(file.written);
    ASSERT_FALSE(file.printout.empty());
    EXPECT_EQ(file.printout.front().ord, 1);

    // The error rows are made by hand, so the list layout is exercised whatever the demo run
    // itself reported. The field names have to match those the layout refers to; Zveno is left
    // unset.
    data::Cursor errors("InfoErr", data::makeFields({kb::dbf::FieldDef::C("Zveno", 40), kb::dbf::FieldDef::C("Egn", 10),
                                                     kb::dbf::FieldDef::C("Ime", 50),
                                                     kb::dbf::FieldDef{"FInfo", kb::dbf::FieldType::Memo, 4, 0}}));
    {
        data::Record e(errors.fieldsPtr());
        e.set("Egn", data::Value("7001011234"));
        e.set("Ime", data::Value("Иван Петров"));
        e.set("FInfo", data::Value("- не е попълнен адресът,"));
        errors.append(e);
    }
    // Before 2009 the letter's data are the institute program's Employen row,
    // by its field names; those it lacks stay empty.
    data::Cursor employen("Employen", data::makeFields({kb::dbf::FieldDef::C("Naim", 50),
                                                         kb::dbf::FieldDef::N("PKR", 4)}));
    {
        data::Record e(employen.fieldsPtr());
        e.set("Naim", data::Value("Стара фирма"));
        e.set("PKR", data::Value(1000.0));
        employen.append(e);
    }
    const std::vector<data::Record> program(employen.begin(), employen.end());
    {
        const report::RowList letter = coverLetterRows(z, &program);
        ASSERT_EQ(letter.size(), 1u);
        // Looks a field up by its upper-cased name and gives a question mark for a value that is
        // not text, so a number left unconverted would show as a mismatch.
        const auto field = [&](const char* name) {
            data::Value v;
            EXPECT_TRUE(letter.rows[0].get(text::toUpper(name), v)) << name;
            return v.isText() ? v.asText() : std::string("?");
        };
        EXPECT_EQ(field("Naim"), "Стара фирма");
        // The program's row holds the number 1000.0, and the letter must carry it as text without
        // decimals. The lookup also shows that the mixed-case name PkR finds the value stored
        // under PKR.
        EXPECT_EQ(field("PkR"), "1000");
        EXPECT_EQ(field("TelR"), "");
    }
    // The pairs are the year of the data and the year of payment. Data of 2013 paid in 2013 take
    // PrPis07 but paid in 2014 take PrPis14, so it is the payment year that brings in the newer
    // letter.
    for (const auto& [year, payYear, layout] : {std::tuple{2004, 2004, "PrPismo"}, {2005, 2005, "PrPismo"},
                                                {2006, 2006, "PrPis06"}, {2008, 2008, "PrPis07"},
                                                {2013, 2013, "PrPis07"}, {2013, 2014, "PrPis14"},
                                                {2016, 2016, "PrPis14"}})
        EXPECT_EQ(coverLetterLayout(year, payYear), layout) << year << " " << payYear;
    // The choice is filled by position, so adding or moving a member of D6Choice means revising
    // these values. The same choice serves both the loaded declarations and the list printed from
    // them.
    D6Choice c{std::to_string(d.ob().CurGod), d.ob().CurMes, 2, 0, true, ""};
    const std::vector<data::Record> stored = loadDekl6(z.firmFolder, c, true);
    ASSERT_FALSE(stored.empty());
    struct Case {
        const char* layout;
        report::RowList rows;
        const char* shown;
    };
    // Each layout is paired with the rows it prints and a fragment that its pages must contain.
    // PrPismo alone gets the institute program's record; the other letters are built from the
    // session.
    const Case cases[] = {
        {"SpisErr", errorListRows(errors), "- не е попълнен адресът,"},
        {"PrPis14", coverLetterRows(z), "ПРИДРУЖИТЕЛНО ПИСМО"},
        {"PrPis07", coverLetterRows(z), "ПРИДРУЖИТЕЛНО ПИСМО"},
        {"PrPis06", coverLetterRows(z), "ПРИДРУЖИТЕЛНО ПИСМО"},
        {"PrPismo", coverLetterRows(z, &program), "ТП на НОИ"},
        {"Dekl6_07D", d6PrintoutRows(file.printout), "за месеца"},
        {"Dekl6_07", layoutRows(stored), "Дата на изплащане: " },
        {"Dekl6_07G", layoutRows(stored), "договори без трудови"},
        {"Deklar_6", layoutRows(d6List(z.firmFolder, c)), "Списък на изготвените декларации"},
    };
    const report::LayoutLibrary library(std::filesystem::path(KB_BINARY_DIR) / "report");
    frame::ExpressionHost& host = frame::expressions(z);
    report::FixedTextMetrics metrics;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.layout);
        // Without rows a layout could run through and prove nothing about its fields, so an empty
        // list fails before the pages are made.
        ASSERT_GT(k.rows.size(), 0u);
        const std::string dump = report::dumpPages(
            report::paginate(library.load(k.layout), k.rows, host.evaluator(), host.environment(), metrics));
        EXPECT_NE(dump.find(k.shown), std::string::npos) << dump;
    }
}

// The reports page's "Декларация образец 6": the editor's save, then the
// row's file (Make_D6) and its printout.
TEST(Declaration6Report, TheEditorsSaveWritesTheFileAndPrintsIt)
{
    Demo d;
    auto& z = d.s.z;
    std::vector<std::string> printed;
    // Stands in for the real printing: it notes the layout and subject and reports success, so the
    // test can check what would have been printed and how many times.
    const LayoutPrint print = [&](const std::string& layout, const std::string& subject, const report::RowList&) {
        printed.push_back(layout + " " + subject);
        return true;
    };
    if (const auto t = paths::findFile(z.firmFolder, "Zap_Dek6.dbf"))
        std::filesystem::remove(*t);
    // The timer that drives the editor is not running yet, so this call must return with the
    // message alone; an opened modal dialog would have nobody to close it.
    EXPECT_FALSE(runDeclaration6Report(z, nullptr, print, d.ob().EndDat));
    EXPECT_EQ(d.s.prompter.last().text, "Няма създавани Декларации за тази фирма.");
    ASSERT_TRUE(d.run().stored);

    // The report opens the editor modally and blocks until it closes, so the test acts as the user
    // from a timer, which still fires inside the dialog's event loop. Until the editor is the
    // active, visible window each tick simply returns.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* dek6 = dynamic_cast<FrmDek6*>(dlg);
        if (!dek6 || !dek6->isVisible())
            return;
        // Stopped before the dialog is touched, so that another event loop started by the steps
        // below cannot run this handler a second time.
        poll.stop();
        dek6->yearBox()->setCurrentText(QString::number(d.ob().CurGod));
        dek6->monthList()->setCurrentIndex(d.ob().CurMes);
        dek6->save();
    });
    poll.start();
    EXPECT_TRUE(runDeclaration6Report(z, nullptr, print, d.ob().EndDat));
    // The whole list is compared, so a second printout would fail the test just as a missing one
    // would.
    EXPECT_EQ(printed, std::vector<std::string>{"Dekl6_07 Декларация образец 6"});
    char ym[16];
    // Gives six digits with the month padded, for example 201503 for March 2015; the expected file
    // name places it between the firm's number and the payment date.
    std::snprintf(ym, sizeof ym, "%04d%02d", d.ob().CurGod, d.ob().CurMes);
    EXPECT_TRUE(std::filesystem::exists(z.firmFolder / "NAP" /
                                        ("NRA62007_" + d.ob().Bulstat + "_" + ym + "_5_" + d.ob().EndDat.toDtos() + ".TXT")));
}

TEST(FrmDekl, DefaultsAndTheBasis)
{
    Demo d;
    // Town and phone are changed before deklDefaults() reads the session, so the form can be
    // checked against known values.
    d.ob().FirmGr = "София";
    d.ob().Telefon = "02 123";
    FrmDekl dlg;
    dlg.fill(deklDefaults(d.s.z));
    EXPECT_EQ(dlg.town->text().toStdString(), "София");
    EXPECT_EQ(dlg.phone->text().toStdString(), "02 123");
    EXPECT_EQ(dlg.statutory->text().toStdString(), "8.00");
    EXPECT_EQ(dlg.code->text().toStdString(), "Кодекса на труда");
    EXPECT_TRUE(dlg.preparer->text().isEmpty());
    EXPECT_TRUE(dlg.templateList()->isHidden());
    // One template leaves nothing to choose, so the list stays hidden just as it does with none.
    dlg.setTemplates({"SPRAVKA_DEKLARACIA_1"});
    EXPECT_TRUE(dlg.templateList()->isHidden());
    screenshot(dlg, "frmDekl.png");
    // Blank parts are dropped together with their labels: four spaces count as no paragraph, so
    // only the article remains.
    EXPECT_EQ(declarationBasis("325", "    ", ""), "чл. 325");
    EXPECT_EQ(declarationBasis("325", "1", "3"), "чл. 325 ал. 1 т. 3");
}

TEST(FrmGvrs, RemembersItsValuesAndTakesAPerson)
{
    Demo d;
    auto& z = d.s.z;
    ASSERT_TRUE(z.wzPerson && z.wzPerson->size() > 0);
    {
        FrmGvrs dlg(z);
        EXPECT_TRUE(dlg.egn->text().isEmpty());
        dlg.firmPhone->setText(QStringLiteral("02 555"));
        dlg.capacity->setText(QStringLiteral("2"));
        const std::string egn = frame::trimmedOf((*z.wzPerson)[0], "zpEgn");
        dlg.choosePerson(egn);
        EXPECT_EQ(dlg.egn->text().toStdString(), egn);
        // The shown name is made of the person's three name fields, each trimmed and joined by
        // single spaces.
        EXPECT_EQ(dlg.name->currentText().toStdString(),
                  frame::trimmedOf((*z.wzPerson)[0], "zkName") + " " + frame::trimmedOf((*z.wzPerson)[0], "zkTate") +
                      " " + frame::trimmedOf((*z.wzPerson)[0], "zkFamil"));
        screenshot(dlg, "frmGvrs.png");
        dlg.finish();
        EXPECT_TRUE(dlg.lRet);
    }
    // A separate dialog object, so the values typed above can reach it only through what finish()
    // stored.
    FrmGvrs again(z);
    EXPECT_EQ(again.firmPhone->text().toStdString(), "02 555");
    EXPECT_EQ(again.capacity->text().toStdString(), "2");
    EXPECT_EQ(again.date->text().toStdString(), Date::today().toText());
    EXPECT_EQ(again.egn->text().toStdString(), frame::trimmedOf((*z.wzPerson)[0], "zpEgn"));
}

TEST(FrmNoiGod, OffersTheDosFixByYearAndTheLinksGoThroughTheOperation)
{
    Demo d;
    // The predicate accepts 2015 only, so moving from the first row to the second must turn the
    // box from disabled to enabled.
    FrmNoiGod dlg({"2014", "2015"}, [](const std::string& y) { return y == "2015"; });
    // No row has been clicked yet: the constructor has already selected the first one and asked
    // the predicate about it.
    EXPECT_EQ(dlg.year(), "2014");
    EXPECT_FALSE(dlg.dosErrorBox()->isEnabled());
    dlg.yearList()->setCurrentRow(1);
    EXPECT_TRUE(dlg.dosErrorBox()->isEnabled());
    dlg.dosErrorBox()->setChecked(true);
    screenshot(dlg, "frmNoiGod.png");
    dlg.finish();
    EXPECT_TRUE(dlg.lRet);
    // The choices remain readable after finish() has closed the dialog, which is when a caller
    // needs them.
    EXPECT_TRUE(dlg.dosError());

    // The demo installation has no notification program in its template.
    registerAgencyOps(nullptr);
    monthcycle::runMonthOp(d.s.z, monthcycle::MonthOp::NoiProgram, "link-notices on");
    EXPECT_TRUE(d.ob().TdDir.empty());
    // Sixty bytes of UTF-8 reach only halfway into the fourth word, as each Cyrillic letter takes
    // two; whatever follows in the message is not checked.
    EXPECT_EQ(d.s.prompter.last().text.substr(0, 60),
              std::string("Съжалявам, няма инсталирана програма за уведомления!").substr(0, 60));
    // The registration outlives this test, so an empty handler replaces it and later tests do not
    // reach the agency operation.
    monthcycle::registerMonthOp(monthcycle::MonthOp::NoiProgram, {});
}

} // namespace
} // namespace kb::declarations::ui
