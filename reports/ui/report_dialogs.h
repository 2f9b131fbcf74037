#pragma once

// The dialogs of the report kinds: the payslip print options (repo_fish) and
// the criteria dialogs frmVedZap, frmPeriod, frmOtp19 and frmPoPera. Each is
// a thin view over its rules in reports/ (repo_fish.h, criteria.h): it shows
// them, hides on its confirm or cancel button and leaves its answer for the
// caller to read.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/criteria.h"
#include "reports/payslips.h"
#include "reports/repo_fish.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::data {
class Cursor;
}

namespace kb::reports::ui {

// Chooses a folder: the chosen path, or empty when cancelled.
using FolderChoice = std::function<std::string(const std::string& start)>;

class RepoFishDialog final : public QDialog {
    Q_OBJECT
public:
    RepoFishDialog(const std::filesystem::path& firm, const std::string& layout, frame::Prompter& prompter,
                   FolderChoice chooseFolder = {}, QWidget* parent = nullptr);

    RepoFish& core() { return m_core; }
    QCheckBox *EvrNewPg, *Envelop, *EnvelopL, *TooCols, *EvrNewFl, *DelPdfFl, *EvrNewMl, *EmlInfo, *PrnZveno, *PrnOsgRab;
    QToolButton* NewPath;
    QLabel* PdfPath;
    QPushButton *btnOk, *btnCancel;

private:
    void refresh();
    RepoFish m_core;
    FolderChoice m_choose;
};

class VedZapDialog final : public QDialog {
    Q_OBJECT
public:
    VedZapDialog(const std::filesystem::path& firm, QWidget* parent = nullptr);
    bool lRet = false;
    std::string cRet;
    QCheckBox *Check1, *Check2;
    QPushButton *btnOk, *btnCancel;
};

class PeriodDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int PeriodHelpNumber = 30100;
    // `years`: the distinct years of zDodGod, newest first; `months` the 12
    // month names.
    // `variants`: the document template's variants for document output
    // (Combo6, shown when there is more than one), empty otherwise.
    // `leavers`: the leavers' box (Combo5), hidden for kinds 10 and 14.
    PeriodDialog(const std::filesystem::path& firm, int kind, const std::vector<int>& years,
                 const std::vector<std::string>& months, frame::Prompter& prompter, QWidget* parent = nullptr,
                 const std::vector<std::string>& variants = {}, const std::vector<Leaver>& leavers = {});
    bool lRet = false;
    PeriodChoice choice() const;
    std::string variant() const; // the chosen document variant
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4, *Combo5, *Combo6;
    QCheckBox* Check1;
    QLineEdit* Text1;
    QPushButton *btnOk, *btnCancel;
    QPushButton* btnHelp; // shown only while the program's help is online

private:
    std::filesystem::path m_firm;
    frame::Prompter& m_prompter;
};

// frmPeriod of a kind over the years of the register `zDodGod`, with the
// firm's month names and leavers; nothing when cancelled.
std::optional<PeriodChoice> askPeriod(frame::ZFormc& z, int kind, const data::Cursor& zDodGod, QWidget* parent);

class Otp19Dialog final : public QDialog {
    Q_OBJECT
public:
    Otp19Dialog(const std::vector<int>& registerYears, int currentYear, QWidget* parent = nullptr);
    bool lRet = false;
    int option() const;
    QRadioButton *Option1, *Option2, *Option3;
    QComboBox* Combo1;
    QPushButton *btnOk, *btnCancel;

private:
    void fill();
    std::vector<int> m_years;
    int m_current;
};

class PoPeraDialog final : public QDialog {
    Q_OBJECT
public:
    PoPeraDialog(std::vector<std::string> accruals, std::vector<std::string> deductions, int kind,
                 QWidget* parent = nullptr);
    bool lKrai = false;
    PoPera& core() { return m_core; }
    QListWidget *List1, *List2, *List3, *List4;
    std::vector<QCheckBox*> Check; // Check1..Check8
    QPushButton *btnOk, *btnCancel;
    // The buttons ">>", ">", "<", "<<" of the accruals, then of the deductions.
    std::vector<QPushButton*> moves;

private:
    void refresh();
    PoPera m_core;
};

} // namespace kb::reports::ui
