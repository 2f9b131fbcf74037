#pragma once

// The criteria dialogs frmBDec, frmOldBol, frmSpis, frmDodGod, frmSrokGr and
// frmXroGr: thin views over their rules in reports/report_criteria.h. Each
// hides on its confirm or cancel button and leaves its answer for the caller
// to read before it releases the dialog. Also: frmOtp19 made from the firm's
// leave register, and the placement of a criteria dialog on the main window.

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "reports/payslips.h"
#include "reports/report_criteria.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::reports::ui {

class Otp19Dialog;

// frmBDec: the data of the bank declaration of kind 17.
class BDecDialog final : public QDialog {
    Q_OBJECT
public:
    BDecDialog(const std::filesystem::path& firm, std::vector<BDecBearer> bearers, QWidget* parent = nullptr);
    bool lRet = false;
    BDecData data() const;
    Date declarationDate() const;
    QDateEdit *Text1, *Text2;
    QLineEdit *Text3, *Text4, *Text5, *Text6, *Text7;
    QComboBox* Combo1;
    QPushButton *btnOk, *btnCancel;

private:
    std::vector<BDecBearer> m_bearers;
};

// frmOldBol: which sick leaves the lists of kind 11 print.
class OldBolDialog final : public QDialog {
    Q_OBJECT
public:
    explicit OldBolDialog(QWidget* parent = nullptr);
    int Old = 0; // 0 cancelled; 1 begun this month; 2 continued from the month before
    QRadioButton *Option1, *Option2;
    QPushButton *btnOk, *btnCancel;
};

// frmSpis: the columns of the staff list to a spreadsheet (kind 28).
class SpisDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SpisDialog(QWidget* parent = nullptr);
    bool lRet = false;
    Spis& core() { return m_core; }
    QListWidget *List1, *List2;
    std::vector<QPushButton*> moves; // ">>", ">", "<", "<<"
    QPushButton *btnOk, *btnCancel;

private:
    void refresh();
    Spis m_core;
};

// frmDodGod: a year of the register and a leaver (kinds 2, 4, 27, 29), or
// the statistics chooser's option group.
class YearDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Report, Statistics };
    // `variants`: the document template's variants for document output,
    // empty otherwise.
    YearDialog(const std::vector<int>& years, const std::vector<Leaver>& leavers,
               const std::vector<std::string>& variants, Mode mode = Mode::Report, QWidget* parent = nullptr);
    bool lRet = false;
    std::optional<int> year() const;
    std::string leaver() const;  // the leaver's personal number; empty for none
    std::string variant() const; // the chosen document variant
    int option() const;          // OptionGroup1: 1 "Годишен отчет", 2 "Структура на заплатите"
    QComboBox *Combo1, *Combo2, *Combo3;
    QRadioButton *Option1, *Option2;
    QPushButton *btnOk, *btnCancel;
};

// frmSrokGr: the civil-contract account and certificate (kinds 20, 21).
class SrokGrDialog final : public QDialog {
    Q_OBJECT
public:
    SrokGrDialog(const SrokGr& defaults, const std::vector<std::string>& variants, QWidget* parent = nullptr);
    Date from() const;
    Date to() const;
    QDateEdit *Text1, *Text2;
    QLabel *Label1, *Label2;
    QCheckBox *Check1, *Check2;
    QComboBox* Combo1;
    QPushButton* btnOk;
};

// frmXroGr: the chronology of civil contracts (kind 32).
class XroGrDialog final : public QDialog {
    Q_OBJECT
public:
    explicit XroGrDialog(const XroGr& defaults, QWidget* parent = nullptr);
    bool lRet = false;
    Date from() const;
    Date to() const;
    QDateEdit *Text1, *Text2;
    QCheckBox *Check1, *Check2;
    QPushButton *btnOk, *btnCancel;
};

// frmOtp19 with the years of the firm's leave register (NachOtp).
std::unique_ptr<Otp19Dialog> makeOtp19Dialog(const frame::ZFormc& z, QWidget* parent = nullptr);

// The defaults of frmSrokGr and frmXroGr for the firm's period and the
// tree's person (the person-month oSm loaded for the person).
SrokGr srokGrDefaults(const frame::ZFormc& z);
XroGr xroGrDefaults(const frame::ZFormc& z, bool personSelected);

// The leavers' box of the year and period dialogs: an empty row for none,
// then each leaver's personal number, first, father's and family name in
// four columns; the box shows the personal number.
void fillLeavers(QComboBox* box, const std::vector<Leaver>& leavers);
// The personal number of the leaver chosen in such a box; empty for none.
std::string leaverOf(const QComboBox* box);

// Shows a report's criteria or document dialog modally at the bottom right
// of its parent's main window, above that window's toolbar; exec()'s result.
int execPlaced(QDialog& d);

// Puts a criteria dialog at the bottom right of `window`, above `toolbar`
// (may be null).
void placeCriteriaDialog(QDialog& d, const QWidget& window, const QWidget* toolbar);

} // namespace kb::reports::ui
