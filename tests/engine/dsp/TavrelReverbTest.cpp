/*
 * Checks the reverb from its computed tables and buffer sizes through to the decay of the sound it
 * produces. A test sets the control fields, calls prepare(), and then passes a bus to process(),
 * which replaces the input with the output block after block. feed() and impulseResponse() do that
 * driving, and schroederT30() turns a band-passed response into a decay time to hold against the
 * preset table. The preset-switch tests follow crossfadeState(): 0 is settled, 1 is waiting out
 * the debounce and 2 is fading.
 */
#include "engine/dsp/TavrelReverb.h"

#include "support/DspRobustness.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Trial division up to the square root; anything below 2 counts as not prime, so the search around
// a small target may step down to 0 or below.
bool isPrimeNumber(int n)
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// Renders `seconds` of the reverb's answer to a unit impulse on the left input.
std::vector<float> impulseResponse(TavrelReverb& r, double seconds, int block, int channel = 0)
{
    // Uses the reverb's own rate, which can differ from the one asked for (4000 becomes 8000). The
    // loop rounds up to whole blocks: 48000 samples in blocks of 512 give 94 blocks, 48128
    // samples, hence the extra block in reserve().
    const int total = static_cast<int>(r.getSampleRate() * seconds);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total + block));
    juce::AudioBuffer<float> bus(2, block);
    for (int done = 0; done < total; done += block)
    {
        // The bus still holds the previous output; without clearing, the tail would be fed back in
        // as input.
        bus.clear();
        if (done == 0)
            bus.setSample(0, 0, 1.0f);
        r.process(bus);
        for (int i = 0; i < block; ++i)
            out.push_back(bus.getSample(channel, i));
    }
    return out;
}

// Reverberation time by Schroeder backward integration: a line fitted to the
// decay curve between -5 and -35 dB (T30), extrapolated to 60 dB.
double schroederT30(const std::vector<float>& h, double fs)
{
    std::vector<double> energy(h.size() + 1, 0.0);
    // Sums from the end, so energy[i] is the energy from sample i onwards and the extra last
    // element stays 0. Testing i before decrementing lets the unsigned index reach 0 without
    // wrapping.
    for (size_t i = h.size(); i-- > 0;)
        energy[i] = energy[i + 1] + static_cast<double>(h[i]) * h[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        // Level relative to the whole response: 0 dB at the first sample and never rising after
        // it. A response of silence would divide zero by zero. Where the remaining energy is 0 the
        // level is minus infinity, which the range test below drops.
        const double level = 10.0 * std::log10(energy[i] / energy[0]);
        if (level <= -5.0 && level >= -35.0)
        {
            const double x = static_cast<double>(i) / fs;
            sx += x;
            sy += level;
            sxx += x * x;
            sxy += x * level;
            ++n;
        }
    }
    // Least-squares slope in dB per second, negative for a decay: -30 dB/s gives 2 s. At least two
    // points must fall in the fitted range, or the denominator is 0.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// Overwrites the whole bus with a sine and processes it in place. The phase restarts in each
// block, and each channel runs one sample ahead of the one before it, so left and right differ.
void feed(TavrelReverb& r, juce::AudioBuffer<float>& bus, float level)
{
    for (int ch = 0; ch < bus.getNumChannels(); ++ch)
        for (int i = 0; i < bus.getNumSamples(); ++i)
            bus.setSample(ch, i, level * std::sin(0.07f * static_cast<float>(i + ch)));
    r.process(bus);
}
} // namespace

TEST(TavrelReverb, RoomAndCloudLineLengthsAt48k)
{
    TavrelReverb r;
    r.prepare(48000.0, 512);
    const std::array<int32_t, 8> room{ 1069, 1303, 1511, 1847, 2131, 2477, 2897, 3359 };
    const std::array<int32_t, 8> cloud{ 1933, 2351, 2741, 3323, 3851, 4483, 5233, 6053 };
    // Preset 1 is the default and 7 is not active here, so a preset's table must be readable
    // whether or not the preset is playing.
    EXPECT_EQ(r.networkTable(7).lengths, room);
    EXPECT_EQ(r.networkTable(1).lengths, cloud);
}

