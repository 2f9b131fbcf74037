#pragma once

// frmNG2005: the payment date of the month's salaries, the payment kind, the
// art. 49 remainder and, when the month has a Declaration 1 already, the
// codes of a correction or an erasure. Remembers its inputs in IZPL_ZAP.MEM
// and IZPL_ZAPV.MEM of the firm folder. The annual mode asks only the date.

#include <QDialog>

#include <set>
#include <string>

#include "platform/date.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations::ui {

class FrmNG2005 final : public QDialog {
public:
    // Help numbers: opened to send the month's declarations with Declaration 6
    // offered from the start, and otherwise.
    static constexpr int HelpDek6 = 40500;
    static constexpr int HelpContextID = 40400;

    FrmNG2005(frame::ZFormc& z, bool lDnNatr, bool lDek6, QWidget* parent = nullptr);

    // Properties the callers read.
    bool lRet = false;
    bool DnNatr = false;
    bool DelMes = false;
    int ZaGod = 2012;

    // The payment-kind list and the dialog's start-up again (the run sets ZaGod first).
    void initList();
    void initDialog(bool lDek6 = false);

    Date date() const;
    int kindPosition() const; // 1-based
    double art49() const;
    bool onlyD6() const;
    bool correction() const;
    bool erasure() const;
    // Persons picked one by one ("Индивидуален избор на лица за Декларация 1").
    bool individual() const;
    // The ticked persons of the tree: personal number (10 characters) and
    // unit key, as the structure tree keys them.
    std::set<std::string> chosen() const;

    QPushButton* btnHelp = nullptr; // shown only while the program's help is online
    // The buttons, also for the tests.
    void finish(); // "Край"
    void cancel(); // "Отказ"
    // Ticking the erasure box asks its two questions.
    void setErasure(bool on);

    QLineEdit* dateBox() const { return m_date; }
    QComboBox* kindList() const { return m_kind; }
    QLineEdit* art49Box() const { return m_art49; }
    QCheckBox* onlyD6Box() const { return m_onlyD6; }
    QCheckBox* individualBox() const { return m_individual; }
    QCheckBox* correctionBox() const { return m_correction; }
    QCheckBox* erasureBox() const { return m_erasure; }
    QTreeWidget* tree() const { return m_tree; }
    // Ticking the person-picking box fills the tree; unticking empties it.
    void setIndividual(bool on);

private:
    bool monthHasDeclaration1() const;
    void ticked(QTreeWidgetItem* item);
    frame::ZFormc& m_z;
    QLabel* m_dateLabel;
    QLabel* m_kindLabel;
    QLabel* m_art49Label;
    QLineEdit* m_date;
    QComboBox* m_kind;
    QLineEdit* m_art49;
    QCheckBox* m_onlyD6;
    QCheckBox* m_individual;
    QCheckBox* m_correction;
    QCheckBox* m_erasure;
    QTreeWidget* m_tree;
    bool m_ticking = false;
};

} // namespace kb::declarations::ui
