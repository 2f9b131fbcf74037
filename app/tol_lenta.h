#pragma once

// The main window's toolbar TBar, docked at the bottom: the calendar, the
// firm chooser (only when the registry held more than one firm when the
// toolbar was made), the firm folder, help (only when the help site
// answered), the drag-and-drop mode of the tree and the person search. While
// a modal dialog is open the main window turns the calendar, firm,
// drag-and-drop and search buttons off (ChangeTool); while a report preview
// is open their clicks do nothing.

#include <QPointer>
#include <QToolBar>
#include <memory>

#include "calendar/ui/frm_kalen.h"

class QToolButton;

namespace kb::frame {
class Prompter;
}

namespace kb::app {

// What the toolbar asks of the main window.
class ToolbarHost {
public:
    virtual ~ToolbarHost() = default;
    virtual bool reportPreviewOpen() const = 0; // lActivRep
    // The firm button: guard the pages, then show the firm chooser.
    virtual void chooseFirm() = 0;
    // Opens the file explorer on the open firm's folder.
    virtual void openFirmFolder() = 0;
    virtual void help(int helpId) = 0;
    // The tree's drag-and-drop mode (it accepts drops and tracks the pointer).
    virtual bool dragMode() const = 0;
    virtual void setDragMode(bool on) = 0;
    // Shows the person search modally.
    virtual void searchPerson() = 0;
    // Where the date picker reads the open firm's calendars.
    virtual calendar::ui::PickerData& pickerData() = 0;
    virtual frame::Prompter& prompter() = 0;
};

class TolLenta final : public QToolBar {
    Q_OBJECT
public:
    // `host` is not owned and outlives the toolbar.
    TolLenta(ToolbarHost& host, bool withFirmButton, bool withHelpButton, QWidget* parent = nullptr);
    ~TolLenta() override;

    // Tool tips of the buttons.
    static constexpr const char* TipCalendar = "Календар с работни и почивни дни";
    static constexpr const char* TipFirm = "Смяна на фирмата";
    static constexpr const char* TipFolder = "Позициониране в папката на фирмата";
    static constexpr const char* TipHelp = "Описание на възможностите на продукта";
    static constexpr const char* TipDrag =
        "Режим за разместване на персонала по структурни звена с влачене и пускане";
    static constexpr const char* TipSearch = "Търсене на лице от персонала по въведена част от име или егн";
    static constexpr const char* FirmCaption = "Фирма";
    static constexpr const char* DragQuestion =
        "Може да имате проблеми, когато дисплея не е на максимална разделителна спосособност. Наистина ли "
        "желаете да включите режима за разместване на персонала по структурни звена с влачене и пускане?";

    // The buttons; ChFrm and bHlp are null when the toolbar has none.
    QToolButton* ppkk = nullptr;
    QToolButton* ChFrm = nullptr;
    QToolButton* bExp = nullptr;
    QToolButton* bHlp = nullptr;
    QToolButton* bDrag = nullptr;
    QToolButton* bSrc = nullptr;

    // ChangeTool: the buttons that start a dialog.
    void setDialogButtonsEnabled(bool enabled);

    // The toolbar's date picker, made at the first click of the calendar.
    calendar::ui::FrmKalen* picker() const { return m_picker; }

private:
    QToolButton* addButton(const char* name, const QIcon& icon, const QString& text, const char* tip);
    void calendarClicked();
    void dragClicked();

    ToolbarHost& m_host; // not owned
    QPointer<calendar::ui::FrmKalen> m_picker; // owned (a child window of the toolbar's window)
};

} // namespace kb::app