TEST(TavrelReverb, EveryLineIsTheNearestPrimeToItsTarget)
{
    for (double fs : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        TavrelReverb r;
        r.prepare(fs, 256);
        for (int p = 0; p < kNumReverbPresets; ++p)
            for (size_t j = 0; j < 8; ++j)
            {
                const int len = r.networkTable(p).lengths[j];
                // The target is the base time scaled by the preset's size, in samples: 20 ms at
                // size 1.5 and 48000 Hz would be 1440. Very small results are raised to 3.
                const int target = std::max(3, static_cast<int>(std::lround(TavrelReverb::kBaseLineMs[j] * kReverbPresets[static_cast<size_t>(p)].size * fs * 0.001)));
                ASSERT_TRUE(isPrimeNumber(len)) << fs << " preset " << p << " line " << j;
                const int dist = std::abs(len - target);
                // Walks outwards from the target and requires that no distance below the chosen
                // one holds a prime on either side.
                for (int d = 0; d < dist; ++d)
                    ASSERT_FALSE(isPrimeNumber(target - d) || isPrimeNumber(target + d)) << "closer prime at " << fs << " preset " << p;
                // Settles ties. For a target of 9, both 7 and 11 are 2 away and 7 must win; a
                // length above the target is accepted only if its mirror below is not prime.
                if (dist > 0 && len > target)
                {
                    ASSERT_FALSE(isPrimeNumber(target - dist)) << "lower candidate comes first";
                }
                // Every preset's longest line must fit the one shared buffer length with more than
                // 8 samples to spare.
                ASSERT_LT(len + 8, r.feedbackLineLength());
            }
    }
}

TEST(TavrelReverb, LineSizesFollowRateAndBlock)
{
    struct Case { double rate; int block; double fs; int m; };
    // The margin m is the block size plus 8, with blocks under 64 counted as 64: 32 and 64 both
    // give 72, and 512 gives 520. The 4000 Hz case expects the rate to be raised to 8000.
    for (const Case c : { Case{ 48000.0, 512, 48000.0, 520 }, Case{ 44100.0, 32, 44100.0, 72 }, Case{ 4000.0, 64, 8000.0, 72 },
                          Case{ 96000.0, 1000, 96000.0, 1008 } })
    {
        TavrelReverb r;
        r.prepare(c.rate, c.block);
        EXPECT_EQ(r.getSampleRate(), c.fs);
        // Each buffer is its longest time in samples, rounded up, plus the margin: 0.3 s at 48000
        // Hz with a block of 512 is 14400 + 520 = 14920.
        EXPECT_EQ(r.preDelayLineLength(), static_cast<int>(std::ceil(0.3 * c.fs)) + c.m);
        EXPECT_EQ(r.diffuserLineLength(), static_cast<int>(std::ceil(0.055 * c.fs)) + c.m);
        EXPECT_EQ(r.feedbackLineLength(), static_cast<int>(std::ceil(0.18 * c.fs)) + c.m);
    }
}

TEST(TavrelReverb, ControlsAreSanitised)
{
    // The arguments are decay, pre-delay, tone and modulation. Finite values are clamped to 0 to
    // 1, but NaN and infinity fall back to 0.5, so infinity does not become 1.
    const auto c = TavrelReverb::sanitisedControls(std::numeric_limits<float>::quiet_NaN(), -3.0f, 7.0f,
                                                   std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.decay, 0.5f);
    EXPECT_EQ(c.preDelay, 0.0f);
    EXPECT_EQ(c.tone, 1.0f);
    EXPECT_EQ(c.modulation, 0.5f);
}

