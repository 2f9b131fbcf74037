#pragma once

// conkalen: the month calendar container as a widget over the core
// ConKalen: the kind list, five week rows of day buttons (rest days in
// bold), the counts, "Промяна" / "Запис" / "Отказ" and the month-closing
// button. The host reacts to editingChanged (it disables the tree, its other
// controls and the toolbar while editing) and to closingClicked.

#include <array>
#include <memory>

#include <QWidget>

#include "calendar/month_calendar.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::calendar::ui {

class MonthCalendarWidget final : public QWidget {
    Q_OBJECT
public:
    // The context outlives the widget.
    MonthCalendarWidget(frame::ZFormc& zformc, QWidget* parent = nullptr);

    ConKalen& core() { return m_core; } // owned

    // fillkal with the kind list refilled from zNomKal.
    void fillkal(int year, int month, const std::string& kind, bool reload);
    // Detaches the kind list before the firm's tables close.
    void detachKinds();
    // The month-closing button follows Prik of the parameters (and editing).
    void refreshClosing();

    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr; // working days
    QLineEdit* Text2 = nullptr; // rest days
    QLineEdit* Text3 = nullptr; // month name
    QLineEdit* Text4 = nullptr; // year
    QPushButton* btnChange = nullptr; // "Промяна"
    QPushButton* btnSave = nullptr;   // "Запис"
    QPushButton* btnCancel = nullptr; // "Отказ"
    QPushButton* Command1 = nullptr;  // "Приключване на месеца"
    QPushButton* dayButton(int row, int column) const
    {
        return m_days[static_cast<std::size_t>(row * 7 + column)];
    }

    // EnDsBtn: the buttons and week rows for editing or viewing.
    void EnDsBtn(bool editing);

signals:
    void editingChanged(bool editing);
    void saved(const ConKalen::SaveOutcome& outcome);
    void closingClicked();

private:
    void draw();
    void dayClicked(int index);
    void change();
    void cancel();
    void save();

    ConKalen m_core;
    frame::ZFormc* m_z; // not owned
    std::array<QPushButton*, 35> m_days{};
    bool m_filling = false;
};

} // namespace kb::calendar::ui
