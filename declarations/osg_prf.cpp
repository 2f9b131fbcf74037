/*
 * Keeps the contribution rows of one rules year in Prf, with their codes at the same positions in
 * P, and works them out for one person at a time. Init must run first: it picks the year from zDoo
 * and rebuilds the rows. Izch then wipes the person's values, derives the hire and leave days and
 * calls the year's Fill method. NatrObS adds the finished person to the sums held inside the rows,
 * which Izch leaves alone until NulObS or NulObN clears them. The member table at the end opens
 * the same data to stored expressions.
 */
#include "declarations/osg_prf.h"
#include "declarations/small_procs.h"

#include <algorithm>
#include <cstdlib>

#include "calendar/kalen.h"
#include "data/expr/eval_error.h"
#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/line.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

// The row that the start-up inserts for 2010 when the table has the payment
// kinds but not yet the health row of the self-insured on benefits.
constexpr std::string_view RowAAA = "560AAA";
constexpr std::string_view RowAAAName = "Вноски  в/у врем.неработ. самоосиг.";
constexpr std::string_view RowAAAKind = "560402";

// The firm's name goes between these two texts, so the closing blank here and the opening blank of
// the next one are part of the message.
constexpr std::string_view MsgNoUpdate1 = "За фирма ";
constexpr std::string_view MsgNoUpdate2 =
    " не е пускано обновяване за 2010г. Трябва да го направите в удобно за вас време.";
constexpr std::string_view MsgOldCodes =
    "Не са променени видовоете плащания! Тази промяна трябва да направите от <Общи данни>, <Нач. / Удр.>, "
    "<Актуализация>. Ако не го направите програмата ще генерира грешка !!!";
constexpr std::string_view TitleNoExclamation = "ВНИМАНИЕ";

// Null when no person table is loaded, no row is chosen or the index lies past the end. The result
// points into wzPerson itself and is no copy.
const data::Record* currentRow(const frame::ZFormc& z)
{
    if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
        return nullptr;
    return &(*z.wzPerson)[*z.wzPersonRow];
}

// A missing field and a value of another type both give the empty date, so Izch needs a single
// test for "no date".
Date dateOf(const data::Record& r, std::string_view name)
{
    if (!r.has(name))
        return Date();
    const data::Value& v = r[name];
    return v.isDate() ? v.asDate() : Date();
}

// Text without leading digits gives 0, which the search down to 2003 in Init cannot match, so such
// rows drop out without an error.
int yearOf(const data::Record& r)
{
    return std::atoi(trimmedOf(r, "God").c_str());
}

expr::Value noResult()
{
    return expr::Value(std::string());
}

} // namespace

// Columns 1 to 4 and 10 are text, 5 to 9 numbers. Any other number raises a BadArgument error
// instead of returning an empty value.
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
    case 10: return expr::Value(VidPlast);
    default: throw expr::ProcedureError("Профилът има колони от 1 до 10.", expr::ErrorKind::BadArgument);
    }
}

// Registers the helper procedures in the same context, so that stored expressions can call them as
// soon as this object exists.
OsgPrf::OsgPrf(frame::ZFormc& zformc) : m_z(&zformc)
{
    registerSmallProcedures(zformc);
}

void OsgPrf::InitStEnd()
{
    for (auto& r : StEnd)
        r = {0, 0};
}

// Touches what belongs to one person only: statutory percents and the group and run sums in the
// rows must survive from one person to the next. PrR, PrPpf, Vos, lNpBezStag, SamoZzo and SamoD6
// are not reset here but in Init.
void OsgPrf::resetPerson()
{
    for (ProfileRow& p : Prf)
        p.erPct = p.erAmt = p.eePct = p.eeAmt = 0;
    Sled59 = false;
    Total1.clear();
    Total2.clear();
    Total4.clear();
    Total5.clear();
    Srb = Ol1 = Sol = Ol2 = Drw = Ol3 = Ol4 = Unf = Ol5 = Prff = Fpk = 0;
    Zsr1 = Zso1 = Zsr2 = Zsr3 = 0;
    FrzR = OzmR = PkbR = TzpR = PtGvrs = 0;
    StDt = EndDt = 0;
    InitStEnd();
}

