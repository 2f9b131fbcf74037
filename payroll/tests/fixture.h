#pragma once

// A firm folder in a temporary directory for the person-month tests, made
// with the real table store: the configuration of one period, the keyed
// formulas and code lists, the accrual and deduction kinds with their field
// descriptors (the same design as the template firm's), the funds, the
// calendar of the month, and a context whose shared objects are the real
// ones loaded from those tables. Persons are rows of the person cursor with
// their items packed into the item data string by the real codec.

#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "payroll/line.h"
#include "platform/date.h"
#include "platform/dbf/io.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::payroll::test {

inline Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

// The figures of one period.
struct Period {
    int year = 2024;
    int month = 5;
    double MinZapl = 933;
    double ZoMin = 933;
    double ZoMax = 3750;
    double PrKlas = 0.6;
    int MmBrRab = 21;               // working days of the month before
    std::string vidDen;             // the calendar day string; Monday to Friday when empty
    std::string scale;              // the monthly tax scale string (key 10); a flat one when empty
    double flatRate = 0.1;          // c_DodM
    std::vector<double> prag = std::vector<double>(9, 0.0); // zkPrag of the categories 1..9
};

// One employment and its month.
struct Person {
    std::string egn = "8001010000";
    std::string parent = "_1";
    std::string vidOsig = "01";
    std::string kateg = "05";
    std::string dlag;
    std::string kodKal = "01";
    std::string spec2;
    std::string name = "Иван", tate = "Петров", famil = "Иванов";
    // What the declarations check: post code, address, place, economic activity.
    std::string pKod = "1000", adres = "ул. Шипка 5", nasm = "София", lnkid = "6201";
    double osnZap = 2000;
    double rabVrem = 8;
    double dChas = 8;
    int stagG = 10, stagM = 0, specG = 0;
    Date post, nap;
    bool trNoi = true;
    // The person's percentages, by the fields of the month record.
    data::Changes percents;
    // Any other field of the month record (ZaplZap, DrOblDoh, Osig..., NeobMin ...).
    data::Changes month;
    std::vector<Line> akn, aku;
};

// December 2026 as the template firm has it: minimum wage and floor 620.20,
// ceiling 2300.00 (euro), 20 working days.
Period december2026();

// The percentages of a person born after 1959 in the third category of labour, by era.
data::Changes percents2024();
data::Changes percents2014();
data::Changes percents2007();

// An employee of the unit with the salary, the percentages of 2024, the
// basic-salary accrual and the five contribution and tax deductions.
Person salaried(std::string egn, std::string unit, double salary);

class Firm {
public:
    explicit Firm(const Period& period = Period());
    ~Firm();
    Firm(const Firm&) = delete;
    Firm& operator=(const Firm&) = delete;

    // Before open(): more rows for the firm's tables.
    void add(std::string_view table, const data::Changes& row);
    // A keyed formula replaced or added.
    void keyed(std::string_view key, std::string_view formula);
    // Before open(): the firm's tables are the template firm's in `empty`
    // (the build tree's Empty\ folder) instead of the fixture's own; the
    // configuration row takes the period's figures, and the calendar of the
    // period is the template's.
    void useTemplate(const std::filesystem::path& empty);
    // The template firm the build made, or an empty path when there is none.
    static std::filesystem::path builtTemplate();
    // Writes the tables and makes the context's shared objects from them.
    void open();

    // A person appended to wzPerson; returns its row. The items are packed by
    // the codec of the loaded kinds (the test fails on a refusal).
    std::size_t addPerson(const Person& p);
    // Positions wzPerson, then SumD and SumA.
    void compute(std::size_t row);

