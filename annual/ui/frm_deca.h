#pragma once

// frmDeca: the child tax relief declaration of the certificate's person for
// one tax year, one child at a time, over annual/child_relief.h.

#include <QDialog>

#include <functional>
#include <vector>

#include "annual/child_relief.h"
#include "annual/child_relief_document.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::annual::ui {

class FrmDeca final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Данъчно обрекчение за деца - чл. 22в и чл. 22г от ЗДДФЛ";
    // `core` outlives the dialog.
    // `templates` the template folder holding VidRoditel.
    FrmDeca(ChildRelief& core, int taxYear, const std::filesystem::path& templates, frame::Prompter& prompter,
            QWidget* parent = nullptr);

    // Makes the declaration's document once a save has closed the dialog,
    // from the list built again; unset: no document.
    std::function<void(const DeclarationForm&, const std::vector<ListedChild>&)> makeDocument;
    // Opens at the main window's bottom right, above its toolbar.
    void placeOn(const QWidget* mainWindow, int toolbarHeight);

    int BrDeca = 0, nPoz = 0;
    QCheckBox *Check1, *Check2, *Check9, *Check3, *Check4, *Check5;
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4, *Combo5, *Combo6;
    QLineEdit* Text[20] = {}; // Text1 .. Text19 (index 0 unused)
    QLabel* Label19;
    QPushButton *Command1, *Command2, *saveChild, *deleteChild, *btnSave, *btnDelete, *btnCancel;

protected:
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void createBoxes(const std::filesystem::path& templates);
    QGroupBox* declarantPart();
    QGroupBox* childrenPart();
    QGroupBox* documentsPart();
    QGroupBox* otherParentPart();
    QHBoxLayout* buttonRow();
    void connectChildBoxes();
    void connectChildNavigation();
    void connectChildButtons();
    void connectDeclarationButtons();
    void Init(bool opening);
    void showChild(int position); // from 1
    void showChildData(const Child& c, const std::optional<OtherParent>& parent);
    void lookUpChild();
    void lookUpStaff();
    // Text13 and Text14: a filled identifier must pass the check to be left.
    bool identifierLeft(QLineEdit* box);
    bool birthDateLeft();
    void saveDeclaration();
    void cleardete();
    bool kordete(bool quiet) const;
    Child shownChild() const;
    void childChanged();
    void updateLabel();
    void otherParentBySituation();

    ChildRelief* m_core;         // not owned
    frame::Prompter* m_prompter; // not owned
    int m_year;
    const QWidget* m_main = nullptr; // not owned
    int m_toolbarHeight = 0;
    bool m_refusing = false; // a refusal's box is open
};

} // namespace kb::annual::ui
