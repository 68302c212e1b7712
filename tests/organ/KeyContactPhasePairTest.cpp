// The sine and cosine a bounce starts from: the model works them out itself
// in place of the library's double sin and cos, and must give, rounded to
// float, the bits those give for every phase. Checked against the library
// on the phases where a quarter turn begins or a value crosses 0, on a
// sweep through every binade of 0 .. 2 pi, and on the phases the model
// draws for its contacts.
#include "organ/engine/KeyContactModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tavreldaw::organ;

// (A namespace of its own: the tests are built together in one unit.)
namespace phasepair
{
std::uint32_t bitsOf(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float floatOf(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The largest phase drawn: 2 pi rounded to float (just above 2 pi).
const float kTopPhase = (float) 6.283185307179586476925286766559;

// Phases where the working could go wrong: 0 and the smallest floats, the
// floats around each eighth of a turn (where the nearest quarter turn
// changes) and each quarter (where the sine or the cosine crosses 0), and
// the top of the range.
std::vector<float> edgePhases()
{
    std::vector<float> p { 0.0f, floatOf(1), floatOf(0x00800000u), 1e-30f, 1e-12f, 1e-8f, 0x1.0p-16f, 0x1.0p-8f, 0.5f, 1.0f, 2.0f, 4.0f };
    for (int eighth = 1; eighth <= 16; ++eighth)
    {
        const float centre = (float) (eighth * 0.78539816339744830962);
        const std::uint32_t b = bitsOf(centre);
        for (std::uint32_t d = 0; d <= 16; ++d)
        {
            p.push_back(floatOf(b + d));
            p.push_back(floatOf(b - d));
        }
    }
    for (std::uint32_t d = 0; d < 64; ++d)
        p.push_back(floatOf(bitsOf(kTopPhase) - d));
    return p;
}

// Every `stride`-th float from 2^-24 to the top phase: each binade below
// 2 pi gets 2^23 / stride of its floats.
std::vector<float> sweptPhases(std::uint32_t stride)
{
    std::vector<float> p;
    for (std::uint32_t b = bitsOf(0x1.0p-24f); b <= bitsOf(kTopPhase); b += stride)
        p.push_back(floatOf(b));
    return p;
}

// The phases the model draws for the contacts of presses and releases.
std::vector<float> drawnPhases()
{
    KeyContactModel model;
    EXPECT_TRUE(model.prepare(48000.0, kDefaultOrganSeed, ContactConfig {}));
    std::vector<float> p;
    for (int key = 0; key < 128; key += 3)
        for (int c = 0; c < kNumDrawbars; ++c)
            for (std::uint32_t counter = 1; counter <= 200; ++counter)
                p.push_back(model.startPhase(key, c, counter, (counter & 1) != 0));
    return p;
}

// Counts the phases where `pair` differs from the library by any bit, and
// shows the first few.
int mismatches(const std::vector<float>& phases)
{
    int wrong = 0;
    for (const float x : phases)
    {
        float s = 2.0f, c = 2.0f;
        sinCosOfPhase(x, s, c);
        const float wantS = (float) std::sin((double) x), wantC = (float) std::cos((double) x);
        if (bitsOf(s) != bitsOf(wantS) || bitsOf(c) != bitsOf(wantC))
        {
            if (++wrong <= 5)
                ADD_FAILURE() << "phase " << std::hexfloat << x << " gave " << s << ", " << c << " where the library gives "
                              << wantS << ", " << wantC;
        }
    }
    return wrong;
}

void expectLibraryBits(const std::vector<float>& phases)
{
    EXPECT_EQ(mismatches(phases), 0);
}
} // namespace phasepair

TEST(KeyContactPhasePair, GivesTheLibrarysBitsAtEveryQuarterTurnAndAtTheEnds)
{
    phasepair::expectLibraryBits(phasepair::edgePhases());
}

TEST(KeyContactPhasePair, GivesTheLibrarysBitsThroughEveryBinadeOfTheTurn)
{
    // A stride prime to every power of two, so that each binade is sampled
    // at mantissas of every kind.
    const std::vector<float> phases = phasepair::sweptPhases(331);
    ASSERT_GT(phases.size(), 400000u);
    phasepair::expectLibraryBits(phases);
}

TEST(KeyContactPhasePair, GivesTheLibrarysBitsForThePhasesTheModelDraws)
{
    phasepair::expectLibraryBits(phasepair::drawnPhases());
}
