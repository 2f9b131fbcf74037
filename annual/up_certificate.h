#pragma once

// The pension certificate's periods: the person's months of the annual
// taxation register turned into the UP-2 rows (income by period and
// position) and the UP-3 rows (insurance length of part-time work and the
// absences recognised as insurance length).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"

namespace kb::annual {

// One register row of the person as the pass reads it: the month worked and
// the figures and item counts of the row.
struct UpMonth {
    int year = 0, month = 0; // the month worked
    std::string Dlag;        // position code
    Date DataPost, DataNap;  // hire and leave dates
    double RabVrem = 0;      // daily hours
    std::string VidOsig, DogNom;
    double GodOsg = 0, OblDoh = 0, Lov = 0, Zzb = 0, Dov = 0, DodMes = 0, OtDnMs = 0, IzvTrud = 0;
    // Days of the absence lists by own code.
    double unpaid = 0;        // '030,031,'
    double paidLeave = 0;     // '020,025,' (o1)
    double atDailyHours = 0;  // UP-3 hours at the daily hours
    double atStatutory = 0;   // UP-3 hours at the statutory hours
    double extraBefore2003 = 0;
    double incapacity = 0; // o2
    double childRaising = 0; // o3
    double pregnancy = 0;    // o5
    double benefitDays = 0;  // standard kinds 181..191
    // Amounts of the accruals.
    double SocP = 0, Klas = 0, Dopl = 0;
};

// The calendar row of a month (crKal_UP).
struct UpCalendar {
    double RabDni = 0;
    double KMinZap = 0;
};

struct Up2Row {
    std::string Dlg;
    Date OtData, DoData;
    int God = 0, Mes = 0, Den = 0;
    double Bruto = 0;
    std::string zaGod, zaMes, Gr;
    double SocP = 0, Klas = 0, Dopl = 0;
    std::string DniB;
    std::string zdIme; // the position's name once joined
};

struct Up3Row {
    std::string Dlg;
    Date OtData, DoData;
    char Kod = '0';
    int Dni = 0, Mes = 0, God = 0;
    double Chas = 0, Chas2005 = 0;
    double RabVr = 0;
    double o1 = 0, o2 = 0, o3 = 0, o4 = 0, o5 = 0;
    std::string zdIme;
};

struct UpInput {
    std::vector<UpMonth> months;                  // in the order of the selection
    std::map<std::string, double> positionHours;  // zdKod -> zdChas
    std::map<std::string, std::string> positionNames; // zdKod -> zdIme
    std::map<int, UpCalendar> calendar;           // month index -> first calendar row
    double defaultHours = 8;                      // "Работно време:"
    int option = 4;                               // 4 or 5
    std::vector<std::string> monthNames;          // 12 names
    // Working days between two dates of one month (the leave and re-hire split).
    std::function<int(const Date& from, const Date& to)> workingDays;
};

struct UpResult {
    std::vector<Up2Row> up2;   // the work table Up2
    std::vector<Up3Row> up3;   // the work table Up3
    std::vector<Up2Row> wzVed; // UP-2 rows for documents
    std::vector<Up3Row> crVed; // UP-3 rows for documents
    std::vector<std::string> warnings; // messages of the pass, in order
    std::vector<std::string> missingMonths;
    // "Липсва информация за месеците: ..." or empty.
    std::string missingMessage() const;
};

inline constexpr int FirstMonthIndex = 1997 * 12 + 7;

// The month pass and the closing steps over the selected months.
UpResult UP_2_3(const UpInput& in);

// Days in a month.
int daysInMonth(int year, int month);

} // namespace kb::annual
