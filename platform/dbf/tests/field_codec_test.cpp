// The field codec's fast paths against the system's own routines and
// against the forms other writers leave in numeric, date and logical fields.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/dbf/code_page.h"
#include "platform/dbf/dbf_error.h"
#include "platform/dbf/field_codec.h"
#include "platform/dbf/layout.h"
#include "platform/dbf/table.h"
#include "platform/dbf/vector_paths.h"
#include "platform/number.h"
#include "platform/text.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

TEST(FieldCodec, NumberTextIsWhatFormatFixedGives)
{
    // Values on the decimal grid, halves, binary-noise cases, negatives,
    // large and random values, at every width and number of decimals.
    std::vector<double> values = {0.0,    -0.0,     1.005,   2.675,   -2.675, 0.125,  -0.125, 1e14 + 0.5,
                                  99.995, -99.995,  0.0049,  5e-7,    123456789012.345, 999999999999999.0,
                                  1e15,   -1e15,    4.35,    1.45,    0.285,  1.0 / 3, -2.0 / 3};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0; // [0, 1)
        values.push_back((unit - 0.5) * std::pow(10.0, i % 14));
        values.push_back(std::round((unit - 0.5) * 2e6) / 100.0 + (i % 2 ? 0.005 : 0.0));
    }
    for (double v : values)
        for (int d = 0; d <= 6; ++d)
            for (int w = std::max(1, d == 0 ? 1 : d + 2); w <= 20; ++w) {
                // Beyond 1e11 units of the last decimal the system's rounding
                // nudges by whole units (see the test below); compared below that.
                if (std::fabs(v) * std::pow(10.0, d) >= 1e11)
                    continue;
                char out[32];
                const bool ok = Internal::formatNumber(v, w, d, out);
                const auto expected = kb::formatFixed(v, w, d);
                ASSERT_EQ(ok, expected.has_value()) << v << " N(" << w << "," << d << ")";
                if (ok)
                    ASSERT_EQ(std::string(out, static_cast<std::size_t>(w)), *expected) << v << " N(" << w << "," << d << ")";
            }
}

TEST(FieldCodec, NumbersReadAsStrtodReadsThem)
{
    // Every form of an N field that writers leave: right- or left-aligned,
    // blank- or NUL-padded, signed, with a point and leading zeros, 1 to 18
    // digits, at widths up to 20; the value must be strtod's to the bit.
    std::uint64_t seed = 987654321;
    const auto next = [&seed](std::uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string number;
        const auto sign = next(4);
        if (sign == 1)
            number += '-';
        else if (sign == 2)
            number += '+';
        const auto digits = next(19);
        const auto point = next(digits + 2); // digits before the point; digits + 1: none
        for (std::uint64_t d = 0; d < digits; ++d) {
            if (d == point)
                number += '.';
            number += static_cast<char>('0' + next(10));
        }
        if (point == digits)
            number += '.';
        const std::size_t width = number.size() + next(std::max<std::size_t>(1, 21 - number.size()));
        if (number.empty() || width > 20)
            continue;
        const char pad = next(8) == 0 ? '\0' : ' ';
        const bool left = next(6) == 0;
        std::string field(width, pad);
        field.replace(left ? 0 : width - number.size(), number.size(), number);

        double expected = 0.0;
        if (number.find_first_of("0123456789") != std::string::npos)
            expected = std::strtod(number.c_str(), nullptr);
        if (expected == 0.0)
            expected = 0.0; // no minus zero
        const double got = Internal::parseNumber(field.data(), field.size());
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "\"" << field << "\" read as " << got;
        // Read as a field of N(width, d), whatever d: the value stays the same.
        const auto placed = point <= digits ? digits - point : 0; // digits after the point
        const int decimals = static_cast<int>(next(2) == 0 ? placed : next(std::min<std::size_t>(width, 17)));
        const double asField = Internal::parseNumber(field.data(), field.size(), decimals);
        ASSERT_EQ(std::memcmp(&asField, &expected, sizeof got), 0)
            << "\"" << field << "\" as N(" << width << "," << decimals << ") read as " << asField;
    }
}

