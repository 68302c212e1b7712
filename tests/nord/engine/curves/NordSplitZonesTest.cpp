/*
 * Checks the keyboard split functions, from the packed settings word and the zone table to the
 * note range and gain of one layer. A case pairs a NordSplitSettings with a zone choice;
 * computeSplitRange then gives the keys the layer covers and splitZoneGain its level at one key.
 * The settings from allOn feed both tables and the crossfade test, so changing them moves expected
 * values in all three.
 */
#include "nord/engine/layer/NordSplitZones.h"

#include <gtest/gtest.h>

namespace
{
NordSplitSettings allOn(int fade1 = 0)
{
    NordSplitSettings s;
    s.enabled = 1;
    s.point1On = s.point2On = s.point3On = 1;
    // Points 2, 4 and 6 stand for notes 48, 60 and 72, which split the keyboard into four zones.
    s.point1 = 2;
    s.point2 = 4;
    s.point3 = 6;
    s.fade1 = fade1;
    return s;
}

TEST(NordSplitZones, PointNotesAndFadeWidths)
{
    const std::pair<int, int> notes[] = { { -1, 36 }, { 0, 36 }, { 5, 65 }, { 10, 96 }, { 11, 96 }, { 3, 53 } };
    for (const auto& [p, n] : notes)
        EXPECT_EQ(splitPointToNote(p), n) << p;
    const std::pair<int, int> fades[] = { { -3, 0 }, { 0, 0 }, { 1, 6 }, { 2, 12 }, { 7, 12 } };
    for (const auto& [c, w] : fades)
        EXPECT_EQ(splitFadeToSemitones(c), w) << c;
}

TEST(NordSplitZones, PackedWords)
{
    NordSplitSettings off;
    off.point1 = off.point2 = off.point3 = 0;
    EXPECT_EQ(packSplitWord(off, 5), 0x01400000u);
    NordSplitSettings far = off;
    far.point2 = 20;
    far.fade3 = 9;
    // Values too large for their bits saturate and do not wrap: point 20 would mask to 4 but gives
    // 15, and fade 9 would mask to 1 but gives 3.
    const uint32_t w = packSplitWord(far, 42);
    EXPECT_EQ((w >> 8) & 15u, 15u);
    EXPECT_EQ((w >> 20) & 3u, 3u);
    EXPECT_EQ((w >> 22) & 15u, 10u);
    EXPECT_EQ(w >> 26, 0u);
    // The default word unpacks to the documented defaults and packs back.
    int choice = -1;
    const NordSplitSettings d = unpackSplitWord(kNordDefaultSplitWord, choice);
    EXPECT_EQ(choice, 5);
    EXPECT_EQ(d.enabled, 0);
    EXPECT_EQ(d.point1, 2);
    EXPECT_EQ(d.point2, 4);
    EXPECT_EQ(d.point3, 6);
    EXPECT_EQ(packSplitWord(d, choice), kNordDefaultSplitWord);
}

TEST(NordSplitZones, ZoneTableClampsRowAndColumn)
{
    EXPECT_EQ(lookupSplitTable(7, 3), 6);
    EXPECT_EQ(lookupSplitTable(5, 7), 6);
    EXPECT_EQ(lookupSplitTable(3, 9), 2);
    EXPECT_EQ(lookupSplitTable(9, 20), 8);  // row 7, column 10
    EXPECT_EQ(lookupSplitTable(-1, -1), 15); // row 0, column 0
}

struct RangeCase
{
    const char* name;
    NordSplitSettings settings;
    int choice, low, high;
};

NordSplitSettings onlyPoint1(int fade)
{
    NordSplitSettings s;
    s.enabled = 1;
    s.point1On = 1;
    s.point1 = 4; // note 60
    s.fade1 = fade;
    return s;
}

// Point 1 is off but stored above the active point 2, so the tables can tell a stored position
// from an active one.
NordSplitSettings point1OffAbovePoint2()
{
    NordSplitSettings s;
    s.enabled = 1;
    s.point2On = s.point3On = 1;
    s.point1 = 8; // note 84, stored but off
    s.point2 = 4; // note 60
    s.point3 = 10;
    return s;
}

// Both ends are included. A fade widens the range by half its width: with 12 semitones around 48
// the lower layer runs to 48 + 6 - 1 = 53, and with 6 around 60 the upper one starts at 57.
const RangeCase kRanges[] = {
    { "lowestZoneNoFade", allOn(), 0, 0, 47 },
    { "lowestZoneWideFade", allOn(2), 0, 0, 53 },
    { "wholeKeyboard", allOn(2), 5, 0, 127 },
    { "splitDisabled", NordSplitSettings {}, 0, 0, 127 },
    { "upperZonesOnlyPoint1", onlyPoint1(1), 6, 57, 127 },
    { "lowerZoneOnlyPoint1", onlyPoint1(1), 0, 0, 62 },
    { "zone3OfThree", allOn(), 10, 72, 127 },
    { "zones1And2", allOn(), 3, 48, 71 },
    // Point 1 is off but its stored note (84) still raises the boundary.
    { "storedPositionCounts", point1OffAbovePoint2(), 1, 84, 95 },
};

class SplitRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(SplitRange, MatchesTable)
{
    const auto& c = GetParam();
    const auto r = computeSplitRange(c.settings, c.choice);
    EXPECT_EQ(r.first, c.low);
    EXPECT_EQ(r.second, c.high);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

struct GainCase
{
    const char* name;
    NordSplitSettings settings;
    int choice, key;
    float gain, tolerance;
};

// A hard split is a step at the point's note. A 12-semitone fade around 48 runs from 42 to 54 and
// leaves each side 0.7071 at the centre, which is half the power.
const GainCase kGains[] = {
    { "belowHardSplit", allOn(), 0, 47, 1.0f, 1e-6f },
    { "atHardSplit", allOn(), 0, 48, 0.0f, 1e-5f },
    { "fadeCentre", allOn(2), 0, 48, 0.70710678f, 1e-6f },
    { "fadeStart", allOn(2), 0, 42, 1.0f, 1e-6f },
    { "fadeEnd", allOn(2), 0, 54, 0.0f, 1e-5f },
    { "otherSideOfCentre", allOn(2), 1, 48, 0.70710678f, 1e-6f },
    { "wholeKeyboard", allOn(2), 5, 10, 1.0f, 0.0f },
    { "splitDisabled", NordSplitSettings {}, 0, 100, 1.0f, 0.0f },
    // Gain switches at point 2's own note (60) as point 1 is off.
    { "activePointsOnly", point1OffAbovePoint2(), 1, 60, 1.0f, 1e-6f },
    { "activePointsOnlyBelow", point1OffAbovePoint2(), 1, 59, 0.0f, 1e-6f },
};

class SplitGain : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(SplitGain, MatchesTable)
{
    const auto& c = GetParam();
    EXPECT_NEAR(splitZoneGain(c.settings, c.choice, c.key), c.gain, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitGain, ::testing::ValuesIn(kGains),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NordSplitZones, CrossfadeKeepsPowerAcrossAdjacentLayers)
{
    const NordSplitSettings s = allOn(2);
    // The keys cover the whole fade, 42 to 54, and some plain notes on either side. They stop
    // below 60, where point 2 starts the next zone and these two layers no longer cover the key.
    for (int key = 36; key < 60; ++key)
    {
        const float a = splitZoneGain(s, 0, key), b = splitZoneGain(s, 1, key);
        EXPECT_NEAR(a * a + b * b, 1.0f, 1e-5f) << key;
    }
}
} // namespace
