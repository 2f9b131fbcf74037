#pragma once

// The updater's last step: the installer of the run-time libraries in its own
// folder beside the installation folder. When it is missing it is downloaded
// from the maker's site, checked against the maker's Ed25519 signature,
// unpacked and run with "/silent". Everything is behind the settings file
// RunTime.MEM of the installation folder; with no installer folder set (the
// default) the step does nothing.

#include <filesystem>
#include <functional>
#include <string>

namespace kb::frame {
class Prompter;
}

namespace kb::monthcycle {

inline constexpr const char* RuntimeSettingsFile = "RunTime.MEM";
inline constexpr const char* DownloadFailedMessage =
    "Проблем при опита за връзка със сайта на Кивро ООД. Ако нямате проблеми с интернет, позвънете в Кивро ООД "
    "да уточним проблема!";
inline constexpr const char* BadSignatureMessage =
    "Изтегленият файл не носи подписа на Кивро ООД и е изтрит, без да бъде стартиран. Позвънете в Кивро ООД да "
    "уточним проблема!";

struct RuntimeSettings {
    std::string folder;    // Folder: the installer's folder, beside the installation folder; empty: no step
    std::string archive;   // Archive: the ZIP's name on the site, below "SysDL/"
    std::string installer; // Installer: the program in the archive
    std::string siteUrl;   // SiteUrl: the site's base address, ending with '/'
    std::string publicKey; // PublicKey: the maker's Ed25519 public key, 64 hexadecimal digits

    static RuntimeSettings read(const std::filesystem::path& installFolder);
};

enum class RuntimeStep { Skipped, Present, Installed, DownloadFailed, BadSignature, Failed };

// Fetches `url` into `target`; false when it could not.
using Download = std::function<bool(const std::string& url, const std::filesystem::path& target)>;
// The download of platform/http (https, or http to a loopback address).
bool httpDownload(const std::string& url, const std::filesystem::path& target);

// Unpacks every entry of `archive` into `folder` when all of them are plain
// files with bare names (no folder, link, device, '..' or separator); false,
// with nothing unpacked, otherwise or when the archive cannot be read.
bool unpackPlainFiles(const std::filesystem::path& archive, const std::filesystem::path& folder);

RuntimeStep ensureRuntimeInstaller(const std::filesystem::path& installFolder, const RuntimeSettings& settings,
                                   frame::Prompter& prompter, const Download& download = httpDownload);

} // namespace kb::monthcycle
