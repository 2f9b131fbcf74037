/*
 * Brings a signed installer archive into a folder beside the installation folder and runs the
 * program it holds. ensureRuntimeInstaller passes a fixed row of gates: names, presence, download,
 * signature, unpacking, run; the first one that settles the outcome returns its RuntimeStep. The
 * signature is checked before unpackPlainFiles opens the archive, so the unpacker works only on
 * verified bytes. The download comes in as a function, so a caller can replace httpDownload
 * without touching the gates.
 */
#include "monthcycle/runtime_installer.h"

#include <system_error>
#include <vector>

#include "frame/prompter.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "platform/zip.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

bool unpackPlainFiles(const fs::path& archive, const fs::path& folder)
{
    try {
        zip::ZipReader reader(archive);
        // Two passes on purpose: every entry is judged before the first one is extracted, so a
        // single bad name in the last entry still leaves the folder untouched.
        for (std::size_t i = 0; i < reader.count(); ++i) {
            const zip::EntryInfo info = reader.entry(i);
            if (info.folder || info.link || info.special || info.name.empty() ||
                info.name.find_first_of("/\\:") != std::string::npos || info.name.find("..") != std::string::npos)
                return false;
        }
        for (std::size_t i = 0; i < reader.count(); ++i)
            reader.extract(i, folder / reader.entry(i).name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

RuntimeSettings RuntimeSettings::read(const fs::path& installFolder)
{
    const SettingsFile s = SettingsFile::read(installFolder / RuntimeSettingsFile);
    return {s.text("Folder"), s.text("Archive"), s.text("Installer"), s.text("SiteUrl"), s.text("PublicKey")};
}

bool httpDownload(const std::string& url, const fs::path& target)
{
    return http::download(url, target).ok;
}

RuntimeStep ensureRuntimeInstaller(const fs::path& installFolder, const RuntimeSettings& settings,
                                   frame::Prompter& prompter, const Download& download)
{
    const std::string folderName(text::trim(settings.folder));
    if (folderName.empty())
        return RuntimeStep::Skipped;
    const std::string archiveName(text::trim(settings.archive)), installer(text::trim(settings.installer));
    // A name that sanitizing would alter is refused, not corrected, because all three are joined
    // into paths below.
    if (paths::sanitizeComponent(folderName) != folderName || paths::sanitizeComponent(archiveName) != archiveName ||
        paths::sanitizeComponent(installer) != installer || archiveName.empty() || installer.empty())
        return RuntimeStep::Failed;
    const fs::path folder = installFolder.parent_path() / folderName;
    std::error_code ec;
    if (fs::is_regular_file(folder / installer, ec))
        return RuntimeStep::Present;
    fs::create_directories(folder, ec);
    const fs::path archive = folder / archiveName, signature = folder / (archiveName + ".sig");
    const std::string url = settings.siteUrl + "SysDL/" + archiveName;
    // The signature is fetched only after the archive arrived. Either download may leave a partial
    // file, so both are removed.
    if (!download(url, archive) || !download(url + ".sig", signature)) {
        fs::remove(archive, ec);
        fs::remove(signature, ec);
        prompter.message(DownloadFailedMessage, frame::Icon::Stop);
        return RuntimeStep::DownloadFailed;
    }
    const bool verified = signature::verifyDetached(archive, signature, settings.publicKey);
    fs::remove(signature, ec);
    if (!verified) {
        fs::remove(archive, ec);
        prompter.message(BadSignatureMessage, frame::Icon::Stop);
        return RuntimeStep::BadSignature;
    }
    const bool unpacked = unpackPlainFiles(archive, folder);
    // The archive goes whatever the unpacking gave. A verified archive can still lack the
    // configured program, hence the second test for it.
    fs::remove(archive, ec);
    if (!unpacked || !fs::is_regular_file(folder / installer, ec)) {
        prompter.message(BadSignatureMessage, frame::Icon::Stop);
        return RuntimeStep::Failed;
    }
    fs::permissions(folder / installer, fs::perms::owner_exec, fs::perm_options::add, ec);
    process::Options options;
    options.workingFolder = folder;
    const process::Result r = process::run((folder / installer).string(), {"/silent"}, options);
    return r.succeeded() ? RuntimeStep::Installed : RuntimeStep::Failed;
}

} // namespace kb::monthcycle
