#pragma once

// The demo installation: a program folder with the firm list FCONFIG.DBF, the
// remembered firm CURFIRM.MEM, a copy of the built template firm Empty\ with
// Empty\NewData\, and one demo firm Firma1\ made from the template with the
// units, positions, persons, employments and the month's items of the demo's
// sources (Empty/demo/, the rules below).
//
// The firm is made as the program would leave it: the template's tables are
// copied, the sources' rows added, then the firm is opened through the core's
// own start-up steps (the structure upgrade, the shared objects, the person
// cursor, the fills), every employment's month is loaded, its items put on
// the lines, computed by the person-month object and stored by the pay
// sheet's programmatic save.
//
// Sources (UTF-8 CSV like the template's, a "note" column is ignored):
// - zCnfg.csv: one row; its columns replace those fields of the template's
//   configuration row (the firm's name, address, identifiers).
// - zTree.csv, zDlagnos.csv, zKadri.csv, zPerson.csv: rows appended to the
//   same-named tables.
// - zMesIzm.csv: one row per employment (zmEgn, zmParent and the fields
//   given, such as the contribution percentages and leave counters). The
//   six closed months of the sick-leave base and the leave base of November
//   are the demo's made-up past, written by the tool (see buildDemo).
// - items.csv: the month's items, one a line: zmEgn, zmParent, Vid ("N" an
//   accrual, "U" a deduction), Kod (the own code, as stored: " 50"), Fields
//   ("006=2026-12-03;007=2026-12-04": stored fields by field code; dates as
//   yyyy-mm-dd, numbers with '.'). The days of an absence (field 005) and
//   the daily average of paid leave (field 011) are filled as the item
//   editor fills them when the source leaves them out.
//
// The demo user (number 1, "Администратор") gets a password chosen at set-up:
// its Argon2id hash is stored, never the password itself.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kb::frame {
class ZFormc;
struct UpgradeReport;
} // namespace kb::frame

namespace kb::tmpl {

inline constexpr std::string_view DemoFirmFolder = "Firma1";
inline constexpr std::string_view DemoUserNumber = "1";
inline constexpr std::string_view DemoUserName = "Администратор";
// The environment variable that gives the demo user's password.
inline constexpr std::string_view DemoPasswordVariable = "KB_DEMO_PASSWORD";
inline constexpr int GeneratedPasswordLength = 10;

// A fault that stops the demo's making: a source that does not fit, an
// installation folder that is not empty, a month that the program would not
// open without messages. The message is in Bulgarian and names what failed.
class DemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fresh password of GeneratedPasswordLength characters from an alphabet
// without look-alike characters (no 0/O, 1/l/I), from libsodium's generator.
std::string generatePassword();
// Empty when the password can be used, otherwise why not: empty, blanks at
// either end (the login ignores trailing ones), control characters.
std::string passwordProblem(std::string_view password);
// The demo user's password: `fromEnvironment` when it is given (not null),
// otherwise a fresh one. DemoError for a given value that cannot be used.
std::string demoPassword(const char* fromEnvironment);

// A Bulgarian personal number: ten digits, a real birth date (month + 20 for
// the 1800s, + 40 for the 2000s) and the check digit of the weights
// 2, 4, 8, 5, 10, 9, 7, 3, 6 (a remainder of 10 gives 0).
bool egnValid(std::string_view egn);
// An IBAN whose check digits are right (mod 97 = 1) and whose length is 15 to 34.
bool ibanValid(std::string_view iban);

struct DemoUser {
    std::string number;
    std::string name;
};

struct DemoSummary {
    std::filesystem::path programFolder;
    std::string firmName;
    int employments = 0; // rows of the person cursor
    int items = 0;       // items stored for the month
    DemoUser user;
};

// Makes the demo installation in `programFolder` (which must not exist or be
// empty) from the built template firm `templateFolder` (holding ZDATA.DBC
// and NewData\) and the demo's sources. The report layouts of the release
// (the folder report\ beside the template firm, as the build tree and an
// installed release lay them out) are copied into the program folder's
// report\, where the program looks a layout up. Everything is made in a work folder
// beside it and moved into place at the end, so a failure leaves nothing.
// The past months: every employment hired before June of the current year,
// other than a civil contract, worked the six closed months whole at its
// base pay and the seniority class (insurable income within each month's
// ceiling, the net after 13.78 % contributions and 10 % tax), and November
// is its leave base. Throws DemoError, or kb::tmpl::SourceError for a source
// value that does not fit its field (with the file and line).
DemoSummary buildDemo(const std::filesystem::path& templateFolder, const std::filesystem::path& sources,
                      const std::filesystem::path& programFolder, std::string_view password);

// Gives the demo user (number 1) of the demo firm of `programFolder` a new
// password; nothing else changes. Returns the user's number and name as
// stored. DemoError when the folder holds no demo firm or the users table
// cannot be written.
DemoUser setDemoPassword(const std::filesystem::path& programFolder, std::string_view password);

// Opens `firm` of the installation in `programFolder` (empty: the firm list's
// current firm) into `z` as the program's start-up does, without the login
// and without widgets: the firm list, the database, the structure upgrade,
// the shared objects, the person cursor and the fills. `step` gets each
// upgrade step's report with the step's name, and an empty report where the
// firm list or the database does not open, after which DemoError is thrown.
void openAsStartUp(frame::ZFormc& z, const std::filesystem::path& programFolder, const std::filesystem::path& firm,
                   const std::function<void(const frame::UpgradeReport&, std::string_view step)>& step);

} // namespace kb::tmpl
