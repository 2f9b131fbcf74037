#pragma once

// What the start-up changes on the pages by the firm's current year and
// period: captions, tool tips and which controls show. Plain data, applied
// by each page to the controls it has.

#include <string>
#include <utility>

namespace kb::frame::ui {

struct EraSwitches {
    std::string reportKind19;       // report kind 19 of the reports page
    std::string paySheetButton4;    // the fourth button of the pay sheet's lower group
    std::string firstMonthly;       // the firm-data page's first monthly button
    std::string firstMonthlyTip;
    bool showDataFor = false;       // check box "Данни за"
    bool showSickLabel = false;     // label "Болнични"
    bool offerReportKind37 = false; // "Промени в НКПД 2011"
    bool oldFirmFields = false;     // "ДН:", "ДП:", "ТДД:" with DanNom and DanSl
    bool newFirmFields = false;     // "ПК:", "Тел:", "е-mail:", "ТД:" with PostKod, Telefon, eMail_Pass
    bool secondNoiAndNotices = false; // the second "НОИ" button and "Уведомления за"
    bool flatTax = false;           // "Ставка ДОД:" with PlosDan and PlosDanG (page 4)
    bool contributionSplit = false; // the pay sheet's employer and employee percentages
};

EraSwitches eraSwitches(int year, int periodNumber);

// The pay sheet's employer and employee percentages before 2009, from the
// keyed formula 'OR' (the employer's share as a fraction): two-digit whole
// numbers, the employee's 100 less the employer's.
std::pair<std::string, std::string> contributionSplit(double employerShare);

} // namespace kb::frame::ui
