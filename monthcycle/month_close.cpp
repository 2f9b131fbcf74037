#include "monthcycle/month_close.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "calendar/kalen.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/archive.h"
#include "monthcycle/carry_over.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/used_table.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using frame::Icon;

namespace {

std::string str(int v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*d", width, v);
    return buf;
}

std::string two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

int num(const Value& v)
{
    if (v.type() == data::ValueType::Number)
        return static_cast<int>(v.asNumber());
    if (v.type() == data::ValueType::Text)
        return std::atoi(std::string(text::trim(v.asText())).c_str());
    return 0;
}

std::string txt(const Value& v)
{
    return v.type() == data::ValueType::Text ? std::string(text::trim(v.asText())) : std::string();
}

// A file of the folder whose name begins with `prefix` and ends with one of
// the extensions (all without regard to case).
bool anyFile(const fs::path& folder, std::string_view prefix, std::initializer_list<std::string_view> extensions)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    const std::string up = text::toUpper(prefix);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file())
            continue;
        const std::string name = text::toUpper(e.path().filename().string());
        if (name.rfind(up, 0) != 0)
            continue;
        if (extensions.size() == 0)
            return true;
        for (std::string_view ext : extensions)
            if (text::toUpper(e.path().extension().string()) == text::toUpper(ext))
                return true;
    }
    return false;
}

// Restores the toolbar on every path out.
struct ToolbarGuard {
    CloseHost& host;
    explicit ToolbarGuard(CloseHost& h) : host(h) { host.setToolbar(false); }
    ~ToolbarGuard() { host.setToolbar(true); }
};

class Closing {
public:
    Closing(frame::ZFormc& z, CloseHost& host, const CloseOptions& options)
        : m_z(z), m_host(host), m_options(options), m_io(options.io ? options.io : dbf::posixIo())
    {
        m_folder = z.firmFolder;
        m_tableOptions.io = m_io;
    }

    CloseResult run();

private:
    bool checks();
    std::string warnings();
    void minima();
    void calendars();
    void snapshotAndRoll();
    void rollForward(std::size_t row);
    void newPeriod();
    dbf::Table open(std::string_view name) { return data::openTable(m_folder, name, m_tableOptions); }

    frame::ZFormc& m_z;
    CloseHost& m_host;
    const CloseOptions& m_options;
    std::shared_ptr<dbf::Io> m_io;
    dbf::OpenOptions m_tableOptions;
    fs::path m_folder;
    int m_curGod = 0, m_curMes = 0;
    int m_g = 0, m_m = 0;
    double m_workingDaysAtStart = 0;
};

CloseResult Closing::run()
{
    ToolbarGuard toolbar(m_host);
    frame::Prompter& prompter = m_z.prompter();
    frame::ZPbl& ob = *m_z.oOb;
    m_curGod = ob.CurGod;
    m_curMes = ob.CurMes;

    // Another user: the firm lock taken alone and the key table's exclusive test.
    const bool alone = !m_z.firmLock || m_z.firmLock->tryExclusive();
    if (!alone || Used_Table(m_folder, "zFondove")) {
        if (alone && m_z.firmLock)
            m_z.firmLock->toShared();
        prompter.message(MsgCloseOtherUser, Icon::Stop, frame::TitleAttention);
        m_host.reopenFirm();
        return CloseResult::Refused;
    }
    struct Shared {
        frame::ZFormc& z;
        ~Shared()
        {
            if (z.firmLock)
                z.firmLock->toShared();
        }
    } shared{m_z};

    if (m_z.oSm && m_z.oSm->SprAvans) {
        prompter.message(MsgCloseAdvanceMode, Icon::Stop, frame::TitleAttention);
        return CloseResult::Refused;
    }
    const Date next = ob.EndDat.addDays(1);
    m_g = next.year();
    m_m = static_cast<int>(next.month());

    const std::string mask = "VL_F" + firmNumber(m_folder) + "_" + str(m_g, 4) + two(m_m) + "-";
    if (const auto arxivy = paths::findFile(m_folder, "ARXIVY"))
        if (anyFile(*arxivy, mask, {".ZIP", ".ARJ"}) &&
            prompter.ask(MsgCloseArchiveExists, Answer::No, Icon::Exclamation, TitleCloseArchiveExists) != Answer::Yes)
            return CloseResult::Declined;

    if (prompter.ask(warnings() + std::string(MsgCloseConfirm), Answer::No, Icon::Question, frame::TitleAttention) !=
        Answer::Yes)
        return CloseResult::Declined;

    m_workingDaysAtStart = m_z.oSm ? m_z.oSm->RabDni : 0;
    CloseBackup backup =
        CloseBackup::take(m_folder, m_curGod, m_curMes, {std::string(payroll::SnapshotTable) + ".DBF",
                                                         "NP" + str(m_g, 4) + ".DBF"},
                          m_io);
    minima();
    calendars();
    snapshotAndRoll();
    newPeriod();
    backup.finish();

    prompter.message(std::string(MsgCloseDone) + ob.Mesec[static_cast<std::size_t>(m_m - 1)] + str(m_g, 5) + " г." +
                         (m_m == 1 && !m_options.upgrade ? std::string(MsgCloseNoUpgrade) : std::string()),
                     Icon::Information, frame::TitleAttention);
    m_host.reopenFirm();
    return CloseResult::Closed;
}

