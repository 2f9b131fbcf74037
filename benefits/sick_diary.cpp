/*
 * Fills a workbook that lists sick-leave sheets, one row each. A DiaryPlace, taken from the firm's
 * parameter object, decides the file, the sheet and the way a row is placed. SickDiary keeps the
 * open workbook and its row counters between open(), write() and finish(), and nothing reaches the
 * disk from write() itself: finish() saves. saveDiaryRow() runs the three steps for one row, while
 * DiaryOfTheRun spreads them over many documents and drops its diary on failure, so that later
 * steps do nothing. Workbook, path and file errors from opening, and workbook errors from saving,
 * reach the callers as DiaryError.
 */
#include "benefits/sick_diary.h"

#include <algorithm>
#include <system_error>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xlsx.h"

namespace kb::benefits {

namespace fs = std::filesystem;
using frame::Icon;

namespace {

constexpr std::string_view MaketSheet = "Макет";
constexpr std::string_view ReasonSheet = "Причини";
constexpr int FirstDataRow = 5;
constexpr int NumberColumnE15 = 5;             // E: the sheet's number under e15
constexpr int ReasonTextColumn = 10;           // J: the reason's text …
constexpr int ReasonCodeColumn = 11;           // K: … from its code
constexpr std::string_view DateFormat = "dd.mm.yyyy";

// How far a header is sought in its row.
enum class Reach { ToEmpty, Fifty };

// The first column of header row `row` whose text contains `text`.
int seekColumn(const xlsx::Sheet& s, std::string_view text, int row, Reach reach)
{
    // Columns count from 1, so 0 can mean "not found" and callers test the result as a condition.
    // ToEmpty gives up at the first empty cell; Fifty steps over gaps, which a row under merged or
    // grouped headers may have, but stops after column 50.
    for (int c = 1; c <= (reach == Reach::Fifty ? 50 : 255); ++c) {
        const std::string t = s.text(row, c);
        if (t.empty() && reach == Reach::ToEmpty)
            return 0;
        if (s.value(row, c).kind == xlsx::CellValue::Kind::Text && t.find(text) != std::string::npos)
            return c;
    }
    return 0;
}

// A header is matched as a substring in its own row and the leftmost match wins, so a short text
// such as "от" depends on no earlier cell of that row containing it.
struct Header {
    std::string_view text;
    int row;
    Reach reach;
};
constexpr Header Incoming{"Входящ №", 2, Reach::ToEmpty};
constexpr Header Presented{"Дата на представяне", 2, Reach::ToEmpty};
constexpr Header Issued{"Дата на издаване на болн", 2, Reach::ToEmpty};
constexpr Header ReasonCode{"код", 4, Reach::Fifty};
constexpr Header FirstOrNext{"Първичен", 2, Reach::ToEmpty};
constexpr Header FullName{"бащино", 2, Reach::ToEmpty};
constexpr Header PersonalNo{"ЕГН", 2, Reach::ToEmpty};
constexpr Header SheetNo{"№ на болничния лист", 2, Reach::ToEmpty};
constexpr Header From{"от", 3, Reach::Fifty};
constexpr Header To{"до", 3, Reach::Fifty};
constexpr Header Days{"календарни дни", 2, Reach::Fifty};
constexpr Header Attached{"Причина за", 2, Reach::ToEmpty};

// Turns a date into the number a cell stores: 1 January 1970 counts 0 days here and gives 25569,
// the next day 25570.
double serial(const Date& d)
{
    // Day 0 of the office programs' dates is 30 December 1899.
    return static_cast<double>(d.days().time_since_epoch().count()) + 25569.0;
}

// An empty text is not a number here, so a caller may hand an accepted text straight to std::stod.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The comparison is strict: 30 June 2011 still falls under the earlier rules, 1 July 2011 under
// the later ones.
bool after30June2011(const Date& today)
{
    return today > *Date::fromYmd(2011, 6, 30);
}

// The $ signs keep the range fixed on columns A and B if the formula is copied to another cell; A
// holds the codes and B the texts.
std::string quotedSheet()
{
    return "'" + std::string(ReasonSheet) + "'!$A:$B";
}

// The text of one code in the reason sheet; "" for an empty or unknown code.
std::string lookup(const std::string& code)
{
    // FALSE asks for an exact match, so the reason sheet needs no sorting by code. IFERROR turns
    // the failed search into an empty text instead of an error shown in the cell.
    return "IFERROR(VLOOKUP(" + code + "," + quotedSheet() + ",2,FALSE),\"\")";
}

} // namespace

DiaryPlace diaryPlace(const frame::ZFormc& z)
{
    DiaryPlace p;
    p.firmFolder = z.firmFolder;
    p.templateFolder = frame::templateFirmOf(z) / "NewData";
    // Without the parameter object the period stays 0, the month name empty and e15 false.
    if (z.oOb) {
        const frame::ZPbl& ob = *z.oOb;
        p.e15 = ob.E15;
        p.year = ob.CurGod;
        p.month = ob.CurMes;
        // Months count from 1 and the names from 0, so month 3 reads Mesec[2]. A month outside 1
        // to 12 leaves the name empty rather than reading past the list.
        if (ob.CurMes >= 1 && ob.CurMes <= 12)
            p.monthName = std::string(text::trim(ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)]));
        p.firmName = std::string(text::trim(ob.FirmNm));
    }
    return p;
}

