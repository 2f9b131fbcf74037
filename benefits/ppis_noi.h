#pragma once

// The run of the benefit text files for the insurance institute without its
// window: the pending set with its persons and appendices, the version mark,
// the counts per kind, the two files POPP and POPO written as a pair, and
// the marking of the pending documents as handed over.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "benefits/popp.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::benefits {

// The text trimmed, then cut or padded with blanks on the right to n.
std::string fSpaceR(std::string_view text, std::size_t n);
// The size of the file in bytes; 0 when it cannot be read.
std::uintmax_t FileSize(const std::filesystem::path& file);
// Names, capacity and offices without the signs and Latin letters the
// institute's files refuse (digits, blanks, hyphens, full stops and Cyrillic
// letters but І stay), trimmed.
std::string removalSet(std::string_view text);

// The pending documents whose person is in zKadri, ordered by VDoc, then
// DDoc; with e15 one row per appendix of a sick leave.
std::vector<PopoRow> pendingSet(const frame::ZFormc& z, bool e15);

// "2015" or empty, by the start dates of the pending documents.
std::string eBol(const std::vector<PopoRow>& rows, int periodYear);

// Main documents and attached documents per kind 1..6, one per document.
struct KindCounts {
    std::array<int, 6> documents{}, attached{};
};
KindCounts countKinds(const std::vector<PopoRow>& rows);

struct TextFiles {
    std::filesystem::path header, detail;
};
// The day's file names under NOI\ of the firm folder; NoiFileError for a
// Bulstat that is not 9, 10 or 13 digits.
TextFiles textFileNames(const frame::ZFormc& z, std::string_view mark, const Date& today);

// Writes the pair: each under a temporary name, renamed when both are whole.
// NoiFileError naming the file that failed (nothing is left of the pair);
// under e15 a pending sick leave without an appendix row stops the run,
// naming the person and the sheet.
void writeTextFiles(const TextFiles& files, const PoppHeader& header, const std::vector<PopoRow>& rows,
                    const PopoContext& context);

// The checks of the run, one line each ("- грешно ..."), in order; empty
// when the values may be written. `repKind` is Popp_LnchB (0 ЕГН, 1 СЛНЧ,
// 2 ЛНЧ, 3 ГрЕС); the names, capacity and offices have had the removal set.
std::vector<std::string> checkRun(const PoppHeader& h, int repKind, bool bearerForeign, bool lP15,
                                  const Date& periodStart);
inline constexpr std::string_view MsgRunErrors =
    "При опита за изготвяне на текстови файл са допуснати следните грешки:";

// Sets DataMark to `today` in every pending DOC_NOI row; how many.
int markHandedOver(const frame::ZFormc& z, const Date& today);

} // namespace kb::benefits
