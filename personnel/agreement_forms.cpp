/*
 * Prepares and keeps the field values of two forms, an agreement and a civil contract. For each,
 * an opening function gathers dates and amounts from the current context, and a form object built
 * from that opening fills its fields from these values and a settings file in the firm folder.
 * confirm marks the form as accepted through lRet, and controls hands the fields out as pairs of
 * name and value. The agreement form creates its settings file on construction, while the civil
 * contract form does so on confirming or storing.
 */
#include "personnel/agreement_forms.h"

#include <cstdio>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::personnel {

AgreementOpening agreementOpening(const frame::ZFormc& z, bool wordOutput)
{
    AgreementOpening in;
    in.firm = z.firmFolder;
    in.today = Date::today();
    in.wordOutput = wordOutput;
    // A year and month that form no valid date give an empty firstOfMonth, and AgreementForm then
    // ignores the notifications.
    if (z.oOb)
        in.firstOfMonth = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes), 1).value_or(Date());
    if (z.oSm)
        for (const payroll::Line& l : z.oSm->Akn)
            if (l.code() == "00*" && !l.date(9).isEmpty()) {
                in.monthChange = l.date(9);
                break;
            }
    const std::string egn(text::trim(z.Egn)), par(text::trim(z.Par));
    if (data::tableExists(z.firmFolder, "Uved62")) {
        try {
            auto t = data::openTable(z.firmFolder, "Uved62", frame::readOnlyOpen());
            // Both the person and the unit must match, since one person may have several
            // employments. Dates stay in table order, which matters when AgreementForm picks one.
            for (const data::Row& r : data::readRows(t))
                if (frame::trimmedOf(r.record, "Egn") == egn && frame::trimmedOf(r.record, "uParent") == par &&
                    r.record["DataDpSp"].isDate() && !r.record["DataDpSp"].asDate().isEmpty())
                    in.notifications.push_back(r.record["DataDpSp"].asDate());
        } catch (const std::exception&) {
            // the notifications only move the proposed date
        }
    }
    return in;
}

AgreementForm::AgreementForm(const AgreementOpening& in) : m_in(in)
{
    const std::filesystem::path file = paths::resolve(in.firm, AgreementSettingsFile);
    SettingsFile s;
    if (std::filesystem::exists(file)) {
        s = SettingsFile::read(file);
    } else {
        // On first use the defaults are saved at once, so confirm can read the file without
        // testing that it exists.
        s.set("cOsn2", std::string("чл.119"));
        s.set("cOsn4", std::string());
        if (in.wordOutput)
            s.set("cOsnV", 0.0);
        s.write(file);
    }
    Text1 = in.today;
    Text2 = s.text("cOsn2");
    Text4 = s.text("cOsn4");
    Text6 = in.today;
    // cOsnV may be absent from a file created without Word output; the choice is then 0.
    Combo1 = static_cast<int>(s.number("cOsnV", 0));
    Text3 = in.monthChange.isEmpty() ? in.today : in.monthChange;
    // The first notification in table order that is not before the month's start replaces the
    // proposed date. With a month starting on 1 March and dates 20 February, 5 March and 12 March,
    // Text3 becomes 5 March.
    for (const Date& d : in.notifications)
        if (!in.firstOfMonth.isEmpty() && d >= in.firstOfMonth) {
            Text3 = d;
            break;
        }
}

void AgreementForm::confirm()
{
    const std::filesystem::path file = paths::resolve(m_in.firm, AgreementSettingsFile);
    // The file is read again and just the form's own keys are changed, so other settings in it
    // survive. Without Word output the stored cOsnV also stays as it was.
    SettingsFile s = SettingsFile::read(file);
    s.set("cOsn2", std::string(text::trim(Text2)));
    s.set("cOsn4", std::string(text::trim(Text4)));
    if (m_in.wordOutput)
        s.set("cOsnV", static_cast<double>(Combo1));
    s.write(file);
    lRet = true;
}

Controls AgreementForm::controls() const
{
    // Combo1 goes out as its text, whereas the settings file keeps its number.
    return {{"Text1", Text1}, {"Text2", Text2}, {"Text3", Text3}, {"Text4", Text4},
            {"Text6", Text6}, {"Text7", Text7}, {"Combo1", Combo1Text}};
}

