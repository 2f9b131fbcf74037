#pragma once

// The inputs of the leaver and leave documents: the termination order
// (frmZpUvo, ZapUvo.MEM), the notices of termination (frmPrUvo, PRUVOR.MEM
// and PRUVO.MEM) and the paid-leave order (frmZpOtp, ZapOtp.MEM). The order
// dialogs number their orders from their settings files: the last number,
// raised by one only when the last order was made for another person.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "personnel/contract_form.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr const char* TerminationSettingsFile = "ZapUvo.MEM";
inline constexpr const char* EmployerNoticeFile = "PRUVOR.MEM";
inline constexpr const char* EmployeeNoticeFile = "PRUVO.MEM";
inline constexpr const char* LeaveOrderFile = "ZapOtp.MEM";

// frmNap's documents, by option.
const std::vector<std::string>& leaverDocuments();

// One accrual line of the person-month as the order dialogs read it.
struct MonthLine {
    std::string vid;  // the standard kind
    std::string name; // column 2
    std::string base; // column 3
    std::string amount; // column 4
    double days = 0;  // column 5 (the days of a leave compensation)
    Date from, to;    // columns 9, 10
    double ownYear = 0; // column 11 (the year of past years' leave)
    std::string unit = "лв."; // the currency of the month after the amount
};
std::vector<MonthLine> monthLines(const frame::ZFormc& z);

class TerminationOrderForm {
public:
    TerminationOrderForm(const std::filesystem::path& firm, const Date& today, const std::string& egn,
                         const std::vector<MonthLine>& lines, bool wordOutput);
    void confirm();
    Controls controls() const;

    std::string Text1; // order number
    Date Text2;        // order date
    std::string Text3; // basis
    Date Text4;        // delivery date
    std::string Text5, Text6; // compensations, reasons
    int Combo1 = 1;           // variant entry
    std::string Combo1Text;
    bool lRet = false;

private:
    std::filesystem::path m_firm;
    Date m_today;
    std::string m_egn;
    bool m_word;
};

// The compensation lines of the month (CR LF between them).
std::string compensations(const std::vector<MonthLine>& lines);

class NoticeForm {
public:
    // `employer`: the employer's notice (option 2), else the employee's.
    NoticeForm(const std::filesystem::path& firm, const Date& today, bool employer, const Date& endDate, bool woman);
    void confirm();
    Controls controls() const;
    static const std::vector<std::string>& terms();

    Date Text1;
    std::string Text2; // basis, 40 characters
    Date Text3;        // from which the notice runs
    int Combo1 = 1;
    bool Check1 = false, check1Enabled = false;
    std::string Combo2Text;
    bool lRet = false;
    bool employer = true;

private:
    std::filesystem::path m_firm;
};

// The day from which a notice runs: the day after the end date moved back by
// one calendar month (the day kept within that month); empty without an end date.
Date noticeFrom(const Date& endDate);

// A leave of the month as the leave list shows it.
struct Leave {
    std::string name;
    Date from, to;
    int days = 0;
};

struct Substitute {
    std::string name, position;
};

struct LeaveOrderOpening {
    std::filesystem::path firm;
    Date today;
    std::string egn;
    int year = 0, month = 0;
    std::string boss, vidBos, firmName;
    std::vector<Substitute> substitutes; // sorted by name, without the blank first entry
    std::vector<MonthLine> lines;        // the month's accrual lines
    std::string listGP, listMG, listN4;  // the code lists of zTablicy
    double GOtpDopal = 0;
    // Working days between two dates (FRDnNoKal).
    std::function<int(const Date&, const Date&)> workingDays;
    bool wordOutput = false;
};
LeaveOrderOpening leaveOrderOpening(const frame::ZFormc& z, bool wordOutput);

class LeaveOrderForm {
public:
    explicit LeaveOrderForm(const LeaveOrderOpening& in);
    // A row of the leave list chosen (from 0).
    void chooseLeave(std::size_t row);
    // The request row's caption for a chosen variant.
    static std::string requestCaption(const std::string& variant);
    void confirm();
    Controls controls() const;
    static const std::vector<std::string>& requestKinds();

    std::string Text1; // order number
    Date Text2;
    std::string Text3;
    Date Text4;
    int Combo1 = 0;    // substitute entry: 0 the blank one, 1.. the substitutes
    int Combo2 = 0;    // the leave row chosen (from 1, 0 none)
    bool Check1 = false;
    int Combo4 = 1;
    Date Text5;
    std::string Text6;
    std::string Combo3Text; // the chosen variant
    bool lRet = false;

    std::string Vid = "Платен отпуск";
    std::string Ot = "  .  .    ", Do = "  .  .    ", Dni = "  ";
    std::string Dlag;
    double ZapNo = 1;
    std::string GPO1, GPO2, GPOMG1, GPOMG2;
    std::string GrafGod;
    double GrafObsto = 0;
    std::vector<Leave> leaves; // sorted by first day
    const std::vector<Substitute>& substitutes() const { return m_in.substitutes; }

private:
    LeaveOrderOpening m_in;
};

} // namespace kb::personnel
