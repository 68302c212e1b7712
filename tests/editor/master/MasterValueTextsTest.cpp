/*
 * Pins the value texts through tables of inputs and expected results: decibels and percentages
 * written out, and typed percentages read back as fractions.
 */
#include "editor/master/MasterValueTexts.h"

#include <gtest/gtest.h>

namespace
{
struct DbCase
{
    double db;
    const char* text;
};

TEST(MasterValueTexts, MasterFaderBoxReadsSignedDecibelsWithAMinusInfinityFloor)
{
    // At one decimal -59.96 would round to -60.0, so it already reads as minus infinity, while
    // -59.9 is still written out.
    const DbCase cases[] = { { -60.0, "\xe2\x88\x92\xe2\x88\x9e dB" }, { -59.96, "\xe2\x88\x92\xe2\x88\x9e dB" },
                             { -59.9, "-59.9 dB" },                     { -6.0, "-6.0 dB" },
                             { 0.0, "+0.0 dB" },                        { 10.0, "+10.0 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ(tavrel::editor::formatMasterDb(c.db), juce::String::fromUTF8(c.text)) << c.db;
}

TEST(MasterValueTexts, TypedPercentKeepsDigitsAndTakesACommaAsDecimalPoint)
{
    // The minus sign of "-80" is dropped, giving 0.8, and input without digits gives 0.
    const std::pair<const char*, double> cases[] = { { "72", 0.72 }, { "72,5", 0.725 }, { "-80", 0.8 },
                                                     { "80 %", 0.8 }, { "", 0.0 },       { "abc", 0.0 } };
    for (const auto& [text, value] : cases)
        EXPECT_NEAR(tavrel::editor::parseDecimalInput(text), value, 1e-12) << text;
}

TEST(MasterValueTexts, PercentRoundsHalfWayToEven)
{
    // 12.5 goes down to the even 12, and 37.5 goes up to the even 38.
    const std::pair<double, const char*> cases[] = { { 0.65, "65%" }, { 0.72, "72%" }, { 0.125, "12%" },
                                                     { 0.375, "38%" }, { 0.0, "0%" },   { 1.0, "100%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(tavrel::editor::formatPercent(value), text) << value;
}
} // namespace
