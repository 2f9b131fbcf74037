#pragma once

// The pension certificate's dialogs: frmUP2_Nap (the statutory hours, a
// leaver, the document variant) and frmPerMesGod (the months it covers).

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "annual/up_run.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::annual::ui {

class frmUP2_Nap final : public QDialog {
    Q_OBJECT
public:
    frmUP2_Nap(const std::vector<Leaver>& leavers, const personnel::VariantList& variants, bool word,
               frame::Prompter& prompter, QWidget* parent = nullptr);
    NapChoice choice() const;

    QLineEdit* Text1 = nullptr;   // "Работно време:"
    QTreeWidget* List1 = nullptr; // "ЕГН за напуснали:"
    QComboBox* Combo1 = nullptr;  // "Вид документ:"
    QPushButton* Command1 = nullptr; // "К Р А Й"
    QPushButton* Command2 = nullptr; // "О Т К А З"

protected:
    void reject() override {} // closed only by its buttons

private:
    frame::Prompter& m_prompter;
    bool m_lRet = false;
    double m_hours = 8; // as "К Р А Й" read it
};

class frmPerMesGod final : public QDialog {
    Q_OBJECT
public:
    frmPerMesGod(const std::vector<std::string>& months, frame::Prompter& prompter, QWidget* parent = nullptr);
    std::pair<std::size_t, std::size_t> period() const;

    QComboBox* Combo1 = nullptr; // "от:"
    QComboBox* Combo2 = nullptr; // "до:"
    QPushButton* Command1 = nullptr; // "Край"

protected:
    void reject() override {}

private:
    frame::Prompter& m_prompter;
};

// The dialogs of the run shown modal over `parent`, registered with the
// reports; the period dialog stands at the bottom right of parent's window,
// above the toolbar of `toolbarHeight`.
void registerPensionOps(frame::ZFormc& z, QWidget* parent, std::function<int()> toolbarHeight = {});

} // namespace kb::annual::ui
