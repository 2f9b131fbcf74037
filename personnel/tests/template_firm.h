#pragma once

// A firm folder made from the built template firm (December 2026) for the
// personnel tests, with rows added by field name and columns read back.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"

namespace kb::personnel::test {

class TemplateFirm : public ::testing::Test {
protected:
    using Firm = payroll::test::Firm;

    void SetUp() override
    {
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "no template firm built";
        firm.useTemplate(Firm::builtTemplate());
        firm.open();
    }
    void add(std::string_view table, const data::Changes& row)
    {
        kb::dbf::Table t = data::openTable(firm.folder(), table);
        testing::appendNamedRows(t, {row});
    }
    // A text column of every row, without trailing blanks.
    std::vector<std::string> column(std::string_view table, std::string_view field)
    {
        kb::dbf::Table t = data::openTable(firm.folder(), table);
        std::vector<std::string> out;
        for (const auto& r : data::readRows(t))
            out.emplace_back(text::trimRight(r.record.get(field).asText()));
        return out;
    }

    Firm firm{payroll::test::december2026()};
};

} // namespace kb::personnel::test