    // --- Real rows (after open(), on the template firm) -------------------
    // The employment written to zPerson and zMesIzm (the person to zKadri
    // once, a position to zDlagnos once), items packed by the codec.
    void storePerson(const Person& p);
    // The person's month-closing snapshot row of a month in AllPerson (the
    // table made when missing).
    void storeSnapshot(const Person& p, int god, int mes);
    // The person cursor built from the tables (spwperson).
    void buildCursor();
    // The tree's selection on the employment, the cursor on its row, the
    // month loaded and computed; false when the cursor has no such row.
    bool select(std::string_view egn, std::string_view parent);
    // The firm made from the built template with the persons stored, the
    // cursor built and the first person selected (std::runtime_error when
    // it cannot be).
    static std::unique_ptr<Firm> withPersons(const std::vector<Person>& persons, const Period& period);
    // The employment's row of a table keyed by zmEgn and zmParent, as stored
    // now (std::runtime_error when there is none).
    data::Record storedRow(std::string_view egn, std::string_view parent, std::string_view table = "zMesIzm");

    std::filesystem::path folder() const { return m_folder; }
    frame::ZFormc& z() { return m_z; }
    payroll::ObstSum& sm();

    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;

private:
    void writeTables();
    data::Changes monthRow(const Person& p);

    Period m_period;
    std::filesystem::path m_root;
    std::filesystem::path m_folder;
    frame::ZFormc m_z{prompter, shell};
    std::vector<std::pair<std::string, data::Changes>> m_rows; // table, row
    std::vector<std::pair<std::string, std::string>> m_keyed;
    std::filesystem::path m_template;
    data::FieldsPtr m_personFields;
};

// Files whose name holds `name` (upper case): while `armed`, the next write
// to one of them after `skip` more fails half done.
class FailingWrites final : public dbf::Io {
public:
    std::string name;
    bool armed = false;
    int skip = 0;

    std::unique_ptr<dbf::File> open(const std::filesystem::path& path, dbf::OpenFor how) override
    {
        auto real = dbf::posixIo()->open(path, how);
        if (text::toUpper(path.filename().string()).find(name) == std::string::npos)
            return real;
        return std::make_unique<File>(*this, std::move(real));
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override
    {
        dbf::posixIo()->rename(from, to, replace);
    }
    void remove(const std::filesystem::path& path) override { dbf::posixIo()->remove(path); }

private:
    class File final : public dbf::File {
    public:
        File(FailingWrites& io, std::unique_ptr<dbf::File> real) : m_io(io), m_real(std::move(real)) {}
        std::size_t read(std::uint64_t o, void* b, std::size_t n) override { return m_real->read(o, b, n); }
        void write(std::uint64_t o, const void* b, std::size_t n) override
        {
            if (m_io.armed && m_io.skip-- <= 0) {
                m_io.armed = false;
                m_real->write(o, b, n / 2);
                throw std::system_error(EIO, std::generic_category());
            }
            m_real->write(o, b, n);
        }
        std::uint64_t size() override { return m_real->size(); }
        void truncate(std::uint64_t s) override { m_real->truncate(s); }
        void sync() override { m_real->sync(); }
        bool lock(std::uint64_t o, std::uint64_t l, dbf::LockType t, bool w) override
        {
            return m_real->lock(o, l, t, w);
        }
        bool isAt(const std::filesystem::path& p) override { return m_real->isAt(p); }

    private:
        FailingWrites& m_io;
        std::unique_ptr<dbf::File> m_real;
    };
};

// A firm made from the template the build made (the caller skips without
// one), opened for the period.
std::unique_ptr<Firm> templateFirm(const Period& period);
// A row appended to a table of the folder (fields the table lacks are left
// out), and every live row of it.
void appendRow(const std::filesystem::path& folder, std::string_view table, const data::Changes& values);
std::vector<data::Record> tableRows(const std::filesystem::path& folder, std::string_view table);

// A row of zRekwN / zRekwU for Firm::add (own code = standard kind).
data::Changes accrual(const char* kod, const char* ime, const char* formula, bool oz, const char* fund, bool obl,
                      const char* fields, bool ots = false, bool bol = false, const char* base = "");
data::Changes deduction(const char* kod, const char* ime, const char* formula, bool do0, const char* fund,
                        const char* fields, const char* base = "");

// An accrual line of a kind with its fields by column.
Line line(std::string code, std::vector<std::pair<int, data::Value>> columns = {});
// An absence line: days, from and to.
Line absence(std::string code, int days, Date from, Date to, std::vector<std::pair<int, data::Value>> more = {});

} // namespace kb::payroll::test
