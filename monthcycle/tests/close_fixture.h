#pragma once

// What the month-closing tests share: the host that records the closing's
// calls, a folder's files by name, size and hash, a table's rows, and an
// employee of the basic salary and the five contribution and tax deductions.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/table_access.h"
#include "monthcycle/month_close.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/table.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {

class RecordingHost final : public CloseHost {
public:
    std::vector<bool> toolbar;
    int reopened = 0;
    std::vector<CalendarProposal> proposals;
    // Days the user turns over in every dialog (from 1).
    std::vector<int> toggle;

    void setToolbar(bool on) override { toolbar.push_back(on); }
    void reopenFirm() override { ++reopened; }
    std::string nextCalendar(const CalendarProposal& p) override
    {
        proposals.push_back(p);
        std::string d = p.vidDen;
        for (int day : toggle)
            d[static_cast<std::size_t>(day - 1)] = d[static_cast<std::size_t>(day - 1)] == '1' ? '0' : '1';
        return d;
    }
};

// Name, size and hash: a difference shows short.
inline std::map<std::string, std::pair<std::size_t, std::size_t>> filesOf(const std::filesystem::path& folder)
{
    std::map<std::string, std::pair<std::size_t, std::size_t>> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != dbf::FirmLock::FileName) {
            const std::string b = kb::testing::readFile(e.path());
            out[e.path().filename().string()] = {b.size(), std::hash<std::string>{}(b)};
        }
    return out;
}

inline std::vector<data::Record> rows(const std::filesystem::path& folder, std::string_view table)
{
    auto t = data::openTable(folder, table);
    std::vector<data::Record> out;
    for (auto& r : data::readRows(t))
        out.push_back(r.record);
    return out;
}

inline payroll::test::Person employee(std::string egn)
{
    using payroll::test::line;
    payroll::test::Person p;
    p.egn = std::move(egn);
    p.percents = payroll::test::percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

} // namespace kb::monthcycle::test