const std::vector<std::string>& termUnits()
{
    // Built once on the first call; the returned reference stays valid for later callers.
    static const std::vector<std::string> v = {"веднага", "ден",    "дена",   "седмица", "седмици",
                                               "месец",   "месеца", "година", "години"};
    return v;
}

CivilContractOpening civilContractOpening(const frame::ZFormc& z, bool wordOutput)
{
    CivilContractOpening in;
    in.firm = z.firmFolder;
    in.today = Date::today();
    in.wordOutput = wordOutput;
    if (z.oSm) {
        in.number = z.oSm->GrDogN;
        in.date = z.oSm->GrDogD;
        in.amount = z.oSm->GrDogLSm;
    }
    // With no computed month, or a contract without a date, today's date is proposed.
    if (in.date.isEmpty())
        in.date = in.today;
    return in;
}

CivilContractForm::CivilContractForm(const CivilContractOpening& in) : m_in(in)
{
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", in.amount);
    // Text and Edit are used from index 1, so that an index equals the number in the control's
    // name.
    Text[1] = in.number;
    Text[8] = in.date.toText();
    Text[2] = in.date.toText();
    Text[4] = amount;
    Text[6] = in.today.toText();
    Text[9] = in.today.toText();
    Text[10] = "0.00";
    Text[18] = in.today.toText();
    // The defaults are set first because last() then replaces Text 1 to 19 entirely, the
    // contract's number, date and amount included.
    if (in.wordOutput && stored())
        last();
}

bool CivilContractForm::stored() const
{
    return std::filesystem::exists(paths::resolve(m_in.firm, CivilContractFile));
}

void CivilContractForm::last()
{
    // Callers need stored() to be true first, as the constructor checks. The key names must match
    // those in store().
    const SettingsFile s = SettingsFile::read(paths::resolve(m_in.firm, CivilContractFile));
    for (int i = 1; i <= 19; ++i)
        Text[static_cast<std::size_t>(i)] = s.text("Gr_DogTx" + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        Edit[static_cast<std::size_t>(i)] = s.text("Gr_DogEd" + std::to_string(i));
    Combo1 = s.text("Gr_DogCb1");
    Check1 = s.logical("Gr_DogCk1");
    Check2 = s.logical("Gr_DogCk2");
    Check5 = s.logical("Gr_DogCk5");
    // A stored receipt amount that is not a number becomes 0.
    char* end = nullptr;
    const std::string sum(text::trim(Text[10]));
    const double v = std::strtod(sum.c_str(), &end);
    // The whole text has to be a number: "12" becomes "12.00", while "12x" or an empty text
    // becomes "0.00".
    if (sum.empty() || (end && *end != '\0')) {
        Text[10] = "0.00";
    } else {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        Text[10] = b;
    }
}

void CivilContractForm::store() const
{
    const std::filesystem::path file = paths::resolve(m_in.firm, CivilContractFile);
    // Starts from an empty set without reading the old file, so the new one holds just the keys
    // set here. Combo2Text is not among them.
    SettingsFile s;
    for (int i = 1; i <= 19; ++i)
        s.set("Gr_DogTx" + std::to_string(i), Text[static_cast<std::size_t>(i)]);
    for (int i = 1; i <= 5; ++i)
        s.set("Gr_DogEd" + std::to_string(i), Edit[static_cast<std::size_t>(i)]);
    s.set("Gr_DogCb1", Combo1);
    s.set("Gr_DogCk1", Check1);
    s.set("Gr_DogCk2", Check2);
    s.set("Gr_DogCk5", Check5);
    s.write(file);
}

void CivilContractForm::confirm()
{
    // An existing file is left as it is; replacing it takes a direct call of store().
    if (!stored())
        store();
    lRet = true;
}

Controls CivilContractForm::controls() const
{
    Controls c;
    for (int i = 1; i <= 19; ++i)
        c.emplace_back("Text" + std::to_string(i), Text[static_cast<std::size_t>(i)]);
    for (int i = 1; i <= 5; ++i)
        c.emplace_back("Edit" + std::to_string(i), Edit[static_cast<std::size_t>(i)]);
    c.emplace_back("Combo1", Combo1);
    // Combo2Text is handed out here although it is not kept between uses.
    c.emplace_back("Combo2", Combo2Text);
    c.emplace_back("Check1", Check1);
    c.emplace_back("Check2", Check2);
    c.emplace_back("Check5", Check5);
    return c;
}

} // namespace kb::personnel
