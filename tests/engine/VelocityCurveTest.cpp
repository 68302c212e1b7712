// The drawn curve's text form, normalising rules and monotone table.
#include "engine/TimbresProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Adds the points in the order given, without sorting them or fixing the ends, so the tests can
// pass raw input to the normalising code.
VelocityCurvePoints pts(std::initializer_list<std::pair<int, int>> list)
{
    VelocityCurvePoints p;
    for (auto [x, y] : list)
        p.add(x, y);
    return p;
}
} // namespace

struct ParseCase
{
    const char* text;
    const char* normalized;
};

class VelocityParse : public ::testing::TestWithParam<ParseCase>
{
};

// Points are compared through their text form, so each case checks the parser, the normalising
// rules and the formatter together.
TEST_P(VelocityParse, TextGivesValidPoints)
{
    const auto c = GetParam();
    const auto p = KeyboardResponse::parseVelocityPoints(juce::String::fromUTF8(c.text));
    EXPECT_EQ(KeyboardResponse::formatVelocityPoints(p), juce::String(c.normalized)) << c.text;
}

// One malformed pair, a trailing comma, a wrong separator or fewer than two points gives the
// default line, not a partial curve. Values outside 1 to 127 are clamped: 500 becomes 127. In "
// 5:+7,-3:9" the x of -3 becomes 1, sorting puts 1:9 before 5:7, and the last point is then moved
// to x = 127, giving "1:9,127:7".
INSTANTIATE_TEST_SUITE_P(
    Engine, VelocityParse,
    ::testing::Values(ParseCase { "", "1:1,127:127" }, ParseCase { "64:100", "1:1,127:127" },
                      ParseCase { "1:10,127:120", "1:10,127:120" }, ParseCase { "10:20,abc", "1:1,127:127" },
                      ParseCase { "10:20,", "1:1,127:127" }, ParseCase { "1:500,127:1", "1:127,127:1" },
                      ParseCase { " 5:+7,-3:9", "1:9,127:7" }, ParseCase { "1:1;127:127", "1:1,127:127" },
                      ParseCase { "1:1,30:40,60:50,127:127", "1:1,30:40,60:50,127:127" },
                      // Thirteen pairs: the thirteenth is ignored.
                      ParseCase { "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:99",
                                  "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,127:12" }));

// A stored text is read only up to a fixed length, like the other texts a saved
// state carries: what lies beyond it is never looked at, however long the text.
TEST(VelocityCurve, ATextIsReadOnlyUpToItsCap)
{
    const int cap = VelocityCurvePoints::maxTextLength;
    const juce::String eleven = "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,";
    const auto parse = [](const juce::String& t) { return KeyboardResponse::formatVelocityPoints(KeyboardResponse::parseVelocityPoints(t)); };
    // The twelfth point inside the cap counts; past it, the text ends in white space.
    const auto padded = [&](int spaces) { return eleven + juce::String::repeatedString(" ", spaces) + "64:64"; };
    // The last point takes five characters, so with this padding the text ends exactly at the cap
    // and the point still counts. As the last point it is moved from x = 64 to 127.
    EXPECT_EQ(parse(padded(cap - eleven.length() - 5)), "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,127:64");
    // Here the point starts just past the cap. What remains ends in a comma and spaces, which is
    // malformed, so the whole curve falls back to the default.
    EXPECT_EQ(parse(padded(cap - eleven.length())), "1:1,127:127");
    // A huge tail after valid points changes nothing.
    EXPECT_EQ(parse("1:10,64:80,127:120" + juce::String::repeatedString(",1:1", 1 << 20)), "1:10,64:80,127:120");
}

TEST(VelocityCurve, NormalizeDropsDuplicatesAndForcesEnds)
{
    // Sorted by x this is 20:30, 50:80, 100:127; of the two points at 50 the one given first
    // stays. The outer points keep their y while their x moves to 1 and 127.
    const auto n = KeyboardResponse::normalizeVelocityPoints(pts({ { 50, 80 }, { 20, 30 }, { 50, 90 }, { 100, 127 } }));
    EXPECT_EQ(KeyboardResponse::formatVelocityPoints(n), "1:30,50:80,127:127");
    VelocityCurvePoints negative;
    // A count that makes no sense must lead to the default curve, not to a read outside the
    // points.
    negative.count = -3;
    EXPECT_EQ(KeyboardResponse::normalizeVelocityPoints(negative), KeyboardResponse::defaultVelocityPoints());
}

