/*
 * Puts controls over m_core, which holds the code, name, closing and mode being edited. The dialog
 * moves between a start state with the inputs locked and either a new entry or a correction; each
 * of these fills one combo box from the core and unlocks the rest once something is picked. Edits
 * go to the core at once, and check() then asks it whether saving is allowed. m_filling is raised
 * while code, not the user, changes the controls, so that their signals do not write back into the
 * core. A save, a cancel or a completed update returns to the start state.
 */
#include "frame/ui/frm_upgr.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "frame/ui/help_button.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "platform/text.h"

namespace kb::frame::ui {

namespace {

QString u(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* button(const char* caption, const char* tip, QWidget* parent, QHBoxLayout* row)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setToolTip(QString::fromUtf8(tip));
    row->addWidget(b);
    return b;
}

// A field that does not hold text gives an empty string, so a record without a name still takes
// its place in the list and later positions do not shift.
std::string fieldText(const data::Record& r, const char* f)
{
    const data::Value& v = r.get(f);
    return v.isText() ? std::string(text::trim(v.asText())) : std::string();
}

} // namespace

FrmUpgrDialog::FrmUpgrDialog(ZFormc& zformc, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_core(zformc), m_z(&zformc)
{
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    optAccruals = new QRadioButton(u("Начисления"), this);
    optDeductions = new QRadioButton(u("Удръжки"), this);
    optAccruals->setChecked(true);
    choice->addWidget(optAccruals);
    choice->addWidget(optDeductions);
    layout->addLayout(choice);
    auto* form = new QFormLayout;
    cmbStandard = new QComboBox(this);
    txtCode = new QLineEdit(this);
    txtCode->setMaxLength(3);
    cmbName = new QComboBox(this);
    cmbName->setEditable(true);
    cmbName->lineEdit()->setMaxLength(30);
    cmbClosing = new QComboBox(this);
    cmbClosing->addItems({u("Постоянно"), u("Eднократно")});
    txtHelp = new QPlainTextEdit(this);
    txtHelp->setReadOnly(true);
    form->addRow(u("Стандартен код:"), cmbStandard);
    form->addRow(u("Вътрешен код:"), txtCode);
    form->addRow(u("Наименование:"), cmbName);
    form->addRow(u("Приключване:"), cmbClosing);
    form->addRow(txtHelp);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    btnNew = button("Ново перо", "Въвеждане на нови начисления или удръжки в зависимост от направения отгоре избор", this, row);
    btnCorrect = button("Корекция старо", "Корегиране на наименованието и начина на приключване на разплащателните пера", this, row);
    btnSave = button("Запис", "Запис на направените промени", this, row);
    btnEnd = button("Край", "Край на работа с настройката на разплащателните пера", this, row);
    btnCancel = button("Отказ", "Отказ от направените промени", this, row);
    btnUpdate = button("Актуализация",
                       "Използва се за актуализирането на въведените пера при промяна на алгоритмите за  изчисляване от "
                       "разработчика",
                       this, row);
    btnPrint = button("Разпечатване", "Разпечатване на настроените начисления или удръжки, в зависимост от избора", this, row);
    row->addWidget(helpButton(*this, HelpContextID));
    layout->addLayout(row);

    // The two radio buttons exclude each other, so this one signal covers a change in either
    // direction.
    connect(optDeductions, &QRadioButton::toggled, this, [this](bool on) { m_core.deductions = on; });
    connect(btnNew, &QPushButton::clicked, this, &FrmUpgrDialog::startNew);
    connect(btnCorrect, &QPushButton::clicked, this, &FrmUpgrDialog::startCorrection);
    connect(btnSave, &QPushButton::clicked, this, &FrmUpgrDialog::save);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The core is cancelled first because startState() reads the caption and the update
        // button's state from it.
        m_core.cancel();
        startState();
    });
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        m_core.cancel();
        startState();
        accept();
    });
    connect(btnUpdate, &QPushButton::clicked, this, &FrmUpgrDialog::update);
    connect(btnPrint, &QPushButton::clicked, this, &FrmUpgrDialog::print);
    // The activated signal comes from the user's pick, not from filling the list. The index is the
    // position in templates(), as startNew() adds them in that order.
    connect(cmbStandard, &QComboBox::activated, this, [this](int i) {
        if (m_filling)
            return;
        m_core.chooseTemplate(i);
        m_filling = true;
        txtCode->setText(QString::fromStdString(m_core.code));
        // The core counts closing from 1 and the combo box from 0, so closing 2 selects the second
        // entry.
        cmbClosing->setCurrentIndex(m_core.closing - 1);
        m_filling = false;
        txtHelp->setPlainText(QString::fromStdString(m_core.helpText()));
        txtCode->setEnabled(true);
        cmbName->setEnabled(true);
        cmbClosing->setEnabled(true);
        check(false);
    });
    connect(cmbName, &QComboBox::activated, this, [this](int i) {
        // Enter in an editable combo box also emits activated, so outside Mode 1 this is not taken
        // as a pick from the firm's kinds.
        if (m_filling || m_core.Mode != 1)
            return;
        if (!m_core.chooseKind(i, m_z->prompter())) {
            // A refused pick is wiped from the boxes; m_filling keeps the emptied text from
            // reaching the core as a new name.
            m_filling = true;
            cmbName->setCurrentIndex(-1);
            txtCode->clear();
            m_filling = false;
            return;
        }
        m_filling = true;
        txtCode->setText(QString::fromStdString(m_core.code));
        cmbClosing->setCurrentIndex(m_core.closing - 1);
        m_filling = false;
        cmbClosing->setEnabled(true);
        txtHelp->setPlainText(QString::fromStdString(m_core.helpText()));
        check(false);
    });
    // The code reaches the core when the box is left or Enter is pressed, not at each key, and
    // only here is it checked as a changed code.
    connect(txtCode, &QLineEdit::editingFinished, this, [this] {
        if (m_filling)
            return;
        m_core.code = txtCode->text().toStdString();
        check(true);
    });
    // The name, unlike the code, is stored at each key, so the save button follows the typing.
    connect(cmbName, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (m_filling)
            return;
        m_core.name = t.toStdString();
        check(false);
    });
    connect(cmbClosing, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_filling)
            return;
        // The guard above also keeps out the -1 that startState() sets, which would be stored here
        // as closing 0.
        m_core.closing = i + 1;
        check(false);
    });
    startState();
}