void OsgPrf::Init()
{
    frame::ZPbl* ob = m_z->oOb.get();
    frame::Prompter& prompter = m_z->prompter();
    // Without oOb the year is 0, so the search below never starts and the profile ends up empty.
    const int curGod = ob ? ob->CurGod : 0;
    const bool paymentKinds = ob && ob->ObObPar;

    std::vector<data::Record> rows;
    bool hasKind = false;
    if (data::tableExists(m_z->firmFolder, "zDoo")) {
        // This read-only handle goes out of scope with the block, before the table may be opened
        // again for appending.
        kb::dbf::Table t = data::openTable(m_z->firmFolder, "zDoo", frame::readOnlyOpen());
        hasKind = data::fieldsOf(t)->contains("VidPlast");
        for (data::Row& r : data::readRows(t))
            rows.push_back(std::move(r.record));
    }

    // In 2010 (the payment-kind era before 2011) a table with the payment
    // kinds gets the row of the self-insured on benefits once.
    if (paymentKinds && curGod < 2011 && hasKind &&
        std::none_of(rows.begin(), rows.end(), [](const data::Record& r) { return trimmedOf(r, "Paragraf") == RowAAA; })) {
        kb::dbf::Table t = data::openTable(m_z->firmFolder, "zDoo");
        data::Record r(data::fieldsOf(t));
        r.set("God", expr::Value("2010"));
        r.set("Vid", expr::Value("0"));
        r.set("Paragraf", expr::Value(std::string(RowAAA)));
        r.set("Fond", expr::Value("ЗЗО"));
        r.set("Ime", expr::Value(std::string(RowAAAName)));
        r.set("Procent", expr::Value(4.80));
        r.set("VidPlast", expr::Value(std::string(RowAAAKind)));
        data::appendRecord(t, r);
        // The new row also joins the rows in memory, so the choice of year sees it without reading
        // the table again. It must happen before chosen is filled, because chosen holds pointers
        // into rows and growth could move the records.
        rows.push_back(std::move(r));
    }

    // The rules year: the newest year from the current one down to 2003 that has rows.
    std::vector<const data::Record*> chosen;
    int rules = 0;
    // Stops at the first year with rows: with a current year of 2012 and rows for 2009 and 2011,
    // 2012 finds nothing, 2011 is taken and 2009 is never looked at.
    for (int y = curGod; y >= 2003 && chosen.empty(); --y) {
        for (const data::Record& r : rows)
            if (yearOf(r) == y)
                chosen.push_back(&r);
        if (paymentKinds && !hasKind)
            prompter.message(std::string(MsgNoUpdate1) + ob->FirmNm + std::string(MsgNoUpdate2), frame::Icon::None,
                             TitleNoExclamation);
        if (!chosen.empty())
            rules = y;
    }
    // Ordered by row kind, fund, then payment kind (in its era) or payment code.
    auto kindOf = [&](const data::Record& r) {
        return paymentKinds && hasKind ? trimmedOf(r, "VidPlast") : trimmedOf(r, "Paragraf");
    };
    // The order decides which row SeekP finds first and the row numbers that expressions use. Rows
    // with equal keys keep their order in the table.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const data::Record* a, const data::Record* b) {
        const auto ka = std::tuple(trimmedOf(*a, "Vid"), trimmedOf(*a, "Fond"), kindOf(*a));
        const auto kb = std::tuple(trimmedOf(*b, "Vid"), trimmedOf(*b, "Fond"), kindOf(*b));
        return ka < kb;
    });

    // Cleared before the test for an empty choice, so a failed search leaves no rows of an earlier
    // Init behind. Br = 0 then makes Izch stop before any Fill method.
    Br = 0;
    PrR = PrPpf = 0;
    Sled59 = PoFondove = SamoZzo = SamoD6 = lNpBezStag = false;
    Vos = 0;
    Prf.clear();
    P.clear();
    resetPerson();
    if (chosen.empty())
        return;
    RulesYear = rules;
    ParGod = std::to_string(rules);

    for (const data::Record* r : chosen) {
        ProfileRow p;
        p.Vid = trimmedOf(*r, "Vid");
        p.Fond = trimmedOf(*r, "Fond");
        p.Paragraf = trimmedOf(*r, "Paragraf");
        p.Ime = trimmedOf(*r, "Ime");
        p.Procent = numericOf(*r, "Procent");
        // In a table without the VidPlast field kindOf falls back to Paragraf, so the payment kind
        // then equals the payment code.
        if (paymentKinds)
            p.VidPlast = kindOf(*r);
        ++Br;
        if (ob) {
            // Once the flag is on it is not tested again, and from then on an old code '080101'
            // brings up the warning. This stands before the TrnVidPl calls below because their
            // result depends on the flag.
            if (!ob->Iban)
                ob->Iban = p.Paragraf == "550101";
            else if (p.Paragraf == "080101")
                prompter.message(MsgOldCodes, frame::Icon::Exclamation, frame::TitleAttention);
        }
        // The firm's own percent replaces the statutory one. TrnVidPl lets one test serve both
        // codings: for fund ДЗПО the row is '080149' while Iban is off and '580149' once it is on.
        if (ob && p.Paragraf == TrnVidPl("080149", p.Fond))
            p.Procent = ob->PrTzPb;
        if (ob && p.Paragraf == TrnVidPl("591008", p.Fond))
            ob->PrUchF = p.Procent;
        if (p.VidPlast == "551111")
            PoFondove = true;
        // P takes its copy of the code before p is moved into Prf. Both vectors grow together, so
        // one row number is valid for both.
        P.push_back(p.Paragraf);
        Prf.push_back(std::move(p));
    }
}