// Runs `body` with the 512-bit paths on (where the processor has them) and
// off, the setting restored after.
template <typename Body>
void withEachVectorPath(Body body)
{
    for (const bool wide : {true, false}) {
        const bool before = Internal::setWideVectors(wide);
        SCOPED_TRACE(wide && Internal::wideVectors() ? "512-bit paths" : "other paths");
        body();
        Internal::setWideVectors(before);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(FieldCodec, FieldNumbersReadAsTheGeneralReadingReadsThem)
{ withEachVectorPath([] {
    // The N(w,d) reading (by its plan, a field of at most 16 bytes; a digit
    // at a time past that) against the general one over a grid: every
    // width and number of decimals, every count of digits right-aligned
    // with no sign, a minus or a plus, and each byte of that in turn made
    // a blank, a NUL, an asterisk, a point, a letter, a sign or a digit.
    // The bytes after the field are digits, which must not be read.
    const char marks[] = {' ', '\0', '*', '.', 'x', '-', '+', '7'};
    for (std::size_t width = 1; width <= 20; ++width)
        for (int decimals = 0; decimals <= 15 && static_cast<std::size_t>(decimals) <= width; ++decimals) {
            const Internal::NumberPlan plan(width, decimals);
            const std::size_t point = decimals > 0 ? width - static_cast<std::size_t>(decimals) - 1 : width;
            for (std::size_t digits = 0; digits <= width; ++digits)
                for (const char* sign : {"", "-", "+"}) {
                    // The digits from the right, the point in its place among them.
                    std::string field(width, ' ');
                    std::size_t pos = width, placed = 0;
                    while (pos > 0 && (placed < digits || pos - 1 == point)) {
                        --pos;
                        if (pos == point)
                            field[pos] = '.';
                        else
                            field[pos] = static_cast<char>('0' + (placed++ * 7 + width) % 10);
                    }
                    if (*sign && pos > 0)
                        field[pos - 1] = *sign;
                    for (std::size_t at = 0; at <= width; ++at)
                        for (const char mark : marks) {
                            std::string bytes = field;
                            if (at < width)
                                bytes[at] = mark;
                            bytes += std::string(CodePage::ReadSlack, '9');
                            const double general = Internal::parseNumber(bytes.data(), width);
                            const double planned = Internal::parseNumber(plan, bytes.data(), width);
                            ASSERT_EQ(std::memcmp(&general, &planned, sizeof general), 0)
                                << "\"" << bytes.substr(0, width) << "\" as N(" << width << "," << decimals << ")";
                            // And as records of a run, blank fields around
                            // it: at each place of a group of four and after.
                            const std::string blank(width + CodePage::ReadSlack, ' ');
                            const char* b = blank.data();
                            const char* f = bytes.data();
                            const char* recs[] = {b, f, b, f, f, b, f, b, b, f};
                            Internal::Cell cells[20];
                            Internal::parseNumbers(plan, recs, 10, 0, width, cells, 2);
                            for (std::size_t r = 0; r < 10; ++r) {
                                const double inRun = cells[2 * r].number();
                                const double want = recs[r] == f ? general : 0.0;
                                ASSERT_EQ(std::memcmp(&want, &inRun, sizeof want), 0)
                                    << "\"" << bytes.substr(0, width) << "\" as record " << r << " of a run as N("
                                    << width << "," << decimals << ")";
                            }
                            if (at == width)
                                break; // the unchanged field once
                        }
                }
        }
}); }

TEST(FieldCodec, TextDecodesAsEachOfItsBytesDoes)
{
    // Random texts of every length up to 70 in every code page, decoded
    // whole into strings that held other texts before; the result must be
    // the bytes' UTF-8 forms one after another (for 1251, as platform/text
    // converts it).
    std::uint64_t seed = 42;
    const auto next = [&seed](unsigned n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((seed >> 33) % n);
    };
    for (const Encoding e : {Encoding::Windows1251, Encoding::Cp866, Encoding::Mik, Encoding::Windows1252}) {
        const CodePage& cp = CodePage::get(e);
        std::string reused;
        std::string previous; // the text before
        for (int i = 0; i < 20000; ++i) {
            std::string bytes(next(71), ' ');
            const unsigned mix = next(4); // blanks and ASCII only, some letters, mostly letters, anything
            for (char& b : bytes) {
                const unsigned r = next(10);
                if (mix == 0)
                    b = static_cast<char>(r < 6 ? ' ' : 'A' + next(26));
                else if (mix == 3 || r < mix * 3)
                    b = static_cast<char>(mix == 3 ? next(256) : 0xC0 + next(64));
                else
                    b = r < 7 ? ' ' : '0';
            }
            std::string expected;
            for (char b : bytes)
                expected += cp.decode(std::string(1, b));
            if (e == Encoding::Windows1251)
                ASSERT_EQ(expected, text::cp1251ToUtf8(bytes));
            cp.decodeInto(bytes, reused);
            ASSERT_EQ(reused, expected) << encodingName(e) << " " << bytes.size() << " bytes";
            // The bulk readers' form: written at once into room, the bytes
            // after the text (the next field's) left out.
            std::string padded = bytes + std::string(CodePage::ReadSlack, static_cast<char>(0xC0 + next(64)));
            std::string room(CodePage::decodedRoom(bytes.size()), '\0');
            const std::size_t len = cp.decodePaddedTo(std::string_view(padded.data(), bytes.size()), room.data());
            ASSERT_EQ(room.substr(0, len), expected) << encodingName(e) << " " << bytes.size() << " bytes";
            // And as the field of a run of records (this text, the one
            // before cut to its length, this one again), by each path.
            std::string before = previous;
            before.resize(bytes.size(), ' ');
            before += padded.substr(bytes.size());
            previous = bytes;
            const std::string* column[] = {&padded, &before, &padded};
            const char* recs[3];
            std::string wanted;
            std::uint32_t lengths[3];
            for (std::size_t r = 0; r < 3; ++r) {
                recs[r] = column[r]->data();
                const std::string one = cp.decode(column[r]->substr(0, bytes.size()));
                wanted += one;
                lengths[r] = static_cast<std::uint32_t>(one.size());
            }
            withEachVectorPath([&] {
                std::string texts(3 * CodePage::decodedRoom(bytes.size()) + CodePage::ColumnSlack, '\0');
                std::uint32_t got[3] = {};
                const std::size_t used = cp.decodeColumn(recs, 3, 0, bytes.size(), texts.data(), got);
                ASSERT_EQ(texts.substr(0, used), wanted) << encodingName(e) << " " << bytes.size() << " bytes";
                for (std::size_t r = 0; r < 3; ++r)
                    ASSERT_EQ(got[r], lengths[r]) << encodingName(e) << " record " << r;
            });
        }
    }
}

TEST(FieldCodec, RowsWrittenOverTheBlankRecordAreTheFieldByFieldBytes)
{
    // Random rows of every written type, nulls, values that do not fit and
    // values of the wrong type: the bulk encoder gives the same bytes as the
    // field-by-field one, or the same refusal.
    using namespace Internal;
    const Layout layout = makeLayout(
        {FieldDef::C("NAME", 12), FieldDef::C("CODE", 8), FieldDef::N("AMOUNT", 11, 2), FieldDef::N("CNT", 3),
         {"RATE", FieldType::Float, 9, 4}, FieldDef::N("BIG", 20, 5), FieldDef::D("BORN"), FieldDef::L("OK"),
         {"ID", FieldType::Integer, 4, 0}, {"NOTE", FieldType::Memo, 4, 0}},
        Version::Vfp, CodePageMark::Windows1251, "T.DBF");
    const CodePage& cp = CodePage::get(Encoding::Windows1251);
    const std::string fileName = "T.DBF";
    std::vector<char> blank(layout.recordLength);
    encodeRecordInto(layout, std::vector<kb::Scalar>(layout.visible.size()), cp, blank.data(), {fileName, 0, 0});

    std::uint64_t seed = 7;
    const auto next = [&seed](unsigned n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((seed >> 33) % n);
    };
    const char* texts[] = {"", "abc", "Иван Петров", "Ёж № „а“", "дванадесет12", "тринадесет 13", "Ω", "12345678"};
    const auto number = [&]() -> double {
        switch (next(10)) {
        case 0: return std::pow(10.0, next(22)) * (next(2) ? 1 : -1);
        case 1: return next(2) ? 1.005 : -2.675;
        case 2:
        case 3: return static_cast<double>(next(1000));
        case 4:
        case 5: return (static_cast<double>(next(1u << 20)) - (1u << 19)) / 7.0;
        default: return static_cast<double>(next(2000000)) / 100.0 - 10000.0; // on the grid
        }
    };
    const auto value = [&](FieldType t) -> kb::Scalar {
        const unsigned r = next(30);
        if (r < 3)
            return kb::Scalar{};
        if (r == 1) // of some other type
            return next(2) ? kb::Scalar{true} : kb::Scalar{std::string("x")};
        switch (t) {
        case FieldType::Character: return std::string(texts[next(8)]);
        case FieldType::Date:
            return next(4) == 0 ? kb::Date() : kb::Date(std::chrono::sys_days(std::chrono::days(next(200000) - 100000)));
        case FieldType::Logical: return next(2) == 0;
        case FieldType::Memo: return std::string(next(20) ? "" : "memo");
        case FieldType::Integer: return static_cast<double>(next(100000)) - 50000.0 + (next(20) ? 0.0 : 0.5);
        default: return number();
        }
    };
    std::vector<char> expected(layout.recordLength), got(layout.recordLength);
    int written = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<kb::Scalar> row;
        for (const FieldDef& f : layout.fields)
            row.push_back(value(f.type));
        const EncodeContext ctx{fileName, 0, static_cast<std::size_t>(i + 1)};
        std::string refusal, gotRefusal;
        try {
            encodeRecordInto(layout, row, cp, expected.data(), ctx);
        } catch (const DbfError& e) {
            refusal = e.what();
        }
        got = blank;
        try {
            encodeRecordOverBlank(layout, row, cp, got.data(), ctx);
        } catch (const DbfError& e) {
            gotRefusal = e.what();
        }
        ASSERT_EQ(gotRefusal, refusal) << "row " << i;
        if (refusal.empty()) {
            ASSERT_EQ(std::string(got.begin(), got.end()), std::string(expected.begin(), expected.end())) << "row " << i;
            ++written;
        }
    }
    EXPECT_GT(written, 1000); // the rows written, not only the refused ones, were compared
}

// The eight bytes at `bytes` as a D field reads them.
kb::Scalar readDate(const char* bytes)
{
    static const Internal::Column c = [] {
        Internal::Column col;
        col.def = FieldDef::D("D");
        return col;
    }();
    struct NoMemos final : Internal::MemoSource {
        std::string memo(std::uint32_t, const Internal::Column&) override { return {}; }
    } memos;
    return Internal::decodeField(c, bytes, CodePage::get(Encoding::Windows1251), memos);
}

TEST(FieldCodec, DatesReadAsTheirDigitsSay)
{
    // Every 13th day of the years 1 to 9999 and the last days of months.
    const auto first = std::chrono::sys_days(std::chrono::year{1} / 1 / 1);
    const auto last = std::chrono::sys_days(std::chrono::year{9999} / 12 / 31);
    for (auto day = first; day <= last; day += std::chrono::days(13)) {
        for (const auto d : {day, std::chrono::sys_days(std::chrono::year_month_day{day}.year() /
                                                         std::chrono::year_month_day{day}.month() / std::chrono::last)}) {
            const kb::Date expected(d);
            const std::string text = expected.toDtos();
            ASSERT_EQ(readDate(text.data()), kb::Scalar(expected)) << text;
        }
    }
}

TEST(FieldCodec, DateDigitsThatAreNoDayReadAsTheEmptyDate)
{
    // Every month and day of two digits in years around the leap rules:
    // a day of the calendar (year 0 is none) reads as itself, the rest,
    // and digits mixed with other bytes, as the empty date.
    std::vector<std::string> texts;
    std::vector<kb::Date> dates;
    for (const int year : {0, 1, 4, 100, 1900, 1999, 2000, 2023, 2024, 2100, 9999})
        for (int month = 0; month <= 99; ++month)
            for (int day = 0; day <= 99; ++day) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
                const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                                      std::chrono::day{static_cast<unsigned>(day)}};
                const kb::Date expected = year != 0 && ymd.ok() ? kb::Date(ymd) : kb::Date();
                ASSERT_EQ(readDate(text), kb::Scalar(expected)) << text;
                texts.emplace_back(text, 8);
                dates.push_back(expected);
                if (day == 15 && month == 6) {
                    for (int at = 0; at < 8; ++at) {
                        std::string broken(text, 8);
                        broken[static_cast<std::size_t>(at)] = at % 2 ? ' ' : '/';
                        texts.push_back(broken);
                        dates.emplace_back();
                        broken += std::string(CodePage::ReadSlack, '0');
                        ASSERT_EQ(readDate(broken.data()), kb::Scalar(kb::Date())) << broken;
                    }
                }
            }

    // The same as records of a stream, read a field across many at once.
    const Internal::Layout layout =
        Internal::makeLayout({FieldDef::D("D")}, Internal::Version::Vfp, CodePageMark::Windows1251, "T.DBF");
    const Internal::CellDecoder decoder(layout, CodePage::get(Encoding::Windows1251));
    const std::size_t len = layout.recordLength;
    std::string records(texts.size() * len + CodePage::ReadSlack, ' ');
    for (std::size_t r = 0; r < texts.size(); ++r)
        records.replace(r * len + layout.plan[0].offset, 8, texts[r]);
    withEachVectorPath([&] {
        for (std::size_t first = 0; first < texts.size(); first += 64) {
            const std::size_t n = std::min<std::size_t>(64, texts.size() - first);
            const char* recs[64];
            for (std::size_t k = 0; k < n; ++k)
                recs[k] = records.data() + (first + k) * len;
            Internal::Cell cells[64];
            char text[CodePage::ColumnSlack];
            decoder.decodeBatch(recs, n, cells, text);
            for (std::size_t k = 0; k < n; ++k) {
                Internal::Cell wanted;
                wanted.setDate(dates[first + k]);
                ASSERT_EQ(cells[k].bits, wanted.bits) << texts[first + k] << " in a stream";
            }
        }
    });
}

