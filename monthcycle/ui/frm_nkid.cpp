/*
 * Maps a firm's old activity codes to new ones and applies the mapping. The dialog keeps only the
 * row being worked on; the codes, names and rules live in m_core. Picking a row opens the new-code
 * box, leaving the box hands the code to m_core, and refresh() redraws the two result lists. The
 * button turns on when m_core reports the mapping complete, and a successful apply() closes the
 * dialog.
 */
#include "monthcycle/ui/frm_nkid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "frame/prompter.h"

namespace kb::monthcycle {

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

FrmNkid::FrmNkid(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder,
                 frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_core(firmFolder, templateFolder), m_prompter(prompter)
{
    setWindowTitle("Преход на икономическите дейности към КИД 2009");
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Фирма:"), 0, 0);
    grid->addWidget(new QLabel(q(m_core.firmName())), 0, 1, 1, 3);
    grid->addWidget(new QLabel("Стар Код        Нов Код"), 1, 0, 1, 2);
    grid->addWidget(new QLabel("Наименование нов код"), 1, 2, 1, 2);
    m_old = new QListWidget;
    m_new = new QListWidget;
    m_names = new QListWidget;
    for (QListWidget* l : {m_old, m_new})
        l->setMaximumWidth(80);
    grid->addWidget(m_old, 2, 0);
    grid->addWidget(m_new, 2, 1);
    grid->addWidget(m_names, 2, 2, 1, 2);
    m_oldBox = new QLineEdit;
    m_oldBox->setReadOnly(true);
    m_oldBox->setMaxLength(4);
    m_newBox = new QLineEdit;
    m_newBox->setReadOnly(true);
    m_newBox->setMaxLength(4);
    for (QLineEdit* e : {m_oldBox, m_newBox})
        e->setMaximumWidth(80);
    grid->addWidget(m_oldBox, 3, 0);
    grid->addWidget(m_newBox, 3, 1);
    m_do = new QPushButton("Направи промените");
    grid->addWidget(m_do, 3, 3);
    for (const std::string& c : m_core.oldCodes())
        m_old->addItem(q(c));
    m_do->setEnabled(m_core.complete());
    resize(560, 320);

    connect(m_old, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { chooseOld(m_old->row(i)); });
    connect(m_newBox, &QLineEdit::editingFinished, this, [this] { leaveNew(); });
    connect(m_do, &QPushButton::clicked, this, [this] { makeChanges(); });
}

void FrmNkid::chooseOld(int row)
{
    if (row < 0)
        return;
    // A refused row leaves m_current and both boxes as they were.
    if (const auto refusal = m_core.choose(static_cast<std::size_t>(row))) {
        m_prompter.message(*refusal, frame::Icon::None);
        return;
    }
    m_current = row;
    m_oldBox->setText(q(m_core.oldCodes()[static_cast<std::size_t>(row)]));
    // The old code is offered as the starting text for the new one.
    m_newBox->setText(m_oldBox->text());
    m_newBox->setReadOnly(false);
    m_newBox->setFocus();
}

void FrmNkid::leaveNew()
{
    // editingFinished can also come before a row is chosen or after a code was accepted; there is
    // nothing to map then.
    if (m_current < 0 || m_newBox->isReadOnly())
        return;
    // After a refusal the box stays writable, so the code can be corrected for the same row.
    if (const auto refusal = m_core.map(static_cast<std::size_t>(m_current), m_newBox->text().toStdString())) {
        m_prompter.message(*refusal, frame::Icon::None);
        return;
    }
    m_newBox->setReadOnly(true);
    refresh();
}

void FrmNkid::refresh()
{
    m_new->clear();
    m_names->clear();
    // The first empty code ends the filled part: with two codes set and the third empty, two rows
    // appear. Names are read at the same index, so newNames() must reach as far.
    for (std::size_t i = 0; i < m_core.newCodes().size() && !m_core.newCodes()[i].empty(); ++i) {
        m_new->addItem(q(m_core.newCodes()[i]));
        m_names->addItem(q(m_core.newNames()[i]));
    }
    m_do->setEnabled(m_core.complete());
}

void FrmNkid::makeChanges()
{
    // Checked again because the method is public and can be called without the button.
    if (!m_core.complete())
        return;
    try {
        m_core.apply();
    } catch (const std::exception& e) {
        m_prompter.message(e.what(), frame::Icon::Stop, frame::TitleError);
        return;
    }
    // Reached only when apply() did not throw; after a failure the dialog stays open.
    accept();
}

} // namespace kb::monthcycle
