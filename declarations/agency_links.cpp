/*
 * Ties a firm's folder to the declaration and notification programs of the agencies and starts
 * those programs. Ticking a box copies the year's program folder from the template firm, fills or
 * carries over its data and records the relative folder in oOb as NoiDir or TdDir, ending in a
 * backslash; an empty value means no link. The start functions read these values later, resolve
 * them against the firm folder and hand the result to AgencyPrograms as the working folder.
 * Linking therefore has to come before starting, and problems on the way are mostly told to the
 * user through the prompter.
 */
#include "declarations/agency_links.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "data/table_access.h"
#include "declarations/agency_programs.h"
#include "declarations/d1_records.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::declarations {

namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using frame::Icon;
using frame::TitleAttention;

// Messages in two numbered parts are joined around a folder name known only at run time: for the
// year 2007 the text between these two is "RO2007\".
constexpr std::string_view MsgNoNoiProgram1 = "Съжалявам, няма инсталирана програма на НОИ! Инсталирайте програмата в папка ";
constexpr std::string_view MsgNoNoiProgram2 =
    ", която е поддиректория на Kivro\\Kambrel\\Empty\\RO+година и опитйте отново!";
constexpr std::string_view MsgCopied2006 = "Програмата е копирана, въведете данните за осигурителя и за "
                                           "придружителното писмо преди да започнете да предавате данни в програмата "
                                           "на НОИ.";
constexpr std::string_view MsgCopiedOld =
    "Програмата е копирана, въведете Булстат и Икономическа дейност в програмата на НОИ и опитайте пак.";
constexpr std::string_view MsgNoBulstat = "Съжалявам, въведете Булстат и Икономическа дейност в програмата на НОИ и опитайте пак.";
constexpr std::string_view MsgDifferent = "Съжалявам, различни кодове на Булстат и Икономическа дейност в двете "
                                          "програми. Отстранете разликите и опитайте пак.";
constexpr std::string_view MsgDeleteActivity = "ВНИМАНИЕ! Преди да се откажете да предавате данни в програмата на НОИ "
                                               "трябва да изтриете кода за икономическа дейност!";
constexpr std::string_view MsgReallyStop =
    "ВНИМАНИЕ! Наистина ли се отказватае да предавате данни в програмата на НОИ? Ще продължите ли?";
constexpr std::string_view MsgNoNotices1 = "Съжалявам, няма инсталирана програма за уведомления! Инсталирайте програмата в папка";
constexpr std::string_view MsgNoNotices2 = " и опитйте отново!";
constexpr std::string_view MsgNoticesThere1 = "Програмата за уведомления вече е инсталирана в папка ";
constexpr std::string_view MsgNoticesThere2 = ". Няма да бъде инсталирана отново. Стартирането на програмата става с "
                                              "натискането на десния бутон с надпис \"НОИ\".";
constexpr std::string_view MsgNoticesInstalled =
    "Програмата е инсталирана успешно. Стартирането става с натискането на бутона с надпис \"НАП\".";
constexpr std::string_view MsgCarryOver = "Желаете ли да прехвърля данните от старата програма? Препоръчително е да го направите.";
constexpr std::string_view MsgCheckCarryOver =
    "Преди да започнете работо с програмата провереде нормално ли е станало прехвърлянето.";
constexpr std::string_view MsgNoticesOff = "Не сте указали че ще работите с програмата на НОИ за уведомления.";
constexpr std::string_view MsgNoMainFile = "Има проблем с програмата на НОИ! Липсва основният файл с данни на програмата.";
constexpr std::string_view MsgNoContract = "Липсва програмата на НОИ в основната директория на заплатите! Проблем с "
                                           "програмата или компютъра. Обадете се на разработчика!";
constexpr std::string_view MsgContractUpdated = "Версията на програмата на НОИ е актуализирана! За да ползвате новата "
                                                "версия на програмата трябва да рестартирате програмата за заплати!";
