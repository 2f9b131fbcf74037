/*
 * Fills one object with the firm's parameters for the stored period, taken from its configuration
 * row, its formula tables and neighbouring programs. Init() loads into a fresh object and moves it
 * over this one, so an exception leaves the former values standing. Within load() the order
 * counts: the period comes first because its year decides how a firm field is read, and the firm
 * fields supply the folder for loadNoiDir() and the name loadSiblings() searches for. On the way,
 * a mail password found in the configuration row moves to the credential store when there is one.
 */
#include "frame/zpbl.h"

#include <algorithm>
#include <ctime>

#include "data/table_access.h"
#include "frame/params_internal.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "platform/credentials.h"
#include "platform/dbf/dbf_error.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

using Internal::logicalField;
using Internal::numberField;
using Internal::rawText;
using Internal::trimmedText;

namespace {

constexpr std::string_view BudgetWorkbook = "_DDS-11-2004-Monthly-Report--1.xls";
constexpr std::string_view NoiDesktopProgram = "..\\NOI\\NSSI.DeskTop.exe";
constexpr std::string_view ChooseByHand = "Ръчно избиране на папката";

const std::array<std::string, 12> MonthNames = {
    "Януари", "Февруари", "Март", "Април", "Май", "Юни",
    "Юли", "Август", "Септември", "Октомври", "Ноември", "Декември",
};

std::string noiDirUnreadable(std::string_view dir)
{
    return "Не мога да прочета файла BULNOK.DBF в папка \"" + std::string(dir)
           + "\" на програмата на НОИ. Папката няма да се ползва до следващото зареждане на данните.";
}

std::string badScale(std::string_view key)
{
    return "Данъчната скала с ключ " + std::string(key)
           + " в таблицата zTablicy е повредена и не се ползва. Поправете я от данните за фирмата.";
}

bool exists(const std::filesystem::path& folder, std::string_view winPath)
{
    // A path that cannot be resolved counts as absent, so a probe for an optional file does not
    // stop the load.
    try {
        return paths::findFile(folder, winPath).has_value();
    } catch (const paths::PathError&) {
        return false;
    }
}

int wholeField(const data::Record& row, std::string_view field)
{
    return static_cast<int>(numberField(row, field));
}

data::Cursor emptyCursor(std::string name)
{
    return data::Cursor(std::move(name), data::makeFields({}));
}

// The folder of a stored folder text, closed with a separator.
std::string closedFolder(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return dir;
}

} // namespace

std::string firmPasswordKey(const std::filesystem::path& firmFolder)
{
    // The key is the resolved absolute path, so one folder reached by two routes has one password.
    // A firm folder moved elsewhere gets another key, and a change to this format would lose sight
    // of passwords already stored.
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(firmFolder), ec);
    if (ec)
        p = std::filesystem::absolute(firmFolder).lexically_normal();
    std::string s = p.string();
    // /data/firm/ and /data/firm must give the same key; the length test keeps a bare / intact.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return "firm-mail:" + s;
}

LocalMoment localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalMoment m;
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    m.date = Date::fromYmd(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday))
                 .value_or(Date::today());
    m.hour = tm.tm_hour;
    m.minute = tm.tm_min;
    m.second = tm.tm_sec;
    return m;
}

ZPbl::ZPbl(ZFormc& zformc)
    : crCnfg(emptyCursor("crCnfg"))
    , crBulNok(emptyCursor("crBulNok"))
    , wlDlag(emptyCursor("wlDlag"))
    , crRtd(emptyCursor("crRtd"))
    , m_zformc(&zformc)
{
    Mesec = MonthNames;
}

void ZPbl::Init()
{
    // The contents are replaced but the object's address stays, so wrappers that expressions hold
    // for it remain valid. The clock is copied first because load() asks for the date.
    ZPbl fresh(*m_zformc);
    fresh.m_clock = m_clock;
    fresh.load();
    *this = std::move(fresh);
}

