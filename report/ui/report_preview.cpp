/*
 * Turns a paginated document into PDF files and shows it in a modal dialog that prints, saves and
 * mails it. The file, mail and output paths all end in writePdfFile, which paints into memory,
 * joins the parts when there are several, and touches the target file only once every part has
 * succeeded. Preview and printing skip the PDF and paint the same document straight onto a
 * QPrinter. Failures travel as exceptions up to the dialog's actions, which show them through the
 * prompter; QtReportOutput::writePdf lets them pass to its caller.
 */
#include "report/ui/report_preview.h"

#include <QBuffer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/pdf.h"
#include "report/ui/page_painter.h"
#include "report/ui/qt_text.h"

namespace kb::report {

namespace {

// A PDF of many pages is painted in parts, one thread each, and the parts
// are joined: painting and the compression of the pages inside the PDF
// writer take one core per part. A part writes its own copy of the fonts, so
// a small document stays one part.
constexpr std::size_t PagesPerPart = 64;
// Upper bound on the threads and on the font copies in one file, however many cores there are.
constexpr int MaxParts = 8;

// The PDF of the pages [first, last); empty when it cannot be painted.
QByteArray pdfOfPages(const Document& doc, std::size_t first, std::size_t last, const OutputOptions& options)
{
    // Declared outside the block so that the writer and the buffer, which both refer to it, are
    // gone before it is returned.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // paintPages takes its scale from this resolution: 25.4 mm become 300 units.
        writer.setResolution(300);
        writer.setTitle(qs(options.title));
        writer.setCreator(QStringLiteral("kbpayroll"));
        if (!paintPages(writer, doc, first, last))
            return {};
    }
    return bytes;
}

// Whole parts of 64 pages, at least one: 127 pages give 1 part, 128 give 2, and 1000 give 15, cut
// to the core count or 8. An empty document also gives 1, so the division by the number of parts
// is defined.
std::size_t partsFor(std::size_t pages)
{
    const auto cores = static_cast<std::size_t>(std::clamp(QThread::idealThreadCount(), 1, MaxParts));
    return std::clamp<std::size_t>(pages / PagesPerPart, 1, cores);
}

} // namespace

void writePdfFile(const Document& doc, const std::filesystem::path& file, const OutputOptions& options)
{
    const std::size_t pages = doc.pages.size();
    const std::size_t parts = partsFor(pages);
    // One slot per part, sized beforehand: each thread writes only its own element, so no lock is
    // needed. With 250 pages in 3 parts the ranges start at 0, 83 and 166, and the last ends at
    // 250.
    std::vector<QByteArray> painted(parts);
    {
        // Part 0 on this thread, the others on their own; pages split evenly.
        const auto firstOf = [&](std::size_t part) { return pages * part / parts; };
        std::vector<std::thread> workers;
        // With the room reserved, emplace_back cannot fail on a reallocation while earlier threads
        // are still unjoined; destroying a joinable std::thread ends the program.
        workers.reserve(parts - 1);
        std::vector<std::exception_ptr> failures(parts);
        // Does not let an exception out: one leaving a thread's function would call
        // std::terminate, and one from part 0 would skip the joins below.
        const auto paintPart = [&](std::size_t part) {
            try {
                painted[part] = pdfOfPages(doc, firstOf(part), firstOf(part + 1), options);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        };
        for (std::size_t part = 1; part < parts; ++part) {
            try {
                workers.emplace_back(paintPart, part);
            } catch (const std::system_error&) {
                paintPart(part); // no thread to be had: painted here
            }
        }
        paintPart(0);
        for (std::thread& t : workers)
            t.join();
        // Only after all joins, because the threads use this block's locals by reference. When
        // several parts failed, the lowest one is reported.
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    }
    for (const QByteArray& part : painted)
        if (part.isEmpty())
            throw std::runtime_error("Файлът " + file.string() + " не може да се създаде.");
    std::string joined;
    // A view into painted or joined, so both must live until the file is written.
    std::string_view pdf(painted.front().constData(), static_cast<std::size_t>(painted.front().size()));
    if (parts > 1) {
        std::vector<std::string_view> views;
        for (const QByteArray& part : painted)
            views.emplace_back(part.constData(), static_cast<std::size_t>(part.size()));
        joined = pdf::join(views);
        pdf = joined;
    }
    // The stored password is passed together with the user password that userPasswordFor derives
    // from it.
    if (options.password.empty())
        pdf::save(pdf, file);
    else
        pdf::protect(pdf, file, options.password, pdf::userPasswordFor(options.password));
}

ReportPreview::ReportPreview(const Document& doc, const OutputOptions& options, frame::Prompter& prompter,
                             PdfMailer mailer, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_options(options), m_prompter(prompter), m_mailer(std::move(mailer))
{
    setWindowTitle(qs(options.title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* caption) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(caption));
        bar->addWidget(b);
        return b;
    };
    connect(button(PrintCaption), &QToolButton::clicked, this, &ReportPreview::print);
    // A lambda, since clicked carries a bool and savePdf takes a path; the empty default makes it
    // ask for the file.
    connect(button(PdfCaption), &QToolButton::clicked, this, [this] { savePdf(); });
    m_mail = button(MailCaption);
    // Tests the member, as the parameter has been moved from.
    m_mail->setEnabled(m_mailer && !m_options.recipient.empty());
    if (!m_options.recipient.empty())
        m_mail->setToolTip(qs(m_options.recipient));
    connect(m_mail, &QToolButton::clicked, this, &ReportPreview::mail);
    bar->addStretch();
    layout->addLayout(bar);

    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Full page puts the origin at the paper's corner, from which the items' positions are
    // counted. The layout is set before the preview widget is built on this printer.
    m_printer->setFullPage(true);
    m_printer->setPageLayout(pageLayoutOf(doc));
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);
    layout->addWidget(m_preview, 1);
    resize(900, 700);
}

