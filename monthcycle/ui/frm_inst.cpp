/*
 * Gathers what a new firm needs in a modal dialog and hands it to NewInst(). The unit tree is only
 * a picture of m_units: a change goes to m_units first and fillTree() then draws it anew. The
 * buttons open in steps: adding a level turns on m_save, m_save turns on m_end, and finish()
 * checks the fields and stores the source before it sets m_lRet. runNewInst() reads choice() only
 * when that flag is set, lets the dialog go and then installs.
 */
#include "monthcycle/ui/frm_inst.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "frame/folder_chooser.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "monthcycle/help.h"
#include "monthcycle/ui/help_run.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

// The length is passed along because a string_view need not end in a zero.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

constexpr const char* MonthNames[] = {"Януари", "Февруари", "Март",     "Април",   "Май",      "Юни",
                                      "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};

// The path of `folder` relative to the program folder, Windows-style with a
// closing backslash; nothing when it lies outside.
std::optional<std::string> relativeSource(const fs::path& program, const fs::path& folder)
{
    std::error_code ec;
    // Both paths are brought to one form first, so that dot parts and links do not spoil the
    // comparison.
    fs::path base = fs::weakly_canonical(program, ec);
    fs::path f = fs::weakly_canonical(folder, ec);
    fs::path rel = f.lexically_relative(base);
    // The program folder itself is refused too, as its relative path is "."; a folder on another
    // drive gives an empty path, and one beside or above begins with "..".
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return std::nullopt;
    std::string out;
    // With the program in C:\KB, the folder C:\KB\FIRM\DATA has the parts FIRM and DATA and gives
    // "FIRM\DATA\".
    for (const auto& part : rel)
        out += part.string() + "\\";
    return out;
}

} // namespace

