/*
 * Builds the Qt dialogs that ask for a report's criteria, and places them on the screen. The
 * constructors fill the widgets from defaults or saved data, the user's choice is read back
 * through accessors or result fields after the dialog closes, and the shared helpers keep date
 * boxes, variant boxes and button rows alike. Dates pass through a pair of helpers that map the
 * empty date to the lowest date of the box and back, so both must use the same constant. The
 * functions at the end take defaults from the open session and run or position a finished dialog.
 */
#include "reports/ui/criteria_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

#include "frame/ui/emp_gvrs.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "report/ui/qt_text.h"
#include "reports/ui/report_dialogs.h"

namespace kb::reports::ui {

using report::qs;

namespace {

// A modal dialog without a window close box.
void modalFrame(QDialog& d, const std::string& caption)
{
    d.setWindowTitle(qs(caption));
    d.setModal(true);
    // The customize hint goes in along with the removal, because Qt honours a change to single
    // title bar buttons only when it is set.
    d.setWindowFlags((d.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
}

// Returns the row without a parent; the caller's addLayout takes it over. The buttons themselves
// belong to the dialog.
QHBoxLayout* buttons(QDialog& d, QPushButton*& ok, QPushButton** cancel, const char* okText, const char* cancelText)
{
    auto* h = new QHBoxLayout;
    h->addStretch();
    ok = new QPushButton(qs(okText), &d);
    h->addWidget(ok);
    // A null cancel pointer gives a dialog with a confirm button alone, and cancelText is then not
    // looked at.
    if (cancel) {
        *cancel = new QPushButton(qs(cancelText), &d);
        h->addWidget(*cancel);
    }
    return h;
}

// The confirm button sets the result and hides; the cancel button clears it
// and hides.
void confirmSetsResult(QDialog& d, QPushButton* ok, QPushButton* cancel, bool& lRet)
{
    // The result is written before accept(), so it is already there when exec() returns. Since
    // lRet is held by reference it must live as long as the dialog; the callers pass a member of
    // the dialog itself.
    QObject::connect(ok, &QPushButton::clicked, &d, [&d, &lRet] {
        lRet = true;
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, [&d, &lRet] {
        lRet = false;
        d.reject();
    });
}

// A date box whose lowest date stands for the empty date and shows blank.
const QDate EmptyDate(1900, 1, 1);

QDateEdit* dateBox(QWidget* parent, Date value)
{
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The minimum serves as the mark for "no date". A value before 1900 is raised to it by Qt and
    // so reads back as empty, as does 1 January 1900 itself.
    e->setMinimumDate(EmptyDate);
    // A single space, because Qt takes an empty text as no special text and would show 01.01.1900.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(value.isEmpty() ? EmptyDate
                               : QDate(value.year(), static_cast<int>(value.month()), static_cast<int>(value.day())));
    return e;
}

// The way back from dateBox: the lowest date becomes the empty Date, and so does a date that
// fromYmd refuses.
Date dateOf(const QDateEdit* e)
{
    const QDate d = e->date();
    if (d == EmptyDate)
        return {};
    return Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())).value_or(Date());
}

std::string textOf(const QLineEdit* e)
{
    return e->text().toStdString();
}

// The document-variant box: enabled only when there is a choice.
void fillVariants(QComboBox* box, const std::vector<std::string>& variants)
{
    for (const std::string& v : variants)
        box->addItem(qs(v));
    // With no variants nothing is selected and the text reads back empty. A single variant is
    // selected but locked, and with two or more the first is preselected and the box can be used.
    box->setCurrentIndex(variants.empty() ? -1 : 0);
    box->setEnabled(variants.size() > 1);
}

std::vector<std::size_t> selectedRows(const QListWidget* l)
{
    // Rows come in the order the selection gives them and are not sorted here.
    std::vector<std::size_t> rows;
    for (QListWidgetItem* i : l->selectedItems())
        rows.push_back(static_cast<std::size_t>(l->row(i)));
    return rows;
}

} // namespace

void fillLeavers(QComboBox* box, const std::vector<Leaver>& leavers)
{
    // The model is a child of the box and goes away with it.
    auto* model = new QStandardItemModel(0, 4, box);
    // The blank first row stands for "no leaver". It is the one selected at the start, and because
    // it has no data leaverOf returns an empty string for it.
    model->appendRow({new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
    for (const Leaver& l : leavers) {
        auto* egn = new QStandardItem(qs(l.egn));
        // The key is stored as user data in the first column, which is where leaverOf finds it:
        // the box reads the current row's data from its model column, set to 0 below.
        egn->setData(qs(l.egn), Qt::UserRole);
        model->appendRow({egn, new QStandardItem(qs(l.name)), new QStandardItem(qs(l.tate)),
                          new QStandardItem(qs(l.famil))});
    }
    box->setModel(model);
    // A tree view lets the open list show all four columns, while the closed box shows just the
    // first.
    auto* view = new QTreeView(box);
    view->setRootIsDecorated(false);
    view->setHeaderHidden(true);
    view->setAllColumnsShowFocus(true);
    box->setView(view);
    box->setModelColumn(0);
    box->setCurrentIndex(0);
}

std::string leaverOf(const QComboBox* box)
{
    return box->currentData().toString().toStdString();
}

// --- frmBDec -------------------------------------------------------------------

BDecDialog::BDecDialog(const std::filesystem::path& firm, std::vector<BDecBearer> bearers, QWidget* parent)
    : QDialog(parent), m_bearers(std::move(bearers))
{
    modalFrame(*this, "Данни за декларацията");
    auto* grid = new QGridLayout(this);
    const BDecData saved = readBDec(firm);
    Text1 = dateBox(this, Date::today());
    Text3 = new QLineEdit(qs(saved.bank), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    for (const BDecBearer& b : m_bearers)
        Combo1->addItem(qs(b.caption));
    // Qt selects the first item by itself when items are added, which would put the first bearer's
    // name in the box. Clearing the index also clears the text, so the saved bearer has to be set
    // after it.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(qs(saved.bearer));
    Text4 = new QLineEdit(qs(saved.position), this);
    Text5 = new QLineEdit(qs(saved.egn), this);
    // The pattern limits typing to digits and to ten of them. It also accepts fewer, so a short or
    // empty number can be confirmed.
    Text5->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), Text5));
    Text6 = new QLineEdit(qs(saved.idCard), this);
    Text6->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), Text6));
    Text7 = new QLineEdit(qs(saved.issuer), this);
    Text2 = dateBox(this, saved.issued);
    // The order here is the order on screen, and it differs from the numbering of the fields.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Дата на декларацията", Text1}, {"Банка", Text3}, {"Приносител", Combo1}, {"Длъжност", Text4},
        {"ЕГН", Text5},                  {"Лична карта", Text6}, {"Издадена от", Text7}, {"Дата издаване", Text2},
    };
    int row = 0;
    for (const auto& [label, w] : rows) {
        grid->addWidget(new QLabel(qs(label), this), row, 0);
        // The row moves on here, after both widgets of the line are placed, so that after the
        // eight lines, 0 to 7, the buttons land in row 8.
        grid->addWidget(w, row++, 1);
    }
    grid->addLayout(buttons(*this, btnOk, &btnCancel, "Край", "Отказ"), row, 0, 1, 2);
    // Choosing a bearer fills in that person's data.
    connect(Combo1, &QComboBox::activated, this, [this](int i) {
        // The box is editable, and Qt adds a name typed and entered by the user after the bearers.
        // Such an index lies past the end of m_bearers: the name is kept and the other fields stay
        // as they are.
        if (i < 0 || static_cast<std::size_t>(i) >= m_bearers.size())
            return;
        const BDecBearer& b = m_bearers[static_cast<std::size_t>(i)];
        Text4->setText(qs(b.position));
        Text5->setText(qs(b.egn));
        Text6->setText(qs(b.idCard));
        Text7->setText(qs(b.issuer));
        Text2->setDate(b.issued.isEmpty() ? EmptyDate
                                          : QDate(b.issued.year(), static_cast<int>(b.issued.month()),
                                                  static_cast<int>(b.issued.day())));
    });
    connect(btnOk, &QPushButton::clicked, this, [this, firm] {
        // The data is saved on confirmation alone, before the dialog closes. The folder is
        // captured by value because the constructor's argument may be gone by then.
        confirmBDec(firm, data());
        lRet = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

BDecData BDecDialog::data() const
{
    // The values are matched to the fields of BDecData by position, so this order must follow the
    // order of its declaration. The declaration's own date is not among them: it starts as today
    // each time and is read separately.
    return {textOf(Text3), Combo1->currentText().toStdString(), textOf(Text4), textOf(Text5), textOf(Text6),
            textOf(Text7), dateOf(Text2)};
}

Date BDecDialog::declarationDate() const
{
    return dateOf(Text1);
}

// --- frmOldBol -----------------------------------------------------------------

OldBolDialog::OldBolDialog(QWidget* parent) : QDialog(parent)
{
    modalFrame(*this, "Изберете кои болнични искате да разпечатвате");
    auto* v = new QVBoxLayout(this);
    Option1 = new QRadioButton(qs("Болнични възникнали през текущия месец"), this);
    Option2 = new QRadioButton(qs("Болнични които продължават от предходен месец"), this);
    Option1->setChecked(true);
    v->addWidget(Option1);
    v->addWidget(Option2);
    v->addLayout(buttons(*this, btnOk, &btnCancel, "Край", "Отказ"));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // Old carries the choice out of the dialog: 1 for sick notes that arose this month, 2 for
        // those continued from an earlier one, and 0 when the user cancels.
        Old = Option2->isChecked() ? 2 : 1;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        Old = 0;
        reject();
    });
}