TEST(FieldCodec, LargeValuesOnTheDecimalGridKeepTheirDigits)
{
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    };
    const Case cases[] = {
        {123456789012.345, 16, 3, "123456789012.345"},
        {99999999999999.99, 17, 2, "99999999999999.98"}, // the nearest double is ...99.984375
        {-4503599627.37, 14, 2, "-4503599627.37"},
        {1e15, 16, 0, "1000000000000000"},
        {123456789012345678.0, 20, 0, "  123456789012345680"}, // the double's own digits
    };
    for (const auto& c : cases) {
        char out[32];
        ASSERT_TRUE(Internal::formatNumber(c.value, c.width, c.decimals, out)) << c.text;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.width)), c.text);
    }
}

TEST(FieldCodec, OtherWritersFormsReadAsXBaseReadsThem)
{
    struct Case {
        const char* name;
        FieldDef field;
        std::string stored;
        kb::Scalar read;
    };
    const Case cases[] = {
        {"blank number is 0", FieldDef::N("N", 8, 2), "        ", 0.0},
        {"left-aligned number", FieldDef::N("N", 8, 2), "12.5    ", 12.5},
        {"plus sign", FieldDef::N("N", 8, 2), "   +7.25", 7.25},
        {"point without decimals", FieldDef::N("N", 8, 2), "     12.", 12.0},
        {"minus zero is zero", FieldDef::N("N", 8, 2), "   -0.00", 0.0},
        {"exponent in a float field", {"F", FieldType::Float, 8, 2}, " 1.5E+03", 1500.0},
        {"asterisks of an overflow", FieldDef::N("N", 8, 2), "********", 0.0},
        {"asterisks of an overflow, no decimals", FieldDef::N("N", 5), "*****", 0.0},
        {"exponent in a numeric field", FieldDef::N("N", 10, 2), "  -2.5e-01", -0.25},
        {"a word that starts as infinity", FieldDef::N("N", 6), "INFO  ", 0.0},
        {"exponent below the range", {"F", FieldType::Float, 8, 2}, "  1e-999", 0.0},
        {"number followed by garbage", FieldDef::N("N", 8, 2), "  12.5xy", 0.0},
        {"garbage", FieldDef::N("N", 8, 2), "  ab?cd ", 0.0},
        {"many digits", FieldDef::N("N", 20, 2), "  123456789012345.67", 123456789012345.67},
        {"NUL-filled number", FieldDef::N("N", 4), std::string(4, '\0'), 0.0},
        {"date", FieldDef::D("D"), "20000229", *kb::Date::fromYmd(2000, 2, 29)},
        {"no 29 February in 1900", FieldDef::D("D"), "19000229", kb::Date()},
        {"month 13", FieldDef::D("D"), "20241301", kb::Date()},
        {"zeros", FieldDef::D("D"), "00000000", kb::Date()},
        {"partly blank date", FieldDef::D("D"), "2024  01", kb::Date()},
        {"logical y", FieldDef::L("L"), "y", true},
        {"logical t", FieldDef::L("L"), "t", true},
        {"logical ?", FieldDef::L("L"), "?", false},
        {"logical N", FieldDef::L("L"), "N", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / "T.DBF";
        Table::create(path, {c.field}).append({kb::Scalar{}});
        {
            // Put the other writer's bytes in place of the field.
            auto f = posixIo()->open(path, OpenFor::ReadWrite);
            f->write(32 + 32 + 1 + 263 + 1, c.stored.data(), c.stored.size());
        }
        Table t = Table::open(path);
        EXPECT_EQ(t.read(1, 0), c.read);
        // The bulk readers take their own route through the fields.
        t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>& values) { EXPECT_EQ(values[0], c.read); });
        for (const RowView& row : t.readLiveRows())
            EXPECT_EQ(row.value(0), c.read);
    }
}

