#include "declarations/d6_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::numericOf;
using frame::trimmedOf;

constexpr const char* Left[] = {"Doo", "UchF", "Unff", "Ppf", "Zzo", "Gvz", "Dan38"};

int intOf(const data::Record& r, std::string_view f) { return static_cast<int>(std::llround(numericOf(r, f))); }

Date dateOf(const data::Record& r, std::string_view f)
{
    if (!r.has(f))
        return {};
    const Value& v = r[f];
    return v.isDate() ? v.asDate() : Date();
}

int yearNum(const std::string& year) { return std::atoi(year.c_str()); }

kb::dbf::OpenOptions exclusive()
{
    kb::dbf::OpenOptions o;
    o.access = kb::dbf::Access::Exclusive;
    return o;
}

kb::dbf::Table openOrCreate(const fs::path& firm, std::string_view name, const kb::dbf::OpenOptions& o = {})
{
    if (!data::tableExists(firm, name))
        data::createTable(firm, data::tableDef(name)).close();
    return data::openTable(firm, name, o);
}

std::vector<data::Row> rowsOf(const fs::path& firm, std::string_view name)
{
    if (!data::tableExists(firm, name))
        return {};
    kb::dbf::Table t = data::openTable(firm, name);
    return data::readRows(t);
}

// A tax row of Zap_Dek6D in the fields of Zap_Dek6.
data::Record mappedTaxRow(const data::Record& d)
{
    data::Record r = d6BlankRow();
    r.set("God", d["God"]);
    r.set("Mes", d["Mes"]);
    r.set("KKor", d["KKorDod"]);
    r.set("VidPl", d["VidPlDod"]);
    r.set("Dan38", d["Dan38Dod"]);
    const Date pay = dateOf(d, "DatPlDod");
    r.set("DatPl", Value(pay));
    return r;
}

void putValues(data::Record& r, const D6Values& v, int civilKind)
{
    const double left[] = {v.Doo, v.UchF, v.Unff, v.Ppf, v.Zzo, v.Gvz, v.Dan38};
    const double right[] = {v.DooGr, v.UchFGr, v.UnffGr, v.PpfGr, v.ZzoGr, v.GvzGr, v.Dan38Gr};
    for (int i = 0; i < 7; ++i) {
        r.set(Left[i], Value(roundHalfAway(left[i], 2) + 0.0));
        r.set(std::string(Left[i]) + "Gr", Value(roundHalfAway(right[i], 2) + 0.0));
    }
    r.set("DatPl", Value(v.DatPl));
    r.set("DatPlGr", Value(v.DatPlGr));
    r.set("VidPlGr", Value(double(civilKind)));
}

data::Changes changesOf(const data::Record& r)
{
    data::Changes c;
    for (std::size_t i = 0; i < r.size(); ++i)
        c.emplace_back(r.fields()[i].name, r.at(i));
    return c;
}

std::string twoDigits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", n);
    return buf;
}

} // namespace

bool d6Dod8(const fs::path& firm, const std::string& year, int month)
{
    if (year > "2013")
        return true;
    for (const data::Row& r : rowsOf(firm, "Zap_Dek6D"))
        if (intOf(r.record, "God") == yearNum(year) && intOf(r.record, "Mes") == month)
            return true;
    return false;
}

std::vector<std::string> d6KindEntries(const std::string& year, bool dod8)
{
    if (year < "2013")
        return {"Изплатен аванс за месеца", "Начислено, но неизплатено възнаграждение за месеца",
                "Изплатено възнаграждение за месеца",
                "За възнаграждения за работа по договори без трудови правоотношения"};
    std::vector<std::string> out = {"За възнаграждения за работа по договори без трудови правоотношения",
                                    "Изплатено, начислено и неизплатено или неначислено възнаграждение",
                                    "Допълнителни доходи от трудова дейност",
                                    "Дължим данък по чл. 49 ал. 5 от ЗДДФЛ"};
    if (dod8)
        out.push_back("За удържания данък по чл. 42 от ЗДДФЛ");
    return out;
}

