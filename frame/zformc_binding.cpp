/*
 * Lets stored expressions read the shared context: it builds the member tables that map names to
 * fields, arrays and methods, and the host that owns the evaluator. A name such as
 * zFormc.oN.Kod(1) starts at the host's root object, passes through a getter in the context's
 * table, which wraps the live object with bind(), and ends in that object's own table. The tables
 * hold accessors and no values, so a lookup reads the current state. The context's table alone can
 * grow later, through addZFormcObject, while registerOnce adds procedures to the one set the
 * evaluator uses.
 */
#include "frame/zformc_binding.h"

#include <utility>

#include "frame/firm_table_reader.h"

#include "frame/firm_table_reader.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

using expr::Args;
using expr::Value;

// The 0-based element of a 1-based index argument.
std::size_t element(const Args& a, std::size_t arg, std::size_t count)
{
    // Both bounds are tested before the cast to long long, so the cast stays in range, and a
    // fraction such as 2.5 is refused rather than cut to 2. Index 3 of 12 gives element 2; an
    // empty array has no valid index.
    const double i = a.number(arg);
    if (i < 1 || i > static_cast<double>(count) || i != static_cast<double>(static_cast<long long>(i)))
        throw expr::ProcedureError("индекс " + a[arg].toDisplay() + " извън масива (1 до " + std::to_string(count)
                                       + ")",
                                   expr::ErrorKind::BadArgument);
    return static_cast<std::size_t>(i) - 1;
}

// An array member reached as Name(i); read through a const reference so that
// a tracked array keeps its generation.
template <class T, class A>
void array(expr::ClassMembers<T>& m, std::string name, A T::*arr)
{
    using E = typename A::value_type;
    // Only the member pointer is captured; the object and the array's size come with each call, so
    // a table built once serves an array that is filled or resized afterwards.
    m.method(std::move(name), 1, 1, [arr](T& t, const Args& a) {
        const auto& v = std::as_const(t).*arr;
        return Value(static_cast<E>(v[element(a, 0, v.size())]));
    });
}

// A statistic of one row and two columns (group, run), reached as
// Name(1, column) or by element number Name(column).
template <class T>
void groupRun(expr::ClassMembers<T>& m, std::string name, GroupRun T::*stat)
{
    m.method(std::move(name), 1, 2, [stat](T& t, const Args& a) {
        const auto& v = t.*stat;
        if (a.size() == 2) {
            // Called only for its check: the first index must be 1. Name(1, 2) and Name(2) then
            // read the same second column.
            element(a, 0, 1);
            return Value(v[element(a, 1, v.size())]);
        }
        return Value(v[element(a, 0, v.size())]);
    });
}

// A scale of bands reached as Name(band, column): 1 upper bound, 2 fixed tax,
// 3 rate as a fraction, 4 lower bound.
void scale(expr::ClassMembers<ZPbl>& m, std::string name, std::vector<TaxBand> ZPbl::*bands)
{
    m.method(std::move(name), 2, 2, [bands](ZPbl& o, const Args& a) {
        const auto& b = (o.*bands)[element(a, 0, (o.*bands).size())];
        // The order of the cells fixes the column numbers that stored texts use; Name(2, 3) reads
        // the rate of the second band.
        const double cells[] = {b.upper, b.fixed, b.rate, b.lower};
        return Value(cells[element(a, 1, 4)]);
    });
}

// The tree as expressions see it: the selection the context holds.
const expr::Members& ole1Members()
{
    static const expr::Members table =
        expr::ClassMembers<ZFormc>()
            .field("Egn", &ZFormc::Egn)
            .field("Par", &ZFormc::Par)
            // The selected node's key: a person's number and unit key, or the unit's key.
            .property("Sel",
                      [](const ZFormc& z) {
                          // With no person selected, SelUnit is tried before Par because Par stays
                          // empty for a unit that has sub-units.
                          if (!z.Egn.empty())
                              return z.Egn + z.Par;
                          return z.SelUnit.empty() ? z.Par : z.SelUnit;
                      })
            .build();
    return table;
}