// Left to QWidget's destructor, the preview would be deleted as a child only after the member
// m_printer had already gone.
ReportPreview::~ReportPreview()
{
    delete m_preview; // before the printer it draws on
}

void ReportPreview::paint(QPrinter* printer)
{
    printer->setFullPage(true);
    paintDocument(*printer, m_doc);
}

// Uses a printer of its own, so the choices in the dialog do not reach the preview. paintDocument
// sets the page layout again after the dialog, so the document's paper size and orientation win
// over those chosen there.
void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(m_doc));
    printer.setDocName(qs(m_options.title));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!paintDocument(printer, m_doc))
        m_prompter.message("Справката не може да се отпечата.", frame::Icon::Stop);
}

// False both when the user cancels the file dialog and when writing fails; only a failure shows a
// message.
bool ReportPreview::savePdf(const std::filesystem::path& file)
{
    std::filesystem::path target = file;
    if (target.empty()) {
        const QString name = QFileDialog::getSaveFileName(this, QString::fromUtf8(PdfCaption), QString(),
                                                          QStringLiteral("PDF (*.pdf *.PDF)"));
        if (name.isEmpty())
            return false;
        target = name.toStdString();
    }
    // Caught here because this runs from a Qt signal, and Qt does not support exceptions passing
    // through its event loop.
    try {
        writePdfFile(m_doc, target, m_options);
        return true;
    } catch (const std::exception& e) {
        m_prompter.message(e.what(), frame::Icon::Stop);
        return false;
    }
}

void ReportPreview::mail()
{
    // Repeats the button's condition, since mail() is public and can be called without the button.
    if (!m_mailer || m_options.recipient.empty())
        return;
    // Deleted with its contents on return, so the mailer must be done with the file before it
    // returns.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        m_prompter.message("Няма място за временния PDF файл.", frame::Icon::Stop);
        return;
    }
    // The title becomes the file name, so separators are replaced: "a/b" gives "a_b.pdf" instead
    // of a subfolder. Replacing single bytes is sound in UTF-8, where these ASCII values do not
    // occur inside longer characters.
    std::string name = m_options.title.empty() ? std::string("report") : m_options.title;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / (name + ".pdf");
    try {
        writePdfFile(m_doc, file, m_options);
        m_mailer(file, m_options.recipient, m_options.title);
        m_prompter.message("Справката е изпратена до " + m_options.recipient + ".", frame::Icon::Information);
    } catch (const std::exception& e) {
        m_prompter.message(e.what(), frame::Icon::Stop);
    }
}

void QtReportOutput::preview(const Document& doc, const OutputOptions& options)
{
    // exec() blocks until the dialog closes, so the reference to doc stays valid for the dialog's
    // whole life.
    ReportPreview dialog(doc, options, m_prompter, m_mailer, m_parent);
    dialog.exec();
}

void QtReportOutput::writePdf(const Document& doc, const std::filesystem::path& file, const OutputOptions& options)
{
    writePdfFile(doc, file, options);
}

} // namespace kb::report
