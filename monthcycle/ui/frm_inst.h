#pragma once
// frminst "Въведждане на данни за първоначално стартиране": the new firm's
// name, its first user, the start month and year, its structure units and
// the source of its accrual and deduction kinds. runNewInst() shows it and
// installs the firm.

#include <QDate>
#include <QDialog>

#include <filesystem>

#include "monthcycle/new_inst.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace kb::frame {
class FolderChooser;
class Prompter;
} // namespace kb::frame

namespace kb::monthcycle {

inline constexpr std::string_view InstCaption = "Въведждане на данни за първоначално стартиране";
inline constexpr std::string_view MsgFixComputerDate = "Поправете компютърната дата и опитайте пак.";
inline constexpr std::string_view AskDeleteAllUnits =
    "Ще бъдат изтрити всичи нива и ще се наложи да ги напровите отново! Желаете ли това?";
inline constexpr std::string_view MsgSourceWithoutKinds =
    "В указания път липсват файлове с начисления и удръжки. Ще възстановя предходната настройка!";
inline constexpr std::string_view AskChangeSource =
    "Опитвате се да промените пътя, за инсталиране и настрайка на начисленията и удръжките. Ако не сте сигурен "
    "какво точно означава това, не ви съветваме да опитвате! Ще продължите ли?";
inline constexpr std::string_view MsgSourceOutside =
    "Фирмата източник трябва да е в папката на програмата. Ще възстановя предходната настройка!";
inline constexpr std::string_view MsgNoFirmName = "Не сте въвели име на фирмата!";
inline constexpr std::string_view MsgPasswordsDiffer = "Двете въведени пароли не съвпадат!";
inline constexpr std::string_view MsgNoPassword = "Не сте въвели парола за потребителя!";

class FrmInst final : public QDialog {
public:
    FrmInst(const std::filesystem::path& programFolder, frame::Prompter& prompter, frame::FolderChooser& chooser,
            QDate today = QDate::currentDate(), QWidget* parent = nullptr);

    // False when the computer's year is before 2003 (the message shown):
    // the dialog is not to be shown.
    bool usable() const { return m_usable; }
    bool lRet() const { return m_lRet; }
    NewInstChoice choice() const;

    // The user's steps, also for the tests.
    void newBranch();
    void newSubBranch();
    void leaveLevel();
    void deleteAll();
    void saveAndEnd();
    void changeSource();
    void finish();

    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* userBox() const { return m_user; }
    QLineEdit* passwordBox() const { return m_pass1; }
    QLineEdit* passwordAgainBox() const { return m_pass2; }
    QComboBox* monthList() const { return m_month; }
    QComboBox* yearList() const { return m_year; }
    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* levelBox() const { return m_level; }
    QLineEdit* sourceBox() const { return m_source; }
    QPushButton* subBranchButton() const { return m_sub; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* endButton() const { return m_end; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* helpButton() const { return m_help; } // null while offline

protected:
    void reject() override {} // no close box: "Отказ" ends it

private:
    void fillTree();
    void enableButtons();
    void nameEdited();

    std::filesystem::path m_folder;
    frame::Prompter& m_prompter;
    frame::FolderChooser& m_chooser;
    InstUnits m_units;
    std::string m_cOtFirma;
    bool m_usable = true;
    bool m_lRet = false;
    bool m_levelSub = false;
    std::optional<std::string> m_levelAt; // the unit selected when the level was asked for

    QLineEdit* m_name = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass1 = nullptr;
    QLineEdit* m_pass2 = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_year = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_level = nullptr;
    QLineEdit* m_source = nullptr;
    QPushButton* m_branch = nullptr;
    QPushButton* m_sub = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_end = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_help = nullptr;
};

// Shows frminst and installs the firm. True when a firm was installed (the
// program must end and be started again); false when cancelled or stopped
// on a message.
bool runNewInst(const std::filesystem::path& programFolder, frame::Prompter& prompter,
                frame::FolderChooser& chooser, QWidget* parent = nullptr);

} // namespace kb::monthcycle