TEST(TavrelReverb, ToneAndPreDelayControlsReachTheirEnds)
{
    struct Case { float tone; double fs; double fc; };
    // The middle case is the top of the control at 44100 Hz, where the cutoff is 0.45 of the rate,
    // 19845 Hz.
    for (const Case c : { Case{ 0.5f, 48000.0, 14500.0 }, Case{ 1.0f, 44100.0, 19845.0 }, Case{ 0.0f, 48000.0, 2000.0 } })
    {
        TavrelReverb r;
        r.tone = c.tone;
        r.prepare(c.fs, 512);
        // One-pole low-pass coefficient for the cutoff: 2000 Hz at 48000 Hz gives about 0.23. No
        // block has been processed, so prepare() alone must bring it to the control's value.
        EXPECT_NEAR(r.toneCoefficient(), 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * c.fc / c.fs), 1e-6) << c.tone;
    }
    for (float pd : { 0.0f, 0.5f, 1.0f })
    {
        TavrelReverb r;
        r.presetIndex = 7; // "Room", 12 ms
        r.preDelay = pd;
        r.prepare(48000.0, 512);
        // The middle of the control is the preset's own 12 ms, 0 removes it, and 1 adds 140 ms. At
        // 48 samples per ms these are 576, 0 and 7296 samples.
        const double ms = pd == 0.0f ? 0.0 : (pd == 0.5f ? 12.0 : 152.0);
        EXPECT_NEAR(r.preDelayTargetSamples(), 48.0 * ms, 1e-2) << pd;
    }
}

TEST(TavrelReverb, DecayGainsStayBelowTheirCeiling)
{
    for (float decay : { 0.0f, 0.5f, 1.0f })
    {
        TavrelReverb r;
        r.decay = decay;
        r.prepare(48000.0, 512);
        for (int p = 0; p < kNumReverbPresets; ++p)
            for (size_t j = 0; j < 8; ++j)
            {
                const auto& t = r.networkTable(p);
                // A loop gain below 1 is what makes the tail die away, so the ceiling must hold
                // even with decay at 1.
                EXPECT_LE(t.lowGain[j], 0.993f);
                EXPECT_LE(t.midGain[j], 0.993f);
                EXPECT_LE(t.highGain[j], 0.993f);
                // No band decays faster than 0.4 s: 60 dB over 0.4 s at the line's length.
                const float floorGain = std::pow(0.001f, (t.lengths[j] / 48000.0f) / 0.4f) * (1.0f - 0.3f * kReverbPresets[static_cast<size_t>(p)].feedback);
                // For a line of 1069 samples the pass takes 22.3 ms and the floor is 0.001^(0.0223
                // / 0.4), about 0.68, before the preset's feedback factor. The 0.9999 allows for
                // float rounding.
                EXPECT_GE(t.highGain[j], floorGain * 0.9999f);
            }
    }
}

TEST(TavrelReverb, UnpreparedOrSilentBusComesBackClear)
{
    TavrelReverb unprepared;
    juce::AudioBuffer<float> bus(2, 128);
    feed(unprepared, bus, 0.5f);
    // The sine fed in has to be discarded. JUCE drops this flag when a sample is set, so seeing it
    // means that process() cleared the bus.
    EXPECT_TRUE(bus.hasBeenCleared());
    EXPECT_FALSE(unprepared.isAwake());

    TavrelReverb r;
    r.prepare(48000.0, 128);
    bus.clear();
    bus.setSample(0, 3, 1e-8f); // below the wake threshold
    r.process(bus);
    EXPECT_FALSE(r.isAwake());
    EXPECT_TRUE(bus.hasBeenCleared());
    EXPECT_EQ(bus.getMagnitude(0, 128), 0.0f);
}

