/*
 * Turns a folder of CSV sources into DBF tables and a container, in two phases. The first only
 * reads: buildTemplate matches each file name to a table definition, decides which source feeds
 * each firm table and converts the cells to typed rows, gathering source faults so that they are
 * reported together. The second starts only when there are no faults: it creates and fills the
 * tables in a work folder, then clears the earlier tables from the output and moves the new ones
 * in. The definitions drive both phases, so the sources hold values and no structure.
 */
#include "Empty/tool/template_build.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <system_error>

#include "data/create_table.h"
#include "platform/date.h"
#include "platform/dbf/database.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::tmpl {

namespace fs = std::filesystem;
using kb::data::TableDef;
using kb::data::TableHome;
using kb::dbf::FieldDef;
using kb::dbf::FieldType;

namespace {

constexpr std::string_view ContainerFile = "ZDATA.DBC";
// Lies inside the output folder, so finished tables get to their place by a rename instead of a
// copy.
constexpr std::string_view WorkFolder = ".mktemplate-work";
constexpr std::string_view NewDataFolder = "NewData";
// The default booking summators, which the update of the kinds copies into a firm.
constexpr std::string_view BookingFolder = "ZapGorva";

// False for an empty string, which is what makes parseNumber refuse "5." and ".5". Tests the ASCII
// digits directly and so does not depend on the locale.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads leading digits and gives 0 when there are none. It reports no error, so callers check the
// text with allDigits first.
int toInt(std::string_view s)
{
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool isNoteColumn(std::string_view name)
{
    return kb::text::equalsNoCase(name, "note") || kb::text::equalsNoCase(name, "_note");
}

// The field type as fault messages show it: C(30), N(8,2), or N(8) when the field has no decimals.
// Types without a case here show their type letter.
std::string describe(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Character:
        return "C(" + std::to_string(f.width) + ")";
    case FieldType::Numeric:
    case FieldType::Float:
        return "N(" + std::to_string(f.width) + (f.decimals ? "," + std::to_string(f.decimals) : "") + ")";
    case FieldType::Date:
        return "D";
    case FieldType::Logical:
        return "L";
    default:
        return std::string(1, static_cast<char>(f.type));
    }
}

std::string inQuotes(std::string_view v)
{
    return "„" + std::string(v) + "“";
}

// A number as the sources write it: optional '-', digits, optionally '.' and digits.
std::optional<double> parseNumber(std::string_view s, int& decimals)
{
    // The sign is taken off only for the shape check; from_chars below reads the whole of s and
    // accepts a leading '-' itself. For "-12.50" whole is "12", frac is "50" and decimals becomes
    // 2. The shape check also keeps out exponents, a leading '+' and blanks.
    std::string_view body = s;
    if (body.starts_with('-'))
        body.remove_prefix(1);
    const auto dot = body.find('.');
    const std::string_view whole = body.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
    if (!allDigits(whole) || (dot != std::string_view::npos && !allDigits(frac)))
        return std::nullopt;
    // Counts the digits as written, trailing zeros included, so "1.50" has two decimals and does
    // not pass for a field with one.
    decimals = static_cast<int>(frac.size());
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Checks one cell against its field and returns the value to store. Any misfit leaves through fail
// as a SourceError with the file, the line and the field's description, so rowsFor stops at the
// first bad cell of a table.
kb::Scalar convert(const std::string& cell, const FieldDef& f, const kb::dbf::CodePage& cp,
                   const std::string& file, std::size_t line)
{
    const std::string where = "поле " + f.name + " " + describe(f) + ": ";
    // Always throws, but the compiler is not told so; that is why the cases below still need their
    // break and the function its last return.
    auto fail = [&](const std::string& why) { throw SourceError(file, line, where + why); };
    switch (f.type) {
    case FieldType::Character: {
        if (kb::text::width(cell) > static_cast<std::size_t>(f.width))
            fail(inQuotes(cell) + " има " + std::to_string(kb::text::width(cell)) + " знака");
        // A trial encoding into a buffer of the field's width. The bytes are dropped and the cell
        // is returned as it was read; the point is to find a character the code page lacks now,
        // with its file and line, before any table is written.
        std::string bytes(static_cast<std::size_t>(f.width), ' ');
        const auto e = cp.encode(cell, bytes.data(), bytes.size());
        if (e.status != kb::dbf::CodePage::Encoded::Status::Ok) {
            std::string ch;
            kb::text::appendUtf8(ch, e.badChar);
            fail(inQuotes(cell) + " съдържа знака " + inQuotes(ch) + ", който кодовата таблица " +
                 kb::dbf::encodingName(cp.encoding()) + " няма");
        }
        return cell;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        if (cell.empty())
            return std::monostate{};
        int decimals = 0;
        const auto v = parseNumber(cell, decimals);
        if (!v)
            fail(inQuotes(cell) + " не е число");
        // Refused instead of rounded, so that a figure in the table is exactly the one in the
        // source: "0.125" does not go into N(6,2).
        if (decimals > f.decimals)
            fail(inQuotes(cell) + " има повече десетични знаци от полето");
        // Formats the value only to learn whether it fits. The width covers the sign and the point
        // too, so "-123.45" needs 7 places.
        if (!kb::formatFixed(*v, f.width, f.decimals))
            fail(inQuotes(cell) + " не се побира");
        return *v;
    }
    case FieldType::Date: {
        if (cell.empty())
            return kb::Date{};
        // Checks the shape first, so that the toInt calls see digits only. A well-formed text that
        // is no calendar date, such as 2024-02-30, gets no value from fromYmd and ends in the same
        // message as a malformed one.
        if (cell.size() == 10 && cell[4] == '-' && cell[7] == '-' && allDigits(cell.substr(0, 4)) &&
            allDigits(cell.substr(5, 2)) && allDigits(cell.substr(8, 2))) {
            if (auto d = kb::Date::fromYmd(toInt(cell.substr(0, 4)), static_cast<unsigned>(toInt(cell.substr(5, 2))),
                                           static_cast<unsigned>(toInt(cell.substr(8, 2)))))
                return *d;
        }
        fail(inQuotes(cell) + " не е дата (гггг-мм-дд)");
        break;
    }
    case FieldType::Logical:
        if (cell.empty() || cell == "F")
            return false;
        if (cell == "T")
            return true;
        fail(inQuotes(cell) + " не е T или F");
        break;
    default:
        fail("полета от този тип не се пишат от източник");
    }
    return std::monostate{};
}

// One table to build and the file its rows come from. A template can stand behind two of these
// with the same path but different definitions: once as itself and once as the firm table made
// from it.
struct Source {
    fs::path path;
    std::string file; // as messages name it: "NewData/NP2024.csv"
    TableDef def;
    bool inNewData = false; // written into the folder NewData
    std::string subFolder;  // of NewData: the firm tables it ships ("ZapGorva")
};

// Free tables of a firm folder that the template folder ships empty: the
// start-up copies the Declaration 1 tables from there into a firm (from 2009).
bool shippedInNewData(const TableDef& def)
{
    return def.home == TableHome::FirmFolder &&
           (kb::text::equalsNoCase(def.name, "Employee") || kb::text::equalsNoCase(def.name, "Employed"));
}

// The path below the source root with forward slashes on every platform. buildTemplate also uses
// it as the key of its parsed files, so it has to be the same for each use of a file.
std::string displayName(const fs::path& path, const fs::path& root)
{
    return path.lexically_relative(root).generic_string();
}

// The CSV files directly in the folder; subfolders are not entered, so each one has to be
// collected by its own call. A missing folder gives an empty list.
std::vector<fs::path> csvFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    if (!fs::is_directory(folder))
        return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && kb::text::equalsNoCase(e.path().extension().string(), ".csv"))
            out.push_back(e.path());
    // A directory is listed in no particular order; sorting keeps the order of tables and messages
    // the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Decides what clearTableFiles deletes from the output folder. Files with other extensions, CSV
// sources among them, stay.
bool isTableFile(const fs::path& p)
{
    static const char* const Extensions[] = {".dbf", ".dbc", ".dct", ".fpt", ".cdx"};
    const std::string ext = p.extension().string();
    return std::any_of(std::begin(Extensions), std::end(Extensions),
                       [&](const char* e) { return kb::text::equalsNoCase(ext, e); });
}

void clearTableFiles(const fs::path& folder)
{
    if (!fs::is_directory(folder))
        return;
    // The names are gathered before anything is removed, because it is unspecified whether a
    // running directory iterator notices deletions.
    std::vector<fs::path> old;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && isTableFile(e.path()))
            old.push_back(e.path());
    for (const auto& p : old)
        fs::remove(p);
}

