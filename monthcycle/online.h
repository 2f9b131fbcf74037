#pragma once

// The online services of the start: the probe Yes_URL, the updater refresh
// checkdupdp and the maker's news checkmsg. Everything runs synchronously,
// once per start, in this order; with no site address set (the default)
// nothing is tried and the program is offline.
//
// The settings are the program's, in Online.MEM of the program folder:
// SiteUrl (the site's base address, https:// or a loopback http://, ending
// with '/'), NewsFlag (this program's flag column in the news table) and
// Updater (the updater's file in the common folder, the folder above the
// program folder). The probe file lands in the program folder; the updater,
// its archive and the news table live in the common folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "monthcycle/runtime_installer.h"

namespace kb::frame {
class Prompter;
}

namespace kb::monthcycle {

inline constexpr const char* OnlineSettingsFile = "Online.MEM";
inline constexpr const char* ProbeFile = "Proba_Net.txt";
inline constexpr const char* ProbeAddress = "Exes/Proba_Net.txt";
inline constexpr const char* NewsAddress = "Exes/msgs.dbf";
inline constexpr const char* UpdaterAddress = "Downloads/update.zip";
inline constexpr const char* UpdaterArchive = "update.zip";
inline constexpr const char* SignatureSuffix = ".sig";
inline constexpr const char* NewsFile = "msgs.dbf";
inline constexpr const char* DownloadedNewsFile = "netmsgs.dbf";
inline constexpr const char* DefaultUpdater = "ravarezod";
inline constexpr const char* DefaultNewsFlag = "kambrel";
inline constexpr std::string_view UpdaterNotice = "Ще актуализирам Update.exe. Моля за малко търпение";
inline constexpr std::string_view UpdaterNoticeTitle = "Автоматино обновяване";
inline constexpr std::string_view NewsTitle = "Информация от КИВРО ООД - ";

// The maker's Ed25519 public key: update.zip is used only under its signature.
// The setting PublicKey of Online.MEM holds it, this value when absent.
inline constexpr const char* MakerPublicKey = "2a58b86a89cdee16dc30d4c98cc0f71c6b84b214b137beff86ccf4dd4042d024";

struct OnlineSettings {
    std::string siteUrl; // empty: offline
    std::string newsFlag = DefaultNewsFlag;
    std::string updater = DefaultUpdater;
    std::string publicKey = MakerPublicKey; // hex, the updater archive's signer

    static OnlineSettings read(const std::filesystem::path& programFolder);
};

class OnlineServices {
public:
    // `helpTable` is the help link table's path; the prompter outlives the object.
    OnlineServices(std::filesystem::path programFolder, std::filesystem::path helpTable, OnlineSettings settings,
                   frame::Prompter& prompter, Download download = httpDownload);

    // The probe: the old probe file erased, the new one downloaded. g_Url
    // is then the download's success with the help link table present.
    // Without a site address nothing is downloaded and the result is false.
    bool Yes_URL();
    bool g_Url() const { return m_gUrl; }

    // Refreshes the updater when the probe's dupd is after the updater's
    // last-modified date: the archive and its detached signature are
    // downloaded, checked under `publicKeyHex`, unpacked into a folder of
    // their own and only then renamed over the updater. Any failure ends it
    // silently, the updater as it was. `showMessage` true shows the notice first.
    void checkdupdp(std::optional<bool> showMessage = std::nullopt, std::string_view publicKeyHex = MakerPublicKey);
    // The maker's news for the flag column `product`: shown when there is no
    // kept table or the downloaded one holds a later date_msg; the download
    // becomes the kept table. A download that fails or cannot be read as a
    // table ends it silently, the kept table as it was.
    void checkmsg(std::string_view product);

    // Yes_URL, then when online checkdupdp() and checkmsg(NewsFlag). Returns g_Url.
    bool start();

    std::filesystem::path commonFolder() const { return m_program.parent_path(); }

private:
    std::string address(std::string_view below) const;

    std::filesystem::path m_program;
    std::filesystem::path m_helpTable;
    OnlineSettings m_settings;
    frame::Prompter& m_prompter;
    Download m_download;
    bool m_gUrl = false;
};

} // namespace kb::monthcycle
