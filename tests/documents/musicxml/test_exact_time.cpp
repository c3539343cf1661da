// Exact time of the MusicXML import: MusicXML's decimal numbers read exactly
// or refused, rounding to host units at the end, and time that leaves its
// range stopped rather than overflowing.
#include <gtest/gtest.h>

#include <string>

#include "documents/musicxml/exact_time.h"

namespace {

using musicxml::Rational;

struct DecimalCase {
    const char* text;
    bool read;
    int64_t num, den;  // reduced
};

TEST(MusicXmlExactTime, DecimalsAreReadExactlyOrRefused) {
    // clang-format off
    const DecimalCase cases[] = {
        {"2", true, 2, 1},       {"0.5", true, 1, 2},  {"-1.25", true, -5, 4}, {"+3", true, 3, 1},
        {".5", true, 1, 2},      {"1.", true, 1, 1},   {"0.000001", true, 1, 1000000},
        {"", false, 0, 1},       {".", false, 0, 1},   {"1e3", false, 0, 1},   {"1.2.3", false, 0, 1},
        {" 1", false, 0, 1},     {"--1", false, 0, 1}, {"0.0000001", false, 0, 1},
    };
    // clang-format on
    for (const DecimalCase& c : cases) {
        Rational value;
        EXPECT_EQ(musicxml::ParseDecimal(c.text, value), c.read) << '"' << c.text << '"';
        if (c.read) {
            EXPECT_EQ(value.num, c.num) << c.text;
            EXPECT_EQ(value.den, c.den) << c.text;
        }
    }
}

TEST(MusicXmlExactTime, UnitsAreRoundedToTheNearestHalvesAwayFromZero) {
    EXPECT_EQ(musicxml::Units(musicxml::Make(1, 3)), 341);     // 341.33
    EXPECT_EQ(musicxml::Units(musicxml::Make(2, 3)), 683);     // 682.67
    EXPECT_EQ(musicxml::Units(musicxml::Make(1, 2048)), 1);    // 0.5
    EXPECT_EQ(musicxml::Units(musicxml::Make(-1, 2048)), -1);  // -0.5
    // Sums stay exact until then: three thirds are one quarter, not 1023 units.
    Rational third = musicxml::Make(1, 3);
    EXPECT_EQ(musicxml::Units(third + third + third), 1024);
}

TEST(MusicXmlExactTime, TimeBeyondItsRangeIsStoppedNotOverflowed) {
    EXPECT_THROW(musicxml::Make(1, musicxml::kMaxDenominator + 1), musicxml::TimeOutOfRange);
    EXPECT_THROW(musicxml::Make(musicxml::kMaxMagnitude + 1, 1), musicxml::TimeOutOfRange);
    // Coprime denominators whose product leaves the range.
    EXPECT_THROW(musicxml::Make(1, 999983) + musicxml::Make(1, 999979), musicxml::TimeOutOfRange);
    EXPECT_NO_THROW(musicxml::Make(musicxml::kMaxMagnitude, musicxml::kMaxDenominator));
}

}  // namespace