void ZPbl::load()
{
    const std::filesystem::path& folder = m_zformc->firmFolder;

    // 1. What the folder and the desktop offer.
    lBudjet = exists(folder, BudgetWorkbook) || exists(folder, std::string(BudgetWorkbook) + "x");
    Iban = false;
    // Documents and workbooks are written by the program's own fillers
    // (.docx, .xlsx), so no outside word processor or spreadsheet is needed.
    Is_W = true;
    Is_Ex = true;
    Is_Gorva.clear();
    Is_Dorsek.clear();
    Mesec = MonthNames;

    // 2. The configuration row.
    {
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        auto table = data::openTable(folder, "zCnfg", o);
        data::Cursor all = data::readCursor(table, "crCnfg");
        crCnfg = data::Cursor("crCnfg", all.fieldsPtr());
        if (!all.empty())
            crCnfg.append(all[0]);
    }
    // Without a row the loaders get a blank record with the same fields, so they need no case of
    // their own.
    const data::Record cnfg = crCnfg.empty() ? data::Record(crCnfg.fieldsPtr()) : crCnfg[0];

    // 3.-6.
    loadPeriod(cnfg);
    loadFirm(cnfg);
    loadMail(cnfg);

    // 7.-8.
    loadNoiDir();
    loadRtd();

    // 9.-11.
    loadKeyedFormulas();
    for (const auto& row : Internal::readTable(folder, "zKateg")) {
        // Only whole codes from 1 to 9 have a place: 3 fills Prag[2], while 0, 2.5 and 10 are
        // skipped. The range is tested before the cast and the index; of two rows with one code
        // the later wins.
        const double code = Internal::textNumber(rawText(row, "zkKod"));
        if (code >= 1 && code <= 9 && code == static_cast<int>(code))
            Prag[static_cast<std::size_t>(code) - 1] = numberField(row, "zkPrag");
    }

    // 12.-13.
    loadSiblings();
    {
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        auto table = data::openTable(folder, "zDlagnos", o);
        wlDlag = data::readCursor(table, "wlDlag");
        wlDlag.sortBy([](const data::Record& r) { return rawText(r, "zdKod"); });
    }
}

void ZPbl::loadPeriod(const data::Record& cnfg)
{
    CurGod = wholeField(cnfg, "c_God");
    // A missing year or month is replaced before the dates below are built from them, because
    // those are dereferenced without a test.
    if (CurGod <= 0)
        CurGod = 2000;
    CurMes = wholeField(cnfg, "c_Month");
    if (CurMes < 1 || CurMes > 12)
        CurMes = 1;
    BrDni = wholeField(cnfg, "c_BrDni");
    if (BrDni <= 0)
        BrDni = 31;

    // Today's date takes part in ObObPar, E15 and lNoiXml, so the same stored period can load
    // differently on another day: December 2009 sets ObObPar only when loaded after 2009.
    const LocalMoment today = now();

    // Era flags by period.
    ObObPar = CurGod > 2009 || (CurGod == 2009 && CurMes == 12 && today.date.year() > 2009);
    // True from July 2006 on: month 6 of that year fails the test and month 7 passes.
    Iban = CurGod > 2006 || (CurGod == 2006 && CurMes > 6);
    Telk = 660;
    lPlosDan = CurGod > 2007;

    // The advance month: CurMes + MesAvans, where 13 becomes January of the next year.
    MesAvans = wholeField(cnfg, "MesAvans");
    // December with MesAvans 1 sums to 13, whose remainder 0 is raised to 1, and GodAvs moves on a
    // year. May with 1 gives month 6 of the same year.
    const int sum = CurMes + MesAvans;
    MesAvs = std::max(1, sum % 13);
    GodAvs = CurGod + (sum == 13 ? 1 : 0);

    BegDat = *Date::fromYmd(CurGod, static_cast<unsigned>(CurMes), 1);
    // February 2023 with 31 stored days would run to 3 March, so EndDat is cut to 28 February;
    // with 20 days it is 20 February.
    const Date monthEnd = Internal::lastDayOfMonth(BegDat);
    // A stored day count longer than the month ends on the month's last day.
    EndDat = std::min(BegDat.addDays(BrDni - 1), monthEnd);
    BegGod = *Date::fromYmd(CurGod, 1, 1);
    EndGod = *Date::fromYmd(CurGod, 12, 31);
    if (auto first = Date::fromYmd(GodAvs, static_cast<unsigned>(MesAvs), 1)) {
        BegAvs = *first;
        EndAvs = Internal::lastDayOfMonth(*first);
    }
    // Both ends count, hence the 1: 365 days, or 366 in a leap year.
    DniGod = static_cast<int>((EndGod.days() - BegGod.days()).count()) + 1;

    const Date e15From = *Date::fromYmd(2012, 3, 31);
    // BegDat is the first of a month, so April 2012 is the first period that passes by itself; an
    // earlier one passes when today is later than 31 March 2012.
    E15 = today.date > e15From || BegDat > e15From;
    PrUchF = CurGod > 2008 ? 4.3 : 0;
    lNoiXml = today.date.year() > 2015 && exists(m_zformc->firmFolder, NoiDesktopProgram);
    NoiPath.clear();
}

