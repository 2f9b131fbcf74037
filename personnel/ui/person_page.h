#pragma once

// "Кадрови  данни": the person page. Its controls carry the binder's control
// names (objectName) and are bound to the person form by the binder's name
// tables; the form holds the values and runs every rule, the page shows
// what it holds and hands it the user's input.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "frame/ui/page.h"
#include "personnel/person_form.h"
#include "personnel/uved62.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::personnel::ui {

// What the main window does for the page.
struct PersonPageHooks {
    std::function<void(bool on)> changeTool;
    std::function<void(bool on)> enableTree;
    std::function<void(bool transfer)> fillTree;
    // Selects the node of the key and runs the tree's click; false when the
    // tree has no such node.
    std::function<bool(const std::string& key)> selectNode;
    std::function<std::optional<std::string>()> nextPersonNode;
    // The pay sheet's month load and its "Запис"; without them the core's
    // own load and programmatic save run.
    std::function<void()> fillFish;
    std::function<bool()> saveMonth;
    // The notifications dialog's printouts, and the toolbar's height for
    // placing the dialog.
    std::function<void(const Print62&)> preview;
    std::function<int()> toolbarHeight;
};

class PersonPage final : public QWidget, public frame::ui::Page, private PersonFormHost {
    Q_OBJECT
public:
    // The context and the updater outlive the page.
    PersonPage(frame::ZFormc& z, InsuredUpdater& insured, QWidget* parent = nullptr);
    ~PersonPage() override;

    static constexpr const char* Caption = "Кадрови  данни";

    void setHooks(PersonPageHooks hooks) { m_hooks = std::move(hooks); }
    PersonForm& form() { return *m_form; }

    QWidget* widget() override { return this; }
    QString caption() const override { return QString::fromUtf8(Caption); }
    std::string unsavedMessage() const override;
    void firmSwitched() override;
    void selectionChanged(const frame::ui::PageSelection& selection) override;

    // The command buttons: New, Edit, Delete, Save, Cancel and the notices.
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNotice = nullptr;
    QPushButton* Command1 = nullptr; // "Длъжност"
    QLabel* serviceLabel = nullptr;  // "Професионален опит:"
    QLabel* Label15 = nullptr;       // the contract number's label
    QLabel* Label33 = nullptr;       // the digits typed into the activity list

    // The transfer flag of the command group (the tree's rebuild reads it).
    bool Premest() const { return m_form->Premest; }
    // New and Edit off, Save and Cancel on.
    bool editing() const;

    // The bound control of a binder name (null when the page has none).
    QWidget* control(const std::string& name) const;
    // Shows the form's values, states and buttons.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // PersonFormHost
    void ChangeTool(bool on) override;
    void enableTree(bool on) override;
    void FillTree(bool transfer) override;
    bool selectNode(const std::string& key) override;
    std::optional<std::string> nextPersonNode() override;
    void setNodeText(const std::string&) override;
    void FillFish(frame::ZFormc& z) override;
    bool saveMonth(frame::ZFormc& z) override;
    void formChanged() override { refresh(); }

    void build();
    void fillCombo(QComboBox* combo, const frame::ListRows& rows, const std::string& list);
    // False when the box's text was refused (the form keeps its value).
    bool textEdited(const std::string& field, QLineEdit* edit);
    // Runs a command; what the core throws is shown, never ends the program.
    void run(const std::function<void()>& command);

    frame::ZFormc* m_z;
    std::unique_ptr<PersonForm> m_form;
    PersonPageHooks m_hooks;
    std::map<std::string, QWidget*> m_controls; // not owned: children of the page
    std::map<std::string, QLabel*> m_captions;  // ditto
    bool m_refreshing = false;
    // The address combo being entered: it shows the rows narrowed by the
    // choices above it until it is left.
    std::string m_narrowed;
    std::string m_osnZapField; // the field the base salary box is bound to
};

} // namespace kb::personnel::ui
