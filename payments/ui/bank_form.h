#pragma once

// The one pattern of the bank dialogs: labelled boxes for the dialog's
// settings and inputs, the folder box with its chooser, the make-file button
// and "Отказ", and on some dialogs the unit and person picker beside the
// fields (">>" opens it, "<<" closes it). Each bank's dialog is this form
// with its own boxes, rules and run (payments/ui/bank_dialogs.h).

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/date.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kb::frame {
class FolderChooser;
class ZFormc;
}

namespace kb::payments::ui {

struct BoxSpec {
    enum class Kind {
        Text,   // a line of text
        Number, // whole digits only
        Date,   // dd.mm.yyyy
        Amount, // a sum with two decimals, as accountants type it
        Choice, // an editable list of texts
        Folder, // read-only, with the folder chooser beside it
        Check,  // a check box; its label is its caption
    };
    std::string key;   // the setting's or input's name
    std::string label; // "Сметка работодател:"
    Kind kind = Kind::Text;
    int maxLength = 0; // 0: no limit
    bool capitals = false; // capital Latin letters, digits and blanks only (an IBAN); small letters typed become capitals
    std::string tooltip;
    std::vector<std::string> choices; // Choice
    std::string group; // boxes of a named group stand in a frame of that caption
};

// The help number of the bank dialogs (one has none: it clears it).
inline constexpr int BankHelpNumber = 40600;

class BankForm final : public QDialog {
public:
    BankForm(frame::ZFormc& z, frame::FolderChooser& chooser, const std::string& caption,
             const std::string& objectName, std::vector<BoxSpec> boxes, bool picker, QWidget* parent = nullptr);
    ~BankForm() override;

    frame::ZFormc& context() { return m_z; }

    // The boxes by key.
    QWidget* box(const std::string& key) const;
    QLineEdit* line(const std::string& key) const; // Text, Number, Date and Folder boxes
    QComboBox* choice(const std::string& key) const;

    std::string text(const std::string& key) const;
    void setText(const std::string& key, const std::string& value);
    double number(const std::string& key) const;
    double amount(const std::string& key) const; // 0 for a box that holds no amount
    Date date(const std::string& key) const; // empty for a box that holds no date
    void setDate(const std::string& key, const Date& d);
    int choiceIndex(const std::string& key) const;
    bool checked(const std::string& key) const;
    void setChecked(const std::string& key, bool on);

    // Runs `fn` after each change of the box (typing, a choice, a tick, the
    // folder chooser).
    void onChange(const std::string& key, std::function<void()> fn);

    QPushButton* makeButton() const { return m_make; }
    QPushButton* folderButton() const { return m_folderButton; }
    QPushButton* helpButton() const { return m_help; } // shown only while the program's help is online

    // The make-file button follows Iban_97 (with its messages) each time the
    // box is left.
    void gateOnIban(const std::string& key);
    // The box cannot be left while it holds text that Iban_97 refuses.
    void holdBadIban(const std::string& key);
    // A box left: what the rules of gateOnIban and holdBadIban do.
    void boxLeft(const std::string& key);
    // The folder chooser of the folder box.
    void chooseFolder();

    // A date box that may be left empty (every other one must hold a real date).
    void allowEmptyDate(const std::string& key) { m_emptyDates.insert(key); }
    // Every date box holds a real date (or is empty where allowed); else the
    // message naming the first wrong box, which gets the focus.
    bool datesReal();
    // Every amount box holds an amount; else the refusal of the first wrong
    // box, which gets its last amount back and the focus.
    bool amountsReal();

    // The make-file run, once the dates and amounts are real; true closes the dialog.
    // What it throws is shown.
    std::function<bool(BankForm&)> onMake;
    void make();

    // --- Picker ---------------------------------------------------------------
    bool hasPicker() const { return m_pickerButton != nullptr; }
    QPushButton* pickerButton() const { return m_pickerButton; }
    QTreeWidget* pickerTree() const { return m_tree; }
    // ">>" or "<<" clicked.
    void togglePicker();
    // The ticked employments as SStr: each ticked node without children, its
    // key blank-filled to 16 characters and a ','; empty with nothing ticked.
    std::string MakeStrSel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool amountLeft(const std::string& key); // false after the refusal
    void fillPicker();
    void ticked(QTreeWidgetItem* item, int column);

    frame::ZFormc& m_z;
    frame::FolderChooser& m_chooser;
    std::vector<BoxSpec> m_specs;
    std::map<std::string, QWidget*> m_boxes;
    std::map<QObject*, std::string> m_keyOf;
    std::map<std::string, int> m_rules; // 1 gate, 2 hold
    std::set<std::string> m_emptyDates;
    std::map<std::string, std::string> m_amounts; // each amount box's last amount, as shown
    std::string m_folderKey;
    QPushButton* m_folderButton = nullptr;
    QPushButton* m_make = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_pickerButton = nullptr;
    QTreeWidget* m_tree = nullptr;
    bool m_ticking = false;
    bool m_holding = false;
};

} // namespace kb::payments::ui