// The later notification program's stamp as last started from the firm's
// folder: a replaced program is announced once instead of being started.
constexpr const char* ContractStamp = "PContract.stamp";
// Serves startNoi and startPastNoi both when no folder is linked and when the declaration program
// could not be started, so the user sees the same text in either case.
constexpr std::string_view MsgNoNoi = "Не сте указали че ще работите с програмата на НОИ.";
constexpr std::string_view TitleNotices = "ВНИМАНИE"; // the last letter Latin, as the message always had it
constexpr std::string_view TitleStrongSpaced = "ВНИМАНИЕ !!!";

kb::dbf::OpenOptions mik()
{
    // Agency tables hold Cyrillic text in the MIK code page. Each open in this file goes through
    // agencyTable and so through these options; another encoding would garble the names read and
    // written.
    kb::dbf::OpenOptions o;
    o.encoding = kb::dbf::Encoding::Mik;
    return o;
}

bool has(const fs::path& folder, std::string_view winPath) { return paths::findFile(folder, winPath).has_value(); }

// A table of an agency's program folder; nothing when it is not there.
std::optional<kb::dbf::Table> agencyTable(const fs::path& folder, std::string_view name)
{
    if (!data::tableExists(folder, name))
        return std::nullopt;
    return data::openTable(folder, name, mik());
}

data::Changes present(const kb::dbf::Table& t, const data::Changes& c) { return presentFields(t, c); }

// A value of a field of the table's own type: numbers for N fields.
Value typed(const kb::dbf::Table& t, const std::string& name, const std::string& v)
{
    // A field the table lacks gives index -1 and keeps the text. For a field that is neither
    // Character nor Memo the text goes through atof: "1000" becomes 1000.0, and text without a
    // leading number becomes 0.
    const int i = t.fieldIndex(name);
    if (i >= 0 && t.fields()[static_cast<std::size_t>(i)].type != kb::dbf::FieldType::Character &&
        t.fields()[static_cast<std::size_t>(i)].type != kb::dbf::FieldType::Memo)
        return Value(std::atof(v.c_str()));
    return Value(v);
}

// Appends the firm's identification to EMPLOYER of a freshly copied folder. The activity code
// comes from Id_Rab, so this has to run before linkNoiData overwrites that field with "-1".
// Without the table nothing is done.
void fillEmployer(const fs::path& ro, const frame::ZPbl& ob)
{
    std::optional<kb::dbf::Table> t = agencyTable(ro, "EMPLOYER");
    if (!t)
        return;
    data::Record r(data::fieldsOf(*t));
    for (const auto& [name, v] : present(*t, {{"bulstat", typed(*t, "bulstat", ob.Bulstat)},
                                              {"ikd", Value(std::atof(ob.Id_Rab.c_str()))}}))
        r.set(name, v);
    data::appendRecord(*t, r);
    // From 2005 the two extra fields are set in each row of the table, not just in the appended
    // one, so rows that came with the template get them too.
    if (ob.CurGod >= 2005)
        for (const data::Row& row : data::readRows(*t))
            data::replaceFields(*t, row.recno, present(*t, {{"Pr_Trz", Value(ob.PrTzPb)}, {"Fl_ZGV", Value(1.0)}}));
}

// Fills EMPLOYEN from one of two sources: last year's table of the same firm, copied whole, or a
// new record built from the firm's configuration. Last year's table wins, since it already holds
// what the user entered there.
void fillEmployen(const fs::path& firm, const fs::path& ro, const frame::ZPbl& ob)
{
    // For CurGod 2008 this looks for RO2007\EMPLOYEN.DBF. When it is found the function ends after
    // the copy, so neither the new record nor the ExitState change below is made. A failed copy
    // throws, because no error code is passed.
    const std::string prev = "RO" + std::to_string(ob.CurGod - 1);
    if (const auto old = paths::findFile(firm, prev + "\\EMPLOYEN.DBF")) {
        fs::copy_file(*old, ro / "EMPLOYEN.DBF", fs::copy_options::overwrite_existing);
        return;
    }
    // A record is written only when name, town, post code, address and TpNoi are all filled in; a
    // half-filled one is not begun. Phone, e-mail and Bulstat may be empty without stopping it.
    if (ob.FirmNm.empty() || ob.FirmGr.empty() || ob.PostKod.empty() || ob.FirmAdr.empty() || ob.TpNoi.empty())
        return;
    std::optional<kb::dbf::Table> t = agencyTable(ro, "EMPLOYEN");
    if (!t)
        return;
    data::Record r(data::fieldsOf(*t));
    for (const auto& [name, v] : present(*t, {{"TelR", Value(ob.Telefon)},
                                              {"Naim", Value(ob.FirmNm)},
                                              {"Nasel", Value(ob.FirmGr)},
                                              {"PKR", typed(*t, "PKR", ob.PostKod)},
                                              {"AdrCor", Value(ob.FirmAdr)},
                                              {"ElAdr", Value(ob.eMail)},
                                              {"NomRus", Value(text::toUpper(ob.TpNoi))},
                                              {"Buls", Value(ob.Bulstat)}}))
        r.set(name, v);
    data::appendRecord(*t, r);
    // Reached only after a new EMPLOYEN record was appended. Each row of System gets ExitState 0;
    // a folder without that table is left as it is.
    if (std::optional<kb::dbf::Table> s = agencyTable(ro, "System"))
        for (const data::Row& row : data::readRows(*s))
            data::replaceFields(*s, row.recno, present(*s, {{"ExitState", Value(0.0)}}));
}

