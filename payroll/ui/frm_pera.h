#pragma once

// frmpera: the item editor through which one accrual or deduction line of the
// person's month is added or changed. It lists the firm's kinds, builds its
// labels and controls from the field descriptors of the chosen kind, fills
// them with initial or stored values and lets the fields' stored expressions
// work on them. It writes nothing into the month: the pay-sheet page reads
// the chosen kind (Combo1's ListItemID) and the controls' values back after
// the modal show.
//
// While open it is zFormc.oVh for stored expressions: Vid, Mode, Item,
// NewIzch, KlDt, MarkGr, Combo1 (ListItemID) and every built control by its
// name, each with Value (and Enabled, Visible).

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/ui/entry_controls.h"
#include "data/expr/object.h"
#include "data/value.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kb::calendar::ui {
class FirmPickerData;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll::ui {

namespace Internal {
// The member table lives before the object that points to it.
struct EditorTable {
    expr::Members table;
};
} // namespace Internal

class FrmPera final : public QDialog,
                      public frame::ui::EntryForm,
                      private Internal::EditorTable,
                      public expr::Object {
    Q_OBJECT
public:
    // `changeTool` switches the toolbar's dialog buttons (may be empty).
    FrmPera(frame::ZFormc& z, std::function<void(bool)> changeTool, QWidget* parent = nullptr);
    ~FrmPera() override;

    // Set by the caller before Show.
    int Vid = 0;  // 0 accrual, 1 deduction
    int Mode = 0; // 0 add, 1 change
    int Item = 0; // the line changed (from 1); 0 adding
    // The paired deduction offered after an accrual (the main window's
    // AddNachUdr and AddKod).
    bool addNachUdr = false;
    std::string addKod;

    bool MarkGr = false;
    bool NewIzch = false;
    std::string klDt;

    // Builds the kind list, the caption and, when the kind is known, the
    // fields; then shows the dialog modal. Returns NewIzch.
    bool Show();
    // Builds the fields of the kind selected in Combo1.
    void AddCtrl();

    // The kind index (from 1) of Combo1's selection; 0 when none.
    int listItemId() const;
    // The value of a built control by name; nothing when there is none.
    std::optional<data::Value> controlValue(std::string_view name) const;
    void setControlValue(std::string_view name, const data::Value& value);
    QWidget* control(std::string_view name) const;

    // EntryForm
    void runEntryExpression(std::string_view text) override;
    std::string* KlDt() override { return &klDt; }
    frame::Prompter* entryPrompter() override;

    QComboBox* Combo1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr; // help
    QPushButton* btnOk = nullptr;    // "Край"
    QPushButton* btnCancel = nullptr; // "Отказ"
    QWidget* pKal = nullptr;
    QWidget* helpBox = nullptr;

    // "Край" and "Отказ" (Esc and the window's closing act as "Отказ").
    void ok();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        std::size_t descriptor = 0;
        std::string code;
        QWidget* label = nullptr;
        QWidget* control = nullptr;
    };

    void kindChosen(int row);
    void help();
    void grow();
    void selectKind(int kindIndex);
    std::optional<data::Value> evaluate(std::string_view text);
    // The message when the value of a field does not fit its stored width.
    std::string checkField(const Field& f) const;
    const Field* fieldOf(const QWidget* control) const;
    void addControlMember(const std::string& name, QWidget* widget);

    frame::ZFormc* m_z;
    std::function<void(bool)> m_changeTool;
    std::unique_ptr<calendar::ui::FirmPickerData> m_pickerData;
    std::unique_ptr<frame::ui::EntryExpressions> m_run;
    std::vector<Field> m_fields;
    std::vector<std::unique_ptr<expr::Object>> m_objects;
    std::string m_grDogN, m_grSkaN; // as they were before a kind was chosen
    bool m_built = false; // the kind is fixed and its fields built
    bool m_okPass = false;
    bool m_toolOff = false;
};

} // namespace kb::payroll::ui
