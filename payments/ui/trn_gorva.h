#pragma once

// TrnGorva: the set-up of the booking summators and the transfer to the
// accounting product Gorva (with the Olvex journal when the firm has it).
// No close box: left through "Изход", which keeps the folder and the count.

#include <QDialog>

#include <vector>

#include "payments/booking.h"
#include "payments/olvex_journal.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kb::frame {
class FolderChooser;
class ZFormc;
}

namespace kb::payments::ui {

class TrnGorva final : public QDialog {
public:
    static constexpr int HelpContextID = 40720;

    TrnGorva(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent = nullptr);

    // The number box left (or its third character typed).
    void numberLeft();
    void kindChosen(int kind);
    void addElement(bool minus);
    void removeElement();
    void save();
    void remove();
    void reset();
    void showList();
    void chooseFolder();
    void transfer();
    void exitDialog();

    // The Olvex dialog of the transfer (tests answer it themselves).
    void setOlvexAsk(OlvexAsk ask) { m_ask = std::move(ask); }
    const GorvaState& state() const { return m_state; }
    TransferOutcome lastOutcome() const { return m_outcome; }

    QComboBox* numberBox() const { return m_number; }
    QLineEdit* nameBox() const { return m_name; }
    QCheckBox* wholeFirmBox() const { return m_whole; }
    QCheckBox* perPersonBox() const { return m_perPerson; }
    QComboBox* kindBox() const { return m_kind; }
    QListWidget* availableList() const { return m_available; }
    QListWidget* formulaList() const { return m_formula; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* folderButton() const { return m_folder; }
    QPushButton* transferButton() const { return m_transfer; }
    QPushButton* exitButton() const { return m_exit; }

protected:
    void reject() override;

private:
    void loadList();
    void showFormula();

    frame::ZFormc& m_z;
    frame::FolderChooser& m_chooser;
    GorvaState m_state;
    OlvexAsk m_ask;
    TransferOutcome m_outcome = TransferOutcome::Refused;
    std::vector<SummatorElement> m_elements;   // the formula, in its order
    std::vector<AvailableElement> m_offer;     // the available list
    int m_offerKind = 0;

    QComboBox* m_number;
    QLineEdit* m_name;
    QCheckBox* m_whole;
    QCheckBox* m_perPerson;
    QComboBox* m_kind;
    QListWidget* m_available;
    QListWidget* m_formula;
    QPushButton* m_plus;
    QPushButton* m_minus;
    QPushButton* m_out;
    QPushButton* m_delete;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QPushButton* m_list;
    QPushButton* m_folder;
    QPushButton* m_transfer;
    QPushButton* m_exit;
};

} // namespace kb::payments::ui
