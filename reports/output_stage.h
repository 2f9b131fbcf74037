#pragma once

// The print output of a report run: the recipient, password and subject of
// its preview (Ret_Ml_Ps_Sb), and the payslips written as one PDF per person
// and employment, each mailed to the person at once when asked.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/expr/environment.h"
#include "report/output.h"
#include "report/paginate.h"

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

namespace kb::reports {

// The credential-store key of a person's document password.
std::string personPasswordKey(const std::filesystem::path& firmFolder, std::string_view egn);
// The document password held for a person of the open firm; empty when none.
std::string heldPersonPassword(const frame::ZFormc& z, std::string_view egn);

// A person's mail address from zkMail: up to its first colon, trimmed (older
// releases kept "address:password" there; the password part is never used).
std::string mailAddressOf(std::string_view zkMail);

// What Ret_Ml_Ps_Sb reads, gathered by the caller.
struct MailInputs {
    bool autoMl = false;        // "Автоматичeн email адрес"
    bool personSelected = false; // a person, not a unit, is selected in the tree
    std::string personMail;     // zkMail of the selected person's row
    std::function<std::string()> personPassword; // asked only when the person's address is taken
    std::string firmMail;
    std::function<std::string()> firmPassword;
    std::string monthName; // Mesec of the current month
    int year = 0;
};

struct MailChoice {
    std::string address, password, subject;
};

MailChoice chooseMail(int nSpr, std::optional<std::string_view> cSubject, const MailInputs& in);

// n 0: the address, 1: the document password, 2: the subject.
std::string Ret_Ml_Ps_Sb(frame::ZFormc& z, int n, int nSpr, std::optional<std::string_view> cSubject = {});
MailInputs mailInputs(frame::ZFormc& z);

// The last part of a file name (after its last '_') raised for the next
// file of the same name: "…_A" → "…_B", "…_1" → "…_2", "…_09" → "…_10".
std::string raiseLastPart(std::string_view name);

struct PdfRunOptions {
    std::filesystem::path folder; // absolute
    std::string pdfFile;          // the template, with its #KEY(...) part
    bool deleteOld = false;       // "изтриване на старите файлове"
    bool mail = false;            // "директно пращане на eMail"
    bool reportMissingMail = false; // "Грешен или липсващ eMail адрес"
};

// What the run needs from the program; every function may throw
// std::runtime_error for its own failure, which the run reports and survives.
struct PdfRunServices {
    report::ReportOutput* output = nullptr;
    frame::Prompter* prompter = nullptr;
    // The value of an expression on a row (the grouping expression).
    std::function<data::Value(const std::string& expression, const expr::FieldSource& row)> evaluate;
    // The file name (without folder and extension) of the template on a row;
    // throws when the expanded name would leave the folder.
    std::function<std::string(const std::string& pattern, const expr::FieldSource& row)> fileName;
    std::function<report::Document(const report::RowSource& rows)> paginate;
    std::function<std::string(const std::string& egn)> passwordOf; // empty: none held
    // Sends one PDF; false when the server did not accept it.
    std::function<bool(const std::string& to, const std::string& subject, const std::filesystem::path& pdf)> send;
    // Moves a file to the trash; false when it could not.
    std::function<bool(const std::filesystem::path& file)> trash;
};

struct PdfRunResult {
    int files = 0;
    int mails = 0;
    std::string message; // the final message, as shown
};

// Runs the payslips of `rows` as one PDF per group of the template's
// #KEY(...) expression. `title` is the run's subject; `month` and `year` the
// current period (the mail subject "Фиш 3'2016").
PdfRunResult runPdfPerPerson(const report::RowSource& rows, const PdfRunOptions& options,
                             const PdfRunServices& services, const std::string& title, int month, int year);

} // namespace kb::reports
