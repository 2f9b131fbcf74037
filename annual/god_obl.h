#pragma once

// "Год. облаг.": the monthly accumulation. Every employment of the firm is
// computed again; the current month's rows of the annual-taxation register
// zDodGod and of the civil-contract register Honorar are then replaced by
// the kept employments' rows, and the month's minimum wage and insurable-
// income bounds are written into its calendars.
//
// All or nothing: every row is built and checked before the first write;
// the two tables are then held exclusively and a failed write puts both back
// from copies taken just before it. Months before the current one are never
// touched.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/table_access.h"
#include "platform/date.h"
#include "platform/dbf/io.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

// The month in which the month's pay was paid or accrued for payment.
struct PaymentPeriod {
    int year = 0;
    int month = 0;
};

// The workbooks filled on the same pass (the budget report and the quarterly
// statistics form). prepare() is asked once the payment period is known and
// tests its own conditions; addPerson() is given each kept employment while
// oSm and Doo hold it; finish() runs after the registers are written and
// returns what went wrong (empty when nothing did), which the user is told
// after the success message.
class AccumWorkbooks {
public:
    virtual ~AccumWorkbooks() = default;
    virtual void prepare(frame::ZFormc& z) = 0;
    virtual void addPerson(frame::ZFormc& z) = 0;
    virtual std::string finish(frame::ZFormc& z) = 0;
};

struct GodOblHooks {
    std::function<void(bool on)> changeTool;                    // the toolbar's buttons
    std::function<std::optional<Date>()> askPaymentDate;        // from 2005: frmNG2005's annual mode
    std::function<std::optional<PaymentPeriod>(PaymentPeriod proposed)> askPaymentMonth; // before 2005: FrmNatGod
    std::function<void()> pozLice;                              // the selected person shown again
    AccumWorkbooks* workbooks = nullptr;                        // not owned; none when null
    std::shared_ptr<kb::dbf::Io> io;                            // the registers' files; the system's when empty
};

struct GodOblResult {
    bool ran = false;    // the registers were written
    bool failed = false; // stopped by an error (shown), nothing written
    int rows = 0;        // zDodGod rows written
    int honorar = 0;     // Honorar rows written
    double accrued = 0, deducted = 0;
};

GodOblResult GodObl(frame::ZFormc& z, const GodOblHooks& hooks);

// The rows the accumulation builds for the current month, with what it
// tells the user; nothing is written. Throws std::runtime_error (the
// message names the person and the item) when a row cannot be built.
struct AccumRows {
    std::vector<data::Changes> annual;  // zDodGod
    std::vector<data::Changes> honorar; // Honorar
    double accrued = 0, deducted = 0;
};
AccumRows buildAccumRows(frame::ZFormc& z, PaymentPeriod payment, bool advanceIntoClosingYear,
                         AccumWorkbooks* workbooks);

// Replaces the current month's rows of both registers with `rows`: every
// zDodGod row of the month worked and every Honorar row of the month, whoever
// wrote them. A failure puts both tables back as they were and is rethrown.
void replaceAccumMonth(const std::filesystem::path& firm, int year, int month, const AccumRows& rows,
                       const std::shared_ptr<kb::dbf::Io>& io);

// The text of the messages.
inline constexpr std::string_view MsgAdvanceMode =
    "Не се допуска предаване на данни в програмата на НОИ, когато работоите в режим Справки Аванс,";
inline constexpr std::string_view TitleAdvanceMode = "ВНИМАНИЕ";
inline constexpr std::string_view TitleAccumDone = "УСПЕШНО НАТРУПВАНЕ";

} // namespace kb::annual
