#pragma once

// Small helpers the employment-document dialogs share: a date box in the
// dd.mm.yyyy form, texts to and from Qt, the variant list of word-processor
// output.

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "frame/prompter.h"
#include "frame/ui/typed_fields.h"
#include "personnel/document_forms.h"
#include "platform/date.h"

namespace kb::personnel::ui {

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

inline std::string ss(const QString& s)
{
    return s.toStdString();
}

inline QLineEdit* dateBox(QWidget* parent, const Date& d)
{
    auto* l = new QLineEdit(qs(d.toText()), parent);
    l->setInputMask(QStringLiteral("99.99.9999"));
    return l;
}

// The dates of date boxes, each into its form's value, or none of them: the
// first box refused shows its message, gets its value back and the focus,
// and false is returned with every value as it was.
inline bool takeDates(frame::Prompter& prompter, std::initializer_list<std::pair<QLineEdit*, Date*>> boxes)
{
    std::vector<Date> read;
    for (const auto& [box, value] : boxes) {
        Date d = *value;
        if (!frame::ui::takeDate(*box, d, prompter))
            return false;
        read.push_back(d);
    }
    auto d = read.begin();
    for (const auto& box : boxes)
        *box.second = *d++;
    return true;
}

// Fills the variant list; its caption is shown only with more than one entry.
inline void fillVariants(QComboBox* combo, QLabel* caption, const VariantList& v, bool word)
{
    for (const std::string& e : v.entries)
        combo->addItem(qs(e));
    combo->setCurrentIndex(v.selected - 1);
    combo->setVisible(word && v.visible);
    caption->setVisible(word && v.count() > 1);
}

// Runs a dialog's confirm, which may fail to store its settings: the failure
// is shown and the dialog stays open. True when it stored them.
template <class F>
bool stored(frame::Prompter& prompter, F&& confirm)
{
    try {
        confirm();
        return true;
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop);
        return false;
    }
}

// The variant list's row of a form: its caption and list, filled.
inline void variantRow(QFormLayout* form, QWidget* parent, const char* caption, const VariantList& v, bool word,
                       QComboBox*& combo, QLabel*& label)
{
    combo = new QComboBox(parent);
    label = new QLabel(QString::fromUtf8(caption), parent);
    form->addRow(label, combo);
    fillVariants(combo, label, v, word);
}

// The row of the confirm and cancel buttons at the right; cancel rejects.
inline QHBoxLayout* okCancel(QDialog& d, QPushButton*& ok, QPushButton*& cancel, const char* okText = "Край",
                             const char* cancelText = "Отказ")
{
    auto* h = new QHBoxLayout;
    h->addStretch();
    ok = new QPushButton(QString::fromUtf8(okText), &d);
    cancel = new QPushButton(QString::fromUtf8(cancelText), &d);
    h->addWidget(ok);
    h->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    return h;
}

// An order's number and date side by side: "<number> / <date>"; a refusal
// names the date box "Дата на заповедта".
inline QHBoxLayout* numberRow(QWidget* parent, QLineEdit*& number, QLineEdit*& date, const std::string& n,
                              const Date& d)
{
    auto* h = new QHBoxLayout;
    number = new QLineEdit(qs(n), parent);
    date = dateBox(parent, d);
    date->setProperty("caption", QString::fromUtf8("Дата на заповедта"));
    h->addWidget(number);
    h->addWidget(new QLabel(QStringLiteral("/"), parent));
    h->addWidget(date);
    return h;
}

} // namespace kb::personnel::ui
