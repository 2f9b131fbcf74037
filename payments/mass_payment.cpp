#include "payments/mass_payment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {

SettingsFile loadSettings(const std::filesystem::path& file, const std::vector<SettingDefault>& defaults)
{
    const SettingsFile stored = SettingsFile::read(file);
    SettingsFile s;
    for (const SettingDefault& d : defaults) {
        const std::optional<Scalar> v = stored.get(d.name);
        // A value of another type than the default's counts as missing.
        s.set(d.name, v && v->index() == d.value.index() ? *v : d.value);
    }
    return s;
}

std::filesystem::path outputFolder(const frame::ZFormc& z, std::string_view folderSetting)
{
    const std::string_view f = text::trim(folderSetting);
    if (f.empty())
        return z.firmFolder;
    // A folder chosen on this machine, or a Windows-style one of the firm.
    return paths::resolve(z.firmFolder, f);
}

std::filesystem::path outputFile(const frame::ZFormc& z, std::string_view folderSetting, std::string_view nameTemplate)
{
    if (!z.oOb)
        throw std::logic_error("oOb");
    return z.oOb->StrModiPath(outputFolder(z, folderSetting), text::trim(nameTemplate));
}

FolderAndName deriveFolder(std::string_view nameSetting)
{
    const std::string_view name = text::trim(nameSetting);
    const std::size_t cut = name.find_last_of("\\:");
    if (cut == std::string_view::npos)
        return {std::string(), std::string(name)};
    return {std::string(name.substr(0, cut + 1)), std::string(name.substr(cut + 1))};
}

std::string selectionKey(std::string_view egn, std::string_view parent)
{
    return text::padRight(text::trimRight(egn), 10) + text::padRight(text::trimRight(parent), 6) + ",";
}

bool isSelected(std::string_view sstr, std::string_view egn, std::string_view parent)
{
    return sstr.find(selectionKey(egn, parent)) != std::string_view::npos;
}

NarrowedPersons::NarrowedPersons(frame::ZFormc& z, std::string_view sstr) : m_z(z)
{
    if (text::trim(sstr).empty() || !z.wzPerson)
        return;
    data::Cursor& c = *z.wzPerson;
    m_all.emplace(c.begin(), c.end());
    m_row = z.wzPersonRow;
    std::vector<const data::Record*> chosen;
    for (const data::Record& r : *m_all)
        if (isSelected(sstr, frame::textOf(r, "zpEgn"), frame::textOf(r, "zpParent")))
            chosen.push_back(&r);
    std::stable_sort(chosen.begin(), chosen.end(), [](const data::Record* a, const data::Record* b) {
        const std::string ka = frame::textOf(*a, "zpParent"), kb = frame::textOf(*b, "zpParent");
        if (ka != kb)
            return ka < kb;
        return frame::textOf(*a, "zpEgn") < frame::textOf(*b, "zpEgn");
    });
    c.clear();
    for (const data::Record* r : chosen)
        c.append(*r);
    z.wzPersonRow.reset();
}

NarrowedPersons::~NarrowedPersons()
{
    if (!m_all || !m_z.wzPerson)
        return;
    data::Cursor& c = *m_z.wzPerson;
    c.clear();
    for (data::Record& r : *m_all)
        c.append(std::move(r));
    m_z.wzPersonRow = m_row;
}