std::string diarySuffix(const DiaryPlace& place)
{
    return place.e15 ? std::string("P15") : std::to_string(place.year);
}

fs::path diaryWorkbook(const DiaryPlace& place)
{
    // SickDiary::open() composes the same file name on its own; a change of the name must be made
    // in both places.
    return paths::resolve(place.firmFolder, "NOI\\OpisBol_" + diarySuffix(place) + ".xlsx");
}

bool diaryContinuation(const std::vector<Document>& docs, std::string_view oKod, const Date& start)
{
    if (start.isEmpty())
        return false;
    const Date before = start.addDays(-1);
    const auto n = std::count_if(docs.begin(), docs.end(), [&](const Document& d) {
        return text::trim(d.OKod) == text::trim(oKod) && !d.BolDo.isEmpty() && d.BolDo == before;
    });
    // Two matching documents give false just as none does. With a start on 10 March, a single
    // document of the same kind ending on 9 March makes it a continuation.
    return n == 1;
}

DiaryRow diaryRow(const fs::path& firmFolder, const Document& d, std::string_view first, std::string_view middle,
                  std::string_view family)
{
    DiaryRow r;
    r.incoming = std::string(text::trim(d.Vhod_Nom));
    r.presented = d.Dat_Predst;
    r.issued = d.Dat_Izd;
    r.oKod = std::string(text::trim(d.OKod));
    // Reads the person's documents from the register for each row, so building a row can fail for
    // reasons other than the workbook.
    r.continuation = diaryContinuation(BenefitRegister(firmFolder).documentsOf(d.EGN), r.oKod, d.BolOt);
    r.first = std::string(text::trim(first));
    r.middle = std::string(text::trim(middle));
    r.family = std::string(text::trim(family));
    r.egn = std::string(text::trim(d.EGN));
    r.number = std::string(text::trim(d.BolNo));
    r.from = d.BolOt;
    r.to = d.BolDo;
    r.kdDoc = std::string(text::trim(d.KdDoc));
    return r;
}

// --- The workbook ---------------------------------------------------------------

struct SickDiary::Data {
    DiaryPlace place;
    Date today;
    fs::path file;
    // Empty while the workbook is locked and again after finish(). target() dereferences it
    // unchecked, so write() must not follow finish().
    std::optional<xlsx::Workbook> book;
    std::size_t sheet = 0;
    State state = State::Ready;
    bool existed = false;
    // Set by open() when the number column is found, then moved on by each appended row; it stays
    // 0 in the NoNumber state.
    int freeRow = 0;   // without e15: the next row to write
    int highest = 0;   // the highest row written, for the sort

    xlsx::Sheet target() { return book->sheet(sheet); }
};

SickDiary::SickDiary(std::unique_ptr<Data> d) : m_d(std::move(d)) {}
SickDiary::SickDiary(SickDiary&&) noexcept = default;
SickDiary& SickDiary::operator=(SickDiary&&) noexcept = default;
SickDiary::~SickDiary() = default;

