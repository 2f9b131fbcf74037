/*
 * Runs ensureRuntimeInstaller against a local HTTP server and checks the step it returns, the
 * files left in the RunTime folder and the prompts shown. Site makes a new key pair, packs and
 * signs the archive, and serves the archive alone; a test that needs a signature serves it at the
 * same path with .sig added. The packed setup is a shell script that writes its arguments to
 * ran.txt, so that file shows both that the installer ran and how it was called.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "monthcycle/runtime_installer.h"
#include "platform/settings_file.h"
#include "platform/zip.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string hex(const unsigned char* data, std::size_t n)
{
    // sodium_bin2hex writes two digits a byte and a closing zero, so a 32-byte key needs 65
    // characters; the zero is dropped afterwards.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, n);
    out.pop_back();
    return out;
}

// An installation folder below a root, the site with the signed archive of an
// installer that notes its arguments.
struct Site {
    Site()
    {
        // A repeated sodium_init returns 1, so only a negative result is a failure when several
        // tests build a Site in one process.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        install = root.path() / "Kambrel";
        fs::create_directories(install);
        const fs::path script = root.write("work/setup", "#!/bin/sh\necho \"$@\" > ran.txt\n");
        {
            zip::ZipWriter w(root.path() / "work" / "rt.zip");
            w.add(script, "setup");
            w.close();
        }
        // Read back only after the writer is closed, since the signature has to cover the finished
        // bytes.
        archive = readAll(root.path() / "work" / "rt.zip");
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), sk);
        // The length is passed because a signature may contain zero bytes.
        signature.assign(reinterpret_cast<const char*>(sig), sizeof sig);
        server.serve("/SysDL/rt.zip", archive);
    }
    RuntimeSettings settings() const
    {
        // The site address is the bare base; the SysDL/ part under which the archive is served is
        // not in the settings.
        return {"RunTime", "rt.zip", "setup", server.baseUrl(), hex(pk, sizeof pk)};
    }
    fs::path folder() const { return root.path() / "RunTime"; }

    kb::testing::TempDir root;
    fs::path install;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    std::string archive, signature;
    kb::testing::HttpTestServer server;
    kb::test::RecordingPrompter prompter;
};

TEST(RuntimeInstaller, SkippedByDefaultAndWhenPresent)
{
    Site s;
    // No settings file has been written yet, so read gives its defaults, and these leave the step
    // out.
    EXPECT_EQ(ensureRuntimeInstaller(s.install, RuntimeSettings::read(s.install), s.prompter), RuntimeStep::Skipped);
    EXPECT_FALSE(fs::exists(s.folder()));
    // The installer's name in the folder is enough for Present; its content is not looked at and
    // nothing is requested.
    s.root.write("RunTime/setup", "x");
    EXPECT_EQ(ensureRuntimeInstaller(s.install, s.settings(), s.prompter), RuntimeStep::Present);
    EXPECT_TRUE(s.server.requests().empty());
    EXPECT_TRUE(s.prompter.shown().empty());
}

TEST(RuntimeInstaller, SignedDownloadIsUnpackedAndRunSilently)
{
    Site s;
    s.server.serve("/SysDL/rt.zip.sig", s.signature);
    SettingsFile f;
    f.set("Folder", std::string("RunTime"));
    f.set("Archive", std::string("rt.zip"));
    f.set("Installer", std::string("setup"));
    f.set("SiteUrl", s.server.baseUrl());
    f.set("PublicKey", hex(s.pk, sizeof s.pk));
    // The settings go through the file here, so this also checks that read finds what was written
    // under these keys.
    f.write(s.install / RuntimeSettingsFile);
    EXPECT_EQ(ensureRuntimeInstaller(s.install, RuntimeSettings::read(s.install), s.prompter),
              RuntimeStep::Installed);
    // The script writes to a relative path, so finding ran.txt here also shows that it was started
    // inside the RunTime folder.
    EXPECT_EQ(readAll(s.folder() / "ran.txt"), "/silent\n");
    EXPECT_FALSE(fs::exists(s.folder() / "rt.zip"));
    EXPECT_TRUE(s.prompter.shown().empty());
}

TEST(RuntimeInstaller, BadSignatureOrNoSiteRunsNothing)
{
    Site s;
    std::string bad = s.signature;
    // Flipping one bit keeps the length right, so the refusal comes from the verification itself.
    bad[0] = static_cast<char>(bad[0] ^ 1);
    s.server.serve("/SysDL/rt.zip.sig", bad);
    EXPECT_EQ(ensureRuntimeInstaller(s.install, s.settings(), s.prompter), RuntimeStep::BadSignature);
    EXPECT_EQ(s.prompter.last().text, BadSignatureMessage);
    EXPECT_FALSE(fs::exists(s.folder() / "ran.txt"));
    EXPECT_FALSE(fs::exists(s.folder() / "setup"));
    EXPECT_FALSE(fs::exists(s.folder() / "rt.zip"));

    // The refused download left no setup behind, so this call does not stop at Present and gets as
    // far as the missing address.
    RuntimeSettings away = s.settings();
    away.siteUrl = s.server.baseUrl() + "missing/";
    EXPECT_EQ(ensureRuntimeInstaller(s.install, away, s.prompter), RuntimeStep::DownloadFailed);
    EXPECT_EQ(s.prompter.last().text, DownloadFailedMessage);
    EXPECT_EQ(s.prompter.last().icon, frame::Icon::Stop);
    EXPECT_FALSE(fs::exists(s.folder() / "ran.txt"));
}

} // namespace
} // namespace kb::monthcycle::test
