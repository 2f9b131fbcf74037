#pragma once

// The structure tree Ole1 of the main window: the units and persons of the
// firm. Selecting a node is how the user chooses what the pages show; in the
// drag-and-drop mode a person node can be dropped on another unit to move the
// person there. The selection (Egn and Par) is kept in the shared context;
// the selected node, Sel, here.

#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "data/record.h"
#include "frame/ui/tree_model.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::frame::ui {

// What the tree asks of the main window and its pages.
class TreeHost {
public:
    virtual ~TreeHost() = default;
    virtual ZFormc& context() = 0;
    // The toolbar's help number becomes 0.
    virtual void resetHelp() = 0;
    // Page 1 is shown and the person page is adding or editing a person.
    virtual bool personPageEditing() const = 0;
    // The pay sheet's Save is enabled.
    virtual bool paySheetUnsaved() const = 0;
    // Egn and Par name a person: position wzPerson on the employment, fill
    // the person page and the pay sheet, enable New, Edit and Delete.
    virtual void showPerson() = 0;
    // A unit (or nothing) is selected: clear both pages; `newAllowed`
    // enables only New, otherwise every person button is disabled.
    virtual void showUnit(bool newAllowed) = 0;
    virtual void showNothing() = 0;
    // Moves the employment Egn/Par to `unitKey` in the tables, after the
    // refusal of a unit where the person already works and the question
    // naming `draggedText`; true only when it was moved.
    virtual bool movePerson(const std::string& unitKey, const std::string& draggedText) = 0;
    // Rebuilds wzPerson (spwperson).
    virtual void rebuildPersons() = 0;
    // Puts wzPerson back on the selected person and reloads the pay sheet.
    virtual void PozLice() = 0;
    // The rows of zTree (wzTree).
    virtual std::vector<data::Record> unitRows() = 0;
};

class Ole1 final : public QTreeView {
    Q_OBJECT
public:
    // `host` is not owned and outlives the tree.
    explicit Ole1(TreeHost& host, QWidget* parent = nullptr);

    static constexpr const char* MsgDragOff = "Изключвам режима за влячене и пускане на персонала.";

    TreeModel& model() { return m_model; }
    const TreeNodes& nodes() const { return m_model.nodes(); }

    // The selected node's id; nothing when none is selected.
    std::optional<int> Sel;

    // Empties the tree and fills it from zTree and wzPerson. When the node
    // that was selected comes back (same key) it is selected again and,
    // unless the person page is taking over a person of another unit
    // (`premest`), PozLice runs.
    void FillTree(bool premest = false);
    // Empties the tree and the selection (a firm switch).
    void clearAll();

    // The click: the guards, then the selection follows the current node.
    void Click();
    // Selects a node by id (or clears the selection) without a click.
    void selectNode(std::optional<int> id);

    // The drag-and-drop mode: drops accepted, the node under the pointer
    // highlighted.
    bool dragMode() const { return m_drag; }
    void setDragMode(bool on);

    // A drop of the selected person on the node `target` (nothing when the
    // drop is on no node).
    void dropOn(std::optional<int> target);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    std::optional<int> currentNode() const;
    void endDragMode();

    TreeHost& m_host; // not owned
    TreeModel m_model;
    bool m_drag = false;
    bool m_clicking = false;
};

} // namespace kb::frame::ui