void ZPbl::loadFirm(const data::Record& cnfg)
{
    FirmNm = trimmedText(cnfg, "c_Firm");
    FirmGr = trimmedText(cnfg, "c_Grad");
    TpNoi = trimmedText(cnfg, "c_TpNoi");
    FirmAdr = trimmedText(cnfg, "c_Addres");
    Boss = trimmedText(cnfg, "c_Boss");
    VidBos = trimmedText(cnfg, "c_Vid_Bos");
    Schety = trimmedText(cnfg, "c_Schety");
    VidCh = trimmedText(cnfg, "c_Vid_Ch");
    Bulstat = trimmedText(cnfg, "c_BulSt");
    DanNom = trimmedText(cnfg, "c_DanNom");
    DanSl = trimmedText(cnfg, "c_DanSl");
    // From 2010 the directorate box holds the directorate (20 characters) and the office.
    DanTDD = CurGod > 2009
                 ? std::string(text::trim(text::padRight(rawText(cnfg, "c_DanTDD"), 20) + rawText(cnfg, "c_DanSl")))
                 : trimmedText(cnfg, "c_DanTDD");
    DanSka = trimmedText(cnfg, "c_DanSka");
    Id_Rab = trimmedText(cnfg, "c_Nkid");
    PostKod = trimmedText(cnfg, "c_PostKod");
    Telefon = trimmedText(cnfg, "c_Tel");

    // The sense is reversed: a blank field switches the flag on, and any text switches it off.
    Upd_Otp = trimmedText(cnfg, "c_N_Otp").empty();
    Prik = logicalField(cnfg, "c_Prik");
    PrnUMP = wholeField(cnfg, "c_PrnUMP");
    PrnTD = wholeField(cnfg, "c_PrnTD");
    AutoMl = wholeField(cnfg, "c_AutoMl");

    MinZapl = numberField(cnfg, "c_MinZapl");
    DefOtp = wholeField(cnfg, "c_DefOtp");
    GlDete = numberField(cnfg, "c_GlDete");
    ZoMin = numberField(cnfg, "c_ZoMin");
    ZoMax = numberField(cnfg, "c_ZoMax");
    NostChas = numberField(cnfg, "c_Nosten");
    PrKlas = numberField(cnfg, "c_PrKlas");
    PrTzPb = numberField(cnfg, "c_TzPb");
    MmBrRab = wholeField(cnfg, "c_MM");
    GrDog = static_cast<long long>(numberField(cnfg, "c_GrDog"));
    GrSka = static_cast<long long>(numberField(cnfg, "c_GrSka"));
    PlosDan = numberField(cnfg, "c_DodM");
    PlosDanG = numberField(cnfg, "c_DodG");

    NoiDir = trimmedText(cnfg, "c_NoiDir");
    TdDir = trimmedText(cnfg, "c_TdDir");
}

