#include "declarations/osg_prf.h"

#include <algorithm>

#include "data/expr/eval_error.h"
#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

const data::Record* currentRow(const frame::ZFormc& z)
{
    if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
        return nullptr;
    return &(*z.wzPerson)[*z.wzPersonRow];
}

std::string textOf(const data::Record& r, std::string_view name)
{
    const auto i = r.fields().find(name);
    return i && r.at(*i).isText() ? r.at(*i).asText() : std::string();
}

bool logicalOf(const data::Record& r, std::string_view name)
{
    const auto i = r.fields().find(name);
    return i && r.at(*i).isLogical() && r.at(*i).asLogical();
}

Date dateOf(const data::Record& r, std::string_view name)
{
    const auto i = r.fields().find(name);
    return i && r.at(*i).isDate() ? r.at(*i).asDate() : Date();
}

double numberOf(const data::Record& r, std::string_view name)
{
    const auto i = r.fields().find(name);
    return i && r.at(*i).isNumber() ? r.at(*i).asNumber() : 0.0;
}

double keyed(const frame::ZPbl& ob, std::string_view key)
{
    const expr::Value v = ob.TablM(key);
    return v.isNumber() ? v.asNumber() : 0.0;
}

double r2(double v)
{
    return roundHalfAway(v, 2);
}

} // namespace

expr::Value ProfileRow::column(int c) const
{
    switch (c) {
    case 1: return expr::Value(Vid);
    case 2: return expr::Value(Fond);
    case 3: return expr::Value(Paragraf);
    case 4: return expr::Value(Ime);
    case 5: return expr::Value(Procent);
    case 6: return expr::Value(erPct);
    case 7: return expr::Value(erAmt);
    case 8: return expr::Value(eePct);
    case 9: return expr::Value(eeAmt);
    default: throw expr::ProcedureError("Профилът има колони от 1 до 9.", expr::ErrorKind::BadArgument);
    }
}

OsgPrf::OsgPrf(frame::ZFormc& zformc) : m_z(&zformc) {}

void OsgPrf::Init()
{
    frame::ZPbl* ob = m_z->oOb.get();
    const int curGod = ob ? ob->CurGod : 2003;
    std::vector<data::Record> rows;
    if (data::tableExists(m_z->firmFolder, "zDoo")) {
        kb::dbf::OpenOptions options;
        options.readOnly = true;
        kb::dbf::Table t = data::openTable(m_z->firmFolder, "zDoo", options);
        for (data::Row& r : data::readRows(t))
            rows.push_back(std::move(r.record));
    }
    // The rules year: the latest year of the table not after the current one,
    // at least 2003.
    int rules = 0;
    const int upTo = std::max(curGod, 2003);
    for (const data::Record& r : rows) {
        const int y = std::atoi(std::string(text::trim(textOf(r, "God"))).c_str());
        if (y <= upTo && y > rules)
            rules = y;
    }
    RulesYear = rules;
    Prf.clear();
    P.clear();
    for (const data::Record& r : rows) {
        if (std::atoi(std::string(text::trim(textOf(r, "God"))).c_str()) != rules || rules == 0)
            continue;
        ProfileRow p;
        p.Vid = textOf(r, "Vid");
        p.Fond = std::string(text::trimRight(textOf(r, "Fond")));
        p.Paragraf = textOf(r, "Paragraf");
        p.Ime = std::string(text::trimRight(textOf(r, "Ime")));
        p.Procent = numberOf(r, "Procent");
        if (ob && text::trim(p.Paragraf) == "550101")
            ob->Iban = true;
        if (ob && text::trim(p.Paragraf) == "591008")
            ob->PrUchF = p.Procent;
        P.push_back(p.Paragraf);
        Prf.push_back(std::move(p));
    }
    Br = static_cast<int>(Prf.size());
    PrR = 0;
    if (ob) {
        try {
            PrR = keyed(*ob, "OR");
        } catch (const std::exception&) {
            PrR = 0; // a firm without the key: no share
        }
    }
    Shares.clear();
    DenPost = DenNap = 0;
}

