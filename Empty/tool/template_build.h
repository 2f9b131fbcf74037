#pragma once

// Builds the template firm Empty\ and its folder Empty\NewData\ from their
// CSV sources, with the table definitions of data/.
//
// Rules of the sources (see also csv_reader.h):
// - One file per table, named after the table (NewData/NP2024.csv is the
//   table NP2024, iRekwN.csv the template iRekwN). Files at the top of the
//   source folder are the template firm's own tables, those in NewData/ the
//   templates, yearly and reference tables; besides them NewData/ ships the
//   empty Declaration 1 tables Employee and Employed that a firm copies.
// - The first line names the columns, in any case; they must be fields of the
//   table's definition. A column named "note" or "_note" holds the source of
//   the row's figures or a remark and is not written. Fields without a column
//   are written blank.
// - Values: numbers with '.' for decimals and no more decimals than the
//   field has; dates as yyyy-mm-dd; logicals T or F; an empty cell is the
//   field's blank value. Text is taken as written, leading blanks included.
// - A table of the firm database without a file of its own at the top is
//   made from the template of the same name in NewData/ (zKalen from
//   iKalen.csv, zRekwN from iRekwN.csv ...), as a new firm is; the
//   occupation list zNkp is made from the classification NewData/NKP.csv.
// A value that does not fit its field stops the build with "file:line: reason".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Empty/tool/csv_reader.h"
#include "data/table_defs.h"
#include "platform/dbf/code_page.h"
#include "platform/scalar.h"

namespace kb::tmpl {

// The definition of the table a source file builds, from the file's stem:
// a table with a fixed name, a yearly table (DOO2024, NP2024, Prag2024,
// UPD2024, NKP2011UK) or a monthly script (UPD202604). Nothing for another name.
std::optional<kb::data::TableDef> definitionFor(std::string_view tableName);

// The code page a table's text is written in: the agencies' activity list
// BulNok keeps the DOS code page MIK (and is written without a code-page
// mark, MIK having none); every other table the code page of its mark.
kb::dbf::Encoding encodingFor(const kb::data::TableDef& def);

// The rows of `csv` as values of the definition's fields, in field order.
// Throws SourceError naming the file and the line of the first value that
// does not fit (an unknown or repeated column, a text too long for its field
// or with a character the code page lacks, a number that is not one or does
// not fit N(w,d), a bad date or logical).
std::vector<std::vector<kb::Scalar>> rowsFor(const CsvText& csv, const kb::data::TableDef& def,
                                             kb::dbf::Encoding encoding);

// Every fault found in the sources, one "file:line: reason" a line.
class SourceErrors : public std::runtime_error {
public:
    explicit SourceErrors(std::vector<SourceError> errors);
    const std::vector<SourceError>& errors() const { return m_errors; }

private:
    std::vector<SourceError> m_errors;
};

struct BuildSummary {
    int tables = 0;
    long rows = 0;
};

// Builds every table of `sourceRoot` (its CSV files and those of
// sourceRoot/NewData) into `outRoot` and `outRoot`/NewData, and writes the
// firm's container ZDATA.DBC listing its 21 tables in their order. The
// tables are made in a work folder first; only when all of them are made are
// they moved into place, replacing the table files left there by an earlier
// build. Throws SourceErrors for the faults of the sources (every table is
// checked before it fails) and kb::dbf::DbfError when a file cannot be written.
BuildSummary buildTemplate(const std::filesystem::path& sourceRoot, const std::filesystem::path& outRoot);

} // namespace kb::tmpl
