#pragma once

// Downloads over HTTP(S) with libcurl, for the maker's site: the probe, the
// updater archive and its signature, the news table and the run-time
// installer.
//
// Only https:// addresses are fetched, with the peer's certificate and host
// name checked; plain http:// only to a loopback address (127.0.0.0/8, ::1,
// localhost), which is what the tests serve. A redirect may lead to https://
// only. The body goes into a temporary file beside the target and is renamed
// over it only when the whole body came with a 2xx status: a failed, cut-off
// or timed-out download leaves an older target byte for byte and makes no
// empty one. No cached copy is taken: the request asks the site itself.

#include <filesystem>
#include <string>
#include <string_view>

namespace kb::http {

struct Options {
    long connectTimeoutSeconds = 20;
    // The whole transfer, connection included; a reply that stalls ends here.
    long timeoutSeconds = 120;
    // A bundle of trusted certificates instead of the system's; empty: the system's.
    std::string caFile;
};

struct Result {
    bool ok = false;
    long status = 0;   // the HTTP status, 0 when none came
    std::string error; // why it failed, in English (for a log or a test), empty when ok
};

// https://, or http:// to a loopback host.
bool allowedUrl(std::string_view url);

Result download(const std::string& url, const std::filesystem::path& target, const Options& options = {});

} // namespace kb::http
