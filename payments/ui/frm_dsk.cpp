/*
 * Shows the settings from loadDskSettings in boxes and runs runDsk with what the boxes hold. The
 * constructor fills the boxes once; after that they are the only copy of the settings here, and
 * settings() collects them at each run. Leaving the account box sets whether the make button is
 * enabled, by way of the event filter and accountLeft. The outcome of a run is kept in m_run and
 * decides whether the dialog closes.
 */
#include "payments/ui/frm_dsk.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "frame/folder_chooser.h"
#include "frame/iban.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "platform/text.h"

namespace kb::payments::ui {

namespace {

QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string s8(const QString& s)
{
    return s.toStdString();
}

} // namespace

FrmDsk::FrmDsk(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
    : QDialog(parent), m_z(z), m_chooser(chooser)
{
    setObjectName("frmDsk");
    setWindowTitle(u(DskCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    const DskSettings s = loadDskSettings(z.firmFolder);
    m_vidMPl = new QSpinBox(this);
    m_vidMPl->setRange(0, 99);
    // The range is set first, and the spin box clamps to it: a stored 120 would show as 99. The
    // cast drops any fraction.
    m_vidMPl->setValue(static_cast<int>(s.VidMPl));
    m_ctg = new QLineEdit(u(s.Ctg), this);
    m_ctg->setMaxLength(7);
    m_skaPl = new QLineEdit(u(s.SkaPl), this);
    m_skaPl->setObjectName("PB_SkaPl");
    m_skaPl->setMaxLength(22);
    // Small letters are refused here, not turned into capitals. Blanks are allowed, which lets an
    // account padded to 22 characters stay in the box.
    m_skaPl->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Z0-9 ]{0,22}"), m_skaPl));
    m_skaPl->installEventFilter(this);
    m_inf = new QLineEdit(u(s.Inf), this);
    m_inf->setMaxLength(100);
    m_path = new QLineEdit(u(s.Path), this);
    m_path->setReadOnly(true);
    m_path->setMaxLength(255);
    m_folder = new QPushButton(this);
    m_folder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_folder->setToolTip(u(FolderChooserTitle));

    auto* form = new QFormLayout;
    form->addRow(u("Номер спиък:"), m_vidMPl);
    form->addRow(u("Номер на контрагент:"), m_ctg);
    form->addRow(u("Сметка работодател:"), m_skaPl);
    form->addRow(u("Име на файла:"), m_inf);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_path, 1);
    folderRow->addWidget(m_folder);
    form->addRow(u("Папка за файла:"), folderRow);

    m_make = new QPushButton(u("Направи дискета"), this);
    m_cancel = new QPushButton(u("Отказ"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_make);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // At opening a non-blank account is enough to enable the button; Iban_97 judges it for the
    // first time when the box is left.
    m_make->setEnabled(!text::trim(s.SkaPl).empty());
    connect(m_make, &QPushButton::clicked, this, [this] { frame::ui::uiAction(m_z.prompter(), [this] { makeFile(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_folder, &QPushButton::clicked, this, [this] { chooseFolder(); });
}

DskSettings FrmDsk::settings() const
{
    DskSettings s;
    s.VidMPl = m_vidMPl->value();
    // The number and the account are blank-filled to the same widths that limit their boxes, so
    // "12345" becomes "12345" and two blanks. The file name and the folder go as typed.
    s.Ctg = text::padRight(s8(m_ctg->text()), 7);
    s.SkaPl = text::padRight(s8(m_skaPl->text()), 22);
    s.Inf = s8(m_inf->text());
    s.Path = s8(m_path->text());
    return s;
}

void FrmDsk::makeFile()
{
    // The result is stored before it is tested, so lastRun also tells of a run that made no file
    // and left the dialog open.
    m_run = runDsk(m_z, settings());
    if (m_run.outcome != RunOutcome::NotMade)
        accept();
}

void FrmDsk::accountLeft()
{
    m_make->setEnabled(frame::Iban_97(s8(m_skaPl->text()), &m_z.prompter()));
}

void FrmDsk::chooseFolder()
{
    const std::filesystem::path start = outputFolder(m_z, s8(m_path->text()));
    if (const auto chosen = m_chooser.choose(start, FolderChooserText, FolderChooserTitle, false))
        m_path->setText(QString::fromStdString(chosen->string()));
}

bool FrmDsk::eventFilter(QObject* watched, QEvent* event)
{
    // The account is tested while the focus leaves, and the event still goes on to the base class,
    // so the box completes its own handling.
    if (watched == m_skaPl && event->type() == QEvent::FocusOut)
        accountLeft();
    return QDialog::eventFilter(watched, event);
}

} // namespace kb::payments::ui