// Sleep comes only after 0.75 s in which both the input and the output stayed
// silent, for every rate and block size.
TEST(TavrelReverb, SleepsAfterThreeQuartersOfASecondOfSilence)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 512, 300 })
        {
            TavrelReverb r;
            r.presetIndex = 7;
            r.prepare(fs, block);
            juce::AudioBuffer<float> bus(2, block);
            feed(r, bus, 0.5f);
            ASSERT_TRUE(r.isAwake());
            // Counts from the start of the fed block, so sample is the position of the next
            // block's first frame.
            long sample = block, lastLoud = 0;
            bool slept = false;
            // The 20 s limit turns a reverb that never sleeps into a failed assertion instead of
            // an endless loop.
            while (sample < static_cast<long>(fs * 20))
            {
                bus.clear();
                r.process(bus);
                // Checked before the scan and before sample advances, so on leaving the loop
                // sample is still the start of the block in which sleep came.
                if (!r.isAwake())
                {
                    slept = true;
                    EXPECT_TRUE(bus.hasBeenCleared());
                    break;
                }
                for (int i = 0; i < block; ++i)
                    if (std::abs(bus.getSample(0, i)) >= 1e-6f || std::abs(bus.getSample(1, i)) >= 1e-6f)
                        lastLoud = sample + i;
                sample += block;
            }
            ASSERT_TRUE(slept) << fs << " " << block;
            // Samples after the last loud one up to the end of the block that fell asleep. If that
            // block starts at 1000 with 32 frames and the last loud sample was 900, this is 131.
            const long quietSamples = sample + block - lastLoud - 1;
            EXPECT_GE(quietSamples, static_cast<long>(0.75 * fs)) << fs << " " << block;
            // isAwake() is read once per block, so sleep can show up late; two blocks of slack
            // cover that.
            EXPECT_LE(quietSamples, static_cast<long>(0.75 * fs) + 2 * block) << fs << " " << block;

            // Asleep: a silent bus stays clear at the cost of the peak scan.
            bus.clear();
            r.process(bus);
            EXPECT_FALSE(r.isAwake());
            EXPECT_TRUE(bus.hasBeenCleared());
        }
}

TEST(TavrelReverb, PresetSwitchWhileAsleepIsImmediate)
{
    TavrelReverb r;
    r.prepare(48000.0, 256);
    EXPECT_EQ(r.activePreset(), 1);
    r.presetIndex = 8;
    juce::AudioBuffer<float> bus(2, 256);
    bus.clear();
    // With no tail to fade, one silent block is enough to take the new preset, skipping debounce
    // and crossfade.
    r.process(bus);
    EXPECT_EQ(r.activePreset(), 8);
    EXPECT_EQ(r.crossfadeState(), 0);
    // An out-of-range request is clamped.
    r.presetIndex = 42;
    r.process(bus);
    EXPECT_EQ(r.activePreset(), 11);
}

