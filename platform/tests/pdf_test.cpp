#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/pdf.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace kb::pdf {
namespace {

// A one-page PDF that says `text` (Helvetica, ASCII), with a correct xref.
std::string onePagePdf(const std::string& text)
{
    const std::string stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

process::Result pdftotext(const std::filesystem::path& file, std::vector<std::string> options)
{
    options.push_back(file.string());
    options.push_back("-");
    process::Options o;
    o.captureOutput = true;
    return process::run("pdftotext", options, o);
}

TEST(Pdf, ProtectedFileOpensOnlyWithEitherPassword)
{
    kb::testing::TempDir dir;
    const auto file = dir.path() / "7501011234_2016_03_A.PDF";
    protect(onePagePdf("Fish 3/2016"), file, "tajna", userPasswordFor("tajna"));

    process::Options o;
    o.captureOutput = true;
    const auto enc = process::run("qpdf", {"--show-encryption", "--password=tajna1", file.string()}, o);
    ASSERT_TRUE(enc.succeeded()) << enc.output;
    EXPECT_NE(enc.output.find("R = 6"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find("AESv3"), std::string::npos) << enc.output; // AES-256

    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool opens;
    } rows[] = {
        {"no password", {}, false},
        {"the stored password is not the user password", {"-upw", "tajna"}, false},
        {"user password: stored + 1", {"-upw", "tajna1"}, true},
        {"owner password: the stored one", {"-opw", "tajna"}, true},
    };
    for (const Row& r : rows) {
        const auto res = pdftotext(file, r.options);
        EXPECT_EQ(res.succeeded(), r.opens) << r.name;
        if (r.opens)
            EXPECT_NE(res.output.find("Fish 3/2016"), std::string::npos) << r.name;
    }
}

TEST(Pdf, FailureKeepsTheOlderFileAndNeverNamesThePassword)
{
    kb::testing::TempDir dir;
    const auto file = dir.write("old.pdf", "older bytes");
    try {
        protect("this is no PDF", file, "Sekret-42", "Sekret-421");
        ADD_FAILURE() << "no error";
    } catch (const PdfError& e) {
        EXPECT_EQ(std::string(e.what()).find("Sekret"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(file), "older bytes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left
}

TEST(Pdf, ProtectFileInPlace)
{
    kb::testing::TempDir dir;
    const auto file = dir.write("a.pdf", onePagePdf("in place"));
    protectFile(file, file, "x", userPasswordFor("x"));
    EXPECT_FALSE(pdftotext(file, {}).succeeded());
    EXPECT_NE(pdftotext(file, {"-upw", "x1"}).output.find("in place"), std::string::npos);
    EXPECT_THROW(protectFile(dir.path() / "missing.pdf", dir.path() / "b.pdf", "x", "x1"), PdfError);
}

} // namespace
} // namespace kb::pdf