std::string OsgPrf::Izch(std::optional<std::string>)
{
    for (ProfileRow& p : Prf)
        p.erPct = p.erAmt = p.eePct = p.eeAmt = 0;
    Shares.clear();
    DenPost = DenNap = 0;
    errors.clear();

    const data::Record* row = currentRow(*m_z);
    const payroll::ObstSum* sm = m_z->oSm.get();
    const frame::ZPbl* ob = m_z->oOb.get();
    if (!row || !sm || !ob)
        return {};

    const Date post = dateOf(*row, "zpDataPost");
    const Date nap = dateOf(*row, "zpDataNap");
    if (!post.isEmpty() && post >= ob->BegDat && post <= ob->EndDat)
        DenPost = static_cast<int>(post.day());
    if (!nap.isEmpty() && nap >= ob->BegDat && nap <= ob->EndDat)
        DenNap = static_cast<int>(nap.day());
    if (!logicalOf(*row, "zpTrNoi"))
        return {};

    const double oo = keyed(*ob, "OO");
    const double oz = keyed(*ob, "OZ");
    const double op = keyed(*ob, "OP");
    const double orr = keyed(*ob, "OR");

    const double social = sm->KzoOb + sm->KzoSr + sm->Kzo22 + sm->KObMM;
    // The institute pays the health contribution on its benefits (ZzoBB).
    const double health = sm->ZzoOb + sm->ZObMM;
    // The health contribution on unpaid-leave days: the days of the person's
    // own unpaid leave (kind '031') are the person's, the rest the employer's.
    const double unpaidDays = sm->DniNePL + sm->DniNePR + sm->DniNePD;
    const double ownUnpaid = unpaidDays == 0 ? 0 : sm->ZzoMz * sm->DniNePL / unpaidDays;

    auto add = [&](Component c, std::string name, double base, double total, double employee) {
        if (total == 0)
            return;
        FundShare f;
        f.component = c;
        f.name = std::move(name);
        f.base = base;
        f.eePct = employee;
        f.erPct = total - employee;
        f.eeAmt = r2(base * f.eePct / 100);
        f.erAmt = r2(base * f.erPct / 100);
        Shares.push_back(std::move(f));
    };
    add(Component::Pension, "Фонд Пенсии", social, sm->ProcFrz, std::min(op, sm->ProcFrz));
    add(Component::Sickness, "ОЗМ", social, sm->ProcOzm, sm->ProcOzm * (1 - oo));
    add(Component::Unemployment, "Безработица", social, sm->ProcPkb, sm->ProcPkb * (1 - oo));
    add(Component::WorkAccident, "ТЗПБ", social, sm->ProcTzp, 0);
    add(Component::Universal, "УПФ", social, sm->ProcUpf, sm->ProcUpf * (1 - orr));
    add(Component::Professional, "ППФ", social, sm->ProcZd1 + sm->ProcZd2, 0);
    if (sm->ProcZzo != 0) {
        FundShare f;
        f.component = Component::Health;
        f.name = "Здравно осигуряване";
        f.base = health + sm->ZzoMz;
        f.eePct = sm->ProcZzo * (1 - oz);
        f.erPct = sm->ProcZzo - f.eePct;
        // Rounded part by part, as the deduction lines of the two parts are.
        f.eeAmt = r2(health * f.eePct / 100) + r2(ownUnpaid * sm->ProcZzo / 100);
        f.erAmt = r2(health * f.erPct / 100) + r2((sm->ZzoMz - ownUnpaid) * sm->ProcZzo / 100);
        Shares.push_back(std::move(f));
    }
    // The guaranteed-receivables fund on the smaller of BtVaz and the
    // insurable income.
    add(Component::Guaranteed, "ГВРС", std::min(sm->BtVaz, sm->KzoOb + sm->Kzo22), sm->ProcGvrs, 0);
    if (sm->Uchitel)
        add(Component::Teachers, "УчПФ", social, ob->PrUchF, 0);
    return {};
}

bool OsgPrf::chkProc(std::optional<std::string> reportCursor)
{
    errors.clear();
    const data::Record* row = currentRow(*m_z);
    if (!row)
        return true;
    bool personLevel = false;
    const std::string kind(text::trim(textOf(*row, "zpVidOsig")));
    if (logicalOf(*row, "zpTrNoi") && kind.empty()) {
        errors.push_back("Не е посочен вид на осигуряването.");
        personLevel = true;
    }
    if (const payroll::ObstSum* sm = m_z->oSm.get(); sm && !sm->canSave())
        errors.push_back("Месецът на лицето не е изчислен.");
    if (errors.empty())
        return true;
    if (!reportCursor) {
        std::string msg = std::string(text::trim(textOf(*row, "zkName"))) + " " +
                          std::string(text::trim(textOf(*row, "zkTate"))) + " " +
                          std::string(text::trim(textOf(*row, "zkFamil"))) + ", ЕГН " +
                          std::string(text::trim(textOf(*row, "zpEgn"))) + ", вид осигурен " + kind + "\n";
        for (const std::string& e : errors)
            msg += "- " + e + "\n";
        msg += personLevel ? "Данните на лицето няма да бъдат предадени в програмата на НОИ!"
                           : "Данните на лицето за този месец няма да бъдат предадени в програмата на НОИ!";
        m_z->prompter().message(msg, frame::Icon::Stop, frame::TitleAttention);
    }
    return false;
}

