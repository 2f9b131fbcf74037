#include "payments/dorsek.h"

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "payments/mass_payment.h"
#include "platform/dbf/dbf_error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {

std::optional<DorsekAccount> findDorsekAccount(const frame::ZFormc& z, std::string_view bic, std::string_view account)
{
    if (!z.oOb || text::trim(z.oOb->Is_Dorsek).empty())
        return std::nullopt;
    try {
        const std::filesystem::path folder = paths::resolve(z.firmFolder, z.oOb->Is_Dorsek);
        if (monthcycle::Used_Table(folder, "dCnfg") || monthcycle::Used_Table(folder, "Banki"))
            return std::nullopt;
        DorsekAccount out;
        {
            auto cnfg = data::openTable(folder, "dCnfg", frame::readOnlyOpen());
            const auto rows = data::readRows(cnfg);
            if (!rows.empty()) {
                out.place = frame::trimmedOf(rows.front().record, "c_Addres");
                out.fill = frame::trimmedOf(rows.front().record, "c_NomerNdr");
            }
        }
        auto banki = data::openTable(folder, "Banki", frame::readOnlyOpen());
        for (const data::Row& row : data::readRows(banki)) {
            if (frame::trimmedOf(row.record, "Banka") != text::trim(bic) ||
                frame::trimmedOf(row.record, "Smetka") != text::trim(account))
                continue;
            out.bic = frame::trimmedOf(row.record, "Banka");
            out.account = frame::trimmedOf(row.record, "Smetka");
            out.bankName = frame::trimmedOf(row.record, "Ime_banka");
            out.branch = frame::trimmedOf(row.record, "Klon");
            out.address = frame::trimmedOf(row.record, "Adres");
            return out;
        }
    } catch (const std::exception&) {
        // A product folder that cannot be read prints no order.
    }
    return std::nullopt;
}

std::string dorsekFilled(std::string_view fill, long long number, std::size_t width)
{
    std::string t;
    for (int i = 0; i < 12; ++i)
        t += text::trim(fill);
    t += std::to_string(number);
    return t.size() > width ? t.substr(t.size() - width) : t;
}

report::RowList massOrderRow(const DorsekAccount& a, const MassOrder& o)
{
    report::RowList rows;
    expr::FieldMap& r = rows.rows.emplace_back();
    r.set("do", data::Value(a.bankName));
    r.set("Klon", data::Value(a.branch));
    r.set("Adres", data::Value(a.address));
    r.set("Iban_Ska", data::Value(a.account));
    r.set("Bic_Ska", data::Value(a.bic));
    r.set("Klient", data::Value(o.client));
    r.set("PlSys", data::Value(o.system));
    r.set("Vid_Val", data::Value(o.currency));
    r.set("Suma", data::Value(dorsekFilled(a.fill, stotinki(o.total), 12)));
    r.set("VidNos", data::Value(o.medium));
    r.set("BrRed", data::Value(dorsekFilled(a.fill, static_cast<long long>(o.count), 5)));
    r.set("CtrKod", data::Value(std::string()));
    r.set("Miast", data::Value(a.place));
    r.set("DataDoc", data::Value(o.date));
    return rows;
}

bool showMassOrder(frame::ZFormc& z, std::string_view layout, std::string_view bic, std::string_view account,
                   const MassOrder& o)
{
    const std::optional<DorsekAccount> a = findDorsekAccount(z, bic, account);
    if (!a)
        return false;
    report::ListReport r{"report\\" + std::string(layout), "Платежно нареждане за масово плащане", 2, {}};
    return report::previewList(z, r, massOrderRow(*a, o));
}

} // namespace kb::payments
