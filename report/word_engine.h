#pragma once

// The word engine: a document template of the firm or of the program's
// template folder copied into the person's folder ZapWord\<EGN>\ under a
// dated name, its ~CODE~ placeholders replaced by the values of the stored
// expressions of the code table OpisWd, and saved. Also the variant lists
// of the document dialogs and the income table of the income certificates.
//
// The open document is the engine's "instance": the caller fills what the
// placeholders cannot express (tables, check boxes, headers) through
// document(), then save(); the desktop opens the saved file afterwards.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/environment.h"
#include "data/expr/object.h"
#include "data/record.h"
#include "platform/date.h"
#include "personnel/document_forms.h"
#include "platform/docx.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::report {

inline constexpr std::string_view StandardVariant = "Стандартен";
inline constexpr std::string_view TemplateFolder = "..\\Empty\\NewData\\WordDoc";
inline constexpr std::string_view DocExtension = ".docx";
inline constexpr std::string_view MsgDocumentInUse =
    "Някой друг потребител работи в момента с документа, който искате да създадете. Отстранете проблема и "
    "иопитайте пак.";
inline constexpr std::string_view MsgAskUniqueName = "Въпреки това желаете ли да го създам с уникално име?";

// The inputs of a document dialog as expressions read them (`ovid`): one
// value per control name ("Text1", "Combo5"), read-only.
class DocInputs final : private expr::Members, public expr::Object {
public:
    DocInputs() : expr::Object(static_cast<const expr::Members&>(*this), this) {}
    void set(std::string_view control, data::Value value);
    const data::Value& get(std::string_view control) const;

private:
    std::map<std::string, data::Value> m_values; // folded names
};

// The template name of the chosen variant: the prefix alone for the
// standard entry or no entry, else the prefix and the variant.
std::string WFileName(std::string_view cF, std::string_view cV);

// A number right-aligned in nInt characters with nDec decimals, the leading
// blanks removed with lTrm; zero gives the empty text (or nInt blanks).
std::string NumToStr(double nNum, int nInt, int nDec, bool lTrm);

// The variant list of a document dialog (WAddCombo): its entries, the
// entry selected (1-based, 0 none) and whether the list is shown.
using personnel::VariantList;
// `firm` the firm folder; the variants come from the firm folder when it
// keeps the standard template itself, else from the template folder.
VariantList WAddCombo(const std::filesystem::path& firm, std::string_view cFile, int nI);

// What the engine reads besides the shared context.
struct WordContext {
    expr::Computation* vars = nullptr; // the document variables of the run
    // Named cursors at their current row (wzVed ...).
    std::vector<std::pair<std::string, const expr::FieldSource*>> cursors;
    DocInputs* ovid = nullptr;
};

class WordEngine {
public:
    explicit WordEngine(frame::ZFormc& z);
    ~WordEngine();

    // The seconds since midnight for the unique name (tests fix it).
    void setClock(std::function<int()> secondsSinceMidnight) { m_clock = std::move(secondsSinceMidnight); }

    // The relative path of the new document ("ZapWord\<EGN>\<name>_<date>.docx"),
    // or empty when none is to be made (the user has been told why).
    std::string WordOpen(std::string_view cFile, std::string_view cEgn, const Date& dDate);

    // Makes one document; the completion message, or empty when none was made.
    std::string Exec_Doc(std::string_view cFile, std::string_view cEgn, const Date& dDat, std::string_view cFilter,
                         const WordContext& ctx, std::string_view cVidDoc, std::string_view cBez = "Всички,");

    // The placeholders of `doc` by the sections cVid, "SPRAVKI", "GLOBAL",
    // leaving out each whose name and a comma stand in cBez.
    void WordChKod(docx::Document& doc, std::string_view cVid, const WordContext& ctx, std::string_view cBez);

    // The open document after Exec_Doc made one.
    docx::Document* document() { return m_doc ? &*m_doc : nullptr; }
    const std::filesystem::path& documentPath() const { return m_path; }
    // Saves the open document again after the caller's changes.
    void save();
    // Closes the instance without saving more.
    void close();

private:
    frame::ZFormc& m_z;
    std::function<int()> m_clock;
    std::optional<docx::Document> m_doc;
    std::filesystem::path m_path;   // the document made
    std::filesystem::path m_source; // its template, found by WordOpen
};

// The path as the messages show it: from after its first "..\" when it has one.
std::string shownPath(std::string_view path);

} // namespace kb::report
