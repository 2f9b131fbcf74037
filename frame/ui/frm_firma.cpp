/*
 * Fills a list from the registry and turns the user's click into a position that the opener reads
 * after the dialog closes. Choosing ends in accept(), while cancelling and asking for a new firm
 * both end in reject(), so the opener has to look at newFirmAsked() to tell those two apart.
 * Deleting works on the registry at once and rebuilds the list, leaving the dialog open.
 */
#include "frame/ui/frm_firma.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/ui/ui_action.h"

namespace kb::frame::ui {

FrmFirma::FrmFirma(MultiFirm& registry, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_registry(registry)
    , m_prompter(prompter)
{
    setWindowTitle(QString::fromUtf8(Caption));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    m_choose = new QPushButton(QString::fromUtf8("Избор"), this);
    m_delete = new QPushButton(QString::fromUtf8("Изтриване"), this);
    m_cancel = new QPushButton(QString::fromUtf8("Отказ"), this);
    // With auto-default off on all the buttons, Enter in the list does not press one of them by
    // accident.
    m_choose->setAutoDefault(false);
    m_delete->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_delete);
    m_new = new QPushButton(QString::fromUtf8("Нова фирма"), this);
    m_new->setAutoDefault(false);
    buttons->addWidget(m_new);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    resize(460, 320);

    connect(m_list, &QListWidget::itemClicked, this, [this] {
        m_choose->setEnabled(true);
        m_delete->setEnabled(true);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &FrmFirma::choose);
    connect(m_choose, &QPushButton::clicked, this, &FrmFirma::choose);
    connect(m_delete, &QPushButton::clicked, this, &FrmFirma::deleteFirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_new, &QPushButton::clicked, this, [this] {
        m_newFirm = true;
        reject();
    });
    fillList();
}

void FrmFirma::fillList()
{
    m_list->clear();
    for (const std::string& name : m_registry.Firms)
        m_list->addItem(QString::fromStdString(name));
    // Clearing the list drops the selection, so both buttons wait for the next click on a row.
    m_choose->setEnabled(false);
    m_delete->setEnabled(false);
}

void FrmFirma::choose()
{
    const int row = m_list->currentRow();
    // The current row can exist without being selected, so both are tested; the row test comes
    // first because currentItem() is null when there is no current row.
    if (row < 0 || !m_list->currentItem()->isSelected()) {
        m_prompter.message(MsgNoFirmChosen, Icon::Stop);
        return;
    }
    // List rows count from 0 and firms from 1, so the top row is firm 1.
    m_chosen = row + 1;
    accept();
}

void FrmFirma::deleteFirm()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    bool deleted = false;
    uiAction(m_prompter, [&] { deleted = m_registry.deleteFirm(row + 1, m_prompter); });
    if (deleted)
        fillList();
}

} // namespace kb::frame::ui
