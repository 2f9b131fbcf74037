#pragma once

// The word-processor output of the reports page: the layout name the kind's
// branch chose picks the document's template, section and person folder;
// the word engine makes it, and the stage adds what the placeholders cannot
// express.

#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

class DocInputs;
class WordEngine;
struct ReportRun;

inline constexpr std::string_view MsgNoVariant = "Не сте избрали вид на документа! Опитайте отново.";

// One row of the document table.
struct WordDocument {
    std::string prefix;  // the template's prefix; the variant follows it
    std::string section; // of OpisWd
    std::string words;   // in the completion message
    std::string skip = "Всички,";
    bool variantRequired = false;
};
// The first row whose layout match holds for `cRep`; nothing for a layout
// without a document.
std::optional<WordDocument> wordDocumentFor(std::string_view cRep);

// What the kind's dialog chose for the document.
struct WordRequest {
    std::string variant; // the entry shown in the variant list; empty: none chosen
    Date date;           // the document date; today when empty
};

// Makes the document of the run; the completion message, or empty when none
// was made (a refusal has been shown). The person folder is zkEgn of wzVed.
std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, WordEngine& engine, DocInputs* ovid,
                             const WordRequest& request);

} // namespace kb::reports