std::string Closing::warnings()
{
    std::string out;
    const std::string crlf = "\r\n";
    frame::ZPbl& ob = *m_z.oOb;
    bool annual = false;
    if (data::tableExists(m_folder, "zDodGod")) {
        auto t = open("zDodGod");
        const std::string key = str(m_curMes, 2) + str(m_curGod, 4);
        for (const auto& row : data::readRows(t)) {
            const std::string mes = row.record.get("ZaMes").type() == data::ValueType::Text
                                        ? row.record.get("ZaMes").asText()
                                        : str(num(row.record.get("ZaMes")), 2);
            const std::string god = row.record.get("ZaGod").type() == data::ValueType::Text
                                        ? row.record.get("ZaGod").asText()
                                        : str(num(row.record.get("ZaGod")), 4);
            if (mes + god == key)
                annual = true;
        }
    }
    if (!annual)
        out += std::string(WarnNoAnnual) + crlf;
    if (m_curGod < 2009 && !text::trim(ob.NoiDir).empty()) {
        bool sent = false;
        const fs::path noi = paths::resolve(m_folder, ob.NoiDir);
        if (data::tableExists(noi, "Employee")) {
            auto t = data::openTable(noi, "Employee");
            for (const auto& row : data::readRows(t))
                if (num(row.record.get("God")) == m_curGod && num(row.record.get("Mes")) == m_curMes)
                    sent = true;
        }
        if (!sent)
            out += std::string(WarnNoNoi) + crlf;
    }
    if (m_curGod >= 2009) {
        const std::string prefix = std::string(m_curGod >= 2015 ? "EMPL2015_" : "EMPL2000_") + ob.Bulstat + "_" +
                                   str(m_curGod, 4) + two(m_curMes) + "_";
        const auto nap = paths::findFile(m_folder, "NAP");
        if (!nap || !anyFile(*nap, prefix, {}))
            out += std::string(WarnNoDecl1) + crlf;
    }
    return out;
}

void Closing::minima()
{
    frame::ZPbl& ob = *m_z.oOb;
    auto t = open("zKalen");
    for (const auto& row : data::readRows(t))
        if (num(row.record.get("God")) == m_curGod && num(row.record.get("Mes")) == m_curMes)
            data::replaceFields(t, row.recno,
                                {{"KMinZap", Value(ob.MinZapl)}, {"KMinOsg", Value(ob.ZoMin)},
                                 {"KMaxOsg", Value(ob.ZoMax)}});
}

void Closing::calendars()
{
    const std::string np = "NP" + str(m_g, 4) + ".DBF";
    if (!paths::findFile(m_folder, np)) {
        const fs::path tpl = frame::templateFolderOf(m_z);
        if (const auto source = paths::findFile(tpl, np)) {
            // Through the store's I/O, so a crash in between is seen by the recovery.
            auto in = m_io->open(*source, dbf::OpenFor::Read);
            auto out = m_io->open(m_folder / np, dbf::OpenFor::CreateTruncate);
            std::string buf(1 << 16, '\0');
            std::uint64_t off = 0;
            for (std::size_t n; (n = in->read(off, buf.data(), buf.size())) > 0; off += n)
                out->write(off, buf.data(), n);
            out->sync();
        }
    }
    const auto holidays = paths::findFile(m_folder, np);
    const std::string digits0 = proposeDays(m_g, m_m, holidays ? *holidays : fs::path());

    std::vector<std::pair<std::string, std::string>> kinds;
    {
        auto t = open("zNomKal");
        for (const auto& row : data::readRows(t))
            kinds.emplace_back(txt(row.record.get("znKod")), txt(row.record.get("znIme")));
    }
    auto cal = open("zKalen");
    for (const auto& [kod, name] : kinds) {
        CalendarProposal p{m_g, m_m, kod, name, digits0};
        std::string digits = m_host.nextCalendar(p);
        if (digits.size() != digits0.size())
            digits = digits0;
        int rab = 0;
        for (char c : digits)
            rab += c == '1';
        const data::Changes changes = {{"God", Value(str(m_g, 4))},
                                       {"Mes", Value(str(m_m, 2))},
                                       {"Kod", Value(kod)},
                                       {"Vid_Den", Value(digits)},
                                       {"RabDni", Value(double(rab))}};
        std::optional<std::uint32_t> recno;
        for (const auto& row : data::readRows(cal))
            if (num(row.record.get("God")) == m_g && num(row.record.get("Mes")) == m_m &&
                txt(row.record.get("Kod")) == kod)
                recno = row.recno;
        if (recno) {
            data::replaceFields(cal, *recno, changes);
        } else {
            data::Record r(data::fieldsOf(cal));
            for (const auto& [f, v] : changes)
                r.set(f, v);
            data::appendRecord(cal, r);
        }
    }
    if (m_z.oKal)
        m_z.oKal->Init(m_folder);
}

