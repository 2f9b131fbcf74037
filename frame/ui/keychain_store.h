#pragma once

// The desktop's password store (the Secret Service or KWallet, through
// QtKeychain) as the core's CredentialStore. Each call waits for its job in
// a local event loop, so it needs a running QCoreApplication. Secrets never
// appear in an error message.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "platform/credentials.h"

namespace kb::frame::ui {

class KeychainStore final : public platform::CredentialStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("kbpayroll"));

    // Nothing when no secret is held under the key; CredentialError when the
    // store cannot be reached.
    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view secret) override;
    void remove(std::string_view key) override;

    // The desktop has a store that answers.
    bool available();

private:
    QString m_service;
};

// The desktop's store when it answers, otherwise the encrypted file in
// `fallbackFolder` (outside every firm folder).
std::unique_ptr<platform::CredentialStore>
makeCredentialStore(const std::filesystem::path& fallbackFolder = platform::EncryptedFileStore::defaultFolder());

} // namespace kb::frame::ui
