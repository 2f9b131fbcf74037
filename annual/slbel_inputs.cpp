/*
 * Keeps the entries of an annual tax certificate in one settings file per firm folder and works
 * out the child reliefs of a tax year. open() restores the entries, drops those of another person
 * and then lays the declared reliefs over them; the caller changes boxes and telk, and store()
 * writes them back under the current person's key. The file has room for one key, so storing for
 * one person replaces the entries of the last. The check functions accept a relief only if it is a
 * whole multiple of the year's amount.
 */
#include "annual/slbel_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

// Variable names of SLBEL07.MEM.
constexpr const char* KeyVar = "MSlBl_Key";
constexpr const char* EmployerVar[3] = {"MSlBl_RabI1", "MSlBl_RabI2", "MSlBl_RabI3"};
constexpr const char* IncomeVar[3] = {"MSlBl_RabS1", "MSlBl_RabS2", "MSlBl_RabS3"};

// Two decimals, as the amount boxes keep them.
double cents(double v)
{
    return std::round(v * 100) / 100;
}

// The money amounts are rounded on their way into the file; the employers, the children count and
// the two art. 22 reliefs go in as they are. The date of receipt is written only on request, which
// open() makes for a new file and store() does not.
SettingsFile toFile(const std::string& key, const report::CertificateInputs& b, bool telk, bool withReceipt)
{
    SettingsFile f;
    f.set(KeyVar, key);
    for (int i = 0; i < 3; ++i) {
        f.set(EmployerVar[i], b.employer[i]);
        f.set(IncomeVar[i], cents(b.income[i]));
    }
    f.set("MSlBl_PKB", cents(b.pkb));
    f.set("MSlBl_ZZO", cents(b.zzo));
    f.set("MSlBl_Cl20", cents(b.cl20));
    f.set("MSlBl_Deca", b.deca);
    f.set("MSlBl_Dar50", cents(b.dar50));
    f.set("MSlBl_Telk", telk ? 1.0 : 0.0);
    f.set("MSlBl_NeobG", cents(b.neobG));
    f.set("MSlBl_Data", b.data);
    if (withReceipt)
        f.set("MSlBl_DataP", b.dataP);
    f.set("MSlBl_Cl22v", b.cl22v);
    f.set("MSlBl_Cl22g", b.cl22g);
    return f;
}

} // namespace

CertificatePerson certificatePerson(const data::Cursor& wzFish)
{
    CertificatePerson p;
    // Without rows both parts stay empty, and so does the key.
    if (wzFish.empty())
        return p;
    p.egn = trimmedOf(wzFish[0], "Egn");
    p.unit = std::string(text::trimRight(textOf(wzFish[0], "Zveno")));
    return p;
}

DeclaredReliefs declaredReliefs(const std::filesystem::path& firmFolder, const CertificatePerson& person, int year)
{
    DeclaredReliefs out;
    if (!data::tableExists(firmFolder, "Dekl_22"))
        return out;
    auto table = data::openTable(firmFolder, "Dekl_22", frame::readOnlyOpen());
    const data::Cursor c = data::readCursor(table, "Dekl_22");
    for (const data::Record& r : c) {
        // The unit is compared without trailing blanks on both sides, as certificatePerson() trims
        // it; leading blanks still count.
        if (trimmedOf(r, "DkEgn") != person.egn || text::trimRight(textOf(r, "DkZveno")) != person.unit ||
            static_cast<int>(numericOf(r, "DGod")) != year)
            continue;
        const int children = static_cast<int>(numericOf(r, "Deca4R"));
        const ChildReliefAmounts a = childReliefAmounts(year);
        // The first matching row of each kind wins and later ones are passed over. For 2020 a row
        // with 4 children gives min(4, 3) x 200 = 600. A row with 0 children gives a declared 0,
        // which is not the same as no declaration.
        if (logicalOf(r, "Cl22G")) {
            if (!out.cl22g)
                out.cl22g = cents(std::min(children, Cl22gChildren) * a.perDisabledChild);
        } else if (!out.cl22v) {
            out.cl22v = cents(std::min(children, Cl22vChildren) * a.perChild);
        }
    }
    return out;
}

ChildReliefAmounts childReliefAmounts(int taxYear)
{
    // Sources and status in the statutory reference. 2026: the 2025 amounts
    // by the fixed rate, until the act's euro amounts are known.
    if (taxYear < 2015)
        return {};
    // The bounds rise, so each test covers the years since the one before it: 2023 passes the
    // first three and gets 6000 and 12000. Years after 2025 all get the last pair.
    if (taxYear <= 2020)
        return {200, 2000};
    if (taxYear == 2021)
        return {4500, 9000};
    if (taxYear <= 2025)
        return {6000, 12000};
    return {3067.75, 6135.50, true};
}

