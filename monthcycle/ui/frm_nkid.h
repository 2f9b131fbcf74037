#pragma once

// frmnkid "Преход на икономическите дейности към КИД 2009": the old activity
// codes of the firm's annual register mapped in list order to codes of the
// 2009 classification, then written into the firm's tables.

#include <QDialog>

#include "monthcycle/nkid_2009.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::monthcycle {

class FrmNkid final : public QDialog {
public:
    FrmNkid(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder,
            frame::Prompter& prompter, QWidget* parent = nullptr);

    // The user's steps, also for the tests.
    void chooseOld(int row);
    void leaveNew();
    void makeChanges();

    QListWidget* oldList() const { return m_old; }
    QListWidget* newList() const { return m_new; }
    QListWidget* nameList() const { return m_names; }
    QLineEdit* oldBox() const { return m_oldBox; }
    QLineEdit* newBox() const { return m_newBox; }
    QPushButton* doButton() const { return m_do; }

protected:
    void reject() override {} // no control box: only the button closes it

private:
    void refresh();

    Nkid2009 m_core;
    frame::Prompter& m_prompter;
    int m_current = -1;
    QListWidget* m_old = nullptr;
    QListWidget* m_new = nullptr;
    QListWidget* m_names = nullptr;
    QLineEdit* m_oldBox = nullptr;
    QLineEdit* m_newBox = nullptr;
    QPushButton* m_do = nullptr;
};

} // namespace kb::monthcycle