// Turns a field of whatever type into plain text, so that callers need not know how a given table
// declares it. A missing field and an empty date both give an empty string.
std::string fieldText(const data::Record& r, std::string_view f)
{
    if (!r.has(f))
        return {};
    const Value& v = r[f];
    if (v.isNumber()) {
        char buf[32];
        // Numbers are written without decimals and rounded, so 12345 gives "12345" and 2.7 gives
        // "3". Amounts that need decimals must not go through here; the carry-over formats Zap by
        // itself for that reason.
        std::snprintf(buf, sizeof buf, "%.0f", v.asNumber());
        return buf;
    }
    if (v.isDate())
        return v.asDate().isEmpty() ? std::string() : v.asDate().toDtos();
    return std::string(text::trim(v.isText() ? v.asText() : std::string()));
}

// Writes a number with leading zeros, accepting numeric fields as well as digits kept as text: 3
// in width 2 gives "03". Zero, blank or missing values give an empty string instead of "00". The
// width is a minimum, so a longer number is not cut.
std::string padded(const data::Record& r, std::string_view f, int width)
{
    const double n = r.has(f) && r[f].isNumber() ? r[f].asNumber() : std::atof(fieldText(r, f).c_str());
    if (n == 0)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*.0f", width, n);
    return buf;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Reads the whole table into memory and lets it go on return, so callers hold records and no open
// table. A missing table and an empty one look alike: both give an empty vector, which is why
// callers test empty() before front().
std::vector<data::Record> tableRows(const fs::path& folder, std::string_view name)
{
    std::vector<data::Record> out;
    if (std::optional<kb::dbf::Table> t = agencyTable(folder, name))
        for (data::Row& r : data::readRows(*t))
            out.push_back(std::move(r.record));
    return out;
}

void writeCp1251(const fs::path& file, const std::string& utf8)
{
    // Binary mode keeps the "\r\n" built by the callers as it is; text mode on Windows would turn
    // it into "\r\r\n". An existing file is replaced, not appended to.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text::utf8ToCp1251(utf8);
    if (!out)
        throw std::runtime_error("Не мога да запиша " + file.filename().string() + ".");
}

} // namespace

bool copyProgramFolder(const fs::path& from, const fs::path& to)
{
    // The error code is shared by all steps, so a folder that cannot be made, read or copied from
    // ends in a false result and not in an exception from that call.
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec)
        return false;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        // Only the top level is copied: subfolders and special entries are passed over.
        if (!e.is_regular_file())
            continue;
        const std::string name = e.path().filename().string();
        // The test is on the upper-cased name and matches anywhere in it, so "Setup.exe" is left
        // out and so is "setup.exe.old".
        if (text::toUpper(name).find(".EXE") != std::string::npos)
            continue;
        // Files of the same name in the target are overwritten, so callers first check that the
        // firm has no installation there. After a failure the files copied so far stay.
        fs::copy_file(e.path(), to / name, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    // When `from` cannot be opened the loop has no passes and the error is still in ec, so the
    // answer is false and not a successful copy of nothing.
    return !ec;
}

