/*
 * Keeps the tree as a flat vector in which a node's id is its position, with parent and child
 * links held as ids. Removal only marks a node dead and unlinks it, so other ids stay valid; clear
 * and fill start numbering again from 0. A fill adds units first and persons after them, and both
 * the lookup of a person's unit and the drop rule rely on that order.
 */
#include "frame/ui/tree_nodes.h"

#include <algorithm>

#include "platform/text.h"

namespace kb::frame::ui {

namespace {

std::string textField(const data::Record& r, std::string_view name)
{
    // An absent field and a value that is not text both read as empty, so incomplete rows still
    // yield a node.
    if (!r.has(name))
        return {};
    const data::Value& v = r.get(name);
    return v.isText() ? v.asText() : std::string();
}

std::string trimmed(const data::Record& r, std::string_view name)
{
    return std::string(text::trim(textField(r, name)));
}

} // namespace

bool TreeNode::isPerson() const
{
    return text::width(key) > 9;
}

std::string TreeNodes::personKey(const data::Record& person)
{
    // The number is cut or padded to exactly 10, so the unit key starts at a fixed place.
    // "80010100" in unit "12" gives the number, two places of padding, then "12": 12 characters,
    // hence a person.
    return text::padRight(text::left(textField(person, "zpEgn"), 10), 10) + trimmed(person, "zpParent");
}

std::string TreeNodes::personText(const data::Record& person)
{
    // The separators stay when a part is empty, so a missing middle name leaves two blanks in a
    // row.
    return trimmed(person, "zpEgn") + ' ' + trimmed(person, "zkName") + ' ' + trimmed(person, "zkTate") + ' ' +
           trimmed(person, "zkFamil");
}

void TreeNodes::clear()
{
    m_nodes.clear();
    m_roots.clear();
}

int TreeNodes::add(int parent, std::string key, std::string text)
{
    const int id = static_cast<int>(m_nodes.size());
    TreeNode n;
    n.key = std::move(key);
    n.text = std::move(text);
    n.parent = parent;
    // This reference points into m_nodes, so the id is appended through it before the push_back
    // below, which may move the whole vector.
    std::vector<int>& siblings = parent < 0 ? m_roots : m_nodes[static_cast<std::size_t>(parent)].children;
    n.row = static_cast<int>(siblings.size());
    siblings.push_back(id);
    m_nodes.push_back(std::move(n));
    return id;
}

void TreeNodes::remove(int id)
{
    TreeNode& n = m_nodes[static_cast<std::size_t>(id)];
    // Runs over a copy, since removing a child erases it from n.children. The reference `n` stays
    // good because m_nodes itself never shrinks here.
    for (int child : std::vector<int>(n.children))
        remove(child);
    std::vector<int>& siblings =
        n.parent < 0 ? m_roots : m_nodes[static_cast<std::size_t>(n.parent)].children;
    siblings.erase(siblings.begin() + n.row);
    // Closes the gap in the stored rows: with children 4, 7, 9, removing 7 leaves 4, 9 and moves
    // node 9 from row 2 to row 1.
    for (std::size_t i = static_cast<std::size_t>(n.row); i < siblings.size(); ++i)
        m_nodes[static_cast<std::size_t>(siblings[i])].row = static_cast<int>(i);
    n.children.clear();
    n.alive = false;
}

const std::vector<int>& TreeNodes::childrenOf(int parent) const
{
    return parent < 0 ? m_roots : m_nodes[static_cast<std::size_t>(parent)].children;
}

std::optional<int> TreeNodes::find(std::string_view key) const
{
    // A linear search in order of id, so with duplicate keys the node added first wins.
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].alive && m_nodes[i].key == key)
            return static_cast<int>(i);
    return std::nullopt;
}

void TreeNodes::collect(int id, std::vector<int>& out) const
{
    out.push_back(id);
    for (int child : node(id).children)
        collect(child, out);
}

std::vector<int> TreeNodes::inTreeOrder() const
{
    std::vector<int> out;
    for (int root : m_roots)
        collect(root, out);
    return out;
}

void TreeNodes::fill(const std::vector<data::Record>& zTree, const data::Cursor* wzPerson)
{
    clear();
    struct Unit {
        std::string key, parent, text;
    };
    std::vector<Unit> units;
    for (const data::Record& r : zTree) {
        Unit u{trimmed(r, "ztKey"), trimmed(r, "ztParent"), trimmed(r, "ztText")};
        if (u.key.empty() && u.parent.empty())
            continue; // the firm's root row "Общо за предприятието" is no node
        units.push_back(std::move(u));
    }
    // Units without a parent sort first, since the empty string is smallest. "2" under "", "21"
    // under "2" and "211" under "21" thus come in an order where each finds its parent.
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.key < b.key;
    });
    for (Unit& u : units) {
        // Sees only units added so far; a parent not found among them makes this unit a root.
        const std::optional<int> parent = u.parent.empty() ? std::nullopt : find(u.parent);
        add(parent.value_or(-1), std::move(u.key), std::move(u.text));
    }
    if (!wzPerson)
        return;
    for (const data::Record& p : *wzPerson) {
        const std::optional<int> unit = find(trimmed(p, "zpParent"));
        add(unit.value_or(-1), personKey(p), personText(p));
    }
}

std::optional<int> dropUnit(const TreeNodes& nodes, int target)
{
    const TreeNode& t = nodes.node(target);
    // A person at the root has no unit to offer. For a unit, the first child decides, because fill
    // puts sub-units ahead of persons.
    if (t.isPerson())
        return t.parent >= 0 ? std::optional<int>(t.parent) : std::nullopt;
    if (t.children.empty() || nodes.node(t.children.front()).isPerson())
        return target;
    return std::nullopt;
}

std::string egnOfKey(std::string_view key)
{
    // Keeps any padding personKey added, so a short number comes back 10 wide.
    return text::left(key, 10);
}

std::string parOfKey(std::string_view key)
{
    return text::substr(key, 10);
}

} // namespace kb::frame::ui
