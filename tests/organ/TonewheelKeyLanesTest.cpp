// Eight neighbouring keys' voices worked out at once, a lane a key, must be
// bit for bit the voices the key-by-key sum makes; and the keys taken eight
// at a time must reach their wheels in a row. The reference below is that
// sum written out plainly, one key at a time, and the rows are checked
// against the drawbars' foldback worked out by hand.
#include "organ/engine/TonewheelKeyLanes.h"
#include "organ/engine/ToneWheelBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace tavreldaw::organ;

namespace
{
struct LaneMaps
{
    std::array<std::array<std::uint8_t, kNumDrawbars>, 128> keyWheel {};
    std::array<std::array<std::uint8_t, 3>, 128> crosstalkWheels {};

    LaneMaps()
    {
        for (int key = 0; key < 128; ++key)
        {
            for (int slot = 0; slot < kNumDrawbars; ++slot)
                keyWheel[(std::size_t) key][(std::size_t) slot] = (std::uint8_t) mapDrawbar(slot, key).wheel;
            crosstalkWheels[(std::size_t) key] = ToneWheelBank::crosstalkNeighbours(keyWheel[(std::size_t) key][2]);
        }
    }
};

// One key's voice as the voice sum works it out.
float laneReferenceVoice(const float* outputs, float last, const float* gains, const float* im, const std::uint8_t* wheels,
                     const std::uint8_t* neighbours, float keyScale, float crosstalkScale)
{
    float c[kNumDrawbars], v[kNumDrawbars];
    for (int j = 0; j < kNumDrawbars; ++j)
    {
        c[j] = (j < 8 ? outputs[j] : last) * gains[j];
        v[j] = im[wheels[j]] * c[j];
    }
    const float total = ((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])) + c[8];
    const float voice = ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])) + v[8];
    const float leak = 0.47f * im[neighbours[0]] - 0.36f * im[neighbours[1]] + 0.17f * im[neighbours[2]];
    const float crosstalk = keyScale * crosstalkScale * leak;
    return voice + crosstalk * std::min(0.22f * total, 2.0f);
}

bool sameLaneBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
} // namespace

TEST(TonewheelKeyLanes, RowsAreTheKeysWhoseWheelsDoNotFoldBetweenThem)
{
    const LaneMaps maps;
    // 16' folds up below key 36 (keys 24-35 reach wheels 0-11, key 36 wheel
    // 0), the 8' wheel 0 leaks into wheel 1 twice (key 24), and the 1' and
    // 1 1/3' fold down from key 84; a row is eight keys of the keyboard.
    const struct
    {
        int first;
        bool inRow;
    } cases[] = { { -1, false }, { 0, false },  { 24, false }, { 25, true },  { 28, true },  { 29, false }, { 35, false },
                  { 36, true },  { 60, true },  { 76, true },  { 77, false }, { 84, false }, { 120, false }, { 121, false } };
    for (const auto& c : cases)
        EXPECT_EQ(tonewheelLanes::wheelsInRow(maps.keyWheel, maps.crosstalkWheels, c.first), c.inRow) << "keys from " << c.first;
    // And wherever a row is, each of its keys reaches the first key's wheels
    // moved up by its place.
    for (int k0 = 0; k0 <= 120; ++k0)
    {
        if (!tonewheelLanes::wheelsInRow(maps.keyWheel, maps.crosstalkWheels, k0))
            continue;
        for (int i = 0; i < 8; ++i)
            for (int slot = 0; slot < kNumDrawbars; ++slot)
                ASSERT_EQ(mapDrawbar(slot, k0 + i).wheel, mapDrawbar(slot, k0).wheel + i) << k0 << " " << i << " " << slot;
    }
}

TEST(TonewheelKeyLanes, EightKeysVoicesAreTheKeyByKeyVoices)
{
    const LaneMaps maps;
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Contact outputs and gains: ordinary ones, zeros and pushed-in drawbars,
    // ones whose total passes the 2.0 limit, denormal, infinite and NaN.
    const float specials[] = { 0.0f, -0.0f, 1.0f, 8.0f, 40.0f, 1e-40f, -3.5f, inf, -inf, nan };
    for (int round = 0; round < 400; ++round)
    {
        alignas(32) float outputs[8][8];
        float last[8], gains[kNumDrawbars], keyScale[8];
        alignas(32) float im[ToneWheelBank::numWheels];
        const int mode = round % 5;
        const auto pick = [&](float scale) {
            if (mode == 4 && random() % 7 == 0)
                return specials[random() % (sizeof specials / sizeof specials[0])];
            return unit(random) * scale;
        };
        const float scale = mode == 0 ? 1.0f : mode == 1 ? 9.0f : mode == 2 ? 1e-3f : 2.0f;
        for (auto& row : outputs)
            for (float& o : row)
                o = pick(scale);
        for (float& l : last)
            l = pick(scale);
        for (int j = 0; j < kNumDrawbars; ++j)
            gains[j] = mode == 3 && j % 3 == 0 ? 0.0f : std::fabs(pick(scale));
        for (float& w : im)
            w = pick(1.0f);
        for (float& s : keyScale)
            s = 0.78f + 0.44f * std::fabs(unit(random));
        const float crosstalkScale = mode == 4 ? pick(1.0f) : 0.01f * std::fabs(unit(random));
        for (const int k0 : { 25, 36, 44, 52, 60, 68, 76 })
        {
            ASSERT_TRUE(tonewheelLanes::wheelsInRow(maps.keyWheel, maps.crosstalkWheels, k0));
            // Each wheel's crosstalk from its neighbours, as the bank's table
            // gives it.
            alignas(32) float neighbourSums[ToneWheelBank::numWheels];
            for (int a = 0; a < ToneWheelBank::numWheels; ++a)
            {
                const auto x = ToneWheelBank::crosstalkNeighbours(a);
                neighbourSums[a] = 0.47f * im[x[0]] - 0.36f * im[x[1]] + 0.17f * im[x[2]];
            }
            tonewheelLanes::Floats8 gainLanes[kNumDrawbars];
            for (int j = 0; j < kNumDrawbars; ++j)
                for (int i = 0; i < 8; ++i)
                    gainLanes[j][i] = gains[j];
            for (const bool tabled : { false, true })
            {
                tonewheelLanes::EightKeys e;
                for (int i = 0; i < 8; ++i)
                {
                    e.outputs[i] = outputs[i];
                    e.last[i] = last[i];
                }
                e.im = im;
                e.neighbourSums = tabled ? neighbourSums : nullptr;
                e.wheels = maps.keyWheel[(std::size_t) k0].data();
                e.neighbours = maps.crosstalkWheels[(std::size_t) k0].data();
                e.keyScale = keyScale;
                const tonewheelLanes::Floats8 voices = tonewheelLanes::voicesOf(e, gainLanes, crosstalkScale);
                for (int i = 0; i < 8; ++i)
                {
                    const float expected = laneReferenceVoice(outputs[i], last[i], gains, im, maps.keyWheel[(std::size_t) (k0 + i)].data(),
                                                          maps.crosstalkWheels[(std::size_t) (k0 + i)].data(), keyScale[i], crosstalkScale);
                    ASSERT_TRUE(sameLaneBits(voices[i], expected))
                        << "round " << round << " keys from " << k0 << " lane " << i << (tabled ? " tabled" : "") << ": " << voices[i] << " against "
                        << expected;
                }
            }
        }
    }
}
