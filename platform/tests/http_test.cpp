/*
 * Tests which addresses may be fetched, and that a download replaces its target only after full
 * success. The downloads run against a local server, and the target file is read back after each
 * group of attempts to show which body it holds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/http.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace kb::http {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Http, OnlyHttpsOrLoopbackHttp)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.com/Exes/Proba_Net.txt", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:81/x", true},
        {"http://example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://128.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowedUrl(c.url), c.allowed) << c.url;
}

// Every failure leaves the older target as it was and no part file behind.
TEST(Http, WholeBodyOnlyReplacesTheTarget)
{
    kb::testing::TempDir dir;
    kb::testing::HttpTestServer server;
    server.serve("/a.txt", "the body");
    server.serveCut("/cut.txt", std::string(5000, 'x'), 1200);
    server.serveStalled("/stall.txt");
    const fs::path target = dir.write("t.txt", "older");

    // A short limit, so that the stalled answer does not hold up the test.
    Options quick;
    quick.timeoutSeconds = 1;
    for (const char* path : {"missing.txt", "cut.txt", "stall.txt"}) {
        const Result r = download(server.baseUrl() + path, target, quick);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_FALSE(r.error.empty()) << path;
        EXPECT_EQ(readAll(target), "older") << path;
    }
    // A failed download still reports the server's status.
    EXPECT_EQ(download(server.baseUrl() + "missing.txt", target).status, 404);

    const Result r = download(server.baseUrl() + "a.txt", target);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(readAll(target), "the body");
    // The target is the one entry in the folder; a part file left by any download above would make
    // it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(download("http://192.0.2.1/a.txt", target).ok);
    EXPECT_EQ(readAll(target), "the body");
}

} // namespace
} // namespace kb::http
