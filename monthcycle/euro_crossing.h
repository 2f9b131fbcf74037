#pragma once

// The crossing from leva into euro, made once when a firm's period moves from
// December 2025 into January 2026 (the month closing): every stored amount
// that carries into the euro months as a contract or standing figure is
// converted, per person and per amount, at the fixed rate.
//
//   zPerson    the basic salary                                  pay rule
//   zMesIzm    the money fields of the carried items: accruals   pay rule
//                                                  deductions    general rule
//              the leave of past years (Brut11), the daily
//              allowance of a business trip (Kom_Den)            pay rule
//   zCnfg      the firm's child allowance (c_GlDete)             general rule
//
// Left as stored: percents, days and hours; the statutory tables and figures
// (they ship per year, already in euro for 2026, and the year's upgrade sets
// the minimum wage and the limits); the month-bound figures that name
// their month (the leave base GOtpBrut of GOtpGod/GOtpMes, the six-month
// histories Osig...), which are converted when a euro month reads them; the
// corrections of an earlier month (fields 084..091), which stay in that
// month's currency. A field is money by its descriptor code, as the template
// firm ships them; a firm's own descriptor is not converted (the README
// says what to check by hand).
//
// Gather, check, then write: a value that no longer fits its field refuses
// the whole conversion before the first write. The closing's backup makes it
// crash-safe; the mark, "EUR" in the firm's settings (zCnfg.c_Valuta) written
// last with the child allowance, keeps a firm from being converted twice. It
// is a field of a table, so it goes into the firm's archives with the amounts
// it speaks of: a firm restored from a 2025 archive has no mark and is
// converted again when it crosses again.
//
// A firm that a release without the conversion closed into 2026 is
// converted when it is opened (convertLateCrossing), under a guard of its
// own. Such a firm is told by its data, conservatively: a euro period, no
// mark, December 2025 rows of its employments in the snapshot AllPerson,
// at least one basic salary still as it stood in December and none at the
// December salary converted (a firm converted by hand is left alone). A firm
// made in 2026 has no December 2025 rows and is never converted.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kb::dbf {
class Io;
}
namespace kb::frame {
class ZFormc;
struct Currency;
}

namespace kb::monthcycle {

// The field of zCnfg that holds the mark of the conversion made.
inline constexpr std::string_view EuroMarkField = "c_Valuta";
// Where the opening's conversion keeps its copy of the firm, relative to the firm folder.
inline constexpr std::string_view EuroBackupFolder = "BackUp/Euro_Copy";

inline constexpr std::string_view MsgEuroConvertedLate =
    "Фирмата е преминала в 2026 г., без сумите ѝ да бъдат превалутирани в евро. Основните заплати, постоянните "
    "суми и кредитите на лицата и сумата за дете от данните на фирмата са превалутирани сега по фиксирания курс "
    "1.95583 лв. за 1 евро. Копие на данните отпреди превалутирането е в BackUp\\Euro_Copy. Проверете месеците "
    "от 2026 г., изчислени преди превалутирането: те са изчислени със суми в лева.";
inline constexpr std::string_view MsgEuroLateInUse =
    "Сумите на фирмата трябва да бъдат превалутирани в евро (фирмата е преминала в 2026 г. без превалутиране), а "
    "друг потребител работи в момента с фирмата. Превалутирането ще бъде направено при следващото отваряне на "
    "фирмата, когато никой друг не работи с нея.";
inline constexpr std::string_view MsgEuroLateFailed = "Сумите на фирмата не са превалутирани в евро: ";

// The move of the period from (fromYear, fromMonth) into the next month goes
// from leva into euro.
bool crossesIntoEuro(int fromYear, int fromMonth, int toYear, int toMonth);

// The firm's mark of a conversion made.
bool euroConverted(const std::filesystem::path& firmFolder);

// The folder's tables are of a firm that crossed into the euro unconverted
// (the rule above).
bool crossedUnconverted(const std::filesystem::path& folder);

// The currency of the amounts that carry from month to month (zPerson,
// zMesIzm, zCnfg) in the folder: euro with the mark, leva in a period of
// leva, and in a period of the euro leva only for a firm that crossed unconverted.
const frame::Currency& carriedCurrency(const std::filesystem::path& folder);

// The descriptor codes of the item fields that hold money.
bool moneyField(std::string_view descriptorCode);

struct EuroConversion {
    int employments = 0; // rows of zPerson converted
    int amounts = 0;     // amounts that changed
};

// Converts the firm's stored amounts (the table above) and writes the mark;
// nothing when the mark is there. Uses the kinds and descriptors of the
// context (z.oSm's layouts). Throws std::runtime_error with a Bulgarian
// message when an item cannot be read or written back: nothing is written then.
EuroConversion convertFirmToEuro(frame::ZFormc& z, std::shared_ptr<dbf::Io> io = {});

// At the opening of a firm, once its objects exist: a firm that crossed
// unconverted is taken alone and converted under the guard (an interrupted
// run is put back at the next opening), and the user is told. Another user
// holding the firm leaves it for the next opening; a failure puts the firm
// back as it was. Nothing for any other firm.
enum class LateCrossing { None, Converted, InUse, Failed };
LateCrossing convertLateCrossing(frame::ZFormc& z, std::shared_ptr<dbf::Io> io = {});

// The check of a restore before it touches the firm: the carried tables it
// would bring (`restored`, file names in capitals, extracted into
// `archiveFolder`) and those it would leave in the firm must speak one
// currency. Empty when they do; otherwise the Bulgarian reason, naming the
// tables of each side. Tables brought without the archive's zCnfg are of
// an unknown currency, refused when the firm's carried amounts are in euro.
std::string mixedCurrency(const std::filesystem::path& firmFolder, const std::filesystem::path& archiveFolder,
                          const std::vector<std::string>& restored);

} // namespace kb::monthcycle