// The answer may differ from the click: each refusal turns `ticked` back to its former state, and
// the last lines derive NoiDir from that final value. The caller has to show the returned state in
// the box.
bool linkNoiData(frame::ZFormc& z, bool ticked)
{
    frame::ZPbl& ob = *z.oOb;
    frame::Prompter& prompter = z.prompter();
    const fs::path firm = z.firmFolder;
    const std::string folder = "RO" + std::to_string(ob.CurGod);
    if (ticked) {
        // EMPLOYEE.DBF marks an installed program: for CurGod 2007 the test is
        // RO2007\EMPLOYEE.DBF. If it is there nothing is copied, which would overwrite the firm's
        // declarations; the two programs' identification is compared instead.
        if (!has(firm, folder + "\\EMPLOYEE.DBF")) {
            const fs::path empty = frame::templateFirmOf(z);
            const std::optional<fs::path> source = paths::findFile(empty, folder);
            if (!source || !has(*source, "EMPLOYEE.DBF")) {
                prompter.message(std::string(MsgNoNoiProgram1) + folder + "\\" + std::string(MsgNoNoiProgram2),
                                 Icon::Stop, TitleAttention);
                ticked = false;
            } else if (!copyProgramFolder(*source, firm / folder)) {
                prompter.message(MsgCopyFailed, Icon::Stop, TitleAttention);
                ticked = false;
            } else {
                // The order matters: fillEmployer still needs the real activity code from Id_Rab,
                // which the next statement replaces.
                fillEmployer(firm / folder, ob);
                // The value is not blank, so an attempt to untick the box right after the copy is
                // refused until the user clears the code.
                ob.Id_Rab = "-1";
                if (ob.CurGod >= 2006)
                    fillEmployen(firm, firm / folder, ob);
                prompter.message(ob.CurGod >= 2006 ? MsgCopied2006 : MsgCopiedOld, Icon::Stop, TitleAttention);
            }
        } else {
            // The folder was found above, so the lookup has a value here. The comparison takes the
            // first EMPLOYER row as the firm's identification; with no rows the Bulstat is empty
            // and the tick is refused.
            const std::vector<data::Record> employer = tableRows(*paths::findFile(firm, folder), "EMPLOYER");
            const std::string bulstat = employer.empty() ? std::string() : fieldText(employer.front(), "bulstat");
            if (bulstat.empty()) {
                prompter.message(MsgNoBulstat, Icon::Stop, TitleAttention);
                ticked = false;
            } else if (bulstat != text::trim(ob.Bulstat) ||
                       std::atof(fieldText(employer.front(), "ikd").c_str()) != std::atof(ob.Id_Rab.c_str())) {
                prompter.message(MsgDifferent, Icon::Stop, TitleAttention);
                ticked = false;
            }
        }
    } else if (!text::trim(ob.Id_Rab).empty()) {
        prompter.message(MsgDeleteActivity, Icon::Exclamation, TitleAttention);
        ticked = true;
    } else {
        // Answering No keeps the link; another answer drops it. The copied folder and its data
        // stay on disk in both cases, so a later tick finds them again.
        ticked = prompter.ask(MsgReallyStop, Answer::No, Icon::Information, TitleAttention) == Answer::No;
    }
    // Stored relative to the firm folder with a closing backslash, such as "RO2007\". pastNoiYears
    // strips that backslash before it compares folder names.
    ob.NoiDir = ticked ? folder + "\\" : std::string();
    return ticked;
}

