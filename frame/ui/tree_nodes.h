#pragma once

// The nodes of the structure tree: the firm's units, nested as in zTree, each
// unit's sub-units first and then its persons in the order of wzPerson. Plain
// C++ under the Qt model, so the fill and the node keys are tested without a
// window.
//
// A unit node's key is its trimmed unit key; a person node's key is the
// personal number (always its first 10 characters) followed by the trimmed
// unit key, so a key longer than 9 characters is a person's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::frame::ui {

struct TreeNode {
    std::string key;
    std::string text;
    int parent = -1;           // the parent's id; -1 for a root node
    std::vector<int> children; // ids, in display order
    int row = 0;               // position among its parent's children
    bool alive = true;         // false once removed; ids are never reused

    bool isPerson() const;
};

class TreeNodes {
public:
    // Empties the tree and fills it: every row of zTree but the firm's root
    // row (empty key and parent), ordered by parent key then key, then every
    // row of wzPerson in its order under its unit. A unit or person whose
    // unit is missing becomes a root node, so nobody disappears from the tree.
    void fill(const std::vector<data::Record>& zTree, const data::Cursor* wzPerson);
    void clear();

    // Appends a node as the last child of `parent` (-1: a root); its id.
    int add(int parent, std::string key, std::string text);
    // Removes a node and everything under it.
    void remove(int id);

    const TreeNode& node(int id) const { return m_nodes[static_cast<std::size_t>(id)]; }
    const std::vector<int>& roots() const { return m_roots; }
    // The children of `parent` (-1: the roots).
    const std::vector<int>& childrenOf(int parent) const;
    // The first node whose key equals `key` exactly, or nothing.
    std::optional<int> find(std::string_view key) const;
    // Every living node, depth first in display order.
    std::vector<int> inTreeOrder() const;
    bool empty() const { return m_roots.empty(); }

    // The key and text of a person node for a wzPerson row.
    static std::string personKey(const data::Record& person);
    static std::string personText(const data::Record& person);

private:
    void collect(int id, std::vector<int>& out) const;

    std::vector<TreeNode> m_nodes;
    std::vector<int> m_roots;
};

// The unit a dragged person moves to when dropped on `target`: the unit of a
// person node; a unit without children or whose first child is a person;
// nothing for a unit with sub-units.
std::optional<int> dropUnit(const TreeNodes& nodes, int target);

// The personal number and unit key of a person node's key.
std::string egnOfKey(std::string_view key);
std::string parOfKey(std::string_view key);

} // namespace kb::frame::ui
