#pragma once

// ConKalen: the month calendar container's core. It shows one month of one
// calendar kind from the shared day map oKal as a grid of five week rows,
// turns days between working and rest while editing, and stores the month
// into zKalen. The widget in calendar/ui draws what this holds.
//
// Two hosts: the firm-data page (Prik false: only an existing row is
// replaced, the archived mark is cleared and persons with a full month are
// moved to the new working-day count) and the month closing's dialog (Prik
// true: the row is inserted or replaced and the dialog is to close).

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb::frame {
class ZFormc;
}

namespace kb::calendar {

// The seven lines shown after a calendar save on the firm-data page, joined
// by line breaks.
extern const std::string_view MsgCalendarSaved;
inline constexpr std::string_view MsgCalendarEditing = "Опитвате се да променяте системния календар!";
inline constexpr std::string_view MsgCalendarEditingHow = "Ако наистина се отказвате от операцията натиснете бутон Отказ.";

class ConKalen {
public:
    // The context outlives the container; its oKal must exist.
    explicit ConKalen(frame::ZFormc& zformc);

    std::string Kod; // C(2) the calendar kind shown
    int Mes = 1;     // the month shown
    bool Prik = false; // inside the month closing's dialog
    int Year = 2000;   // the year box (Text4)

    // What the last save stored (commandgroup1's ppKod and ppDni).
    std::string ppKod;
    int ppDni = 0;

    // With `reload` the month is loaded into oKal (an empty kind: the month's
    // lowest kind) and Kod takes the kind loaded; then the grid is drawn.
    void fillkal(int year, int month, std::string_view kind, bool reload);

    // The grid: day number (0 for none) of week row r (0..4), weekday c (0 = Monday).
    int dayAt(int row, int column) const { return m_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; }
    // Where day d (from 1) lies: {row, column}.
    static std::pair<int, int> cellOf(int day, int firstWeekday);
    bool isRest(int day) const; // bold: the day code is '000'
    int workingDays() const;    // Text1
    int restDays() const;       // Text2: BrDni - RabDni
    std::string monthName() const; // Text3

    // Turns a day between working and rest (a day outside the month does nothing).
    void chcolor(int day);

    // The calendar kinds of zNomKal: {znKod, znIme}, in table order.
    std::vector<std::pair<std::string, std::string>> kinds() const;
    // The kind list's interactive change.
    void chooseKind(std::string_view kind);

    bool editing() const { return m_editing; }
    // Enters or leaves editing without loading (the month closing's dialog
    // starts from its proposal and ends editing after the save).
    void EnDsBtn(bool editing) { m_editing = editing; }
    // Whether the month-closing button is enabled.
    bool closingEnabled() const;

    // "Промяна": editing from the stored month.
    void startEdit();
    // "Отказ": the stored month again, editing ends.
    void cancel();

    // What a save did.
    struct SaveOutcome {
        bool stored = false;        // a row was replaced or inserted
        bool closeDialog = false;   // inside the month closing: hide the dialog
        int movedRecords = 0;       // zMesIzm rows moved to the new count
        bool cursorRebuilt = false; // wzPerson rebuilt: the page puts the person back and refills the pay sheet
    };
    // "Запис".
    SaveOutcome save();

private:
    void draw();

    frame::ZFormc* m_z; // not owned
    std::array<std::array<int, 7>, 5> m_grid{};
    bool m_editing = false;
};

} // namespace kb::calendar
