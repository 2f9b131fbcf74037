#include "annual/honorar.h"

#include <cstdlib>
#include <string>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

constexpr std::size_t CodeWidth = 3;
constexpr std::size_t DaysWidth = 2;
constexpr std::size_t AmountWidth = 11;

std::string textOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const data::Value& v = row[field];
    return v.isText() ? v.asText() : std::string();
}

} // namespace

bool CreateHon(const std::filesystem::path& firmFolder)
{
    if (data::tableExists(firmFolder, HonorarTable))
        return false;
    data::createTable(firmFolder, data::tableDef(HonorarTable)).close();
    return true;
}

double fSumPerDn(std::string_view codeList, std::string_view, const data::Record& annualRow,
                 const std::function<bool(std::string_view ownCode)>& isAbsence)
{
    const data::Value& nach = annualRow.has("Nach") ? annualRow["Nach"] : data::Value();
    const int count = nach.isNumber() ? static_cast<int>(nach.asNumber()) : 0;
    const std::string codes = textOf(annualRow, "GodPer");
    const std::string data = textOf(annualRow, "GodDatN") + textOf(annualRow, "GodDtN1");
    double days = 0;
    std::size_t at = 0; // characters into the accrual text
    for (int i = 0; i < count; ++i) {
        const std::string code = text::substr(codes, static_cast<std::size_t>(i) * CodeWidth, CodeWidth);
        if (text::width(code) < CodeWidth)
            break;
        if (isAbsence && isAbsence(code)) {
            if (codeList.find(code + ",") != std::string_view::npos && code.find(',') == std::string::npos) {
                const std::string part(text::trim(text::substr(data, at, DaysWidth)));
                days += std::strtod(part.c_str(), nullptr);
            }
            at += DaysWidth;
        }
        at += AmountWidth;
    }
    return days;
}

} // namespace kb::annual