FrmInst::FrmInst(const fs::path& programFolder, frame::Prompter& prompter, frame::FolderChooser& chooser, QDate today,
                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_folder(programFolder),
      m_prompter(prompter), m_chooser(chooser)
{
    setWindowTitle(q(InstCaption));
    setModal(true);
    // The rest of the dialog is still built, so the accessors return real widgets; usable() tells
    // the caller not to show it.
    if (today.year() < 2003) {
        m_prompter.message(MsgFixComputerDate, frame::Icon::Stop);
        m_usable = false;
    }

    auto* firm = new QGroupBox(this);
    auto* form = new QFormLayout(firm);
    m_name = new QLineEdit(firm);
    m_user = new QLineEdit(firm);
    m_pass1 = new QLineEdit(firm);
    m_pass2 = new QLineEdit(firm);
    m_pass1->setEchoMode(QLineEdit::Password);
    m_pass2->setEchoMode(QLineEdit::Password);
    form->addRow(q("Име на фирмата:"), m_name);
    form->addRow(q("Първи потребител:"), m_user);
    form->addRow(q("Парола:"), m_pass1);
    form->addRow(q("Паролата отново:"), m_pass2);

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(q("Въведете годината и месеца с който ще стартирате програмата"), this), 1);
    m_month = new QComboBox(this);
    for (const char* m : MonthNames)
        m_month->addItem(q(m));
    // The list counts from 0 and months from 1: March is 3 and gets index 2, and choice() adds the
    // 1 back.
    m_month->setCurrentIndex(today.month() - 1);
    m_year = new QComboBox(this);
    // In 2005 the list holds 2003, 2004 and 2005, with the last one chosen. The max keeps 2003 in
    // the list for an earlier computer date, so it is not empty.
    for (int y = 2003; y <= std::max(2003, today.year()); ++y)
        m_year->addItem(QString::number(y));
    m_year->setCurrentIndex(m_year->count() - 1);
    period->addWidget(m_month);
    period->addWidget(m_year);

    auto* units = new QGroupBox(q("Структрни единици на предприятието"), this);
    auto* grid = new QGridLayout(units);
    m_tree = new QTreeWidget(units);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumHeight(180);
    grid->addWidget(m_tree, 0, 0, 6, 1);
    grid->addWidget(new QLabel(q("Въведете ниво:"), units), 0, 1);
    m_level = new QLineEdit(units);
    m_level->setEnabled(false);
    m_level->setMaxLength(60);
    grid->addWidget(m_level, 1, 1);
    m_branch = new QPushButton(q("Нов Клон"), units);
    m_sub = new QPushButton(q("Нов Подклон"), units);
    m_delete = new QPushButton(q("Изтриване"), units);
    m_save = new QPushButton(q("Запис и край"), units);
    grid->addWidget(m_branch, 2, 1);
    grid->addWidget(m_sub, 3, 1);
    grid->addWidget(m_delete, 4, 1);
    grid->addWidget(m_save, 5, 1);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(q("Начисления и удръжки от:"), this));
    m_source = new QLineEdit(this);
    m_source->setReadOnly(true);
    source->addWidget(m_source, 1);
    auto* pick = new QToolButton(this);
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(q("Възможност за промяна на стандартните настройки на начисленията и удръжките."));
    source->addWidget(pick);

    auto* buttons = new QHBoxLayout;
    // The help button only while the program is online.
    setProperty(ui::HelpProperty, HelpNewInst);
    if (ui::onlineHelp()) {
        m_help = new QToolButton(this);
        m_help->setObjectName(QStringLiteral("btnhlp"));
        m_help->setText(QStringLiteral("?"));
        m_help->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(m_help);
        connect(m_help, &QToolButton::clicked, this, [this] { ui::Help_Run(this); });
    }
    buttons->addStretch(1);
    m_end = new QPushButton(q("Край"), this);
    m_cancel = new QPushButton(q("Отказ"), this);
    m_end->setEnabled(false);
    buttons->addWidget(m_end);
    buttons->addWidget(m_cancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(firm);
    top->addLayout(period);
    top->addWidget(units, 1);
    top->addLayout(source);
    top->addLayout(buttons);

    // The two units of every firm; the first follows the firm's name.
    m_units.add(std::nullopt, false, "");
    // The order of the two add() calls matters: nameEdited() renames the unit with the key "_1",
    // taken to be the one added first.
    m_units.add(std::nullopt, false, CivilContractsUnit);
    m_cOtFirma = readSource(m_folder);
    m_source->setText(q(m_cOtFirma));
    fillTree();
    // enableButtons() can only turn this button off. leaveLevel() turns it on, so the user has to
    // add a level before going on.
    m_save->setEnabled(false);

    // textEdited comes from the user's typing; a setText() on the box does not rename the unit.
    connect(m_name, &QLineEdit::textEdited, this, [this] { nameEdited(); });
    connect(m_branch, &QPushButton::clicked, this, [this] { newBranch(); });
    connect(m_sub, &QPushButton::clicked, this, [this] { newSubBranch(); });
    connect(m_level, &QLineEdit::editingFinished, this, [this] { leaveLevel(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteAll(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveAndEnd(); });
    connect(pick, &QToolButton::clicked, this, [this] { changeSource(); });
    connect(m_end, &QPushButton::clicked, this, [this] { finish(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // done() is called directly because reject() is overridden to do nothing.
        m_lRet = false;
        done(QDialog::Rejected);
    });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { enableButtons(); });
}

NewInstChoice FrmInst::choice() const
{
    NewInstChoice c;
    c.firmName = u8(m_name->text().trimmed());
    c.month = m_month->currentIndex() + 1;
    c.year = m_year->currentText().toInt();
    c.units = m_units.units();
    c.source = m_cOtFirma;
    c.userName = u8(m_user->text().trimmed());
    // The password keeps its outer spaces, unlike the firm and user names.
    c.password = u8(m_pass1->text());
    return c;
}

void FrmInst::nameEdited()
{
    // The first top unit carries the first 30 characters of the name.
    m_units.rename("_1", u8(m_name->text().trimmed().left(30)));
    fillTree();
}

void FrmInst::fillTree()
{
    m_tree->clear();
    std::map<std::string, QTreeWidgetItem*> items;
    for (const InstUnit& u : m_units.units()) {
        // A child finds its parent's item only when the parent came earlier in units(); otherwise
        // it is drawn at the top level.
        auto parent = items.find(u.parent);
        auto* item = parent == items.end() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parent->second);
        item->setText(0, q(u.text));
        item->setData(0, Qt::UserRole, q(u.key));
        items[u.key] = item;
    }
    m_tree->expandAll();
    // The rebuild drops the selection, so m_sub goes off until a unit is picked again.
    enableButtons();
}

void FrmInst::enableButtons()
{
    const bool selected = !m_tree->selectedItems().isEmpty();
    m_sub->setEnabled(selected && !m_units.empty());
    m_delete->setEnabled(!m_units.empty());
    if (m_units.empty())
        m_save->setEnabled(false);
}

// Only notes where the new level goes; leaveLevel() adds the unit once the text is entered. With
// nothing selected m_levelAt is empty, and add() gets no unit to go by.
void FrmInst::newBranch()
{
    m_levelSub = false;
    m_levelAt.reset();
    if (auto* item = m_tree->currentItem(); item && item->isSelected())
        m_levelAt = u8(item->data(0, Qt::UserRole).toString());
    m_level->setEnabled(true);
    m_level->setFocus();
}

void FrmInst::newSubBranch()
{
    // A sub-branch needs a unit to hang under, so without a current item the level box stays as it
    // is.
    auto* item = m_tree->currentItem();
    if (!item)
        return;
    m_levelSub = true;
    m_levelAt = u8(item->data(0, Qt::UserRole).toString());
    m_level->setEnabled(true);
    m_level->setFocus();
}

// Runs when Enter is pressed or the box loses the focus, so it can come more than once for one
// entry.
void FrmInst::leaveLevel()
{
    const QString text = m_level->text().trimmed();
    if (!m_level->isEnabled() || text.isEmpty())
        return;
    std::string why;
    const bool added = m_units.add(m_levelAt, m_levelSub, u8(text), &why).has_value();
    // The box is emptied and disabled before the message or the redraw. Both disabling and a
    // message can move the focus and raise editingFinished again, and the check above then
    // returns. After a refusal the user has to ask for a level again with one of the two buttons.
    m_level->clear();
    m_level->setEnabled(false);
    if (!added) {
        m_prompter.message(why, frame::Icon::Stop);
        return;
    }
    fillTree();
    m_save->setEnabled(true);
}

void FrmInst::deleteAll()
{
    // No is the default, and an answer other than Yes keeps the units.
    if (m_prompter.ask(AskDeleteAllUnits, frame::Answer::No, frame::Icon::Question, frame::TitleStrong) !=
        frame::Answer::Yes)
        return;
    // This also removes the two units the constructor added; fillTree() then turns off the
    // sub-branch, delete and save buttons.
    m_units.clear();
    fillTree();
}

// Stores and installs nothing: it turns on m_end, whose click runs finish().
void FrmInst::saveAndEnd()
{
    if (m_month->currentIndex() >= 0 && !m_year->currentText().isEmpty())
        m_end->setEnabled(true);
}

// The new source is taken over only after the checks have passed; until then m_cOtFirma and the
// box keep the old one. Nothing is written to disk here, finish() does that.
void FrmInst::changeSource()
{
    auto picked = m_chooser.choose(m_folder, "Промяна на стандартни настройки", "Укажете път на фирмата източник",
                                   false);
    if (!picked)
        return;
    auto rel = relativeSource(m_folder, *picked);
    if (!rel) {
        m_prompter.message(MsgSourceOutside, frame::Icon::Stop);
        return;
    }
    if (!sourceHasKinds(*picked)) {
        m_prompter.message(MsgSourceWithoutKinds, frame::Icon::Stop);
        return;
    }
    // The question comes only while the current source is "EMPTY\" in any letter case; another
    // source is replaced without asking.
    const std::string upper = u8(q(m_cOtFirma).toUpper());
    if (upper == "EMPTY\\" &&
        m_prompter.ask(AskChangeSource, frame::Answer::No, frame::Icon::Exclamation, frame::TitleStrong) !=
            frame::Answer::Yes)
        return;
    m_cOtFirma = *rel;
    m_source->setText(q(m_cOtFirma));
}

void FrmInst::finish()
{
    if (m_name->text().trimmed().isEmpty()) {
        m_prompter.message(MsgNoFirmName, frame::Icon::Stop);
        return;
    }
    if (m_user->text().trimmed().isEmpty()) {
        m_prompter.message(frame::MsgNoUserName, frame::Icon::Stop);
        return;
    }
    if (m_pass1->text().trimmed().isEmpty()) {
        m_prompter.message(MsgNoPassword, frame::Icon::Stop);
        return;
    }
    // The texts are compared as typed, so "abc" and "abc " differ; trimming above serves only to
    // refuse a blank password.
    if (m_pass1->text() != m_pass2->text()) {
        m_prompter.message(MsgPasswordsDiffer, frame::Icon::Stop);
        return;
    }
    // The source is written while the dialog is still open: if that fails, m_lRet stays false and
    // the user keeps what was entered.
    try {
        writeSource(m_folder, m_cOtFirma);
    } catch (const std::exception& e) {
        m_prompter.message(e.what(), frame::Icon::Stop);
        return;
    }
    m_lRet = true;
    done(QDialog::Accepted);
}

bool runNewInst(const fs::path& programFolder, frame::Prompter& prompter, frame::FolderChooser& chooser,
                QWidget* parent)
{
    // The choice is copied out of the inner block, so the dialog is destroyed before the
    // installation starts.
    NewInstChoice c;
    {
        FrmInst dlg(programFolder, prompter, chooser, QDate::currentDate(), parent);
        if (!dlg.usable())
            return false;
        dlg.exec();
        if (!dlg.lRet())
            return false;
        c = dlg.choice();
    }
    try {
        // The result of NewInst() is passed on as it is; a standard exception becomes a message
        // and false.
        return NewInst(programFolder, c, prompter);
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop);
        return false;
    }
}

} // namespace kb::monthcycle
