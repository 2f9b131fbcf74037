/*
 * Carries the amounts from other employers between ObstSum and a separate value object, and keeps
 * an employment's annual rows in the table zDodGod. Reads go through employmentRows, which
 * compares trimmed texts, so padding in a stored field does not matter. AnnualRegister::find
 * returns a row with its record number, and store uses that number to update the row in place or
 * appends a new one. A successful store ends in clearArchived, so the c_Prik marks in zCnfg and
 * the flag held in memory are dropped together.
 */
#include "payroll/other_employers.h"

#include <algorithm>
#include <cmath>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::payroll {

namespace {

using data::Value;

// Reads a field as a number whether it is stored as a number or as text. A missing field, blank
// text, text std::stod rejects and any other type give 0, so a caller cannot tell these from a
// stored zero.
double numberOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return 0;
    const Value& v = r.get(field);
    if (v.isNumber())
        return v.asNumber();
    if (v.isText()) {
        const std::string_view t = text::trim(v.asText());
        if (t.empty())
            return 0;
        try {
            return std::stod(std::string(t));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string textOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field) || !r.get(field).isText())
        return {};
    return std::string(text::trim(r.get(field).asText()));
}

// The month of a C(2) column as a number (' 1' and '01' alike).
int monthOf(const data::Record& r, std::string_view field)
{
    return static_cast<int>(std::lround(numberOf(r, field)));
}

// Zero or a negative month becomes empty text, which monthOf reads back as 0.
std::string monthText(int month)
{
    return month > 0 ? text::padLeft(std::to_string(month), 2) : std::string();
}

void addDistinct(std::vector<std::string>& years, std::string y)
{
    if (!y.empty() && std::find(years.begin(), years.end(), y) == years.end())
        years.push_back(std::move(y));
}

// A longer text sorts first, so plain digit years order by value: "2010" comes before "999", which
// a text comparison alone would reverse.
void newestFirst(std::vector<std::string>& years)
{
    std::sort(years.begin(), years.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
}

} // namespace

// The values are passed by position, so their order must match the one OtherEmployers expects. A
// swap of two doubles would still compile.
OtherEmployers OtherEmployers::of(const ObstSum& m)
{
    return {m.DrOblDoh, m.DrDOD, m.ZaplZap, m.DrLDOO, m.DrLZO, m.DrLPKB, m.DrDobO, m.DrDobZ};
}

void OtherEmployers::into(ObstSum& m) const
{
    m.DrOblDoh = DrOblDoh;
    m.DrDOD = DrDOD;
    m.ZaplZap = ZaplZap;
    m.DrLDOO = DrLDOO;
    m.DrLZO = DrLZO;
    m.DrLPKB = DrLPKB;
    m.DrDobO = DrDobO;
    m.DrDobZ = DrDobZ;
}

// The largest value a numeric field can hold, or 0 when the field is unknown or not numeric. The
// decimal point takes one position of the width: width 10 with 2 decimals leaves 7 integer digits,
// giving 10000000 - 0.01 = 9999999.99.
double fieldLimit(std::string_view table, std::string_view field)
{
    const kb::dbf::FieldDef* f = data::tableDef(table).field(field);
    if (!f || f->type != kb::dbf::FieldType::Numeric)
        return 0;
    const int integers = f->width - (f->decimals > 0 ? f->decimals + 1 : 0);
    return std::pow(10.0, integers) - std::pow(10.0, -f->decimals);
}

std::string_view donationsCaption(int curGod)
{
    return curGod < 2007 ? "Дарения 10%:" : "Дарения 5%:";
}

// Periods are compared as month counts: worked 12/2006 is 24084 and paid 1/2007 is 24085, which
// passes, as does the same month. This comparison runs first, so a payment period of zeros against
// a filled worked period returns MsgPaidBeforeWorked, not MsgPeriodIncomplete.
std::optional<std::string_view> annualPeriodError(int workedYear, int workedMonth, int payYear, int payMonth)
{
    if (payYear * 12 + payMonth < workedYear * 12 + workedMonth)
        return MsgPaidBeforeWorked;
    if (workedYear <= 0 || workedMonth <= 0 || payYear <= 0 || payMonth <= 0)
        return MsgPeriodIncomplete;
    return std::nullopt;
}

