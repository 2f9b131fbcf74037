#pragma once

// The base of the annual paid-leave average and the leave counters of the
// employment's month record, and the computations and checks of the leave
// dialogs: the current-year part (both dialogs) and the past-year part that
// edits the register of leave due and used (NachOtp).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_types.h"
#include "calendar/nach_otp.h"
#include "data/record.h"

namespace kb::frame {
class Prompter;
}

namespace kb::calendar {

inline constexpr std::string_view MsgNoDays = "Няма въведени дни. Запис няма да бъде направен.";
inline constexpr std::string_view MsgBadUsePeriod =
    "Грешно въведени месец и година на ползване на отпуска за изтеклия период! Поправете грешката и опитайте пак?";
inline constexpr std::string_view AskDeleteBalance =
    "ВНИМАНИЕ, опитвате се да изтриете начислен неползван отпуск.\n"
    "Ако го изтриете ще бъдат изтрити и всички записи на ползвани отпуски от минали години отнасящи се за "
    "избраната година! Наистина ли желаете това?";
inline constexpr std::string_view TitleDeleteRecord = "ИЗТРИВАТЕ ЗАПИС!!!";
inline constexpr std::string_view AskDeleteUsage = "Наистина ли желаете изтриването на ползвания отпуск?";

// The fields of zMesIzm (and of ObstSum) that the leave dialogs show.
struct LeaveBase {
    int GOtpMes = 0;      // month of the base month, 1..12 (0: none)
    int GOtpGod = 0;      // year of the base month
    int GOtpRabD = 0;     // working days of the base month
    int GOtpOtrD = 0;     // days worked in the base month
    double GOtpBrut = 0;  // gross of the base month
    double GOtpRabVr = 0; // daily hours in the base month
    int RPlOtp = 0;       // paid leave days allowed in the current year
    int GOtpDopal = 0;    // of these, additional days
    int IPlOtp = 0;       // paid leave days used in the closed months of the year
    int RNpOtp = 0;       // unpaid leave days allowed
    int NOtpDopal = 0;    // additional unpaid leave days allowed
    int INpOtp = 0;       // unpaid leave days used in the closed months
    int MinOtp = 0;       // unused paid leave days of past years (without the register)
    double Brut11 = 0;    // the amount due for them (without the register)

    // The fields of a month record or of a person-cursor row (missing ones 0).
    static LeaveBase of(const data::Record& row);
    friend bool operator==(const LeaveBase&, const LeaveBase&) = default;
};

// "К-т раб. д.": the base month's working days over the current month's, four
// decimals; 0 when the current month has no working days.
double workingDaysCoefficient(int gOtpRabD, int rabDni);

// The fund percentages as the register lines of the dialog show them (each
// the total of its employee and employer part).
struct FundPercents {
    double pension = 0;      // ДОО
    double accident = 0;     // ТЗП
    double sickness = 0;     // ОЗМ
    double unemployment = 0; // ПКБ
    double upf = 0;          // УПФ
    double health = 0;       // ЗО
    double zd1 = 0, zd2 = 0; // ДЗПО I, II
    friend bool operator==(const FundPercents&, const FundPercents&) = default;
};

FundPercents joinedPercents(const RegisterPercents& p);

// The percentages proposed from the statutory table DOO<year> of the template
// folder for an insured kind (below 12); nothing when the table or the row is
// missing. A person born after 1959 has the universal pension fund apart.
// The table's Tzp is the work-accident percent only until 2004 (later it
// holds the guaranteed-receivables percent); otherwise, and where it is 0,
// the accident percent is the firm's `prTzPb`.
std::optional<FundPercents> proposeFromDoo(const std::filesystem::path& templateFolder, int year,
                                           std::string_view insuredKind, bool bornAfter1959, double prTzPb);

// The values of the keyed formulas of the firm (TablM of oOb), evaluated with
// the current year set to `year` for the call.
class KeyedValues {
public:
    virtual ~KeyedValues() = default;
    virtual double value(std::string_view key, int year) = 0;
};

// The register's split of the shown percentages into the employee's and the
// employer's part for leave year `year`: before 2009 by the employer share
// 'OR', from 2009 the pension by 'OP' over the employment's pension percent
// `procFrz` (0 when that is 0) and the other funds by 'OO'; the universal
// pension fund always by 'OR' of the current year.
RegisterPercents splitPercents(const FundPercents& shown, int year, int currentYear, double procFrz,
                               KeyedValues& keyed);

// The past-year part of the leave dialog for one employment (the personal
// number and unit key selected in the tree). Every change is written to the
// register at once, after the user's right to change monthly data, and
// clears the month's archived mark.
class PastLeave {
public:
    struct Setup {
        std::filesystem::path firmFolder;
        std::filesystem::path templateFolder; // Empty\NewData\ seen from the firm
        std::string egn;
        std::string zParent;
        FirmPeriod period;
        std::string insuredKind; // zpVidOsig
        bool bornAfter1959 = false;
        double procFrz = 0;      // the employment's pension percent (oSm)
        // Whether the user is barred from changing monthly data (ZZMI); unset: allowed.
        std::function<bool()> barred;
        // Told after a write: the month's archive no longer holds the
        // register (zCnfg's c_Prik is cleared here; the caller clears its copy).
        std::function<void()> unarchived;
    };
    PastLeave(Setup setup, KeyedValues& keyed, frame::Prompter& prompter);

    // The leave years of the employment's balance rows, ascending.
    std::vector<int> years() const;

    // Whether the year box holds a year the register part takes: 2000 to the
    // year before the current one (the text read as a number).
    bool acceptsYear(std::string_view yearBox) const;

    // What the balance line shows for year Y.
    struct YearView {
        bool hasBalance = false;
        int days = 0;   // days due less the days used within the year
        double sum = 0;
        FundPercents pct; // the row's, or proposed from DOO<Y> when there is none
        std::vector<NachOtpRow> usage; // usage rows of Y ordered by year and month of use
        int usedLater = 0;             // their days
        int remaining() const { return days - usedLater; } // "Остатък дни:"
    };
    YearView show(int year) const;

    // "Запис" of the balance line: false with the message when `days` is not
    // positive; otherwise the year's balance row is written (created when missing).
    bool saveBalance(int year, int days, double sum, const FundPercents& pct);
    // "Изтриване" of the balance line: asks; on Yes deletes every row of the
    // employment of that year, balance and usage alike. True when deleted.
    bool deleteBalance(int year);

    // The percentages proposed for a year of use (the same rule, from DOO of that year).
    FundPercents proposeForUse(int useYear) const;
    // "Запис" of the usage line: the year of use must be later than `year`
    // and the month of use before the current period, else the message and
    // nothing is written. The month is stored right-aligned in 2 characters.
    bool saveUsage(int year, int useYear, int useMonth, int days, double sum, const FundPercents& pct);
    // "Изтриване" of a usage row: asks; on Yes deletes the employment's rows
    // of that year and month of use. True when deleted.
    bool deleteUsage(int year, std::string_view useYear, std::string_view useMonth);

private:
    bool ofEmployment(const NachOtpRow& r) const;
    FundPercents proposal(int year) const;
    // The right first: false with the refusal when the user is barred.
    bool mayChange() const;
    // After a write: the archived mark cleared.
    void changed();
    // Puts `row`'s days, sum and percents on the employment's register row
    // that `matches`; without one, appends `row` with the employment's keys.
    void storeRow(const std::function<bool(const NachOtpRow&)>& matches, NachOtpRow row);

    Setup m_setup;
    KeyedValues* m_keyed;       // not owned
    frame::Prompter* m_prompter; // not owned
};

} // namespace kb::calendar