expr::Members buildZFormcMembers()
{
    // The getters test their pointers at each call, so the table can be built before the shared
    // objects exist, and a missing one gives nullptr instead of a wrapper around nothing.
    expr::ClassMembers<ZFormc> m;
    m.object("oOb", [](ZFormc& z) -> expr::Object* {
        return z.oOb ? expressions(z).bind(*z.oOb, zpblMembers()) : nullptr;
    });
    m.object("oN", [](ZFormc& z) -> expr::Object* {
        return z.oN ? expressions(z).bind(*z.oN, rekNMembers()) : nullptr;
    });
    m.object("oU", [](ZFormc& z) -> expr::Object* {
        return z.oU ? expressions(z).bind(*z.oU, rekUMembers()) : nullptr;
    });
    m.object("Cl", [](ZFormc& z) -> expr::Object* {
        return z.Cl ? expressions(z).bind(*z.Cl, inClsMembers()) : nullptr;
    });
    // The dialog is already an expr::Object, so it is handed over without a wrapper; null while
    // none is open.
    m.object("oVh", [](ZFormc& z) { return z.oVh; });
    // This wraps the context itself a second time, now with the tree's table, so bind() has to key
    // its wrappers by object and table together.
    m.object("Ole1", [](ZFormc& z) { return expressions(z).bind(z, ole1Members()); });
    return m.build();
}

expr::Members& zformcTable()
{
    // One writable table shared by all contexts and made on first use, so an object added before
    // any host exists is not lost.
    static expr::Members table = buildZFormcMembers();
    return table;
}

} // namespace

bool RecordFields::get(std::string_view upperName, expr::Value& out) const
{
    const auto i = m_record->fields().find(upperName);
    if (!i)
        return false;
    out = m_record->at(*i);
    return true;
}

// wzPerson at the context's current row, read at each lookup.
class ExpressionHost::PersonRow final : public expr::FieldSource {
public:
    explicit PersonRow(const ZFormc& z) : m_z(&z) {}
    bool get(std::string_view upperName, expr::Value& out) const override
    {
        // The stored row number can outlast the rows it pointed at, so it is checked against the
        // cursor's present size. No cursor, no position and a position past the end all answer
        // like an unknown field.
        if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size())
            return false;
        return RecordFields((*m_z->wzPerson)[*m_z->wzPersonRow]).get(upperName, out);
    }

private:
    const ZFormc* m_z; // not owned
};

// The evaluator is made from m_procedures, which the header must therefore declare ahead of it:
// members are constructed in declaration order, whatever order is written here.
ExpressionHost::ExpressionHost(ZFormc& zformc)
    : m_zformc(&zformc)
    , m_evaluator(std::make_unique<expr::Evaluator>(m_procedures))
    , m_root(std::make_unique<expr::Bound<ZFormc>>(zformc, zformcTable()))
    , m_personRow(std::make_unique<PersonRow>(zformc))
    , m_tables(std::make_unique<FirmTableReader>(zformc))
{
    expr::addDelCenz(m_procedures, *m_tables, delCenzTables());
    m_environment.bindObject("zFormc", m_root.get());
    m_environment.bindCursor("wzPerson", m_personRow.get());
}

// Defined here because destroying the unique_ptr to PersonRow needs the complete class, which the
// header only declares.
ExpressionHost::~ExpressionHost() = default;

expr::Environment ExpressionHost::environment(expr::Computation* computation,
                                              const expr::FieldSource* currentRow) const
{
    // A copy of the one binding: its stamp stays, so the paths of the trees
    // keep what their root names resolved to from one environment to the next.
    expr::Environment env = m_environment;
    // Only the copy receives the computation and the row, so environments for different
    // computations can exist side by side.
    env.setComputation(computation);
    env.setCurrentRow(currentRow);
    return env;
}

void ExpressionHost::registerOnce(std::string_view group, const std::function<void(expr::Procedures&)>& add)
{
    // The group name alone decides: a second function under a used name is not run, even if it
    // would add other procedures.
    if (m_groups.find(group) != m_groups.end())
        return;
    add(m_procedures);
    // Recorded after add returns, so an add that throws leaves the group open and the next call
    // runs it again.
    m_groups.emplace(group);
}

ExpressionHost& expressions(ZFormc& zformc)
{
    // The pointer is set only once the constructor has returned, so nothing that runs in it may
    // call expressions(): it would find null and start another host. The host points back to the
    // context, so no copy of this shared_ptr may be used after the context is gone.
    if (!zformc.expressions)
        zformc.expressions = std::make_shared<ExpressionHost>(zformc);
    return *zformc.expressions;
}

