#include <gtest/gtest.h>

#include "platform/typed_input.h"

namespace kb::typed {
namespace {

TEST(TypedInput, AmountsAsAccountantsTypeThemAndWhatIsRefused)
{
    const std::optional<double> refused;
    struct Row {
        const char* typed;
        int decimals;
        std::optional<double> kept;
    } rows[] = {
        {"2500", 2, 2500},
        {"2500.00", 2, 2500},
        {"2500,00", 2, 2500},
        {"2 500,00", 2, 2500},
        {"2\xC2\xA0" "500,50", 2, 2500.5}, // a no-break space as a spreadsheet copies it
        {"2,500.00", 2, 2500},
        {"2.500,00", 2, 2500},
        {"1 250 000", 2, 1250000},
        {"1.250.000", 0, 1250000},
        {"  -12,5 ", 2, -12.5},
        {"+7", 0, 7},
        {",5", 1, 0.5},
        {"", 2, 0},
        {"   ", 2, 0},
        {"25OO.OO", 2, refused}, // letters O for zeros
        {"2,500", 2, refused},   // 2.5 or 2500: more decimals than the box keeps
        {"2,5", 0, refused},     // a box of whole numbers
        {"2 50,00", 2, refused}, // a group of two digits
        {"2500 00", 2, refused},
        {"1.2.3", 2, refused},
        {"2,500.00,5", 2, refused},
        {"1 000.000,00", 2, refused}, // two kinds of thousands separators
        {"2500.", 2, refused},
        {"-", 2, refused},
        {"12-5", 2, refused},
        {"1e3", 2, refused},
        {"12345678901234567890", 2, refused},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const auto got = parseAmount(r.typed, r.decimals);
        ASSERT_EQ(got.has_value(), r.kept.has_value());
        if (got)
            EXPECT_DOUBLE_EQ(*got, *r.kept);
    }
}

TEST(TypedInput, DatesOfTheCalendarAndWhatIsRefused)
{
    struct Row {
        const char* typed;
        std::optional<Date> kept;
    } rows[] = {
        {"01.12.2026", Date::fromYmd(2026, 12, 1)},
        {"1.2.2026", Date::fromYmd(2026, 2, 1)},
        {"29.02.2028", Date::fromYmd(2028, 2, 29)},
        {"05/03/2026", Date::fromYmd(2026, 3, 5)},
        {"  .  .    ", Date()}, // the input mask's blank box
        {"__.__.____", Date()},
        {"", Date()},
        {"31.02.2026", std::nullopt},
        {"29.02.2027", std::nullopt},
        {"32.01.2026", std::nullopt},
        {"12.13.2026", std::nullopt},
        {"00.01.2026", std::nullopt},
        {"01.12.26", std::nullopt},
        {"01.12", std::nullopt},
        {"1a.12.2026", std::nullopt},
        {"01.12.0026", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(parseDate(r.typed), r.kept);
    }
}

TEST(TypedInput, RefusalsNameTheBoxAndTheText)
{
    EXPECT_EQ(amountRefusal("Осн. заплата:", "25OO.OO", 2),
              "Полето „Осн. заплата“ не приема „25OO.OO“: въведете сума с цифри, например 2500, 2500,00 или "
              "2 500,00 (до 2 знака след десетичната запетая). Остава предишната стойност.");
    EXPECT_EQ(dateRefusal("Постъп.:", "31.02.2026"),
              "Полето „Постъп.“ не приема „31.02.2026“: въведете съществуваща дата във вида дд.мм.гггг, например "
              "01.12.2026. Остава предишната стойност.");
}

} // namespace
} // namespace kb::typed