// Moves the files and leaves subfolders where they are, which is why buildTemplate empties the
// work folder from the innermost folder outwards.
void moveTableFiles(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file())
            fs::rename(e.path(), to / e.path().filename());
}

// Appends the rows to a table that already exists. The encoding is given explicitly because a MIK
// table carries no mark from which it could be told.
void fillTable(const fs::path& file, const std::vector<std::vector<kb::Scalar>>& rows, kb::dbf::Encoding encoding)
{
    kb::dbf::OpenOptions options;
    options.access = kb::dbf::Access::Exclusive;
    options.encoding = encoding;
    auto table = kb::dbf::Table::open(file, options);
    table.appendMany(rows);
    table.close();
}

} // namespace

// The base class is initialised before m_errors, so the message is put together from the parameter
// while it still holds the errors; only then are they moved into the member.
SourceErrors::SourceErrors(std::vector<SourceError> errors)
    : std::runtime_error([&] {
          std::string m;
          for (const auto& e : errors)
              m += (m.empty() ? "" : "\n") + std::string(e.what());
          return m;
      }()),
      m_errors(std::move(errors))
{
}

std::optional<TableDef> definitionFor(std::string_view tableName)
{
    // Fixed names go first, so the patterns below are tried only for names that are not in the
    // list.
    if (const TableDef* d = kb::data::findTableDef(tableName))
        return *d;
    const std::string upper = kb::text::toUpper(tableName);
    std::string_view name = upper;
    // Nine characters tell the monthly script from the yearly table: UPD202604 gives year 2026 and
    // month 4, while UPD2024 has seven and goes on to the prefixes. A month outside 1 to 12, as in
    // UPD202613, ends the search.
    if (name.starts_with("UPD") && name.size() == 9 && allDigits(name.substr(3))) {
        const int month = toInt(name.substr(7, 2));
        if (month >= 1 && month <= 12)
            return kb::data::monthlyScriptDef(toInt(name.substr(3, 4)), month);
        return std::nullopt;
    }
    for (std::string_view prefix : kb::data::yearlyTablePrefixes()) {
        const std::string p = kb::text::toUpper(prefix);
        if (!name.starts_with(p))
            continue;
        std::string_view rest = name.substr(p.size());
        // These tables have the year in the middle: NKP2011UK leaves "2011UK" after the prefix and
        // "2011" after the suffix is cut.
        if (p == "NKP") {
            if (!rest.ends_with("UK"))
                continue;
            rest.remove_suffix(2);
        }
        // When the rest is not a four-digit year, the loop goes on, as another prefix may still
        // match the name.
        if (rest.size() == 4 && allDigits(rest)) {
            try {
                // An invalid_argument for the year is turned into "no such table", so the caller
                // reports it like any unknown name.
                return kb::data::yearlyTableDef(prefix, toInt(rest));
            } catch (const std::invalid_argument&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

kb::dbf::Encoding encodingFor(const TableDef& def)
{
    if (kb::text::equalsNoCase(def.name, "BulNok"))
        return kb::dbf::Encoding::Mik;
    return kb::dbf::encodingForMark(def.codePageMark);
}

std::vector<std::vector<kb::Scalar>> rowsFor(const CsvText& csv, const TableDef& def, kb::dbf::Encoding encoding)
{
    // column of the CSV -> field index, or -1 for a note column
    std::vector<int> target;
    // One flag per field, to catch a column given twice. Names are compared without case, so
    // "Code" and "CODE" count as the same column.
    std::vector<bool> seen(def.fields.size(), false);
    for (const auto& name : csv.header) {
        if (isNoteColumn(name)) {
            target.push_back(-1);
            continue;
        }
        auto it = std::find_if(def.fields.begin(), def.fields.end(),
                               [&](const FieldDef& f) { return kb::text::equalsNoCase(f.name, name); });
        if (it == def.fields.end())
            throw SourceError(csv.file, csv.headerLine, "таблица " + def.name + " няма поле " + inQuotes(name));
        const auto index = static_cast<std::size_t>(it - def.fields.begin());
        if (seen[index])
            throw SourceError(csv.file, csv.headerLine, "колоната " + inQuotes(name) + " е дадена два пъти");
        seen[index] = true;
        target.push_back(static_cast<int>(index));
    }

    const auto& cp = kb::dbf::CodePage::get(encoding);
    std::vector<std::vector<kb::Scalar>> rows;
    rows.reserve(csv.records.size());
    for (const auto& rec : csv.records) {
        // Starts with a default value for each field, so fields without a column keep it and the
        // row has the definition's field order whatever the order of the columns.
        std::vector<kb::Scalar> row(def.fields.size(), kb::Scalar{});
        // target has one entry per header column, so a record must not have more cells than the
        // header.
        for (std::size_t c = 0; c < rec.cells.size(); ++c) {
            if (target[c] < 0)
                continue;
            const auto& f = def.fields[static_cast<std::size_t>(target[c])];
            row[static_cast<std::size_t>(target[c])] = convert(rec.cells[c], f, cp, csv.file, rec.line);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

BuildSummary buildTemplate(const fs::path& sourceRoot, const fs::path& outRoot)
{
    std::vector<SourceError> errors;
    std::vector<Source> firm, templates;
    // Sorts a folder's files into firm or templates. An unknown name or a table in the wrong
    // folder is noted and skipped, so the remaining files are still looked at. A subfolder takes
    // tables of the firm folder only, NewData takes templates and the shipped tables, and the top
    // takes whatever is not a template.
    auto collect = [&](const fs::path& folder, bool inNewData, std::string_view sub = {}) {
        for (const auto& path : csvFiles(folder)) {
            const std::string file = displayName(path, sourceRoot);
            auto def = definitionFor(path.stem().string());
            if (!def) {
                errors.emplace_back(file, "няма таблица с името " + inQuotes(path.stem().string()));
                continue;
            }
            const bool templateHome = def->home == TableHome::TemplateFolder;
            const bool placed = !sub.empty() ? def->home == TableHome::FirmFolder
                                : inNewData ? templateHome || shippedInNewData(*def)
                                            : !templateHome;
            if (!placed) {
                errors.emplace_back(file, "таблица " + def->name + " е на папка " +
                                              (templateHome ? "Empty\\NewData\\" : "Empty\\"));
                continue;
            }
            (inNewData ? templates : firm).push_back(Source{path, file, std::move(*def), inNewData, std::string(sub)});
        }
    };
    collect(sourceRoot, false);
    collect(sourceRoot / NewDataFolder, true);
    collect(sourceRoot / NewDataFolder / BookingFolder, true, BookingFolder);

    // the firm's container tables, each from its own source or its template's
    std::vector<Source> container;
    // Follows the order of the definitions, and these tables are also prepared and created first,
    // so the container lists them in that order.
    for (const TableDef& def : kb::data::containerTableDefs()) {
        auto own = std::find_if(firm.begin(), firm.end(),
                                [&](const Source& s) { return kb::text::equalsNoCase(s.def.name, def.name); });
        if (own != firm.end()) {
            container.push_back(*own);
            continue;
        }
        // the occupation list is the classification NKP; the others have an i… template
        const std::string templateName =
            kb::text::equalsNoCase(def.name, "zNkp") ? std::string("NKP") : "i" + def.name.substr(1);
        auto tpl = std::find_if(templates.begin(), templates.end(), [&](const Source& s) {
            return kb::text::equalsNoCase(s.def.name, templateName);
        });
        if (tpl == templates.end()) {
            errors.emplace_back(def.name + ".csv", "липсва източник на таблица " + def.name + " (нито " +
                                                       def.name + ".csv, нито NewData/" + templateName + ".csv)");
            continue;
        }
        // Takes the template's file but the firm table's definition, so the cells are checked
        // against the fields of the table being made. The table goes to the top folder, hence
        // inNewData is false.
        container.push_back(Source{tpl->path, tpl->file, def, false, {}});
    }
    // Firm tables of the database are already in container; taking them here again would build
    // them twice.
    std::vector<Source> freeFirm;
    for (auto& s : firm)
        if (s.def.home != TableHome::FirmDatabase)
            freeFirm.push_back(s);

    struct Built {
        // Points into container, freeFirm or templates, so none of these vectors may change once
        // prepare has run.
        const Source* source;
        std::vector<std::vector<kb::Scalar>> rows;
        kb::dbf::Encoding encoding;
    };
    std::vector<Built> built;
    std::map<std::string, CsvText> parsed; // by file
    auto prepare = [&](const Source& s) {
        try {
            auto it = parsed.find(s.file);
            // A file used for both a template and a firm table is read once. If reading throws,
            // nothing is stored and the second use reads it again; the repeated message is then
            // dropped below.
            if (it == parsed.end())
                it = parsed.emplace(s.file, readCsv(s.path, s.file)).first;
            const auto enc = encodingFor(s.def);
            built.push_back(Built{&s, rowsFor(it->second, s.def, enc), enc});
        } catch (const SourceError& e) {
            // a template that also makes a firm table is reported once
            if (std::none_of(errors.begin(), errors.end(),
                             [&](const SourceError& o) { return std::string_view(o.what()) == e.what(); }))
                errors.push_back(e);
        }
    };
    for (const auto& s : container)
        prepare(s);
    for (const auto& s : freeFirm)
        prepare(s);
    for (const auto& s : templates)
        prepare(s);
    // Up to here nothing has been written, so faulty sources leave the output of an earlier build
    // untouched.
    if (!errors.empty())
        throw SourceErrors(std::move(errors));

    const fs::path work = outRoot / WorkFolder;
    // Clears what an interrupted run may have left, which would otherwise be moved into the output
    // with the new tables.
    fs::remove_all(work);
    fs::create_directories(work / NewDataFolder / BookingFolder);
    BuildSummary summary;
    {
        // The block ends the database object before its files are moved, since Windows does not
        // let a file be renamed while it is held open without sharing for it.
        auto db = kb::dbf::Database::create(work / ContainerFile);
        for (const auto& b : built) {
            TableDef def = b.source->def;
            if (b.encoding == kb::dbf::Encoding::Mik)
                def.codePageMark = kb::dbf::CodePageMark::None; // MIK has no mark of its own
            const fs::path folder = b.source->inNewData ? work / NewDataFolder / b.source->subFolder : work;
            if (def.inContainer()) {
                kb::data::createInDatabase(db, def);
            } else {
                auto t = kb::data::createTable(folder, def);
                t.close();
            }
            if (!b.rows.empty())
                fillTable(folder / def.fileName, b.rows, b.encoding);
            // Counts tables made, not source files: a template that also makes a firm table adds
            // two tables, and its rows twice.
            ++summary.tables;
            summary.rows += static_cast<long>(b.rows.size());
        }
    }

    // Reached only when all tables are made. Clearing first also removes tables whose source no
    // longer exists.
    clearTableFiles(outRoot);
    clearTableFiles(outRoot / NewDataFolder);
    clearTableFiles(outRoot / NewDataFolder / BookingFolder);
    moveTableFiles(work / NewDataFolder / BookingFolder, outRoot / NewDataFolder / BookingFolder);
    // Removes the folder only if it is empty and throws otherwise, so each level has to be moved
    // out before its folder is removed, innermost first.
    fs::remove(work / NewDataFolder / BookingFolder);
    moveTableFiles(work / NewDataFolder, outRoot / NewDataFolder);
    fs::remove(work / NewDataFolder);
    moveTableFiles(work, outRoot);
    fs::remove(work);
    return summary;
}

} // namespace kb::tmpl
