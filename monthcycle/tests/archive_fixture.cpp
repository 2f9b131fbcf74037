/*
 * Builds the firm folder the archive tests work on and reads results back as bytes, entry names or
 * exit codes. Each ArchiveFirm owns a temporary root; env() points the engine at the folder inside
 * it, while file, read and snapshot reach the same folder directly.
 */
#include "monthcycle/tests/archive_fixture.h"

#include <algorithm>

#include "platform/dbf/table.h"
#include "platform/process.h"
#include "platform/zip.h"

namespace kb::monthcycle::test {

namespace fs = std::filesystem;

// folder is computed from root.path(), so root must stay declared before it in the struct.
ArchiveFirm::ArchiveFirm(std::string_view name) : folder(root.path() / std::string(name))
{
    for (const char* sub : {"ARXIVY", "BackUp", "KvrBckp"})
        fs::create_directories(folder / sub);
}

ArchiveEnv ArchiveFirm::env() const
{
    ArchiveEnv e;
    e.firm = folder;
    // The environment points into this object and must not outlive it; the cast lets a const firm
    // still record messages.
    e.prompter = const_cast<kb::test::RecordingPrompter*>(&prompter);
    e.clock = [] { return FixedNow; };
    return e;
}

void ArchiveFirm::file(std::string_view name, std::string_view bytes) const
{
    root.write((fs::path(folder.filename()) / std::string(name)).string(), bytes);
}

std::string ArchiveFirm::read(std::string_view rel) const
{
    return kb::testing::readFile(folder / std::string(rel));
}

std::vector<std::pair<std::string, std::string>> ArchiveFirm::snapshot() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out.emplace_back(e.path().filename().string(), kb::testing::readFile(e.path()));
    // directory_iterator promises no order; sorting makes two snapshots comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string tableBytes(std::string_view text)
{
    kb::testing::TempDir dir;
    {
        // The inner block closes the table before its bytes are read.
        dbf::Table t = dbf::Table::create(dir.path() / "T.DBF", {dbf::FieldDef::C("TEXT", 40)});
        t.append({kb::Scalar(std::string(text))});
    }
    return kb::testing::readFile(dir.path() / "T.DBF");
}

std::string golden(std::string_view name)
{
    return kb::testing::readFile(fs::path(KB_SOURCE_DIR) / "monthcycle/tests/golden" / std::string(name));
}

int runProgram(const fs::path& cwd, const std::vector<std::string>& args, std::string* output)
{
    process::Options o;
    o.workingFolder = cwd;
    o.captureOutput = true;
    // args must hold at least the program's name, or front() has nothing to return.
    const process::Result r = process::run(args.front(), {args.begin() + 1, args.end()}, o);
    if (output)
        *output = r.output;
    // A program that did not exit normally gives -1, so it cannot pass for success.
    return r.status == process::Result::Status::Exited ? r.exitCode : -1;
}

std::vector<std::string> entries(const fs::path& archive)
{
    zip::ZipReader r(archive);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.count(); ++i)
        out.push_back(r.entry(i).name);
    return out;
}

} // namespace kb::monthcycle::test