// While ringing: 25 ms of debounce, then 120 ms of crossfade; returning to the
// old preset during the fade reverses it from the current mix.
TEST(TavrelReverb, PresetSwitchWhileRingingIsDebouncedAndCrossfaded)
{
    const double fs = 48000.0;
    const int block = 64;
    TavrelReverb r;
    r.presetIndex = 7;
    r.prepare(fs, block);
    juce::AudioBuffer<float> bus(2, block);
    feed(r, bus, 0.5f);
    ASSERT_TRUE(r.isAwake());

    r.presetIndex = 8;
    int samples = 0;
    // The request is seen inside process(), and this block already counts towards the debounce.
    // The old preset stays active meanwhile.
    feed(r, bus, 0.5f);
    samples += block;
    EXPECT_EQ(r.crossfadeState(), 1);
    EXPECT_EQ(r.activePreset(), 7);
    while (r.crossfadeState() == 1)
    {
        feed(r, bus, 0.5f);
        samples += block;
    }
    // 1200 samples of debounce end inside the block that contains them.
    EXPECT_GE(samples, 1200);
    EXPECT_LT(samples, 1200 + block);
    EXPECT_EQ(r.crossfadeState(), 2);
    // Reduces to 1200 whatever samples is. In blocks of 64 the debounce ends in the 19th block, at
    // 1216, so 16 samples of fade have already run.
    const int fadeStart = samples - (samples - 1200); // fade starts at sample 1200
    while (r.crossfadeState() == 2 && samples < fadeStart + 2880)
    {
        feed(r, bus, 0.5f);
        samples += block;
    }
    // The loop stops at the first block end at or past 1200 + 2880 = 4080, which is 4096. The mix
    // is then 2896 / 5760, about 0.503.
    const float mixHalfway = r.crossfadeMix();
    EXPECT_NEAR(mixHalfway, (samples - 1200) / 5760.0f, 2.0f / 5760.0f);

    // Back to "Room": the fade reverses and ends with "Room" active.
    r.presetIndex = 7;
    feed(r, bus, 0.5f);
    EXPECT_EQ(r.crossfadeState(), 2);
    // Reversing swaps the roles of the two presets, so the mix becomes its complement and moves on
    // by one block: 1 - 0.503 + 0.011 is about 0.508. No new debounce is expected, as the state
    // stays 2.
    EXPECT_NEAR(r.crossfadeMix(), 1.0f - mixHalfway + block / 5760.0f, 2.0f / 5760.0f);
    while (r.crossfadeState() != 0)
        feed(r, bus, 0.5f);
    EXPECT_EQ(r.activePreset(), 7);

    // Forward again to the end: the new preset becomes active after 25 + 120 ms.
    r.presetIndex = 8;
    samples = 0;
    do
    {
        feed(r, bus, 0.5f);
        samples += block;
    } while (r.crossfadeState() != 0);
    EXPECT_EQ(r.activePreset(), 8);
    // 6960 samples are not a multiple of 64, so the end is seen at 6976; one block of tolerance
    // covers this.
    EXPECT_NEAR(samples, 1200 + 5760, block);
}

TEST(TavrelReverb, ThirdPresetDuringAFadeWaitsForTheFadeToEnd)
{
    const int block = 128;
    TavrelReverb r;
    r.presetIndex = 7;
    r.prepare(48000.0, block);
    juce::AudioBuffer<float> bus(2, block);
    feed(r, bus, 0.5f);
    r.presetIndex = 8;
    while (r.crossfadeState() != 2)
        feed(r, bus, 0.5f);
    // Preset 9 is neither end of the running fade from 7 to 8, so it can't reverse it and has to
    // wait.
    r.presetIndex = 9;
    while (r.crossfadeState() == 2)
        feed(r, bus, 0.5f);
    // Preset 8 becomes active first; the next block then opens a fresh debounce with 9 pending.
    EXPECT_EQ(r.activePreset(), 8);
    feed(r, bus, 0.5f);
    EXPECT_EQ(r.crossfadeState(), 1);
    EXPECT_EQ(r.pendingPresetIndex(), 9);
    while (r.crossfadeState() != 0)
        feed(r, bus, 0.5f);
    EXPECT_EQ(r.activePreset(), 9);
}

TEST(TavrelReverb, PresetSwitchHasNoClick)
{
    // The equal-power crossfade inside the network keeps the tail's level steady:
    // no sample-to-sample jump larger than those of the running tail.
    const int block = 64;
    TavrelReverb r;
    r.presetIndex = 0;
    r.prepare(48000.0, block);
    juce::AudioBuffer<float> bus(2, block);
    feed(r, bus, 0.8f);
    // 200 silent blocks, about 267 ms, leave just the tail in the output before the reference is
    // taken.
    for (int b = 0; b < 200; ++b)
    {
        bus.clear();
        r.process(bus);
    }
    // Carrying the last sample over from block to block includes the jumps at block boundaries in
    // both measurements.
    float maxStepBefore = 0.0f, last = bus.getSample(0, block - 1);
    for (int b = 0; b < 50; ++b)
    {
        bus.clear();
        r.process(bus);
        for (int i = 0; i < block; ++i)
        {
            maxStepBefore = std::max(maxStepBefore, std::abs(bus.getSample(0, i) - last));
            last = bus.getSample(0, i);
        }
    }
    r.presetIndex = 11;
    float maxStepDuring = 0.0f;
    // 150 blocks are 9600 samples, more than the 6960 of debounce and crossfade, so the whole
    // switch falls inside the measured stretch.
    for (int b = 0; b < 150; ++b)
    {
        bus.clear();
        r.process(bus);
        for (int i = 0; i < block; ++i)
        {
            maxStepDuring = std::max(maxStepDuring, std::abs(bus.getSample(0, i) - last));
            last = bus.getSample(0, i);
        }
    }
    EXPECT_EQ(r.activePreset(), 11);
    // Relative to the tail's own largest step, so the limit follows the level of the preset being
    // left.
    EXPECT_LT(maxStepDuring, 2.0f * maxStepBefore);
}

