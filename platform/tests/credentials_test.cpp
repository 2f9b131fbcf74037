/*
 * Tests the encrypted credential store on real files in a temporary folder, and the password
 * hashing in memory. The store tests take their folder from freshFolder and delete it at the end,
 * so an assertion that stops a test early leaves it behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/credentials.h"
#include "platform/password_hash.h"

namespace kb::platform {
namespace {

std::filesystem::path freshFolder(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / ("kb_cred_" + std::string(name) + "_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same number may have left. The folder is not created
    // again: the store has to make it.
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(Credentials, SecretsSurviveAndAreNotStoredInTheClear)
{
    const auto dir = freshFolder("roundtrip");
    {
        EncryptedFileStore store(dir);
        EXPECT_FALSE(store.get("firm1/mail"));
        store.set("firm1/mail", "Тайна-парола");
        store.set("firm2/mail", "other");
        store.remove("firm2/mail");
    }
    // The first store is gone by now, so the second can know the values only from the disk.
    EncryptedFileStore again(dir);
    EXPECT_EQ(again.get("firm1/mail"), std::optional<std::string>("Тайна-парола"));
    EXPECT_FALSE(again.get("firm2/mail"));

    std::ifstream in(dir / "credentials.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches for just the first word of the password, so even a partly readable value fails the
    // test.
    EXPECT_EQ(bytes.find("Тайна"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "credentials.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(dir);
}

TEST(Credentials, DamagedFileIsAnErrorNotAnEmptyStore)
{
    const auto dir = freshFolder("damaged");
    EncryptedFileStore store(dir);
    store.set("k", "v");
    {
        // Flip every bit of the last byte, so that the file always changes.
        std::fstream f(dir / "credentials.dat", std::ios::in | std::ios::out | std::ios::binary);
        // get moves the position past the byte it read, so the write needs a seek of its own to
        // land on the same byte.
        f.seekg(-1, std::ios::end);
        const char last = static_cast<char>(f.get());
        f.seekp(-1, std::ios::end);
        f.put(static_cast<char>(~last));
    }
    EXPECT_THROW(store.get("k"), CredentialError);
    // Setting a new key fails too: replacing a file that cannot be read would lose the secrets
    // already in it.
    EXPECT_THROW(store.set("k2", "v2"), CredentialError);
    std::filesystem::remove_all(dir);
}

TEST(PasswordHash, HashesVerifyAndPlainValuesDoNot)
{
    const std::string h = hashPassword("дълга-парола-над-8-знака");
    EXPECT_TRUE(isPasswordHash(h));
    EXPECT_TRUE(verifyPassword(h, "дълга-парола-над-8-знака"));
    EXPECT_FALSE(verifyPassword(h, "дълга-парола"));
    EXPECT_FALSE(verifyPassword("1234", "1234")); // a plain value is not a hash
    EXPECT_NE(hashPassword("x"), hashPassword("x")); // salted
    EXPECT_TRUE(equalConstantTime("abc", "abc"));
    EXPECT_FALSE(equalConstantTime("abc", "abcd"));
    EXPECT_FALSE(equalConstantTime("", "a"));
}

} // namespace
} // namespace kb::platform
