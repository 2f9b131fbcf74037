#pragma once

// "Платеж.нар." of the firm-data page: the month's budget payment orders of
// contributions and income tax, and the payment requests of benefits paid on
// the funds' behalf, written as rows into the payment-order product's tables
// (payments/dorsek.h), then the e-banking file of the orders and the
// mass-order form. The dialog is an interface (the desktop's frmPlNr, or a
// test's script); messages go to the context's prompter.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "payments/dorsek.h"
#include "platform/date.h"
#include "platform/dbf/io.h"
#include "report/paginate.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view PlNrSettingsFile = "Tr_PlNr.MEM";
inline constexpr std::string_view TrnPlSettingsFile = "Trn_Pl.MEM";
// In the order in which the last present one fills the dialog's folder.
inline constexpr std::string_view TeleFiles[] = {"TeleBank.MEM", "TeleOBB.MEM", "TeleBPB.MEM", "TeleCiti.MEM"};

inline constexpr std::string_view MsgPeerBusy = "Някой друг работи с програмата за платежни нареждания в същата фирма. "
                                                "Отстранете проблема и опитайте пак!";
inline constexpr std::string_view AskRepeatRun =
    "Опитвате се повторно да предадете данни в програмата за платежни нареждания, като в този случай грижата за "
    "изтриване на предните платежни си остава ваша! Ще продължите ли ?";
inline constexpr std::string_view MsgCannotCreateImport =
    "Грешка. Не можах да създам текстовия файл за импортване. Отстранете поблема и опитайте пак";
inline constexpr std::string_view TitleTransferOk = "Успешен трансфер";
inline constexpr std::string_view MassOrderTitle = "Платежно нареждане за масово плажане";

// What the dialog is given before it opens.
struct PlNrPresets {
    std::string label;                   // "... при изпла- щане на заплати" + "те за <month> <year>г."
    std::vector<PeerAccount> banki;      // wrBanki
    std::vector<PeerRecipient> taxRows;  // wrFirmiPnb
    std::vector<PeerRecipient> civilRows; // wrFirmiPnbF
    int payerRow = -1, taxRow = -1, civilRow = -1; // the saved choices found; -1: none shown
    bool finishEnabled = false;
    bool reasonTexts = false;
    bool budgetEra = false; // reason box ticked and disabled, tax lists empty and disabled, civil box shown
    bool civil = true;
    bool period = false;
    std::string folder; // blank-filled to 50
    Date today;         // the date box's start
};

// What the dialog gives back. A row of -1 leaves that list's row as preset.
struct PlNrChoice {
    bool lRet = false;
    int payerRow = -1, taxRow = -1, civilRow = -1;
    Date date;
    std::string folder;
    bool deposit = false, reasonTexts = false, civil = true, period = false;
};

using PlNrDialog = std::function<PlNrChoice(const PlNrPresets&)>;

// The dialog's explanatory text for the context's period.
std::string plNrLabel(const frame::ZFormc& z);

struct BudgetRunOptions {
    std::shared_ptr<kb::dbf::Io> peerIo; // tests: how the product's tables are opened
};

struct BudgetRunResult {
    bool written = false;
    long firstOrder = 0, lastOrder = -1, firstRequest = 0, lastRequest = -1;
    double ordersTotal = 0, requestsTotal = 0;
    std::filesystem::path bankFile; // the e-banking file written, when one was
};

// The whole run of the button; the person shown in the tree is computed
// again at its end, whatever happened.
BudgetRunResult runBudgetOrders(frame::ZFormc& z, const PlNrDialog& dialog, const BudgetRunOptions& options = {});

// --- E-banking files --------------------------------------------------------------

// The run as the e-banking files take it.
struct BankFileInput {
    long firstOrder = 0, lastOrder = -1;
    double runTotal = 0;       // of the orders written
    std::string payerBank, payerAccount; // blank with "Вносна бележка"
    std::string paymentSystem;
    Date orderDate;            // may be empty
    std::string teleFile;      // expanded
    PeerAccount payer;
    std::vector<PeerRecipient> taxRows; // wrFirmiPnb
    PeerConfig config;
};

// One row of the selection crTxtFile: the 34 columns.
using TxtRow = std::vector<std::string>;
std::vector<TxtRow> crTxtFile(DorsekTables& peer, long first, long last);

// The layouts, as bytes (Windows-1251; the XML in UTF-8). `now` is the
// moment of writing; `isForeigner` tells of a personal number.
struct LayoutContext {
    frame::ZFormc* z = nullptr;
    BankFileInput in;
    std::string firmName, bulstat, orderingName;
    int year = 0, month = 0;
    Date today;
    std::string timeHhmmss;
    bool telePFir = false;
    std::string clientMarker;                         // the client variant of the '#' layout
    std::function<std::string(char)> unitCodeOf;      // by the client code's first letter
    std::function<bool(std::string_view egn)> isForeigner;
};
std::string commaLayout(const std::vector<TxtRow>& rows);
std::string pipeLayout(const std::vector<TxtRow>& rows);
std::string xmlLayout(const std::vector<TxtRow>& rows, const LayoutContext& c);
std::string hashLayout(const std::vector<TxtRow>& rows, const LayoutContext& c);
std::string obpLayout(const std::vector<TxtRow>& rows, const LayoutContext& c);

// The row of the mass-order form (wrMasPl) of a run.
report::RowList budgetMassOrder(const BankFileInput& in, std::string_view firmName, std::size_t orders);

// Writes the layout the present settings files choose and shows the form;
// the file written, or an empty path.
std::filesystem::path writeBankFile(frame::ZFormc& z, DorsekTables& peer, const BankFileInput& in);

} // namespace kb::payments