void FrmUpgrDialog::inputsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmbStandard, txtCode, cmbName, cmbClosing})
        w->setEnabled(on);
}

void FrmUpgrDialog::startState()
{
    m_filling = true;
    cmbStandard->clear();
    cmbName->clear();
    txtCode->clear();
    cmbClosing->setCurrentIndex(-1);
    txtHelp->clear();
    m_filling = false;
    inputsEnabled(false);
    btnSave->setEnabled(false);
    btnNew->setEnabled(true);
    btnCorrect->setEnabled(true);
    optAccruals->setEnabled(true);
    optDeductions->setEnabled(true);
    btnUpdate->setEnabled(m_core.updateEnabled());
    setWindowTitle(QString::fromStdString(m_core.caption()));
}

void FrmUpgrDialog::check(bool codeChanged)
{
    btnSave->setEnabled(m_core.checkSave(m_z->prompter(), codeChanged));
    // The cursor goes back to the code when it was just entered and saving is still not allowed. A
    // blank code does not hold it, so the user can go on to the other fields or cancel.
    if (codeChanged && !btnSave->isEnabled() && !text::trim(m_core.code).empty())
        txtCode->setFocus();
}

void FrmUpgrDialog::startNew()
{
    // The core enters its new mode before the lists and the caption are read from it.
    m_core.startNew();
    m_filling = true;
    for (const auto& t : m_core.templates())
        cmbStandard->addItem(QString::fromStdString(fieldText(t, "zrIme")));
    // Adding the first item selects it by itself; -1 undoes that, so the user has to pick a
    // template, which is what unlocks the other inputs.
    cmbStandard->setCurrentIndex(-1);
    m_filling = false;
    cmbStandard->setEnabled(true);
    btnNew->setEnabled(false);
    btnCorrect->setEnabled(false);
    // The choice of accruals or deductions is locked while a list made for it is on show;
    // startState() opens it again.
    optAccruals->setEnabled(false);
    optDeductions->setEnabled(false);
    setWindowTitle(QString::fromStdString(m_core.caption()));
}

void FrmUpgrDialog::startCorrection()
{
    m_core.startCorrection();
    m_filling = true;
    for (const auto& k : m_core.firmKinds())
        cmbName->addItem(QString::fromStdString(fieldText(k, "zrIme")));
    cmbName->setCurrentIndex(-1);
    m_filling = false;
    // Only the name opens here. Picking a kind then opens the closing, while the code stays locked
    // for the whole correction.
    cmbName->setEnabled(true);
    btnNew->setEnabled(false);
    btnCorrect->setEnabled(false);
    optAccruals->setEnabled(false);
    optDeductions->setEnabled(false);
    setWindowTitle(QString::fromStdString(m_core.caption()));
}

void FrmUpgrDialog::save()
{
    // Code and name are read once more so that the core has what the boxes show now; the closing
    // needs no such step, as each change of it is stored at once.
    m_core.code = txtCode->text().toStdString();
    m_core.name = cmbName->currentText().toStdString();
    bool saved = false;
    uiAction(m_z->prompter(), [&] { saved = m_core.save(m_z->prompter()); });
    // After a refusal or a failure the inputs keep what was entered for another try.
    if (saved)
        startState();
}

void FrmUpgrDialog::update()
{
    bool updated = false;
    uiAction(m_z->prompter(), [&] { updated = m_core.algorithmUpdate(m_z->prompter()); });
    // A completed update closes the dialog; otherwise it stays open and only the title changes,
    // until the next change of state sets the core's caption again.
    if (updated) {
        startState();
        accept();
    } else {
        setWindowTitle(u("Актуализация на алгоритми"));
    }
}

void FrmUpgrDialog::print()
{
    const bool firm =
        m_z->prompter().ask(MsgAskPrintFirm, Answer::Yes, Icon::Question, TitleAskPrintFirm) == Answer::Yes;
    const data::Cursor rows = m_core.printCursor(firm);
    // With no rows there is nothing to preview, and the function ends without a message of its
    // own.
    if (rows.empty())
        return;
    // The report preview belongs to the reports subsystem; the caller hands it in.
    if (preview)
        preview(rows);
}

} // namespace kb::frame::ui
