/*
 * Shows a SaveForm core in a modal dialog. Widgets hand their input to the core, and showState
 * then copies folder, name, list, sort order and selection back, so the core's state decides what
 * is seen. The list model reads the core's rows directly, and the progress bar object is lent to
 * the core from the constructor until the destructor. Func_Saving builds the core for one job and
 * gives runSaveJob a callback that runs the dialog.
 */
#include "monthcycle/ui/my_save_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kb::monthcycle::ui {

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int ArxListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so Qt expects 0 for
    // it.
    return parent.isValid() ? 0 : static_cast<int>(m_form.rows().size());
}

int ArxListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ArxListModel::data(const QModelIndex& index, int role) const
{
    // An index may be older than the last change of the core's rows, so the row is checked against
    // the present count before it is used.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ArxRow& r = m_form.rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return qs(r.flname);
        case 1: return QString::number(static_cast<qulonglong>(r.flsize));
        case 2: return qs(r.fldate.toText());
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ArxListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return {};
    static const char* const captions[] = {"Наименование", "Размер", "Дата"};
    return QString::fromUtf8(captions[section]);
}

void ArxListModel::refresh()
{
    // A reset drops the view's current row and selection, which is why showState selects the row
    // again after calling this.
    beginResetModel();
    endResetModel();
}

KivroProgress::KivroProgress(QProgressBar* bar) : m_bar(bar)
{
    // The timer is a member, so the connection ends with this object and the captured pointer
    // cannot outlive it. A tick that finds step 0 stops the timer without moving the bar.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_step == 0) {
            m_timer.stop();
            return;
        }
        setBarValue(m_value + m_step);
    });
}

void KivroProgress::setBarValue(double value)
{
    // Running past the end starts the bar again: 95 with a step of 10 gives 105, which becomes 0.
    // The fraction is kept here and cut only for the display, so three advances of 0.5 from 0 add
    // up to 1.5 and show as 1.
    m_value = value < 0 || value > 100 ? 0 : value;
    m_bar->setValue(static_cast<int>(m_value));
}

void KivroProgress::start()
{
    setBarValue(0);
    m_bar->show();
    m_bar->raise();
}

void KivroProgress::advance(double percent)
{
    setBarValue(m_value + percent);
}

void KivroProgress::pace(long step, long intervalMs)
{
    m_step = static_cast<double>(step);
    // QTimer takes an int, while long can be wider; the cap keeps the cast in range. Starting a
    // running timer restarts it with the new interval, and the bar first moves after one full
    // interval.
    m_timer.start(static_cast<int>(std::min<long>(intervalMs, 1'000'000'000)));
}

void KivroProgress::finish(bool done)
{
    m_timer.stop();
    m_step = 0;
    // Without done the value stays where it was; the bar is hidden in both cases.
    if (done)
        setBarValue(100);
    m_bar->hide();
}

MySaveForm::MySaveForm(SaveForm& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setObjectName("My_SaveForm");
    setWindowTitle(qs(form.caption()));
    setModal(true);

    m_heading = new QLabel(qs(form.heading()), this);
    m_dir = new QLineEdit(this);
    m_dir->setObjectName("v_Dir");
    m_dir->setEnabled(form.folderEditable());
    m_dir->installEventFilter(this);
    m_folderButton = new QPushButton("...", this);
    m_folderButton->setObjectName("Folder_Button");
    m_folderButton->setEnabled(form.folderEditable());
    m_file = new QLineEdit(this);
    m_file->setObjectName("v_File");
    // The name is read-only until a double click opens it in eventFilter, and the end of editing
    // locks it again.
    m_file->setReadOnly(true);
    m_file->setEnabled(!form.restoreMode());
    m_file->installEventFilter(this);

    m_model = new ArxListModel(form, this);
    m_list = new QTableView(this);
    m_list->setObjectName("ListArx");
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSectionsClickable(true);

    m_act = new QPushButton(qs(form.actionCaption()), this);
    m_act->setObjectName("Act_Button");
    m_close = new QPushButton(QString::fromUtf8("Затвори"), this);
    m_close->setObjectName("Close_Button");
    m_mail = new QPushButton(QString::fromUtf8("Изпрати"), this);
    m_mail->setObjectName("eMail_Button");
    m_mail->setVisible(form.mailButtonShown());

    m_bar = new QProgressBar(this);
    m_bar->setObjectName("Kivro_ProgresBar");
    m_bar->setRange(0, 100);
    m_bar->hide();
    m_progress = std::make_unique<KivroProgress>(m_bar);
    // The core holds a plain pointer to an object this window owns, so the destructor has to take
    // it back.
    m_form.setProgress(m_progress.get());

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_heading);
    folderRow->addWidget(m_dir, 1);
    folderRow->addWidget(m_folderButton);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("My_CommandButtons");
    buttons->addWidget(m_act);
    buttons->addWidget(m_mail);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(m_file);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    resize(560, 380);

    // Header sections count from 0 and the core's columns from 1: a click on the size header,
    // section 1, sorts by column 2. showState subtracts the 1 again for the sort arrow.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { sortBy(s + 1); });
    connect(m_list, &QTableView::clicked, this, [this](const QModelIndex& i) {
        m_form.select(static_cast<std::size_t>(i.row()));
        showState();
    });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // Mailing works on the core's selection, so the row is chosen there first.
        m_form.select(static_cast<std::size_t>(i.row()));
        m_form.mailSelected();
    });
    connect(m_dir, &QLineEdit::editingFinished, this, &MySaveForm::leaveFolderBox);
    connect(m_folderButton, &QPushButton::clicked, this, [this] {
        m_form.chooseFolder();
        showState();
    });
    connect(m_file, &QLineEdit::editingFinished, this, [this] {
        m_form.setNameText(m_file->text().toStdString());
        m_file->setReadOnly(true);
        showState();
    });
    connect(m_act, &QPushButton::clicked, this, &MySaveForm::act);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_mail, &QPushButton::clicked, this, [this] { m_form.mailSelected(); });
    showState();
}

