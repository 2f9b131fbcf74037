/*
 * Fills word-processor templates with payroll data and saves them in the firm's folders. Exec_Doc
 * drives the work: WordOpen settles the target name with the user and finds the template,
 * WordChKod replaces the placeholders, and the document is saved and kept open for a later save().
 * WordOpen hands its second result, the template's path, over in m_source, so it must succeed
 * before the template is opened. DocInputs gives expressions access to values entered by the user,
 * while WAddCombo and WFileName list a template's variants and turn a choice back into a file
 * name.
 */
#include "report/word_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::report {

namespace {

std::string upper(std::string_view s)
{
    return text::toUpper(std::string(s));
}

bool endsWithNoCase(std::string_view name, std::string_view ext)
{
    return name.size() >= ext.size() && upper(name.substr(name.size() - ext.size())) == upper(ext);
}

// A name from data, made one safe file-name component.
std::string component(std::string_view name)
{
    // An empty result is refused, since it would leave only an extension or the parent folder as
    // the path.
    const std::string c = paths::sanitizeComponent(name);
    if (c.empty())
        throw paths::PathError("Невалидно име на документ: \"" + std::string(name) + "\"");
    return c;
}

// Seconds since local midnight, normally 0 to 86399.
int secondsNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// The files whose presence says the document is open: Word's owner file
// "~$" + the name without its first two characters, and LibreOffice's lock.
bool documentInUse(const std::filesystem::path& doc)
{
    // For "contract.docx" the names looked for are "~$ntract.docx" and ".~lock.contract.docx#".
    // Only presence counts, so a lock file left behind by a crash also makes the document count as
    // open.
    const std::string name = doc.filename().string();
    const std::filesystem::path folder = doc.parent_path();
    const std::string owner = "~$" + text::substr(name, 2);
    return paths::findFile(folder, owner).has_value() || paths::findFile(folder, ".~lock." + name + "#").has_value();
}

} // namespace

void DocInputs::set(std::string_view control, data::Value value)
{
    const std::string key = expr::foldName(control);
    const bool known = m_values.count(key) > 0;
    m_values[key] = std::move(value);
    // The member is added once per name; a second set changes only the value.
    if (known)
        return;
    expr::Member m;
    m.name = std::string(control);
    // Captures the key and reads the map at evaluation time, so an expression sees the latest
    // value. The object bound to the expression must really be a DocInputs, as the cast is
    // unchecked.
    m.get = [key](const void* self) { return static_cast<const DocInputs*>(self)->m_values.at(key); };
    expr::Members::add(std::move(m));
}

const data::Value& DocInputs::get(std::string_view control) const
{
    // Static so that a reference can be returned for an unknown control too.
    static const data::Value none;
    const auto it = m_values.find(expr::foldName(control));
    return it == m_values.end() ? none : it->second;
}

// The inverse of WAddCombo's entries: with cV "dog", the variant "_2" gives "dog_2", while a blank
// or standard one gives "dog". The standard variant is compared by its beginning, so trailing
// blanks do no harm.
std::string WFileName(std::string_view cF, std::string_view cV)
{
    if (text::trim(cF).empty() || std::string_view(cF).substr(0, StandardVariant.size()) == StandardVariant)
        return std::string(cV);
    return std::string(cV) + std::string(cF);
}

// nInt is the whole width, with point and decimals: 1234.5 with 10 and 2 gives three blanks and
// "1234.50". Only an exact zero comes out blank, or empty when trimmed; 0.001 still prints as
// "0.00".
std::string NumToStr(double nNum, int nInt, int nDec, bool lTrm)
{
    if (nNum == 0)
        return lTrm ? std::string() : std::string(static_cast<std::size_t>(nInt), ' ');
    char buf[64];
    // Rounded first, because printf alone would turn an exact tie such as 0.125 into 0.12.
    std::snprintf(buf, sizeof buf, "%*.*f", nInt, nDec, roundHalfAway(nNum, nDec));
    std::string s = buf;
    if (lTrm)
        s = std::string(text::trimLeft(s));
    return s;
}