int d6DefaultEntry(const std::string& year) { return year < "2013" ? 3 : 2; }

int d6KindOfEntry(const std::string& year, int entry)
{
    if (year < "2013")
        return entry;
    return entry == 4 ? 9 : entry + 3;
}

int d6EntryOfKind(const std::string& year, int kind, bool dod8)
{
    if (year < "2013")
        return kind;
    if (kind == 9)
        return 4;
    if (kind == 8)
        return 5;
    if (kind >= 4 && kind <= 6)
        return kind - 3;
    return dod8 ? 2 : 3;
}

data::Record d6BlankRow() { return data::Record(data::tableDef("Zap_Dek6").recordFields); }

std::vector<data::Record> loadDekl6(const fs::path& firm, const D6Choice& c, bool withKind)
{
    std::vector<data::Record> out;
    if (!c.complete() && !(c.month > 0 && c.month <= 12 && !c.year.empty() && !withKind && c.year >= "2013"))
        return out;
    const int god = yearNum(c.year);
    if (c.month == 13) {
        for (data::Row& r : rowsOf(firm, "Zap_Dek6"))
            if (intOf(r.record, "God") == god && intOf(r.record, "Mes") == 13 &&
                trimmedOf(r.record, "Egn") == text::trim(c.egn))
                out.push_back(std::move(r.record));
        if (!out.empty())
            return out;
        // The yearly row from the person's Employed rows of kind 12.
        double doo = 0, unff = 0, zzo = 0;
        for (const data::Row& r : rowsOf(firm, "Employed")) {
            const data::Record& e = r.record;
            if (trimmedOf(e, "Egn") != text::trim(c.egn) || intOf(e, "God") != god || intOf(e, "Wid") != 12)
                continue;
            const double sbp = numericOf(e, "Sbp"), odf = numericOf(e, "Odf"), zso1 = numericOf(e, "Zso1");
            doo += sbp * numericOf(e, "Ol3") / 100;
            unff += sbp * numericOf(e, "Ol5") / 100;
            const double h = odf != 0 ? odf : (sbp != 0 && zso1 != 0 ? sbp : 0);
            zzo += h * zso1 / 100 + numericOf(e, "Spb") * numericOf(e, "Zsr2") / 100;
        }
        data::Record r = d6BlankRow();
        r.set("God", Value(double(god)));
        r.set("Mes", Value(13.0));
        r.set("Doo", Value(doo));
        r.set("Unff", Value(unff));
        r.set("Zzo", Value(zzo));
        r.set("Egn", Value(c.egn));
        out.push_back(std::move(r));
        return out;
    }
    const bool old = c.year < "2013";
    const int kind = withKind && c.entry > 0 ? d6KindOfEntry(c.year, c.entry) : 0;
    for (data::Row& r : rowsOf(firm, "Zap_Dek6")) {
        const data::Record& x = r.record;
        if (intOf(x, "God") != god || intOf(x, "Mes") != c.month || intOf(x, "KKor") != c.kkor)
            continue;
        if ((old || kind) && intOf(x, "VidPl") != (old ? c.entry : kind))
            continue;
        out.push_back(std::move(r.record));
    }
    if (!old && c.dod8)
        for (const data::Row& r : rowsOf(firm, "Zap_Dek6D")) {
            const data::Record& d = r.record;
            if (intOf(d, "God") != god || intOf(d, "Mes") != c.month || intOf(d, "KKorDod") != c.kkor)
                continue;
            if (kind && intOf(d, "VidPlDod") != kind)
                continue;
            out.push_back(mappedTaxRow(d));
        }
    return out;
}

