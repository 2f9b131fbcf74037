// Several users on one table: separate processes (fork) and separate opens
// in one process, which the open-file-description locks treat alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/firm_lock.h"
#include "platform/dbf/table.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::TempDir;
using ::testing::HasSubstr;

// A child process running `body`; its exit code says whether it succeeded.
class Child {
public:
    // The child never returns from this constructor: it runs body and leaves through _exit, so the
    // test code after a Child belongs to the parent alone. The exit code is 0 when body returns
    // true, 1 when it returns false and 2 when it throws.
    template <typename Fn>
    explicit Child(Fn body)
    {
        // Both pipes have to exist before the fork, as the two processes share them by
        // inheritance. Each side then closes the two ends it does not use.
        if (::pipe(m_go) != 0 || ::pipe(m_ready) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_go[1]);
            ::close(m_ready[0]);
            // Leaving through _exit skips the destructors of the parent's objects that fork
            // copied, and the exit handlers. Locals of body are destroyed as usual, so a Table
            // opened there is closed first.
            int code = 0;
            try {
                code = body(*this) ? 0 : 1;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        ::close(m_go[0]);
        ::close(m_ready[1]);
    }
    // Waits when no one has called wait() yet. A second waitpid on a child already reaped would
    // find nothing.
    ~Child()
    {
        if (m_pid > 0 && !m_waited)
            wait();
    }

    // In the child: tell the parent, and wait for its word.
    void signalReady() { (void)!::write(m_ready[1], "r", 1); }
    // The byte's value does not matter. One written before the reader arrives stays in the pipe,
    // so go() may come before or after awaitGo().
    void awaitGo()
    {
        char c;
        (void)!::read(m_go[0], &c, 1);
    }
    // In the parent.
    void awaitReady()
    {
        char c;
        (void)!::read(m_ready[0], &c, 1);
    }
    void go() { (void)!::write(m_go[1], "g", 1); }
    // Gives the exit code, or -1 when the child ended by a signal, which cannot be mistaken for
    // the codes 0, 1 and 2.
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    // Index 0 is the reading end and 1 the writing end. The parent writes to m_go and the child
    // reads it; m_ready runs the other way.
    int m_go[2]{};
    int m_ready[2]{};
    bool m_waited = false;
};

OpenOptions with(Access a, bool readOnly = false)
{
    OpenOptions o;
    o.access = a;
    o.readOnly = readOnly;
    return o;
}

TEST(Concurrency, TwoProcessesAppendAndReplaceWithoutLosingAnything)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    constexpr int Rows = 200;    // rows both processes replace
    constexpr int Appends = 400; // rows each process appends
    constexpr int Passes = 10;   // the first process's passes over the rows
    {
        // B lies between A and C, so the first process's replaces span the
        // field the second one writes once per row: only the record lock
        // keeps a read-modify-write of the first from undoing the second.
        Table t = Table::create(path, {FieldDef::N("WHO", 1), FieldDef::N("SEQ", 6), FieldDef::N("A", 6),
                                       FieldDef::N("B", 6), FieldDef::N("C", 6)});
        for (int i = 0; i < Rows; ++i)
            t.append({0.0, 0.0, 0.0, 0.0, 0.0});
    }
    // Opened while the table has 200 rows, before either child starts.
    Table watcher = Table::open(path); // one open across the whole run

    Child one([&](Child& self) {
        Table t = Table::open(path);
        self.signalReady();
        self.awaitGo();
        // Each pass names A and C but not B, so the last one leaves 10 in both and B should keep
        // whatever the other process put there.
        for (int pass = 1; pass <= Passes; ++pass)
            for (std::uint32_t r = 1; r <= Rows; ++r)
                t.replace(r, {{"A", static_cast<double>(pass)}, {"C", static_cast<double>(pass)}});
        for (int i = 1; i <= Appends; ++i)
            t.append({1.0, static_cast<double>(i), 0.0, 0.0, 0.0});
        return true;
    });
    Child two([&](Child& self) {
        Table t = Table::open(path);
        self.signalReady();
        self.awaitGo();
        // For i from 1 to 200 an append is followed by one replace of B in row i; from 201 to 400
        // there are only appends. The appends thus mix with the replaces of the first process.
        for (int i = 1; i <= Appends; ++i) {
            t.append({2.0, static_cast<double>(i), 0.0, 0.0, 0.0});
            if (i <= Rows)
                t.replace(static_cast<std::uint32_t>(i), {{"B", static_cast<double>(i)}});
        }
        return true;
    });
    // Both children have the table open before either may start. Otherwise one could finish its
    // loop before the other began, and nothing would contend.
    one.awaitReady();
    two.awaitReady();
    one.go();
    two.go();
    ASSERT_EQ(one.wait(), 0);
    ASSERT_EQ(two.wait(), 0);