TEST(VelocityCurve, DefaultTableIsIdentity)
{
    const auto t = KeyboardResponse::velocityPointsToTable(KeyboardResponse::defaultVelocityPoints());
    // Entry 0 lies outside the curve, whose points start at x = 1, and stays 0: in MIDI a note-on
    // with velocity 0 is a note-off.
    EXPECT_EQ(t[0], 0);
    for (int k = 1; k <= 127; ++k)
        EXPECT_EQ(t[(size_t) k], k);
}

TEST(VelocityCurve, StraightLineBetweenTwoPoints)
{
    const auto t = KeyboardResponse::velocityPointsToTable(pts({ { 1, 10 }, { 127, 120 } }));
    // With two points the curve must be a plain line, rounded to the nearest integer. At k = 64 it
    // is 10 + 63 * 110 / 126 = 65.
    for (int k = 1; k <= 127; ++k)
        EXPECT_EQ(t[(size_t) k], (int) std::lround(10.0 + (k - 1) * 110.0 / 126.0)) << k;
}

TEST(VelocityCurve, PeakIsFlatAndSymmetric)
{
    const auto t = KeyboardResponse::velocityPointsToTable(pts({ { 1, 1 }, { 64, 127 }, { 127, 1 } }));
    EXPECT_EQ(t[64], 127);
    // The points lie 63 steps either side of 64, so mirrored entries must be equal. The rising
    // half is checked next, and the symmetry carries the result over to the falling half.
    for (int d = 1; d < 63; ++d)
        EXPECT_EQ(t[(size_t) (64 - d)], t[(size_t) (64 + d)]) << d;
    for (int k = 1; k < 64; ++k)
        EXPECT_LE(t[(size_t) k], t[(size_t) k + 1]);
}

TEST(VelocityCurve, MonotoneDataGivesAMonotoneTableWithoutOvershoot)
{
    // The slope drops from 89 / 19, about 4.7, to 10 / 20 = 0.5 at x = 20. A plain cubic spline
    // could swing above 100 there before coming back, which would make a harder touch play softer.
    const auto t = KeyboardResponse::velocityPointsToTable(pts({ { 1, 1 }, { 20, 90 }, { 40, 100 }, { 127, 127 } }));
    for (int k = 1; k < 127; ++k)
        EXPECT_LE(t[(size_t) k], t[(size_t) k + 1]);
    for (int k = 1; k <= 40; ++k)
        EXPECT_LE(t[(size_t) k], 100);
    EXPECT_EQ(t[20], 90);
    EXPECT_EQ(t[40], 100);
}

TEST(VelocityCurve, PresetTable)
{
    // The order of the list is part of the contract, as entries are checked by index. An entry
    // sets either a mode or a shape and has -1 for the other; the last one has -1 for both.
    const auto& presets = tavrel::engine::velocity::keyboardResponsePresets();
    ASSERT_EQ(presets.size(), 11u);
    struct Expect { const char* name; int mode, shape; };
    const Expect expected[] = { { "Natural", 2, -1 }, { "Leve", 1, -1 }, { "Muito leve", 0, -1 }, { "Pesada", 3, -1 },
                                { "Fixa", 4, -1 }, { "Equilibrada", -1, 0 }, { "Compressor", -1, 1 },
                                { "Delicada 1", -1, 2 }, { "Delicada 2", -1, 3 }, { "Sem extremos", -1, 4 },
                                { "Minha curva", -1, -1 } };
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_STREQ(presets[i].name, expected[i].name);
        EXPECT_EQ(presets[i].mode, expected[i].mode);
        EXPECT_EQ(presets[i].shape, expected[i].shape);
    }
    // The description holds accented letters in UTF-8, so both sides are decoded as such before
    // they are compared.
    EXPECT_EQ(juce::String::fromUTF8(presets[4].description), juce::String::fromUTF8("todo toque sai igual. Bom para órgão e pad."));
}

TEST(VelocityCurve, EngineStartsWithTheDefaultCurve)
{
    TimbresProcessor engine;
    EXPECT_EQ(engine.keyboardResponse().getDrawnVelocityCurve(), KeyboardResponse::defaultVelocityPoints());
    EXPECT_EQ(engine.keyboardResponse().getDrawnCurveTable().lookup(90), 90);
}
