/*
 * Lets the user type part of a text, lists the tree nodes that contain it and moves the tree to
 * the chosen one. The search button fills the list, whose rows carry node ids, and positioning
 * passes the current row's id back to the tree. Typing and the list's current row decide which
 * buttons are enabled.
 */
#include "frame/ui/search_person.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame/ui/ole1.h"
#include "platform/text.h"

namespace kb::frame::ui {

// These flags give a title bar without a close button; Esc and the end button still reject the
// dialog.
SearchPerson::SearchPerson(Ole1& tree, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_tree(tree)
{
    setWindowTitle(QString::fromUtf8(Caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(Prompt), this));
    m_box = new QLineEdit(this);
    layout->addWidget(m_box);
    auto* buttons = new QHBoxLayout;
    m_search = new QPushButton(QString::fromUtf8("Търси"), this);
    m_position = new QPushButton(QString::fromUtf8("Позиционирай"), this);
    m_end = new QPushButton(QString::fromUtf8("Край"), this);
    buttons->addWidget(m_search);
    buttons->addWidget(m_position);
    buttons->addWidget(m_end);
    layout->addLayout(buttons);
    m_results = new QTreeWidget(this);
    m_results->setColumnCount(2);
    m_results->setHeaderHidden(true);
    m_results->setRootIsDecorated(false);
    m_results->header()->setStretchLastSection(true);
    layout->addWidget(m_results);
    m_message = new QLabel(this);
    layout->addWidget(m_message);
    resize(560, 360);

    m_search->setEnabled(false);
    m_position->setEnabled(false);
    // As the default button it makes Enter in the text box start the search.
    m_search->setDefault(true);

    connect(m_box, &QLineEdit::textChanged, this, &SearchPerson::typed);
    connect(m_search, &QPushButton::clicked, this, &SearchPerson::search);
    connect(m_position, &QPushButton::clicked, this, &SearchPerson::position);
    connect(m_end, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, &SearchPerson::position);
    connect(m_results, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_position->setEnabled(item != nullptr); });
}

void SearchPerson::typed(const QString& text)
{
    m_message->clear();
    const bool blank = text.trimmed().isEmpty();
    m_search->setEnabled(!blank);
    // Only a fully empty box drops the old results. Text of blanks alone disables the search but
    // keeps the rows.
    if (text.isEmpty()) {
        m_results->clear();
        m_position->setEnabled(false);
    }
}

void SearchPerson::search()
{
    // Both sides are put in upper case, so " abc " finds a node with "Abc" in its text.
    const std::string wanted = text::toUpper(text::trim(m_box->text().toStdString()));
    if (wanted.empty())
        return;
    m_results->clear();
    const TreeNodes& nodes = m_tree.nodes();
    for (int id : nodes.inTreeOrder()) {
        // A key of 10 characters or fewer is passed over whatever its text says; one of 11 or more
        // goes on to the text comparison.
        const TreeNode& n = nodes.node(id);
        // A person's node: the personal number followed by a unit key.
        if (text::width(n.key) <= 10 || text::toUpper(n.text).find(wanted) == std::string::npos)
            continue;
        auto* row = new QTreeWidgetItem(m_results);
        row->setText(0, QString::fromStdString(n.text));
        // The second column shows the parent's text, which tells apart nodes with the same text. A
        // negative parent means there is none.
        row->setText(1, n.parent >= 0 ? QString::fromStdString(nodes.node(n.parent).text) : QString());
        // position() reads this id back from column 0 under the same role.
        row->setData(0, Qt::UserRole, id);
    }
    if (m_results->topLevelItemCount() == 0) {
        m_message->setText(QString::fromUtf8(NothingFound));
        m_position->setEnabled(false);
        return;
    }
    m_results->setCurrentItem(m_results->topLevelItem(0));
    m_position->setEnabled(true);
}

void SearchPerson::position()
{
    QTreeWidgetItem* item = m_results->currentItem();
    if (!item)
        return;
    // Click() takes no node, so the selection has to be made before it.
    m_tree.selectNode(item->data(0, Qt::UserRole).toInt());
    m_tree.Click();
    accept();
}

} // namespace kb::frame::ui
