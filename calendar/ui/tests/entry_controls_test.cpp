/*
 * Tests the data-driven entry controls through a small form that records what their expressions
 * do. Focus events are sent straight to a control, which finds its form, runs Wen on entry, and on
 * leaving stores its name in KlDt and runs Vld. The calendar button later reads KlDt to find the
 * date box to open at and write to. The fixture collects the calls of Mark and the messages shown,
 * and the tests compare both with what they expect.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "calendar/ui/entry_controls.h"
#include "calendar/ui/frm_kalen.h"
#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "tests/support/recording_prompter.h"

namespace kb::frame::ui {
namespace {

// A dialog with data-driven controls whose expressions call Mark(text),
// which notes the text; KlDt is declared.
class Form final : public QDialog, public EntryForm {
public:
    // The environment is empty, so an expression can reach registered procedures such as Mark but
    // no objects. That is what makes zFormc.Nothing fail below.
    Form(expr::Evaluator& evaluator, Prompter& prompter)
        : m_run(evaluator, [] { return expr::Environment(); }, prompter), m_prompter(&prompter)
    {
    }
    void runEntryExpression(std::string_view text) override { m_run.run(text); }
    // Hands out the address of the string, so a control writes its name straight into the form.
    std::string* KlDt() override { return &klDt; }
    Prompter* entryPrompter() override { return m_prompter; }

    std::string klDt;

private:
    EntryExpressions m_run;
    Prompter* m_prompter;
};

// Answers that nothing is stored, listed or a holiday, so a picker opened over it colours only
// Saturdays and Sundays and the tests depend on dates alone.
struct NoData final : calendar::ui::PickerData {
    std::optional<calendar::ui::StoredMonth> storedMonth(int, unsigned) override { return std::nullopt; }
    std::optional<bool> listedRestDay(const Date&) override { return std::nullopt; }
    bool isPraznik(const Date&) override { return false; }
};

class EntryControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mark takes exactly one argument and returns true, so a Vld made of it never reports a
        // failure.
        procedures.add("Mark", 1, 1, [this](expr::CallContext&, const expr::Args& a) {
            marks.push_back(a.text(0));
            return expr::Value(true);
        });
    }

    static void focusIn(QWidget* w, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        // Sending the event directly runs the handlers before the call returns and needs no
        // visible or active window, so the checks can follow at once.
        QFocusEvent e(QEvent::FocusIn, reason);
        QApplication::sendEvent(w, &e);
    }
    static void focusOut(QWidget* w, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        QFocusEvent e(QEvent::FocusOut, reason);
        QApplication::sendEvent(w, &e);
    }

    std::vector<std::string> marks;
    // Declared before the evaluator, which is built from it. Mark is added only later, in SetUp,
    // and the evaluator still has to find it.
    expr::Procedures procedures;
    expr::Evaluator evaluator{procedures};
    test::RecordingPrompter prompter;
};

TEST_F(EntryControls, EnteringRunsWenAndLeavingRecordsKlDtThenRunsVld)
{
    Form form(evaluator, prompter);
    auto* txt = new Txt(EntryType::Text, &form);
    txt->setObjectName("txtSuma");
    txt->entry().Wen = "Mark('wen txt')";
    txt->entry().Vld = "Mark('vld txt')";
    auto* cmb = new Cmb(&form);
    cmb->setObjectName("cmbVid");
    cmb->entry().Wen = "Mark('wen cmb')";
    auto* spn = new Spn(&form);
    spn->setObjectName("spnDni");
    // This expression throws, while the name of the control must still be recorded and the later
    // controls must still work.
    spn->entry().Vld = "Mark(zFormc.Nothing)"; // fails: no such object
    auto* help = new TxtHelp(&form);
    help->setObjectName("txtBelej");

    focusIn(txt);
    focusOut(txt);
    EXPECT_EQ(form.klDt, "txtSuma");
    focusIn(cmb);
    focusOut(cmb);
    EXPECT_EQ(form.klDt, "cmbVid");
    focusIn(spn);
    focusOut(spn);
    EXPECT_EQ(form.klDt, "spnDni");
    focusIn(help);
    focusOut(help);
    EXPECT_EQ(form.klDt, "txtBelej");

    // Three marks, because the combo box has no Vld, the number control fails before it could mark
    // anything, and the help box has no expressions.
    EXPECT_EQ(marks, (std::vector<std::string>{"wen txt", "vld txt", "wen cmb"}));
    ASSERT_EQ(prompter.shown().size(), 1u); // the failing Vld, shown and survived
    EXPECT_EQ(prompter.last().title, "ГРЕШКА!");
    EXPECT_EQ(prompter.last().icon, Icon::Stop);
}

TEST_F(EntryControls, AnotherWindowTakingTheFocusIsNoLeaving)
{
    Form form(evaluator, prompter);
    auto* txt = new Txt(EntryType::Text, &form);
    txt->setObjectName("txtA");
    txt->entry().Wen = "Mark('wen')";
    txt->entry().Vld = "Mark('vld')";
    // Neither a window switch nor an opening popup counts as entering or leaving, so Wen and Vld
    // stay silent and KlDt stays empty.
    focusIn(txt, Qt::ActiveWindowFocusReason);
    focusOut(txt, Qt::PopupFocusReason);
    focusOut(txt, Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(form.klDt, "");

    // Outside any form a control runs nothing.
    Txt alone;
    alone.entry().Wen = "Mark('alone')";
    focusIn(&alone);
    EXPECT_TRUE(marks.empty());
}

TEST_F(EntryControls, ValuesByType)
{
    Txt number(EntryType::Number);
    number.setValue(data::Value(12.5));
    EXPECT_EQ(number.value(), data::Value(12.5));
    Txt date(EntryType::Date);
    // A date box without text gives the empty date, not a missing value.
    EXPECT_EQ(date.value(), data::Value(Date()));
    const Date day = *Date::fromYmd(2024, 3, 5);
    date.setValue(data::Value(day));
    EXPECT_EQ(date.value(), data::Value(day));
    EXPECT_EQ(calendar::ui::dateOf(&date), day);
    Txt text(EntryType::Text);
    text.setText("05.03.2024");
    EXPECT_FALSE(calendar::ui::dateOf(&text)); // a text box never holds a date
}

// What a number or date box of an item keeps when left, and what it
// refuses: the refusal names the box and puts back the text it was entered with.
TEST_F(EntryControls, ANumberOrDateBoxRefusesWhatIsNoNumberOrDate)
{
    Form form(evaluator, prompter);
    auto* days = new Txt(EntryType::Number, &form);
    // With no decimals allowed, 2,5 is refused below although it is a number.
    days->setProperty("decimals", 0);
    // The caption ends in a colon, but the refusal must quote the name without it, as the table's
    // last column expects.
    days->setProperty("caption", QStringLiteral("Дни:"));
    auto* from = new Txt(EntryType::Date, &form);
    from->setProperty("caption", QStringLiteral("От дата:"));
    struct Row {
        Txt* box;
        const char* before;
        const char* typed;
        const char* kept;
        const char* named; // the refusal's box, empty: kept
    } rows[] = {
        {days, "3", "4", "4", ""},
        {days, "3", "2,5", "3", "Дни"},
        {from, "02.03.2026", "05.03.2026", "05.03.2026", ""},
        {from, "02.03.2026", "31.02.2026", "02.03.2026", "От дата"},
        {from, "02.03.2026", "32.13.2026", "02.03.2026", "От дата"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        prompter.clear();
        r.box->setText(QString::fromUtf8(r.before));
        // Entry has to come after the old text is set and before the new one, because the box
        // remembers its text at entry and puts that back on a refusal. In the second row it enters
        // with 3, gets 2,5 and ends with 3 again.
        focusIn(r.box);
        r.box->setText(QString::fromUtf8(r.typed));
        focusOut(r.box);
        EXPECT_EQ(r.box->text().toStdString(), r.kept);
        if (*r.named) {
            ASSERT_EQ(prompter.shown().size(), 1u);
            EXPECT_EQ(prompter.last().icon, Icon::Exclamation);
            EXPECT_NE(prompter.last().text.find(std::string("„") + r.named + "“"), std::string::npos);
        } else {
            EXPECT_TRUE(prompter.shown().empty());
        }
    }
    // The last row was refused, so the value must follow the restored text, not the typed
    // 32.13.2026.
    EXPECT_EQ(from->value(), data::Value(*Date::fromYmd(2026, 3, 2)));
}

TEST_F(EntryControls, CalendarButtonOpensAtTheLeftDateBoxAndWritesBack)
{
    NoData data;
    Form form(evaluator, prompter);
    auto* from = new Txt(EntryType::Date, &form);
    from->setObjectName("txtOt");
    from->setDateValue(*Date::fromYmd(2024, 3, 5));
    auto* name = new Txt(EntryType::Text, &form);
    name->setObjectName("txtIme");
    auto* button = new BtKl(&form, data, QRect(10, 10, 24, 24));

    struct Step {
        const char* name;
        std::string left;         // KlDt when the button is clicked
        bool take;                // the picker's take button, else its close button
        Date wantOpened;          // the picker's date when it opens
        std::string wantDateBox;  // the date box afterwards
    };
    // The steps build on each other: the first writes 06.03.2024, the second has to open at that
    // date and leave it, and the third must not touch it.
    const Step steps[] = {
        {"left the date box: opens at its date and takes the next day", "txtOt", true, *Date::fromYmd(2024, 3, 5),
         "06.03.2024"},
        {"cancel keeps the date", "txtOt", false, *Date::fromYmd(2024, 3, 6), "06.03.2024"},
        {"left a text box: opens at today, writes nothing", "txtIme", true, Date::today(), "06.03.2024"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Set by hand in place of a real focus change; the button goes by this name alone.
        form.klDt = s.left;
        Date opened;
        // Queued before the click, because the click does not return until the modal picker
        // closes. The timer fires inside the picker's own event loop, where it can inspect and
        // close it; the captured locals are still alive then.
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<calendar::ui::FrmKalen*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(button->oKl(), picker);
            opened = picker->InitDate;
            // Moves the date on so that taking and cancelling can be told apart: in the second
            // step the picker holds 07.03.2024, and closing it must drop that.
            picker->InitDate = picker->InitDate.addDays(1);
            (s.take ? picker->takeButton() : picker->closeButton())->click();
        });
        button->click();
        EXPECT_EQ(opened, s.wantOpened);
        EXPECT_EQ(from->text().toStdString(), s.wantDateBox);
        EXPECT_EQ(button->oKl(), nullptr); // released after the click
    }
}

} // namespace
} // namespace kb::frame::ui
