#pragma once

// "Месечни изменения": the pay sheet of the employment selected in the tree.
// It shows the accrual and deduction lines of oSm with their totals, days,
// percentages and insurable incomes (SayIzch, as a listener of oSm), adds,
// changes and removes lines through the item editor (the Click of
// LblEditPer), offers the deductions that an accrual brings with it, starts
// the previous-month correction of an absence, and stores ("Запис") or
// reloads ("Отказ") the month.

#include <QAbstractTableModel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/ui/era_switches.h"
#include "frame/ui/page.h"
#include "payroll/child_aid.h"
#include "payroll/line.h"
#include "payroll/month_correction.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"

class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll::ui {

// One list of the sheet: the lines of Akn or Aku, as many rows as Broj_N or
// Broj_U; columns own code (hidden), name, base text, amount text.
class LinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    LinesModel(QString heading, QObject* parent = nullptr);
    // The lines and their count; null: no rows. `hints`: per line why it is
    // 0, shown as its tooltip (empty: none).
    void show(const std::vector<Line>* lines, int count, std::vector<QString> hints = {});
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A row that holds a line.
    bool holdsLine(int row) const;

private:
    QString m_heading;
    const std::vector<Line>* m_lines = nullptr;
    int m_count = 0;
    std::vector<QString> m_hints;
};

// What the main window does for the page.
struct PaySheetHooks {
    std::function<void(bool)> changeTool;  // the toolbar's dialog buttons
    std::function<void(bool)> treeEnabled; // the structure tree
    std::function<int()> toolbarHeight;
    // The personal-number check (ValEgn) of the co-insured dialog; empty: length only.
    std::function<bool(std::string_view)> valEgn;
    // The client's real-salary page: loaded with the sheet (true) or emptied with it.
    std::function<void(bool)> clientPage;
    // The benefit documents' form (from 2009), a higher layer's dialog: shown
    // through `run` (the page's modal showing), with the sheet's reload for
    // a booked previous-month correction; true when it added absences (Kor).
    std::function<bool(QWidget* parent, const std::function<void(QDialog&)>& run,
                       const std::function<void()>& reload)>
        benefitDocs;
};

// Column 4's text measured in the list's real font.
class FontMeasure final : public TextMeasure {
public:
    double width(std::string_view text, std::string_view font, double size) const override;
};

class PaySheetPage final : public QWidget,
                           public frame::ui::Page,
                           public PersonMonthListener,
                           public PaySheetHost {
    Q_OBJECT
public:
    explicit PaySheetPage(frame::ZFormc& z, QWidget* parent = nullptr);
    ~PaySheetPage() override;

    static constexpr const char* Caption = "Месечни изменения";

    void setHooks(PaySheetHooks hooks) { m_hooks = std::move(hooks); }

    // Page
    QWidget* widget() override { return this; }
    QString caption() const override { return QString::fromUtf8(Caption); }
    std::string unsavedMessage() const override;
    void firmSwitched() override { ClearP2(); }
    void selectionChanged(const frame::ui::PageSelection& selection) override;

    // What the main window reads and sets.
    QPushButton* btnSave = nullptr; // "Запис": enabled while the sheet holds changes
    QPushButton* button4 = nullptr; // the fourth sub-dialog button
    QWidget* employerFrame = nullptr;
    QWidget* employeeFrame = nullptr;
    // Why accruals of the month are 0 where the program knows it; hidden without.
    QLabel* hintLabel = nullptr;
    QLabel* employerLabel = nullptr;
    QLabel* employeeLabel = nullptr;
    bool saveEnabled() const;
    void applyEra(const frame::ui::EraSwitches& e);
    void showSplit(const QString& employer, const QString& employee, bool visible);

    // Loads and shows the month of the current row of wzPerson / empties the page.
    void FillFish(const QString& person = {});
    void ClearP2();
    // Writes the computed month to the page and enables its controls.
    void SayIzch();

    // The editing operation: side 0 accrual / 1 deduction, mode 0 add / 1
    // change, item the line changed (from 1), 0 adding.
    void LblEditPer(int nVid, int nMode, int nItem);
    void addAccrual();
    void addDeduction();
    void change(int side);
    void removeAccrual();
    void removeDeduction();
    void save();
    void cancel();
    // A sub-dialog button (0 to 3).
    void subDialog(int which);

    // The controls of the page.
    QTableView* LstNach = nullptr;
    QTableView* LstUdr = nullptr;
    std::array<QPushButton*, 3> CommandGroup1{}; // add, change, remove an accrual
    std::array<QPushButton*, 3> CommandGroup2{}; // the same for deductions
    std::array<QPushButton*, 2> CommandGroup3{}; // "Запис", "Отказ"
    std::array<QPushButton*, 4> CommandGroup4{}; // the sub-dialogs
    // TxtPrFRZ, TxtPrTZP, TxtPrOZM, TxtPrZD1, TxtPrZD2, TxtPrZZO, TxtPrPKB, TxtPrUPF, TxtPrGVRS
    std::array<QDoubleSpinBox*, 9> percentBoxes{};
    QLineEdit *TxtPrag = nullptr, *TxtRabDni = nullptr, *TxtOtrabDni = nullptr, *TxtNachisSt = nullptr,
              *TxtUdrSt = nullptr, *TxtOb = nullptr, *TxtPoluch = nullptr, *TxtKzoOB = nullptr, *TxtKzoBB = nullptr,
              *TxtKzoSR = nullptr, *TxtZzoOb = nullptr, *TxtZzoBB = nullptr, *TxtZzoMz = nullptr;
    LinesModel* accrualModel = nullptr;
    LinesModel* deductionModel = nullptr;

    // The working state of the additions.
    bool AddNachUdr = false;
    std::string AddKod, AddVid;
    PendingAbsence pending; // MOKod, MOOt, MODo

    // PaySheetHost
    SheetPercents boxes() const override;
    void reloaded() override;
    // PersonMonthListener
    void monthChanged(const ObstSum& month, MonthChange change) override;

private:
    void listen();
    void refreshLists();
    void refreshItemButtons();
    void selectRow(QTableView* list, int row);
    int selectedRow(const QTableView* list) const;
    void markUnsaved();
    // A line removed without correction: counts, lists, selection, computation.
    void dropLine(int side, int row);
    void compute();
    void percentLeft(int box);
    // The sub-dialogs: the toolbar off, placed, modal, the toolbar on again.
    void runDialog(QDialog& dialog);
    void sickBase();  // "База болнични"
    void leaveBase(); // "База отпуски"
    void childAid();  // "Помощи деца", before 2009
    void otherEmployers(); // "Др. работодат."
    void benefitDocs();    // "Обезщетения за НОИ", from 2009

    void enableSheet(bool on);
    double* percentOf(int box);

    frame::ZFormc* m_z;
    PaySheetHooks m_hooks;
    FontMeasure m_measure;
    // The store of the sheet shown: it keeps the contract counters as loaded.
    MonthStore& store();
    std::unique_ptr<MonthStore> m_store;
    // The month listened to; weak, since the context may go before the page.
    std::weak_ptr<ObstSum> m_listening;
    bool m_loading = false;
    std::optional<ChildAid> m_childAid; // the child-aid dialog's values, not yet saved
};

} // namespace kb::payroll::ui
