#pragma once

// The data-driven controls that dialogs build from field descriptors: a
// label, a text box, a combo box, a spinner and an edit box for longer text.
// The input controls carry two stored expressions: Wen runs when the control
// is entered, Vld when it is left. What the expressions yield is only the
// result of the focus event; they act through what they do (filling other
// inputs, showing messages).
//
// A control reaches its form by walking up its parents to the first widget
// that is an EntryForm; a control outside any form runs no expression.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/ui/date_target.h"
#include "calendar/ui/frm_kalen.h"
#include "data/expr/environment.h"
#include "data/value.h"
#include "frame/ui/amount_spin_box.h"

namespace kb::expr {
class Evaluator;
}

namespace kb::frame {
class Prompter;
}

namespace kb::frame::ui {

// A dialog that hosts data-driven controls.
class EntryForm {
public:
    virtual ~EntryForm() = default;
    // Runs a control's Wen or Vld text for its effects.
    virtual void runEntryExpression(std::string_view text) = 0;
    // The form's KlDt, when it declares one: the name of the data control the
    // user left last. nullptr for a form without it.
    virtual std::string* KlDt() { return nullptr; }
    // Where a number or date box says that it refused what was typed;
    // nullptr: the box puts back its value without a word.
    virtual Prompter* entryPrompter() { return nullptr; }
};

// How a form runs its controls' expressions: through the program's
// evaluator, in the environment the form binds (zFormc, ThisForm, cursors).
// A failing expression is shown under "ГРЕШКА!" and changes nothing.
class EntryExpressions {
public:
    using EnvironmentFn = std::function<expr::Environment()>;
    // All three are not owned and must outlive this object.
    EntryExpressions(expr::Evaluator& evaluator, EnvironmentFn environment, Prompter& prompter);

    // The value, or nothing when the text is blank or the evaluation failed.
    std::optional<data::Value> run(std::string_view text);

private:
    expr::Evaluator* m_evaluator;
    EnvironmentFn m_environment;
    Prompter* m_prompter;
};

// Runs Wen and Vld for a control. Not a widget: each control forwards its
// focus events here.
class EntryBehaviour {
public:
    explicit EntryBehaviour(QWidget& control) : m_control(control) {}

    std::string Vld; // run when the control is left
    std::string Wen; // run when the control is entered

    // The form the control belongs to, or nullptr.
    EntryForm* form() const;
    void entered(Qt::FocusReason reason);
    void left(Qt::FocusReason reason);
    // Records the control's name in the form's KlDt (edit boxes do only this).
    void recordLeft();

private:
    QWidget& m_control;
};

// The kind of value a text box holds, from its field descriptor.
enum class EntryType { Text, Number, Date };

class Txt final : public QLineEdit, public calendar::ui::DateHolder {
    Q_OBJECT
public:
    explicit Txt(EntryType type = EntryType::Text, QWidget* parent = nullptr);

    EntryType type() const { return m_type; }
    EntryBehaviour& entry() { return m_entry; }

    // The value as its type: text, number, or date (the empty date for a blank box).
    // Numbers and dates are read by the one rule of platform/typed_input.h.
    data::Value value() const;
    // A number or date box whose text is no number or date of the calendar:
    // the form's prompter says so, naming the box by its "caption" property
    // (else its name), and the box gets back the text it had when entered.
    // False after such a refusal.
    bool acceptTyped();
    void setValue(const data::Value& v);

    // DateHolder: only a date box holds a date; for others nothing is written.
    bool holdsDate() const override { return m_type == EntryType::Date; }
    Date dateValue() const override;
    void setDateValue(const Date& date) override;
    int decimals() const;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    EntryType m_type;
    EntryBehaviour m_entry{*this};
    QString m_entered; // the text when the box was entered
};

class Cmb final : public QComboBox {
    Q_OBJECT
public:
    explicit Cmb(QWidget* parent = nullptr);
    EntryBehaviour& entry() { return m_entry; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    EntryBehaviour m_entry{*this};
};

class Spn final : public AmountSpinBox {
    Q_OBJECT
public:
    explicit Spn(QWidget* parent = nullptr);
    EntryBehaviour& entry() { return m_entry; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    EntryBehaviour m_entry{*this};
};

class TxtHelp final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TxtHelp(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    EntryBehaviour m_entry{*this};
};

// A plain label whose caption the builder sets.
class Lbl final : public QLabel {
    Q_OBJECT
public:
    explicit Lbl(const QString& caption = {}, QWidget* parent = nullptr) : QLabel(caption, parent) {}
};

// The calendar button of a dialog (a picture button without caption). The
// target is the control that the form's KlDt names when its value is a date;
// the picker opens modally at the target's date and writes the chosen date
// back (nothing on cancel).
class BtKl final : public QPushButton {
    Q_OBJECT
public:
    // `form` is the dialog (an EntryForm) that the button stands on; `data`
    // is not owned.
    BtKl(QWidget* form, calendar::ui::PickerData& data, const QRect& geometry);

    // The picker while it is open (the form's oKl).
    calendar::ui::FrmKalen* oKl() const { return m_picker; }

private:
    void open();
    QWidget* target() const;

    QWidget* m_form; // not owned: the button's own window
    calendar::ui::PickerData* m_data; // not owned
    QPointer<calendar::ui::FrmKalen> m_picker;
};

} // namespace kb::frame::ui