D6Values valuesOf(const data::Record& row)
{
    D6Values v;
    double* left[] = {&v.Doo, &v.UchF, &v.Unff, &v.Ppf, &v.Zzo, &v.Gvz, &v.Dan38};
    double* right[] = {&v.DooGr, &v.UchFGr, &v.UnffGr, &v.PpfGr, &v.ZzoGr, &v.GvzGr, &v.Dan38Gr};
    const bool civil = numericOf(row, "VidPlGr") > 0;
    for (int i = 0; i < 7; ++i) {
        *left[i] = numericOf(row, Left[i]);
        *right[i] = civil ? numericOf(row, std::string(Left[i]) + "Gr") : 0;
    }
    v.DatPl = dateOf(row, "DatPl");
    v.DatPlGr = civil ? dateOf(row, "DatPlGr") : Date();
    return v;
}

D6Saved saveDekl6(const fs::path& firm, const D6Choice& c, const D6Values& v, const data::Record* current,
                  bool rightEnabled)
{
    (void)rightEnabled;
    D6Saved out;
    const int god = yearNum(c.year);
    const bool old = c.year < "2013";
    const int kind = c.month == 13 ? 0 : d6KindOfEntry(c.year, c.entry);
    const double right = v.DooGr + v.UchFGr + v.UnffGr + v.PpfGr + v.ZzoGr + v.GvzGr + v.Dan38Gr;
    const int n = right != 0 ? 4 : 0;
    int changed = 0;
    if (c.month <= 12 && !old && kind == 8) {
        kb::dbf::Table t = openOrCreate(firm, "Zap_Dek6D", exclusive());
        if (current)
            for (const data::Row& r : data::readRows(t))
                if (intOf(r.record, "God") == god && intOf(r.record, "Mes") == c.month &&
                    intOf(r.record, "VidPlDod") == 8 && intOf(r.record, "KKorDod") == c.kkor) {
                    data::replaceFields(t, r.recno,
                                        {{"GodDod", Value(double(v.DatPl.isEmpty() ? 0 : v.DatPl.year()))},
                                         {"MesDod", Value(double(v.DatPl.isEmpty() ? 0 : v.DatPl.month()))},
                                         {"Dan38Dod", Value(roundHalfAway(v.Dan38, 2) + 0.0)},
                                         {"DatPlDod", Value(v.DatPl)}});
                    ++changed;
                }
        if (!changed) {
            data::Record d(data::tableDef("Zap_Dek6D").recordFields);
            d.set("God", Value(double(god)));
            d.set("Mes", Value(double(c.month)));
            d.set("GodDod", Value(double(v.DatPl.isEmpty() ? 0 : v.DatPl.year())));
            d.set("MesDod", Value(double(v.DatPl.isEmpty() ? 0 : v.DatPl.month())));
            d.set("VidPlDod", Value(8.0));
            d.set("KKorDod", Value(double(c.kkor)));
            d.set("Dan38Dod", Value(roundHalfAway(v.Dan38, 2) + 0.0));
            d.set("DatPlDod", Value(v.DatPl));
            data::appendRecord(t, d);
            out.inserted = true;
        }
        for (const data::Row& r : data::readRows(t))
            if (intOf(r.record, "God") == god && intOf(r.record, "Mes") == c.month &&
                intOf(r.record, "KKorDod") == c.kkor) {
                data::Record m = mappedTaxRow(r.record);
                m.set("God", r.record["GodDod"]);
                m.set("Mes", r.record["MesDod"]);
                out.dekl6.push_back(std::move(m));
            }
        return out;
    }
    kb::dbf::Table t = openOrCreate(firm, "Zap_Dek6", exclusive());
    for (const data::Row& r : data::readRows(t)) {
        const data::Record& x = r.record;
        if (intOf(x, "God") != god || intOf(x, "Mes") != c.month)
            continue;
        data::Record upd = x;
        if (c.month == 13) {
            if (trimmedOf(x, "Egn") != text::trim(c.egn))
                continue;
            upd.set("Doo", Value(v.Doo));
            upd.set("Unff", Value(v.Unff));
            upd.set("Zzo", Value(v.Zzo));
            upd.set("DatPl", Value(Date()));
        } else if (old) {
            if (intOf(x, "VidPl") != c.entry || intOf(x, "KKor") != c.kkor)
                continue;
            putValues(upd, v, n);
        } else {
            if (!current || intOf(x, "VidPl") != kind || intOf(x, "KKor") != intOf(*current, "KKor") ||
                dateOf(x, "DatPl") != dateOf(*current, "DatPl"))
                continue;
            putValues(upd, v, n);
        }
        data::replaceFields(t, r.recno, changesOf(upd));
        ++changed;
    }
    if (!changed) {
        data::Record r = d6BlankRow();
        r.set("God", Value(double(god)));
        r.set("Mes", Value(double(c.month)));
        r.set("VidPl", Value(double(c.month == 13 ? 0 : old ? c.entry : kind)));
        r.set("KKor", Value(double(c.kkor)));
        r.set("KKorGr", Value(double(c.kkor)));
        putValues(r, v, n);
        r.set("Egn", Value(c.month == 13 ? c.egn : std::string()));
        data::appendRecord(t, r);
        out.inserted = true;
    }
    for (data::Row& r : data::readRows(t)) {
        const data::Record& x = r.record;
        if (intOf(x, "God") != god || intOf(x, "Mes") != c.month)
            continue;
        bool take;
        if (c.month == 13)
            take = trimmedOf(x, "Egn") == text::trim(c.egn);
        else if (old)
            take = intOf(x, "VidPl") == c.entry && intOf(x, "KKor") == c.kkor;
        else
            take = intOf(x, "VidPl") == kind && intOf(x, "KKor") == c.kkor && dateOf(x, "DatPl") == v.DatPl;
        if (take)
            out.dekl6.push_back(std::move(r.record));
    }
    return out;
}

