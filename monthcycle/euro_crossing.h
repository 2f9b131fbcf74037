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
// crash-safe; the mark EURO.MEM, written last, keeps a firm from being
// converted twice, and goes with the firm's files into its archives, so a
// firm restored from a 2025 archive is converted again when it crosses again.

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
}

namespace kb::monthcycle {

inline constexpr std::string_view EuroMarkFile = "EURO.MEM";

// The move of the period from (fromYear, fromMonth) into the next month goes
// from leva into euro.
bool crossesIntoEuro(int fromYear, int fromMonth, int toYear, int toMonth);

// The firm's mark of a conversion made.
bool euroConverted(const std::filesystem::path& firmFolder);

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

} // namespace kb::monthcycle