void writeNoticeCarryOver(const fs::path& td2003, const fs::path& target, std::string_view town,
                          const std::string& moment)
{
    // The firm's data come from the first Employer row and the bearer's from the first Pred row.
    // The small lookups return empty text when a table has no rows, so both files are still
    // written, with blank values.
    const std::vector<data::Record> employer = tableRows(td2003, "Employer");
    const data::Record* e = employer.empty() ? nullptr : &employer.front();
    auto ef = [&](std::string_view f) { return e ? fieldText(*e, f) : std::string(); };
    // Ruso translates the office code of the employer into a name, taken from Ime or, when that is
    // blank, from Name. With no matching code the region stays empty.
    std::string region;
    for (const data::Record& r : tableRows(td2003, "Ruso"))
        if (fieldText(r, "Kod") == ef("ruso")) {
            region = fieldText(r, "Ime");
            if (region.empty())
                region = fieldText(r, "Name");
            break;
        }
    const std::vector<data::Record> pred = tableRows(td2003, "Pred");
    const data::Record* p = pred.empty() ? nullptr : &pred.front();
    auto pf = [&](std::string_view f) { return p ? fieldText(*p, f) : std::string(); };
    std::string cardDate;
    // The card date is written as day/month/year, so 5 March 2003 becomes "05/03/2003". A missing,
    // non-date or empty field leaves the value blank.
    if (p && p->has("dlKart") && p->get("dlKart").isDate() && !p->get("dlKart").asDate().isEmpty()) {
        const Date d = p->get("dlKart").asDate();
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", d.day(), d.month(), d.year());
        cardDate = buf;
    }
    const std::string crlf = "\r\n";
    std::string ini = "[Data]" + crlf;
    ini += "bulstat=" + ef("bulstat") + crlf;
    ini += "name=" + ef("Naim") + crlf;
    // The town of the firm's configuration has precedence; the region name found above stands in
    // when it is blank.
    ini += "citi=" + (text::trim(town).empty() ? region : std::string(text::trim(town))) + crlf;
    // Code and name are joined by a hyphen, so code 22 with the name София gives "22-София".
    ini += "region=" + ef("ruso") + "-" + region + crlf;
    ini += "address=" + ef("adrr") + crlf;
    ini += "phone=" + ef("telr") + crlf;
    ini += "email=" + ef("mail") + crlf;
    ini += "post=" + ef("nps") + crlf;
    ini += "typePrint=0" + crlf;
    ini += "[font]" + crlf;
    ini += "font_name=MS Sans Serif" + crlf;
    ini += "[Data_nositel]" + crlf;
    ini += "firstName=" + pf("ime") + crlf;
    ini += "midName=" + pf("prez") + crlf;
    ini += "lastName=" + pf("fam") + crlf;
    ini += "egn=" + pf("egn") + crlf;
    ini += "cardNum=" + pf("lKart") + crlf;
    ini += "date=" + cardDate + crlf;
    writeCp1251(target / "initexe.ini", ini);

    // Each Rtd row becomes one line of 26 comma-separated values without a header. The values are
    // known by position alone, so the order of the push_back calls is the file format: an empty
    // value must still be pushed, or all later ones shift.
    std::string dat;
    for (const data::Record& r : tableRows(td2003, "Rtd")) {
        std::vector<std::string> f;
        f.push_back(fieldText(r, "KKor"));
        f.push_back(fieldText(r, "TDok"));
        // Bulstat is taken from the employer, not from the row, and is the same in each line. Text
        // values are quoted; codes, dates and amounts are not.
        f.push_back(quoted(ef("bulstat")));
        f.push_back(quoted(fieldText(r, "Egn")));
        f.push_back(fieldText(r, "flag"));
        for (const char* n : {"Ime", "Prez", "Fam"})
            f.push_back(quoted(fieldText(r, n)));
        // From here on numbers keep a fixed width. A date is three separate values, so 7 March
        // 2003 gives 07,03,2003 and a date of zeros gives three empty positions.
        f.push_back(padded(r, "OsDog", 2));
        f.push_back(quoted(fieldText(r, "NoTD")));
        f.push_back(padded(r, "DsDen", 2));
        f.push_back(padded(r, "DsMes", 2));
        f.push_back(padded(r, "DsGod", 4));
        char zap[32];
        // The amount always has two decimals: 850.5 gives 850.50, and a missing or non-numeric
        // field gives 0.00.
        std::snprintf(zap, sizeof zap, "%.2f", r.has("Zap") && r["Zap"].isNumber() ? r["Zap"].asNumber() : 0.0);
        f.push_back(zap);
        f.push_back(padded(r, "SrDen", 2));
        f.push_back(padded(r, "SrMes", 2));
        f.push_back(padded(r, "SrGod", 4));
        f.push_back(quoted(fieldText(r, "Dlaj")));
        f.push_back(quoted(fieldText(r, "Nkp")));
        f.push_back(quoted(fieldText(r, "Lid")));
        f.push_back(quoted(fieldText(r, "Nok1")));
        f.push_back(padded(r, "PreDen", 2));
        f.push_back(padded(r, "PreMes", 2));
        f.push_back(padded(r, "PreGod", 4));
        f.push_back(quoted("WTD2003"));
        // The mark may be a logical field or a number, also as text; nonzero counts as set. Such a
        // record carries `moment` in the last position, the others an empty pair of quotes.
        const bool sent = r.has("fluve") && (r["fluve"].isLogical() ? r["fluve"].asLogical()
                                                                    : std::atof(fieldText(r, "fluve").c_str()) != 0);
        f.push_back(quoted(sent ? moment : std::string()));
        std::string line;
        for (std::size_t i = 0; i < f.size(); ++i)
            line += (i ? "," : "") + f[i];
        dat += line + crlf;
    }
    writeCp1251(target / "TmpData.dat", dat);
}

