#pragma once

// The monthly declaration run of the firm-data page: every insured
// employment of wzPerson is computed, profiled and checked; its Declaration 1
// records are written and its contributions and tax added to Declaration 6;
// then the month's Declaration 6 rows are stored and, from 2009, the
// Declaration 1 file written. Before 2009 the records go into the tables of
// the institute's own program (its folder NoiDir, RO<year>\), which makes
// the file itself. The record tables (with the program's System) and the
// three Declaration 6 tables are copied before the first write; a failure in
// the walk of the persons names the person and the error, puts them back and
// writes no file.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "data/record.h"
#include "declarations/d1_file.h"
#include "declarations/d6_file.h"
#include "declarations/d6_store.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations {

// What the payment-date dialog gives the run.
struct DeclarationOptions {
    Date payDate;            // empty: accrued, not paid
    int payKind = 3;         // 2 accrued and unpaid, 3 paid (1 in advance mode)
    bool onlyD6 = false;
    double artDodKor = 0;    // art. 49 remainder refunded from the previous month
    int kor = 0;             // Declaration 1 record code: 0, 1 correction, 8 erase
    // Persons picked one by one: the structure tree's keys of the chosen
    // employments (personal number in 10 characters, then the unit key).
    bool individual = false;
    std::set<std::string> chosen;
    // The options dialog found a Declaration 1 of the month (records or
    // only its file), so the run asks before making it again.
    bool monthDeclared = false;
};

struct DeclarationResult {
    bool ran = false;        // the run got past its questions
    bool failed = false;     // a person's error put the tables back
    int staff = 0, planned = 0, transferred = 0;
    // DOO insurable, social aid, incapacity; health insurable, incapacity, unpaid leave
    double totals[6] = {};
    D6Run d6;
    bool stored = false;     // the Declaration 6 store ran
    D1File d1;
    std::string text;        // the result text of the result dialog
    std::optional<data::Cursor> errors; // InfoErr: the persons whose checks failed
    bool showResult = false; // the result dialog is due
    bool individual = false; // the persons were picked one by one (M11 follows the result)
    bool letterDue = false;  // a cover letter is offered
    // Before 2009 the cover letter's data: the rows of the institute
    // program's Employen (from 2009 the firm's data).
    std::vector<data::Record> letter;
};

inline constexpr std::string_view MsgNoProgramTables =
    "Не намирам таблиците Employee и Employed на програмата на НОИ в папката на фирмата. Проверете връзката с "
    "програмата на НОИ в Общи данни.";

inline constexpr std::string_view MsgIndividual =
    "Фаила е създаден посредством индивидуален избор. След успешното му предаване в НАП направете отново фиктивен "
    "файл за цялото предприятие без да го предавате в НАП. По този начин ще формирате коректен запис за ДОД за "
    "Декларация 6.";

inline constexpr std::string_view MsgNoBulstat = "- не е попълнен булстата в Общи данни,";

// Runs the declarations of the firm's month (oOb.CurGod, oOb.CurMes), asking
// through the context's prompter; after the confirmation `askOptions` gives
// the payment-date dialog's answers (nothing: the user cancelled). `today`
// dates the files.
using OptionsQuestion = std::function<std::optional<DeclarationOptions>()>;
DeclarationResult runDeclarations(frame::ZFormc& z, const OptionsQuestion& askOptions, const Date& today);

// The run's Declaration 6 file of the month from the stored rows (the result
// dialog asked for it): the month's row, its civil-contract block, the
// earlier-month row and the tax of other months when due. Nothing is written
// without a row that has a date (an empty payment date). A negative
// earlier-month row is joined with its month's row under code 1, with the
// warning.
// `print` shows the printout before the file is written: from payment year
// 2014 its blocks (the layout Dekl6_07D), before that the month's rows.
struct D6Printout {
    bool byBlocks = true;
    std::vector<D6PrintLine> lines;
    std::vector<data::Record> rows;
};
using D6Print = std::function<void(const D6Printout&)>;
D6File writeRunD6File(frame::ZFormc& z, const DeclarationResult& r, const Date& today,
                      std::string_view producerId = DefaultProducerId, const D6Print& print = {});

// The result text's lines after its first line.
std::string declarationResultText(const DeclarationResult& r, const std::string& d6FileName, int year);

} // namespace kb::declarations
