/*
 * Turns the focus events of form controls into runs of their stored expressions and into a record
 * of the control last left. The input controls let their Qt base class handle the event first,
 * then pass the focus reason to their EntryBehaviour, which looks up the EntryForm and hands it
 * the text. A counter shared by the controls mutes the expressions while one is running. Txt also
 * checks typed numbers and dates before its leaving is reported, and BtKl uses the recorded name
 * to find the date control that its picker reads and fills.
 */
#include "calendar/ui/entry_controls.h"

#include <QFocusEvent>
#include <QTimer>

#include "calendar/ui/frm_kalen.h"
#include "data/expr/eval_error.h"
#include "data/expr/evaluator.h"
#include "frame/prompter.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/typed_input.h"

namespace kb::frame::ui {

namespace {

// A focus change caused by another window coming up (a message box, a popup
// list) is no entering or leaving of the control; and an expression that
// shows a box must not set off the expressions of the control it left.
bool counts(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Above zero while a Wen or Vld is running, whichever form it belongs to. A plain int is enough
// because Qt delivers focus events on the GUI thread.
int g_running = 0;

// The destructor lowers the counter even when the expression throws; otherwise one failure would
// silence all later expressions.
struct Running {
    Running() { ++g_running; }
    ~Running() { --g_running; }
};

} // namespace

EntryExpressions::EntryExpressions(expr::Evaluator& evaluator, EnvironmentFn environment, Prompter& prompter)
    : m_evaluator(&evaluator)
    , m_environment(std::move(environment))
    , m_prompter(&prompter)
{
}

std::optional<data::Value> EntryExpressions::run(std::string_view textToRun)
{
    if (text::trim(textToRun).empty())
        return std::nullopt;
    try {
        // The environment is bound afresh for each run and inside the try, so a failure to bind is
        // reported like a failing expression.
        const expr::Environment env = m_environment();
        return m_evaluator->evaluate(textToRun, env);
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), Icon::Stop, TitleError);
        return std::nullopt;
    }
}

EntryForm* EntryBehaviour::form() const
{
    // EntryForm is not a QWidget, hence the dynamic_cast. The search is repeated at each event, so
    // a control may be given another parent later.
    for (QWidget* w = m_control.parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<EntryForm*>(w))
            return f;
    return nullptr;
}

void EntryBehaviour::entered(Qt::FocusReason reason)
{
    if (!counts(reason) || g_running || text::trim(Wen).empty())
        return;
    if (EntryForm* f = form()) {
        Running guard;
        f->runEntryExpression(Wen);
    }
}

void EntryBehaviour::left(Qt::FocusReason reason)
{
    if (!counts(reason) || g_running)
        return;
    // Comes before Vld, and happens even without one, so that the expression already finds this
    // control's name in KlDt.
    recordLeft();
    if (text::trim(Vld).empty())
        return;
    if (EntryForm* f = form()) {
        Running guard;
        f->runEntryExpression(Vld);
    }
}

void EntryBehaviour::recordLeft()
{
    if (EntryForm* f = form())
        if (std::string* klDt = f->KlDt())
            *klDt = m_control.objectName().toStdString();
}

// --- Txt ---------------------------------------------------------------------

Txt::Txt(EntryType type, QWidget* parent)
    : QLineEdit(parent)
    , m_type(type)
{
    // With the mask, text() drops the fillers but keeps the dots: a blank box reads as "..".
    if (type == EntryType::Date)
        setInputMask(QStringLiteral("99.99.9999;_"));
    if (type == EntryType::Number)
        setAlignment(Qt::AlignRight);
}

data::Value Txt::value() const
{
    switch (m_type) {
    case EntryType::Text:
        return data::Value(text().toStdString());
    case EntryType::Number:
        // Unreadable text counts as 0.0 here; telling the user is left to acceptTyped.
        return data::Value(typed::parseAmount(text().toStdString(), decimals()).value_or(0.0));
    case EntryType::Date:
        return data::Value(dateValue());
    }
    return {};
}

void Txt::setValue(const data::Value& v)
{
    if (v.isDate())
        setText(QString::fromStdString(v.asDate().toText()));
    else if (v.isNumber())
        setText(QString::number(v.asNumber(), 'f', -1));
    else if (v.isText())
        setText(QString::fromStdString(v.asText()));
    else
        clear();
}

Date Txt::dateValue() const
{
    // A blank date box (only the mask's fillers) holds the empty date; a box
    // with an impossible day holds the empty date too.
    return typed::parseDate(text().toStdString()).value_or(Date());
}