void ZPbl::loadMail(const data::Record& cnfg)
{
    const std::string stored = trimmedText(cnfg, "c_eMail");
    // The first colon divides: name:ab:c gives eMail name and password ab:c, so a password may
    // contain colons. Without a colon the whole text is the address.
    const auto colon = stored.find(':');
    eMail = std::string(text::trim(std::string_view(stored).substr(0, colon)));
    const std::string legacy = colon == std::string::npos ? std::string() : stored.substr(colon + 1);

    platform::CredentialStore* store = m_zformc->credentials;
    // This value stands when there is no store, or when the store holds nothing for this firm or
    // cannot be read.
    PassMl = legacy;
    if (store) {
        const std::string key = firmPasswordKey(m_zformc->firmFolder);
        bool moved = false;
        if (!legacy.empty()) {
            try {
                // A password still in the column replaces the one the store holds under this key.
                store->set(key, legacy);
                moved = true;
            } catch (const platform::CredentialError&) {
                // The store refused: the password stays where it was until a later load.
            }
        }
        if (moved) {
            // Only now that the store holds it does the column lose the password.
            try {
                auto table = data::openTable(m_zformc->firmFolder, "zCnfg");
                const auto rows = data::readRows(table);
                if (!rows.empty()) {
                    data::replaceFields(table, rows.front().recno, {{"c_eMail", expr::Value(eMail)}});
                    if (!crCnfg.empty())
                        crCnfg[0].set("c_eMail", expr::Value(eMail));
                }
            } catch (const kb::dbf::DbfError&) {
                // The column keeps its old form; the store already holds the same password.
            }
        }
        try {
            // Reading back also serves later loads, when the column has no password left and
            // legacy is empty.
            if (auto held = store->get(key))
                PassMl = *held;
        } catch (const platform::CredentialError&) {
            // Unreadable store: what the column held, if anything.
        }
    }
    // Joined in the column's old form, with no trailing colon when there is no password.
    eMail_Pass = PassMl.empty() ? eMail : eMail + ":" + PassMl;
}

void ZPbl::loadNoiDir()
{
    crBulNok = emptyCursor("crBulNok");
    if (NoiDir.empty())
        return;
    bool read = false;
    try {
        if (auto file = paths::findFile(m_zformc->firmFolder, closedFolder(NoiDir) + "BULNOK.DBF")) {
            kb::dbf::OpenOptions o;
            o.readOnly = true;
            o.encoding = kb::dbf::Encoding::Mik; // the institute's DOS table carries no mark of it
            auto table = kb::dbf::Table::open(*file, o);
            const auto nok1 = table.requireField("Nok1");
            const auto nok2 = table.requireField("Nok2");
            auto fields = data::makeFields({table.fields()[static_cast<std::size_t>(nok1)],
                                            table.fields()[static_cast<std::size_t>(nok2)]});
            data::Cursor list("crBulNok", fields);
            const kb::dbf::Rows rows = table.readLiveRows();
            list.reserve(rows.size());
            for (const kb::dbf::RowView r : rows)
                list.append(data::Record(fields, {expr::Value(r.value(static_cast<std::size_t>(nok1))),
                                                  expr::Value(r.value(static_cast<std::size_t>(nok2)))}));
            // Handed over only when complete: a failure in the middle of the rows leaves crBulNok
            // empty.
            crBulNok = std::move(list);
            read = true;
        }
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        // Forgotten for this run only: zCnfg keeps the folder.
        m_zformc->prompter().message(noiDirUnreadable(NoiDir), Icon::Exclamation);
        NoiDir.clear();
    }
}