// The person values are cleared before any early return, so a missing row or calendar leaves zeros
// and not the figures of the previous person.
std::string OsgPrf::Izch(std::optional<std::string>)
{
    resetPerson();
    errors.clear();
    if (const frame::ZPbl* ob = m_z->oOb.get()) {
        try {
            // Rounded to two decimals; a value that is not a number counts as 0, like a failed
            // lookup.
            const expr::Value v = ob->TablM("OR");
            PrR = v.isNumber() ? roundHalfAway(v.asNumber(), 2) : 0;
        } catch (const std::exception&) {
            PrR = 0; // a firm without the key: no share
        }
    }
    const data::Record* row = currentRow(*m_z);
    const calendar::Kalen* kal = m_z->oKal.get();
    if (!row || !kal)
        return {};

    const Date post = dateOf(*row, "zpDataPost");
    const Date nap = dateOf(*row, "zpDataNap");
    // Both ends of the month count as inside. A date in another month leaves its day at 0, which
    // StEnd reads as the month's start or end.
    auto inMonth = [&](const Date& d) { return !d.isEmpty() && d >= kal->BegDate && d <= kal->EndDate; };
    if (inMonth(post))
        StEnd[0][0] = StDt = static_cast<int>(post.day());
    if (inMonth(nap))
        StEnd[0][1] = EndDt = static_cast<int>(nap.day());
    // Re-hired inside the month after leaving it: two periods, up to the
    // leaving day and from the hiring day.
    if (StDt > 0 && EndDt > 0 && EndDt < StDt) {
        // Leaving on the 10th and hiring on the 20th gives {0, 10} and {20, 0}, while StDt stays
        // 20 and EndDt 10. Hiring on the 5th and leaving on the 25th stays one period, {5, 25}.
        StEnd[0] = {0, EndDt};
        StEnd[1] = {StDt, 0};
    }

    // The periods above are set even for a person without zpTrNoi; only the amounts and the other
    // results of the Fill method are left out.
    if (!logicalOf(*row, "zpTrNoi") || Br == 0)
        return {};
    using Fill = void (OsgPrf::*)();
    // One entry for each year from 2003 in unbroken order, since the position is the year minus
    // 2003: 2003 gives 0, 2016 gives 13, and 2019 is first cut to 2016. A new year needs both its
    // entry here and a higher limit in std::min.
    static constexpr Fill byYear[] = {&OsgPrf::Fill2003, &OsgPrf::Fill2004, &OsgPrf::Fill2005, &OsgPrf::Fill2006,
                                      &OsgPrf::Fill2007, &OsgPrf::Fill2008, &OsgPrf::Fill2009, &OsgPrf::Fill2010,
                                      &OsgPrf::Fill2011, &OsgPrf::Fill2012, &OsgPrf::Fill2013, &OsgPrf::Fill2014,
                                      &OsgPrf::Fill2015, &OsgPrf::Fill2016};
    if (RulesYear >= 2003)
        (this->*byYear[std::min(RulesYear, 2016) - 2003])();
    return {};
}