// --- frmSpis -------------------------------------------------------------------

SpisDialog::SpisDialog(QWidget* parent) : QDialog(parent)
{
    modalFrame(*this, "Избор на колоните на справката и подреждането им");
    auto* v = new QVBoxLayout(this);
    auto* h = new QHBoxLayout;
    List1 = new QListWidget(this);
    List2 = new QListWidget(this);
    for (QListWidget* l : {List1, List2})
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* column = new QVBoxLayout;
    // The buttons change m_core and never the list widgets. As refresh() redraws both lists from
    // m_core in its order, a row number in a widget is also the position in the core's list.
    const std::pair<const char*, std::function<void()>> actions[] = {
        {">>", [this] { m_core.allTo(); }},
        {">", [this] { m_core.moveTo(selectedRows(List1)); }},
        {"<", [this] { m_core.moveBack(selectedRows(List2)); }},
        {"<<", [this] { m_core.allBack(); }},
    };
    column->addStretch();
    for (const auto& [text, action] : actions) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        moves.push_back(b);
        column->addWidget(b);
        // The action is captured by copy, because the array it comes from ends with the
        // constructor.
        connect(b, &QPushButton::clicked, this, [this, action] {
            action();
            refresh();
        });
    }
    column->addStretch();
    // A double click works like the arrow button and moves every selected row, which may be more
    // than the one clicked.
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] {
        m_core.moveTo(selectedRows(List1));
        refresh();
    });
    connect(List2, &QListWidget::itemDoubleClicked, this, [this] {
        m_core.moveBack(selectedRows(List2));
        refresh();
    });
    h->addWidget(List1);
    h->addLayout(column);
    h->addWidget(List2);
    v->addLayout(h);
    v->addLayout(buttons(*this, btnOk, &btnCancel, "Край", "Отказ"));
    confirmSetsResult(*this, btnOk, btnCancel, lRet);
    refresh();
}