std::optional<Date> d6PaymentMonthToMove(const fs::path& firm, const D6Choice& c,
                                         const std::vector<data::Record>& saved)
{
    if (c.year < "2013" || c.month > 12 || saved.size() != 1)
        return std::nullopt;
    const data::Record& r = saved.front();
    const double contributions =
        numericOf(r, "Doo") + numericOf(r, "Unff") + numericOf(r, "Ppf") + numericOf(r, "Zzo") + numericOf(r, "Gvz");
    const Date pay = dateOf(r, "DatPl");
    if (intOf(r, "VidPl") != 5 || contributions != 0 || numericOf(r, "Dan38") == 0 || pay.isEmpty())
        return std::nullopt;
    for (const data::Row& d : rowsOf(firm, "zDodGod"))
        if (trimmedOf(d.record, "ZaGod") == text::trim(c.year) &&
            std::atoi(trimmedOf(d.record, "ZaMes").c_str()) == c.month) {
            const int payMonth = std::atoi(trimmedOf(d.record, "God").c_str()) * 12 +
                                 std::atoi(trimmedOf(d.record, "Mes").c_str());
            if (payMonth == pay.year() * 12 + static_cast<int>(pay.month()))
                return std::nullopt;
            return pay;
        }
    return std::nullopt;
}

void moveDodGodPayment(const fs::path& firm, const D6Choice& c, const Date& date)
{
    kb::dbf::Table t = data::openTable(firm, "zDodGod");
    for (const data::Row& d : data::readRows(t))
        if (trimmedOf(d.record, "ZaGod") == text::trim(c.year) &&
            std::atoi(trimmedOf(d.record, "ZaMes").c_str()) == c.month)
            data::replaceFields(t, d.recno,
                                {{"God", Value(std::to_string(date.year()))},
                                 {"Mes", Value(twoDigits(static_cast<int>(date.month())))}});
}