VariantList WAddCombo(const std::filesystem::path& firm, std::string_view cFile, int nI)
{
    const std::string prefix(cFile);
    // The firm's own template switches the whole search to its folder: variants from the two
    // folders are never mixed.
    const bool own = paths::findFile(firm, prefix + std::string(DocExtension)).has_value();
    const std::filesystem::path folder = own ? firm : paths::resolve(firm, TemplateFolder);
    std::vector<std::string> names;
    for (const auto& p : paths::glob(folder, prefix + "*" + std::string(DocExtension)))
        if (std::filesystem::is_regular_file(p))
            names.push_back(p.filename().string());
    VariantList v;
    if (names.size() > 1) {
        v.visible = true;
        for (const std::string& n : names) {
            // The prefix is cut by characters, not bytes, as names may be Cyrillic. From
            // "dog_2.docx" the variant "_2" remains; nothing remaining means the standard one.
            const std::string rest = text::substr(n, text::width(prefix));
            const std::string variant = rest.substr(0, rest.size() - DocExtension.size());
            v.entries.push_back(variant.empty() ? std::string(StandardVariant) : variant);
        }
    } else {
        v.entries.push_back(std::string(StandardVariant));
    }
    // nI counts from 1, and one past the end falls back to the first entry: 5 of 3 selects 1. Zero
    // or less leaves selected untouched.
    if (nI > 0)
        v.selected = nI <= v.count() ? nI : 1;
    return v;
}

