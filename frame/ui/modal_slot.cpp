/*
 * Runs a dialog modally while stored expressions can read its boxes. execInSlot first lists the
 * named boxes that exist at that moment, then puts the resulting object into the slot and starts
 * the dialog. The list is fixed from then on, but each value is read from its widget when an
 * expression asks for it.
 */
#include "frame/ui/modal_slot.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include "data/expr/object.h"
#include "frame/zformc.h"

namespace kb::frame::ui {

namespace {

using data::Value;

Value valueOf(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return Value(e->text().toStdString());
    if (const auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        return Value(d->value());
    if (const auto* s = qobject_cast<const QSpinBox*>(w))
        return Value(double(s->value()));
    // Positions count from 1, so the first entry gives 1 and a list without a choice (index -1)
    // gives 0.
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return Value(double(c->currentIndex() + 1));
    if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
        return Value(b->isChecked());
    return Value();
}

bool readable(const QWidget* w)
{
    if (w->objectName().isEmpty())
        return false;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isCheckable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// The dialog's named boxes as read-only members. A box gone before the
// dialog (a page rebuilt) reads as nothing.
class DialogObject final : public expr::Object {
public:
    explicit DialogObject(QDialog& dialog) : expr::Object(m_members, &dialog)
    {
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            // The search covers nested widgets too, so a name can turn up twice; the first box
            // found keeps it.
            if (!readable(w) || m_members.find(w->objectName().toStdString()) >= 0)
                continue;
            expr::Member m;
            m.name = w->objectName().toStdString();
            // The guarded pointer turns null when its box is deleted, so the getter never touches
            // a dead widget.
            m.get = [box = QPointer<QWidget>(w)](const void*) { return box ? valueOf(box) : Value(); };
            m_members.add(std::move(m));
        }
    }

private:
    expr::Members m_members;
};

} // namespace

int execInSlot(ZFormc& zformc, QDialog& dialog)
{
    DialogObject object(dialog);
    // Declared after the object it refers to, so it is destroyed first, on an exception from
    // exec() as well.
    const DialogSlot slot(zformc, object);
    return dialog.exec();
}

} // namespace kb::frame::ui
