#pragma once

// My_SaveForm: the window of an archive or restore job over the form's core
// (monthcycle/save_form.h): folder box and button, name box, the list of
// archives with its three sortable headers, the action, close and mail
// buttons and the progress bar with its timer.

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>

#include "monthcycle/save_form.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace kb::monthcycle::ui {

// curListArx as a table: name, size, date.
class ArxListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ArxListModel(const SaveForm& form, QObject* parent = nullptr) : QAbstractTableModel(parent), m_form(form) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void refresh();

private:
    const SaveForm& m_form; // not owned
};

// Kivro_ProgresBar with its timer KvrTimer.
class KivroProgress final : public ArchiveProgress {
public:
    explicit KivroProgress(QProgressBar* bar);
    void start() override;
    void advance(double percent) override;
    void pace(long step, long intervalMs) override;
    void finish(bool done) override;
    // BarValue: a value outside 0..100 is taken as 0.
    void setBarValue(double value);
    double barValue() const { return m_value; }
    QTimer& timer() { return m_timer; }

private:
    QProgressBar* m_bar; // not owned
    QTimer m_timer;
    double m_value = 0;
    double m_step = 0;
};

class MySaveForm final : public QDialog {
    Q_OBJECT
public:
    MySaveForm(SaveForm& form, QWidget* parent = nullptr);
    ~MySaveForm() override;

    // The controls, by their names in the system.
    QLineEdit* v_Dir() const { return m_dir; }
    QLineEdit* v_File() const { return m_file; }
    QPushButton* Act_Button() const { return m_act; }
    QPushButton* Close_Button() const { return m_close; }
    QPushButton* eMail_Button() const { return m_mail; }
    QPushButton* Folder_Button() const { return m_folderButton; }
    QTableView* ListArx() const { return m_list; }
    ArxListModel* listModel() const { return m_model; }

    // A header click: sorts by that column (1 name, 2 size, 3 date).
    void sortBy(int column);
    // Leaving the folder box with its text.
    void leaveFolderBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void act();

    SaveForm& m_form; // not owned
    QLabel* m_heading = nullptr;
    QLineEdit* m_dir = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_folderButton = nullptr;
    QPushButton* m_act = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_mail = nullptr;
    QTableView* m_list = nullptr;
    ArxListModel* m_model = nullptr;
    QProgressBar* m_bar = nullptr;
    std::unique_ptr<KivroProgress> m_progress;
};

// Func_Saving in the desktop program: the form shown modally over `parent`.
SaveResult Func_Saving(const SaveJob& job, const ArchiveEnv& env, SaveForm::Services services, QWidget* parent);

} // namespace kb::monthcycle::ui
