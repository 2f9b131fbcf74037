/*
 * Drives an editor of positions from its widgets' signals, with PositionsList holding the data and
 * the widgets only showing it. Clicking a row loads it into locked boxes; Add or Edit unlocks
 * them, and each text change decides again whether Save is on. Saving hands the texts to the list,
 * refills the rows and loads the current one back into the boxes. mode and m_editFrom carry to
 * save() what is being saved, so the button and row handlers must set them first.
 */
#include "personnel/ui/frm_add_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "personnel/ui/command_row.h"
#include "frame/zformc.h"
#include "platform/typed_input.h"

namespace kb::personnel::ui {

namespace {
QString u(const char* s)
{
    return QString::fromUtf8(s);
}
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

// The combo lists are filled before any signal is connected, so filling them runs no handler. z is
// kept by pointer and must outlive the dialog.
frmAddDlg::frmAddDlg(frame::ZFormc& z, QWidget* parent) : QDialog(parent), m_z(&z), m_list(z)
{
    setWindowTitle(u(Caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    List1 = new QTreeWidget(this);
    List1->setObjectName("List1");
    List1->setColumnCount(3);
    List1->setHeaderHidden(true);
    List1->setRootIsDecorated(false);
    List1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(List1);
    auto* grid = new QGridLayout;
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setEditable(true);
    // codeChanged looks a code up only at exactly this length, so the two limits must change
    // together.
    Combo1->lineEdit()->setMaxLength(8);
    Combo2 = new QComboBox(this);
    Combo2->setObjectName("Combo2");
    Combo2->setEditable(true);
    Combo2->lineEdit()->setMaxLength(60);
    Text3 = new QLineEdit(this);
    Text3->setObjectName("Text3");
    Text3->setInputMask("99.99");
    grid->addWidget(new QLabel(u("Код:"), this), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(new QLabel(u("Наименование:"), this), 0, 2);
    grid->addWidget(Combo2, 0, 3);
    grid->addWidget(new QLabel(u("Часа"), this), 0, 4);
    grid->addWidget(Text3, 0, 5);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    // The indexes below follow the order of these captions; a caption put in the middle shifts the
    // ones after it.
    const auto row = commandRow(*this, *layout, {"Добавяне", "Корекция", "Изтриване", "Запис", "Край"});
    btnAdd = row[0];
    btnEdit = row[1];
    btnDelete = row[2];
    btnSave = row[3];
    btnEnd = row[4];
    resize(760, 420);

    // Both lists carry the code as item data, so a name still leads to its code after the sort
    // below has moved it.
    for (const Position& p : m_list.classification()) {
        Combo1->addItem(qs(p.zdKod + "  " + p.zdIme), qs(p.zdKod));
        Combo2->addItem(qs(p.zdIme), qs(p.zdKod));
    }
    Combo2->model()->sort(0);

    connect(List1, &QTreeWidget::itemClicked, this, [this] { rowClicked(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        boxes(true);
        Text3->setText("08.00");
        Combo1->setEditText(QString());
        Combo2->setEditText(QString());
        m_editFrom.reset();
        mode = 0;
        Combo1->setFocus();
        btnSave->setEnabled(false);
    });
    // The boxes still hold the row that rowClicked loaded, and m_editFrom its code. Save stays off
    // until a text changes.
    connect(btnEdit, &QPushButton::clicked, this, [this] {
        boxes(true);
        mode = 1;
        Combo2->setFocus();
        btnSave->setEnabled(false);
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] { remove(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        m_list.end();
        accept();
    });
    // The list entry shows code and name together; the box must keep the code alone.
    connect(Combo1, &QComboBox::activated, this, [this](int i) {
        Combo1->setEditText(Combo1->itemData(i).toString());
    });
    connect(Combo1, &QComboBox::editTextChanged, this, [this](const QString& t) {
        codeChanged(t);
        updateSave();
    });
    connect(Combo1->lineEdit(), &QLineEdit::editingFinished, this, [this] { codeLeft(); });
    // Picking a name sets the code only in an addition; in an edit the code stays as it is.
    connect(Combo2, &QComboBox::activated, this, [this](int i) {
        if (mode == 0)
            Combo1->setEditText(Combo2->itemData(i).toString());
    });
    connect(Combo2, &QComboBox::editTextChanged, this, [this] { updateSave(); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { updateSave(); });

    fillList();
    boxes(false);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    btnSave->setEnabled(false);
}

// Refills the rows and makes the one with the given code current. setCurrentItem does not emit
// itemClicked, so a caller that also wants the boxes loaded must call rowClicked itself.
void frmAddDlg::fillList(const std::string& select)
{
    List1->clear();
    for (const Position& p : m_list.rows()) {
        auto* item = new QTreeWidgetItem(List1, {qs(p.zdKod), qs(p.zdIme), QString::number(p.zdChas, 'f', 2)});
        if (p.zdKod == select)
            List1->setCurrentItem(item);
    }
    List1->resizeColumnToContents(0);
}

void frmAddDlg::boxes(bool on)
{
    Combo1->setEnabled(on);
    Combo2->setEnabled(on);
    Text3->setEnabled(on);
}

// Brings boxes and buttons in line with the current row; save() and remove() call it too. With no
// current row it turns Edit and Delete off and leaves the boxes as they are.
void frmAddDlg::rowClicked()
{
    QTreeWidgetItem* item = List1->currentItem();
    btnEdit->setEnabled(item);
    btnDelete->setEnabled(item);
    if (!item)
        return;
    // m_filling keeps codeChanged from looking the code up while the boxes are half filled. The
    // hours are padded to fit the 99.99 mask: "8.00" becomes "08.00".
    m_filling = true;
    Text3->setText(item->text(2).rightJustified(5, '0'));
    Combo1->setEditText(item->text(0));
    Combo2->setEditText(item->text(1));
    m_filling = false;
    // The lookup may replace the name with the one from the classification, so the row's own name
    // is set again after it.
    codeChanged(item->text(0));
    Combo2->setEditText(item->text(1));
    m_editFrom = item->text(0).toStdString();
    boxes(false);
    btnSave->setEnabled(false);
}

// Save needs a code, a name, hours above zero and unlocked boxes; "00.00" keeps it off.
void frmAddDlg::updateSave()
{
    const auto hours = typed::parseAmount(Text3->text().toStdString(), 2);
    btnSave->setEnabled(!Combo1->currentText().trimmed().isEmpty() && !Combo2->currentText().trimmed().isEmpty() &&
                        hours && *hours > 0 && Combo1->isEnabled());
}

void frmAddDlg::codeChanged(const QString& code)
{
    if (m_filling || code.trimmed().size() != 8)
        return;
    try {
        if (const auto name = m_list.nkpName(code.trimmed().toStdString()))
            Combo2->setEditText(qs(*name));
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop);
    }
}

// When the code left in the box belongs to a listed position, its name and hours replace the typed
// ones and its row becomes current. The boxes stay unlocked, since rowClicked is not run.
void frmAddDlg::codeLeft()
{
    const std::string code = Combo1->currentText().trimmed().toStdString();
    for (const Position& p : m_list.rows())
        if (p.zdKod == code) {
            Combo2->setEditText(qs(p.zdIme));
            Text3->setText(QString::number(p.zdChas, 'f', 2).rightJustified(5, '0'));
            fillList(code);
        }
}

// Only an edit passes the code the row was loaded with, so a changed code can still be traced to
// its old position. Hours that do not parse are passed as 0.
void frmAddDlg::save()
{
    const std::string code = Combo1->currentText().trimmed().toStdString();
    try {
        if (m_list.save(mode == 1 ? m_editFrom : std::nullopt, code, Combo2->currentText().toStdString(),
                        typed::parseAmount(Text3->text().toStdString(), 2).value_or(0.0)))
            fillList(code);
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop);
        // After a failure the rows are read again and none is selected, so rowClicked leaves the
        // typed texts in the boxes.
        m_list.reload();
        fillList();
    }
    rowClicked();
    btnSave->setEnabled(false);
}

void frmAddDlg::remove()
{
    QTreeWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    try {
        m_list.remove(item->text(0).toStdString());
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop);
    }
    // Refilled after a failure too; with no row current, rowClicked then turns Edit and Delete
    // off.
    fillList();
    btnSave->setEnabled(false);
    rowClicked();
}

} // namespace kb::personnel::ui