TEST(TavrelReverb, NaNInputGivesNoNaNOutput)
{
    TavrelReverb r;
    r.prepare(48000.0, 128);
    juce::AudioBuffer<float> bus(2, 128);
    feed(r, bus, 0.5f);
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 128; ++i)
        {
            // Every third left sample is NaN and the whole right channel is infinite, so bad
            // values arrive both mixed with good ones and alone.
            bus.setSample(0, i, (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.3f);
            bus.setSample(1, i, std::numeric_limits<float>::infinity());
        }
        r.process(bus);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE(std::isfinite(bus.getSample(ch, i)));
    }
    // The 20 blocks are 2560 samples, far short of the 0.75 s of silence needed for sleep, and bad
    // input must not cut that short.
    EXPECT_TRUE(r.isAwake());
}

// The early reflections and diffusers are a linear feed-forward path, so a
// 1e5 input may come out at its own order; the network itself is held at +-3.
// The bound is twice the largest input.
TEST(TavrelReverb, RobustAtEveryPreset)
{
    for (int p = 0; p < kNumReverbPresets; ++p)
    {
        TavrelReverb r;
        r.presetIndex = p;
        r.decay = 1.0f;
        r.prepare(48000.0, 256);
        tavreltest::expectRobust([&r](juce::AudioBuffer<float>& b) { r.process(b); }, 2, 256, 2.0e5f, 16);
    }
    // The one-channel bus takes another path through process(), here with a block of 97 frames
    // that is no multiple of four or eight.
    TavrelReverb mono;
    mono.prepare(44100.0, 97);
    tavreltest::expectRobust([&mono](juce::AudioBuffer<float>& b) { mono.process(b); }, 1, 97, 2.0e5f, 16);
}

TEST(TavrelReverb, MonoBusGetsTheAverageAndExtraChannelsAreUntouched)
{
    TavrelReverb stereo, mono;
    stereo.prepare(48000.0, 128);
    mono.prepare(48000.0, 128);
    // The third channel carries a constant that must come back bit for bit, so process() may touch
    // just the first two.
    juce::AudioBuffer<float> s(3, 128), m(1, 128);
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 128; ++i)
        {
            // Four blocks of a continuous sine, then 36 of silence, so the comparison covers the
            // tail as well. Left and right get the same signal, which makes the mono input equal
            // to their average.
            const float v = b < 4 ? 0.4f * std::sin(0.01f * float(i + 128 * b)) : 0.0f;
            s.setSample(0, i, v);
            s.setSample(1, i, v);
            s.setSample(2, i, 0.25f);
            m.setSample(0, i, v);
        }
        stereo.process(s);
        mono.process(m);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_NEAR(m.getSample(0, i), 0.5f * (s.getSample(0, i) + s.getSample(1, i)), 1e-5f);
            ASSERT_EQ(s.getSample(2, i), 0.25f);
        }
    }
}