// Drops everything up to and including the first "..\", so "ZapWord\..\NOI\a.docx" is shown as
// "NOI\a.docx".
std::string shownPath(std::string_view path)
{
    const std::size_t at = path.find("..\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 3));
}

WordEngine::WordEngine(frame::ZFormc& z) : m_z(z), m_clock(secondsNow) {}
WordEngine::~WordEngine() = default;

// Returns the target path relative to the firm folder, with backslashes, or an empty string when
// the user gives up, the document is in use or the template is missing. The target folder is
// created before any of these is known.
std::string WordEngine::WordOpen(std::string_view cFile, std::string_view cEgn, const Date& dDate)
{
    frame::Prompter& prompter = m_z.prompter();
    const std::string file = component(cFile);
    // A person's folder, or a folder the caller names relative to ZapWord
    // ("..\NOI" for the benefit documents); either stays inside the firm folder.
    const std::string_view given = text::trim(cEgn);
    const bool callerFolder = given.find('\\') != std::string_view::npos;
    const std::string folderText = "ZapWord\\" + (callerFolder ? std::string(given) : component(given));
    const std::filesystem::path folder = paths::makeFolders(m_z.firmFolder, folderText, paths::Bound::Inside);
    const std::string dated = file + "_" + dDate.toDtos();
    std::string relative = folderText + "\\" + dated + std::string(DocExtension);
    // Giving up is only noted here, so a missing template is still reported before the return.
    bool give = false;
    if (std::filesystem::exists(folder / (dated + std::string(DocExtension)))) {
        if (documentInUse(folder / (dated + std::string(DocExtension)))) {
            prompter.message(MsgDocumentInUse, frame::Icon::Stop);
            give = true;
        } else if (prompter.ask("Документът " + shownPath(relative) + " вече е създаден. Желаете ли да го припокриете?",
                                frame::Answer::No) == frame::Answer::No) {
            // The suffix comes from the time of day: 10:15:30 is second 36930 and gives
            // "_3693000". The largest product, 8639900, stays below the modulus.
            if (prompter.ask(MsgAskUniqueName, frame::Answer::No) == frame::Answer::Yes)
                relative = folderText + "\\" + dated + "_" + std::to_string(m_clock() * 100 % 10000000) +
                           std::string(DocExtension);
            else
                give = true;
        }
    }
    // The firm's own template comes before the one in the common template folder.
    std::optional<std::filesystem::path> source = paths::findFile(m_z.firmFolder, file + std::string(DocExtension));
    if (!source)
        source = paths::findFile(paths::resolve(m_z.firmFolder, TemplateFolder), file + std::string(DocExtension));
    if (!source) {
        const std::filesystem::path shown = paths::resolve(m_z.firmFolder, TemplateFolder).lexically_normal();
        prompter.message("Липсва макетен файл " + file + std::string(DocExtension) + " в папка " + shown.string(),
                         frame::Icon::Stop);
        return {};
    }
    if (give)
        return {};
    m_source = *source;
    return relative;
}

void WordEngine::WordChKod(docx::Document& doc, std::string_view cVid, const WordContext& ctx, std::string_view cBez)
{
    frame::ExpressionHost& host = frame::expressions(m_z);
    expr::Environment env = host.environment(ctx.vars);
    if (ctx.ovid)
        env.bindObject("ovid", ctx.ovid);
    for (const auto& [name, cursor] : ctx.cursors)
        env.bindCursor(name, cursor);
    // An empty cursor declared outside the try block, so that the rows read inside it remain
    // usable afterwards.
    data::Cursor rows("OpisWd", nullptr);
    try {
        auto t = data::openTable(paths::resolve(m_z.firmFolder, "..\\Empty\\NewData"), "OpisWd");
        rows = data::readCursor(t, "OpisWd");
    } catch (const std::exception&) {
        return; // without the code table every placeholder stays as it is
    }
    const std::string skip(cBez);
    for (const std::string section : {std::string(cVid), std::string("SPRAVKI"), std::string("GLOBAL")}) {
        // Each name in cBez needs its comma: "SPRAVKI,GLOBAL," skips both sections, but without
        // the last comma GLOBAL is still applied.
        if (skip.find(section + ",") != std::string::npos)
            continue;
        for (const data::Record& row : rows) {
            // The stored code keeps its trailing blanks: a row belongs to the
            // section when the two agree over the shorter length.
            const std::string code = frame::textOf(row, "sprkod");
            // "GLOBAL" and a stored "GLOBAL  " agree over 6 characters. A shorter code such as
            // "GLOB" matches as well, and an empty code or section matches everything.
            const std::size_t n = std::min(code.size(), section.size());
            if (code.substr(0, n) != section.substr(0, n))
                continue;
            const std::string key = "~" + std::string(text::trim(frame::textOf(row, "wdkod"))) + "~";
            const std::string expression(text::trim(frame::textOf(row, "zpobj")));
            data::Value v;
            try {
                v = host.evaluator().evaluate(expression, env);
            } catch (const std::exception&) {
                continue; // errhand_Exp: the placeholder stays visible
            }
            std::string value;
            // A null value empties the placeholder, unlike a failed expression, which leaves it in
            // the text.
            if (v.isNull())
                value.clear();
            else if (v.isText())
                value = v.asText();
            else if (v.isDate())
                value = v.asDate().toText();
            else if (v.isLogical())
                value = v.asLogical() ? "Да" : "Не";
            else if (v.isNumber()) {
                // Whole numbers lose their decimals: 1250 gives "1250" and 1250.5 gives "1250.50".
                // Zero takes the integer branch and prints "0", where NumToStr would give nothing.
                // The limit keeps the cast within long long.
                const double d = v.asNumber();
                value = d == std::floor(d) && std::fabs(d) < 1e15 ? std::to_string(static_cast<long long>(d))
                                                                    : NumToStr(d, 20, 2, true);
            }
            doc.replace(key, value);
        }
    }
}

std::string WordEngine::Exec_Doc(std::string_view cFile, std::string_view cEgn, const Date& dDat,
                                 std::string_view cFilter, const WordContext& ctx, std::string_view cVidDoc,
                                 std::string_view cBez)
{
    // Drops the previous document first, so that after a refusal save() has nothing old to write.
    close();
    const std::string path = WordOpen(cFile, cEgn, dDat);
    if (path.empty())
        return {};
    // The template is only read; the filled copy goes to m_path, which save() uses again.
    m_doc.emplace(docx::Document::open(m_source));
    m_path = paths::resolve(m_z.firmFolder, path, paths::Bound::Inside);
    WordChKod(*m_doc, cFilter, ctx, cBez);
    m_doc->save(m_path);
    return "Файла с " + std::string(cVidDoc) + " бе създаден в папка с име - " + shownPath(path) +
           ". Потвърдете за преглед и корекции.";
}

void WordEngine::save()
{
    if (m_doc)
        m_doc->save(m_path);
}

void WordEngine::close()
{
    // m_path keeps its value, but save() does not use it while m_doc is empty.
    m_doc.reset();
}

} // namespace kb::report