int Txt::decimals() const
{
    // The field's decimals where the form gave them; otherwise as many as a
    // number field holds.
    const QVariant d = property("decimals");
    return d.isValid() ? d.toInt() : 15;
}

bool Txt::acceptTyped()
{
    // Copied before setText replaces it, because the refusal message is built from it.
    const std::string typedText = text().toStdString();
    const bool ok = m_type == EntryType::Number ? typed::parseAmount(typedText, decimals()).has_value()
                    : m_type == EntryType::Date ? typed::parseDate(typedText).has_value()
                                                : true;
    if (ok)
        return true;
    const QVariant caption = property("caption");
    const std::string name = (caption.isValid() ? caption.toString() : objectName()).toStdString();
    setText(m_entered);
    if (EntryForm* f = m_entry.form())
        if (Prompter* p = f->entryPrompter()) {
            if (m_type == EntryType::Number)
                p->message(typed::amountRefusal(name, typedText, decimals()), Icon::Exclamation, TitleAttention);
            else
                p->message(typed::dateRefusal(name, typedText), Icon::Exclamation, TitleAttention);
        }
    return false;
}

void Txt::setDateValue(const Date& date)
{
    if (m_type == EntryType::Date)
        setText(QString::fromStdString(date.toText()));
}

void Txt::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Taken before Wen runs, and not on return from a popup or message box, so text half typed at
    // that moment does not become the text to go back to.
    if (counts(e->reason()))
        m_entered = text();
    if (counts(e->reason()))
        QTimer::singleShot(0, this, &QLineEdit::selectAll); // after the click has placed the cursor
    m_entry.entered(e->reason());
}

void Txt::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Runs ahead of left() so that Vld sees text that was accepted or put back; skipped while an
    // expression runs, like Vld itself.
    if (counts(e->reason()) && !g_running)
        acceptTyped();
    m_entry.left(e->reason());
}

// --- Cmb, Spn, TxtHelp ---------------------------------------------------------

Cmb::Cmb(QWidget* parent)
    : QComboBox(parent)
{
}

void Cmb::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    m_entry.entered(e->reason());
}

void Cmb::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    m_entry.left(e->reason());
}

Spn::Spn(QWidget* parent)
    : AmountSpinBox(parent)
{
}

void Spn::focusInEvent(QFocusEvent* e)
{
    AmountSpinBox::focusInEvent(e);
    if (counts(e->reason()))
        QTimer::singleShot(0, this, &QDoubleSpinBox::selectAll);
    m_entry.entered(e->reason());
}

void Spn::focusOutEvent(QFocusEvent* e)
{
    AmountSpinBox::focusOutEvent(e);
    m_entry.left(e->reason());
}

TxtHelp::TxtHelp(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void TxtHelp::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    // No check of g_running here, unlike left(): the name is recorded even while an expression
    // runs.
    if (counts(e->reason()))
        m_entry.recordLeft();
}

// --- BtKl --------------------------------------------------------------------

BtKl::BtKl(QWidget* form, calendar::ui::PickerData& data, const QRect& geometry)
    : QPushButton(form)
    , m_form(form)
    , m_data(&data)
{
    setGeometry(geometry);
    setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Otherwise Enter in a text box of the dialog could press this button.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus); // the click leaves the date box, which records itself in KlDt
    connect(this, &QPushButton::clicked, this, &BtKl::open);
}

QWidget* BtKl::target() const
{
    auto* f = dynamic_cast<EntryForm*>(m_form);
    const std::string* klDt = f ? f->KlDt() : nullptr;
    if (!klDt || klDt->empty())
        return nullptr;
    auto* control = m_form->findChild<QWidget*>(QString::fromStdString(*klDt));
    return calendar::ui::dateOf(control) ? control : nullptr;
}

void BtKl::open()
{
    if (m_picker)
        return; // the form already holds an open picker
    // Settled before the picker exists, so the date goes back to the same control whatever KlDt
    // says afterwards.
    QWidget* to = target();
    auto* picker = new calendar::ui::FrmKalen(*m_data, m_form);
    if (auto* f = dynamic_cast<EntryForm*>(m_form))
        picker->prompter = f->entryPrompter();
    m_picker = picker;
    // target() returns only a control for which dateOf has a value, so the optional is filled.
    // Without a target the picker still opens, but its date is written nowhere.
    if (to)
        picker->InitDate = *calendar::ui::dateOf(to);
    picker->Init();
    picker->exec();
    if (to && !picker->InitDate.isEmpty())
        calendar::ui::putDate(to, picker->InitDate);
    // Also clears the QPointer m_picker, which lets the next click open a picker.
    delete picker;
}

} // namespace kb::frame::ui
