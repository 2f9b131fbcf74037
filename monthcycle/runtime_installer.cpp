#include "monthcycle/runtime_installer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "frame/prompter.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/zip.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool signatureHolds(const fs::path& archive, const fs::path& signature, const std::string& keyHex)
{
    if (sodium_init() < 0)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    std::size_t keyLen = 0;
    if (sodium_hex2bin(key, sizeof key, keyHex.data(), keyHex.size(), nullptr, &keyLen, nullptr) != 0 ||
        keyLen != sizeof key)
        return false;
    const std::string sig = readAll(signature);
    if (sig.size() != crypto_sign_BYTES)
        return false;
    const std::string data = readAll(archive);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), key) == 0;
}

// Only plain files with bare names are unpacked; anything else is refused.
bool unpack(const fs::path& archive, const fs::path& folder)
{
    try {
        zip::ZipReader reader(archive);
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

size_t writeTo(char* data, size_t size, size_t n, void* file)
{
    return std::fwrite(data, size, n, static_cast<std::FILE*>(file));
}

} // namespace

RuntimeSettings RuntimeSettings::read(const fs::path& installFolder)
{
    const SettingsFile s = SettingsFile::read(installFolder / RuntimeSettingsFile);
    return {s.text("Folder"), s.text("Archive"), s.text("Installer"), s.text("SiteUrl"), s.text("PublicKey")};
}

bool httpDownload(const std::string& url, const fs::path& target)
{
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(target.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeTo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // No cached copy: the request asks the site itself.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    return rc == CURLE_OK && std::fflush(file.get()) == 0;
}

RuntimeStep ensureRuntimeInstaller(const fs::path& installFolder, const RuntimeSettings& settings,
                                   frame::Prompter& prompter, const Download& download)
{
    const std::string folderName(text::trim(settings.folder));
    if (folderName.empty())
        return RuntimeStep::Skipped;
    const std::string archiveName(text::trim(settings.archive)), installer(text::trim(settings.installer));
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
    if (!download(url, archive) || !download(url + ".sig", signature)) {
        fs::remove(archive, ec);
        fs::remove(signature, ec);
        prompter.message(DownloadFailedMessage, frame::Icon::Stop);
        return RuntimeStep::DownloadFailed;
    }
    const bool verified = signatureHolds(archive, signature, settings.publicKey);
    fs::remove(signature, ec);
    if (!verified) {
        fs::remove(archive, ec);
        prompter.message(BadSignatureMessage, frame::Icon::Stop);
        return RuntimeStep::BadSignature;
    }
    const bool unpacked = unpack(archive, folder);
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
