#include "monthcycle/euro_crossing.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/zformc.h"
#include "payroll/item_string.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using data::Value;
using frame::EuroRounding;

namespace {

std::string txt(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isText() ? std::string(r.get(field).asText()) : std::string();
}

double num(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isNumber() ? r.get(field).asNumber() : 0.0;
}

// One number converted, counted when it changes.
double convert(double leva, EuroRounding rounding, int decimals, int& count)
{
    const double euro = frame::levaToEuro(leva, rounding, decimals);
    if (euro != leva)
        ++count;
    return euro;
}

struct PendingRow {
    std::uint32_t recno = 0;
    data::Changes changes;
};

} // namespace

bool crossesIntoEuro(int fromYear, int fromMonth, int toYear, int toMonth)
{
    return !frame::currencyOf(fromYear, fromMonth).isEuro() && frame::currencyOf(toYear, toMonth).isEuro();
}

bool euroConverted(const fs::path& firmFolder)
{
    return paths::findFile(firmFolder, EuroMarkFile).has_value();
}

bool moneyField(std::string_view code)
{
    // 011 the leave's daily average, 023 the advance paid, 027 the advance of
    // the next month, 046 the gross of a civil contract, 047 an amount, 050 a
    // new salary, 053 an instalment (a contribution or a loan's).
    static constexpr std::array<std::string_view, 7> Money = {"011", "023", "027", "046", "047", "050", "053"};
    const std::string_view c = text::trim(code);
    for (std::string_view m : Money)
        if (c == m)
            return true;
    return false;
}

EuroConversion convertFirmToEuro(frame::ZFormc& z, std::shared_ptr<dbf::Io> io)
{
    EuroConversion out;
    const fs::path folder = z.firmFolder;
    if (euroConverted(folder))
        return out;
    if (!z.oSm)
        throw std::runtime_error("Няма обект oSm.");
    dbf::OpenOptions options;
    options.io = io;
    const payroll::LayoutLookup layouts = z.oSm->layouts();

    // Gather and check every row before the first write.
    std::vector<PendingRow> persons, months;
    auto person = data::openTable(folder, "zPerson", options);
    for (const auto& r : data::readRows(person)) {
        const double salary = num(r.record, "zpOsnZap");
        PendingRow p{r.recno, {{"zpOsnZap", Value(convert(salary, EuroRounding::Pay, 2, out.amounts))}}};
        persons.push_back(std::move(p));
        ++out.employments;
    }
    auto month = data::openTable(folder, "zMesIzm", options);
    for (const auto& r : data::readRows(month)) {
        const data::Record& row = r.record;
        payroll::StoredItems stored;
        stored.Broj_N = static_cast<int>(num(row, "Broj_N"));
        stored.Broj_U = static_cast<int>(num(row, "Broj_U"));
        stored.VhodPera = txt(row, "VhodPera");
        stored.PeraDatN = txt(row, "PeraDatN");
        stored.PeraDtN1 = txt(row, "PeraDtN1");
        stored.PeraDatU = txt(row, "PeraDatU");
        stored.PeraDtU1 = txt(row, "PeraDtU1");
        const std::string who = std::string(text::trim(txt(row, "zmEgn")));
        payroll::Unpacked items = payroll::unpackItems(stored, layouts);
        if (!items.error.empty())
            throw std::runtime_error("Сумите на " + who + " не могат да бъдат превалутирани в евро: " + items.error);
        auto side = [&](std::vector<payroll::Line>& lines, payroll::Side s, EuroRounding rounding) {
            for (payroll::Line& l : lines) {
                const payroll::KindLayout* kind = layouts(s, l.code());
                if (!kind)
                    continue;
                for (const payroll::StoredField& f : kind->fields)
                    if (f.type == 'N' && moneyField(f.code) && l(f.column).isNumber())
                        l(f.column) = Value(convert(l(f.column).asNumber(), rounding, f.decimals, out.amounts));
            }
        };
        side(items.Akn, payroll::Side::Accruals, EuroRounding::Pay);
        side(items.Aku, payroll::Side::Deductions, EuroRounding::General);
        const payroll::Packed packed = payroll::packItems(items.Akn, items.Aku, layouts);
        if (!packed.error.empty())
            throw std::runtime_error("Сумите на " + who + " не могат да бъдат превалутирани в евро: " + packed.error);
        PendingRow m{r.recno,
                     {{"PeraDatN", Value(packed.stored.PeraDatN)},
                      {"PeraDtN1", Value(packed.stored.PeraDtN1)},
                      {"PeraDatU", Value(packed.stored.PeraDatU)},
                      {"PeraDtU1", Value(packed.stored.PeraDtU1)}}};
        for (const char* f : {"Brut11", "Kom_Den"})
            if (row.has(f))
                m.changes.push_back({f, Value(convert(num(row, f), EuroRounding::Pay, 2, out.amounts))});
        months.push_back(std::move(m));
    }

    // The firm's own money setting (the child allowance of the data page);
    // the minimum wage and the limits are the year's, set by its upgrade.
    auto config = data::openTable(folder, "zCnfg", options);
    std::optional<PendingRow> firm;
    if (const auto rows = data::readRows(config); !rows.empty())
        firm = PendingRow{rows.front().recno,
                          {{"c_GlDete", Value(convert(num(rows.front().record, "c_GlDete"), EuroRounding::General, 2,
                                                      out.amounts))}}};

    for (const PendingRow& p : persons)
        data::replaceFields(person, p.recno, p.changes);
    for (const PendingRow& m : months)
        data::replaceFields(month, m.recno, m.changes);
    if (firm)
        data::replaceFields(config, firm->recno, firm->changes);

    SettingsFile mark;
    mark.set("Converted", Scalar(std::string("01.2026")));
    mark.set("Rate", Scalar(frame::LevaPerEuro));
    mark.write(folder / std::string(EuroMarkFile));
    return out;
}

} // namespace kb::monthcycle
