#pragma once

// Password protection of PDF files with qpdf: AES-256 (the standard's
// revision 6), printing allowed. The file opens with the user password or
// the owner password, and without either it does not open.
//
// A password is never logged, shown or kept: error messages name the file
// and qpdf's reason only.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::pdf {

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The password that opens a file protected with a stored password: the
// stored one followed by "1" (the stored one itself is the owner password).
inline std::string userPasswordFor(std::string_view stored)
{
    return std::string(stored) + "1";
}

// Writes the PDF `pdf` (its bytes) to `output` protected with the two
// passwords. The file is written under a temporary name in its folder,
// flushed and renamed over an older one only when whole; on a failure the
// older file stays and no temporary file is left. Throws PdfError.
void protect(std::string_view pdf, const std::filesystem::path& output, std::string_view ownerPassword,
             std::string_view userPassword);

// Writes the PDF unprotected, the same way (temporary name, rename).
void save(std::string_view pdf, const std::filesystem::path& output);

// The pages of several PDFs, in order, as one PDF (its bytes): the first
// one's document information and catalogue stay, the pages of the others
// are copied with what they use (fonts, images). Streams are copied as they
// are, without compressing them again. Throws PdfError.
std::string join(const std::vector<std::string_view>& parts);

// The same as protect() for a PDF file; `input` may be `output` itself.
void protectFile(const std::filesystem::path& input, const std::filesystem::path& output,
                 std::string_view ownerPassword, std::string_view userPassword);

} // namespace kb::pdf
