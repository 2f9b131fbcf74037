#pragma once

// Shared by the sources of the structure upgrade only.

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/structure_upgrade.h"
#include "platform/dbf/field_def.h"
#include "platform/settings_file.h"

namespace kb::dbf {
class Table;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::frame::Internal {

// Marker keys of the fills that follow a column's addition.
namespace Fill {
inline constexpr std::string_view DodM = "zCnfg.C_DodM";
inline constexpr std::string_view PrnTD = "zCnfg.C_PrnTD";
inline constexpr std::string_view DatPlGr = "Zap_Dek6.DatPlGr";
inline constexpr std::string_view Stag = "zPerson.ZPSTAG";
inline constexpr std::string_view Chas = "zDlagnos.zdChas";
inline constexpr std::string_view Dlag8 = "zDlagnos.zdKod8";
inline constexpr std::string_view Limits = "zKalen.KMinZap";
inline constexpr std::string_view MesRNpOtp = "zMesIzm.RNpOtp";
inline constexpr std::string_view MesINpOtpNew = "zMesIzm.INpOtp";
inline constexpr std::string_view GodPrTzpb = "zDodGod.Pr_Tzpb";
inline constexpr std::string_view GodBtVaz = "zDodGod.BtVaz";
inline constexpr std::string_view GodRNpOtp = "zDodGod.RNpOtp";
inline constexpr std::string_view GodPrUchF = "zDodGod.PrUchF";
inline constexpr std::string_view Vos = "Employed.Vos";
inline constexpr std::string_view Fund99 = "zFondove.99";
inline constexpr std::string_view Fund06 = "zFondove.06";
inline constexpr std::string_view Kind990 = "zRekwN.990";
inline constexpr std::string_view OtpUnit = "NachOtp.zParent";
inline constexpr std::string_view LeaveItemsDone = "zMesIzm.LeaveItems"; // text: the employments done
} // namespace Fill

// A planned structure change of one table.
struct Plan {
    std::vector<kb::dbf::FieldDef> fields; // the new field list
    std::vector<std::string> added;        // names of the added fields
    bool changed = false;

    bool adds(std::string_view name) const;
};

// The state of one run of a part: the firm, the markers, what was left.
class Upgrade {
public:
    explicit Upgrade(ZFormc& zformc);
    // Shows what was left in one message; returns it.
    UpgradeReport finish();

    ZFormc& zformc;
    std::filesystem::path firm;
    std::filesystem::path templ; // Empty\NewData\ of the installation

    bool exists(std::string_view table) const;
    std::string fileName(std::string_view table) const;

    // The marker file.
    bool pending(std::string_view key) const;
    void setPending(std::string_view key);
    void done(std::string_view key);
    std::string note(std::string_view key) const;
    void setNote(std::string_view key, std::string_view value);

    // The current field list of a table (read without taking it); nothing
    // when it is missing or cannot be read (noted).
    std::optional<std::vector<kb::dbf::FieldDef>> fieldsOf(std::string_view table);

    // The table's fields brought to `edit`'s list; nothing when the table is
    // missing. `edit` changes the list in place.
    std::optional<Plan> plan(std::string_view table,
                             const std::function<void(std::vector<kb::dbf::FieldDef>&)>& edit);
    // Appends the fields of `wanted` that the list lacks, in their order.
    static void addMissing(std::vector<kb::dbf::FieldDef>& fields, const std::vector<kb::dbf::FieldDef>& wanted);
    // Sets the markers `keys` first, takes the table alone and restructures
    // it. False (markers cleared, the reason noted) when it is refused.
    bool apply(std::string_view table, const Plan& plan, const std::vector<std::string_view>& keys = {});

    // Creates a free table from its definition when its file is missing;
    // true when it was created now.
    bool createMissing(std::string_view table);

    // Every live row through `fn`, which returns the changes of that row
    // (empty: none). The table is opened shared. False when it could not be
    // done (noted).
    bool update(std::string_view table, const std::function<data::Changes(const data::Record&)>& fn,
                bool withDeleted = false);
    // Appends rows matched to the table's fields by name.
    bool append(std::string_view table, const std::vector<data::Record>& rows);
    // The live rows, or nothing (noted).
    std::optional<std::vector<data::Row>> rows(std::string_view table);

    // A reason for the message.
    void leave(std::string_view what, std::string_view reason);
    void failed(std::string_view table, const std::exception& e);

private:
    kb::SettingsFile m_markers;
    std::filesystem::path m_markerPath;
    std::vector<std::string> m_left;
    void writeMarkers();
};

// Runs one step of the upgrade; a failure is noted against `table` and the
// upgrade goes on with the next step.
template <class Fn>
void step(Upgrade& u, std::string_view table, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        u.failed(table, e);
    }
}

// Create options; the open options and text helpers are in frame/record_text.h.
kb::data::CreateTableOptions replacing(); // an existing file is replaced

// Value helpers.
double numberOf(const data::Record& row, std::string_view field);
double valOf(std::string_view s); // VAL(): the leading number of a text, 0 without one
bool inCodeList(std::string_view list, std::string_view code); // code + ',' in the list

// The field definition of table `table` named `field` from data/.
kb::dbf::FieldDef defField(std::string_view table, std::string_view field);
std::vector<kb::dbf::FieldDef> defFields(std::string_view table);

} // namespace kb::frame::Internal
