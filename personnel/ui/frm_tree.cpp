/*
 * Shows the firm's units as a tree and lets the user add, rename and delete them through
 * UnitTreeEditor. A command button only sets the mode and opens the text box; the change happens
 * in textLeft(), when the user presses Enter or leaves the box. After a successful change fill()
 * rebuilds the tree from the editor, so item pointers from before are dead and units are tracked
 * by key. SubKl and m_renaming carry the mode from the button to textLeft().
 */
#include "personnel/ui/frm_tree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "personnel/ui/command_row.h"
#include "frame/zformc.h"

namespace kb::personnel::ui {

namespace {
QString u(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

frmTree::frmTree(frame::ZFormc& z, QWidget* parent) : QDialog(parent), m_z(&z), m_editor(z)
{
    setWindowTitle(u(Caption));
    // These flags give a title bar without a close button, in line with the empty reject() that
    // ignores Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    Olecontrol1 = new QTreeWidget(this);
    Olecontrol1->setObjectName("Olecontrol1");
    Olecontrol1->setHeaderHidden(true);
    layout->addWidget(Olecontrol1);
    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel(u("Въведете ниво:"), this));
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setMaxLength(30);
    Text1->setEnabled(false);
    entry->addWidget(Text1);
    entry->addWidget(frame::ui::helpButton(*this, HelpContextID));
    layout->addLayout(entry);
    // The buttons come back in the order of the captions, so the indexes below must follow any
    // change to this list.
    const auto row = commandRow(*this, *layout, {"Нов Клон", "Нов Подклон", "Изтриване", "Корекция", "Край"});
    btnBranch = row[0];
    btnSubBranch = row[1];
    btnDelete = row[2];
    btnRename = row[3];
    btnEnd = row[4];
    resize(520, 420);

    // Sets the mode before the box opens, because textLeft() reads it later. Renaming starts from
    // the current item's text, adding from an empty box.
    auto start = [this](bool sub, bool rename) {
        SubKl = sub;
        m_renaming = rename;
        Text1->setText(rename && Olecontrol1->currentItem() ? Olecontrol1->currentItem()->text(0) : QString());
        Text1->setEnabled(true);
        Text1->setFocus();
    };
    connect(btnBranch, &QPushButton::clicked, this, [start] { start(false, false); });
    connect(btnSubBranch, &QPushButton::clicked, this, [start] { start(true, false); });
    connect(btnRename, &QPushButton::clicked, this, [start] { start(false, true); });
    // The tree is rebuilt only if remove() reports a change. The buttons are refreshed in any
    // case, since a rebuild drops the selection.
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        try {
            if (m_editor.remove(selected()))
                fill();
        } catch (const std::exception& e) {
            m_z->prompter().message(e.what(), frame::Icon::Stop);
        }
        selectionButtons();
    });
    connect(btnEnd, &QPushButton::clicked, this, [this] { accept(); });
    connect(Text1, &QLineEdit::editingFinished, this, [this] { textLeft(); });
    connect(Olecontrol1, &QTreeWidget::itemSelectionChanged, this, [this] { selectionButtons(); });
    fill();
    selectionButtons();
}

// Rebuilds the whole tree and makes the unit with key `select` current; with the default empty key
// the tree is normally left without a selection.
void frmTree::fill(const std::string& select)
{
    Olecontrol1->clear();
    std::map<std::string, QTreeWidgetItem*> items;
    // Top units first, then each unit under its parent, in key order.
    for (const Unit& unit : m_editor.units()) {
        // A parent must come before its children in units(): a unit whose ztParent is not yet in
        // the map becomes a top item. If unit 1 comes first, unit 2 with parent 1 hangs under it;
        // in the reverse order both would stand at the top.
        const auto parent = items.find(unit.ztParent);
        auto* item = parent == items.end() ? new QTreeWidgetItem(Olecontrol1) : new QTreeWidgetItem(parent->second);
        item->setText(0, QString::fromStdString(unit.ztText));
        item->setData(0, Qt::UserRole, QString::fromStdString(unit.ztKey));
        items[unit.ztKey] = item;
        if (unit.ztKey == select)
            Olecontrol1->setCurrentItem(item);
    }
    Olecontrol1->expandAll();
}

// Reads the key that fill() put in the item's user data, not the visible text, so units with equal
// names stay distinct.
std::optional<std::string> frmTree::selected() const
{
    const auto items = Olecontrol1->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return items.front()->data(0, Qt::UserRole).toString().toStdString();
}

void frmTree::selectionButtons()
{
    const bool any = selected().has_value();
    btnSubBranch->setEnabled(any);
    btnDelete->setEnabled(any);
    btnRename->setEnabled(any);
}

// Carries out the add or rename prepared by the button. An empty or blank entry changes nothing.
void frmTree::textLeft()
{
    if (!Text1->isEnabled())
        return;
    const std::string text = Text1->text().trimmed().toStdString();
    // The text is read first, then the box is disabled. Disabling takes the focus away and may
    // signal the end of editing again; the check at the top stops that second call from repeating
    // the change.
    Text1->setEnabled(false);
    if (text.empty())
        return;
    try {
        if (m_renaming) {
            // Rebuilding with the key keeps the renamed unit selected; without a selection nothing
            // is renamed.
            if (const auto key = selected(); key && m_editor.rename(*key, text))
                fill(*key);
        } else if (const auto key = m_editor.add(selected(), SubKl, text)) {
            fill(*key);
        }
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop);
    }
    Text1->clear();
    m_renaming = false;
}

} // namespace kb::personnel::ui