const expr::Members& zformcMembers()
{
    return zformcTable();
}

bool addZFormcObject(std::string name, std::function<expr::Object*(ZFormc&)> get,
                     expr::Object* (*direct)(void* self, const void* data))
{
    expr::Members& table = zformcTable();
    // The first registration of a name wins, the built-in oOb, oN, oU, Cl, oVh and Ole1 included,
    // so a set-up that runs twice adds its object once.
    if (table.find(name) >= 0)
        return false;
    expr::Member m;
    m.name = std::move(name);
    m.kind = expr::MemberKind::Object;
    // The object arrives as a bare pointer, and the cast is right only while this table is bound
    // to a ZFormc and nothing else.
    m.object = [get = std::move(get)](void* self) { return get(*static_cast<ZFormc*>(self)); };
    // Null for a getter with captures, which a plain function pointer cannot carry; m.object is
    // then the way to the object.
    m.fastObject = direct;
    table.add(std::move(m));
    return true;
}

const expr::Members& zpblMembers()
{
    // Built once, on the first call. Only what is listed here can be named in a stored text, so
    // PassMl and eMail_Pass, which carry the mail password, must stay off the list.
    static const expr::Members table = [] {
        using O = ZPbl;
        expr::ClassMembers<O> m;
        m.field("CurGod", &O::CurGod)
            .field("CurMes", &O::CurMes)
            .field("BrDni", &O::BrDni)
            .field("BegDat", &O::BegDat)
            .field("EndDat", &O::EndDat)
            .field("BegGod", &O::BegGod)
            .field("EndGod", &O::EndGod)
            .field("DniGod", &O::DniGod)
            .field("MesAvs", &O::MesAvs)
            .field("GodAvs", &O::GodAvs)
            .field("BegAvs", &O::BegAvs)
            .field("EndAvs", &O::EndAvs)
            .field("FirmNm", &O::FirmNm)
            .field("FirmGr", &O::FirmGr)
            .field("TpNoi", &O::TpNoi)
            .field("FirmAdr", &O::FirmAdr)
            .field("Boss", &O::Boss)
            .field("VidBos", &O::VidBos)
            .field("Schety", &O::Schety)
            .field("VidCh", &O::VidCh)
            .field("Bulstat", &O::Bulstat)
            .field("DanNom", &O::DanNom)
            .field("DanSl", &O::DanSl)
            .field("DanTDD", &O::DanTDD)
            .field("DanSka", &O::DanSka)
            .field("Id_Rab", &O::Id_Rab)
            .field("PostKod", &O::PostKod)
            .field("Telefon", &O::Telefon)
            .field("eMail", &O::eMail)
            .field("MinZapl", &O::MinZapl)
            .field("DefOtp", &O::DefOtp)
            .field("GlDete", &O::GlDete)
            .field("ZoMin", &O::ZoMin)
            .field("ZoMax", &O::ZoMax)
            .field("NostChas", &O::NostChas)
            .field("PrKlas", &O::PrKlas)
            .field("PrTzPb", &O::PrTzPb)
            .field("MmBrRab", &O::MmBrRab)
            .field("PlosDan", &O::PlosDan)
            .field("PlosDanG", &O::PlosDanG)
            .field("PrUchF", &O::PrUchF)
            .field("Telk", &O::Telk)
            .field("GrDog", &O::GrDog)
            .field("GrSka", &O::GrSka)
            .field("PrnUMP", &O::PrnUMP)
            .field("PrnTD", &O::PrnTD)
            .field("AutoMl", &O::AutoMl)
            .field("Prik", &O::Prik)
            .field("Upd_Otp", &O::Upd_Otp)
            .field("lPlosDan", &O::lPlosDan)
            .field("Iban", &O::Iban)
            .field("ObObPar", &O::ObObPar)
            .field("E15", &O::E15)
            .field("lNoiXml", &O::lNoiXml)
            .field("lBudjet", &O::lBudjet)
            .field("Is_W", &O::Is_W)
            .field("Is_Ex", &O::Is_Ex)
            .field("NoiDir", &O::NoiDir)
            .field("TdDir", &O::TdDir)
            .field("NoiPath", &O::NoiPath)
            .field("Is_Dorsek", &O::Is_Dorsek)
            .field("Is_Gorva", &O::Is_Gorva)
            .property("AllNoi", [](const O& o) { return o.AllNoi.get(); })
            .property("AllOsg", [](const O& o) { return o.AllOsg.get(); })
            .property("AllDod", [](const O& o) { return o.AllDod.get(); })
            .field("BrNoiDn", &O::BrNoiDn)
            .field("DodGrM", &O::DodGrM)
            .field("DodGrG", &O::DodGrG)
            .field("NeobMes", &O::NeobMes)
            .field("NeobGod", &O::NeobGod);
        m.readingMethod("Mesec", 1, 1, [](O& o, const Args& a) { return Value(o.Mesec[element(a, 0, o.Mesec.size())]); });
        // Prag(3) is the value that load() stored for code 3 of zKateg.
        m.readingMethod("Prag", 1, 1, [](O& o, const Args& a) { return Value(o.Prag[element(a, 0, o.Prag.size())]); });
        array(m, "aTablK", &O::aTablK);
        array(m, "aTablF", &O::aTablF);
        scale(m, "DodM", &O::DodM);
        scale(m, "DodG", &O::DodG);
        m.readingMethod("TablS", 1, 1, [](O& o, const Args& a) { return Value(o.TablS(a.text(0))); });
        m.readingMethod("TablM", 1, 1, [](O& o, expr::CallContext& ctx, const Args& a) {
            const std::string& key = a.text(0);
            // The formula is evaluated through the context of the running call, not in a fresh
            // environment. One index serves key and formula because loadKeyedFormulas() fills
            // aTablK and aTablF in step.
            if (const std::size_t i = o.tableKey(key); i != std::string::npos)
                return ctx.evaluate(std::as_const(o).aTablF[i]);
            // An unknown key is an error that carries the key, so a misspelt one cannot pass for
            // an amount of 0.
            throw expr::ProcedureError("няма ключова формула „" + key + "“ в таблицата zTablicy",
                                       expr::ErrorKind::UnknownName, key);
        });
        m.readingMethod("IDodM", 1, 1, [](O& o, const Args& a) { return Value(o.IDodM(a.number(0))); });
        m.readingMethod("IDodG", 1, 1, [](O& o, const Args& a) { return Value(o.IDodG(a.number(0))); });
        m.method("StrModi", 1, 2, [](O& o, expr::CallContext& ctx, const Args& a) {
            const std::string prefix = a.size() > 1 ? a.text(1) : std::string();
            // The callback holds ctx by reference, so StrModi may use it only until this call
            // returns.
            return Value(o.StrModi(a.text(0), prefix,
                                   [&ctx](const std::string& expression) { return ctx.evaluate(expression); }));
        });
        return m.build();
    }();
    return table;
}

