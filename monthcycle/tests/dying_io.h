#pragma once

// Every file the store writes goes through this: at the k-th write (a
// File::write, a truncation, a rename or a removal) the process dies on the
// spot, as a power cut would leave it. With a k below 1 it only counts.

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/dbf/io.h"

namespace kb::monthcycle::test {

class DyingIo final : public dbf::Io {
public:
    static constexpr int ExitCode = 77;
    explicit DyingIo(long dieAt) : m_dieAt(dieAt) {}
    long writes() const { return m_count; }

    std::unique_ptr<dbf::File> open(const std::filesystem::path& path, dbf::OpenFor how) override
    {
        return std::make_unique<DyingFile>(m_base->open(path, how), *this);
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override
    {
        tick();
        m_base->rename(from, to, replace);
    }
    void remove(const std::filesystem::path& path) override
    {
        tick();
        m_base->remove(path);
    }
    void tick()
    {
        if (++m_count == m_dieAt)
            ::_exit(ExitCode);
    }

private:
    class DyingFile final : public dbf::File {
    public:
        DyingFile(std::unique_ptr<dbf::File> f, DyingIo& io) : m_f(std::move(f)), m_io(io) {}
        std::size_t read(std::uint64_t o, void* b, std::size_t n) override { return m_f->read(o, b, n); }
        void write(std::uint64_t o, const void* b, std::size_t n) override
        {
            m_io.tick();
            m_f->write(o, b, n);
        }
        std::uint64_t size() override { return m_f->size(); }
        void truncate(std::uint64_t s) override
        {
            m_io.tick();
            m_f->truncate(s);
        }
        void sync() override { m_f->sync(); }
        bool lock(std::uint64_t o, std::uint64_t l, dbf::LockType t, bool w) override { return m_f->lock(o, l, t, w); }
        bool isAt(const std::filesystem::path& p) override { return m_f->isAt(p); }

    private:
        std::unique_ptr<dbf::File> m_f;
        DyingIo& m_io;
    };
    std::shared_ptr<dbf::Io> m_base = dbf::posixIo();
    long m_dieAt;
    long m_count = 0;
};

} // namespace kb::monthcycle::test
