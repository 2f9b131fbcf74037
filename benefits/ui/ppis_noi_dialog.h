#pragma once

// "Изготвяне на текстови файлове за НОИ": the firm's pending benefit
// documents handed to the institute as the text files POPP and POPO, with
// the representative and the bearer kept in POPP.MEM, the diary, the cover
// letter, the transfer list and the marking of the documents as handed over.
// Modal, without a close box; every button but the run's refusal hides it.

#include <QDialog>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "benefits/ppis_noi.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kb::benefits::ui {

class PPisNoiDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Изготвяне на текстови файлове за НОИ";

    // `toolbarHeight` places it at the bottom right of the main window.
    PPisNoiDialog(frame::ZFormc& z, QWidget* parent = nullptr, int toolbarHeight = 0,
                  std::function<Date()> today = &Date::today);

    // The inputs as they stand; nothing when a date box is refused (said,
    // and the box shows its previous date again).
    std::optional<PPisInputs> inputs();
    const std::vector<PopoRow>& pending() const { return m_rows; }
    const std::string& mark() const { return m_eBol; }

    // The buttons' work ("Текстови файлове", "Справка за предаване",
    // "Маркиране").
    void makeFiles();
    void showTransferList();
    void markSent();

    // "ПРЕДСТАВЛЯВАЩ"
    QLineEdit *repFirst = nullptr, *repMiddle = nullptr, *repFamily = nullptr, *repCapacity = nullptr;
    QComboBox* repEgn = nullptr;
    QComboBox* repKind = nullptr;  // ЕГН, СЛНЧ, ЛНЧ, ГрЕС (with lP15)
    QCheckBox* repForeign = nullptr; // "ЛНЧ" (without lP15)
    QLineEdit *repCard = nullptr, *repCardDate = nullptr, *repOffice = nullptr;
    // "ПРИНОСИТЕЛ"
    QComboBox* bearerEgn = nullptr;
    QCheckBox* bearerForeign = nullptr;
    QLineEdit *bearerFirst = nullptr, *bearerMiddle = nullptr, *bearerFamily = nullptr;
    QLineEdit *bearerCard = nullptr, *bearerCardDate = nullptr, *bearerOffice = nullptr;
    // "ОПИС ВЪЗНАГРАЖДЕНИЯ"
    QComboBox* payList = nullptr;
    QLineEdit *accrualDate = nullptr, *filingDate = nullptr;
    // options and buttons
    QCheckBox *wordOption = nullptr, *diaryOption = nullptr;
    QPushButton *filesButton = nullptr, *listButton = nullptr, *cancelButton = nullptr, *markButton = nullptr;

protected:
    void reject() override; // Escape: "Отказ"

private:
    struct Block {
        QComboBox* egn;
        QLineEdit *first, *middle, *family, *card, *cardDate, *office;
    };
    void fillPersonLists();
    void showValues(const PoppValues& v);
    void lookUp(const Block& b);
    void makeLetter(const expr::FieldMap& values);
    void place();

    frame::ZFormc& m_z;
    std::function<Date()> m_today;
    int m_toolbarHeight = 0;
    RunGates m_gates;
    std::vector<PopoRow> m_rows;
    std::string m_eBol;
    std::map<std::string, std::vector<std::string>> m_persons; // zkEgn: names, card, date, office
};

// Opens the dialog modally over `parent`.
void runPPisNoi(frame::ZFormc& z, QWidget* parent, int toolbarHeight);

// The firm-data page's "НОИ" without the institute's desktop program: the
// dialog, then the selected person located again.
void registerNoiBenefitsOps(QWidget* parent, std::function<int()> toolbarHeight, std::function<void()> pozLice);

} // namespace kb::benefits::ui