    // 200 + 2 * 400 = 1000. The watcher saw 200 rows at its open, so it has to take the new count
    // from the file.
    ASSERT_EQ(watcher.recordCount(), static_cast<std::uint32_t>(Rows + 2 * Appends));
    // Groups the appended rows by WHO, in the order liveRecords gives them. An append overwritten
    // by the other process would leave one list shorter than 400.
    std::map<int, std::vector<int>> seqs;
    for (const Record& r : test::liveRecords(watcher))
        if (r.recno > Rows)
            seqs[static_cast<int>(std::get<double>(r.values[0]))].push_back(static_cast<int>(std::get<double>(r.values[1])));
    for (int who : {1, 2}) {
        auto& s = seqs[who];
        ASSERT_EQ(s.size(), static_cast<std::size_t>(Appends)) << "process " << who;
        for (int i = 0; i < Appends; ++i)
            EXPECT_EQ(s[static_cast<std::size_t>(i)], i + 1); // each process's rows in its own order
    }
    // A and C hold 10 and B holds the row number, so row 7 reads 10, 7, 10. A B of 0 would mean
    // that a replace of A and C wrote back an older copy of the row.
    for (std::uint32_t r = 1; r <= Rows; ++r) {
        const auto v = watcher.read(r);
        EXPECT_EQ(v[2], kb::Scalar(double{Passes})) << "A of " << r;
        EXPECT_EQ(v[3], kb::Scalar(static_cast<double>(r))) << "B of " << r;
        EXPECT_EQ(v[4], kb::Scalar(double{Passes})) << "C of " << r;
    }
}

TEST(Concurrency, AnExclusiveOpenIsRefusedWhileAnotherProcessHasTheTable)
{
    TempDir dir;
    const auto path = dir / "ZPERSON.DBF";
    Table::create(path, {FieldDef::N("N", 3)}).close();

    for (const Access held : {Access::Shared, Access::Exclusive}) {
        SCOPED_TRACE(held == Access::Shared ? "held shared" : "held exclusive");
        Child holder([&](Child& self) {
            Table t = Table::open(path, with(held));
            self.signalReady();
            self.awaitGo();
            return true;
        });
        // Without this wait the parent could try its open before the child holds the table.
        holder.awaitReady();
        try {
            Table::open(path, with(Access::Exclusive));
            ADD_FAILURE() << "exclusive open allowed";
        } catch (const DbfError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Таблицата ZPERSON.DBF се използва от друг потребител."));
            EXPECT_EQ(e.kind(), DbfError::Kind::HeldByAnother);
        }
        // Shared opens live side by side, while an exclusive holder refuses even a shared one.
        if (held == Access::Shared)
            EXPECT_NO_THROW(Table::open(path, with(Access::Shared)));
        else
            EXPECT_THROW(Table::open(path, with(Access::Shared)), DbfError);
        // Ends the child and with it its hold, so the exclusive open below succeeds. That Table is
        // a temporary, closed at the end of its statement, and does not disturb the next turn of
        // the loop.
        holder.go();
        ASSERT_EQ(holder.wait(), 0);
        EXPECT_NO_THROW(Table::open(path, with(Access::Exclusive)));
    }
}

