#pragma once

// A DBF table on disk, in the FoxPro layout (and read in the dBase III and
// FoxPro 2 layouts other programs write). Every write goes to the file at
// once; nothing is cached across calls but the structure, so a reader sees
// other users' appends and replaces. Record numbers start at 1.
//
// Sharing: a shared open holds a shared lock on a byte far beyond the data,
// an exclusive open an exclusive lock there, taken without waiting; appends
// lock the header while they read the count and write the row and the
// count, replaces lock their record. The locks belong to the open file, so
// two opens in one process contend like two users.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/code_page.h"
#include "platform/dbf/dbf_error.h"
#include "platform/dbf/field_def.h"
#include "platform/dbf/io.h"
#include "platform/dbf/rows.h"
#include "platform/scalar.h"

namespace kb::dbf {

enum class Access { Shared, Exclusive };

struct OpenOptions {
    Access access = Access::Shared;
    bool readOnly = false;
    // Read and write text in this code page whatever the table's mark says
    // (the agencies' DOS tables in MIK carry no mark of it).
    std::optional<Encoding> encoding;
    std::shared_ptr<Io> io; // posixIo() when empty
};

struct CreateOptions {
    std::uint8_t codePageMark = CodePageMark::Windows1251;
    // The back-link to the database container, as stored ("zdata.dbc"); empty for a free table.
    std::string databaseLink;
    Access access = Access::Exclusive; // how the new table stays open
    bool overwrite = false;            // replace an existing file (it must not be in use)
    bool databaseContainer = false;    // the table is itself a container (header flag)
    std::shared_ptr<Io> io;
};

// One field's new value for replace().
struct Assignment {
    std::string field; // case-insensitive
    kb::Scalar value;
};

// A table whose file holds fewer whole rows than its header counts (a crash
// in the middle of a write, a file cut short). It is read as far as its
// whole rows go and written only after repair(). Rows after the counted ones
// (an append whose count update a crash prevented) are no damage: the next
// append writes over them.
struct Damage {
    std::uint32_t headerCount = 0; // the rows the header counts
    std::uint32_t wholeRows = 0;   // the whole rows the file holds
    std::string message;           // for the user: the table and the rows really there
};

// A row kept as values, for a caller that changes rows in memory.
struct Record {
    std::uint32_t recno = 0;
    std::vector<kb::Scalar> values; // in the order of fields()
};

class Table {
public:
    // Throws DbfError when the file is missing, is not a table, or is in use
    // in a way that conflicts with `options.access`.
    static Table open(const std::filesystem::path& path, const OpenOptions& options = {});

    // A new empty table; written beside and renamed into place, so a failed
    // create leaves no half file. Types written: C, N, F, D, L, I and M (memo
    // fields stay empty; an empty memo file is made beside).
    static Table create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                        const CreateOptions& options = {});

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const std::filesystem::path& path() const;
    Access access() const;
    bool readOnly() const;

    // Names as stored (upper case), widths and decimals: what a caller needs
    // to pad or cut a value deliberately before writing it.
    const std::vector<FieldDef>& fields() const;
    // Case-insensitive; -1 when absent.
    int fieldIndex(std::string_view name) const;
    // As fieldIndex; throws DbfError naming the field and the table when absent.
    int requireField(std::string_view name) const;

    std::uint8_t codePageMark() const;
    Encoding encoding() const;
    std::string databaseLink() const;
    // Writes the back-link under the header lock; false (nothing written)
    // for a dBase-layout table, which has no room for it.
    bool setDatabaseLink(std::string_view link);

    // The physical number of records, deleted ones included, re-read from the
    // header so that other users' appends are seen.
    std::uint32_t recordCount();

    std::vector<kb::Scalar> read(std::uint32_t recno);
    kb::Scalar read(std::uint32_t recno, int field);
    bool isDeleted(std::uint32_t recno);

    // The rows not marked deleted, in record order.
    void forEachLive(const std::function<void(std::uint32_t recno, const std::vector<kb::Scalar>& values)>& fn);
    // Only the fields numbered in `fields` (indexes into fields()), in that
    // order: the others, memo fields above all, are not read.
    void forEachLive(const std::vector<int>& fields,
                     const std::function<void(std::uint32_t recno, const std::vector<kb::Scalar>& values)>& fn);
    // Every live row in one read, into cells and text buffers of the read
    // (rows.h): a few large allocations whatever the number of rows, text
    // read as views. The fastest way to a table's rows kept together.
    Rows readLiveRows();
    // The live rows streamed as views, decoded into buffers reused row
    // after row: a view is valid only during its call.
    void forEachLiveRow(const std::function<void(const RowView&)>& fn);

    // A row of blank values typed by field: "" , 0, the empty date, .F.
    std::vector<kb::Scalar> blankRecord() const;

    // A whole row in the order of fields(); validated before a byte is written.
    // Null writes the field's blank form. Returns the new record number.
    std::uint32_t append(const std::vector<kb::Scalar>& values);
    // Many rows: all validated first, then written in large blocks under one
    // header lock, with one update of the count. Returns the first new record
    // number (0 when `rows` is empty).
    std::uint32_t appendMany(const std::vector<std::vector<kb::Scalar>>& rows);
    // Validated first; written under the record's lock.
    void replace(std::uint32_t recno, const std::vector<Assignment>& changes);
    void remove(std::uint32_t recno); // the deletion flag
    void recall(std::uint32_t recno);

    // Exclusive only. Compacts the live rows into a new file beside the table
    // and renames it over the table.
    void pack();
    // Exclusive only. The new field list, matched to the old by name
    // (case-insensitively): added fields start blank, kept ones keep every
    // value (C and N may widen, and narrow where every value fits; N may
    // change its decimals, rounding), missing ones are dropped. Written
    // beside and renamed over the table; a memo file stays where it is.
    void restructure(const std::vector<FieldDef>& newFields);

    // Holds the header lock so that a check and the appends after it are one
    // step for other users (appends inside take the lock again harmlessly).
    class AppendLock {
    public:
        explicit AppendLock(Table& table);
        ~AppendLock();
        AppendLock(const AppendLock&) = delete;
        AppendLock& operator=(const AppendLock&) = delete;

    private:
        Table& m_table;
    };

    // Set once an open or a read has found the table damaged; every write is
    // then refused with a DbfError of kind Damaged. Empty after repair().
    const std::optional<Damage>& damage() const;
    // Exclusive only; for the user to confirm first. Copies the damaged file
    // beside the table (NAME.DBF.bad, or .bad2 and on when that exists), then
    // rewrites the table with every whole row and a count that matches. The
    // memo file stays as it is. Returns the copy's path; empty when the
    // table was not damaged.
    std::filesystem::path repair();

    // Releases the file and its locks; later calls throw DbfError.
    void close();
    bool isOpen() const;

    struct Impl; // opaque outside the store

private:
    explicit Table(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace kb::dbf
