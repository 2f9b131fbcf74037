#pragma once

// Kalen (oKal): one calendar month as a map of day codes. Loaded from a
// stored calendar it tells working from rest days; narrowed to an employment
// and overlaid with the person's absence lines it tells, day by day, whether
// the person worked, rested, was outside the employment or absent under which
// item. There is one instance for the program; whoever loads it last decides
// what it holds.
//
// Day codes (aKal): '001' a working day inside the employment not covered by
// an absence, '000' a rest day or a day outside the employment, the own code
// of an absence kind on a working day it covers, '00#' a day of a period
// entered by days.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_store.h"
#include "calendar/calendar_types.h"
#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::calendar {

// Texts of the absence checks, as the user sees them.
inline constexpr std::string_view MsgDayTaken = "През този ден на лицето е въведено друго отсъствие.";
inline constexpr std::string_view MsgPeriodOverlaps = "Зададения период на отсъствието припокрива друго отсъствие.";
inline constexpr std::string_view MsgToBeforeFrom = "Въведената дата е по малка от началната!";
inline constexpr std::string_view AskAfterLeaving =
    "Въвеждате крайна дата, която е след датата на напускане. Ще продължите ли?";
inline constexpr std::string_view AskOver15 =
    "Опитвате се да въведете повече от 15 дни болнични за сметка на работодателя през годината. Ще продължите ли?";
inline constexpr std::string_view AskNoEmployer15 =
    "Опитвате се да въведете обезщетение за сметка на ДОО при условие, че лицето не е набрало 15 дни за "
    "сметка на работодателя. Ще продължите ли?";
inline constexpr std::string_view AskNoEmployerLine =
    "Опитвате се да въведете обезщетение за сметка на ДОО при условие, че на лицето не сте въвели болничен от "
    "работодателя. Ще продължите ли?";
// "Опитвате се да въведете повече от " / "по-малко от " + N + " работни дни за сметка на работодателя. Ще продължите ли?"
std::string askEmployerDays(bool more, int n);

// What the period check of the item editor needs besides the day map.
struct AbsenceCheck {
    FirmPeriod period;                // CurGod, CurMes, BegDat, EndDat
    const AccrualKind* kind = nullptr; // the kind chosen in the editor
    int mode = 0;                     // 0 adding, 1 correcting
    int item = 0;                     // the line being corrected, from 1; 0 when adding
    std::vector<AccrualLine> lines;   // the accrual lines of the person-month
    const AccrualKinds* kinds = nullptr;
    double bolOtrab = 0;       // employer-paid sick days of the year so far
    Date leavingDate;          // zpDataNap
    std::string calendarKind;  // zpKod_Kal
    std::string insuredKind;   // zpVidOsig
    // Working days between two dates by a calendar kind (FRDnNoKal).
    std::function<int(const Date&, const Date&, std::string_view)> workingDays;
};

class Kalen {
public:
    // The loaded month.
    std::string God;    // C(4)
    std::string Mes;    // C(2), right-aligned
    std::string Kod;    // C(2)
    std::string VidDen; // the trimmed day string
    int RabDni = 0;     // working days as stored
    int BrDni = 0;      // days of the month
    Date BegDate;
    Date EndDate;
    std::vector<std::string> aKal{std::string()};
    // Periods of the period-days kind: first and last day within the month.
    std::array<std::array<int, 2>, 31> aV11{};
    int nV11_Per = 0;
    bool lRet = true;

    // Clears every member and takes the snapshot of the stored calendars
    // (kept ordered by God, Mes, Kod).
    void Init(std::vector<CalendarRow> calendars);
    void Init(const std::filesystem::path& firmFolder) { Init(readCalendars(firmFolder)); }
    const std::vector<CalendarRow>& crKal() const { return m_crKal; }

    // Loads the first stored month whose year + month + kind begins with the
    // key (year 4, month 2 right-aligned, kind 2 or nothing for the month's
    // lowest kind). False when the snapshot has no such month: the map is
    // then empty (no days) for the key's month.
    bool FillKal(std::string_view key);

    // The map limited to the employment (hire and leaving date, either may be empty).
    void InitLKal(const Date& hire, const Date& leaving);
    // Calendar digits for the days from..to (an empty from: from the first day), '000' outside.
    void FillaKal(const Date& from, const Date& to);
    // InitLKal, then the absence lines overlaid in line order and the
    // period-days periods collected.
    void FillLKal(const Date& hire, const Date& leaving, std::span<const AccrualLine> lines,
                  const AccrualKinds& kinds);

    void SwapDniL(std::string_view oldCode, std::string_view newCode);
    int BrVidD(std::string_view code) const;
    int BrVidDPer(std::string_view code, int firstDay, int lastDay) const;
    // Days whose code reads as a number other than 0.
    int BrRDMes() const;
    // Working days of the loaded calendar in the part of the period inside the month.
    int DniOts(const Date& from, const Date& to) const;
    // Working days of a sickness that the employer pays, by its start date.
    static int BolZSRab(const Date& start);

    // True when the date (or the period) overlaps no other absence line; a
    // stop message for each overlap. `item` is the line being corrected (from
    // 1), which is not tested.
    bool OvrPer(const Date& date, const std::optional<Date>& to, std::span<const AccrualLine> lines,
                const AccrualKinds& kinds, int item, frame::Prompter& prompter);
    // True when the absence period of the item editor may be taken; asks or
    // refuses with messages.
    bool ValDo(const Date& from, const Date& to, const AbsenceCheck& check, frame::Prompter& prompter);

    static int LDOfM(int month, int year);
    static Date nToD(int day, int month, int year);

    // The element of aKal for day `day` (from 1); empty text outside the month.
    std::string dayCode(int day) const;

private:
    std::vector<CalendarRow> m_crKal;
    // The month FillKal found last, for the same key again (every employment
    // of a calendar kind): the row (-1: none) and its first and last day.
    // Init forgets it.
    struct LastMonth {
        bool valid = false;
        std::string key;
        std::ptrdiff_t row = -1;
        Date begin, end;
    } m_last;
    int year() const;
    int month() const;
};

} // namespace kb::calendar
