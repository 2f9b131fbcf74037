// The number box with arrows reads an amount the way accountants type it,
// refuses a text that is no amount, and keeps its range, decimals and suffix.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include "frame/ui/amount_spin_box.h"

namespace kb::frame::ui::test {
namespace {

struct Typed {
    const char* text;
    QValidator::State state;
    double value; // when Acceptable
};

TEST(AmountSpinBox, ReadsTheFormsAnAccountantTypes)
{
    AmountSpinBox box;
    box.setDecimals(2);
    box.setRange(0, 99999.99);
    const QValidator::State ok = QValidator::Acceptable, more = QValidator::Intermediate, no = QValidator::Invalid;
    const Typed cases[] = {
        {"2500", ok, 2500},
        {"2500.00", ok, 2500},
        {"2500,00", ok, 2500},
        {"2 500,00", ok, 2500},
        {"2\u00a0500,00", ok, 2500},
        {"2,500.00", ok, 2500},
        {"2.500,00", ok, 2500},
        {"0,5", ok, 0.5},
        {"", more, 0},        // still being typed
        {"2500,", more, 0},   // a trailing separator
        {"2 5", more, 0},     // a group of thousands not yet full
        {"2,500", more, 0},   // three decimals in a box of two: only a thousands group
        {"25OO", no, 0},
        {"1,2,3", no, 0},
        {"2500,001", no, 0},
        {"-5", no, 0},        // below a range that starts at 0
        {"100000", no, 0},    // above the range, and more digits only add
        {"2 500.000,5", no, 0},
    };
    for (const Typed& c : cases) {
        QString text = QString::fromUtf8(c.text);
        int pos = int(text.size());
        EXPECT_EQ(box.validate(text, pos), c.state) << c.text;
        if (c.state == ok)
            EXPECT_DOUBLE_EQ(box.valueFromText(text), c.value) << c.text;
    }
}

TEST(AmountSpinBox, TakesWhatIsTypedKeyByKeyAndKeepsItsValueOnARefusal)
{
    struct Case {
        const char* keys;
        double value;
    } const cases[] = {
        {"2 500,00", 2500},
        {"2,500.00", 2500},
        {"12,5", 12.5},
        {"2,500", 7},     // neither 2.5 nor 2500 is guessed: the old value stays
        {"1 2", 7},
    };
    for (const Case& c : cases) {
        AmountSpinBox box;
        box.setDecimals(2);
        box.setRange(0, 99999.99);
        box.setSuffix(QStringLiteral(" лв."));
        box.setKeyboardTracking(false); // as the pay sheet's boxes: the value is taken on leaving
        box.setValue(7);
        box.selectAll();
        QTest::keyClicks(&box, QString::fromUtf8(c.keys));
        box.interpretText();
        EXPECT_DOUBLE_EQ(box.value(), c.value) << c.keys;
        EXPECT_TRUE(box.text().endsWith(QStringLiteral(" лв."))) << c.keys;
    }
}

TEST(AmountSpinBox, LeavingAHalfTypedTextPutsBackTheValueBeforeTheTyping)
{
    // Keyboard tracking on (Qt's default): "2,50" is taken on the way to the ambiguous "2,500".
    for (const char* keys : {"2,500", "2 5"}) {
        AmountSpinBox box;
        box.setDecimals(2);
        box.setRange(0, 99999.99);
        box.setValue(7);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(&box, &in);
        box.selectAll();
        QTest::keyClicks(&box, QString::fromUtf8(keys));
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&box, &out);
        EXPECT_DOUBLE_EQ(box.value(), 7) << keys;
    }
    AmountSpinBox box;
    box.setDecimals(2);
    box.setRange(0, 99999.99);
    box.setValue(7);
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("2,500"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box.value(), 7);
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("2,500.00"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box.value(), 2500);
}

} // namespace
} // namespace kb::frame::ui::test
