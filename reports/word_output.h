#pragma once

// The word-processor output of the reports page: the layout name the kind's
// branch chose picks the document's template, section and person folder;
// the word engine makes it, and the stage adds what the placeholders cannot
// express.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::report {
class DocInputs;
class WordEngine;
} // namespace kb::report

namespace kb::reports {

struct ReportRun;

inline constexpr std::string_view MsgNoVariant = "Не сте избрали вид на документа! Опитайте отново.";
inline constexpr std::string_view MsgNoDocumentPerson = "Няма избрано лице!";
inline constexpr std::string_view MsgNoPersonData = "Няма данни за избрано лице!";

// One row of the document table.
struct WordDocument {
    std::string prefix;  // the template's prefix; the variant follows it
    std::string section; // of OpisWd
    std::string words;   // in the completion message
    std::string skip = "Всички,";
    bool variantRequired = false;
    bool standardOnly = false; // the variant chosen is not used
};
// What the certificates' rows read besides the layout name.
struct WordFacts {
    int issueYear = 0;               // the tax certificate's issue date's year
    bool finalRecalculation = false; // the layout's name has a second I
    bool monthlyForm = false;        // kind 29's monthly certificate in 2012 to 2014
};
// The first row whose layout match holds for `cRep`; nothing for a layout
// without a document (the tax certificates of 2007 and earlier, the
// civil-contract accounts of years without a template).
std::optional<WordDocument> wordDocumentFor(std::string_view cRep, const WordFacts& facts = {});

// The entries of the variant list a kind's dialog offers for the document
// of the layout `cRep`: the variants of the prefix the document is then made
// from; empty when the layout makes no document.
std::vector<std::string> wordVariants(const std::filesystem::path& firm, std::string_view cRep,
                                      const WordFacts& facts = {});

// What the kind's dialog chose for the document.
struct WordRequest {
    std::string variant; // the entry shown in the variant list; empty: none chosen
    Date date;           // the document date; today when empty
    WordFacts facts;
    std::string egn;     // the person folder when the report cursor does not name it (cDeklEgn)
    int nVidBel = 1;     // the tax certificate's variant
    Date accountDate;    // the civil-contract account's date (GrSkaD)
    // Further cursors the template's expressions read (wzGD3M, wzVedI ...), at their first row.
    std::vector<std::shared_ptr<data::Cursor>> cursors;
};

// Makes the document of the run; the completion message, or empty when none
// was made (a refusal has been shown). The person folder is zkEgn of wzVed.
std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, report::WordEngine& engine, report::DocInputs* ovid,
                             const WordRequest& request);

} // namespace kb::reports
