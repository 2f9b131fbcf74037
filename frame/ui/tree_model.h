#pragma once

// The structure tree as a Qt item model over TreeNodes (owned): one column,
// the node's text. A person node can be dragged while drops are on.

#include <QAbstractItemModel>

#include "frame/ui/tree_nodes.h"

namespace kb::frame::ui {

class TreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeModel(QObject* parent = nullptr);

    // The MIME type of a dragged person node (its id, as text); the node's
    // text goes as plain text.
    static constexpr const char* NodeMime = "application/x-kb-tree-node";

    const TreeNodes& nodes() const { return m_nodes; }

    // Replaces every node (a model reset).
    void fill(const std::vector<data::Record>& zTree, const data::Cursor* wzPerson);
    void clear();
    // Adds a node as the last child of `parent`; its id.
    int add(int parent, const std::string& key, const std::string& text);
    void remove(int id);

    QModelIndex indexOf(int id) const;
    // The node id of an index; -1 for the invalid index.
    int idOf(const QModelIndex& index) const;

    void setDragMode(bool on) { m_drag = on; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Drops are the view's to carry out (they ask and move data); the model
    // itself never moves rows on a drop.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    TreeNodes m_nodes;
    bool m_drag = false;
};

} // namespace kb::frame::ui
