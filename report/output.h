#pragma once

// Where a paginated report goes. The core asks for a preview (from which the
// user prints, saves a PDF or mails it) or writes a PDF file directly; the UI
// implements this with QPrintPreviewWidget, QPrinter and QPdfWriter, tests
// with a recorder.

#include <filesystem>
#include <string>

#include "report/paginate.h"

namespace kb::report {

// What one report carries into its output: the preview window's title and
// the mail subject, the preset mail recipient, and the password that
// protects its PDFs (owner password; the stored one followed by "1" opens the
// file). Empty texts switch each off.
struct OutputOptions {
    std::string title;
    std::string recipient;
    std::string password;
};

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Shows the pages until the user closes the preview.
    virtual void preview(const Document& doc, const OutputOptions& options) = 0;
    // Writes the pages as a PDF file (protected when a password is given).
    // Throws std::runtime_error with a message in Bulgarian when the file is
    // not written or not protected; an older file then stays as it was.
    virtual void writePdf(const Document& doc, const std::filesystem::path& file, const OutputOptions& options) = 0;
};

} // namespace kb::report
