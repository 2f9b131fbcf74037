/*
 * Presents the node store to Qt views by turning node ids into model indexes and back. An index
 * carries the id as its internal id and the node's current row; the invalid index and id -1 both
 * stand for the invisible root, so root nodes need no special case. Changes go through this class,
 * because each one must be wrapped in the begin and end calls that keep views and persistent
 * indexes in step with the store.
 */
#include "frame/ui/tree_model.h"

#include <QMimeData>
#include <algorithm>

namespace kb::frame::ui {

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void TreeModel::fill(const std::vector<data::Record>& zTree, const data::Cursor* wzPerson)
{
    beginResetModel();
    m_nodes.fill(zTree, wzPerson);
    endResetModel();
}

void TreeModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    endResetModel();
}

int TreeModel::add(int parent, const std::string& key, const std::string& text)
{
    // A new node goes last, so its row is the present child count: with three children it is row
    // 3. Views must hear of the row before the store changes.
    const int row = static_cast<int>(m_nodes.childrenOf(parent).size());
    beginInsertRows(indexOf(parent), row, row);
    const int id = m_nodes.add(parent, key, text);
    endInsertRows();
    return id;
}

void TreeModel::remove(int id)
{
    // Parent and row are read while the node is still in place. Only its own row is announced; Qt
    // takes the subtree under it to go as well.
    const TreeNode& n = m_nodes.node(id);
    beginRemoveRows(indexOf(n.parent), n.row, n.row);
    m_nodes.remove(id);
    endRemoveRows();
}

QModelIndex TreeModel::indexOf(int id) const
{
    if (id < 0)
        return {};
    // A removed id still has its slot in the store, so it is the flag that keeps stale ids from
    // becoming indexes.
    const TreeNode& n = m_nodes.node(id);
    if (!n.alive)
        return {};
    return createIndex(n.row, 0, static_cast<quintptr>(id));
}

int TreeModel::idOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    // An invalid parent gives id -1, for which the store returns the roots.
    const auto& children = m_nodes.childrenOf(idOf(parent));
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A root's parent id is -1, which indexOf turns into the invalid index Qt expects at the top
    // level.
    return indexOf(m_nodes.node(idOf(child)).parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(m_nodes.childrenOf(idOf(parent)).size());
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TreeNode& n = m_nodes.node(idOf(index));
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(n.text);
    if (role == Qt::UserRole)
        return QString::fromStdString(n.key);
    return {};
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable; // labels change only by code
    // In drag mode every node accepts a drop but only persons can be picked up. Empty space has no
    // flags, so it is no target.
    if (m_drag) {
        f |= Qt::ItemIsDropEnabled;
        if (m_nodes.node(idOf(index)).isPerson())
            f |= Qt::ItemIsDragEnabled;
    }
    return f;
}

QStringList TreeModel::mimeTypes() const
{
    return {QString::fromLatin1(NodeMime), QStringLiteral("text/plain")};
}

QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // The caller takes ownership. Only the first index is carried: node 17 travels as the text
    // "17", next to its label.
    auto* mime = new QMimeData;
    const int id = idOf(indexes.front());
    mime->setData(QString::fromLatin1(NodeMime), QByteArray::number(id));
    mime->setText(QString::fromStdString(m_nodes.node(id).text));
    return mime;
}

Qt::DropActions TreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool TreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // Plain text dragged from elsewhere lacks the node format and is turned away; the position is
    // not looked at here.
    return m_drag && data && data->hasFormat(QString::fromLatin1(NodeMime));
}

bool TreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&)
{
    return false;
}

} // namespace kb::frame::ui
