#pragma once

// Secrets that the system must use again (the firm's mail and document
// passwords) live here, never in a table. The interface is implemented by the
// desktop's password store in the UI and, where there is none (tests, a bare
// desktop), by an encrypted file kept outside the firm folders.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kb::platform {

class CredentialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> get(std::string_view key) = 0;
    virtual void set(std::string_view key, std::string_view secret) = 0;
    virtual void remove(std::string_view key) = 0;
};

// All secrets in one file encrypted with libsodium's secretbox
// (XSalsa20-Poly1305). The 32-byte key lives in its own file beside it; both
// are created with mode 0600. A file that fails authentication is an error,
// never read as empty, so a damaged store is not silently overwritten.
class EncryptedFileStore final : public CredentialStore {
public:
    // `folder` is created when missing (for example ~/.config/<program>/).
    explicit EncryptedFileStore(std::filesystem::path folder);

    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view secret) override;
    void remove(std::string_view key) override;

    // The default folder: $XDG_CONFIG_HOME/kbpayroll or ~/.config/kbpayroll.
    static std::filesystem::path defaultFolder();

private:
    std::map<std::string, std::string, std::less<>> load();
    void save(const std::map<std::string, std::string, std::less<>>& entries);
    std::string key();

    std::filesystem::path m_folder;
};

} // namespace kb::platform