TEST(FieldCodec, NumericTextThatIsNoNumberReadsAsZero)
{
    // Only a decimal number (a sign, digits, a point, an exponent) between
    // blanks is a number; a number followed by something else, a number too
    // small for a double and plain garbage are 0, as unreadable numeric text
    // is in xBase. Every width and number of decimals, right- and
    // left-aligned, so the fast path and the general reading are both tried.
    const char* const texts[] = {"INFO", "infinite", "nano", "12abc", "1.5.2", "1 234", "--5", "+-5", "- 5", "0x1p3",
                                 "1e", "1e+", "e5", ".", "-", "abc", "5-", "1,5", "1e-400", "****"};
    for (const char* text : texts)
        for (std::size_t width = std::strlen(text); width <= 20; ++width)
            for (const bool left : {false, true}) {
                std::string field(width, ' ');
                field.replace(left ? 0 : width - std::strlen(text), std::strlen(text), text);
                SCOPED_TRACE("\"" + field + "\"");
                EXPECT_EQ(Internal::parseNumber(field.data(), field.size()), 0.0);
                for (int decimals = 0; decimals <= 15 && static_cast<std::size_t>(decimals) + 2 <= width; ++decimals)
                    EXPECT_EQ(Internal::parseNumber(field.data(), field.size(), decimals), 0.0) << decimals;
            }

    // A binary double field of another program's making holding the bit
    // pattern of an infinity or a NaN reads as 0 too.
    for (const double stored : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        test::TempDir dir;
        const auto path = dir / "T.DBF";
        Table::create(path, {FieldDef::N("B", 8, 2)}).append({kb::Scalar{}});
        {
            // The field made a B field, its bytes the stored double.
            auto f = posixIo()->open(path, OpenFor::ReadWrite);
            f->write(32 + 11, "B", 1);
            f->write(32 + 32 + 1 + 263 + 1, &stored, sizeof stored);
        }
        Table t = Table::open(path);
        EXPECT_EQ(t.read(1, 0), kb::Scalar(0.0)) << stored;
        for (const RowView& row : t.readLiveRows())
            EXPECT_EQ(row.number(0), 0.0) << stored;
    }
}