namespace {

// The members the accrual and the deduction kinds have alike.
template <class O>
void sharedKindMembers(expr::ClassMembers<O>& m)
{
    // The template is compiled for RekN and RekU, so a name added here must exist in both classes.
    array(m, "Kod", &O::Kod);
    array(m, "Vid", &O::Vid);
    array(m, "Ime", &O::Ime);
    array(m, "Mak", &O::Mak);
    array(m, "Fnd", &O::Fnd);
    array(m, "Vhd", &O::Vhd);
    array(m, "Prk", &O::Prk);
    array(m, "Cbz", &O::Cbz);
    array(m, "PrE", &O::PrE);
    array(m, "Hlp", &O::Hlp);
    array(m, "Obl", &O::Obl);
    array(m, "Suma", &O::Suma);
    array(m, "Nats", &O::Nats);
    m.method("SeekKod", 1, 1, [](O& o, const Args& a) { return Value(o.SeekKod(a.text(0))); });
    // The registered function has to give a Value, so a method with no result of its own answers
    // 0.0.
    m.method("NulSum", 0, 0, [](O& o, const Args&) { o.NulSum(); return Value(0.0); });
    m.method("NulNat", 0, 0, [](O& o, const Args&) { o.NulNat(); return Value(0.0); });
}

} // namespace

