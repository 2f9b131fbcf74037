#pragma once

// The data dialogs of two declarations the reports page prints for the
// selected person: frmDekl, the employer's statement-declaration for the
// unemployment benefit, and frmGvrs, the declaration under art. 7 of the law
// on guaranteed receivables (its inputs kept in GVRS_DEC.MEM of the firm
// folder). The reports page fills frmDekl's boxes before it opens it and
// reads both afterwards.

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/date.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::declarations::ui {

// The basis text of the statement-declaration: "чл. " + article, " ал. " +
// paragraph and " т. " + point when they are filled.
std::string declarationBasis(std::string_view article, std::string_view paragraph, std::string_view point);

// What frmDekl starts with when DEK_BEZR.MEM is missing: from 2007 the firm's
// town and telephone, 8.00 statutory hours, "Кодекса на труда".
struct DeklDefaults {
    std::string town, phone, preparer, article = "    ", paragraph = "    ", point = "    ",
                code = "Кодекса на труда";
    double statutoryHours = 8;
};
DeklDefaults deklDefaults(const frame::ZFormc& z);

class FrmDekl final : public QDialog {
public:
    explicit FrmDekl(QWidget* parent = nullptr);

    bool lRet = false;

    // The boxes by their labels' order; the dispatcher fills and reads them.
    QLineEdit* outgoing;   // "Изходящ номер:"
    QLineEdit* docDate;    // "/"
    QLineEdit* town;       // "Град:"
    QLineEdit* position;   // "Длъжност:"
    QLineEdit* nkid;       // "НКИД:"
    QLineEdit* nkp;        // "НКП:"
    QLineEdit* leaving;    // "Напускане:"
    QLineEdit* article;    // "Основание: чл."
    QLineEdit* paragraph;  // "ал."
    QLineEdit* point;      // "т."
    QLineEdit* code;       // "от"
    QLineEdit* benefitFrom; // "Период обезщет.: от"
    QLineEdit* benefitTo;   // "до"
    QLineEdit* preparer;   // "Изготвил документа:"
    QLineEdit* workHours;  // "Работно време:"
    QLineEdit* statutory;  // "Законоустановено:"
    QLineEdit* phone;      // "Телефон"

    void fill(const DeklDefaults& d);
    // Word-processor mode: the templates; list and label show with two or more.
    void setTemplates(const std::vector<std::string>& names);
    QComboBox* templateList() const { return m_templates; }

    // Refusals of the date boxes go to `prompter` (not owned); without one,
    // to message boxes over the dialog.
    void setPrompter(frame::Prompter& prompter) { m_prompter = &prompter; }
    void finish(); // "Край": refused while a date box holds no date

private:
    QComboBox* m_templates;
    QLabel* m_templatesLabel;
    frame::Prompter* m_prompter = nullptr;
};

class FrmGvrs final : public QDialog {
public:
    // The month's persons come from wzPerson; GVRS_DEC.MEM fills the boxes.
    explicit FrmGvrs(frame::ZFormc& z, QWidget* parent = nullptr);

    bool lRet = false;

    QLineEdit* date;      // "Дата:"
    QLineEdit* firmPhone; // "Телефон фирмата:"
    QComboBox* name;      // "Упълномощен:" (editable)
    QLineEdit* egn;       // "ЕГН:"
    QLineEdit* cardNo;    // "Лична карта:"
    QLineEdit* issuer;    // "Издадена от:"
    QLineEdit* issued;    // "Дата издаване:"
    QLineEdit* address;   // "Адрес:"
    QLineEdit* capacity;  // "Качества по чл.7 т.:"
    QLineEdit* since;     // "Считано от:"

    // Fills the person's boxes from the wzPerson row with that personal number.
    void choosePerson(const std::string& personalNumber);
    void setTemplates(const std::vector<std::string>& names);
    QComboBox* templateList() const { return m_templates; }

    void finish(); // "Край": the nine values into GVRS_DEC.MEM
    void cancel(); // "Отказ"

private:
    frame::ZFormc& m_z;
    QComboBox* m_templates;
    QLabel* m_templatesLabel;
};

} // namespace kb::declarations::ui