TEST(FieldCodec, InfinityNanAndNumbersPastADoubleAreDamage)
{
    // What the C library writes for a value no salary has: reported, never
    // read as 0, by every way of reading a row.
    for (const char* text : {"inf", "-inf", "+Infinity", "nan", "-nan", "NaN(1)", "1e400", "-1E+400"}) {
        SCOPED_TRACE(text);
        for (std::size_t width = std::strlen(text); width <= 20; width += 7) {
            std::string field(width, ' ');
            field.replace(width - std::strlen(text), std::strlen(text), text);
            EXPECT_THROW(Internal::parseNumber(field.data(), field.size()), Internal::DamagedNumber);
            EXPECT_THROW(Internal::parseNumber(field.data(), field.size(), 2), Internal::DamagedNumber);
        }
        test::TempDir dir;
        const auto path = dir / "SALARY.DBF";
        {
            Table t = Table::create(path, {FieldDef::C("NAME", 8), FieldDef::N("ZAPL", 12, 2)});
            for (int i = 0; i < 70; ++i) // more than a batch of the row streams
                t.append({kb::Scalar(std::string("P") + std::to_string(i)), kb::Scalar(1000.0 + i)});
            auto f = posixIo()->open(path, OpenFor::ReadWrite);
            std::string bytes(12, ' ');
            bytes.replace(12 - std::strlen(text), std::strlen(text), text);
            f->write(32 + 2 * 32 + 1 + 263 + 65 * (1 + 8 + 12) + 1 + 8, bytes.data(), bytes.size()); // record 66
        }
        Table t = Table::open(path);
        auto expectDamage = [&](const std::function<void()>& read) {
            try {
                read();
                ADD_FAILURE() << "read as a number";
            } catch (const DbfError& e) {
                const std::string m = e.what();
                EXPECT_NE(m.find("SALARY.DBF"), std::string::npos) << m;
                EXPECT_NE(m.find("запис 66"), std::string::npos) << m;
                EXPECT_NE(m.find("ZAPL"), std::string::npos) << m;
            }
        };
        expectDamage([&] { t.read(66); });
        expectDamage([&] { t.read(66, 1); });
        expectDamage([&] { t.forEachLive([](std::uint32_t, const std::vector<kb::Scalar>&) {}); });
        expectDamage([&] { t.readLiveRows(); });
        expectDamage([&] { t.forEachLiveRow([](const RowView&) {}); });
        EXPECT_EQ(t.read(65, 1), kb::Scalar(1064.0)) << "the other rows read";
    }
}

} // namespace
} // namespace kb::dbf
