#pragma once

// The run of the benefit text files for the insurance institute without its
// window: the pending set with its persons and appendices, the version mark,
// the counts per kind, the two files POPP and POPO written as a pair, and
// the marking of the pending documents as handed over.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benefits/popp.h"
#include "platform/date.h"
#include "report/paginate.h"

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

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

inline constexpr std::string_view MsgSheetsLeftOut =
    "Следните документи не са включени в текстовите файлове и остават за следващо предаване:";
// The rows that can go into the files; under e15 a pending sick leave
// without its appendix row is left out and named in `left`.
std::vector<PopoRow> withoutLackingAppendix(const std::vector<PopoRow>& rows, bool e15, std::vector<std::string>& left);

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

// The date gates of the run by today's date: lP15 after 30.06.2011, lEPL
// after 2012.
struct RunGates {
    bool lP15 = false, lEPL = false;
};
RunGates runGates(const Date& today);

// The representative and the bearer as POPP.MEM keeps them between runs.
// `repKind` is Popp_LnchB, `bearerForeign` Popp_Lnch.
struct PoppValues {
    PoppPerson representative, bearer;
    int repKind = 0;
    bool bearerForeign = false;
};
inline constexpr std::string_view PoppMem = "POPP.MEM";
// What the dialog opens with: POPP.MEM when the firm has it (without
// Popp_EgnB the representative's number and card blank, the kind 0), else
// the manager's name split in words, VidBos as the capacity and the bearer
// of UVED62.MEM.
PoppValues openingValues(frame::ZFormc& z);
// The values with the removal set on the names, capacity and offices and
// the numbers trimmed.
PoppValues cleaned(PoppValues v);
// Replaces POPP.MEM of the firm folder; SettingsError when it cannot.
void storePopp(const std::filesystem::path& firmFolder, const PoppValues& v);
// The salary payment date of IZPL_ZAP.MEM, else today.
Date payDateDefault(const frame::ZFormc& z, const Date& today);

// The inputs of a run as the dialog holds them.
struct PPisInputs {
    PoppValues who;
    int nNOI_NI = 0; // 1 "Изплатено", 2 "Начислено", 0 none
    Date accrual, filing;
    bool word = false, diary = false;
};

// The template of the cover letter: NOI_PPISMO_ + variant + "_".
std::string letterTemplate(bool lEPL, std::string_view mark);
// The report layout of the cover letter: Pr_Pis_Bol + "15", "14" or "".
std::string letterLayout(std::string_view mark, int periodYear);
// "Текстовите файлове ..., бяха създадени успешно ..."; `diarySuffix` when
// the diary was filled.
std::string completionText(const std::optional<std::string>& diarySuffix);
// Element i, j (1-based) of the counts as text without blanks.
std::string doc_pril(const KindCounts& c, int i, int j);

// The values the letter's template and layout read: Popp_* of the stored
// representative and bearer, lEPL, nNOI_NI, dNoiIzp, dNoiPred and
// Doc_Pril<i><j> for each element of the counts, with c_Firm the firm's name
// and eBol the version mark.
expr::FieldMap letterValues(const frame::ZFormc& z, const PPisInputs& in, bool lEPL, std::string_view mark,
                            const KindCounts& counts);
// The rows of the transfer list: one per row of the pending set, with the
// person's names and, with e15, its appendix's insured kind and number.
report::RowList transferRows(const std::vector<PopoRow>& rows, bool e15);

// The diary's part in the run: opened before the detail records, a row after
// each record of a sheet, finished after the last; any of them may turn the
// diary off for the run (false). `suffix` is what follows "OpisBol_".
class RunDiary {
public:
    virtual ~RunDiary() = default;
    virtual bool open() = 0;
    virtual bool write(const PopoRow& row) = 0;
    virtual bool finish() = 0;
    virtual std::string suffix() const = 0;
};

// The sick-leave diary of the firm for the run: a held workbook is told and
// left out, an existing month's sheet (without e15) warned of, a sheet
// without its number column saved and left out (without e15) or filled by
// number (e15).
std::unique_ptr<RunDiary> sickDiaryOfTheRun(frame::ZFormc& z, const Date& today);

// How a run ended: the inputs were refused (the dialog stays open), or the
// dialog hides (declined, failed or done).
enum class RunEnd { Refused, Declined, Failed, Done };

// The letter of the run; the dialog makes it (word processor or preview).
using LetterMaker = std::function<void(const expr::FieldMap& values)>;

// The run of "Текстови файлове": validation, POPP.MEM, the day's files
// question, the pair, the diary, the completion text, the letter and the
// reminder. `diary` may be null (no diary).
RunEnd runTextFiles(frame::ZFormc& z, const PPisInputs& in, const Date& today, RunDiary* diary,
                    const LetterMaker& letter);

inline constexpr std::string_view MsgDayFiles =
    "Вече има създадени текстови файлове за НОИ през този ден. Да ги припокрия ли?";
inline constexpr std::string_view MsgRunDone =
    "Операцията приключи успешно. Не забравяйте след успешното предаване на текстовите файлове в НОИ да маркирате "
    "записите като предадени!";
inline constexpr std::string_view MsgAskMark =
    "Ако сте сигурен, че предаването на комлекта обезщетения е предаден успешно в НОИ, потвърдете маркирането?";

} // namespace kb::benefits
