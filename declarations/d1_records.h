#pragma once

// The Declaration 1 records of one month: a pair of rows of Employee (the
// person and the record's head) and Employed (days, periods, incomes, rates)
// with the same Egn, FlagCh, Id, God and Mes, in the firm folder's tables.
// The run writes the record of the employment at the current row of
// wzPerson once oSm and Doo hold its month and profile, and merges the
// month's rows per person and kind when the firm keeps DAN_EMI.DBF.

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/table_access.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations {

class OsgPrf;

// What the run tells the record writer.
struct D1Run {
    int year = 0, month = 0;
    int kor = 0;              // 0 regular, 1 correction, 8 erase
    bool onlyD6 = false;      // only Declaration 6 is made: no record is written
    // personal number + kind of the employments already transferred in the run
    std::set<std::string> transferred;
};

enum class D1Outcome {
    Written,     // the record was written (found again or new)
    Transferred, // a record of the month and kind was put into a file already (the run's M9)
    PassedOver,  // before 2012: the person's kind was transferred in this run already (the run's M10)
    Nothing,     // only Declaration 6: nothing to write
};

struct D1Written {
    D1Outcome outcome = D1Outcome::Nothing;
    int id = 0;
    int flagCh = 0;
    int earlier = 0; // records of earlier months written beside it
};

// The named values that the table has (the older tables and the agencies'
// programs' tables lack some).
data::Changes presentFields(const kb::dbf::Table& t, const data::Changes& c);

// Keys of the transferred set.
std::string d1Key(const std::string& egn, int kind);

// Upper case, without the characters Declaration 1 refuses: punctuation but
// the hyphen and the full stop, the Latin letters, the character 127 and the
// Cyrillic capital І.
std::string d1Clean(std::string_view text);

class D1Records {
public:
    // Opens Employee and Employed of the folder, shared or, for the run's
    // walk, exclusively. Throws kb::dbf::DbfError when they cannot be opened
    // (another user's: "Таблицата … се използва от друг потребител.").
    // `dosTables`: the tables of the institute's own program (before 2009),
    // in the DOS code page, whose text fields take what fits their width.
    D1Records(frame::ZFormc& z, const std::filesystem::path& folder, bool exclusive = false, bool dosTables = false);

    // Steps of the record: its identity, the head, the values of the kind and
    // the year, the periods; in erase mode the head and Mes, God, Wid only.
    // From 2009 also the records of earlier months: the previous month's part
    // of a kind-27 compensation, from 2015 an earlier month's income paid now,
    // and the rewrite of the previous month when the month holds its
    // automatic correction ('990'), from the previous month's AllPerson row.
    D1Written write(const D1Run& run);

    // The month's Employed rows grouped by personal number and Wid, one row
    // each (the smallest Id; maxima of the days, rates and codes; sums of the
    // incomes); the Employee rows pending for the month that no group keeps
    // are deleted. Returns the number of groups.
    int merge(int year, int month);

    // The tables; a caller that adds or removes rows through them, or
    // changes what tells a row's record (Egn, Id, FlagCh, God, Mes, Wid,
    // Vos), calls forget() before the next write.
    kb::dbf::Table& employee() { return m_employee; }
    kb::dbf::Table& employed() { return m_employed; }
    void forget()
    {
        m_rows.clear();
        m_indexed = false;
    }

private:
    struct Key {
        std::uint32_t employee = 0, employed = 0; // record numbers of the month's rows
        int id = 0, flagCh = 0;
    };
    // The person's record of the month and kind among their rows, and the
    // highest Id of all their rows; `decided` when no record is written (one
    // was put into a file already, or the kind was transferred in the run).
    struct MonthRecord {
        std::optional<Key> key;
        int highest = -1;
        std::optional<D1Outcome> decided;
    };
    MonthRecord findMonthRecord(const D1Run& run, const std::string& egn, int kind, bool healthOnly);
    // The record of an earlier month of the person: its Employed row of that
    // month with the Wid, or a copy of the month's rows under a new Id (one
    // more than the highest of all the person's rows).
    Key earlierRecord(const Key& month, const std::string& egn, int wid, int god, int mes);
    // The rewrite of the previous month from its snapshot; false when it
    // could not be written (the message is shown).
    bool rewritePrevious(const D1Run& run, const Key& month, int kind);

    // The columns that tell a row's record, as whole numbers (0 where the
    // table lacks the column or the row holds no number there), the way the
    // record steps compare them. Transfer, which a file's writing changes,
    // is read from the table when it is asked.
    struct RowKeys {
        std::uint32_t recno = 0;
        int id = 0, flagCh = 0, god = 0, mes = 0, wid = 0, vos = 0;
    };
    // Where those columns are in a table (-1 for a column it lacks).
    struct Columns {
        int egn = -1, id = -1, flagCh = -1, god = -1, mes = -1, wid = -1, vos = -1, transfer = -1;
        explicit Columns(const kb::dbf::Table& t);
        // The key that `column` holds; nothing for another column.
        int* keyIn(RowKeys& k, int column) const;
        std::array<int, 6> keyColumns() const { return {id, flagCh, god, mes, wid, vos}; }
    };
    // The keys of each person's rows in both tables (by the trimmed personal
    // number), in record order: read in one pass at the first need and kept
    // up to date by every row this object adds, changes or removes, so that a
    // record costs the person's rows and not the whole tables, and no row is
    // read again to find it.
    struct PersonRows {
        std::vector<RowKeys> employee, employed;
    };
    PersonRows& rowsOf(const std::string& egn);
    std::vector<RowKeys>& rowsIn(PersonRows& rows, const kb::dbf::Table& t)
    {
        return &t == &m_employee ? rows.employee : rows.employed;
    }
    const Columns& columnsOf(const kb::dbf::Table& t) const
    {
        return &t == &m_employee ? m_employeeCols : m_employedCols;
    }
    const data::Fields& fieldsIn(const kb::dbf::Table& t) const
    {
        return &t == &m_employee ? *m_employeeFields : *m_employedFields;
    }
    std::uint32_t add(kb::dbf::Table& t, const data::Record& r, const std::string& egn);
    // A new row of a record: the personal number, FlagCh and Id, then the
    // named values (every name must be the table's), the rest blank.
    std::uint32_t addRow(kb::dbf::Table& t, const std::string& egn, int flagCh, int id, const data::Changes& c);
    // Changes the named fields of a row of the person (every name must be
    // the table's), and its keys with them.
    void change(kb::dbf::Table& t, std::uint32_t recno, const std::string& egn, const data::Changes& c);
    void drop(kb::dbf::Table& t, std::uint32_t recno, const std::string& egn);

    // The values the table has, texts cut to the field's width for the
    // institute program's tables.
    data::Changes fit(const kb::dbf::Table& t, const data::Changes& c) const;

    frame::ZFormc* m_z;
    bool m_dos = false;
    kb::dbf::Table m_employee;
    kb::dbf::Table m_employed;
    data::FieldsPtr m_employeeFields, m_employedFields;
    Columns m_employeeCols, m_employedCols;
    std::unordered_map<std::string, PersonRows> m_rows;
    bool m_indexed = false;
};

} // namespace kb::declarations