// chkProc: chk_proc.cpp.

int OsgPrf::SeekP(std::string_view code) const
{
    // Compares beginnings only, so a shorter text finds the first code of a group, and an empty
    // text matches the first row. Callers subtract 1 before indexing P or Prf.
    for (std::size_t i = 0; i < P.size(); ++i)
        if (P[i].starts_with(code))
            return static_cast<int>(i) + 1;
    return 0;
}

double OsgPrf::NatrKods(bool lVid, std::string_view cStr, int nIt) const
{
    const payroll::ObstSum* sm = m_z->oSm.get();
    if (!sm)
        return 0;
    const std::vector<payroll::Line>& lines = lVid ? sm->Akn : sm->Aku;
    // The smaller of the stated count and the real length, so a count that is too high cannot read
    // past the lines.
    const int count = std::min<int>(lVid ? sm->Broj_N : sm->Broj_U, static_cast<int>(lines.size()));
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const payroll::Line& l = lines[static_cast<std::size_t>(i)];
        int k = 0;
        if (lVid && m_z->oN)
            k = m_z->oN->SeekKod(l.code());
        else if (!lVid && m_z->oU)
            k = m_z->oU->SeekKod(l.code());
        // Also covers a missing oN or oU, for which k stays 0; the lookups below may therefore use
        // the pointer and k - 1 without another test.
        if (k == 0)
            continue;
        const std::string& vid = lVid ? m_z->oN->Vid[static_cast<std::size_t>(k - 1)]
                                      : m_z->oU->Vid[static_cast<std::size_t>(k - 1)];
        if (vid.empty())
            continue;
        // The kinds stand one after another, 3 characters each.
        const std::size_t at = cStr.find(vid);
        // In "101205" the kind "205" stands at 3 and counts, while "012" is found at 1, across two
        // kinds, and is rejected.
        if (at != std::string_view::npos && at % 3 == 0)
            total += l.number(nIt);
    }
    return total;
}

// Adds the values of the last Izch to the group and the run sums alike. Each call adds them again,
// so it belongs once after each person. The employee's percent has no sum.
void OsgPrf::NatrObS()
{
    for (ProfileRow& p : Prf) {
        p.groupEr += p.erAmt;
        p.runEr += p.erAmt;
        p.groupEe += p.eeAmt;
        p.runEe += p.eeAmt;
        p.groupErPct += p.erPct;
        p.runErPct += p.erPct;
    }
}

// Starts a new group while the run sums go on.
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