void ZPbl::loadKeyedFormulas()
{
    aTablK.clear();
    aTablF.clear();
    AllNoi.clear();
    AllOsg.clear();
    AllDod.clear();
    BrNoiDn = 0;
    for (const auto& row : Internal::readTable(m_zformc->firmFolder, "zTablicy")) {
        const std::string key = rawText(row, "Kod");
        std::string formula(text::trimRight(rawText(row, "Formula")));
        // Calling front() on an empty string is undefined, so an empty key is read as a blank and
        // joins no group.
        switch (key.empty() ? ' ' : key.front()) {
        case 'N':
            // Formulas of one group are joined in row order with nothing added between them, so
            // any separator must be part of the stored text.
            AllNoi += formula;
            ++BrNoiDn;
            break;
        case 'P':
            AllOsg += formula;
            break;
        case 'D':
            AllDod += formula;
            break;
        default:
            break;
        }
        // Each row goes into both arrays, grouped or not, so one index fits key and formula.
        aTablK.push_back(key);
        aTablF.push_back(std::move(formula));
    }

    auto scale = [this](std::string_view key, std::vector<TaxBand>& bands, int& count) {
        bands.clear();
        count = 0;
        for (std::size_t i = 0; i < aTablK.size(); ++i) {
            // The first row with the key decides. If its formula cannot be decoded, the user is
            // told and the scale stays empty with count 0, later rows not being tried; a missing
            // key gives the same empty scale without a message.
            if (text::trimRight(aTablK[i]) != key)
                continue;
            if (auto decoded = decodeTaxScale(aTablF[i])) {
                bands = std::move(*decoded);
                count = static_cast<int>(bands.size());
            } else {
                m_zformc->prompter().message(badScale(key), Icon::Exclamation);
            }
            return;
        }
    };
    scale("10", DodM, DodGrM);
    scale("11", DodG, DodGrG);
    // The upper bound of the first band is the monthly figure, so 200 a month gives 2400 a year;
    // without a scale both are 0.
    NeobMes = DodM.empty() ? 0 : DodM.front().upper;
    NeobGod = NeobMes * 12;
}

void ZPbl::loadSiblings()
{
    const std::filesystem::path& folder = m_zformc->firmFolder;
    // The firm's folder in a sibling product's firm list: the row whose name,
    // cut to 40 characters, is this firm's name (case aside).
    auto findIn = [&](std::string_view list) -> std::optional<std::optional<std::string>> {
        // The result has two levels: the outer optional is empty when the list is absent or
        // unreadable, the inner one when the list has no row for this firm. The callers below
        // treat both alike.
        std::optional<std::filesystem::path> file;
        try {
            file = paths::findFile(folder, list);
        } catch (const paths::PathError&) {
        }
        if (!file)
            return std::nullopt; // no firm list
        try {
            kb::dbf::OpenOptions o;
            o.readOnly = true;
            auto table = kb::dbf::Table::open(*file, o);
            auto rows = data::readRows(table);
            for (const auto& r : rows) {
                const std::string name(text::trimRight(text::left(rawText(r.record, "frmname"), 40)));
                // An empty FirmNm would match a row without a name, so it is kept from matching at
                // all.
                if (!FirmNm.empty() && text::equalsNoCase(name, FirmNm))
                    return std::optional<std::string>(trimmedText(r.record, "work_path"));
            }
        } catch (const kb::dbf::DbfError&) {
            return std::nullopt; // unreadable: as if there were none
        }
        return std::optional<std::string>();
    };

    // A work_path that would lead outside the product's folder names no firm of it.
    const auto insideProduct = [](const std::string& p) {
        // FIRMS\A passes, whereas an absolute path or ..\A does not. The check goes by whole
        // components, so a name like A..B is still allowed.
        if (paths::kindOf(p) != paths::PathKind::Relative)
            return false;
        for (const std::string& c : paths::components(p))
            if (c == "..")
                return false;
        return true;
    };
    if (auto found = findIn("..\\..\\Dorsek\\FCONFIG.DBF"); found && *found && insideProduct(**found))
        Is_Dorsek = "..\\..\\Dorsek\\" + **found;

    // Here a failed search still gives a value: with NtrnGorva.DBF in the firm's folder the text
    // of ChooseByHand stands in for the path, and without that file Is_Gorva stays empty.
    if (exists(folder, "NtrnGorva.DBF")) {
        auto found = findIn("..\\..\\Gorva\\FCONFIG.DBF");
        Is_Gorva = (found && *found) ? "..\\..\\Gorva\\" + **found : std::string(ChooseByHand);
    }
}

} // namespace kb::frame