SickDiary SickDiary::open(const DiaryPlace& place, const Date& today)
{
    auto d = std::make_unique<Data>();
    d->place = place;
    d->today = today;
    try {
        const fs::path folder = paths::makeFolders(place.firmFolder, "NOI");
        d->file = folder / ("OpisBol_" + diarySuffix(place) + ".xlsx");
        // The template is copied just when the workbook is missing; an existing one keeps its
        // rows.
        if (!fs::exists(d->file)) {
            const fs::path templ = place.templateFolder / (place.e15 ? "OpisBol_P15.xlsx" : "OpisBol.xlsx");
            if (!fs::is_regular_file(templ))
                throw DiaryError(std::string(MsgDiaryNoTemplate) + templ.string() + ".");
            fs::copy_file(templ, d->file);
        }
        // Tested before the workbook is loaded: a locked one returns with no book, which is what
        // makes finish() a no-op for it.
        if (xlsx::lockedByOffice(d->file)) {
            d->state = State::ReadOnly;
            return SickDiary(std::move(d));
        }
        d->book = xlsx::Workbook::open(d->file);
        xlsx::Workbook& wb = *d->book;

        // With e15 the sheets are named by year, such as "2016", otherwise by the month's name.
        const std::string name = place.e15 ? std::to_string(place.year) : place.monthName;
        if (const auto at = wb.findSheet(name)) {
            d->sheet = *at;
            d->existed = true;
        } else {
            // Checked before the new sheet is added, so a workbook lacking the model sheet fails
            // with a message of its own.
            if (!wb.findSheet(MaketSheet))
                throw DiaryError("В дневника " + d->file.string() + " няма лист \"" + std::string(MaketSheet) + "\".");
            d->sheet = wb.addSheet(name, 0);
            // The model sheet is looked up after addSheet(), because adding a sheet can shift the
            // indexes of the others.
            wb.copySheet(*wb.findSheet(MaketSheet), d->sheet);
            if (place.e15) {
                xlsx::Sheet s = wb.sheet(d->sheet);
                // Extends the title in A1 with the firm and the year. This happens on creation
                // alone, so reopening the sheet does not append them again.
                s.setText(1, 1, s.text(1, 1) + " " + place.firmName + " за " + std::to_string(place.year) + " г.");
            }
        }

        const xlsx::Sheet s = wb.sheet(d->sheet);
        if (const int col = seekColumn(s, SheetNo.text, SheetNo.row, SheetNo.reach)) {
            d->freeRow = FirstDataRow;
            // The number column decides which rows are taken: with numbers in rows 5 to 7 the next
            // row is 8.
            while (!s.text(d->freeRow, col).empty())
                ++d->freeRow;
        } else {
            d->state = State::NoNumber;
        }
    } catch (const xlsx::XlsxError& e) {
        // The callers catch DiaryError, so the lower layers' errors are converted here. The
        // DiaryErrors thrown above match none of these handlers and pass through unchanged.
        throw DiaryError(e.what());
    } catch (const paths::PathError& e) {
        throw DiaryError(e.what());
    } catch (const fs::filesystem_error& e) {
        throw DiaryError("Дневникът на болничните листове " + d->file.string() + " не може да бъде създаден: " +
                         e.code().message());
    }
    return SickDiary(std::move(d));
}

SickDiary::State SickDiary::state() const
{
    return m_d->state;
}

bool SickDiary::sheetExisted() const
{
    return m_d->existed;
}

const fs::path& SickDiary::path() const
{
    return m_d->file;
}

