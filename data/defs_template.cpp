// Tables of the template firm Empty\ and of its folder Empty\NewData\: the
// i… templates (the structures of their z… counterparts), the reference lists
// and the yearly tables. A width marked "chosen" is one that no rule fixes.

#include <stdexcept>

#include "data/defs_internal.h"
#include "platform/text.h"

namespace kb::data::Internal {

namespace {

TableDef tpl(std::string name, std::vector<FieldDef> fields)
{
    return makeDef(std::move(name), TableHome::TemplateFolder, std::move(fields));
}

TableDef tplFirm(std::string name, std::vector<FieldDef> fields)
{
    return makeDef(std::move(name), TableHome::TemplateFirm, std::move(fields));
}

} // namespace

std::vector<TableDef> templateDefs(const std::vector<TableDef>& firm)
{
    std::vector<TableDef> v;
    // Templates of the firm's kinds, descriptors, formulas, funds, statutory rows and calendars.
    v.push_back(tpl("iRekwN", fieldsNamed(firm, "zRekwN")));
    v.push_back(tpl("iRekwU", fieldsNamed(firm, "zRekwU")));
    v.push_back(tpl("iInCnts", fieldsNamed(firm, "zInCnts")));
    v.push_back(tpl("iTablicy", fieldsNamed(firm, "zTablicy")));
    v.push_back(tpl("iFondove", fieldsNamed(firm, "zFondove")));
    v.push_back(tpl("iDoo", fieldsNamed(firm, "zDoo")));
    v.push_back(tpl("iKalen", fieldsNamed(firm, "zKalen")));

    // Banks by IBAN characters 5 to 12, and bank names by BIC.
    v.push_back(tpl("Bank_Kod", {
        C("B_Kod", 8),
        C("B_Bic", 8),
        C("B_Ime", 60), // chosen
    }));
    v.push_back(tpl("Bank_Bic", {
        C("Bic", 8),
        C("Ime", 60), // chosen
    }));
    // The occupation classification: MKod + SKod is the 8-character code.
    v.push_back(tpl("NKP", {
        C("MKod", 4),
        C("SKod", 4),
        C("Ime", 60), // as zdIme, which takes it
    }));
    // The economic activities (the institute's list, shipped from 2010).
    v.push_back(tpl("BulNok", {
        C("Nok1", 4),
        C("Nok2", 180),
    }));
    // Revenue agency offices with their accounts, by year.
    v.push_back(tpl("NapSki", {
        C("KodOkr", 2),
        C("KodOfis", 2),
        C("God", 4),
        C("SkaRB", 22),
        C("SkaDoo", 22),
        C("SkaNzok", 22),
        C("SkaDzpo", 22),
        C("Ime", 60), // chosen
    }));
    v.push_back(tpl("VidRoditel", {
        C("Kod", 2),
        C("Ime", 60), // chosen
    }));
    // Income kinds of civil contracts.
    v.push_back(tpl("VidDohodGrDg", {
        C("Kod", 2),
        C("KodGr", 5),  // chosen: the agency's codes have up to 5 digits (30714)
        C("Ime", 120),  // chosen
        C("Grup", 1),
    }));
    // Placeholders of the word-processor templates.
    v.push_back(tpl("OpisWd", {
        C("sprkod", 10), // chosen
        C("wdkod", 20),  // chosen
        C("zpobj", 254),
    }));

    // Address lists of Empty\.
    v.push_back(tplFirm("Okrazi", {
        C("kod", 2),
        C("ob", 2),
        C("raion", 30), // chosen
    }));
    v.push_back(tplFirm("Oblasti", {
        C("Ob", 4),
        C("ObIme", 30), // chosen
    }));
    v.push_back(tplFirm("NasMesta", {
        C("Nm", 5),
        C("NmIme", 30), // chosen
        C("ob", 4),
    }));
    v.push_back(tplFirm("Raioni", {
        C("KRaj", 2),
        C("Name", 30), // chosen
        C("KObl", 4),
    }));
    return v;
}

std::vector<FieldDef> yearlyFields(std::string_view prefix)
{
    using kb::text::equalsNoCase;
    if (equalsNoCase(prefix, "DOO")) {
        // Statutory percentages and default item codes by insured kind.
        return {
            C("VidOs", 2),
            N("Pens", 5, 2), // chosen: percentages
            N("Upf", 5, 2),
            N("Tzp", 5, 2),
            N("Ozm", 5, 2),
            N("Pkb", 5, 2),
            N("Zzo", 5, 2),
            N("Dzp1", 5, 2),
            N("Dzp2", 5, 2),
            C("KodN", 60),   // chosen: runs of 3-character standard codes
            C("KodU", 60),
            C("KodU60", 60),
        };
    }
    if (equalsNoCase(prefix, "NP")) {
        // Exceptions of the year to the Monday-to-Friday rule.
        return {
            C("Mes", 2),
            C("Den", 2),
            L("Vid"),
        };
    }
    if (equalsNoCase(prefix, "Prag")) {
        // Minimum insurable income of staff categories 1 to 9 by economic activity.
        std::vector<FieldDef> f = {N("PNom", 3)}; // chosen
        for (char k = '1'; k <= '9'; ++k)
            f.push_back(FieldDef::N(std::string("Prag") + k, 11, 2));
        return f;
    }
    if (equalsNoCase(prefix, "UPD")) {
        // One row is one change of the upgrade script.
        return {
            C("ime_dbf", 20), // chosen
            C("usl", 254),
            C("cpole", 10),
            C("cvalue", 254),
            N("nvalue", 15, 4), // chosen
            L("add_zap"),
        };
    }
    if (equalsNoCase(prefix, "NKP")) {
        // Occupation-code changes: old code old_m + old_s, new code mkod + skod.
        return {
            C("old_m", 4),
            C("old_s", 4),
            C("mkod", 4),
            C("skod", 4),
        };
    }
    throw std::invalid_argument("Няма годишна таблица " + std::string(prefix));
}

} // namespace kb::data::Internal
