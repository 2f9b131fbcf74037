/*
 * Drives the date picker through its widgets, on a data source that knows a single month, March
 * 2024. A test puts a date into InitDate and calls Init, then uses the lists, the day buttons or
 * the calculator, and reads the outcome back from InitDate and the boxes. InitDate is therefore
 * both the input and the result, and closing without taking leaves it empty. Taking also writes
 * the date into the control named by ReVal, provided that control is enabled and can hold a date.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "calendar/ui/date_target.h"
#include "calendar/ui/frm_kalen.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar::ui {
namespace {

// The optional is dereferenced unchecked, so pass only dates that exist; impossible dates are
// typed as text in the tests below.
Date d(int y, unsigned m, unsigned day)
{
    return *Date::fromYmd(y, m, day);
}

struct OneStoredMonth final : PickerData {
    std::optional<StoredMonth> storedMonth(int year, unsigned month) override
    {
        // The string has one character for each of the 31 days. The 21 comes back in the working
        // days label, and 933 and 3750 in the limits label as 933.00-3750.00.
        if (year == 2024 && month == 3)
            return StoredMonth{std::string(31, '1'), 21, 933, 933, 3750};
        return std::nullopt;
    }
    std::optional<bool> listedRestDay(const Date&) override { return std::nullopt; }
    bool isPraznik(const Date&) override { return false; }
};

// A text box of a date field.
class DateBox final : public QLineEdit, public DateHolder {
public:
    // Text that is not a date reads as the empty date instead of failing.
    Date dateValue() const override { return Date::fromText(text().toStdString()).value_or(Date()); }
    void setDateValue(const Date& date) override { setText(QString::fromStdString(date.toText())); }
};

class Picker : public ::testing::Test {
protected:
    // The picker is built on this object, so it has to stay declared before it: members are
    // initialised in declaration order.
    OneStoredMonth data;
    FrmKalen picker{data};

    // Init works from InitDate, so the date is set first. This does not open the window; tests
    // that check visibility call picker.show() themselves.
    void show(Date date)
    {
        picker.InitDate = date;
        picker.Init();
    }
    // The index counts from 0, so February is 1. Qt emits activated only for a choice made by the
    // user, hence the explicit emit.
    void pickMonth(int index)
    {
        picker.monthList()->setCurrentIndex(index);
        emit picker.monthList()->activated(index);
    }
    void pickYear(int year)
    {
        // The row is looked up by its text, so the helper doesn't depend on the year the list
        // begins with. A year outside the list would give -1.
        const int index = picker.yearList()->findText(QString::number(year));
        picker.yearList()->setCurrentIndex(index);
        emit picker.yearList()->activated(index);
    }
};

TEST_F(Picker, ListsAndDayButtonsFollowTheDate)
{
    show(d(2024, 1, 31));
    EXPECT_EQ(picker.windowTitle(), QString::fromUtf8("Календар"));
    EXPECT_EQ(picker.monthList()->count(), 12);
    EXPECT_EQ(picker.monthList()->currentText(), QString::fromUtf8("Януари"));
    EXPECT_EQ(picker.yearList()->count(), 201);
    EXPECT_EQ(picker.yearList()->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(picker.startBox()->text(), QStringLiteral("31.01.2024"));

    // 31 January has no counterpart in February, so a change of month falls back to the last day,
    // the 29th in 2024. A change of year does not fall back this way.
    pickMonth(1); // February
    EXPECT_EQ(picker.InitDate, d(2024, 2, 29));
    pickYear(2023); // no 29 February: the picker shows today
    EXPECT_EQ(picker.InitDate, Date::today());

    show(d(2024, 2, 10));
    QTest::mouseClick(picker.dayButton(0, 3), Qt::LeftButton); // Thursday the 1st
    EXPECT_EQ(picker.InitDate, d(2024, 2, 1));
    QTest::mouseClick(picker.dayButton(0, 0), Qt::LeftButton); // an empty button
    EXPECT_EQ(picker.InitDate, d(2024, 2, 1));
    EXPECT_EQ(picker.dayButton(0, 0)->text(), QString());
    // Columns count from Monday as 0. The 29th is four weeks after Thursday the 1st, so it stands
    // in the same column four rows down.
    EXPECT_EQ(picker.dayButton(4, 3)->text(), QStringLiteral("29"));
}

TEST_F(Picker, DataLabelsShowOnlyWithAStoredMonth)
{
    show(d(2024, 3, 1));
    EXPECT_FALSE(picker.dataPanel()->isHidden());
    EXPECT_EQ(picker.workingDaysLabel()->text(), QStringLiteral("21"));
    EXPECT_EQ(picker.limitsLabel()->text(), QString::fromUtf8("933.00-3750.00 лв."));
    // The same month of another year has no stored row, so the panel must hide again after having
    // been shown.
    show(d(2030, 3, 1));
    EXPECT_TRUE(picker.dataPanel()->isHidden());
}

TEST_F(Picker, CalculatorMovesTheDate)
{
    show(d(2024, 3, 5));
    // With only a result date given, the days are worked out from it: from the 5th to the 15th is
    // 10. The start box then keeps the date the move began from.
    picker.resultBox()->setText(QStringLiteral("15.03.2024"));
    QTest::mouseClick(picker.calculateButton(), Qt::LeftButton);
    EXPECT_EQ(picker.daysBox()->text(), QStringLiteral("10"));
    EXPECT_EQ(picker.InitDate, d(2024, 3, 15));
    EXPECT_EQ(picker.startBox()->text(), QStringLiteral("05.03.2024"));
    // A second click adds the same days again.
    QTest::mouseClick(picker.calculateButton(), Qt::LeftButton);
    EXPECT_EQ(picker.InitDate, d(2024, 3, 25));
    EXPECT_EQ(picker.resultBox()->text(), QStringLiteral("25.03.2024"));
}

// A date of the calculator that is no date of the calendar is refused with
// its box's name; the box gets back what it held and nothing moves.
TEST_F(Picker, CalculatorRefusesADateThatIsNone)
{
    kb::test::RecordingPrompter prompter;
    picker.prompter = &prompter;
    show(d(2024, 3, 5));
    // One valid calculation first gives the boxes and the date values of their own, so that a
    // refusal which cleared or moved something would show.
    picker.resultBox()->setText(QStringLiteral("15.03.2024"));
    QTest::mouseClick(picker.calculateButton(), Qt::LeftButton);
    ASSERT_EQ(picker.InitDate, d(2024, 3, 15));
    // The cases cover a day past the end of February in leap and common years, and a day 0 with a
    // month 13, in either box.
    const struct {
        bool start; // else the result box
        const char* typed;
        const char* caption;
    } cases[] = {{false, "31.02.2024", "Крайна дата"}, {false, "29.02.2023", "Крайна дата"},
                 {true, "30.02.2024", "Начална дата"}, {true, "00.13.2024", "Начална дата"}};
    for (const auto& c : cases) {
        QLineEdit* box = c.start ? picker.startBox() : picker.resultBox();
        const QString before = box->text();
        box->setText(QString::fromUtf8(c.typed));
        // Cleared for each case, so that the count of one below belongs to this click alone.
        prompter.clear();
        QTest::mouseClick(picker.calculateButton(), Qt::LeftButton);
        ASSERT_EQ(prompter.shown().size(), 1u) << c.typed;
        // The message must name the box and quote the text as typed, since the box itself has
        // already gone back to its former content.
        EXPECT_NE(prompter.last().text.find(std::string("„") + c.caption + "“ не приема „" + c.typed + "“"),
                  std::string::npos)
            << prompter.last().text;
        EXPECT_EQ(box->text(), before) << c.typed;
        EXPECT_EQ(picker.InitDate, d(2024, 3, 15)) << c.typed;
        EXPECT_EQ(picker.daysBox()->text(), QStringLiteral("10")) << c.typed;
    }
}

TEST_F(Picker, TakeWritesOnlyIntoAnEnabledDateControl)
{
    // Each of the other two targets misses one condition: the plain box is enabled but is no
    // DateHolder, and the disabled one is a DateHolder that can't be edited.
    DateBox dateBox;
    dateBox.setText(QStringLiteral("01.02.2024"));
    QLineEdit plain;
    plain.setText(QStringLiteral("текст"));
    DateBox disabled;
    disabled.setText(QStringLiteral("01.02.2024"));
    disabled.setEnabled(false);

    struct Row {
        const char* name;
        QLineEdit* target;
        QString want;
    };
    const Row rows[] = {
        {"a date box takes the date", &dateBox, QStringLiteral("12.03.2024")},
        {"a text box keeps its text", &plain, QString::fromUtf8("текст")},
        {"a disabled date box keeps its date", &disabled, QStringLiteral("01.02.2024")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        show(d(2024, 3, 12));
        picker.ReVal = r.target;
        // The window has to be open first, or the check that taking closes it would pass without
        // proving anything.
        picker.show();
        QTest::mouseClick(picker.takeButton(), Qt::LeftButton);
        EXPECT_FALSE(picker.isVisible());
        EXPECT_EQ(r.target->text(), r.want);
    }
}

TEST_F(Picker, CloseGivesTheEmptyDate)
{
    show(d(2024, 3, 12));
    picker.show();
    QTest::mouseClick(picker.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    // A caller that reads InitDate after the dialog must expect the empty date here, not the 12
    // March it put in.
    EXPECT_TRUE(picker.InitDate.isEmpty());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
}

} // namespace
} // namespace kb::calendar::ui
