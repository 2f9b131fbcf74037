#include "frame/currency.h"

#include <gtest/gtest.h>

namespace kb::frame {
namespace {

TEST(Currency, ByPeriodAndByPaymentDate)
{
    EXPECT_EQ(currencyOf(2025, 12).code, "BGN");
    EXPECT_EQ(currencyOf(2026, 1).code, "EUR");
    EXPECT_EQ(currencyOf(2003, 1).code, "BGN");
    EXPECT_EQ(currencyOfPeriod(2025 * 12 + 12).label, "лв.");
    EXPECT_EQ(currencyOfPeriod(2026 * 12 + 1).label, "евро");
    // A December salary paid on 5 January is paid in euro.
    EXPECT_EQ(currencyOf(*Date::fromYmd(2026, 1, 5)).code, "EUR");
    EXPECT_EQ(currencyOf(*Date::fromYmd(2025, 12, 31)).code, "BGN");
}

TEST(Currency, LevaToEuro)
{
    struct Row {
        const char* name;
        double leva;
        EuroRounding rounding;
        double euro;
    } rows[] = {
        // 2000 / 1.95583 = 1022.5838...: pay goes up to the cent.
        {"pay rounds up", 2000.00, EuroRounding::Pay, 1022.59},
        {"general keeps", 2000.00, EuroRounding::General, 1022.58},
        // 900 / 1.95583 = 460.1626...
        {"pay up from a low third decimal", 900.00, EuroRounding::Pay, 460.17},
        {"general half up", 900.00, EuroRounding::General, 460.16},
        // 1.95583 leva are exactly one euro: nothing to round up.
        {"exact pay", 1.95583 * 1000, EuroRounding::Pay, 1000.00},
        // 100 / 1.95583 = 51.1291...: third decimal 9.
        {"general at a high third decimal", 100.00, EuroRounding::General, 51.13},
        {"negative pay", -2000.00, EuroRounding::Pay, -1022.59},
        {"zero", 0.0, EuroRounding::Pay, 0.0},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(levaToEuro(r.leva, r.rounding), r.euro) << r.name;
    // A rate of six decimals keeps them.
    EXPECT_DOUBLE_EQ(levaToEuro(10.0, EuroRounding::General, 6), 5.112919);
}

TEST(Currency, AmountReadByALaterPeriod)
{
    const int dec2025 = 2025 * 12 + 12, jan2026 = 2026 * 12 + 1, nov2025 = 2025 * 12 + 11;
    EXPECT_DOUBLE_EQ(amountForPeriod(2000.00, dec2025, jan2026), 1022.58);
    EXPECT_DOUBLE_EQ(amountForPeriod(2000.00, nov2025, dec2025), 2000.00);
    EXPECT_DOUBLE_EQ(amountForPeriod(1022.58, jan2026, jan2026 + 1), 1022.58);
    // A correction of December read from January stays in leva: the period read for is December.
    EXPECT_DOUBLE_EQ(amountForPeriod(2000.00, dec2025, dec2025), 2000.00);
}

} // namespace
} // namespace kb::frame
