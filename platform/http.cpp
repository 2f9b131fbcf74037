/*
 * Fetches one address into a file in a fixed order: allowedUrl judges the address as libcurl's own
 * parser splits it, the body streams through writeTo into a temporary file, and that file is
 * flushed, closed and renamed over the target. A refused address or failed transfer is reported in
 * Result, and the unique_ptr guards release the handles on an early return. The only state shared
 * between calls is the once flag behind initOnce.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/text.h"

namespace kb::http {

namespace fs = std::filesystem;

namespace {

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool loopbackHost(std::string host)
{
    host = text::toLower(host);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1")
        return true;
    // 127.a.b.c, every part a decimal number below 256
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string part = host.substr(at, end - at);
        // The length and digit tests must come before std::stoi, which throws on text without
        // digits or too large for an int.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

// libcurl compares the returned count with the bytes it handed over (its `size` is 1), so a short
// fwrite, as on a full disk, ends the transfer with an error.
size_t writeTo(char* data, size_t size, size_t n, void* file)
{
    return std::fwrite(data, size, n, static_cast<std::FILE*>(file));
}

} // namespace

bool allowedUrl(std::string_view url)
{
    initOnce();
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return false;
    // libcurl allocates the text it returns, so it is copied before curl_free; a part the address
    // lacks reads as empty.
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string out;
        if (curl_url_get(u.get(), which, &value, 0) == CURLUE_OK && value)
            out = value;
        curl_free(value);
        return out;
    };
    const std::string scheme = text::toLower(part(CURLUPART_SCHEME));
    if (scheme == "https")
        return !part(CURLUPART_HOST).empty();
    return scheme == "http" && loopbackHost(part(CURLUPART_HOST));
}

Result download(const std::string& url, const fs::path& target, const Options& options)
{
    Result result;
    if (!allowedUrl(url)) {
        result.error = "address not allowed: " + url;
        return result;
    }
    initOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "libcurl could not start";
        return result;
    }
    std::error_code ec;
    // The process number keeps two running programs off the same temporary file, and the target's
    // own folder keeps the rename within one file system.
    const fs::path part = target.parent_path() / (target.filename().string() + ".part" + std::to_string(::getpid()));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(part.c_str(), "wb"), std::fclose);
    if (!file) {
        result.error = "cannot write " + part.string();
        return result;
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeTo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headers, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    const bool flushed = std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    file.reset();
    // CURLOPT_FAILONERROR covers statuses from 400 up; a 304, for one, ends with CURLE_OK and is
    // turned away by the range test.
    if (rc != CURLE_OK || !flushed || result.status < 200 || result.status > 299) {
        result.error = rc != CURLE_OK ? (error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)))
                                      : "the file could not be written";
        fs::remove(part, ec);
        return result;
    }
    fs::rename(part, target, ec);
    if (ec) {
        // The message is built before fs::remove, which overwrites `ec`.
        result.error = "cannot rename into " + target.string() + ": " + ec.message();
        fs::remove(part, ec);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace kb::http
