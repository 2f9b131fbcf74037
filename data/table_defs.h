#pragma once

// The structure of every table the system creates, upgrades or reads with a
// layout of its own: the 21 tables of the firm database (container ZDATA.DBC),
// the free tables of the firm folder, the firm list of the program folder and
// the reference, template and yearly tables of the template firm Empty\ and
// Empty\NewData\. One place for creation, the start-up structure upgrade, the
// build of the template tables and the tests.
//
// Each definition is the current structure. Where later releases added
// columns to an older table, the table's original columns come first and the
// added ones follow in the order in which the upgrade adds them, so a table
// created now and an old table brought up to date have the same layout.
//
// File names are the table's name in upper case with ".DBF" (ZPERSON.DBF,
// NACHOTP.DBF, DOO2024.DBF); the path resolver matches them in any case.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "platform/dbf/field_def.h"

namespace kb::data {

// Where a table lives, seen from the program folder.
enum class TableHome {
    FirmDatabase,   // a firm folder, listed in its container ZDATA.DBC
    FirmFolder,     // a free table of a firm folder (or of one of its sub-folders)
    ProgramFolder,  // the installation folder (the firm list)
    TemplateFirm,   // Empty\ (the address lists)
    TemplateFolder, // Empty\NewData\ (templates, yearly and reference tables; firms keep copies of some)
};

// The code-page mark of the table header: 0xC9 is Windows-1251, the system's code page.
inline constexpr std::uint8_t CodePage1251 = 0xC9;

struct TableDef {
    std::string name;     // as the system names it: zPerson, NachOtp, FCONFIG, NP2024
    std::string fileName; // upper-case name + ".DBF"
    std::vector<kb::dbf::FieldDef> fields;
    std::uint8_t codePageMark = CodePage1251;
    TableHome home = TableHome::FirmFolder;
    FieldsPtr recordFields; // the same fields, shared by the rows of this table

    bool inContainer() const { return home == TableHome::FirmDatabase; }
    const kb::dbf::FieldDef* field(std::string_view name) const;
};

// The definition of a table by name, in any case (findTableDef("zmesizm")),
// or nullptr. Yearly tables are not found here: see yearlyTableDef.
const TableDef* findTableDef(std::string_view name);
// Same, but an unknown name is an error (std::out_of_range naming the table).
const TableDef& tableDef(std::string_view name);

// Every definition with a fixed name, the 21 of the container first, in order.
std::span<const TableDef> allTableDefs();

// The 21 tables that must be in ZDATA.DBC, in the container's order.
std::span<const TableDef> containerTableDefs();

// A yearly table of Empty\NewData\ (firms keep copies of DOO and NP):
// prefix "DOO", "NP", "Prag", "UPD" (the yearly upgrade script) or "NKP" (the
// occupation-code change table NKP<year>UK), in any case; year 1900..2999.
// std::invalid_argument for another prefix or year.
TableDef yearlyTableDef(std::string_view prefix, int year);

// The monthly upgrade script UPD<yyyy><mm> (month 1..12).
TableDef monthlyScriptDef(int year, int month);

// The prefixes yearlyTableDef knows, as the system spells them.
std::span<const std::string_view> yearlyTablePrefixes();

} // namespace kb::data
