// A note-on starts an envelope by copying one set up once for its zone when
// startsAlike says that setup would give the same for every key and velocity.
// Checked here against setup itself, for every velocity and a spread of keys,
// over the whole life of the envelope (the attack that follows a delay reads
// the velocity kept), and the rule against envelopes it must turn away.
#include "engine/sf2/SoundFontEnvelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace tavrelsf2;

namespace
{
struct Case
{
    const char* name;
    SoundFontEnvelopeParams params; // delay attack hold decay sustain release keyToHold keyToDecay
    bool isVolume;
    bool alike; // what startsAlike must say
    // Turned away, whether a copy would indeed start wrong for some key or
    // velocity (a delay keeps the velocity for the attack after it: a copy
    // would do, and the rule is merely careful there).
    bool copyWrong;
};

uint32_t bitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Whether the two envelopes stand alike now, bit for bit.
::testing::AssertionResult same(const SoundFontEnvelope& a, const SoundFontEnvelope& b)
{
    if (a.segment != b.segment || a.flags != b.flags || a.velocity != b.velocity || bitsOf(a.level) != bitsOf(b.level)
        || bitsOf(a.slope) != bitsOf(b.slope) || a.samplesLeft != b.samplesLeft)
        return ::testing::AssertionFailure()
               << "segment " << int(a.segment) << "/" << int(b.segment) << " level " << a.level << "/" << b.level
               << " slope " << a.slope << "/" << b.slope << " left " << a.samplesLeft << "/" << b.samplesLeft
               << " velocity " << a.velocity << "/" << b.velocity;
    return ::testing::AssertionSuccess();
}

// Follows both through steps of 64 samples, a release after `holdSteps` of them.
::testing::AssertionResult sameLife(SoundFontEnvelope a, SoundFontEnvelope b, float rate, int holdSteps)
{
    for (int step = 0; step < 400; ++step)
    {
        if (step == holdSteps)
        {
            a.startRelease(rate);
            b.startRelease(rate);
        }
        auto r = same(a, b);
        if (!r)
            return r << " at step " << step;
        a.advance(64, rate);
        b.advance(64, rate);
    }
    return ::testing::AssertionSuccess();
}

const Case cases[] = {
    { "modulation, no delay, no attack", { 0, 0, 0.02f, 0.3f, 0.4f, 0.2f, 0, 0 }, false, true, false },
    { "modulation, delay, no attack", { 0.01f, 0, 0.05f, 0.5f, 0.2f, 0.3f, 0, 0 }, false, true, false },
    { "modulation, nothing but sustain", { 0, 0, 0, 0, 1.0f, 0, 0, 0 }, false, true, false },
    { "modulation, attack", { 0, 0.05f, 0.02f, 0.3f, 0.4f, 0.2f, 0, 0 }, false, false, true },
    { "modulation, delay and attack", { 0.01f, 0.2f, 0, 0.3f, 0.5f, 0.1f, 0, 0 }, false, false, false },
    { "modulation, key to hold", { 0, 0, -2000, 0.3f, 0.4f, 0.2f, 40, 0 }, false, false, true },
    { "modulation, key to decay", { 0, 0, 0.02f, -1000, 0.4f, 0.2f, 0, 30 }, false, false, true },
    { "volume, attack", { 0, 0.05f, 0.02f, 0.8f, 0.3f, 0.4f, 0, 0 }, true, true, false },
    { "volume, delay and attack", { 0.02f, 0.1f, 0, 1.5f, 0.01f, 0.5f, 0, 0 }, true, true, false },
    { "volume, key to decay", { 0, 0.01f, 0, -500, 0.3f, 0.4f, 0, 50 }, true, false, true },
    { "volume, key to hold", { 0, 0.01f, -3000, 0.5f, 0.3f, 0.4f, -20, 0 }, true, false, true },
};
} // namespace

TEST(SoundFontEnvelopeStart, AnEnvelopeStartedAsTheZonesOneIsTheOneSetupGivesForEveryKeyAndVelocity)
{
    const float rates[] = { 44100.0f, 48000.0f };
    const int keys[] = { 0, 21, 60, 61, 108, 127 };
    for (const auto& c : cases)
        for (const float rate : rates)
        {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(SoundFontEnvelope::startsAlike(c.params, c.isVolume), c.alike);
            SoundFontEnvelope started;
            started.setup(c.params, 0, 0, c.isVolume, rate);
            bool anyDiffers = false;
            for (const int key : keys)
                for (int vel = 0; vel <= 127; ++vel)
                {
                    SoundFontEnvelope expected;
                    expected.setup(c.params, key, vel, c.isVolume, rate);
                    SoundFontEnvelope copied;
                    copied.startAs(started, vel);
                    if (c.alike)
                    {
                        ASSERT_TRUE(same(copied, expected)) << "key " << key << " velocity " << vel;
                        ASSERT_TRUE(sameLife(copied, expected, rate, 3 + vel % 40))
                            << "key " << key << " velocity " << vel;
                    }
                    else
                    {
                        anyDiffers = anyDiffers || !same(copied, expected) || !sameLife(copied, expected, rate, 30);
                    }
                }
            if (!c.alike)
            {
                EXPECT_EQ(anyDiffers, c.copyWrong);
            }
        }
}
