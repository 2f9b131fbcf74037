#pragma once

// The firm's tables in the payment-order product, read for the mass-payment
// order of a bank file: its configuration dCnfg (c_Addres, c_NomerNdr) and
// its accounts Banki (Banka, Smetka, Ime_banka, Klon, Adres). They are read
// only when neither is held by another program, and closed at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/date.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/scalar.h"
#include "report/paginate.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

struct DorsekAccount {
    std::string bankName, branch, address; // Ime_banka, Klon, Adres
    std::string account, bic;              // Smetka, Banka
    std::string place, fill;               // c_Addres, c_NomerNdr
};

// The account row of the BIC and account in the firm's folder of the
// product (Is_Dorsek); nothing when the firm is not known there, a table is
// in use or missing, or no row matches.
std::optional<DorsekAccount> findDorsekAccount(const frame::ZFormc& z, std::string_view bic, std::string_view account);

// The rightmost `width` characters of twelve copies of the trimmed fill
// text followed by the number.
std::string dorsekFilled(std::string_view fill, long long number, std::size_t width);

struct MassOrder {
    std::string client, system, currency, medium;
    double total = 0;
    std::size_t count = 0;
    Date date;
};

// The order's one row: do, Klon, Adres, Iban_Ska, Bic_Ska, Klient, PlSys,
// Vid_Val, Suma (stotinki), VidNos, BrRed, CtrKod, Miast, DataDoc.
report::RowList massOrderRow(const DorsekAccount& a, const MassOrder& o);

// Previews the order with the layout under "Платежно нареждане за масово
// плащане"; false when there is no account row or nothing was shown.
bool showMassOrder(frame::ZFormc& z, std::string_view layout, std::string_view bic, std::string_view account,
                   const MassOrder& o);

// --- The budget payment orders -------------------------------------------------
//
// The tables of the payment-order product's firm folder that the budget
// payment orders read and write: its configuration dCnfg, the firm's own
// accounts Banki, the recipients FirmiPnb and FirmiPn, the orders Pnb and
// the requests Pi. The product's widths are its own: fields are found by
// name and every value is fitted to the width on disk. A run holds all six
// tables alone from its busy test to its end, so that two users never take
// the same numbers; the rows it writes go in together or not at all.

// The product's folder of the firm (Is_Dorsek under the firm folder);
// nothing when Is_Dorsek is empty or leads outside the product's folder.
std::optional<std::filesystem::path> dorsekFolder(const frame::ZFormc& z);

// A row of Banki.
struct PeerAccount {
    std::string Smetka, Banka, Ime_Banka, Bin, Klon, Adres;
    std::string Firma;      // the payer's own name when the table has the field
};

// A row of FirmiPnb or FirmiPn.
struct PeerRecipient {
    std::string Par_Noi, Smetka, Banka, Bin, Ime_Firma, Ime_Banka;
};

// The one row of dCnfg.
struct PeerConfig {
    std::string c_Pr_Nm, c_Addres, c_NomerNdr;
    double c_PcNbr = 0;
    std::string paymentSystem() const; // characters 1-15, trimmed
    std::string fee() const;           // characters 16 on
};

// A field of a row of one of these tables as text: numbers with the field's
// decimals, dates as yyyymmdd (8 blanks when empty); empty when the table
// has no such field.
std::string peerText(const kb::dbf::Table& table, const kb::dbf::RowView& row, std::string_view field);

// A row of NapSki of the template folder: a revenue office's accounts of a year.
struct RevenueOffice {
    std::string KodOkr, KodOfis, God, SkaRB, SkaDoo, SkaNzok, SkaDzpo, Ime;
};
// Every row, trimmed; empty when the table is missing or unreadable.
std::vector<RevenueOffice> readRevenueOffices(const std::filesystem::path& templateFolder);

// One field of a row to write, by name.
using PeerFields = std::vector<std::pair<std::string, Scalar>>;

// A value fitted to a field: text cut to the width (PnNbr right-aligned in
// it), a number or date converted to the field's type.
Scalar fitToField(const kb::dbf::FieldDef& def, const Scalar& value, bool rightAligned = false);

class DorsekTables {
public:
    // Opens dCnfg, Banki, FirmiPnb, FirmiPn, Pnb and Pi alone; nothing when
    // one of them is missing or held by another user. `io` is for tests.
    static std::unique_ptr<DorsekTables> hold(const std::filesystem::path& folder,
                                              std::shared_ptr<kb::dbf::Io> io = {});

    const std::filesystem::path& folder() const { return m_folder; }
    kb::dbf::Table& table(std::string_view name);

    std::optional<PeerConfig> config();
    std::vector<PeerAccount> accounts();
    std::vector<PeerRecipient> recipients(std::string_view table); // "FirmiPnb" or "FirmiPn"
    // One more than the highest live PnNbr of the table (text order of the
    // trimmed, right-aligned number); 1 for an empty table.
    long nextNumber(std::string_view table);

    // Fails with std::runtime_error naming the table and the field when a
    // field of the rows is not in the table; checked before a byte is written.
    void checkFields(std::string_view table, const std::vector<PeerFields>& rows);
    // Appends the rows; on any failure both Pnb and Pi are put back as they
    // were and std::runtime_error names the table and the error.
    void appendAll(const std::vector<PeerFields>& pnb, const std::vector<PeerFields>& pi);

    // FirmiPnb: rows inserted and rows of a code changed (the accounts'
    // migration), fields by name.
    void appendRecipient(const PeerFields& row);
    void updateRecipients(std::string_view code, const PeerFields& changes);

private:
    std::filesystem::path m_folder;
    std::shared_ptr<kb::dbf::Io> m_io;
    std::vector<std::pair<std::string, kb::dbf::Table>> m_tables;
    void append(std::string_view table, const PeerFields& row);
};

// --- The accounts of 2014 ------------------------------------------------------

inline constexpr std::string_view MigNo111111 =
    "Липсва вид плащане 111111 в програмата на платежните. Промените не могат да бъдат извършени автоматично.";
inline constexpr std::string_view MigBad111111 =
    "Проблем с вид плащане 111111 в програмата на платежните. Промените не могат да бъдат извършени автоматично.";
inline constexpr std::string_view MigNoOffice =
    "Липсва необходимата информация за вид плащане 111111. Промените не могат да бъдат извършени автоматично.";
inline constexpr std::string_view MigAsk =
    "Не са въведени новите видове плащания от 01.03.2014г.! Желате ли да бъдат въведени автоматично в този момент?";

// Offers to add the per-fund recipients of the single account's revenue
// office (NapSki of the template folder) to FirmiPnb; nothing when a row of
// '551111' exists. Refusals are plain messages; none stops the caller.
// True when the rows were written.
bool migrateBudgetAccounts(frame::ZFormc& z, DorsekTables& peer);

} // namespace kb::payments