MySaveForm::~MySaveForm()
{
    // The core can outlive the window, as it does in Func_Saving. This body runs before m_progress
    // is destroyed, so the core is never left with a dangling pointer.
    m_form.setProgress(nullptr);
}

bool MySaveForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // An event filter runs before the widget's own handling of the enabled state, so the mode
        // is asked again here.
        if (watched == m_dir && m_form.folderEditable()) {
            m_form.chooseFolder();
            showState();
            return true;
        }
        if (watched == m_file && !m_form.restoreMode()) {
            m_file->setReadOnly(false);
            m_file->end(false);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MySaveForm::sortBy(int column)
{
    m_form.setListOrder(column);
    showState();
}

void MySaveForm::leaveFolderBox()
{
    // A refused folder sends the focus back to the box so that the user can correct it.
    if (!m_form.checkFolder(m_dir->text().toStdString()))
        m_dir->setFocus();
    showState();
}

void MySaveForm::act()
{
    // The box may hold text that no editingFinished has passed on, such as text set by program. In
    // restore mode the name is not taken from the box.
    if (!m_form.restoreMode())
        m_form.setNameText(m_file->text().toStdString());
    const bool close = m_form.act();
    // Refreshing before the close matters when the core keeps the window open: the list then shows
    // the result of the job.
    showState();
    if (close)
        accept();
}

void MySaveForm::showState()
{
    // setText emits no editingFinished and selectRow no clicked, so copying the state back does
    // not run the handlers again.
    m_dir->setText(qs(m_form.folderText()));
    m_file->setText(qs(m_form.nameText()));
    m_model->refresh();
    m_list->horizontalHeader()->setSortIndicator(m_form.listOrder() - 1,
                                                 m_form.descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (const auto sel = m_form.selected())
        m_list->selectRow(static_cast<int>(*sel));
}

SaveResult Func_Saving(const SaveJob& job, const ArchiveEnv& env, SaveForm::Services services, QWidget* parent)
{
    SaveForm form(job, env, services);
    // The dialog exists only inside the callback, while the core lives through the whole of
    // runSaveJob and can still be read after the window is gone.
    return runSaveJob(form, [parent](SaveForm& f) {
        MySaveForm window(f, parent);
        window.exec();
    });
}

} // namespace kb::monthcycle::ui
