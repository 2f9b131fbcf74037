/*
 * Builds a modal dialog from a list of BoxSpec and lets callers read, set and watch its boxes by
 * key. The constructor records each widget in two maps, key to widget and widget to key; through
 * the second the event filter finds which box lost the focus and hands it to boxLeft, where
 * amounts are rewritten and the IBAN rules run. make() checks the dates, then the amounts, and
 * only then calls onMake, whose true closes the dialog. The optional picker is a tree of ticks
 * that MakeStrSel turns into a string.
 */
#include "payments/ui/bank_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "data/table_access.h"
#include "frame/folder_chooser.h"
#include "frame/iban.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/ui/help_button.h"
#include "frame/ui/tree_nodes.h"
#include "frame/ui/typed_fields.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "payments/mass_payment.h"
#include "platform/dbf/dbf_error.h"
#include "platform/text.h"
#include "platform/typed_input.h"

namespace kb::payments::ui {

namespace {

QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Capital Latin letters, digits and blanks; small Latin letters typed become capitals.
class CapitalsValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The box passes its text by reference, so the capitals show at once: "bg80 x" becomes
        // "BG80 X". A character outside the pattern makes the edit Invalid and the box refuses it.
        input = input.toUpper();
        static const QRegularExpression allowed(QRegularExpression::anchoredPattern("[A-Z0-9 ]*"));
        return allowed.match(input).hasMatch() ? Acceptable : Invalid;
    }
};

// "Дата банкиране:" -> "Дата банкиране"
std::string boxName(std::string_view label)
{
    std::string_view t = text::trim(label);
    while (!t.empty() && t.back() == ':')
        t.remove_suffix(1);
    return std::string(t);
}

constexpr int PickerWidth = 430;
constexpr int KeyRole = Qt::UserRole + 1;

std::vector<data::Record> unitRows(const frame::ZFormc& z)
{
    // Declared outside the try so that rows gathered before a DbfError are still returned; a firm
    // folder without the table gives an empty list.
    std::vector<data::Record> rows;
    try {
        if (data::tableExists(z.firmFolder, "zTree")) {
            auto table = data::openTable(z.firmFolder, "zTree", frame::readOnlyOpen());
            for (data::Row& row : data::readRows(table))
                rows.push_back(std::move(row.record));
        }
    } catch (const dbf::DbfError&) {
        // The picker then shows the persons without their units.
    }
    return rows;
}

} // namespace