void SickDiary::write(const DiaryRow& row, bool byNumber)
{
    Data& d = *m_d;
    const bool e15 = d.place.e15;
    // With e15 and byNumber the row is placed through column E, which needs no header, so a sheet
    // without the number header is still written.
    if (d.state == State::ReadOnly || (d.state == State::NoNumber && (!e15 || !byNumber)))
        return;
    xlsx::Sheet s = d.target();

    int r = 0;
    if (e15) {
        // Stops at the row with the same number, which is then overwritten, or at the first empty
        // cell of column E. With "A1" in E5 and "A2" in E6, "A2" goes to row 6 and "A3" to row 7.
        for (r = FirstDataRow; !s.text(r, NumberColumnE15).empty() && s.text(r, NumberColumnE15) != row.number; ++r) {
        }
    } else {
        r = d.freeRow++;
    }
    d.highest = std::max(d.highest, r);

    auto column = [&](const Header& h) { return seekColumn(s, h.text, h.row, h.reach); };
    // A column the template lacks is skipped silently. An empty value clears the cell, because
    // with e15 the row may hold an earlier version of the same sheet.
    auto putText = [&](const Header& h, const std::string& v) {
        if (const int c = column(h)) {
            if (v.empty())
                s.clearValue(r, c);
            else
                s.setText(r, c, v);
        }
    };
    auto putDate = [&](const Header& h, const Date& v) {
        if (const int c = column(h)) {
            if (v.isEmpty()) {
                s.clearValue(r, c);
                return;
            }
            s.setNumber(r, c, serial(v));
            s.format(r, c, {.numFmt = std::string(DateFormat)});
        }
    };

    const bool rules2011 = after30June2011(d.today);
    if (e15) {
        if (const int c = column(Incoming)) {
            // A whole number goes in as a number, as the office program takes it.
            if (allDigits(row.incoming))
                s.setNumber(r, c, std::stod(row.incoming));
            else if (row.incoming.empty())
                s.clearValue(r, c);
            else
                s.setText(r, c, row.incoming);
        }
        putDate(Presented, row.presented);
        putDate(Issued, row.issued);
        // For row 7 the formula in J tests K7 and looks it up. The code itself goes to the column
        // headed "код" in row 4, so the template must have that header in K for the two to meet.
        const std::string code = xlsx::cellName(r, ReasonCodeColumn);
        s.setFormula(r, ReasonTextColumn, "IF(" + code + "=\"\",\"\"," + lookup(code) + ")");
        // "@" is the text format: a code such as "01" keeps its leading zero when someone edits
        // the cell.
        s.format(r, ReasonCodeColumn, {.numFmt = std::string("@")});
        putText(ReasonCode, std::string(reasonCode(row.oKod)));
    }
    putText(FirstOrNext, row.continuation ? "Продължение" : "Първичен");
    std::string name;
    // Empty parts are left out together with their space, so a missing middle name leaves no
    // double gap.
    for (const std::string* part : {&row.first, &row.middle, &row.family})
        if (!part->empty())
            name += (name.empty() ? "" : " ") + *part;
    putText(FullName, name);
    putText(PersonalNo, row.egn);
    putText(SheetNo, row.number);
    putDate(From, row.from);
    // Under the earlier rules the end date is written one day back, in step with the day count
    // below. For 1 to 10 March the later rules give 10 March and 10 days, the earlier ones 9 March
    // and 9 days. The clock decides, not the sheet's own dates.
    putDate(To, rules2011 || row.to.isEmpty() ? row.to : row.to.addDays(-1));
    if (const int c = column(Days)) {
        if (row.from.isEmpty() || row.to.isEmpty())
            s.clearValue(r, c);
        else
            s.setNumber(r, c, static_cast<double>((row.to.days() - row.from.days()).count() + (rules2011 ? 1 : 0)));
    }
    if (!e15) {
        if (const int c = column(Attached)) {
            s.setText(r, c + 1, row.kdDoc);
            s.format(r, c + 1, {.numFmt = std::string("@")});
            // Each code of 'NN;' on a line of its own.
            const std::string codes = xlsx::cellName(r, c + 1);
            std::string f;
            // Each code takes three characters, two digits and a semicolon. "01;05;" gives two
            // look-ups, at positions 1 and 4, joined by CHAR(10); a missing last semicolon changes
            // nothing.
            for (std::size_t i = 0; i * 3 < row.kdDoc.size(); ++i)
                f += (f.empty() ? "" : "&CHAR(10)&") + lookup("MID(" + codes + "," + std::to_string(i * 3 + 1) + ",2)");
            s.setFormula(r, c, f.empty() ? "\"\"" : f);
            // Without wrapping, the line breaks from CHAR(10) would not show as separate lines.
            s.format(r, c, {.wrap = true});
        }
    }
}

