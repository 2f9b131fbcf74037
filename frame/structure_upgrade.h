#pragma once

// The start-up structure upgrade: every time a firm is opened, its database
// and free tables are brought to the current structure. Missing tables go
// back into the container, later releases' columns are added and widened,
// missing free tables are created, reference rows are added, and one-off
// migrations fill new columns from older data. Every step decides from the
// tables and files themselves whether its work is still to be done, so a
// firm already current is left untouched.
//
// A structure change takes its table alone, one table at a time. A table
// that another user has open is left for the next start, and one message
// lists what was left. A fill that follows a column's addition is noted in
// the firm folder's UPGFILL.MEM before the change and cleared when it is
// done, so an interrupted start completes it at the next one.
//
// The start-up runs the parts in its own order: upgradeStructure right after
// the database is opened, upgradeInsuredKinds once the shared objects exist,
// upgradeDeclaration1 with the era switches, upgradeFills at the end.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {

class ZFormc;

inline constexpr std::string_view FillMarkerFile = "UPGFILL.MEM";
inline constexpr std::string_view NapKodMarkerFile = "CHAN_STUD_MLAD.MEM";
inline constexpr std::string_view PositionsMarkerFile = "WRU62U.MEM";

inline constexpr std::string_view MsgUpgradeLeft =
    "Следните промени в структурата на данните не бяха направени. Програмата ще ги опита отново при "
    "следващото стартиране:";
inline constexpr std::string_view ReasonInUse = "таблицата се използва от друг потребител";
inline constexpr std::string_view ReasonNoTemplate = "липсва шаблонната таблица ";
inline constexpr std::string_view ReasonMissingTable = "таблицата липсва в папката на фирмата";
// The caption of the progress window of step 27: + year + ProgressInsuredIncomeEnd.
inline constexpr std::string_view ProgressInsuredIncome =
    "Момент, налага се да формирам осигурителен доход за ГВРС за ";
inline constexpr std::string_view ProgressInsuredIncomeEnd = "г. Моля изчакайте!";

struct UpgradeOptions {
    // The ARJ archiver, run for the December 2010 positions.
    std::string arjProgram = "arj";
};

// What the steps after the shared objects read of them: the period and
// rates of oOb, the accrual kinds of oN and the field descriptors of Cl, and
// the procedures they call. Made from the context by upgradeServices()
// (app/structure_upgrade_fills.h: the start-up, which knows the calendar).
struct UpgradeServices {
    int CurGod = 2000;
    int CurMes = 1;
    double PrTzPb = 0;       // work-accident fund percent
    double PrUchF = 0;       // teachers' pension fund percent
    std::string Id_Rab;      // the firm's activity code
    bool Upd_Otp = false;    // c_N_Otp is empty
    std::function<std::string(std::string_view key)> TablS; // a keyed formula's text; empty when missing

    struct Kind {
        std::string Kod; // own code
        std::string Vid; // standard kind, as stored (3 characters)
        std::string Vhd; // field codes, 3 characters each
        bool Ots = false; // absence
    };
    std::vector<Kind> accrualKinds;

    struct Field {
        std::string Kod;
        bool stored = false; // Pdt set and no value expression
        int Cln = 0;         // stored width
    };
    std::vector<Field> fields;
    bool NewOtp = false; // the descriptor '058' exists

    std::function<void()> CreatOtp;       // builds NachOtp; empty: not available
    std::function<void()> rebuildPersons; // rebuilds wzPerson in the context's order
};

// What a part left for the next start, one line each ("ZPERSON.DBF: ...").
struct UpgradeReport {
    std::vector<std::string> left;
    bool empty() const { return left.empty(); }
};

// Steps 1 to 21: the container, columns, free tables and reference rows.
UpgradeReport upgradeStructure(ZFormc& zformc, const UpgradeOptions& options = {});
// Step 22: the insured kind '16'.
UpgradeReport upgradeInsuredKinds(ZFormc& zformc);
// Step 23: from 2009 the empty Declaration 1 tables from the template folder.
UpgradeReport upgradeDeclaration1(ZFormc& zformc, int curGod);

} // namespace kb::frame