TEST(TavrelReverb, HoldSustainsTheTail)
{
    const int block = 256;
    // Builds a fresh reverb for each run, so the two results differ by the hold switch alone.
    auto tailLevel = [&](bool holdOn) {
        TavrelReverb r;
        r.presetIndex = 7; // "Room": 1.8 s
        r.prepare(48000.0, block);
        juce::AudioBuffer<float> bus(2, block);
        for (int b = 0; b < 20; ++b)
            feed(r, bus, 0.5f);
        r.hold = holdOn;
        for (int b = 0; b < 20; ++b)
            feed(r, bus, 0.5f); // muted input while held
        float rmsLater = 0.0f;
        // 375 blocks of 256 are 96000 samples. Each block overwrites rmsLater, so the function
        // returns the level of the last one.
        for (int b = 0; b < 375; ++b) // 2 s
        {
            bus.clear();
            r.process(bus);
            rmsLater = bus.getRMSLevel(0, 0, block);
        }
        return rmsLater;
    };
    const float held = tailLevel(true);
    const float free = tailLevel(false);
    EXPECT_GT(held, 1e-3f);
    // At 1.8 s per 60 dB, 2 s without hold lose about 67 dB, while 5 percent is 26 dB down, which
    // leaves a wide margin.
    EXPECT_LT(free, held * 0.05f);
}

// Reverberation time in the mid band (an octave around 1 kHz), measured from
// the impulse response by Schroeder integration, against each preset's
// nominal mid decay time. The "Shimmer" row also scales every loop gain by
// 1 - 0.3 x 0.06 per pass (its shimmer feedback budget), so its nominal is the
// mid time combined with that extra loss over the mean loop length:
// 1 / (1/T - ln(0.982) / (mean line seconds x ln 1000)).
TEST(TavrelReverb, MidBandDecayMatchesEachPresetWithinTenPercent)
{
    const double fs = 48000.0;
    for (int p = 0; p < kNumReverbPresets; ++p)
    {
        const auto& row = kReverbPresets[static_cast<size_t>(p)];
        TavrelReverb r;
        r.presetIndex = p;
        r.prepare(fs, 512);
        // 2.2 decay times hold far more than the 35 dB the fit uses. The backward sum misses
        // whatever lies beyond the end of the recording, and a short one would bend the curve down
        // inside the fitted range.
        const auto h = impulseResponse(r, 2.2 * row.longestTime() + 1.0, 512);
        // The filter keeps state from sample to sample, so each preset gets a new one.
        juce::dsp::IIR::Filter<float> band(juce::dsp::IIR::Coefficients<float>::makeBandPass(fs, 1000.0, 1.4));
        std::vector<float> mid(h.size());
        for (size_t i = 0; i < h.size(); ++i)
            mid[i] = band.processSample(h[i]);
        double nominal = row.midTime;
        if (row.feedback > 0.0f)
        {
            // The extra loss adds to the decay rate. With a feedback of 0.06, a mean line of 50 ms
            // and a mid time of 4 s, the rate is 0.25 + 0.0526 per second and the nominal time
            // drops to about 3.3 s.
            double meanLine = 0.0;
            for (float ms : TavrelReverb::kBaseLineMs)
                meanLine += ms * row.size * 0.001 / 8.0;
            nominal = 1.0 / (1.0 / nominal - std::log(1.0 - 0.3 * row.feedback) / (meanLine * std::log(1000.0)));
        }
        const double t60 = schroederT30(mid, fs);
        EXPECT_NEAR(t60, nominal, 0.1 * nominal) << row.name;
    }
}

TEST(TavrelReverb, ResetSilencesAndSettles)
{
    TavrelReverb r;
    r.prepare(48000.0, 128);
    juce::AudioBuffer<float> bus(2, 128);
    feed(r, bus, 0.5f);
    r.presetIndex = 3;
    feed(r, bus, 0.5f);
    // The second block meets a ringing tail, so the request is in its debounce when reset()
    // arrives.
    EXPECT_EQ(r.crossfadeState(), 1);
    // reset() drops the tail and the pending switch but leaves presetIndex as requested, so preset
    // 3 is still picked up below.
    r.reset();
    EXPECT_FALSE(r.isAwake());
    EXPECT_EQ(r.crossfadeState(), 0);
    bus.clear();
    r.process(bus); // asleep: the request switches at once
    EXPECT_EQ(r.activePreset(), 3);
    EXPECT_TRUE(bus.hasBeenCleared());
}

