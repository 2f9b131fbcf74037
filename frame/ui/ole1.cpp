/*
 * The tree whose selection decides what the main window shows. Mouse, navigation keys, a completed
 * drop and the end of the drag mode all lead to Click(), which first checks the host for unsaved
 * edits and only then copies the view's current node into Sel and the shared context and tells the
 * host what to show. The current node can therefore run ahead of Sel until Click() accepts it. In
 * the drag mode startDrag() lets only the selected person go, and dropOn() has the host move the
 * person before the model follows.
 */
#include "frame/ui/ole1.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "frame/prompter.h"
#include "frame/ui/guards.h"
#include "frame/zformc.h"

namespace kb::frame::ui {

Ole1::Ole1(TreeHost& host, QWidget* parent)
    : QTreeView(parent)
    , m_host(host)
    , m_model(this)
{
    setObjectName("Ole1");
    setModel(&m_model);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // node labels change only by code
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
}

std::optional<int> Ole1::currentNode() const
{
    const int id = m_model.idOf(currentIndex());
    return id < 0 ? std::nullopt : std::optional<int>(id);
}

void Ole1::selectNode(std::optional<int> id)
{
    const QModelIndex index = id ? m_model.indexOf(*id) : QModelIndex();
    if (index.isValid()) {
        setCurrentIndex(index);
        scrollTo(index);
    } else {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
}

void Ole1::clearAll()
{
    ZFormc& z = m_host.context();
    z.Egn.clear();
    z.Par.clear();
    Sel.reset();
    m_model.clear();
}

void Ole1::FillTree(bool premest)
{
    // The key is remembered, not the id, because the refill builds the nodes anew. If the key does
    // not come back, Sel stays empty.
    std::string selectedKey;
    if (Sel && nodes().node(*Sel).alive)
        selectedKey = nodes().node(*Sel).key;
    m_model.fill(m_host.unitRows(), m_host.context().wzPerson.get());
    expandAll();
    bool restored = false;
    Sel.reset();
    if (!selectedKey.empty())
        if (const auto id = nodes().find(selectedKey)) {
            Sel = id;
            selectNode(id);
            // Only a person needs wzPerson repositioned; a restored unit is selected again without
            // PozLice.
            restored = nodes().node(*id).isPerson();
        }
    if (restored && !premest)
        m_host.PozLice();
}

void Ole1::Click()
{
    // A message or a host call may lead back into the tree; a click arriving while one is being
    // handled is dropped.
    if (m_clicking)
        return;
    m_clicking = true;
    m_host.resetHelp();
    Prompter& prompter = m_host.context().prompter();
    bool refused = false;
    // Both guards are asked before the click is refused, so the user may see two messages in a
    // row.
    if (m_host.personPageEditing()) {
        prompter.message(guards::PersonEditing, Icon::Stop);
        refused = true;
    }
    if (m_host.paySheetUnsaved()) {
        prompter.message(guards::PaySheetChanged, Icon::Stop);
        refused = true;
    }
    if (refused) {
        selectNode(Sel); // the loaded person stays selected
        m_clicking = false;
        return;
    }

    ZFormc& z = m_host.context();
    if (const std::optional<int> current = currentNode()) {
        Sel = current;
        const TreeNode& n = nodes().node(*current);
        if (n.isPerson()) {
            // The context is set before the host is called, because showPerson() finds the
            // employment by Egn and Par.
            z.Egn = egnOfKey(n.key);
            z.Par = parOfKey(n.key);
            z.SelUnit.clear();
            m_host.showPerson();
        } else {
            z.Egn.clear();
            // A person is added only to a unit without sub-units.
            const bool leaf = n.children.empty() || nodes().node(n.children.front()).isPerson();
            // The first child alone decides whether the unit is a leaf, and a unit without
            // children counts as one. For a unit with sub-units Par stays empty, while SelUnit
            // still names it.
            z.Par = leaf ? n.key : std::string();
            z.SelUnit = n.key;
            m_host.showUnit(leaf);
        }
    } else {
        Sel.reset();
        z.Egn.clear();
        z.Par.clear();
        z.SelUnit.clear();
        m_host.showNothing();
    }
    m_clicking = false;
}

void Ole1::mouseReleaseEvent(QMouseEvent* e)
{
    QTreeView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex at = indexAt(e->position().toPoint());
    // A release counts only on the node that is already current, so pressing on one node and
    // letting go over another or over empty space selects nothing new for the pages.
    if (at.isValid() && at == currentIndex())
        Click();
}

void Ole1::keyReleaseEvent(QKeyEvent* e)
{
    QTreeView::keyReleaseEvent(e);
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
        // Holding a key down repeats its release events; skipping those loads the pages once, when
        // the key is really let go.
        if (!e->isAutoRepeat())
            Click();
        break;
    default:
        break;
    }
}

void Ole1::setDragMode(bool on)
{
    m_drag = on;
    m_model.setDragMode(on);
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDropIndicatorShown(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    // Hot tracking: the node under the pointer is highlighted.
    setMouseTracking(on);
    setStyleSheet(on ? QStringLiteral("QTreeView::item:hover { background: palette(highlight); "
                                      "color: palette(highlighted-text); }")
                     : QString());
}

void Ole1::endDragMode()
{
    m_host.context().prompter().message(MsgDragOff, Icon::None);
    setDragMode(false);
    // The persons are rebuilt before the refill, which reads them. The final Click() brings Sel,
    // the context and the pages in line with the node that is current afterwards.
    m_host.rebuildPersons();
    FillTree();
    m_host.PozLice();
    Click();
}

void Ole1::focusOutEvent(QFocusEvent* e)
{
    QTreeView::focusOutEvent(e);
    // A message box or a popup taking the focus is no leaving of the tree.
    if (m_drag && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        endDragMode();
}

void Ole1::startDrag(Qt::DropActions)
{
    // Only the selected person is dragged.
    if (!m_drag || !Sel || currentNode() != Sel || !nodes().node(*Sel).isPerson())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model.mimeData({m_model.indexOf(*Sel)}));
    // Blocks until the drag ends, so a drop on this tree runs inside the call and Sel may already
    // name the new node when it returns.
    drag->exec(Qt::MoveAction); // the drop itself moves the person
}

void Ole1::dragEnterEvent(QDragEnterEvent* e)
{
    if (m_drag && e->mimeData()->hasFormat(QString::fromLatin1(TreeModel::NodeMime)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Ole1::dragMoveEvent(QDragMoveEvent* e)
{
    if (m_drag && e->mimeData()->hasFormat(QString::fromLatin1(TreeModel::NodeMime)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Ole1::dropEvent(QDropEvent* e)
{
    if (!m_drag || !e->mimeData()->hasFormat(QString::fromLatin1(TreeModel::NodeMime))) {
        e->ignore();
        return;
    }
    // Only the drag of our own selected person counts.
    const int dragged = e->mimeData()->data(QString::fromLatin1(TreeModel::NodeMime)).toInt();
    e->setDropAction(Qt::CopyAction); // the view removes nothing itself
    e->accept();
    // The mime data carries the node's id as text; a drag whose id is not that of Sel is accepted
    // but changes nothing.
    if (!Sel || dragged != *Sel)
        return;
    const int target = m_model.idOf(indexAt(e->position().toPoint()));
    dropOn(target < 0 ? std::nullopt : std::optional<int>(target));
}

void Ole1::dropOn(std::optional<int> target)
{
    if (!target || !Sel || !nodes().node(*Sel).isPerson())
        return;
    ZFormc& z = m_host.context();
    // The target may be a person or a unit; dropUnit() works out which unit is meant, or gives
    // nothing, which ends the drop.
    const std::optional<int> unit = dropUnit(nodes(), *target);
    if (!unit)
        return;
    const std::string unitKey = nodes().node(*unit).key;
    // Par still names the unit the person is in, so a drop within the same unit is no move.
    if (unitKey == z.Par)
        return;
    const std::string newKey = z.Egn + unitKey;
    // A copy, because the node it comes from is removed below.
    const std::string dragged = nodes().node(*Sel).text;
    // The tables come first: when the host refuses or the user declines, the tree has not been
    // touched yet.
    if (!m_host.movePerson(unitKey, dragged))
        return;
    const int moved = m_model.add(*unit, newKey, dragged);
    m_model.remove(*Sel);
    Sel = moved;
    m_host.rebuildPersons();
    expand(m_model.indexOf(*unit));
    selectNode(moved);
    // Takes Egn and Par over from the new node's key, so the context names the new unit, and
    // reloads the pages.
    Click();
}

} // namespace kb::frame::ui
