// A file whose n-th write fails half-way: every operation reports the error
// and leaves the table file byte for byte as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "platform/dbf/table.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::TempDir;

// Runs table operations through an Io that hands its work to posixIo() but can make one chosen
// write, or renames, throw. Files it opens share its write counter, so the n-th write is counted
// across all files of an operation. The table tests record the bytes on disk, let the operation
// fail, then check that a DbfError came out and that the file and its directory are unchanged. The
// last test instead checks copying, where the plain std::system_error comes through.
class FailingIo final : public Io {
public:
    int failAt = 0; // the write call that fails (counted over every file); 0 = none
    bool failRename = false;
    int writes = 0;

    std::unique_ptr<File> open(const std::filesystem::path& path, OpenFor how) override
    {
        return std::make_unique<FailingFile>(*this, posixIo()->open(path, how));
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override
    {
        // Throws before the real rename, so both names stay as they were.
        if (failRename)
            throw std::system_error(EIO, std::generic_category());
        posixIo()->rename(from, to, replace);
    }
    void remove(const std::filesystem::path& path) override { posixIo()->remove(path); }

private:
    class FailingFile final : public File {
    public:
        FailingFile(FailingIo& io, std::unique_ptr<File> real) : m_io(io), m_real(std::move(real)) {}
        std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override { return m_real->read(offset, buf, n); }
        void write(std::uint64_t offset, const void* buf, std::size_t n) override
        {
            // The count moves on even when the write fails, so just one write fails and any later
            // ones, such as those restoring the file, go through. With failAt at 0 nothing
            // matches, as the first write already counts as 1.
            if (++m_io.writes == m_io.failAt) {
                // Leaves a torn write behind: of 33 bytes the first 16 reach the file, of a single
                // byte none.
                m_real->write(offset, buf, n / 2);
                throw std::system_error(ENOSPC, std::generic_category());
            }
            m_real->write(offset, buf, n);
        }
        std::uint64_t size() override { return m_real->size(); }
        void truncate(std::uint64_t size) override { m_real->truncate(size); }
        void sync() override { m_real->sync(); }
        bool lock(std::uint64_t offset, std::uint64_t length, LockType type, bool wait) override
        {
            return m_real->lock(offset, length, type, wait);
        }
        bool isAt(const std::filesystem::path& path) override { return m_real->isAt(path); }

    private:
        // Not owned: the FailingIo must outlive each file it opened.
        FailingIo& m_io;
        std::unique_ptr<File> m_real;
    };
};

// A sorted set, because directory iteration has no fixed order.
std::set<std::string> listing(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// One row of the table of operations below; run starts from a freshly built table for each failing
// write.
struct Operation {
    const char* name;
    Access access;
    std::function<void(Table&)> run;
    std::function<void(Table&)> checkDone; // after it succeeded
};

TEST(FailingIo, AFailedWriteIsReportedAndLeavesTheTableAsItWas)
{
    std::vector<std::vector<kb::Scalar>> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({std::string("ред"), static_cast<double>(i)});
    // Each operation starts with three records, the third marked deleted. Marked records still
    // count, so append gives 4 and appendMany 3 + 300 = 303, while pack drops one and gives 2.
    const Operation ops[] = {
        {"append", Access::Shared, [](Table& t) { t.append({std::string("нов"), 9.0}); },
         [](Table& t) { EXPECT_EQ(t.recordCount(), 4u); }},
        {"appendMany", Access::Shared, [&](Table& t) { t.appendMany(many); },
         [](Table& t) { EXPECT_EQ(t.recordCount(), 303u); }},
        {"replace two fields", Access::Shared, [](Table& t) { t.replace(2, {{"NAME", std::string("друг")}, {"N", 5.0}}); },
         [](Table& t) { EXPECT_EQ(t.read(2, 1), kb::Scalar(5.0)); }},
        {"remove", Access::Shared, [](Table& t) { t.remove(1); }, [](Table& t) { EXPECT_TRUE(t.isDeleted(1)); }},
        {"pack", Access::Exclusive, [](Table& t) { t.pack(); }, [](Table& t) { EXPECT_EQ(t.recordCount(), 2u); }},
        {"restructure", Access::Exclusive,
         [](Table& t) { t.restructure({FieldDef::C("NAME", 12), FieldDef::N("N", 8, 2), FieldDef::L("NEW")}); },
         [](Table& t) { EXPECT_EQ(t.fields().size(), 3u); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        // Has no upper bound: an operation of three writes fails at 1, 2 and 3, then succeeds at 4
        // and leaves through the break.
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE("failing write " + std::to_string(failAt));
            TempDir dir;
            const auto path = dir / "T.DBF";
            {
                Table t = Table::create(path, {FieldDef::C("NAME", 10), FieldDef::N("N", 5)});
                t.append({std::string("първи"), 1.0});
                t.append({std::string("втори"), 2.0});
                t.append({std::string("трети"), 3.0});
                t.remove(3);
            }
            // Taken once the block above has closed the table, so the bytes are those of a
            // finished file.
            const std::string before = fileBytes(path);
            const auto files = listing(dir.path());

            auto io = std::make_shared<FailingIo>();
            OpenOptions oo;
            oo.access = op.access;
            oo.io = io;
            Table t = Table::open(path, oo);
            // Set only after the open, so that the failure falls inside the try block.
            io->failAt = failAt;
            try {
                op.run(t);
            } catch (const DbfError& e) {
                EXPECT_NE(std::string(e.what()).find("T.DBF"), std::string::npos) << e.what();
                // Compared while t is still open: the old bytes must be back by the time the
                // exception arrives, not at closing.
                EXPECT_EQ(fileBytes(path), before);
                EXPECT_EQ(listing(dir.path()), files);
                // The table stays usable once the disk is well again.
                EXPECT_EQ(t.recordCount(), 3u);
                EXPECT_EQ(t.read(1, 1), kb::Scalar(1.0));
                continue;
            }
            // Success at the first pass would mean that no failure was ever tried.
            ASSERT_GT(failAt, 1) << "the operation wrote nothing";
            // Reaching failAt means that write threw, so a normal return would have swallowed the
            // error.
            EXPECT_LT(io->writes, failAt) << "a write failed, yet the operation reported success";
            op.checkDone(t);
            break;
        }
    }
}

TEST(FailingIo, AFailedRenameLeavesTheTableAndNoFileBeside)
{
    for (const bool restructure : {false, true}) {
        SCOPED_TRACE(restructure ? "restructure" : "pack");
        TempDir dir;
        const auto path = dir / "T.DBF";
        {
            Table t = Table::create(path, {FieldDef::N("N", 5)});
            t.append({1.0});
            t.append({2.0});
            t.remove(1);
        }
        const std::string before = fileBytes(path);
        auto io = std::make_shared<FailingIo>();
        // failAt stays 0, so the writes succeed and the rename alone fails.
        io->failRename = true;
        OpenOptions oo;
        oo.access = Access::Exclusive;
        oo.io = io;
        Table t = Table::open(path, oo);
        if (restructure)
            EXPECT_THROW(t.restructure({FieldDef::N("N", 8)}), DbfError);
        else
            EXPECT_THROW(t.pack(), DbfError);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{"T.DBF"});
        // Still 2 with the deleted record; a pack that had taken effect would give 1.
        EXPECT_EQ(t.recordCount(), 2u);
    }

    // A create that fails at its rename or at any write leaves no file at all.
    for (int failAt = 0; failAt <= 3; ++failAt) {
        SCOPED_TRACE("create, failing write " + std::to_string(failAt));
        TempDir dir;
        auto io = std::make_shared<FailingIo>();
        // Pass 0 fails the rename and no write; passes 1 to 3 fail that write and let renames
        // work, which requires a create to make at least three writes.
        io->failRename = failAt == 0;
        io->failAt = failAt;
        CreateOptions co;
        co.io = io;
        EXPECT_THROW(Table::create(dir / "NEW.DBF", {FieldDef::N("N", 5)}, co), DbfError);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A copy keeps every byte over a longer file, by the system's route and by
// the one through open(), whose writes a test's Io sees and can fail.
TEST(FailingIo, ACopyKeepsEveryByteAndGoesThroughTheWritesOfTheIo)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20, (std::size_t{3} << 20) + 5}) {
        SCOPED_TRACE("size " + std::to_string(size));
        TempDir dir;
        std::string content(size, '\0');
        // The i * 7 part repeats every 256 bytes; i / 4099 shifts it slowly, so a misplaced block
        // shows up: byte 0 is 0, byte 8192 is 1.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + i / 4099);
        std::ofstream(dir / "FROM.DBF", std::ios::binary) << content;
        auto io = std::make_shared<FailingIo>();
        for (Io* route : {posixIo().get(), static_cast<Io*>(io.get())}) {
            // Ten bytes longer than the source, so a copy that did not cut the target would leave
            // x's at its end.
            std::ofstream(dir / "TO.DBF", std::ios::binary) << std::string(size + 10, 'x');
            route->copy(dir / "FROM.DBF", dir / "TO.DBF");
            EXPECT_EQ(fileBytes(dir / "TO.DBF"), content);
        }
        // The counter already holds the writes of the copy above, so the next one is writes + 1.
        io->failAt = io->writes + 1;
        // An empty source has no bytes to write, so no failure is demanded of it.
        if (size > 0)
            EXPECT_THROW(io->copy(dir / "FROM.DBF", dir / "TO.DBF"), std::system_error);
    }
}

} // namespace
} // namespace kb::dbf