std::string personName(const data::Record& row)
{
    std::string name;
    for (const char* f : {"zkName", "zkTate", "zkFamil"}) {
        const std::string part = frame::trimmedOf(row, f);
        if (part.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    return name;
}

void reselectPerson(frame::ZFormc& z)
{
    if (frame::PozLice(z) == frame::PozResult::Positioned && z.oSm) {
        z.oSm->SumD();
        z.oSm->SumA();
    }
}

ReselectAfter::~ReselectAfter()
{
    try {
        reselectPerson(m_z);
    } catch (...) {
        // The page shows the person again at its next reload.
    }
}

const data::Record& computePersonAt(frame::ZFormc& z, std::size_t i)
{
    const data::Record& row = (*z.wzPerson)[i];
    z.wzPersonRow = i;
    payroll::ObstSum& sm = *z.oSm;
    sm.SumD();
    sm.SumA();
    if (!sm.failure().empty())
        throw std::runtime_error(personName(row) + " (" + frame::trimmedOf(row, "zpEgn") + "): " + sm.failure());
    return row;
}

std::string deductionVid(const frame::ZFormc& z, const payroll::Line& line)
{
    const int k = z.oU ? z.oU->SeekKod(line.code()) : 0;
    return k > 0 ? z.oU->Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

Gathered gatherPayees(frame::ZFormc& z, const GatherRule& rule)
{
    if (!z.wzPerson || !z.oSm)
        throw std::logic_error("wzPerson, oSm");
    payroll::ObstSum& sm = *z.oSm;
    Gathered out;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& row = computePersonAt(z, i);
        const int k = sm.It_VidU(rule.vid);
        if (k <= 0)
            continue;
        const payroll::Line& line = sm.Aku[static_cast<std::size_t>(k - 1)];
        double amount = line.amount();
        if (rule.advance)
            amount = sm.It_VidU("060") > 0 ? sm.NAvans : 0.0;
        if (rule.onlyPositive ? !(amount > 0) : amount == 0)
            continue;
        Payee p;
        p.egn = frame::textOf(row, "zpEgn");
        p.parent = frame::textOf(row, "zpParent");
        p.name = personName(row);
        p.iban = line(5).isText() ? line(5).asText() : std::string();
        p.bic = line(6).isText() ? line(6).asText() : std::string();
        p.bank = line(8).isText() ? line(8).asText() : std::string();
        p.amount = amount;
        p.line = line;
        if (rule.accept && !rule.accept(p))
            continue;
        out.total += p.amount;
        out.payees.push_back(std::move(p));
    }
    return out;
}

std::string Chk_Dub_Iban(const std::vector<Payee>& payees)
{
    std::set<std::pair<std::string, std::string>> pairs; // (iban, egn), trimmed
    for (const Payee& p : payees)
        pairs.emplace(std::string(text::trim(p.iban)), std::string(text::trim(p.egn)));
    std::map<std::string, int> owners;
    for (const auto& [iban, egn] : pairs)
        ++owners[iban];
    std::string lines;
    for (const auto& [iban, egn] : pairs)
        if (owners[iban] > 1)
            lines += " - " + iban + ", " + egn + "\r\n";
    if (lines.empty())
        return {};
    return "Дублиран IBAN за различни ЕГН-та:\r\n" + lines + "Отстранете проблема.";
}

std::string toCp1251(std::string_view utf8)
{
    return text::utf8ToCp1251(utf8);
}

std::string fixedText(std::string_view utf8, std::size_t width)
{
    return text::padRight(utf8, width);
}

std::string zeroFilled(long long n, std::size_t width)
{
    std::string digits = std::to_string(n);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

long long stotinki(double leva)
{
    return std::llround(leva * 100);
}

std::string withoutBreaks(std::string_view textIn, std::string_view separators)
{
    std::string out(textIn);
    for (char& c : out)
        if (c == '\r' || c == '\n' || separators.find(c) != std::string_view::npos)
            c = ' ';
    return out;
}

report::RowList payeeRows(const std::vector<Payee>& payees)
{
    report::RowList rows;
    for (const Payee& p : payees) {
        expr::FieldMap& r = rows.rows.emplace_back();
        r.set("Egn", data::Value(p.egn));
        r.set("Parent", data::Value(p.parent));
        r.set("Ime", data::Value(p.name));
        r.set("Ska", data::Value(p.iban));
        r.set("Bic", data::Value(p.bic));
        r.set("Banka", data::Value(p.bank));
        r.set("Suma", data::Value(p.amount));
        r.set("ZvIme", data::Value(p.unitName));
        r.set("Osn", data::Value(p.reason));
        r.set("Osn1", data::Value(p.note));
        r.set("VVal", data::Value(p.currency));
    }
    return rows;
}

bool showPayeeList(frame::ZFormc& z, std::string_view layout, const std::vector<Payee>& payees)
{
    if (payees.empty())
        return false;
    const report::RowList rows = payeeRows(payees);
    report::ListReport r;
    r.layout = "report\\" + std::string(layout);
    r.title = std::string(ListTitle);
    r.kind = 2;
    return report::previewList(z, r, rows);
}

} // namespace kb::payments