// Works in order: find the newest program in the template firm, accept an installation the firm
// already has, otherwise copy it and offer the data of 2003. TdDir is cleared on each path that
// returns false and set on each that returns true.
bool linkNotices(frame::ZFormc& z, bool ticked, const std::string& moment)
{
    frame::ZPbl& ob = *z.oOb;
    frame::Prompter& prompter = z.prompter();
    const fs::path firm = z.firmFolder;
    // Unticking asks nothing and deletes nothing; only the link is cleared.
    if (!ticked) {
        ob.TdDir.clear();
        return false;
    }
    const fs::path empty = frame::templateFirmOf(z);
    std::string source;
    // Years run from the current one down to 2003 and the first hit wins; within a year WTD goes
    // before TD. For CurGod 2007 with WTD2005 and TD2006 in the template the choice is TD2006. A
    // year before 2003 makes no pass and ends in the message below.
    for (int y = ob.CurGod; y >= 2003 && source.empty(); --y) {
        const std::string w = "WTD" + std::to_string(y), t = "TD" + std::to_string(y);
        if (has(empty, w + "\\Nkid.Dat"))
            source = w;
        else if (has(empty, t + "\\RTD.DBF"))
            source = t;
    }
    if (source.empty()) {
        prompter.message(std::string(MsgNoNotices1) + (empty / "").string() + "WTD" + std::to_string(ob.CurGod) +
                             "\\" + std::string(MsgNoNotices2),
                         Icon::Stop, TitleAttention);
        ob.TdDir.clear();
        return false;
    }
    // Tests for the prefix at position 0, which tells "WTD2005" from "TD2005"; a plain search for
    // "TD" would match both.
    const bool later = source.rfind("WTD", 0) == 0;
    // An installation the firm already has is linked as it stands. Copying again would overwrite
    // its data with the template's.
    if (has(firm, source + (later ? "\\NKID.DAT" : "\\RTD.DBF"))) {
        ob.TdDir = source + "\\";
        prompter.message(std::string(MsgNoticesThere1) + (firm / "").string() + ob.TdDir +
                             std::string(MsgNoticesThere2),
                         Icon::Question, TitleNotices);
        return true;
    }
    // This search has to run before the copy: afterwards the new folder itself would be found
    // first and the firm's earlier installation would be missed.
    std::string older;
    for (int y = ob.CurGod; y >= 2003 && older.empty(); --y) {
        const std::string w = "WTD" + std::to_string(y), t = "TD" + std::to_string(y);
        if (has(firm, w + "\\NKID.DAT"))
            older = w;
        else if (has(firm, t + "\\RTD.DBF"))
            older = t;
    }
    if (!copyProgramFolder(*paths::findFile(empty, source), firm / source)) {
        prompter.message(MsgCopyFailed, Icon::Stop, TitleAttention);
        ob.TdDir.clear();
        return false;
    }
    // The link is set before the carry-over is offered, so it stands whether the user accepts or
    // declines.
    ob.TdDir = source + "\\";
    prompter.message(MsgNoticesInstalled, Icon::Stop, TitleAttention);
    // Offered only if the firm's newest earlier installation is of 2003. With both WTD2004 and
    // TD2003 present `older` is "WTD2004" and no question is asked.
    if ((older == "WTD2003" || older == "TD2003") &&
        prompter.ask(MsgCarryOver, Answer::Yes, Icon::Exclamation, TitleAttention) == Answer::Yes) {
        const fs::path from = *paths::findFile(firm, older);
        // WTD2003 already keeps its data in these two files, so they are copied over the
        // template's; one that is missing is skipped. TD2003 keeps tables, which have to be
        // converted.
        if (older == "WTD2003") {
            for (const char* f : {"InitExe.ini", "TmpData.dat"})
                if (const auto p = paths::findFile(from, f))
                    fs::copy_file(*p, firm / source / p->filename(), fs::copy_options::overwrite_existing);
        } else {
            writeNoticeCarryOver(from, firm / source, ob.FirmGr, moment);
        }
        prompter.message(MsgCheckCarryOver, Icon::Information, TitleAttention);
    }
    return true;
}