// The two keys are trimmed here because employmentRows compares them with trimmed field texts.
// vidOsig takes no part in that match.
AnnualRegister::AnnualRegister(frame::ZFormc& z, std::string egn, std::string unit, std::string vidOsig)
    : m_z(&z)
    , m_egn(text::trim(egn))
    , m_unit(text::trim(unit))
    , m_vidOsig(std::move(vidOsig))
{
}

namespace {

// The live rows of the employment, in record order.
std::vector<data::Row> employmentRows(const frame::ZFormc& z, const std::string& egn, const std::string& unit)
{
    std::vector<data::Row> out;
    if (!data::tableExists(z.firmFolder, "zDodGod"))
        return out;
    auto t = data::openTable(z.firmFolder, "zDodGod");
    for (data::Row& r : data::readRows(t))
        if (textOf(r.record, "Egn") == egn && textOf(r.record, "Zveno") == unit)
            out.push_back(std::move(r));
    return out;
}

bool ofMonth(const data::Record& r, int year, int month)
{
    return textOf(r, "ZaGod") == std::to_string(year) && monthOf(r, "ZaMes") == month;
}

} // namespace

std::vector<std::string> AnnualRegister::years(std::string_view field) const
{
    std::vector<std::string> years;
    for (const data::Row& r : employmentRows(*m_z, m_egn, m_unit))
        addDistinct(years, textOf(r.record, field));
    newestFirst(years);
    return years;
}

// The first match in record order wins; recno is kept so that store can find the same row again.
std::optional<AnnualRow> AnnualRegister::find(int year, int month) const
{
    for (const data::Row& r : employmentRows(*m_z, m_egn, m_unit)) {
        if (!ofMonth(r.record, year, month))
            continue;
        AnnualRow a;
        a.recno = r.recno;
        a.God = textOf(r.record, "God");
        a.Mes = monthOf(r.record, "Mes");
        for (std::size_t i = 0; i < AnnualAmountFields.size(); ++i)
            a.amounts[i] = numberOf(r.record, AnnualAmountFields[i]);
        return a;
    }
    return std::nullopt;
}

// Returns false only when the user lacks the right, before the table is opened.
bool AnnualRegister::store(int workedYear, int workedMonth, const AnnualRow& row)
{
    frame::ZFormc& z = *m_z;
    if (frame::fZabFnk(z, frame::FnSaveMonth)) {
        z.prompter().message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
        return false;
    }
    data::Changes c = {{"Zveno", Value(m_unit)},
                       {"Egn", Value(m_egn)},
                       {"VidOsig", Value(m_vidOsig)},
                       {"ZaGod", Value(std::to_string(workedYear))},
                       {"ZaMes", Value(monthText(workedMonth))},
                       {"God", Value(row.God)},
                       {"Mes", Value(monthText(row.Mes))}};
    for (std::size_t i = 0; i < AnnualAmountFields.size(); ++i)
        c.emplace_back(std::string(AnnualAmountFields[i]), Value(row.amounts[i]));

    auto t = data::openTable(z.firmFolder, "zDodGod");
    bool updated = false;
    // The record number may be out of date, so the row is overwritten only if it exists, is not
    // deleted and still belongs to this employment and worked month. Otherwise a new row is
    // appended.
    if (row.recno && *row.recno >= 1 && *row.recno <= t.recordCount() && !t.isDeleted(*row.recno)) {
        const data::Record stored = data::readRecord(t, *row.recno);
        if (textOf(stored, "Egn") == m_egn && textOf(stored, "Zveno") == m_unit &&
            ofMonth(stored, workedYear, workedMonth)) {
            data::replaceFields(t, *row.recno, c);
            updated = true;
        }
    }
    if (!updated) {
        data::Record r(data::fieldsOf(t));
        for (const auto& [name, value] : c)
            r.set(name, value);
        data::appendRecord(t, r);
    }
    t.close();
    clearArchived(z);
    return true;
}

void clearArchived(frame::ZFormc& z)
{
    if (data::tableExists(z.firmFolder, "zCnfg")) {
        auto cnfg = data::openTable(z.firmFolder, "zCnfg");
        for (const data::Row& r : data::readRows(cnfg))
            if (r.record.has("c_Prik"))
                data::replaceFields(cnfg, r.recno, {{"c_Prik", Value(false)}});
    }
    // The loaded object keeps its own flag, which would stay set if only the table were changed.
    if (z.oOb)
        z.oOb->Prik = false;
}

} // namespace kb::payroll
