#include "platform/pdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

// The current qpdf interface, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace kb::pdf {

namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& output)
{
    std::random_device rd;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", rd());
    return output.parent_path() / ("." + output.filename().string() + "." + tag + ".tmp");
}

void syncFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw PdfError("Файлът " + file.string() + " не може да се запише на диска.");
}

} // namespace

void protect(std::string_view pdf, const std::filesystem::path& output, std::string_view ownerPassword,
             std::string_view userPassword)
{
    const std::filesystem::path temp = temporaryBeside(output);
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        const std::string bytes(pdf);
        doc.processMemoryFile(output.filename().c_str(), bytes.data(), bytes.size());
        QPDFWriter w(doc, temp.c_str());
        const std::string user(userPassword), owner(ownerPassword);
        w.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, true, true, true, true, true,
                                    qpdf_r3p_full, true);
        w.write();
        syncFile(temp);
        std::filesystem::rename(temp, output);
    } catch (const PdfError&) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw PdfError("Файлът " + output.string() + " не може да се защити с парола: " + e.what());
    }
}

void save(std::string_view pdf, const std::filesystem::path& output)
{
    const std::filesystem::path temp = temporaryBeside(output);
    try {
        {
            std::ofstream out(temp, std::ios::binary);
            out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
            out.close();
            if (!out)
                throw PdfError("Файлът " + output.string() + " не може да се запише.");
        }
        syncFile(temp);
        std::filesystem::rename(temp, output);
    } catch (const PdfError&) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw PdfError("Файлът " + output.string() + " не може да се запише: " + e.what());
    }
}

std::string join(const std::vector<std::string_view>& parts)
{
    if (parts.empty())
        throw PdfError("Няма страници за PDF файла.");
    try {
        // Each part stays open until the whole is written: its pages are
        // copied from it then.
        std::vector<std::unique_ptr<QPDF>> docs;
        for (const std::string_view part : parts) {
            auto& doc = *docs.emplace_back(std::make_unique<QPDF>());
            doc.setSuppressWarnings(true);
            doc.processMemoryFile("part", part.data(), part.size());
        }
        QPDFPageDocumentHelper whole(*docs.front());
        for (std::size_t i = 1; i < docs.size(); ++i)
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*docs[i]).getAllPages())
                whole.addPage(page, false);
        QPDFWriter w(*docs.front());
        w.setOutputMemory();
        w.write();
        const auto buffer = w.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& e) {
        throw PdfError(std::string("Страниците не могат да се съберат в един PDF файл: ") + e.what());
    }
}

void protectFile(const std::filesystem::path& input, const std::filesystem::path& output,
                 std::string_view ownerPassword, std::string_view userPassword)
{
    std::ifstream in(input, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        throw PdfError("Файлът " + input.string() + " не може да се прочете.");
    protect(bytes.str(), output, ownerPassword, userPassword);
}

} // namespace kb::pdf