std::vector<data::Record> d6List(const fs::path& firm, const D6Choice& c)
{
    std::vector<data::Record> out;
    const int god = yearNum(c.year);
    auto listRow = [](const data::Record& x, const std::string& suffix) {
        data::Record r = d6BlankRow();
        r.set("God", x["God"]);
        r.set("Mes", x["Mes"]);
        for (const char* f : {"VidPl", "KKor", "Doo", "Unff", "UchF", "Ppf", "Zzo", "Gvz", "Dan38", "DatPl"})
            if (x.has(std::string(f) + suffix))
                r.set(f, x[std::string(f) + suffix]);
        return r;
    };
    if (c.month == 13) {
        for (const data::Row& r : rowsOf(firm, "Zap_Dek6"))
            if (intOf(r.record, "Mes") == 13 && trimmedOf(r.record, "Egn") == text::trim(c.egn))
                out.push_back(listRow(r.record, ""));
    } else {
        if (data::tableExists(firm, "Zap_Dek6")) {
            kb::dbf::Table t = data::openTable(firm, "Zap_Dek6", exclusive());
            for (const data::Row& r : data::readRows(t)) {
                double sum = 0;
                for (const char* f : Left)
                    sum += std::abs(numericOf(r.record, f)) + std::abs(numericOf(r.record, std::string(f) + "Gr"));
                if (sum == 0) {
                    t.remove(r.recno);
                    continue;
                }
                if (!c.year.empty() && intOf(r.record, "God") != god)
                    continue;
                if (intOf(r.record, "VidPl") != 0)
                    out.push_back(listRow(r.record, ""));
                double civil = 0;
                for (const char* f : Left)
                    civil += std::abs(numericOf(r.record, std::string(f) + "Gr"));
                if (intOf(r.record, "VidPlGr") != 0 && civil != 0)
                    out.push_back(listRow(r.record, "Gr"));
            }
        }
        if (c.dod8) {
            for (const data::Row& r : rowsOf(firm, "Zap_Dek6D"))
                if (intOf(r.record, "God") == god)
                    out.push_back(mappedTaxRow(r.record));
            for (const data::Row& r : rowsOf(firm, "Zap_Dek627"))
                if (intOf(r.record, "VidPl") != 0 && (c.year.empty() || intOf(r.record, "God") == god))
                    out.push_back(listRow(r.record, ""));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const data::Record& a, const data::Record& b) {
        auto key = [](const data::Record& r) {
            const Date d = dateOf(r, "DatPl");
            return std::tuple(intOf(r, "God"), intOf(r, "Mes"), d.isEmpty() ? 0L : static_cast<long>(d.days().time_since_epoch().count()), intOf(r, "VidPl"),
                              intOf(r, "KKor"));
        };
        return key(a) < key(b);
    });
    return out;
}

D6File makeD6(frame::Prompter& prompter, const fs::path& firm, const frame::ZPbl& ob, const MakeD6Input& in,
              const Date& today, std::string_view producerId)
{
    const data::Record& row = in.row;
    const int god = intOf(row, "God"), mes = intOf(row, "Mes");
    const bool yearly = mes > 12;
    D6Head head{yearly ? in.personEgn : ob.Bulstat, yearly ? in.personName : ob.FirmNm, ob.eMail, ob.Telefon};
    std::array<std::optional<D6Block>, 4> blocks;
    if (intOf(row, "VidPl") != 0 || yearly)
        blocks[0] = d6BlockOf(row);
    if (intOf(row, "VidPlGr") != 0)
        blocks[1] = d6BlockOf(row, "Gr");
    const std::string name = yearly ? d6FileName(in.personEgn, god, 13, today, 0, in.personEgn)
                                    : d6FileName(ob.Bulstat, god, mes, today, in.withKind ? intOf(row, "VidPl") : 0);
    return writeD6File(prompter, firm, name, d6Line(head, blocks, producerId));
}

} // namespace kb::declarations
