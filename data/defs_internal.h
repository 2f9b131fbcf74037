#pragma once

// Shared by the definition sources of data/ only.

#include <string>
#include <string_view>
#include <vector>

#include "data/table_defs.h"

namespace kb::data::Internal {

using kb::dbf::FieldDef;

inline FieldDef C(const char* name, int width) { return FieldDef::C(name, width); }
inline FieldDef N(const char* name, int width, int decimals = 0) { return FieldDef::N(name, width, decimals); }
inline FieldDef D(const char* name) { return FieldDef::D(name); }
inline FieldDef L(const char* name) { return FieldDef::L(name); }

TableDef makeDef(std::string name, TableHome home, std::vector<FieldDef> fields,
                 std::uint8_t codePageMark = CodePage1251);

// The 21 tables of the container, in its order (defs_firm.cpp).
std::vector<TableDef> firmDatabaseDefs();
// Free tables of the firm folder and the firm list (defs_free.cpp); DAN_EMI
// takes the fields of zTree from `firm`.
std::vector<TableDef> freeTableDefs(const std::vector<TableDef>& firm);
// The fields of the table of that name in `defs`; the name must be there.
const std::vector<FieldDef>& fieldsNamed(const std::vector<TableDef>& defs, std::string_view name);
// Tables of Empty\ and Empty\NewData\ with fixed names; the i… templates take
// the fields of their z… counterparts from `firm` (defs_template.cpp).
std::vector<TableDef> templateDefs(const std::vector<TableDef>& firm);
// Fields of a yearly table by its canonical prefix (DOO, NP, Prag, UPD, NKP).
std::vector<FieldDef> yearlyFields(std::string_view prefix);

} // namespace kb::data::Internal