namespace {

std::string amountText(double v)
{
    // Whole amounts are written without decimals, 200 as "200", and others with two, 6135.5 as
    // "6135.50".
    if (v == std::trunc(v))
        return std::to_string(static_cast<long long>(v));
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", v);
    return out;
}

// "0, a, b или c лева" for the multiples 1 .. n of the amount.
std::string validValues(double amount, int n, bool euro)
{
    std::string out = "Валидните стойности за това облекчение са: 0";
    for (int k = 1; k <= n; ++k)
        out += (k == n ? " или " : ", ") + amountText(cents(amount * k));
    out += euro ? " евро. Отстранете проблема!" : " лева. Отстранете проблема!";
    return out;
}

// Whether the value is k x amount for a k of 0 .. n, to the cent.
bool multipleOf(double value, double amount, int n)
{
    // Each multiple is rounded to the cent before comparing, and half a cent of tolerance absorbs
    // the binary fraction of the doubles. k starts at 0, so an empty relief passes in each year;
    // before 2015 the amount is 0 and nothing else does.
    for (int k = 0; k <= n; ++k)
        if (std::abs(value - cents(amount * k)) < 0.005)
            return true;
    return false;
}

} // namespace

std::optional<std::string> checkCl22v(double value, int taxYear)
{
    const ChildReliefAmounts a = childReliefAmounts(taxYear);
    if (!multipleOf(value, a.perChild, Cl22vChildren))
        return validValues(a.perChild, Cl22vChildren, a.euro);
    return std::nullopt;
}

std::optional<std::string> checkCl22g(double value, int taxYear)
{
    const ChildReliefAmounts a = childReliefAmounts(taxYear);
    if (!multipleOf(value, a.perDisabledChild, Cl22gChildren))
        return validValues(a.perDisabledChild, Cl22gChildren, a.euro);
    return std::nullopt;
}

SlBel07::SlBel07(std::filesystem::path firmFolder, int taxYear, CertificatePerson person, double telk,
                 double firstBandUpper, Date today)
    : m_folder(std::move(firmFolder)), m_year(taxYear), m_person(std::move(person)), m_telk(telk),
      m_band(firstBandUpper), m_today(today)
{
}

std::filesystem::path SlBel07::file() const
{
    return m_folder / std::string(SlBelMemName);
}

void SlBel07::open()
{
    // Starting from blank entries keeps a second open() from mixing in what was on screen.
    boxes = {};
    telk = false;
    std::string key = m_person.key();
    if (std::filesystem::exists(file())) {
        const SettingsFile f = SettingsFile::read(file());
        // A file without a key counts as the current person's, so its entries are kept.
        key = f.text(KeyVar, key);
        for (int i = 0; i < 3; ++i) {
            boxes.employer[i] = f.text(EmployerVar[i]);
            boxes.income[i] = f.number(IncomeVar[i]);
        }
        boxes.pkb = f.number("MSlBl_PKB");
        boxes.zzo = f.number("MSlBl_ZZO");
        boxes.cl20 = f.number("MSlBl_Cl20");
        boxes.deca = f.number("MSlBl_Deca");
        boxes.dar50 = f.number("MSlBl_Dar50");
        telk = f.number("MSlBl_Telk") > 0;
        boxes.neobG = f.number("MSlBl_NeobG");
        boxes.data = f.date("MSlBl_Data", m_today);
        boxes.dataP = f.date("MSlBl_DataP", m_today);
        boxes.cl22v = f.number("MSlBl_Cl22v");
        boxes.cl22g = f.number("MSlBl_Cl22g");
    } else {
        boxes.data = boxes.dataP = m_today;
        toFile(key, boxes, telk, true).write(file());
    }
    // Only the entries in memory are dropped; the file keeps the other person's until store().
    // This has to come before the declared reliefs are taken, because clear() would wipe them.
    if (key != m_person.key())
        clear(); // the key becomes the person's at "Край"
    // A declared amount, even 0, overrides the remembered one; a kind that is not declared leaves
    // the remembered value alone.
    const DeclaredReliefs d = declaredReliefs(m_folder, m_person, m_year);
    if (d.cl22v)
        boxes.cl22v = *d.cl22v;
    if (d.cl22g)
        boxes.cl22g = *d.cl22g;
}

std::string_view SlBel07::text10Caption() const
{
    return text10IsAmount() ? CaptionText10Abroad : CaptionText10Children;
}

std::string_view SlBel07::text13Caption() const
{
    return m_year > 2011 ? CaptionText13 : CaptionText13Old;
}

// The certificate's date goes before the tax year: a certificate for 2014 dated in 2015 has layout
// year 2015 and so shows the reliefs.
int SlBel07::layoutYear() const
{
    return boxes.data.isEmpty() ? m_year : boxes.data.year();
}

void SlBel07::clear()
{
    const Date data = boxes.data, dataP = boxes.dataP;
    boxes = {};
    boxes.data = data;
    boxes.dataP = dataP;
    telk = false;
}

// Replaces whatever amount was in neobG: twelve monthly amounts after 2007, twice the first band's
// upper bound up to 2007, and 0 when switched off. open() sets telk directly instead, so that a
// remembered amount survives.
void SlBel07::setTelk(bool on)
{
    telk = on;
    if (!on)
        boxes.neobG = 0;
    else if (m_year > 2007)
        boxes.neobG = m_telk * 12;
    else
        boxes.neobG = 2 * m_band;
}

// The file gets the rounded amounts, while the caller gets the boxes back as entered.
report::CertificateInputs SlBel07::store() const
{
    toFile(m_person.key(), boxes, telk, false).write(file());
    return boxes;
}

} // namespace kb::annual
