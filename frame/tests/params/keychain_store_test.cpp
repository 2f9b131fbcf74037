// The desktop's password store and its fallback, on a machine whose desktop
// has no store (the session bus is switched off for these tests).

#include <gtest/gtest.h>

#include "frame/tests/params/firm_fixture.h"
#include "frame/ui/keychain_store.h"

namespace kb::params::test {
namespace {

TEST(KeychainStore, WithoutADesktopStoreTheEncryptedFileServes)
{
    frame::ui::KeychainStore desktop;
    ASSERT_FALSE(desktop.available());
    // Unreachable is an error, never "no password held".
    EXPECT_THROW(desktop.get("firm-mail:/x"), platform::CredentialError);
    EXPECT_THROW(desktop.set("firm-mail:/x", "tajna"), platform::CredentialError);

    TempDir dir;
    auto store = frame::ui::makeCredentialStore(dir.path() / "kbpayroll");
    ASSERT_NE(dynamic_cast<platform::EncryptedFileStore*>(store.get()), nullptr);
    store->set("firm-mail:/x", "tajna");
    EXPECT_EQ(store->get("firm-mail:/x"), "tajna");
    store->remove("firm-mail:/x");
    EXPECT_EQ(store->get("firm-mail:/x"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "kbpayroll"));
}

} // namespace
} // namespace kb::params::test