BankForm::BankForm(frame::ZFormc& z, frame::FolderChooser& chooser, const std::string& caption,
                   const std::string& objectName, std::vector<BoxSpec> boxes, bool picker, QWidget* parent)
    : QDialog(parent), m_z(z), m_chooser(chooser), m_specs(std::move(boxes))
{
    setObjectName(QString::fromStdString(objectName));
    setWindowTitle(u(caption));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* fields = new QVBoxLayout;
    auto* form = new QFormLayout;
    fields->addLayout(form);
    std::map<std::string, QFormLayout*> groups;
    for (const BoxSpec& spec : m_specs) {
        QFormLayout* into = form;
        if (!spec.group.empty()) {
            // The first spec naming a group creates its frame and later ones join it. Frames are
            // added below the plain form, so ungrouped boxes stand first whatever the order of the
            // specs.
            auto it = groups.find(spec.group);
            if (it == groups.end()) {
                auto* frameBox = new QGroupBox(u(spec.group), this);
                auto* inner = new QFormLayout(frameBox);
                fields->addWidget(frameBox);
                it = groups.emplace(spec.group, inner).first;
            }
            into = it->second;
        }
        QWidget* w = nullptr;
        if (spec.kind == BoxSpec::Kind::Check) {
            w = new QCheckBox(u(spec.label), this);
        } else if (spec.kind == BoxSpec::Kind::Choice) {
            auto* c = new QComboBox(this);
            // Must come before lineEdit() is used, which is null while the combo box is not
            // editable.
            c->setEditable(true);
            for (const std::string& t : spec.choices)
                c->addItem(u(t));
            if (spec.maxLength > 0)
                c->lineEdit()->setMaxLength(spec.maxLength);
            w = c;
        } else {
            auto* e = new QLineEdit(this);
            if (spec.maxLength > 0)
                e->setMaxLength(spec.maxLength);
            if (spec.capitals)
                e->setValidator(new CapitalsValidator(e));
            if (spec.kind == BoxSpec::Kind::Number)
                e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
            // The dots of the mask belong to the text, so an untouched box reads as ".." and not
            // as an empty string; whether it is empty has to be judged from the parsed date.
            if (spec.kind == BoxSpec::Kind::Date)
                e->setInputMask("99.99.9999");
            // The lookup inserts the key with an empty text. Being in m_amounts is what marks a
            // box as an amount for setText, boxLeft and amountsReal.
            if (spec.kind == BoxSpec::Kind::Amount)
                m_amounts[spec.key];
            // Only line boxes are filtered, so leaving a combo box or a check box does not reach
            // boxLeft through the event filter.
            e->installEventFilter(this);
            w = e;
        }
        w->setObjectName(QString::fromStdString(spec.key));
        if (!spec.tooltip.empty())
            w->setToolTip(u(spec.tooltip));
        m_boxes[spec.key] = w;
        m_keyOf[w] = spec.key;
        if (spec.kind == BoxSpec::Kind::Folder) {
            static_cast<QLineEdit*>(w)->setReadOnly(true);
            m_folderKey = spec.key;
            m_folderButton = new QPushButton(this);
            m_folderButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
            m_folderButton->setToolTip(u(FolderChooserTitle));
            auto* row = new QHBoxLayout;
            row->addWidget(w, 1);
            row->addWidget(m_folderButton);
            into->addRow(u(spec.label), row);
            connect(m_folderButton, &QPushButton::clicked, this, [this] { chooseFolder(); });
        } else if (spec.kind == BoxSpec::Kind::Check) {
            into->addRow(QString(), w);
        } else {
            into->addRow(u(spec.label), w);
        }
    }

    m_make = new QPushButton(u("Направи дискета"), this);
    m_cancel = new QPushButton(u("Отказ"), this);
    m_help = frame::ui::helpButton(*this, BankHelpNumber);
    auto* buttons = new QHBoxLayout;
    if (picker) {
        m_pickerButton = new QPushButton(">>", this);
        buttons->addWidget(m_pickerButton);
        connect(m_pickerButton, &QPushButton::clicked, this, [this] {
            frame::ui::uiAction(m_z.prompter(), [this] { togglePicker(); });
        });
    }
    buttons->addStretch(1);
    buttons->addWidget(m_make);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    fields->addStretch(1);
    fields->addLayout(buttons);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    left->setLayout(fields);
    outer->addWidget(left, 1);
    if (picker) {
        m_tree = new QTreeWidget(this);
        m_tree->setObjectName("oSp");
        m_tree->setHeaderHidden(true);
        m_tree->setFixedWidth(PickerWidth - 10);
        // The enabled flag doubles as the open state: togglePicker opens the picker when the tree
        // is disabled and closes it otherwise.
        m_tree->setEnabled(false);
        m_tree->hide(); // out of reach until ">>"
        outer->addWidget(m_tree);
        connect(m_tree, &QTreeWidget::itemChanged, this, &BankForm::ticked);
    }

    connect(m_make, &QPushButton::clicked, this, [this] { frame::ui::uiAction(m_z.prompter(), [this] { make(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

BankForm::~BankForm() = default;

QWidget* BankForm::box(const std::string& key) const
{
    const auto it = m_boxes.find(key);
    return it == m_boxes.end() ? nullptr : it->second;
}

QLineEdit* BankForm::line(const std::string& key) const
{
    return qobject_cast<QLineEdit*>(box(key));
}

QComboBox* BankForm::choice(const std::string& key) const
{
    return qobject_cast<QComboBox*>(box(key));
}

std::string BankForm::text(const std::string& key) const
{
    if (const QLineEdit* e = line(key))
        return e->text().toStdString();
    if (const QComboBox* c = choice(key))
        return c->currentText().toStdString();
    return {};
}

void BankForm::setText(const std::string& key, const std::string& value)
{
    if (m_amounts.contains(key))
        m_amounts[key] = value;
    if (QLineEdit* e = line(key))
        e->setText(u(value));
    else if (QComboBox* c = choice(key))
        c->setEditText(u(value));
}

double BankForm::number(const std::string& key) const
{
    // A blank box counts as 0, because std::stod throws on an empty string. It throws on text that
    // starts with no number too, so this is for Number boxes, whose validator takes digits only.
    const std::string t(text::trim(text(key)));
    return t.empty() ? 0 : std::stod(t);
}

double BankForm::amount(const std::string& key) const
{
    return typed::parseAmount(text(key), 2).value_or(0.0);
}

Date BankForm::date(const std::string& key) const
{
    return typed::parseDate(text(key)).value_or(Date());
}

void BankForm::setDate(const std::string& key, const Date& d)
{
    setText(key, d.isEmpty() ? std::string() : d.toText());
}

int BankForm::choiceIndex(const std::string& key) const
{
    const QComboBox* c = choice(key);
    if (!c)
        return -1;
    // A typed text that is one of the entries counts as that entry.
    const int typed = c->findText(c->currentText());
    // With entries "A" and "B" and "A" selected, typing "B" gives 1; typing "C" matches no entry
    // and gives the selected index, 0.
    return typed >= 0 ? typed : c->currentIndex();
}

bool BankForm::checked(const std::string& key) const
{
    const auto* c = qobject_cast<QCheckBox*>(box(key));
    return c && c->isChecked();
}

void BankForm::setChecked(const std::string& key, bool on)
{
    if (auto* c = qobject_cast<QCheckBox*>(box(key)))
        c->setChecked(on);
}

void BankForm::onChange(const std::string& key, std::function<void()> fn)
{
    // The handlers also run when code changes the box, through setText for instance. Each call
    // adds one more handler, and an unknown key adds none.
    QWidget* w = box(key);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        connect(e, &QLineEdit::textChanged, this, [fn] { fn(); });
    else if (auto* c = qobject_cast<QComboBox*>(w))
        connect(c, &QComboBox::currentTextChanged, this, [fn] { fn(); });
    else if (auto* b = qobject_cast<QCheckBox*>(w))
        connect(b, &QCheckBox::toggled, this, [fn] { fn(); });
}

void BankForm::gateOnIban(const std::string& key)
{
    // A box has one rule, so a later gateOnIban or holdBadIban replaces the earlier. The make
    // button keeps its state until the box is left.
    m_rules[key] = 1;
}

void BankForm::holdBadIban(const std::string& key)
{
    m_rules[key] = 2;
}

void BankForm::boxLeft(const std::string& key)
{
    if (m_amounts.contains(key)) {
        amountLeft(key);
        return;
    }
    const auto rule = m_rules.find(key);
    if (rule == m_rules.end())
        return;
    const std::string value = text(key);
    if (rule->second == 1) {
        m_make->setEnabled(frame::Iban_97(value, &m_z.prompter()));
        return;
    }
    if (text::trim(value).empty() || frame::Iban_97(value, &m_z.prompter()))
        return;
    // Back into the box once the message is closed.
    if (QWidget* w = box(key)) {
        // The focus is still moving while FocusOut is handled, so a zero timer puts it back once
        // the event loop runs again. Until then m_holding mutes the event filter; otherwise the
        // box that setFocus takes the focus from would run its own rule.
        m_holding = true;
        QTimer::singleShot(0, w, [this, w] {
            w->setFocus();
            m_holding = false;
        });
    }
}

void BankForm::chooseFolder()
{
    if (m_folderKey.empty())
        return;
    const std::filesystem::path start = outputFolder(m_z, text(m_folderKey));
    if (const auto chosen = m_chooser.choose(start, FolderChooserText, FolderChooserTitle, false))
        setText(m_folderKey, chosen->string());
}

bool BankForm::datesReal()
{
    for (const BoxSpec& spec : m_specs) {
        if (spec.kind != BoxSpec::Kind::Date)
            continue;
        const std::string typed = text(spec.key);
        // No value means text that is not a date; a value that isEmpty is an unfilled box, refused
        // unless allowEmptyDate named its key. The first fault ends the walk, so one attempt shows
        // one message.
        const std::optional<Date> d = typed::parseDate(typed);
        std::string fault;
        if (!d)
            fault = "Невъзможна дата „" + std::string(text::trim(typed)) + "“ в полето „" + boxName(spec.label) +
                    "“. Поправете я и опитайте пак!";
        else if (d->isEmpty() && !m_emptyDates.contains(spec.key))
            fault = "Въведете дата в полето „" + boxName(spec.label) + "“ и опитайте пак!";
        if (fault.empty())
            continue;
        m_z.prompter().message(fault, frame::Icon::Stop, frame::TitleAttention);
        if (QWidget* w = box(spec.key))
            w->setFocus();
        return false;
    }
    return true;
}

bool BankForm::amountLeft(const std::string& key)
{
    QLineEdit* e = line(key);
    if (!e)
        return true;
    std::string& kept = m_amounts[key];
    const std::string typed = text(key);
    const std::optional<double> v = typed::parseAmount(typed, 2);
    if (v) {
        // The box is rewritten in one uniform form, and that text is what a later refusal
        // restores: after a good amount, a bad one brings the good one back.
        kept = frame::ui::amountText(*v, 2);
        e->setText(u(kept));
        return true;
    }
    const BoxSpec* spec = nullptr;
    for (const BoxSpec& s : m_specs)
        if (s.key == key)
            spec = &s;
    m_z.prompter().message(typed::amountRefusal(boxName(spec ? spec->label : key), typed, 2), frame::Icon::Exclamation,
                           frame::TitleAttention);
    // The refused text gives way to the last kept one, which is empty if no amount was accepted or
    // set before. The focus returns by the same delayed step as in boxLeft.
    e->setText(u(kept));
    m_holding = true;
    QTimer::singleShot(0, e, [this, e] {
        e->setFocus();
        m_holding = false;
    });
    return false;
}

bool BankForm::amountsReal()
{
    // Enter can press the make button without a box losing the focus, so the amounts are parsed
    // again here. The map is sorted by key, so the first wrong box is the first by key, not by
    // place on the form.
    for (const auto& [key, kept] : m_amounts)
        if (!amountLeft(key))
            return false;
    return true;
}

void BankForm::make()
{
    if (!datesReal() || !amountsReal())
        return;
    // The firm's default output folder of the bank files, made on the first
    // run as the other outputs make theirs; a file set elsewhere is the
    // run's own to report.
    std::error_code ec;
    std::filesystem::create_directories(outputFolder(m_z, DefaultFolder), ec);
    if (onMake && onMake(*this))
        accept();
}

bool BankForm::eventFilter(QObject* watched, QEvent* event)
{
    // FocusOut also comes when the whole window is deactivated, so the rules can run without a
    // move to another box. The event is then passed on, as the box needs it for its own handling.
    if (event->type() == QEvent::FocusOut && !m_holding) {
        const auto it = m_keyOf.find(watched);
        if (it != m_keyOf.end())
            boxLeft(it->second);
    }
    return QDialog::eventFilter(watched, event);
}

// --- Picker ---------------------------------------------------------------

void BankForm::fillPicker()
{
    // Building the items sets their text, data and marks, which emits itemChanged; the flag makes
    // ticked ignore it.
    m_ticking = true;
    m_tree->clear();
    frame::ui::TreeNodes nodes;
    nodes.fill(unitRows(m_z), m_z.wzPerson.get());
    std::map<int, QTreeWidgetItem*> made;
    for (int id : nodes.inTreeOrder()) {
        const frame::ui::TreeNode& n = nodes.node(id);
        // made.at throws for a parent not yet built, so inTreeOrder has to list a parent before
        // its children. A negative parent marks a top node.
        auto* item = n.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(made.at(n.parent));
        item->setText(0, u(n.text));
        item->setData(0, KeyRole, QString::fromStdString(n.key));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        made[id] = item;
    }
    m_tree->expandAll();
    m_ticking = false;
}

void BankForm::ticked(QTreeWidgetItem* item, int column)
{
    if (m_ticking || column != 0)
        return;
    // A unit's mark goes to everything under it.
    m_ticking = true;
    // setCheckState below emits itemChanged and so calls ticked again, where the flag ends it at
    // once. Marks go down only: clearing one person leaves the unit above ticked, but MakeStrSel
    // skips the mark of a node with children.
    const Qt::CheckState state = item->checkState(0);
    std::vector<QTreeWidgetItem*> todo{item};
    while (!todo.empty()) {
        QTreeWidgetItem* i = todo.back();
        todo.pop_back();
        for (int c = 0; c < i->childCount(); ++c) {
            i->child(c)->setCheckState(0, state);
            todo.push_back(i->child(c));
        }
    }
    m_ticking = false;
}

std::string BankForm::MakeStrSel() const
{
    std::string s;
    if (!m_tree)
        return s;
    // Pushing in reverse makes the stack yield nodes from top to bottom: with A holding a1 and a2,
    // followed by B, it pops A, a1, a2, B. A key of 5 characters adds 17 to the result: the key,
    // 11 blanks and the comma.
    std::vector<QTreeWidgetItem*> todo;
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i)
        todo.push_back(m_tree->topLevelItem(i));
    while (!todo.empty()) {
        QTreeWidgetItem* i = todo.back();
        todo.pop_back();
        if (i->childCount() == 0) {
            if (i->checkState(0) == Qt::Checked)
                s += text::padRight(i->data(0, KeyRole).toString().toStdString(), 16) + ",";
            continue;
        }
        for (int c = i->childCount() - 1; c >= 0; --c)
            todo.push_back(i->child(c));
    }
    return s;
}

void BankForm::togglePicker()
{
    if (!m_tree)
        return;
    if (!m_tree->isEnabled()) {
        fillPicker();
        m_tree->show();
        m_tree->setEnabled(true);
        resize(width() + PickerWidth, height());
        m_pickerButton->setText("<<");
        return;
    }
    // Closing discards the ticks, so it asks first, but only if something is ticked. The cleared
    // tree then makes MakeStrSel return an empty string.
    if (!MakeStrSel().empty() &&
        m_z.prompter().ask(AskClosePicker, frame::Answer::No, frame::Icon::Question, frame::TitleAttention) ==
            frame::Answer::No)
        return;
    m_tree->setEnabled(false);
    m_ticking = true;
    m_tree->clear();
    m_ticking = false;
    m_tree->hide();
    // The tree is hidden before this, so minimumSizeHint no longer counts it. A dialog 900 wide
    // goes back to 470; if the fields need 500, it stops at 500.
    resize(std::max(width() - PickerWidth, minimumSizeHint().width()), height());
    m_pickerButton->setText(">>");
}

} // namespace kb::payments::ui
