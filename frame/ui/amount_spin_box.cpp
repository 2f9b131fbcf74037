#include "frame/ui/amount_spin_box.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/typed_input.h"

namespace kb::frame::ui {

namespace {

// The typed part of a box's text: without its prefix and suffix and the
// blanks around.
QString bare(const QString& text, const QString& prefix, const QString& suffix)
{
    QString s = text;
    if (!prefix.isEmpty() && s.startsWith(prefix))
        s.remove(0, prefix.size());
    if (!suffix.isEmpty() && s.endsWith(suffix))
        s.chop(suffix.size());
    return s.trimmed();
}

// Endings that complete a text typed so far: the digits a group or a
// fraction still lacks, then a decimal or thousands separator and what
// follows it.
constexpr std::array<const char*, 4> kFill{"", "0", "00", "000"};
constexpr std::array<const char*, 9> kTail{"", "0", ",0", ".0", " 000", ",000", ".000", ",000.0", ".000,0"};

} // namespace

AmountSpinBox::AmountSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // A value set by the program (the text rewritten, not typed) is the one to go back to.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!lineEdit()->isModified())
            m_settled = v;
    });
}

QValidator::State AmountSpinBox::validate(QString& text, int&) const
{
    if (!specialValueText().isEmpty() && text == specialValueText())
        return QValidator::Acceptable;
    const QString typed = bare(text, prefix(), suffix());
    if (typed.isEmpty())
        return QValidator::Intermediate;
    if (typed.startsWith(u'-') && minimum() >= 0)
        return QValidator::Invalid;
    const std::string s = typed.toStdString();
    const int places = decimals();
    if (const auto v = typed::parseAmount(s, places); v && *v >= minimum() && *v <= maximum())
        return QValidator::Acceptable;
    // More typing can only add digits: a value already past the bound on
    // its side cannot come back into range.
    for (const char* fill : kFill)
        for (const char* tail : kTail)
            if (const auto v = typed::parseAmount(s + fill + tail, places)) {
                const bool past = (*v > maximum() && *v > 0) || (*v < minimum() && *v < 0);
                if (!past)
                    return QValidator::Intermediate;
            }
    return QValidator::Invalid;
}

double AmountSpinBox::valueFromText(const QString& text) const
{
    if (!specialValueText().isEmpty() && text == specialValueText())
        return minimum();
    const auto v = typed::parseAmount(bare(text, prefix(), suffix()).toStdString(), decimals());
    return v ? std::clamp(*v, minimum(), maximum()) : value();
}

void AmountSpinBox::fixup(QString&) const {}

void AmountSpinBox::restoreUnlessTaken()
{
    QString text = lineEdit()->text();
    int pos = int(text.size());
    if (validate(text, pos) != QValidator::Acceptable)
        setValue(m_settled);
}

void AmountSpinBox::focusInEvent(QFocusEvent* event)
{
    m_settled = value();
    QDoubleSpinBox::focusInEvent(event);
}

void AmountSpinBox::focusOutEvent(QFocusEvent* event)
{
    restoreUnlessTaken();
    QDoubleSpinBox::focusOutEvent(event);
    m_settled = value();
}

void AmountSpinBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter)
        restoreUnlessTaken();
    QDoubleSpinBox::keyPressEvent(event);
    if (enter)
        m_settled = value();
}

} // namespace kb::frame::ui