// Checks in turn the link, the folder's main file and the configured command, each with its own
// message, and starts the program only when all three are there.
void startNotices(frame::ZFormc& z, const AgencyPrograms& programs)
{
    frame::ZPbl& ob = *z.oOb;
    frame::Prompter& prompter = z.prompter();
    if (text::trim(ob.TdDir).empty()) {
        prompter.message(MsgNoticesOff, Icon::Information, TitleAttention);
        return;
    }
    const std::optional<fs::path> folder = paths::findFile(z.firmFolder, ob.TdDir);
    // The kind of program is told by the main file found, not by the folder's name: NKID.DAT means
    // the later one, otherwise RTD.DBF is required.
    const bool later = folder && has(*folder, "NKID.DAT");
    if (!folder || (!later && !has(*folder, "RTD.DBF"))) {
        prompter.message(MsgNoMainFile, Icon::Information, TitleAttention);
        return;
    }
    const AgencyProgram p = later ? AgencyProgram::Contract : AgencyProgram::OldContract;
    if (!programs.present(p)) {
        prompter.message(MsgNoContract, Icon::Exclamation, TitleStrongSpaced);
        return;
    }
    // Only the later program is watched for replacement. If no stamp can be made, as when the
    // program file is not found, the start goes on without the comparison.
    if (later)
        if (const std::optional<std::string> stamp = programs.programStamp(p)) {
            const fs::path mark = *folder / ContractStamp;
            std::string stored;
            if (std::ifstream in(mark, std::ios::binary); in)
                stored.assign(std::istreambuf_iterator<char>(in), {});
            // A folder without a mark gives an empty `stored`, which differs from a real stamp, so
            // the first click there also announces and returns.
            if (stored != *stamp) {
                // Written before the message and the return, so the next click finds equal stamps
                // and starts the program. Without this the announcement would repeat at each
                // click.
                writeFileWhole(mark, *stamp);
                prompter.message(MsgContractUpdated, Icon::Exclamation, TitleStrongSpaced);
                return;
            }
        }
    // The older program is waited for, the later one is left running while the page goes on.
    const process::Result r = programs.start(p, *folder, !later);
    if (r.status == process::Result::Status::NotStarted)
        prompter.message(r.error, Icon::Exclamation, TitleStrongSpaced);
}

void startNoi(frame::ZFormc& z, const AgencyPrograms& programs, const std::function<void()>& benefitDialog)
{
    frame::ZPbl& ob = *z.oOb;
    frame::Prompter& prompter = z.prompter();
    if (ob.CurGod >= 2009) {
        // NoiPath acts here only as a switch: its text is not used as a path. The working folder
        // is NOI under the program folder, which is StartDir or, without oPath, the parent of the
        // firm's folder.
        if (!text::trim(ob.NoiPath).empty()) {
            const fs::path program = z.oPath ? z.oPath->StartDir : z.firmFolder.parent_path();
            if (!programs.present(AgencyProgram::NssiDesktop)) {
                prompter.message(MsgNoContract, Icon::Exclamation, TitleStrongSpaced);
                return;
            }
            const process::Result r = programs.start(AgencyProgram::NssiDesktop, program / "NOI", false);
            if (r.status == process::Result::Status::NotStarted)
                prompter.message(r.error, Icon::Exclamation, TitleStrongSpaced);
        } else if (benefitDialog) {
            benefitDialog();
        }
        return;
    }
    const std::string dir(text::trim(ob.NoiDir));
    // A blank NoiDir is caught before the lookup, because an empty relative path would not name a
    // program folder.
    const std::optional<fs::path> folder = dir.empty() ? std::nullopt : paths::findFile(z.firmFolder, dir);
    // Besides a blank or vanished folder, the new-data folder of the template firm counts as no
    // link, in upper or lower case, so the program is not started on the template.
    if (dir.empty() || text::toUpper(dir) == "..\\EMPTY\\NEWDATA\\" || !folder) {
        prompter.message(MsgNoNoi, Icon::Information, TitleAttention);
        return;
    }
    const process::Result r = programs.start(AgencyProgram::NoiDeclaration, *folder, true);
    if (r.status == process::Result::Status::NotStarted)
        prompter.message(MsgNoNoi, Icon::Information, TitleAttention);
}

