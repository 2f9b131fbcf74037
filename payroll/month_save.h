#pragma once

// Storing the person's month: the pay sheet's "Запис" (a full save), the
// programmatic save of the month closing and of the other callers (lPrk),
// the save into the month-closing snapshot AllPerson, and the reload of
// "Отказ". The page's part (the percentage boxes, the page fill, the "Запис"
// button and the tree) comes through PaySheetHost.
//
// A save writes only what it has checked:
// - the user's right ZZMI, then the item data string of the lines (its
//   limits, a month read and computed whole), then the employment's row: no
//   row is a refusal with a message, and so is a row that another user stored
//   after this sheet was loaded (the row on disk no longer holds what the
//   person cursor holds); only then the row, the child data and zCnfg;
// - the contract counters c_GrDog/c_GrSka are read and written under the
//   lock of zCnfg: they rise to the sheet's numbers, and go back by one (a
//   removed civil-contract line) only while the stored counter is still the
//   number given back;
// - while the firm folder holds ZVEDKOM.DBF (the client's real salaries)
//   RealZapl keeps its stored value.
// After the write the current row of the person cursor takes the values as
// stored, so a later save of the same sheet compares with them.
//
// The store keeps its tables open and an index of their rows by employment
// for as long as it lives, so that the month closing saves a whole firm with
// one read of the keys; every hit is checked against the keys on disk. It
// looks once whether ZVEDKOM.DBF is there: a store serves one action.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/record.h"
#include "data/table_access.h"

namespace kb::dbf {
class Io;
class Table;
} // namespace kb::dbf

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class ObstSum;

inline constexpr std::string_view MsgAdvanceAfterLeaving =
    "Лицето има заявен аванс за следващия месец след като вече е напуснало. Ако наистина е така не забравяйте да "
    "нулирате аванса му за следващия месец.";
inline constexpr std::string_view MsgNoMonthRow =
    "Няма запис за месеца на лицето! Промените не са записани.";
inline constexpr std::string_view MsgStoredMeanwhile =
    "Месецът на лицето е записан от друг потребител, след като го заредихте! Промените не са записани. С „Отказ“ "
    "ще видите записаното.";

// The snapshot table of the month closing, and ZVEDKOM.DBF, whose presence
// means the real salaries are entered on the client page.
inline constexpr std::string_view SnapshotTable = "AllPerson";
inline constexpr std::string_view RealSalaryTable = "ZVEDKOM";

// The nine percentages in the order of the page's boxes.
struct SheetPercents {
    double ProcFrz = 0, ProcOzm = 0, ProcTzp = 0, ProcZd1 = 0, ProcZd2 = 0, ProcUpf = 0, ProcPkb = 0, ProcZzo = 0,
           ProcGvrs = 0;
    static SheetPercents of(const ObstSum& month);
};

// What the pay-sheet page does for the save and the reload.
class PaySheetHost {
public:
    virtual ~PaySheetHost() = default;
    // The values of the nine percentage boxes as they stand.
    virtual SheetPercents boxes() const = 0;
    // The month of oSm has just been loaded and computed from storage: show
    // it, disable "Запис" and enable the structure tree.
    virtual void reloaded() = 0;
};

// The snapshot row of a closed month (cFile 'AllPerson').
struct SnapshotMonth {
    int God = 0;
    int Mes = 0;
};

enum class SaveResult {
    Saved,
    Refused, // no right, a month that cannot be stored, no row, stored meanwhile, a failed write: message shown
};

// The fields of a row that a save writes, from oSm as it stands, with the
// percentages given. `bank` is the account of the sheet's card transfer
// (empty: the stored account stays); `keepRealZapl` leaves RealZapl out.
data::Changes monthChanges(const ObstSum& month, const SheetPercents& percents, const std::string& bank,
                           bool keepRealZapl, const data::Fields& target);

// The account of the last deduction of a 'DK' kind with the field '036' (its
// column 5); empty when there is none.
std::string cardAccount(frame::ZFormc& z);

class MonthStore {
public:
    // The context outlives the store; `host` may be null for the callers
    // without a page (lPrk only). `io` replaces the files' I/O (tests).
    explicit MonthStore(frame::ZFormc& z, PaySheetHost* host = nullptr, std::shared_ptr<dbf::Io> io = {});
    ~MonthStore();
    MonthStore(const MonthStore&) = delete;
    MonthStore& operator=(const MonthStore&) = delete;

    // The sheet has been loaded: the contract counters of oOb as they stand
    // are the ones "Отказ" puts back and a give-back is measured from.
    void loaded();

    // "Запис": the month of oSm into the employment (Egn, Par) of the tree.
    // With lPrk a programmatic save (percentages of oSm; no child data, no
    // reload, no contribution profile); with a snapshot month, the row of
    // that month in AllPerson (always with lPrk). `checkOthers` false skips
    // the comparison with the loaded row (the month closing holds the firm
    // alone).
    SaveResult save(bool lPrk = false, std::optional<SnapshotMonth> cFile = std::nullopt, bool checkOthers = true);

    // "Отказ": the person cursor rebuilt and positioned on the employment,
    // the stored month loaded and computed, the counters of oOb as loaded.
    void reload();

    // --- For the previous-month correction (month_correction.h) ---------

    struct Target {
        dbf::Table* table = nullptr;
        std::uint32_t recno = 0;
        data::FieldsPtr fields; // the table's
    };
    // The employment's row of the target (opened and found through the
    // index); nothing when there is none (no message).
    std::optional<Target> find(std::optional<SnapshotMonth> cFile);
    // Whether `stored` still holds the values of the loaded row for the fields
    // the save writes.
    static bool sameAsLoaded(const data::Record& stored, const data::Record& loaded, const data::Changes& fields);
    // c_Prik false and the counters raised (or given back) under zCnfg's
    // lock; what it takes to undo that.
    struct ConfigUndo {
        long long GrDog = 0, GrSka = 0;
        bool Prik = false;
        long long loadedGrDog = 0, loadedGrSka = 0;
        data::Changes stored; // the fields as they were; empty when nothing was written
    };
    ConfigUndo writeConfiguration();
    void undoConfiguration(const ConfigUndo& undo);
    // The written fields of a row put back as read (a failure is ignored: the
    // caller reports the first one).
    static void putBack(dbf::Table& table, std::uint32_t recno, const data::Record& asRead,
                        const data::Changes& written);
    // The current row of wzPerson takes the target row's values as stored now.
    void refreshCursorRow(const Target& target, const data::Changes& written);

    std::shared_ptr<dbf::Io> io() const { return m_io; }

private:
    struct Index;
    dbf::Table& open(std::string_view name);
    void writeChildData();
    void profile();
    void advanceWarning();
    bool realSalaries();

    frame::ZFormc* m_z;
    PaySheetHost* m_host;
    std::shared_ptr<dbf::Io> m_io;
    std::unordered_map<std::string, std::unique_ptr<dbf::Table>> m_tables;
    std::unique_ptr<Index> m_month, m_snapshot;
    std::unordered_map<std::string, data::FieldsPtr> m_fields;
    std::optional<bool> m_realSalaries;       // looked up once a store
    std::optional<std::uint32_t> m_configRow; // zCnfg's row
    long long m_loadedGrDog = 0, m_loadedGrSka = 0;
};

} // namespace kb::payroll