TEST(Concurrency, TwoOpensInOneProcessContendLikeTwoUsers)
{
    struct Case {
        const char* name;
        OpenOptions first;
        OpenOptions second;
        bool allowed;
    };
    // A read-only open counts as shared here: it admits another shared open but keeps an exclusive
    // one out, whichever comes first.
    const Case cases[] = {
        {"shared and shared", with(Access::Shared), with(Access::Shared), true},
        {"read-only and shared", with(Access::Shared, true), with(Access::Shared), true},
        {"shared then exclusive", with(Access::Shared), with(Access::Exclusive), false},
        {"read-only then exclusive", with(Access::Shared, true), with(Access::Exclusive), false},
        {"exclusive then shared", with(Access::Exclusive), with(Access::Shared), false},
        {"exclusive then read-only", with(Access::Exclusive), with(Access::Shared, true), false},
        {"exclusive then exclusive", with(Access::Exclusive), with(Access::Exclusive), false},
    };
    TempDir dir;
    const auto path = dir / "T.DBF";
    Table::create(path, {FieldDef::N("N", 3)}).close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table first = Table::open(path, c.first);
        if (c.allowed)
            EXPECT_NO_THROW(Table::open(path, c.second));
        else
            EXPECT_THROW(Table::open(path, c.second), DbfError);
        // The second open succeeds once the first is closed, which shows that a refusal above came
        // from the first open and not from the options themselves.
        first.close();
        EXPECT_NO_THROW(Table::open(path, c.second));
    }
}

TEST(Concurrency, AReaderSeesAnotherProcesssAppendsAndReplaces)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    // Created with shared access so that the writer process can open the table while the reader
    // keeps it open. The lambda is called on the spot to build the options.
    Table reader = Table::create(path, {FieldDef::C("NAME", 10)}, [] {
        CreateOptions co;
        co.access = Access::Shared;
        return co;
    }());
    reader.append({std::string("първи")});
    // Values come back padded to the field width, counted in characters: five letters and five
    // spaces make C(10).
    EXPECT_EQ(reader.read(1, 0), kb::Scalar(std::string("първи     ")));

    Child writer([&](Child&) {
        Table t = Table::open(path);
        t.replace(1, {{"NAME", std::string("променен")}});
        t.append({std::string("втори")});
        t.remove(1);
        return true;
    });
    ASSERT_EQ(writer.wait(), 0);

    // Removing row 1 only marks it: it still counts, keeps its number and can be read, while
    // liveRecords leaves it out.
    EXPECT_EQ(reader.recordCount(), 2u);
    EXPECT_EQ(reader.read(1, 0), kb::Scalar(std::string("променен  ")));
    EXPECT_TRUE(reader.isDeleted(1));
    const auto live = test::liveRecords(reader);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].values[0], kb::Scalar(std::string("втори     ")));
}

TEST(FirmLockTest, SessionsShareTheFirmAndAnOperationTakesItAlone)
{
    TempDir dir;
    using Mode = FirmLock::Mode;
    FirmLock mine(dir.path(), Mode::Shared);
    EXPECT_TRUE(std::filesystem::exists(dir / FirmLock::FileName));
    {
        // The inner block bounds the life of this second session. Its end is what lets mine become
        // exclusive afterwards.
        FirmLock other(dir.path(), Mode::Shared);
        // Another session is working: the operation is refused and mine stays shared.
        EXPECT_FALSE(mine.tryExclusive());
        EXPECT_EQ(mine.mode(), Mode::Shared);
        EXPECT_FALSE(FirmLock::tryAcquire(dir.path(), Mode::Exclusive).has_value());
        try {
            FirmLock alone(dir.path(), Mode::Exclusive);
            ADD_FAILURE() << "exclusive firm lock allowed";
        } catch (const DbfError& e) {
            EXPECT_THAT(e.what(), HasSubstr("работи друг потребител"));
            EXPECT_EQ(e.kind(), DbfError::Kind::HeldByAnother);
        }
    }
    EXPECT_TRUE(mine.tryExclusive());
    EXPECT_EQ(mine.mode(), Mode::Exclusive);
    EXPECT_FALSE(FirmLock::tryAcquire(dir.path(), Mode::Shared).has_value());

    // Another process sees the same.
    Child probe([&](Child&) { return !FirmLock::tryAcquire(dir.path(), Mode::Shared).has_value(); });
    // Exit code 0 means that body returned true, so the probe got no lock.
    EXPECT_EQ(probe.wait(), 0);

    // Stepping down admits shared sessions again. The lock taken in the next check is a temporary
    // and gone by the end of its statement, so after release() nothing stands in the way of an
    // exclusive one.
    mine.toShared();
    EXPECT_TRUE(FirmLock::tryAcquire(dir.path(), Mode::Shared).has_value());
    mine.release();
    EXPECT_TRUE(FirmLock::tryAcquire(dir.path(), Mode::Exclusive).has_value());
}

} // namespace
} // namespace kb::dbf