void SpisDialog::refresh()
{
    auto show = [](QListWidget* l, const std::vector<SpisColumn>& columns) {
        // Clearing deletes the old items, so the selection is lost after each move. The new items
        // belong to the list they are created in.
        l->clear();
        for (const SpisColumn& c : columns) {
            auto* item = new QListWidgetItem(qs(c.caption), l);
            item->setData(Qt::UserRole, qs(c.expressions)); // the hidden second column
        }
    };
    show(List1, m_core.List1);
    show(List2, m_core.List2);
}

// --- frmDodGod -----------------------------------------------------------------

YearDialog::YearDialog(const std::vector<int>& years, const std::vector<Leaver>& leavers,
                       const std::vector<std::string>& variants, Mode mode, QWidget* parent)
    : QDialog(parent)
{
    modalFrame(*this, "Избор на година");
    auto* grid = new QGridLayout(this);
    Combo1 = new QComboBox(this);
    for (const int y : years)
        Combo1->addItem(QString::number(y), y);
    // No year is preselected, so year() returns nothing until the user picks one; a caller must be
    // ready for that even after a confirmation.
    Combo1->setCurrentIndex(-1);
    Combo2 = new QComboBox(this);
    fillLeavers(Combo2, leavers);
    Combo3 = new QComboBox(this);
    fillVariants(Combo3, variants);
    auto* leaverLabel = new QLabel(qs("ЕГН за напуснали:"), this);
    auto* variantLabel = new QLabel(qs("Вид документ:"), this);
    auto* group = new QGroupBox(this);
    auto* gv = new QVBoxLayout(group);
    Option1 = new QRadioButton(qs("Годишен отчет"), group);
    Option2 = new QRadioButton(qs("Структура на заплатите"), group);
    Option1->setChecked(true);
    gv->addWidget(Option1);
    gv->addWidget(Option2);
    grid->addWidget(new QLabel(qs("Година:"), this), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(leaverLabel, 1, 0);
    grid->addWidget(Combo2, 1, 1);
    grid->addWidget(variantLabel, 2, 0);
    grid->addWidget(Combo3, 2, 1);
    grid->addWidget(group, 3, 0, 1, 2);
    // All widgets are created in both modes and the mode decides only which are seen, so the
    // accessors work either way. Statistics shows the two options; the other mode shows the
    // leavers, and the variants if there are some.
    const bool statistics = mode == Mode::Statistics;
    group->setVisible(statistics);
    leaverLabel->setVisible(!statistics);
    Combo2->setVisible(!statistics);
    variantLabel->setVisible(!statistics && !variants.empty());
    Combo3->setVisible(!statistics && !variants.empty());
    grid->addLayout(buttons(*this, btnOk, &btnCancel, "К Р А Й", "О Т К А З"), 4, 0, 1, 2);
    confirmSetsResult(*this, btnOk, btnCancel, lRet);
}

std::optional<int> YearDialog::year() const
{
    if (Combo1->currentIndex() < 0)
        return std::nullopt;
    return Combo1->currentData().toInt();
}

std::string YearDialog::leaver() const
{
    return leaverOf(Combo2);
}

std::string YearDialog::variant() const
{
    return Combo3->currentText().toStdString();
}

int YearDialog::option() const
{
    // Outside the statistics mode the options are hidden and the first stays checked, so the
    // result is 1.
    return Option2->isChecked() ? 2 : 1;
}

// --- frmSrokGr -----------------------------------------------------------------

SrokGrDialog::SrokGrDialog(const SrokGr& defaults, const std::vector<std::string>& variants, QWidget* parent)
    : QDialog(parent)
{
    modalFrame(*this, defaults.caption);
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(qs("от:"), this);
    Label2 = new QLabel(qs("до:"), this);
    Text1 = dateBox(this, defaults.from);
    Text2 = dateBox(this, defaults.to);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(Text2, 0, 3);
    // Hidden date boxes still hold the defaults, so from() and to() give a usable period even when
    // the user is not asked for one.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Text1, Text2})
        w->setVisible(defaults.periodShown);
    Check1 = new QCheckBox(qs("Самоосигуряващ се"), this);
    Check2 = new QCheckBox(qs("Пенсионер"), this);
    Check1->setChecked(defaults.selfInsured);
    Check2->setChecked(defaults.pensioner);
    grid->addWidget(Check1, 1, 0, 1, 4);
    grid->addWidget(Check2, 2, 0, 1, 4);
    Combo1 = new QComboBox(this);
    fillVariants(Combo1, variants);
    grid->addWidget(new QLabel(qs("Вид документ:"), this), 3, 0);
    grid->addWidget(Combo1, 3, 1, 1, 3);
    // There is no cancel button here and no result flag; the confirm button just accepts.
    grid->addLayout(buttons(*this, btnOk, nullptr, "Край", nullptr), 4, 0, 1, 4);
    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
}

Date SrokGrDialog::from() const
{
    return dateOf(Text1);
}

Date SrokGrDialog::to() const
{
    return dateOf(Text2);
}

// --- frmXroGr ------------------------------------------------------------------

XroGrDialog::XroGrDialog(const XroGr& defaults, QWidget* parent) : QDialog(parent)
{
    modalFrame(*this, "Въведете период на справката");
    auto* grid = new QGridLayout(this);
    Text1 = dateBox(this, defaults.from);
    Text2 = dateBox(this, defaults.to);
    grid->addWidget(new QLabel(qs("Период от:"), this), 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(new QLabel(qs("до:"), this), 0, 2);
    grid->addWidget(Text2, 0, 3);
    Check1 = new QCheckBox(qs("Включва договорите за управление и контрол"), this);
    Check2 = new QCheckBox(qs("Справка само за избраното лице"), this);
    Check1->setChecked(defaults.management);
    Check2->setChecked(defaults.onlyPerson);
    // When the choice is locked the box still shows its default, and that default is what is read
    // back.
    Check2->setEnabled(defaults.onlyPersonEnabled);
    grid->addWidget(Check1, 1, 0, 1, 4);
    grid->addWidget(Check2, 2, 0, 1, 4);
    grid->addLayout(buttons(*this, btnOk, &btnCancel, "Край", "Отказ"), 3, 0, 1, 4);
    confirmSetsResult(*this, btnOk, btnCancel, lRet);
}

Date XroGrDialog::from() const
{
    return dateOf(Text1);
}

Date XroGrDialog::to() const
{
    return dateOf(Text2);
}

// --- makers and placement --------------------------------------------------------

std::unique_ptr<Otp19Dialog> makeOtp19Dialog(const frame::ZFormc& z, QWidget* parent)
{
    // Without an open session the current year of the clock takes the place of the session's year.
    const int year = z.oOb ? z.oOb->CurGod : Date::today().year();
    return std::make_unique<Otp19Dialog>(registerYears(firmCursor(z, "NachOtp")), year, parent);
}

SrokGr srokGrDefaults(const frame::ZFormc& z)
{
    // The session's oOb is needed here and is dereferenced unchecked, while oSm may be absent: the
    // flag is then false and the rate 0.0.
    const frame::ZPbl& o = *z.oOb;
    const bool d55 = z.oSm && z.oSm->Item_Aku(" 55") > 0;
    // The namespace is spelled out because the function of the same name in ui would otherwise
    // hide the one meant.
    return reports::srokGrDefaults(o.BegDat, o.EndDat, o.CurGod, d55, z.oSm ? z.oSm->ProcFrz : 0.0);
}

XroGr xroGrDefaults(const frame::ZFormc& z, bool personSelected)
{
    return reports::xroGrDefaults(z.oOb->BegGod, z.oOb->EndGod, personSelected);
}

int execPlaced(QDialog& d)
{
    if (const QWidget* parent = d.parentWidget()) {
        const QWidget& main = *parent->window();
        // Looks at the window's direct children only, whatever their name, so a toolbar inside a
        // nested panel is not taken for the main one.
        const auto* bar = main.findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
        // A hidden toolbar counts as height 0. A dialog without a parent skips this step and is
        // left to Qt's own placement.
        frame::ui::placeDialog(d, main, bar && bar->isVisible() ? bar->height() : 0);
    }
    return d.exec();
}

void placeCriteriaDialog(QDialog& d, const QWidget& window, const QWidget* toolbar)
{
    const QRect area = window.geometry();
    // Without a toolbar the window's lower edge is used. QRect's bottom() is one less than top
    // plus height, hence the 1: for a top of 100 and a height of 600 it is 699, and the edge is
    // 700.
    const int toolbarTop = toolbar ? toolbar->mapToGlobal(QPoint(0, 0)).y() : area.bottom() + 1;
    // Takes the larger value in each direction: a hint of 300 x 200 and a size of 400 x 150 give
    // 400 x 200.
    const QSize size = d.sizeHint().expandedTo(d.size());
    const auto [x, y] = criteriaPlacement({area.x(), area.y(), area.width(), area.height()}, toolbarTop,
                                          size.width(), size.height());
    d.move(x, y);
}

} // namespace kb::reports::ui
