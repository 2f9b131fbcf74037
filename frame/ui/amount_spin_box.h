#pragma once

// A number box with arrows that reads what is typed by the one amount rule of
// platform/typed_input.h ("2500", "2500,00", "2 500,00", "2,500.00" ...)
// instead of the locale's single form. Its decimals, range, prefix, suffix
// and the way it shows a value are those of a plain QDoubleSpinBox.

#include <QDoubleSpinBox>

namespace kb::frame::ui {

class AmountSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit AmountSpinBox(QWidget* parent = nullptr);

    // Acceptable when the rule takes the text and the value is in range;
    // Intermediate while more typing could still make it so (an empty
    // text, a trailing separator, a group of thousands not yet full);
    // Invalid otherwise, so that a letter or a second sign is not typed.
    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    // A text the rule refuses is left as typed: the box keeps the last
    // value it took rather than guess at one.
    void fixup(QString& text) const override;

protected:
    // Leaving the box, or Enter, with a text the rule does not take puts
    // back the value the box held before it was typed into: with keyboard
    // tracking the last value taken may be a half-typed one ("2,50" on the
    // way to "2,500").
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restoreUnlessTaken();

    double m_settled = 0;
};

} // namespace kb::frame::ui
