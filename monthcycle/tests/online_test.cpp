/*
 * Drives the online services against a local HTTP server and a temporary folder tree, then checks
 * the files left on disk, the requests the server received and the messages given to a recording
 * prompter. A Site owns the folders, a new signing key pair, the server and the prompter, and
 * makes the services that work on them. Replies must be registered with the server before the call
 * that fetches them. The updater cases build a new Site for each row, while the failed news cases
 * share one Site on purpose, since each bad reply must leave the same kept table untouched.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "monthcycle/help.h"
#include "monthcycle/online.h"
#include "platform/dbf/table.h"
#include "platform/http.h"
#include "platform/settings_file.h"
#include "platform/zip.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Reads in binary mode so that archives and tables compare byte for byte. A file that can't be
// opened gives an empty string and no error, so a comparison with an expected text fails for a
// missing file too.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares the whole string, so the path needs its leading slash as the server records it. It
// tells whether a path was asked for at least once, not how often.
bool requested(const kb::testing::HttpTestServer& server, const std::string& path)
{
    for (const std::string& r : server.requests())
        if (r == path)
            return true;
    return false;
}

// Stamps the file at noon UTC, twelve hours away from both midnights, so that the calendar day
// stays the same in time zones less than twelve hours from UTC. The file clock may count from
// another epoch than the system clock, hence the conversion.
void setModified(const fs::path& file, int y, unsigned m, unsigned d)
{
    const sys_days when{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
    fs::last_write_time(file, file_clock::from_sys(time_point_cast<system_clock::duration>(when + hours{12})));
}

// The common folder root/ with the program folder root/Kambrel, the help
// link table beside a program file in root/bin, and the site.
struct Site {
    Site()
    {
        // An earlier Site in the same process may have initialised the library already;
        // sodium_init then returns 1, so only a negative result is a failure. It has to run before
        // the key pair is made.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        program = root.path() / "Kambrel";
        fs::create_directories(program);
        helpTable = helpTablePath(root.path() / "bin", "kbpayroll");
        fs::create_directories(helpTable.parent_path());
        // The three rows cover the ways a link is resolved: number 0 stands first and so serves
        // numbers without a row, 40000 has a path relative to the site, and 90100 has a complete
        // address. The folder must exist before the table is created in it, and the table is
        // closed before a test opens the same file.
        dbf::Table t = dbf::Table::create(helpTable, helpTableFields());
        t.append({0.0, std::string("Help/index.html")});
        t.append({40000.0, std::string("Help/40000.html")});
        t.append({90100.0, std::string("https://help.example.com/inst.html")});
        t.close();
    }
    // The updater is a bare file name. The tests place that file in the common folder, one level
    // above the program folder.
    OnlineSettings settings() const
    {
        OnlineSettings s;
        s.siteUrl = server.baseUrl();
        s.updater = "ravarezod";
        return s;
    }
    // Makes a new object on each call. The one-second timeout lets the stalled replies end quickly
    // as failed downloads. Messages land in this Site's prompter, which the tests read afterwards,
    // so the Site must outlive the object.
    OnlineServices services()
    {
        return OnlineServices(program, helpTable, settings(), prompter, [](const std::string& url, const fs::path& to) {
            http::Options o;
            o.timeoutSeconds = 1;
            return http::download(url, to, o).ok;
        });
    }
    std::string keyHex() const
    {
        // Two hex digits for each byte and one place for the closing zero that sodium_bin2hex
        // writes: a key of 32 bytes needs 65 characters.
        char h[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(h, sizeof h, pk, sizeof pk);
        return h;
    }
    // Gives the 64 raw bytes of a detached signature, not hex. They may contain zero bytes, so the
    // string is built with an explicit length.
    std::string sign(const std::string& data) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
        return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
    }
    fs::path common() const { return root.path(); }

    // Members are destroyed in reverse order, so the server and the prompter go before the folder
    // tree that the tests work in.
    kb::testing::TempDir root;
    fs::path program, helpTable;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    kb::testing::HttpTestServer server;
    kb::test::RecordingPrompter prompter;
};

// Without a settings file the address reads as empty, and start() and g_Url() then answer false
// with no request sent and no probe file written.
TEST(Online, OfflineWithoutSiteAddress)
{
    Site s;
    EXPECT_TRUE(OnlineSettings::read(s.program).siteUrl.empty());
    OnlineServices o(s.program, s.helpTable, OnlineSettings::read(s.program), s.prompter);
    EXPECT_FALSE(o.start());
    EXPECT_FALSE(o.g_Url());
    EXPECT_TRUE(s.server.requests().empty());
    EXPECT_FALSE(fs::exists(s.program / ProbeFile));

    // The address is stored without a closing slash and is read back with one, so that a path can
    // be appended to it directly. A settings file that names no updater gives the default one.
    SettingsFile f;
    f.set("SiteUrl", std::string("https://site.example"));
    f.set("NewsFlag", std::string("kambrel"));
    f.write(s.program / OnlineSettingsFile);
    const OnlineSettings read = OnlineSettings::read(s.program);
    EXPECT_EQ(read.siteUrl, "https://site.example/");
    EXPECT_EQ(read.updater, DefaultUpdater);
}

// The two calls answer different questions: Yes_URL() needs only the probe from the site, while
// g_Url() needs the help link table as well. The conditions are taken away one after another and
// are not restored, so the table stays gone for the rest of the test.
TEST(Online, ProbeAndTheHelpTableMakeTheProgramOnline)
{
    Site s;
    s.server.serve("/Exes/Proba_Net.txt", "dupd={^2026-03-10}\n");
    // An old read-only probe is replaced.
    const fs::path old = s.program / ProbeFile;
    // The old probe carries a date in 2020 and is read-only, so finding 10 March 2026 afterwards
    // proves that the served file took its place.
    std::ofstream(old) << "dupd={^2020-01-01}\n";
    fs::permissions(old, fs::perms::owner_read);
    OnlineServices o = s.services();
    EXPECT_TRUE(o.Yes_URL());
    EXPECT_TRUE(o.g_Url());
    EXPECT_EQ(SettingsFile::read(old).date("dupd"), *Date::fromYmd(2026, 3, 10));

    fs::remove(s.helpTable);
    EXPECT_TRUE(o.Yes_URL());
    EXPECT_FALSE(o.g_Url()) << "without the help link table the program is offline";

    s.server.serveStalled("/Exes/Proba_Net.txt");
    EXPECT_FALSE(o.Yes_URL());
    EXPECT_FALSE(o.g_Url());
    // Nothing is registered under this folder, so the server answers with an error at once, unlike
    // the stalled reply above, which has to run into the timeout.
    OnlineSettings away = s.settings();
    away.siteUrl += "gone/";
    OnlineServices missing(s.program, s.helpTable, away, s.prompter);
    EXPECT_FALSE(missing.Yes_URL());
    EXPECT_FALSE(missing.start());
    // No server at all: the connection is refused.
    away.siteUrl = "http://127.0.0.1:1/";
    OnlineServices none(s.program, s.helpTable, away, s.prompter);
    EXPECT_FALSE(none.start());
    // The probe fetched successfully at the start of the test is gone too: a failed attempt leaves
    // no file from which an outdated date could be read.
    EXPECT_FALSE(fs::exists(s.program / ProbeFile));
    EXPECT_TRUE(s.prompter.shown().empty());
}

// The updater's refresh: each row sets the probe, the updater and what the
// site serves, and says whether the updater is replaced.
TEST(Online, UpdaterRefresh)
{
    // An archive may be fetched and then rejected, hence separate flags for the download and the
    // replacement. Dates are compared by day: with dupd on the 10th, an updater of the 10th or the
    // 11th counts as current and nothing is fetched, while one of the 9th is older and starts the
    // download.
    struct Case {
        const char* name;
        const char* probe;     // Proba_Net.txt
        bool updater;          // ..\ravarezod exists
        unsigned updaterDay;   // of March 2026; dupd is the 10th
        const char* serve;     // "good", "badsig", "tampered", "cut", "stall", "noupdater", "escape"
        bool downloads;        // update.zip asked for
        bool replaced;
    } cases[] = {
        {"no dupd", "other=1\n", true, 1, "good", false, false},
        {"no updater", "dupd={^2026-03-10}\n", false, 1, "good", false, false},
        {"same day", "dupd={^2026-03-10}\n", true, 10, "good", false, false},
        {"newer updater", "dupd={^2026-03-10}\n", true, 11, "good", false, false},
        {"older: refreshed", "dupd={^2026-03-10}\n", true, 9, "good", true, true},
        {"bad signature", "dupd={^2026-03-10}\n", true, 9, "badsig", true, false},
        {"tampered archive", "dupd={^2026-03-10}\n", true, 9, "tampered", true, false},
        {"cut-off download", "dupd={^2026-03-10}\n", true, 9, "cut", true, false},
        {"stalled download", "dupd={^2026-03-10}\n", true, 9, "stall", true, false},
        {"archive without the updater", "dupd={^2026-03-10}\n", true, 9, "noupdater", true, false},
        {"entry with a folder", "dupd={^2026-03-10}\n", true, 9, "escape", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Site for each row gives an empty request log, so that a request seen below was
        // made by this row.
        Site s;
        // The probe is put on disk directly, because checkdupdp() is called here without start()
        // or Yes_URL() before it and takes dupd from this file.
        std::ofstream(s.program / ProbeFile) << c.probe;
        const fs::path updater = s.common() / "ravarezod";
        if (c.updater) {
            std::ofstream(updater) << "#!/bin/sh\necho old\n";
            fs::permissions(updater, fs::perms::owner_all);
            // The date is set after the content is written, since writing would move it to the
            // present.
            setModified(updater, 2026, 3, c.updaterDay);
        }
        const fs::path fresh = s.root.write("work/ravarezod", "#!/bin/sh\necho new\n");
        // A second entry shows that a refresh unpacks the archive's other files into the common
        // folder as well.
        const fs::path extra = s.root.write("work/readme.txt", "notes");
        const std::string serve = c.serve;
        {
            // The inner scope finishes the archive before its bytes are read back for signing and
            // serving.
            zip::ZipWriter w(s.root.path() / "work" / "update.zip");
            if (serve != "noupdater")
                w.add(fresh, serve == "escape" ? "../ravarezod" : "ravarezod");
            w.add(extra, "readme.txt");
            w.close();
        }
        std::string archive = readAll(s.root.path() / "work" / "update.zip");
        // The signature is made over the intact archive, before either of them is changed. So
        // "tampered" serves a valid signature with an altered archive and "badsig" an altered
        // signature with a valid archive. Both changes flip a single bit and keep the length.
        std::string sig = s.sign(archive);
        if (serve == "badsig")
            sig[3] = static_cast<char>(sig[3] ^ 0x40);
        if (serve == "tampered")
            archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 1);
        // The cut-off reply stops at half the archive. The signature is served whole in that row,
        // so the archive is what fails.
        if (serve == "cut")
            s.server.serveCut("/Downloads/update.zip", archive, archive.size() / 2);
        else if (serve == "stall")
            s.server.serveStalled("/Downloads/update.zip");
        else
            s.server.serve("/Downloads/update.zip", archive);
        s.server.serve("/Downloads/update.zip.sig", sig);

        const std::string before = c.updater ? readAll(updater) : std::string();
        // With nullopt the refresh runs silently, as the empty prompter below confirms; true gives
        // the notice tested in UpdaterNoticeWhenAsked. The key passed here belongs to this Site's
        // signing key, so an unchanged archive verifies.
        s.services().checkdupdp(std::nullopt, s.keyHex());
        EXPECT_EQ(requested(s.server, "/Downloads/update.zip"), c.downloads);
        if (c.replaced) {
            EXPECT_EQ(readAll(updater), "#!/bin/sh\necho new\n");
            // The right content is not enough: the new updater must be executable by its owner, or
            // it could not be started.
            EXPECT_EQ(fs::status(updater).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
            EXPECT_EQ(readAll(s.common() / "readme.txt"), "notes");
        } else if (c.updater) {
            EXPECT_EQ(readAll(updater), before);
        }
        // On success and on failure alike, the common folder must hold neither the download nor
        // its signature, nor a temporary file whose name begins with .update.
        EXPECT_FALSE(fs::exists(s.common() / "update.zip"));
        EXPECT_FALSE(fs::exists(s.common() / "update.zip.sig"));
        EXPECT_TRUE(s.prompter.shown().empty());
        for (const auto& e : fs::directory_iterator(s.common()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".update")) << e.path();
    }
}

// An updater of 1 March is older than the probe's 10 March, so a refresh is due. Passing true
// shows exactly one notice, and as no archive can be fetched, the old updater must survive.
TEST(Online, UpdaterNoticeWhenAsked)
{
    Site s;
    std::ofstream(s.program / ProbeFile) << "dupd={^2026-03-10}\n";
    const fs::path updater = s.common() / "ravarezod";
    std::ofstream(updater) << "old";
    setModified(updater, 2026, 3, 1);
    s.services().checkdupdp(true, s.keyHex());
    ASSERT_EQ(s.prompter.shown().size(), 1u);
    EXPECT_EQ(s.prompter.last().text, UpdaterNotice);
    EXPECT_EQ(s.prompter.last().title, UpdaterNoticeTitle);
    EXPECT_EQ(s.prompter.last().icon, frame::Icon::Information);
    EXPECT_EQ(readAll(updater), "old"); // nothing served
}

// The flags choose the audience. A call for "kambrel" shows rows with all or kambrel set; the
// other column stands for a program that was not asked for.
struct NewsRow {
    const char* date; // yyyy-mm-dd
    const char* text;
    bool all, kambrel, other;
};

// Writes the table and returns its bytes, so that one value can be both the served body and the
// expected content of the kept file. The table is closed before it is read back, so the bytes
// include every appended row.
std::string newsTable(const fs::path& at, std::initializer_list<NewsRow> rows)
{
    fs::create_directories(at.parent_path());
    {
        dbf::Table t = dbf::Table::create(at, {dbf::FieldDef::D("date_msg"), dbf::FieldDef::C("txt", 200),
                                               dbf::FieldDef::L("all"), dbf::FieldDef::L("kambrel"),
                                               dbf::FieldDef::L("other")});
        for (const NewsRow& r : rows) {
            // The parts are cut at fixed positions, "2026-03-02" giving 2026, 3 and 2, so month
            // and day need their leading zeros. The result is dereferenced directly, which
            // requires a real calendar date.
            const std::string d = r.date;
            t.append({*Date::fromYmd(std::stoi(d.substr(0, 4)), static_cast<unsigned>(std::stoi(d.substr(5, 2))),
                                     static_cast<unsigned>(std::stoi(d.substr(8, 2)))),
                      std::string(r.text), r.all, r.kambrel, r.other});
        }
        t.close();
    }
    return readAll(at);
}

// Three downloads follow one another, each compared with the table kept from the one before. The
// steps therefore depend on their order.
TEST(Online, NewsShownOnceInTableOrder)
{
    Site s;
    // The first row is dated after the second, so the order of the messages shows that rows are
    // not sorted by date. Its text is padded with blanks, which must be trimmed.
    const std::string first = newsTable(s.root.path() / "work" / "n1.dbf",
                                        {{"2026-03-02", "  Нова версия 5.1  ", false, true, false},
                                         {"2026-03-01", "За всички", true, false, false},
                                         {"2026-03-05", "Само за другата програма", false, false, true}});
    s.server.serve("/Exes/msgs.dbf", first);
    // First start: every row for all or for this program, in table order.
    s.services().checkmsg("kambrel");
    ASSERT_EQ(s.prompter.shown().size(), 2u);
    EXPECT_EQ(s.prompter.shown()[0].text, "Нова версия 5.1");
    EXPECT_EQ(s.prompter.shown()[0].title, "Информация от КИВРО ООД - 02.03.2026");
    EXPECT_EQ(s.prompter.shown()[0].icon, frame::Icon::Information);
    EXPECT_EQ(s.prompter.shown()[1].text, "За всички");
    EXPECT_EQ(readAll(s.common() / NewsFile), first);
    EXPECT_FALSE(fs::exists(s.common() / DownloadedNewsFile));

    // The same greatest date: nothing shown, the download replaces the kept table.
    s.prompter.clear();
    // This date equals the greatest one in the kept table, which belongs to the row for the other
    // program. The comparison therefore counts all rows, not only those shown here: against the
    // greatest shown date, 2 March, this table would be newer.
    const std::string same = newsTable(s.root.path() / "work" / "n2.dbf",
                                       {{"2026-03-05", "Друг текст", true, false, false}});
    s.server.serve("/Exes/msgs.dbf", same);
    s.services().checkmsg("kambrel");
    EXPECT_TRUE(s.prompter.shown().empty());
    EXPECT_EQ(readAll(s.common() / NewsFile), same);

    // A later date: the whole table is shown again.
    const std::string later = newsTable(s.root.path() / "work" / "n3.dbf",
                                        {{"2026-03-01", "Стара", true, false, false},
                                         {"2026-03-06", "Нова", false, true, false}});
    s.server.serve("/Exes/msgs.dbf", later);
    s.services().checkmsg("kambrel");
    // 6 March is later than the kept 5 March, so even the row of 1 March appears, although it is
    // older than news already shown.
    ASSERT_EQ(s.prompter.shown().size(), 2u);
    EXPECT_EQ(s.prompter.shown()[0].text, "Стара");
    EXPECT_EQ(s.prompter.shown()[1].title, "Информация от КИВРО ООД - 06.03.2026");
}

// The served rows are dated in April and the kept one in March, so a table that was accepted by
// mistake would show messages. An empty prompter thus proves the rejection.
TEST(Online, FailedOrDamagedNewsKeepsTheKeptTable)
{
    Site s;
    const std::string kept = newsTable(s.common() / NewsFile, {{"2026-03-01", "Стара", true, false, false}});
    const std::string fresh = newsTable(s.root.path() / "work" / "n.dbf",
                                        {{"2026-04-01", "Първа", true, false, false},
                                         {"2026-04-02", "Втора", true, false, false}});
    // The first row registers nothing, which gives the 404. The cut-off and the damaged rows lose
    // the same last 40 bytes: in one the transfer itself falls short, in the other the reply is
    // complete and only reading the table reveals the loss.
    struct Case {
        const char* name;
        std::function<void(kb::testing::HttpTestServer&)> serve;
    } cases[] = {
        {"404", [](kb::testing::HttpTestServer&) {}},
        {"cut-off body", [&](kb::testing::HttpTestServer& h) { h.serveCut("/Exes/msgs.dbf", fresh, fresh.size() - 40); }},
        {"stalled", [](kb::testing::HttpTestServer& h) { h.serveStalled("/Exes/msgs.dbf"); }},
        // Served whole, but the table's header counts rows the file lacks.
        {"damaged table", [&](kb::testing::HttpTestServer& h) { h.serve("/Exes/msgs.dbf", fresh.substr(0, fresh.size() - 40)); }},
        {"not a table", [](kb::testing::HttpTestServer& h) { h.serve("/Exes/msgs.dbf", "<html>moved</html>"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server, so that a reply registered for one can't answer another.
        // For that reason the services are built here with the new address and not through
        // Site::services().
        kb::testing::HttpTestServer server;
        c.serve(server);
        OnlineSettings settings = s.settings();
        settings.siteUrl = server.baseUrl();
        OnlineServices o(s.program, s.helpTable, settings, s.prompter, [](const std::string& url, const fs::path& to) {
            http::Options opts;
            opts.timeoutSeconds = 1;
            return http::download(url, to, opts).ok;
        });
        o.checkmsg("kambrel");
        EXPECT_TRUE(s.prompter.shown().empty());
        EXPECT_EQ(readAll(s.common() / NewsFile), kept);
        EXPECT_FALSE(fs::exists(s.common() / DownloadedNewsFile));
    }
}

// The address is given without a closing slash here and with one in ShippedHelpTable; the expected
// pages have a single slash in both cases.
TEST(Online, HelpLinks)
{
    Site s;
    HelpLinks links(s.helpTable, "https://site.example");
    kb::test::RecordingShell shell;
    struct Case {
        int number;
        const char* page;
    } cases[] = {
        {40000, "https://site.example/Help/40000.html"},
        {0, "https://site.example/Help/index.html"},
        {12345, "https://site.example/Help/index.html"}, // no row: the first row
        {90100, "https://help.example.com/inst.html"},   // an absolute address as it stands
    };
    // The last opened item is checked after each call, so a call that opened nothing would show
    // the page of the row before.
    for (const Case& c : cases) {
        ASSERT_TRUE(links.Help_Run(c.number, shell)) << c.number;
        EXPECT_EQ(shell.opened().back().target, c.page) << c.number;
        EXPECT_EQ(shell.opened().back().kind, kb::test::Opened::Kind::Url);
    }

    // Without the table nothing opens.
    HelpLinks none(s.root.path() / "bin" / "Hlp" / "other_HTML.DBF", "https://site.example/");
    EXPECT_FALSE(none.exists());
    EXPECT_FALSE(none.Help_Run(40000, shell));
    // The four items are those of the table above; a failed Help_Run() must not add a fifth.
    EXPECT_EQ(shell.opened().size(), 4u);
}

// The shipped table: a row per help number of the pages and dialogs, the
// first row opening for a number without one.
TEST(Online, ShippedHelpTable)
{
    // The table is taken from the build folder, so it has to be built before this test runs.
    const fs::path shipped = helpTablePath(fs::path(KB_BINARY_DIR) / "bin", "kbpayroll");
    ASSERT_TRUE(fs::exists(shipped));
    HelpLinks links(shipped, "https://site.example/");
    for (int n : {10000, 10100, 20100, 20200, 20300, 30100, 40000, 40100, 40200, 40300, 40400, 40500, 40600, 40700,
                  40720, 90100})
        EXPECT_EQ(links.page(n), "https://site.example/Help/" + std::to_string(n) + ".html");
    // There is no row for 20000, so it gets the page of the first row, which here is that of
    // 10000.
    EXPECT_EQ(links.page(20000), links.page(10000));
}

} // namespace
} // namespace kb::monthcycle::test
