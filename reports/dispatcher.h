#pragma once

// The report dispatcher of the reports page: the common head (output, kind,
// period, selected person, scope, the units to list, the report variables),
// the branch of the chosen kind, the output stage and the end that gives the
// main window back its tree and toolbar. Branches register by kind; a kind
// without a branch in this build says so.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/environment.h"
#include "data/record.h"

namespace kb::frame {
class ZFormc;
class ZPbl;
} // namespace kb::frame

namespace kb::reports {

inline constexpr std::string_view MsgNoData = "Няма въведени данни за разпечатване!";
inline constexpr std::string_view MsgNothingInLimits = "Няма данни в зададените ограничения!";
inline constexpr std::string_view MsgNoUnitMarked = "Няма маркирано звено!";

enum class Output { Print = 0, Spreadsheet = 1, Document = 2 };

struct OutputButtons {
    bool print = false, spreadsheet = false, document = false;
    friend bool operator==(const OutputButtons&, const OutputButtons&) = default;
};

// A report kind of the page: its button caption and its subject (cSubject).
struct KindInfo {
    int kind;
    const char* caption;
    const char* subject;
};
// The 37 kinds in order (kind 19's caption before 2007: "Помощи деца").
const std::vector<KindInfo>& reportKinds();

// The message for a kind this build has no branch for.
std::string notBuiltMessage(int kind);

// Which output buttons a kind enables in a year, with a spreadsheet program
// and a word processor registered or not.
OutputButtons outputButtons(int kind, int year, bool isEx, bool isW);

// The period text: "Март'2016г.".
std::string periodText(const frame::ZPbl& o);

// Kinds whose reports list units (wrzTree is built for them).
bool listsUnits(int kind);

// A unit key in the scope: it begins with the scope's key (the scope unit
// and every unit below it; the empty key is the whole firm). Keys compare
// without trailing blanks.
bool inScope(std::string_view unitKey, std::string_view scopeKey);

// The tree's marked node as the head reads it.
struct MarkedNode {
    std::string key;       // empty: none marked
    std::string text;
    bool hasChildren = false;
};

struct Scope {
    std::string cParSel; // the scope's unit key, trimmed; empty for the firm
    std::string cFilter; // the same as a quoted text literal, for layouts that show it
    std::string cZveno;  // the scope unit's name
};

// The scope of a run. `personSelected`: the node is a person's (its key is
// the personal number, 10 characters, then the unit key); `par` the unit
// key of the selection; `unitName` a unit's name from zTree.
Scope scopeOf(bool unitScope, const MarkedNode& node, bool personSelected, std::string_view par,
              const std::function<std::string(std::string_view key)>& unitName);

// The rows of zTree a unit-grouped report lists, in unit-key order (the
// firm's root, with its empty key, first). `personUnits`: the unit keys of
// wzPerson's rows.
data::Cursor buildWrzTree(const data::Cursor& zTree, const std::vector<std::string>& personUnits, bool unitScope,
                          bool sbor, std::string_view cParSel);

// One run of the dispatcher: the working values and the report variables
// (the latter also in `vars`, as the layouts read them by name).
struct ReportRun {
    Output nEx_Wd = Output::Print;
    int nSpr = 0;
    std::string cRep, cSubject, cMesec;
    bool lIzbor = true;
    bool lSbor = false, lSelZveno = false;
    Scope scope;
    std::string cEgn;
    data::Cursor wrzTree{"wrzTree", nullptr};
    expr::Computation vars;
    // The report cursor the branch built (wzFish, wzVed), for the output.
    std::shared_ptr<data::Cursor> cursor;
    // Further cursors the branch built for its layout and document (wrVidHon).
    std::vector<std::shared_ptr<data::Cursor>> cursors;
    // What the kind's dialog chose for the word-processor output: the
    // document variant, and the person chosen in it (a leaver), if any.
    std::string wordVariant, wordPerson;
};

// What the page and the main window do for the dispatcher.
class DispatcherHost {
public:
    virtual ~DispatcherHost() = default;
    virtual void enableTree(bool on) = 0;
    virtual void enableToolbar(bool on) = 0; // ChangeTool
    virtual MarkedNode markedNode() const = 0;
    // After the run: the tree's person again in wzPerson and the pay sheet.
    virtual void locatePerson() = 0;
};

class Dispatcher {
public:
    using Branch = std::function<void(ReportRun&)>;
    using OutputStage = std::function<void(ReportRun&)>;

    Dispatcher(frame::ZFormc& z, DispatcherHost& host) : m_z(z), m_host(host) {}

    void addBranch(int kind, Branch branch) { m_branches[kind] = std::move(branch); }
    void setOutputStage(Output output, OutputStage stage) { m_outputs[static_cast<int>(output)] = std::move(stage); }

    // Click of Command1..3 with the page's choices. `zTree` gives the unit
    // table when a kind lists units.
    void run(int kind, Output output, bool unitScope, bool sbor, const std::function<data::Cursor()>& zTree);

    // The last run, for tests and for the page.
    const ReportRun* lastRun() const { return m_last ? &*m_last : nullptr; }

private:
    frame::ZFormc& m_z;
    DispatcherHost& m_host;
    std::map<int, Branch> m_branches;
    std::map<int, OutputStage> m_outputs;
    std::optional<ReportRun> m_last;
};

} // namespace kb::reports