void SickDiary::finish()
{
    Data& d = *m_d;
    if (!d.book)
        return;
    try {
        xlsx::Sheet s = d.target();
        // highest stays 0 when nothing was written, and then the order and the widths are left
        // alone.
        if (d.place.e15 && d.highest >= FirstDataRow) {
            s.sortRows(FirstDataRow, d.highest, 1);
            // Fitted to the rows, never narrower than the template's columns,
            // whose headers are set for those widths. The reason texts are
            // formulas: their column takes the width of the longest text its
            // codes look up.
            const int last = std::max(ReasonCodeColumn, s.lastColumn());
            // One slot more than the columns, so that a column number indexes it directly; slot 0
            // is unused.
            std::vector<double> before(static_cast<std::size_t>(last) + 1);
            for (int c = 1; c <= last; ++c)
                before[static_cast<std::size_t>(c)] = s.columnWidth(c);
            s.fitColumns(1, ReasonTextColumn - 1, FirstDataRow, d.highest);
            s.fitColumns(ReasonTextColumn + 1, last, FirstDataRow, d.highest);
            if (const auto reasons = d.book->findSheet(ReasonSheet)) {
                const xlsx::Sheet texts = d.book->sheet(*reasons);
                std::size_t widest = 0;
                for (int r = FirstDataRow; r <= d.highest; ++r)
                    for (int t = 1; t <= texts.lastRow(); ++t)
                        if (const std::string code = s.text(r, ReasonCodeColumn); !code.empty() && texts.text(t, 1) == code)
                            widest = std::max(widest, text::width(texts.text(t, 2)));
                // A longest text of 40 gives a width of 46; the result is held between 4 and 80.
                // When no code matches, the column keeps its width.
                if (widest)
                    s.setColumnWidth(ReasonTextColumn, std::clamp(static_cast<double>(widest) * 1.1 + 2, 4.0, 80.0));
            }
            for (int c = 1; c <= last; ++c)
                if (s.columnWidth(c) < before[static_cast<std::size_t>(c)])
                    s.setColumnWidth(c, before[static_cast<std::size_t>(c)]);
        }
        d.book->setActiveSheet(d.sheet);
        d.book->save(d.file);
    } catch (const xlsx::XlsxError& e) {
        throw DiaryError(e.what());
    }
    // Reached after a successful save; a second finish() then returns at once.
    d.book.reset();
}

// True comes back solely when the workbook is held and the user answers Yes. A failure is shown
// but still answers false, so a diary problem does not keep the form open.
bool saveDiaryRow(frame::ZFormc& z, const DiaryRow& row, const Date& today)
{
    frame::Prompter& prompter = z.prompter();
    DiaryPlace place = diaryPlace(z);
    place.e15 = true; // the 2016 mode keeps the appendix-15 diary
    try {
        SickDiary diary = SickDiary::open(place, today);
        switch (diary.state()) {
        case SickDiary::State::ReadOnly:
            return prompter.ask(MsgDiaryHeld, frame::Answer::Yes, Icon::Question, TitleDiaryHeld) ==
                   frame::Answer::Yes;
        case SickDiary::State::NoNumber:
            // Leaves without finish(), so a sheet added by open() is not saved.
            return false;
        case SickDiary::State::Ready:
            break;
        }
        diary.write(row);
        diary.finish();
    } catch (const DiaryError& e) {
        prompter.message(e.what(), Icon::Stop);
    }
    return false;
}

// --- The text-file run ------------------------------------------------------------

DiaryOfTheRun::DiaryOfTheRun(frame::ZFormc& z, const Date& today) : m_z(z), m_today(today), m_place(diaryPlace(z)) {}

DiaryOfTheRun::~DiaryOfTheRun() = default;

// Shows the reason and switches the diary off for the rest of the run. It returns false so that
// each step can return its result directly.
bool DiaryOfTheRun::fail(std::string_view message)
{
    m_z.prompter().message(message, Icon::Stop);
    m_diary.reset();
    return false;
}

bool DiaryOfTheRun::open()
{
    try {
        m_diary = SickDiary::open(m_place, m_today);
    } catch (const DiaryError& e) {
        return fail(e.what());
    }
    frame::Prompter& prompter = m_z.prompter();
    if (m_diary->state() == SickDiary::State::ReadOnly) {
        prompter.message(MsgDiaryHeld, Icon::Stop, TitleDiaryHeld);
        m_diary.reset();
        return false;
    }
    // A warning alone: the run goes on and appends below the rows already there.
    if (m_diary->sheetExisted() && !m_place.e15)
        prompter.message(MsgDiaryExists, Icon::Exclamation, TitleDiaryExists);
    if (m_diary->state() == SickDiary::State::NoNumber && !m_place.e15) {
        // Its answer is ignored because the diary goes off either way; a failed save has already
        // been shown by fail().
        finish();
        m_diary.reset();
        return false;
    }
    return true;
}

bool DiaryOfTheRun::write(const Document& d, std::string_view first, std::string_view middle, std::string_view family)
{
    if (!m_diary)
        return false;
    try {
        m_diary->write(diaryRow(m_place.firmFolder, d, first, middle, family), true);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

bool DiaryOfTheRun::finish()
{
    if (!m_diary)
        return false;
    try {
        m_diary->finish();
    } catch (const DiaryError& e) {
        return fail(e.what());
    }
    m_diary.reset();
    return true;
}

std::string DiaryOfTheRun::suffix() const
{
    return diarySuffix(m_place);
}

} // namespace kb::benefits