void Closing::snapshotAndRoll()
{
    if (!m_z.wzPerson)
        return;
    if (!data::tableExists(m_folder, payroll::SnapshotTable)) {
        data::CreateTableOptions c;
        c.io = m_io;
        data::createTable(m_folder, data::tableDef(payroll::SnapshotTable), c).close();
    } else {
        auto t = open(payroll::SnapshotTable);
        for (const auto& row : data::readRows(t))
            if (num(row.record.get("God")) == m_curGod && num(row.record.get("Mes")) == m_curMes)
                t.remove(row.recno);
    }
    auto snap = open(payroll::SnapshotTable);
    const data::FieldsPtr fields = data::fieldsOf(snap);
    payroll::MonthStore store(m_z, nullptr, m_io);
    for (std::size_t i = 0; i < m_z.wzPerson->size(); ++i) {
        const data::Record& person = (*m_z.wzPerson)[i];
        data::Record r(fields);
        for (std::size_t f = 0; f < fields->size(); ++f) {
            const std::string& name = (*fields)[f].name;
            if (text::toUpper(name) == "GOD" || text::toUpper(name) == "MES" || text::toUpper(name) == "REALZAPL" ||
                text::toUpper(name) == "ZMBANKA" || !person.has(name))
                continue;
            r.set(f, person.get(name));
        }
        r.set("God", Value(double(m_curGod)));
        r.set("Mes", Value(double(m_curMes)));
        data::appendRecord(snap, r);
        rollForward(i);
        // The roll-forward of the employment (left before the month: none).
        const Date nap = person.get("zpDataNap").type() == data::ValueType::Date ? person.get("zpDataNap").asDate()
                                                                                  : Date();
        if (!nap.isEmpty() && nap < m_z.oOb->BegDat)
            continue;
        if (store.save(true, std::nullopt, false) != payroll::SaveResult::Saved)
            throw std::runtime_error("Месецът на " + txt(person.get("zpEgn")) + " не е записан.");
    }
}