const expr::Members& rekNMembers()
{
    static const expr::Members table = [] {
        using O = RekN;
        expr::ClassMembers<O> m;
        m.field("Br", &O::Br)
            .field("BrSm", &O::BrSm)
            .field("BrNat", &O::BrNat)
            .field("ObS", &O::ObS)
            .field("ObD", &O::ObD)
            .field("NtS", &O::NtS)
            .field("NtD", &O::NtD);
        array(m, "F76", &O::F76);
        array(m, "Oz", &O::Oz);
        array(m, "Ots", &O::Ots);
        array(m, "Bol", &O::Bol);
        array(m, "Dni", &O::Dni);
        array(m, "NDni", &O::NDni);
        groupRun(m, "BrPerson", &O::BrPerson);
        groupRun(m, "SpisSast", &O::SpisSast);
        groupRun(m, "BrDn", &O::BrDn);
        groupRun(m, "KalenDn", &O::KalenDn);
        groupRun(m, "OtrabDn", &O::OtrabDn);
        groupRun(m, "BrMen", &O::BrMen);
        sharedKindMembers(m);
        m.method("StorSum", 2, 3, [](O& o, const Args& a) {
            // A third argument left out counts as 0.0.
            o.StorSum(a.text(0), a.number(1), a.size() > 2 ? a.number(2) : 0.0);
            return Value(0.0);
        });
        m.method("StorStat", 1, 1, [](O& o, expr::CallContext& ctx, const Args& a) {
            // The row comes from the calling environment, not from an argument, and is null when
            // environment() was given no current row.
            o.StorStat(a.logical(0), ctx.env().currentRow());
            return Value(0.0);
        });
        return m.build();
    }();
    return table;
}

const expr::Members& rekUMembers()
{
    static const expr::Members table = [] {
        using O = RekU;
        expr::ClassMembers<O> m;
        m.field("Br", &O::Br)
            .field("BrSm", &O::BrSm)
            .field("BrNat", &O::BrNat)
            .field("ObS", &O::ObS)
            .field("NtS", &O::NtS)
            .field("DkSum", &O::DkSum)
            .field("Dk", &O::Dk)
            .field("BrDkSum", &O::BrDkSum)
            .field("BrDk", &O::BrDk);
        m.field("SkaPB", &O::SkaPB);
        m.field("SkaAB", &O::SkaAB);
        m.field("SkaBB", &O::SkaBB);
        m.field("SkaOB", &O::SkaOB);
        m.field("SkaFIB", &O::SkaFIB);
        m.field("SkaDsk", &O::SkaDsk);
        m.field("SkaCkb", &O::SkaCkb);
        m.field("SkaPir", &O::SkaPir);
        m.field("SkaRai", &O::SkaRai);
        m.field("SkaObb", &O::SkaObb);
        m.field("SkaCT", &O::SkaCT);
        m.field("SkaBX", &O::SkaBX);
        m.field("SkaING", &O::SkaING);
        array(m, "Do0", &O::Do0);
        sharedKindMembers(m);
        // Exactly two arguments, where the accrual kinds allow a third.
        m.method("StorSum", 2, 2, [](O& o, const Args& a) {
            o.StorSum(a.text(0), a.number(1));
            return Value(0.0);
        });
        return m.build();
    }();
    return table;
}

const expr::Members& inClsMembers()
{
    static const expr::Members table = [] {
        using O = InCls;
        expr::ClassMembers<O> m;
        m.field("Br", &O::Br).field("NewOtp", &O::NewOtp);
        // Each array checks an index against its own length; Br is not consulted.
        array(m, "Kod", &O::Kod);
        array(m, "Vid", &O::Vid);
        array(m, "Lbl", &O::Lbl);
        array(m, "Pic", &O::Pic);
        array(m, "Cct", &O::Cct);
        array(m, "Cin", &O::Cin);
        array(m, "Obj", &O::Obj);
        array(m, "Lnm", &O::Lnm);
        array(m, "Cnm", &O::Cnm);
        array(m, "Vld", &O::Vld);
        array(m, "Wen", &O::Wen);
        array(m, "Cln", &O::Cln);
        array(m, "Dec", &O::Dec);
        array(m, "aKIt", &O::aKIt);
        array(m, "Ltp", &O::Ltp);
        array(m, "Llf", &O::Llf);
        array(m, "Ctp", &O::Ctp);
        array(m, "Clf", &O::Clf);
        array(m, "Cen", &O::Cen);
        array(m, "Pdt", &O::Pdt);
        return m.build();
    }();
    return table;
}

} // namespace kb::frame
