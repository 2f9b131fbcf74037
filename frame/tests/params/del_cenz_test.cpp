#include <gtest/gtest.h>

#include "frame/tests/params/firm_fixture.h"
#include "frame/zformc_binding.h"

namespace kb::params::test {
namespace {

bool delCenz(frame::ZFormc& z, const std::string& text)
{
    auto& host = frame::expressions(z);
    return host.evaluator().evaluate(text, host.environment()).asLogical();
}

TEST(DelCenz, ReadsThePersonsOfTheFirmAndNothingElse)
{
    Firm f;
    createEmpty(f.folder, "zKadri");
    appendRow(f.folder, "zKadri", {{"zkEgn", data::Value("8001010000")}, {"zkObrazov", data::Value("03")}});

    EXPECT_FALSE(delCenz(f.z, "DelCenz('03', 'zKadri', 'zkObrazov')")); // in use: may not be deleted
    EXPECT_TRUE(delCenz(f.z, "DelCenz('04', 'ZKADRI', 'ZKOBRAZOV')"));
    appendRow(f.folder, "zKadri", {{"zkEgn", data::Value("8001020000")}, {"zkObrazov", data::Value("04")}});
    EXPECT_FALSE(delCenz(f.z, "DelCenz('04', 'zKadri', 'zkObrazov')")); // another user's new row is seen

    // A table or field outside the reference codes cannot be read at all.
    EXPECT_THROW(delCenz(f.z, "DelCenz('x', 'Usrs', 'Pass')"), expr::EvalError);
    EXPECT_THROW(delCenz(f.z, "DelCenz('x', 'zKadri', 'zkName')"), expr::EvalError);
}

} // namespace
} // namespace kb::params::test