void Closing::rollForward(std::size_t row)
{
    const data::Record& person = (*m_z.wzPerson)[row];
    m_z.Egn = txt(person.get("zpEgn"));
    m_z.Par = txt(person.get("zpParent"));
    m_z.wzPersonRow = row;
    payroll::ObstSum& sm = *m_z.oSm;
    sm.SumD();
    sm.SumA();
    const std::string kind = txt(person.get("zpKod_Kal"));
    m_z.oKal->FillKal(str(m_g, 4) + str(m_m, 2) + kind);
    sm.RabDni = m_z.oKal->RabDni;
    sm.SumA();
    sm.OtrabDni = m_z.oKal->RabDni;

    const Date first = *Date::fromYmd(m_g, static_cast<unsigned>(m_m), 1);
    const Date last = *Date::fromYmd(m_g, static_cast<unsigned>(m_m),
                                     static_cast<unsigned>(calendar::Kalen::LDOfM(m_m, m_g)));
    const std::string gp = m_z.oOb->TablS("GP"), mg = m_z.oOb->TablS("MG");
    std::vector<CarryKind> accrualKinds, deductionKinds;
    auto kindsOf = [&](const auto& rek, bool accrual, std::vector<CarryKind>& out) {
        out.clear();
        for (std::size_t k = 0; k < rek.Kod.size(); ++k) {
            CarryKind c;
            c.vid = rek.Vid[k];
            c.prk = rek.Prk[k];
            if constexpr (requires { rek.Ots; })
                c.absence = accrual && k < rek.Ots.size() && rek.Ots[k];
            const std::string v3 = text::padRight(c.vid, 3);
            c.leave = gp.find(v3 + ",") != std::string::npos || mg.find(v3 + ",") != std::string::npos;
            const std::string& vhd = rek.Vhd[k];
            for (std::size_t p = 0; p + 3 <= vhd.size(); p += 3) {
                const std::string code = vhd.substr(p, 3);
                if (const auto d = m_z.Cl->indexOf(code))
                    c.fields.push_back({code, m_z.Cl->aKIt[*d], m_z.Cl->Lnm[*d]});
            }
            out.push_back(std::move(c));
        }
    };
    kindsOf(*m_z.oN, true, accrualKinds);
    kindsOf(*m_z.oU, false, deductionKinds);
    CarryMonth month;
    month.first = first;
    month.last = last;
    month.workingDays = [&](Date a, Date b) { return double(m_z.oKal->DniOts(a, b)); };
    month.izDod = sm.IzDod;
    month.gotpRabD = m_z.wzPerson->at(row).has("GOtpRabD") ? m_z.wzPerson->at(row).get("GOtpRabD").asNumber() : 0;
    month.otrabDni = &sm.OtrabDni;
    const std::vector<std::string>* codes = &m_z.oN->Kod;
    const std::vector<CarryKind>* table = &accrualKinds;
    month.kindOf = [&](std::string_view code) -> const CarryKind* {
        for (std::size_t k = 0; k < codes->size(); ++k)
            if (text::trim((*codes)[k]) == text::trim(code))
                return &(*table)[k];
        return nullptr;
    };
    carryAccruals(sm.Akn, month);
    codes = &m_z.oU->Kod;
    table = &deductionKinds;
    carryDeductions(sm.Aku, month);
    sm.Broj_N = static_cast<int>(sm.Akn.size());
    sm.Broj_U = static_cast<int>(sm.Aku.size());
    sm.SumA();
    if (m_g != m_curGod)
        sm.NeobMin = 0;
}

void Closing::newPeriod()
{
    auto t = open("zCnfg");
    const auto rows = data::readRows(t);
    if (rows.empty())
        throw std::runtime_error("Няма запис в zCnfg.");
    data::Changes c = {{"c_Month", Value(double(m_m))},
                       {"c_God", Value(double(m_g))},
                       {"c_BrDni", Value(double(calendar::Kalen::LDOfM(m_m, m_g)))},
                       {"c_MM", Value(m_workingDaysAtStart)},
                       {"c_Prik", Value(true)}};
    if (m_m == 1) {
        if (m_g <= 2010)
            c.push_back({"c_NoiDir", Value(std::string())});
        if (m_g <= 2009)
            c.push_back({"c_TdDir", Value(std::string())});
        c.push_back({"c_GrDog", Value(0.0)});
        c.push_back({"c_GrSka", Value(0.0)});
    }
    data::replaceFields(t, rows.front().recno, c);
    if (const auto izpl = paths::findFile(m_folder, "IZPL_ZAP.MEM"))
        m_io->remove(*izpl);
}

} // namespace

std::string proposeDays(int year, int month, const fs::path& holidays)
{
    const int days = calendar::Kalen::LDOfM(month, year);
    std::string out;
    std::vector<std::pair<int, bool>> rows; // day, Vid
    std::error_code ec;
    if (!holidays.empty() && fs::exists(holidays, ec)) {
        auto t = dbf::Table::open(holidays);
        for (const auto& row : data::readRows(t))
            if (text::trim(row.record.get("Mes").asText()) == text::trim(str(month, 2)))
                rows.emplace_back(std::atoi(std::string(text::trim(row.record.get("Den").asText())).c_str()),
                                  row.record.get("Vid").type() == data::ValueType::Logical &&
                                      row.record.get("Vid").asLogical());
    }
    for (int d = 1; d <= days; ++d) {
        const Date date = *Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(d));
        const std::chrono::weekday wd{date.days()};
        char digit = (wd == std::chrono::Saturday || wd == std::chrono::Sunday) ? '0' : '1';
        for (const auto& [day, rest] : rows)
            if (day == d) {
                digit = rest ? '0' : '1';
                break;
            }
        out += digit;
    }
    return out;
}

CloseResult closeMonth(frame::ZFormc& z, CloseHost& host, const CloseOptions& options)
{
    return Closing(z, host, options).run();
}

} // namespace kb::monthcycle
