#pragma once

// The firm's tables in the payment-order product, read for the mass-payment
// order of a bank file: its configuration dCnfg (c_Addres, c_NomerNdr) and
// its accounts Banki (Banka, Smetka, Ime_banka, Klon, Adres). They are read
// only when neither is held by another program, and closed at once.

#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"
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

} // namespace kb::payments