void OsgPrf::NatrObS()
{
    for (ProfileRow& p : Prf) {
        p.groupEr += p.erAmt;
        p.groupEe += p.eeAmt;
        p.runEr += p.erAmt;
        p.runEe += p.eeAmt;
        p.groupErPct += p.erPct;
        p.runErPct += p.erPct;
    }
}

void OsgPrf::NulObS()
{
    for (ProfileRow& p : Prf)
        p.groupEr = p.groupEe = p.groupErPct = 0;
}

void OsgPrf::NulObN()
{
    for (ProfileRow& p : Prf)
        p.runEr = p.runEe = p.runErPct = 0;
    NulObS();
}

std::string OsgPrf::TrnVidPl(std::string_view code, std::string_view fund) const
{
    if (text::trim(code) == "080149" && text::trim(fund) == "ДОО") {
        for (const ProfileRow& p : Prf)
            if (text::toUpper(p.Ime).find("ТРУДОВА ЗЛОПОЛУКА") != std::string::npos ||
                text::toUpper(p.Ime).find("ТЗПБ") != std::string::npos)
                return p.Paragraf;
    }
    return std::string(code);
}

const FundShare* OsgPrf::share(Component c) const
{
    for (const FundShare& f : Shares)
        if (f.component == c)
            return &f;
    return nullptr;
}

const expr::Members& osgPrfMembers()
{
    static const expr::Members table = [] {
        auto rowAt = [](const OsgPrf& o, const expr::Args& a) -> const ProfileRow& {
            const double i = a.number(0);
            if (i < 1 || i > static_cast<double>(o.Prf.size()))
                throw expr::ProcedureError("Няма ред " + a[0].toDisplay() + " в профила.", expr::ErrorKind::BadArgument);
            return o.Prf[static_cast<std::size_t>(i) - 1];
        };
        return expr::ClassMembers<OsgPrf>()
            .field("Br", &OsgPrf::Br)
            .field("PrR", &OsgPrf::PrR)
            .method("P", 1, 1,
                    [](OsgPrf& o, const expr::Args& a) {
                        const double i = a.number(0);
                        if (i < 1 || i > static_cast<double>(o.P.size()))
                            throw expr::ProcedureError("Няма ред " + a[0].toDisplay() + " в профила.",
                                                       expr::ErrorKind::BadArgument);
                        return expr::Value(o.P[static_cast<std::size_t>(i) - 1]);
                    })
            .method("Prf", 2, 2,
                    [rowAt](OsgPrf& o, const expr::Args& a) {
                        return rowAt(o, a).column(static_cast<int>(a.number(1)));
                    })
            .method("Izch", 0, 1,
                    [](OsgPrf& o, const expr::Args& a) {
                        return expr::Value(o.Izch(a.size() ? std::optional<std::string>(a.text(0)) : std::nullopt));
                    })
            .method("chkProc", 0, 1,
                    [](OsgPrf& o, const expr::Args& a) {
                        return expr::Value(o.chkProc(a.size() ? std::optional<std::string>(a.text(0)) : std::nullopt));
                    })
            .method("NatrObS", 0, 0, [](OsgPrf& o, const expr::Args&) { o.NatrObS(); return expr::Value(std::string()); })
            .method("NulObS", 0, 0, [](OsgPrf& o, const expr::Args&) { o.NulObS(); return expr::Value(std::string()); })
            .method("NulObN", 0, 0, [](OsgPrf& o, const expr::Args&) { o.NulObN(); return expr::Value(std::string()); })
            .method("TrnVidPl", 2, 2,
                    [](OsgPrf& o, const expr::Args& a) { return expr::Value(o.TrnVidPl(a.text(0), a.text(1))); })
            .build();
    }();
    return table;
}

} // namespace kb::declarations
