#pragma once

// The sick-leave diary: a workbook in the firm folder's NOI\ with one row per
// sick-leave sheet handed to the institute, made from a template of the
// template firm's NewData\. Two forms: without the appendix-15 rules one
// workbook per year (OpisBol_<yyyy>.xlsx) with a sheet per month, rows
// appended; with them one workbook (OpisBol_P15.xlsx) with a sheet per year,
// a sheet found again by its number in column E.
//
// Columns are found by the header texts of the template's sheet "Макет";
// the reason texts stand in its hidden sheet "Причини" and the text cells are
// look-up formulas into it. A workbook an office program holds open (its
// lock file beside it) is not written.
//
// The writers call open(), then write() once per sheet, then finish().

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "benefits/register.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::benefits {

class DiaryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the diary lives and which form it takes.
struct DiaryPlace {
    std::filesystem::path firmFolder;     // the workbook goes into its NOI\ folder
    std::filesystem::path templateFolder; // holds OpisBol.xlsx and OpisBol_P15.xlsx
    bool e15 = false;
    int year = 0, month = 0;              // the current period
    std::string monthName;                // the sheet's name without e15
    std::string firmName;
};
// The firm's diary by its parameter object.
DiaryPlace diaryPlace(const frame::ZFormc& z);

// "P15" or the year: what follows "OpisBol_" in the workbook's name.
std::string diarySuffix(const DiaryPlace& place);
// NOI\OpisBol_<suffix>.xlsx of the firm folder.
std::filesystem::path diaryWorkbook(const DiaryPlace& place);

// True when exactly one document of `docs` (one person's, marked or not) of
// the kind ends on the day before `start`: the sheet continues it.
bool diaryContinuation(const std::vector<Document>& docs, std::string_view oKod, const Date& start);

// One sick-leave sheet's row.
struct DiaryRow {
    std::string incoming;     // Vhod_Nom
    Date presented, issued;   // Dat_Predst, Dat_Izd
    std::string oKod;         // the absence kind's own code
    bool continuation = false;
    std::string first, middle, family;
    std::string egn;
    std::string number;       // BolNo
    Date from, to;            // BolOt, BolDo
    std::string kdDoc;        // the attached documents' codes, without e15
};
// The row of a stored document: the names from the person, the
// continuation from the person's documents in DOC_NOI of the firm folder.
DiaryRow diaryRow(const std::filesystem::path& firmFolder, const Document& d, std::string_view first,
                  std::string_view middle, std::string_view family);

class SickDiary {
public:
    enum class State {
        Ready,       // rows may be written
        ReadOnly,    // another user holds the workbook: nothing is written
        NoNumber,    // the sheet has no "№ на болничния лист" column
    };

    // Copies the template when the workbook is missing, opens it, chooses or
    // makes the sheet and finds the first free row. DiaryError when the
    // template is missing or the workbook cannot be read. `today` is the clock
    // of the 2011 rules for the end date and the day count.
    static SickDiary open(const DiaryPlace& place, const Date& today = Date::today());
    SickDiary(SickDiary&&) noexcept;
    SickDiary& operator=(SickDiary&&) noexcept;
    ~SickDiary();

    State state() const;
    // The sheet stood already before this opening (without e15 the text-file
    // run warns that rows may be doubled).
    bool sheetExisted() const;
    const std::filesystem::path& path() const;

    // Writes the row; nothing when the state is ReadOnly, or NoNumber with
    // `byNumber` false (the save's case; the text-file run with e15 places its
    // rows by number all the same).
    void write(const DiaryRow& row, bool byNumber = false);
    // Sorts the rows written (e15), fits their widths and saves the workbook;
    // nothing for a read-only workbook. DiaryError when it cannot be saved.
    void finish();

private:
    struct Data;
    explicit SickDiary(std::unique_ptr<Data> d);
    std::unique_ptr<Data> m_d;
};

// The save of a sick leave in the 2016 mode: its row in the appendix-15
// diary. The prompter shows the read-only question (Yes: true, the form stays
// open) and the failures; a workbook without the number column is closed
// unchanged.
bool saveDiaryRow(frame::ZFormc& z, const DiaryRow& row, const Date& today = Date::today());

// The benefit text-file run's diary, in the firm's form: the refusals and
// warnings through the prompter. Each step answers whether the diary is
// still on for the run; once off it stays off and writes nothing more.
class DiaryOfTheRun {
public:
    DiaryOfTheRun(frame::ZFormc& z, const Date& today = Date::today());
    ~DiaryOfTheRun();
    // Held by another user: a stop message, off. A month's sheet made
    // before (without e15): the warning of doubled rows. No number column
    // without e15: the workbook saved, off.
    bool open();
    // The row of a pending document with a sick-leave number.
    bool write(const Document& d, std::string_view first, std::string_view middle, std::string_view family);
    // Sorted, fitted and saved.
    bool finish();
    std::string suffix() const;

private:
    bool fail(std::string_view message);
    frame::ZFormc& m_z;
    Date m_today;
    DiaryPlace m_place;
    std::optional<SickDiary> m_diary;
};

// Messages.
inline constexpr std::string_view TitleDiaryHeld = "ВНИМАНИЕ";
inline constexpr std::string_view MsgDiaryHeld =
    "ВНИМАНИЕ! Някой друг работи с дневника на болничните листове. Не мога да го редактирам в тази ситуация. Ако "
    "желаете да го обработя, отстранете проблема и повторете операцията.";
inline constexpr std::string_view TitleDiaryExists = "ВНИМАНИЕ!";
inline constexpr std::string_view MsgDiaryExists =
    "ВНИМАНИЕ! Вече има изготвен дневник с болнични за месеца. Ако не допълвате следваща порция от 50 болнични "
    "листове, то данните ще бъдат дублирани. Ваша е отговорността за правилното водене на дневника.";
// Followed by the template's path and ".".
inline constexpr std::string_view MsgDiaryNoTemplate = "Липсва шаблонът на дневника на болничните листове ";

} // namespace kb::benefits
