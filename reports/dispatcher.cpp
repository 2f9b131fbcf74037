/*
 * Runs a report of a given kind from the request to its output. The run method fills a fresh
 * ReportRun with variables, scope and, for kinds that list units, a filtered unit tree, then calls
 * the branch registered for the kind. The branch reports back through the same object: a non-empty
 * cRep selects the output stage, and otherwise lIzbor decides whether the user is told that
 * nothing was found. The host's tree and toolbar are disabled during the work and enabled again
 * afterwards, also when a standard exception is caught. The free functions hold the rules for
 * kinds, buttons and scopes.
 */
#include "reports/dispatcher.h"

#include <algorithm>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "frame/record_text.h"
#include "platform/text.h"

namespace kb::reports {

namespace {

bool oneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string quoteText(std::string_view key)
{
    return "\"" + std::string(key) + "\"";
}

} // namespace

const std::vector<KindInfo>& reportKinds()
{
    // Position in the list must equal the kind number minus one, because notBuiltMessage indexes
    // it directly. A new kind goes at the end with the next number.
    static const std::vector<KindInfo> kinds = {
        {1, "фишове", "Фишове"},
        {2, "фишове", "Годишен фиш"},
        {3, "фишове", "Фиш за период"},
        {4, "сл. бележка", "Служебна бележка"},
        {5, "Удостоверение", "Удостоверение за болнични"},
        {6, "авансова", "Авансова ведомост"},
        {7, "заплати", "Ведомост заплати"},
        {8, "Соц. осигуряване", "Ведомост за социално осигуряване"},
        {9, "за месеца", "Разплащателни пера за месеца"},
        {10, "разплащателни пера", "Разплащателни пера за избран период"},
        {11, "болнични", "Болнични"},
        {12, "отпуски", "Плагени отпуски"},
        {13, "рекапитулация по звена", "Месечни рекапитулации"},
        {14, "рекапитулации", "Рекапитулации за избран период"},
        {15, "по категории", "Месечни рекапитулации"},
        {16, "по пол", "Месечни рекапитулации"},
        {17, "Банкова декларация", "Декларация за преведени осигуравки"},
        {18, "Здравно осигуряване", "Ведомост за здравно осигуряване"},
        {19, "Форма 76", "Присъствена форма"},
        {20, "служебна бележка", "Служебна бележка"},
        {21, "сметка излатени суми", "Сметка за изплатени суми"},
        {22, "Трудов договор", "Трудов договор"},
        {23, "Доп. споразумение", "Допълнително споразумение"},
        {24, "Заповед прекратяване", "Заповед за прекратяване"},
        {25, "Заповед за отпуск", "Заповед за отпуск"},
        {26, "служебна бел. детски", "Служебна бележка"},
        {27, "сл.бележка-граждански", "Служебна бележка"},
        {28, "Списъчен състав", "Списъчен състав"},
        {29, "Служебна бележка", "Служебна бележка"},
        {30, "Граждански договор", "Граждански договор"},
        {31, "Справка-декларация", "Служебна бележка"},
        {32, "Хронология гражд. дог.", "Хронология на граждански договори"},
        {33, "Декларация ГВРС", "Декларация ГВРС"},
        {34, "Годишна статистика", ""},
        {35, "Декларация образец 6", "Декларация образец 6"},
        {36, "служебна бел. банки", "Служебна бележка"},
        {37, "Промени в НКПД 2011", "НКПД"},
    };
    return kinds;
}

// In the words of the monthly operations that are not built.
std::string notBuiltMessage(int kind)
{
    const auto& kinds = reportKinds();
    // The range test comes before the indexing, so an unknown number is harmless. An empty subject
    // falls back to the number, so kind 34 reads "Справка 34".
    const std::string name = kind >= 1 && kind <= static_cast<int>(kinds.size()) && kinds[kind - 1].subject[0]
                                 ? kinds[kind - 1].subject
                                 : "Справка " + std::to_string(kind);
    return name + ": операцията още не е включена в тази версия на програмата. Нищо не е променено.";
}

OutputButtons outputButtons(int kind, int year, bool isEx, bool isW)
{
    OutputButtons b;
    b.print = kind != 34;
    b.spreadsheet = isEx && oneOf(kind, {7, 12, 19, 28, 34});
    // Two kinds gain document output by year: kind 29 from 2012 and kind 27 from 2013. Both also
    // need isW.
    b.document = isW && (oneOf(kind, {4, 21, 22, 23, 24, 25, 26, 30, 31, 33, 36}) || (kind == 29 && year > 2011) ||
                         (kind == 27 && year > 2012));
    return b;
}

std::string periodText(const frame::ZPbl& o)
{
    // A month outside 1 to 12 gives an empty name instead of indexing outside Mesec; for 2024 the
    // text is then "'2024г.".
    const std::string month = o.CurMes >= 1 && o.CurMes <= 12 ? o.Mesec[o.CurMes - 1] : std::string();
    return std::string(text::trim(month)) + "'" + std::to_string(o.CurGod) + "г.";
}

bool listsUnits(int kind)
{
    return oneOf(kind, {6, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19, 28, 32});
}

bool inScope(std::string_view unitKey, std::string_view scopeKey)
{
    // A unit is in scope when its key starts with the scope key, so "0102" lies in "01" but "01"
    // does not lie in "0102". An empty scope takes in every unit. Trailing blanks are cut first,
    // since padding would spoil the prefix test.
    const std::string_view u = text::trimRight(unitKey), s = text::trimRight(scopeKey);
    return u.substr(0, s.size()) == s;
}

Scope scopeOf(bool unitScope, const MarkedNode& node, bool personSelected, std::string_view par,
              const std::function<std::string(std::string_view key)>& unitName)
{
    Scope s;
    // The filter is text with its own quotation marks, so the whole firm is a pair of quotes and
    // not an empty string.
    s.cFilter = quoteText("");
    if (!unitScope)
        return s;
    const std::string key(text::trim(node.key));
    // With a person selected, the first 10 characters of the node key are dropped and the rest is
    // the selection; a key of 10 characters or fewer gives an empty one. Otherwise the whole key
    // is the selection.
    s.cParSel = personSelected ? std::string(text::trim(key.size() > 10 ? key.substr(10) : std::string()))
                               : key;
    // A node with children is itself the unit. For a node without children the unit comes from
    // par, and its name has to be looked up because the node's text is not used.
    if (node.hasChildren) {
        s.cFilter = quoteText(key);
        s.cZveno = node.text;
    } else {
        const std::string unit(text::trim(par));
        s.cFilter = quoteText(unit);
        s.cZveno = unitName ? unitName(unit) : std::string();
    }
    return s;
}

// Chooses tree rows by the two flags. With people in units "0101" and "02" and tree keys "01",
// "0101", "02" and "03", the whole firm with sbor keeps the first three. Scope "01" keeps "01" and
// "0101" with sbor, and "01" alone without it. "03" is dropped in these cases because nobody
// belongs to it or below it.
data::Cursor buildWrzTree(const data::Cursor& zTree, const std::vector<std::string>& personUnits, bool unitScope,
                          bool sbor, std::string_view cParSel)
{
    data::Cursor out("wrzTree", zTree.fieldsPtr());
    auto keyOf = [](const data::Record& r) { return std::string(text::trim(frame::textOf(r, "ztKey"))); };
    auto hasPerson = [&](const std::string& key) {
        return std::any_of(personUnits.begin(), personUnits.end(),
                           [&](const std::string& u) { return inScope(u, key); });
    };
    // Pointers avoid copying rows before sorting; they stay valid because zTree is not changed
    // here.
    std::vector<const data::Record*> rows;
    for (const data::Record& r : zTree) {
        const std::string key = keyOf(r);
        bool take = false;
        // The whole firm without sbor needs just the root, recognised by an empty key and an empty
        // parent; this case does not test for people.
        if (!unitScope && !sbor)
            take = key.empty() && text::trim(frame::textOf(r, "ztParent")).empty();
        else if (!unitScope)
            take = hasPerson(key);
        else if (!sbor)
            take = key == text::trim(cParSel) && hasPerson(key);
        else
            take = inScope(key, cParSel) && hasPerson(key);
        if (take)
            rows.push_back(&r);
    }
    // A key sorts before longer keys that begin with it, so units precede their subunits. Rows
    // with equal keys keep their tree order.
    std::stable_sort(rows.begin(), rows.end(), [&](const data::Record* a, const data::Record* b) { return keyOf(*a) < keyOf(*b); });
    for (const data::Record* r : rows)
        out.append(*r);
    return out;
}

void Dispatcher::run(int kind, Output output, bool unitScope, bool sbor, const std::function<data::Cursor()>& zTree)
{
    frame::Prompter& prompter = m_z.prompter();
    const frame::ZPbl* o = m_z.oOb.get();
    // A new object replaces the previous run even when there is no data, so results of an earlier
    // report cannot leak into this one.
    m_last.emplace();
    ReportRun& r = *m_last;
    r.vars.set("nVidBel", 1.0);
    r.vars.set("lPrintCompDate", o && o->PrnTD == 1);
    r.vars.set("lAutoMl", o && o->AutoMl == 1);
    // This return comes before the toolbar and tree are disabled, so there is nothing to restore.
    if (!m_z.wzPerson || m_z.wzPerson->empty()) {
        prompter.message(MsgNoData, frame::Icon::Stop);
        return;
    }
    m_host.enableToolbar(false);
    m_host.enableTree(false);
    try {
        r.nEx_Wd = output;
        // These variables get neutral values before the branch runs, so one that a branch does not
        // set still exists with the expected type.
        for (const char* t : {"cRN", "cRU", "cRStr", "cPerN", "cPerU"})
            r.vars.set(t, std::string());
        for (const char* n : {"nDni", "nSuma", "nBol", "nBolM", "nBezr"})
            r.vars.set(n, 0.0);
        r.vars.set("lSlBlMs", false);
        r.cMesec = o ? periodText(*o) : std::string();
        r.vars.set("cMesec", r.cMesec);
        r.nSpr = kind;
        const int year = o ? o->CurGod : 0;
        // For 2012 to 2014 kind 29 runs as kind 4, with lSlBlMs marking the difference. From here
        // on r.nSpr is the effective kind: the unit list, the branch and the messages follow it,
        // not the requested number.
        if (kind == 29 && year >= 2012 && year <= 2014) {
            r.nSpr = 4;
            r.vars.set("lSlBlMs", true);
        }
        r.vars.set("nSpr", static_cast<double>(r.nSpr));
        r.cEgn = std::string(text::trim(m_z.Egn));
        r.vars.set("cEgn", r.cEgn);
        r.lSbor = sbor;
        r.lSelZveno = unitScope;
        const bool personSelected = !r.cEgn.empty();
        std::function<std::string(std::string_view)> unitName;
        std::optional<data::Cursor> tree;
        // The tree is requested on first use and then kept, so zTree is called at most once in a
        // run, and not at all if neither a unit name nor a unit list is needed. A missing callback
        // gives an empty tree.
        auto treeRows = [&]() -> const data::Cursor& {
            if (!tree)
                tree = zTree ? zTree() : data::Cursor("zTree", nullptr);
            return *tree;
        };
        unitName = [&](std::string_view key) {
            for (const data::Record& row : treeRows())
                if (text::trim(frame::textOf(row, "ztKey")) == key)
                    return std::string(text::trim(frame::textOf(row, "ztText")));
            return std::string();
        };
        // The scope must be ready before the unit tree is built, because its cParSel limits the
        // rows taken.
        r.scope = scopeOf(unitScope, m_host.markedNode(), personSelected, m_z.Par, unitName);
        if (listsUnits(r.nSpr)) {
            std::vector<std::string> units;
            // A unit is collected for each person row, repeats included; buildWrzTree just asks
            // whether a match exists.
            for (const data::Record& p : *m_z.wzPerson)
                units.push_back(frame::textOf(p, "zpParent"));
            r.wrzTree = buildWrzTree(treeRows(), units, unitScope, sbor, r.scope.cParSel);
        }
        r.cSubject.clear();

        const auto branch = m_branches.find(r.nSpr);
        if (branch == m_branches.end()) {
            prompter.message(notBuiltMessage(r.nSpr), frame::Icon::Information);
            // The user has already been told, so the message about finding nothing is suppressed.
            r.lIzbor = false;
        } else {
            branch->second(r);
        }
        if (!r.cRep.empty()) {
            // The stage is looked up after the branch has run, so a branch that changes nEx_Wd
            // redirects the output. If no stage is registered for that output, nothing further
            // happens.
            const auto stage = m_outputs.find(static_cast<int>(r.nEx_Wd));
            if (stage != m_outputs.end())
                stage->second(r);
        } else if (r.lIzbor) {
            prompter.message(MsgNothingInLimits, frame::Icon::Stop);
        }
    } catch (const std::exception& e) {
        // An exception from a branch or output stage becomes a message, and control continues to
        // the lines that enable the host again.
        prompter.message(e.what(), frame::Icon::Stop);
    }
    m_host.enableTree(true);
    // The person is located after the tree has been enabled again, on success and after a caught
    // exception alike.
    m_host.locatePerson();
    m_host.enableToolbar(true);
}

} // namespace kb::reports