TEST(TavrelReverb, DecayHoldsAtOtherRatesAndBlockSizes)
{
    struct Case { double fs; int block; int preset; };
    for (const Case c : { Case{ 44100.0, 300, 7 }, Case{ 96000.0, 32, 9 }, Case{ 44100.0, 1024, 8 } })
    {
        const auto& row = kReverbPresets[static_cast<size_t>(c.preset)];
        TavrelReverb r;
        r.presetIndex = c.preset;
        r.prepare(c.fs, c.block);
        // Records the right output, while the impulse enters on the left, so the decay is also
        // checked across the channels.
        const auto h = impulseResponse(r, 2.2 * row.longestTime() + 1.0, c.block, 1);
        juce::dsp::IIR::Filter<float> band(juce::dsp::IIR::Coefficients<float>::makeBandPass(c.fs, 1000.0, 1.4));
        std::vector<float> mid(h.size());
        for (size_t i = 0; i < h.size(); ++i)
            mid[i] = band.processSample(h[i]);
        // Compares with the table's mid time directly; a preset with loop feedback would need the
        // correction made in MidBandDecayMatchesEachPresetWithinTenPercent.
        EXPECT_NEAR(schroederT30(mid, c.fs), row.midTime, 0.1 * row.midTime) << row.name << " at " << c.fs;
    }
}

TEST(TavrelReverb, InitRestoresConstructionDefaults)
{
    TavrelReverb r;
    r.presetIndex = 5;
    r.decay = 0.9f;
    r.hold = true;
    r.prepare(48000.0, 128);
    // Called after prepare(), so it has to undo the preparation as well as the controls; process()
    // then clears the bus until prepare() is called again.
    r.init();
    EXPECT_EQ(r.presetIndex.load(), 1);
    EXPECT_EQ(r.decay.load(), 0.5f);
    EXPECT_FALSE(r.hold.load());
    EXPECT_FALSE(r.isPrepared());
    juce::AudioBuffer<float> bus(2, 128);
    feed(r, bus, 0.5f);
    EXPECT_TRUE(bus.hasBeenCleared());
}

// The decay control scales every decay time by 4^((decay - 0.5) x 2): a
// quarter at 0, four times at 1. "Room" stays below the 0.993 gain ceiling at
// 1 and "Hall" clear of the 0.4 s floor in every band at 0.
TEST(TavrelReverb, DecayControlScalesTheDecayTime)
{
    const double fs = 48000.0;
    auto measure = [&](int preset, float decay) {
        TavrelReverb r;
        r.presetIndex = preset;
        r.decay = decay;
        r.prepare(fs, 512);
        // Mirrors the control's law: decay 1 gives 4, 0.5 gives 1 and 0 gives 0.25. Scaling the
        // recording by it keeps the same number of decay times in view for each setting.
        const double scale = std::pow(4.0, (decay - 0.5) * 2.0);
        const auto h = impulseResponse(r, 2.2 * kReverbPresets[static_cast<size_t>(preset)].longestTime() * scale + 1.0, 512);
        juce::dsp::IIR::Filter<float> band(juce::dsp::IIR::Coefficients<float>::makeBandPass(fs, 1000.0, 1.4));
        std::vector<float> mid(h.size());
        for (size_t i = 0; i < h.size(); ++i)
            mid[i] = band.processSample(h[i]);
        return schroederT30(mid, fs);
    };
    // Taking the ratio of two measurements cancels the preset's own decay time, so just the effect
    // of the control is tested, to within 10 percent.
    EXPECT_NEAR(measure(7, 1.0f) / measure(7, 0.5f), 4.0, 0.4);
    EXPECT_NEAR(measure(8, 0.0f) / measure(8, 0.5f), 0.25, 0.025);
}