// Joins the first three and the last three characters of a six-character code and exchanges only
// the first part. With Iban on, '080149' for fund ДОО becomes '550149'; an unlisted fund keeps the
// old prefix, and '591008' comes back unchanged.
std::string OsgPrf::TrnVidPl(std::string_view code, std::string_view fund) const
{
    std::string prefix(text::substr(code, 0, 3));
    const frame::ZPbl* ob = m_z->oOb.get();
    if (ob && ob->Iban && (prefix == "080" || prefix == "100")) {
        static const std::pair<std::string_view, std::string_view> byFund[] = {
            {"ДОО", "550"}, {"ЗЗО", "560"}, {"ГВРС", "570"}, {"ДЗПО", "580"}};
        const std::string_view f = text::trim(fund);
        for (const auto& [name, to] : byFund)
            if (f.starts_with(name)) {
                prefix = to;
                break;
            }
    }
    const std::size_t n = text::width(code);
    return prefix + std::string(text::substr(code, n > 3 ? n - 3 : 0, 3));
}

std::string OsgPrf::TrimChar(std::string_view str, std::string_view remove)
{
    std::string out;
    for (std::size_t i = 0, n = text::width(str); i < n; ++i) {
        // Works by whole characters, since a Cyrillic letter takes several bytes in UTF-8 and must
        // be kept or dropped as a unit.
        const std::string_view c = text::substr(str, i, 1);
        if (remove.find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

// The table is built on the first call and shared by all later ones; it holds no object, each
// entry receives the one it works on.
const expr::Members& osgPrfMembers()
{
    static const expr::Members table = [] {
        auto index = [](const OsgPrf& o, const expr::Args& a) -> std::size_t {
            const double i = a.number(0);
            // Checked before the conversion, so a negative number never becomes a huge index. A
            // fraction is cut off: 2.9 means row 2, stored at position 1.
            if (i < 1 || i > static_cast<double>(o.Prf.size()))
                throw expr::ProcedureError("Няма ред " + a[0].toDisplay() + " в профила.", expr::ErrorKind::BadArgument);
            return static_cast<std::size_t>(i) - 1;
        };
        auto column = [](const expr::Args& a, int last) {
            const double c = a.number(1);
            if (c < 1 || c > last)
                throw expr::ProcedureError("Няма колона " + a[1].toDisplay() + ".", expr::ErrorKind::BadArgument);
            return static_cast<int>(c);
        };
        // Wraps a method without a result, because an expression call has to yield a value; here
        // that is the empty text.
        auto method0 = [](void (OsgPrf::*f)()) {
            return [f](OsgPrf& o, const expr::Args&) {
                (o.*f)();
                return noResult();
            };
        };
        return expr::ClassMembers<OsgPrf>()
            .field("Br", &OsgPrf::Br)
            .field("ParGod", &OsgPrf::ParGod)
            .field("PoFondove", &OsgPrf::PoFondove)
            .field("Total1", &OsgPrf::Total1)
            .field("Total2", &OsgPrf::Total2)
            .field("Total4", &OsgPrf::Total4)
            .field("Total5", &OsgPrf::Total5)
            .field("StDt", &OsgPrf::StDt)
            .field("EndDt", &OsgPrf::EndDt)
            .field("lNpBezStag", &OsgPrf::lNpBezStag)
            .field("Sled59", &OsgPrf::Sled59)
            .field("Vos", &OsgPrf::Vos)
            .field("SamoZzo", &OsgPrf::SamoZzo)
            .field("SamoD6", &OsgPrf::SamoD6)
            .field("PrR", &OsgPrf::PrR)
            .field("PrPpf", &OsgPrf::PrPpf)
            .field("Srb", &OsgPrf::Srb)
            .field("Sol", &OsgPrf::Sol)
            .field("Drw", &OsgPrf::Drw)
            .field("Fpk", &OsgPrf::Fpk)
            .field("Unf", &OsgPrf::Unf)
            .field("Prff", &OsgPrf::Prff)
            .field("PtGvrs", &OsgPrf::PtGvrs)
            .field("TzpR", &OsgPrf::TzpR)
            .field("FrzR", &OsgPrf::FrzR)
            .field("OzmR", &OsgPrf::OzmR)
            .field("PkbR", &OsgPrf::PkbR)
            .field("Ol1", &OsgPrf::Ol1)
            .field("Ol2", &OsgPrf::Ol2)
            .field("Ol3", &OsgPrf::Ol3)
            .field("Ol4", &OsgPrf::Ol4)
            .field("Ol5", &OsgPrf::Ol5)
            .field("Zsr1", &OsgPrf::Zsr1)
            .field("Zsr2", &OsgPrf::Zsr2)
            .field("Zsr3", &OsgPrf::Zsr3)
            .field("Zso1", &OsgPrf::Zso1)
            .method("P", 1, 1, [index](OsgPrf& o, const expr::Args& a) { return expr::Value(o.P[index(o, a)]); })
            .method("Prf", 2, 2,
                    [index, column](OsgPrf& o, const expr::Args& a) {
                        return o.Prf[index(o, a)].column(column(a, 10));
                    })
            .method("ObS", 2, 2,
                    [index, column](OsgPrf& o, const expr::Args& a) {
                        const ProfileRow& p = o.Prf[index(o, a)];
                        // The order of this array is the column numbering of ObS: group employer,
                        // group employee, run employer, run employee.
                        const double v[] = {p.groupEr, p.groupEe, p.runEr, p.runEe};
                        return expr::Value(v[column(a, 4) - 1]);
                    })
            .method("ObD", 2, 2,
                    [index, column](OsgPrf& o, const expr::Args& a) {
                        const ProfileRow& p = o.Prf[index(o, a)];
                        return expr::Value(column(a, 2) == 1 ? p.groupErPct : p.runErPct);
                    })
            .method("StEnd", 2, 2,
                    [column](OsgPrf& o, const expr::Args& a) {
                        const double i = a.number(0);
                        // The limit 5 is the size of StEnd and has to change with it.
                        if (i < 1 || i > 5)
                            throw expr::ProcedureError("Няма период " + a[0].toDisplay() + ".",
                                                       expr::ErrorKind::BadArgument);
                        return expr::Value(o.StEnd[static_cast<std::size_t>(i) - 1][static_cast<std::size_t>(column(a, 2)) - 1]);
                    })
            .method("Izch", 0, 1,
                    [](OsgPrf& o, const expr::Args& a) {
                        // A call without the argument passes nullopt, which differs from passing
                        // an empty text.
                        return expr::Value(o.Izch(a.size() ? std::optional<std::string>(a.text(0)) : std::nullopt));
                    })
            .method("chkProc", 0, 1,
                    [](OsgPrf& o, const expr::Args& a) {
                        return expr::Value(o.chkProc(a.size() ? std::optional<std::string>(a.text(0)) : std::nullopt));
                    })
            .method("InitStEnd", 0, 0, method0(&OsgPrf::InitStEnd))
            .method("NatrObS", 0, 0, method0(&OsgPrf::NatrObS))
            .method("NulObS", 0, 0, method0(&OsgPrf::NulObS))
            .method("NulObN", 0, 0, method0(&OsgPrf::NulObN))
            .method("SeekP", 1, 1, [](OsgPrf& o, const expr::Args& a) { return expr::Value(o.SeekP(a.text(0))); })
            .method("NatrKods", 3, 3,
                    [](OsgPrf& o, const expr::Args& a) {
                        return expr::Value(o.NatrKods(a.logical(0), a.text(1), static_cast<int>(a.number(2))));
                    })
            .method("TrnVidPl", 2, 2,
                    [](OsgPrf& o, const expr::Args& a) { return expr::Value(o.TrnVidPl(a.text(0), a.text(1))); })
            .method("TrimChar", 2, 2,
                    [](OsgPrf&, const expr::Args& a) { return expr::Value(OsgPrf::TrimChar(a.text(0), a.text(1))); })
            .build();
    }();
    return table;
}

} // namespace kb::declarations
