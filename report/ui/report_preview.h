#pragma once

// The report preview: the pages on a QPrintPreviewWidget under the report's
// title, with buttons to print (the printer-choice dialog, CUPS), to save a
// PDF and to mail the PDF to the preset recipient.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "frame/prompter.h"
#include "report/output.h"

class QPrintPreviewWidget;
class QPrinter;
class QToolButton;

namespace kb::report {

// Sends a PDF file to a recipient with a subject; throws std::runtime_error
// with a message in Bulgarian when the mail is not accepted.
using PdfMailer = std::function<void(const std::filesystem::path& pdf, const std::string& recipient,
                                     const std::string& subject)>;

// Writes the pages as a PDF with QPdfWriter, then protects it with qpdf when
// the options carry a password. A long document is painted in parts on
// several threads and the parts joined into one file. Throws std::runtime_error (message in
// Bulgarian); an older file then stays as it was.
void writePdfFile(const Document& doc, const std::filesystem::path& file, const OutputOptions& options);

class ReportPreview final : public QDialog {
    Q_OBJECT
public:
    // The document and the prompter outlive the dialog. Without a mailer or a
    // recipient the mail button is disabled.
    ReportPreview(const Document& doc, const OutputOptions& options, frame::Prompter& prompter,
                  PdfMailer mailer = {}, QWidget* parent = nullptr);
    ~ReportPreview() override;

    static constexpr const char* PrintCaption = "Печат";
    static constexpr const char* PdfCaption = "PDF";
    static constexpr const char* MailCaption = "Изпрати";

    QPrintPreviewWidget* previewWidget() const { return m_preview; }
    QToolButton* mailButton() const { return m_mail; }

    // The button actions, also for tests: print to a printer chosen by the
    // user, save to a file (asked for when `file` is empty), mail.
    void print();
    bool savePdf(const std::filesystem::path& file = {});
    void mail();

private:
    void paint(QPrinter* printer);

    const Document& m_doc;
    OutputOptions m_options;
    frame::Prompter& m_prompter;
    PdfMailer m_mailer;
    std::unique_ptr<QPrinter> m_printer; // the preview's; outlives m_preview (see the destructor)
    QPrintPreviewWidget* m_preview = nullptr;
    QToolButton* m_mail = nullptr;
};

// The desktop's report output: a modal preview over `parent`, PDF files by
// writePdfFile.
class QtReportOutput final : public ReportOutput {
public:
    QtReportOutput(QWidget* parent, frame::Prompter& prompter, PdfMailer mailer = {})
        : m_parent(parent), m_prompter(prompter), m_mailer(std::move(mailer)) {}
    void preview(const Document& doc, const OutputOptions& options) override;
    void writePdf(const Document& doc, const std::filesystem::path& file, const OutputOptions& options) override;

private:
    QWidget* m_parent; // not owned
    frame::Prompter& m_prompter;
    PdfMailer m_mailer;
};

} // namespace kb::report
