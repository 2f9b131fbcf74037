#include "monthcycle/close_recovery.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MarkerHeader = "KBCLOSE 1";
constexpr std::string_view MarkerTemp = "PRIKMES.KBM.tmp";
constexpr std::string_view RestoreSuffix = ".kbrec";
constexpr std::size_t Chunk = 1 << 20;

std::shared_ptr<dbf::Io> ioOr(std::shared_ptr<dbf::Io> io)
{
    return io ? std::move(io) : dbf::posixIo();
}

// Copies `from` to `to` through the store's I/O and syncs the copy.
void copyFile(dbf::Io& io, const fs::path& from, const fs::path& to)
{
    auto in = io.open(from, dbf::OpenFor::Read);
    auto out = io.open(to, dbf::OpenFor::CreateTruncate);
    std::string buf(Chunk, '\0');
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t n = in->read(offset, buf.data(), buf.size());
        if (n == 0)
            break;
        out->write(offset, buf.data(), n);
        offset += n;
        if (n < buf.size())
            break;
    }
    out->sync();
}

// Writes `content` as `name` in `folder`: under a temporary name, synced,
// then renamed over.
void writeWhole(dbf::Io& io, const fs::path& folder, std::string_view name, std::string_view tempName,
                const std::string& content)
{
    const fs::path temp = folder / fs::path(std::string(tempName));
    {
        auto out = io.open(temp, dbf::OpenFor::CreateTruncate);
        if (!content.empty())
            out->write(0, content.data(), content.size());
        out->sync();
    }
    io.rename(temp, folder / fs::path(std::string(name)), true);
}

bool skipped(const std::string& name)
{
    const std::string up = text::toUpper(name);
    return up == text::toUpper(std::string(dbf::FirmLock::FileName)) ||
           up == text::toUpper(std::string(CloseMarkerFile)) || up == text::toUpper(std::string(MarkerTemp));
}

struct Marker {
    std::string backup; // relative to the firm folder, '/'-separated
    std::vector<std::string> files;
    std::vector<std::string> created;
};

std::string render(const Marker& m)
{
    std::string s(MarkerHeader);
    s += "\nB " + m.backup + "\n";
    for (const auto& f : m.files)
        s += "F " + f + "\n";
    for (const auto& c : m.created)
        s += "C " + c + "\n";
    return s;
}

std::optional<Marker> readMarker(const fs::path& firmFolder)
{
    std::ifstream in(firmFolder / fs::path(std::string(CloseMarkerFile)), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    if (!std::getline(in, line) || line != MarkerHeader)
        throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                 " е повреден.");
    Marker m;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[1] != ' ')
            continue;
        const std::string value = line.substr(2);
        // A name never leads out of the firm folder or its backup.
        if (value.find("..") != std::string::npos || value.find('\\') != std::string::npos ||
            (line[0] != 'B' && value.find('/') != std::string::npos) || value.empty())
            throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                     " е повреден.");
        switch (line[0]) {
        case 'B': m.backup = value; break;
        case 'F': m.files.push_back(value); break;
        case 'C': m.created.push_back(value); break;
        default: break;
        }
    }
    if (m.backup.empty())
        throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                 " е повреден.");
    return m;
}

} // namespace

std::string closeBackupFolder(int year, int month)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "BackUp/Prik_%04d%02d", year, month);
    return buf;
}

CloseBackup CloseBackup::take(const fs::path& firmFolder, int year, int month,
                              const std::vector<std::string>& mayCreate, std::shared_ptr<dbf::Io> io)
{
    CloseBackup b;
    b.m_io = ioOr(std::move(io));
    b.m_firm = firmFolder;
    Marker marker;
    marker.backup = closeBackupFolder(year, month);
    b.m_backup = firmFolder / fs::path(marker.backup);
    fs::create_directories(b.m_backup);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(firmFolder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (!skipped(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        copyFile(*b.m_io, firmFolder / name, b.m_backup / name);

    auto present = [&](const std::string& name) {
        const std::string up = text::toUpper(name);
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::toUpper(n) == up; });
    };
    marker.files = names;
    for (const auto& c : mayCreate)
        if (!present(c))
            marker.created.push_back(c);
    writeWhole(*b.m_io, firmFolder, CloseMarkerFile, MarkerTemp, render(marker));
    b.m_files = std::move(names);
    return b;
}

void CloseBackup::finish()
{
    m_io->remove(m_firm / fs::path(std::string(CloseMarkerFile)));
}

bool closeInterrupted(const fs::path& firmFolder)
{
    std::error_code ec;
    return fs::exists(firmFolder / fs::path(std::string(CloseMarkerFile)), ec);
}

void recoverClose(const fs::path& firmFolder, std::shared_ptr<dbf::Io> io)
{
    io = ioOr(std::move(io));
    const auto marker = readMarker(firmFolder);
    if (!marker)
        return;
    const fs::path backup = firmFolder / fs::path(marker->backup);
    for (const auto& name : marker->files) {
        const fs::path from = backup / name;
        if (!fs::is_regular_file(from))
            throw std::runtime_error("Липсва копието " + from.string() + " на файл от преди приключването.");
        const fs::path temp = firmFolder / (name + std::string(RestoreSuffix));
        copyFile(*io, from, temp);
        io->rename(temp, firmFolder / name, true);
    }
    for (const auto& name : marker->created) {
        // The backup lists every file that was there; one named here was not.
        // The names on disk may differ in case from the names the closing gave.
        const std::string up = text::toUpper(name);
        std::vector<fs::path> doomed;
        for (const auto& entry : fs::directory_iterator(firmFolder))
            if (entry.is_regular_file() && text::toUpper(entry.path().filename().string()) == up)
                doomed.push_back(entry.path());
        for (const auto& path : doomed)
            io->remove(path);
    }
    io->remove(firmFolder / fs::path(std::string(CloseMarkerFile)));
}

bool repairInterruptedClose(const fs::path& firmFolder, frame::Prompter& prompter, std::shared_ptr<dbf::Io> io)
{
    if (!closeInterrupted(firmFolder)) {
        // A closing killed while it wrote its marker changed nothing yet; the
        // marker's temporary file goes, unless a closing is writing it now.
        const fs::path temp = firmFolder / fs::path(std::string(MarkerTemp));
        std::error_code ec;
        if (fs::exists(temp, ec))
            if (auto lock = dbf::FirmLock::tryAcquire(firmFolder, dbf::FirmLock::Mode::Exclusive, io))
                ioOr(io)->remove(temp);
        return true;
    }
    auto lock = dbf::FirmLock::tryAcquire(firmFolder, dbf::FirmLock::Mode::Exclusive, io);
    if (!lock) {
        prompter.message(MsgCloseRecoveryInUse, frame::Icon::Stop);
        return false;
    }
    try {
        recoverClose(firmFolder, io);
    } catch (const std::exception& e) {
        prompter.message(std::string(MsgCloseNotRecovered) + e.what(), frame::Icon::Stop);
        return false;
    }
    prompter.message(MsgCloseInterrupted, frame::Icon::Exclamation);
    return true;
}

void installCloseRecovery()
{
    frame::setFirmOpenCheck([](const fs::path& folder, frame::Prompter& prompter) {
        return repairInterruptedClose(folder, prompter);
    });
}

} // namespace kb::monthcycle