std::vector<std::string> pastNoiYears(const fs::path& firm, std::string_view noiDir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Brings NoiDir to the form of a folder name, "ro2008\" to "RO2008", so that the linked year
    // can be recognised and left out below.
    std::string current = text::toUpper(text::trim(noiDir));
    while (!current.empty() && (current.back() == '\\' || current.back() == '/'))
        current.pop_back();
    // A firm folder that cannot be opened gives an empty list, since the error goes to ec.
    for (const auto& e : fs::directory_iterator(firm, ec)) {
        const std::string name = e.path().filename().string();
        // Accepts names of exactly six characters beginning with RO in either case. The last four
        // are not checked for digits, so a folder such as "ROabcd" would be listed too.
        if (!e.is_directory() || name.size() != 6 || text::toUpper(name.substr(0, 2)) != "RO")
            continue;
        if (text::toUpper(name) == current)
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> years;
    // Drops the two-letter prefix: "RO2007" is returned as "2007", the form in which startPastNoi
    // and dosErrorOffered expect the year.
    for (const std::string& n : names)
        years.push_back(n.substr(2));
    return years;
}

bool dosErrorOffered(const frame::ZFormc& z, const std::string& year)
{
    return has(frame::templateFirmOf(z), "RO" + year + "\\U_CMD1.BAT") && !has(z.firmFolder, "RO" + year + "\\U_CMD.BAT");
}

void startPastNoi(frame::ZFormc& z, const AgencyPrograms& programs, const std::string& year, bool dosError)
{
    const std::string folder = "RO" + year;
    const std::optional<fs::path> target = paths::findFile(z.firmFolder, folder);
    if (!target)
        return;
    // The batch file is copied before the start so that the program finds it in its folder; an
    // earlier U_CMD.BAT is overwritten. If the template has none for that year, the start goes on
    // without it.
    if (dosError || z.oOb->CurGod >= 2009)
        if (const auto batch = paths::findFile(frame::templateFirmOf(z), folder + "\\U_CMD1.BAT"))
            fs::copy_file(*batch, *target / "U_CMD.BAT", fs::copy_options::overwrite_existing);
    const process::Result r = programs.start(AgencyProgram::NoiDeclaration, *target, true);
    if (r.status == process::Result::Status::NotStarted)
        z.prompter().message(MsgNoNoi, Icon::Information, TitleAttention);
}

std::string activityPageUrl(const fs::path& programFolder)
{
    std::string site;
    // A settings file that cannot be read is treated like one without the key: the exception ends
    // here and the default site is used.
    try {
        site = std::string(text::trim(SettingsFile::read(programFolder / AgencySettingsFile).text("NapSite")));
    } catch (const std::exception&) {
    }
    if (site.empty())
        site = DefaultNapSite;
    // Closing slashes are removed because the page part added below begins with one; a site set
    // with "/" at its end would otherwise give "//page".
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site + "/page?id=429";
}

void openActivityPage(frame::ZFormc& z, const fs::path& programFolder, bool online)
{
    const std::string url = activityPageUrl(programFolder);
    // Offline the handler is not called at all, as the first condition ends the test. The message
    // then shows the same address for the user to open by hand.
    if (online && z.shell().openUrl(url).ok)
        return;
    z.prompter().message("Кодовете на икономическите дейности са на страницата на НАП: " + url,
                         Icon::Information, TitleAttention);
}

} // namespace kb::declarations
