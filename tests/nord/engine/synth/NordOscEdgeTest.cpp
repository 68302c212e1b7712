#include "NordOscTestSources.h"

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
float nordOscMono(NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, double a, float c)
{
    float mono = 0.0f, l = 0.0f, r = 0.0f;
    EXPECT_FALSE(NordSynth::nextAnalogSample(set, v, a, c, mono, l, r));
    return mono;
}

TEST(NordOscAnalog, BuildingBlocks)
{
    EXPECT_EQ(NordSynth::polyBlepResidual(0.001, 0.0), 0.0);
    EXPECT_EQ(NordSynth::polyBlepResidual(0.001, -1.0), 0.0);
    EXPECT_DOUBLE_EQ(NordSynth::polyBlepResidual(0.0, 0.01), -1.0);
    EXPECT_DOUBLE_EQ(NordSynth::polyBlepResidual(0.5, 0.01), 0.0);
    EXPECT_NEAR(NordSynth::polyBlepResidual(0.9999999, 0.01), 1.0, 1e-4);
    // Square and 10 % pulse have no DC over a period.
    for (double width : { 0.5, 0.33, 0.1 })
    {
        double sum = 0.0;
        for (int i = 0; i < 1000; ++i)
            sum += NordSynth::polyBlepPulse((i + 0.5) / 1000.0, 0.004, width);
        EXPECT_NEAR(sum / 1000.0, 0.0, 1e-9) << width;
    }
    EXPECT_DOUBLE_EQ(NordSynth::polyBlepPulse(0.5, 0.0, 0.1), -1.0 + 0.8);
    // Two parabolas half a period apart make a triangle between -1 and 1.
    EXPECT_NEAR(NordSynth::smoothedParabola(-0.5, 1e-9) - NordSynth::smoothedParabola(0.5, 1e-9), 0.0, 1e-9);
    EXPECT_NEAR(NordSynth::smoothedParabola(-1.0, 1e-9) - NordSynth::smoothedParabola(0.0, 1e-9), -1.0, 1e-6);
}

TEST(NordOscAnalog, GroupAndWaveFallbacks)
{
    auto set = NordSynth::makeOscillatorContext(48000.0);
    const double a = 0.0123;
    auto play = [&](int group, int wave, float c) {
        set.group = group;
        set.wave = wave;
        NordSynthOscillatorVoice v;
        std::vector<float> out;
        for (int i = 0; i < 300; ++i)
            out.push_back(nordOscMono(set, v, a, c));
        return out;
    };
    EXPECT_EQ(play(8, 2, 0.2f), play(0, 2, 0.2f));
    EXPECT_EQ(play(-3, 0, 0.2f), play(0, 0, 0.2f));
    EXPECT_EQ(play(0, 7, 0.2f), play(0, 2, 0.2f));
    EXPECT_EQ(play(0, -1, 0.2f), play(0, 2, 0.2f));
    EXPECT_EQ(play(2, 9, 0.2f), play(2, 2, 0.2f));
    EXPECT_EQ(play(4, 0, 0.2f), play(4, 9, 0.2f));
    EXPECT_EQ(play(4, -2, 0.2f), play(4, 0, 0.2f));
    EXPECT_EQ(play(3, 5, 0.2f), play(3, 1, 0.2f));
    EXPECT_EQ(play(7, 5, 0.2f), play(7, 0, 0.2f));
    // "Sub Osc" at c = 0 is the negated saw alone; at c = 1 the negated sub alone times its gain.
    const auto saw = play(0, 2, 0.0f);
    const auto sub0 = play(1, 0, 0.0f);
    for (int i = 0; i < 300; ++i)
    {
        // The saw of "Sub Osc" runs on twice the sub phase, which equals the main phase here.
        EXPECT_NEAR(sub0[(size_t) i], -saw[(size_t) i], 1e-5) << i;
    }
    set.group = 1;
    set.wave = 0;
    NordSynthOscillatorVoice v;
    for (int i = 0; i < 300; ++i)
    {
        const double s = v.secondPhase;
        EXPECT_NEAR(nordOscMono(set, v, a, 1.0f), -0.7 * NordSynth::polyBlepPulse(s, a / 2, 0.5), 1e-6);
    }
}

TEST(NordOscAnalog, SyncRatioAndFade)
{
    auto set = NordSynth::makeOscillatorContext(48000.0);
    set.group = 2;
    set.wave = 0;
    NordSynthOscillatorVoice v;
    nordOscMono(set, v, 0.01, 0.0f);
    EXPECT_DOUBLE_EQ(v.cachedRatio, 1.0);
    nordOscMono(set, v, 0.01, 1.0f);
    EXPECT_DOUBLE_EQ(v.cachedRatio, 16.0);
    // A fundamental above 20 kHz at the internal rate fades every sync partial out.
    for (int w : { 0, 1, 2, 3, 5 })
    {
        set.wave = w;
        NordSynthOscillatorVoice quiet;
        const double a = 0.4608082 * 86804.6875 / (2.0 * 48000.0) + 1e-6;
        for (int i = 0; i < 50; ++i)
            EXPECT_NEAR(nordOscMono(set, quiet, a, 0.0f), 0.0f, 1e-6) << w;
    }
    // Increment 0 leaves the phase where it is.
    set.wave = 2;
    NordSynthOscillatorVoice still;
    still.mainPhase = 0.3;
    nordOscMono(set, still, 0.0, 0.5f);
    EXPECT_DOUBLE_EQ(still.mainPhase, 0.3);
}

TEST(NordOscAnalog, NoiseScaleAtTheInternalRate)
{
    auto set = NordSynth::makeOscillatorContext(86804.6875);
    EXPECT_DOUBLE_EQ(set.noiseScale, 1.0);
    EXPECT_NEAR(set.noiseSmoothing, 0.0005, 1e-15);
    EXPECT_TRUE(set.nativeWaveRate);
    EXPECT_EQ(set.oversampling, 1);
    EXPECT_EQ(NordSynth::makeOscillatorContext(44100.0).oversampling, 2);
    EXPECT_EQ(NordSynth::makeOscillatorContext(44100.0).waveTapCount, 17);
    EXPECT_EQ(NordSynth::makeOscillatorContext(96000.0).waveTapCount, 33);
    EXPECT_EQ(NordSynth::makeOscillatorContext(192000.0).waveTapCount, 65);
    EXPECT_DOUBLE_EQ(NordSynth::makeOscillatorContext(4000.0).sampleRate, 8000.0);
    set.group = 0;
    set.wave = 6;
    NordSynthOscillatorVoice v;
    uint32_t n = 0;
    for (int i = 0; i < 20; ++i)
    {
        n = n * 1664525u + 1013904223u;
        EXPECT_FLOAT_EQ(nordOscMono(set, v, 0.01, 0.0f), (float) ((int32_t) n / 2147483648.0));
    }
    // Pink and red noise: finite, zero mean, not silent.
    for (int w : { 0, 1 })
    {
        set.group = 7;
        set.wave = w;
        NordSynthOscillatorVoice nv;
        double sum = 0.0, sq = 0.0;
        for (int i = 0; i < 200000; ++i)
        {
            const float y = nordOscMono(set, nv, 0.01, 0.0f);
            ASSERT_TRUE(std::isfinite(y));
            sum += y;
            sq += (double) y * y;
        }
        EXPECT_GT(std::sqrt(sq / 200000), 0.01) << w;
        EXPECT_LT(std::abs(sum / 200000), 0.5 * std::sqrt(sq / 200000)) << w;
    }
}

TEST(NordOscStacks, MultiAndSuper)
{
    auto set = NordSynth::makeOscillatorContext(48000.0);
    set.group = 5;
    set.wave = 0;
    NordSynthOscillatorVoice v;
    const double a = 0.01;
    for (int i = 0; i < 200; ++i)
    {
        const double p = v.stackPhases[0];
        float mono = 0.0f, l = 0.0f, r = 0.0f;
        ASSERT_TRUE(NordSynth::nextAnalogSample(set, v, a, 0.0f, mono, l, r));
        EXPECT_EQ(l, r);
        // Pair 0's A plus pair 1's A (both at the note, 0.85) times 4 × level.
        EXPECT_NEAR(l, 4.0 * 0.1767767 * (NordSynth::polyBlepSaw(p, a) * 1.85), 1e-4);
    }
    EXPECT_DOUBLE_EQ(v.mainPhase, 0.0);      // stacks leave the main phase alone
    EXPECT_DOUBLE_EQ(v.stackPhases[1], 0.0); // voice B silent without unison
    const auto* multi = NordSynth::multiStackRecords();
    // "Saw 8ve 8ve+": pairs at 2 and 4 times the note, the fundamental only from pair 2's B.
    const auto& r = multi[4 * 4 + 0];
    EXPECT_FLOAT_EQ(r.pairRatio[0], 2.0f);
    EXPECT_FLOAT_EQ(r.pairRatio[1], 4.0f);
    EXPECT_FLOAT_EQ(r.pairRatio[2], 1.0f);
    EXPECT_FLOAT_EQ(r.pan[8], 0.0f);
    EXPECT_FLOAT_EQ(r.pan[9], 1.0f);
    EXPECT_FLOAT_EQ(multi[4 * 4 + 2].pan[0], 0.8160883f * 0.9f);
    EXPECT_FLOAT_EQ(multi[1 * 4 + 3].pan[6], 0.4074310f * 0.85f);
    EXPECT_FLOAT_EQ(multi[0].pan[8], 0.0f);
    const auto* super = NordSynth::superStackRecords();
    EXPECT_FLOAT_EQ(super[3].pan[4 * 7 + 0], 1.0f);
    EXPECT_FLOAT_EQ(super[5].level, 0.0661438f);
    EXPECT_FLOAT_EQ(NordSynth::waveStackRecords()[2].level, 0.125f);
    // "Super"/"Saw" at c = 0 still spreads by 0.35 × (0.06 + 2 × 0.06^4) of each offset.
    set.group = 6;
    set.wave = 0;
    set.unison = 9; // treated as 3
    NordSynthOscillatorVoice s;
    float mono = 0.0f, l = 0.0f, rr = 0.0f;
    NordSynth::nextAnalogSample(set, s, a, 0.0f, mono, l, rr);
    const double spread = 0.35 * (0.06 + 2 * std::pow(0.06, 4));
    EXPECT_NEAR(s.stackPhases[15], ((0.9576033 - 1) * spread + 1) * a, 1e-9);
    set.unison = 3;
    NordSynthOscillatorVoice s3;
    float l3 = 0.0f, r3 = 0.0f;
    NordSynth::nextAnalogSample(set, s3, a, 0.0f, mono, l3, r3);
    EXPECT_EQ(l, l3);
    // A negative wave number plays "Saw".
    set.wave = -5;
    NordSynthOscillatorVoice sn;
    float ln = 0.0f, rn = 0.0f;
    NordSynth::nextAnalogSample(set, sn, a, 0.0f, mono, ln, rn);
    EXPECT_EQ(ln, l3);
}

TEST(NordOscStacks, OrganFallbackDropsItsFourthPartial)
{
    auto set = NordSynth::makeOscillatorContext(48000.0);
    set.group = 6;
    set.wave = 2;
    // At an increment where every voice's d reaches 0.11 only the first three partials remain.
    const double a = 0.12;
    NordSynthOscillatorVoice v;
    float mono = 0.0f, l = 0.0f, r = 0.0f;
    NordSynth::nextAnalogSample(set, v, a, 0.0f, mono, l, r);
    EXPECT_EQ(l, 0.0f); // all phases start at 0: every sine is 0
    const double e = 0.14;
    const double d3 = a; // voice 3 has offset 0
    EXPECT_NEAR(v.stackPhases[3], d3, 1e-12);
    EXPECT_NEAR(v.stackPhases[0], (e * -0.0418 + 1) * a, 1e-12);
    double L = 0.0;
    const double leftGains[7] = { 0.96, 0.84, 0.76, 0.7071, 0.64, 0.5, 0.28 };
    const double gains[7] = { 0.23, 0.25, 0.28, 0.36, 0.28, 0.25, 0.23 };
    const double offsets[7] = { -0.0418, -0.0239, -0.0074, 0.0, 0.0076, 0.0236, 0.0408 };
    for (int j = 0; j < 7; ++j)
    {
        const double ph = v.stackPhases[j];
        const double d = (e * offsets[j] + 1) * a;
        L += gains[j] * leftGains[j]
             * (0.55 * std::sin(2 * M_PI * ph) + 0.35 * std::sin(4 * M_PI * ph)
                + (d < 0.11 ? 0.25 * std::sin(8 * M_PI * ph) : 0.0));
    }
    NordSynth::nextAnalogSample(set, v, a, 0.0f, mono, l, r);
    EXPECT_NEAR(l, L, 1e-5);
}

// The stage-keyboard wave oscillator's two paths and its guards.
TEST(NordOscWave, PathsAndHostileSlots)
{
    const NordFirmwareWave saw = nordosctest::makeSawFirmwareWave("SawBright");
    // At the internal rate the first sample already comes from a computed block.
    auto native = NordSynth::makeOscillatorContext(86804.6875);
    NordSynthOscillatorVoice v;
    v.phaseWords[0] = 0x20000000u;
    float l = 0.0f, r = 0.0f;
    NordSynth::nextWaveSample(native, v, &saw, 0.01, 0.0f, false, l, r);
    EXPECT_NE(l, 0.0f);
    EXPECT_EQ(v.blockCounter, 1);
    // A note at or above 20 kHz is silent.
    auto set = NordSynth::makeOscillatorContext(48000.0);
    NordSynthOscillatorVoice hi;
    for (int i = 0; i < 100; ++i)
    {
        NordSynth::nextWaveSample(set, hi, &saw, (0.46081 * 86804.6875 / 2) / 48000.0, 0.0f, false, l, r);
        EXPECT_EQ(l, 0.0f);
    }
    // A shift of -1 halves the phase step and chooses a slot 8 higher.
    NordFirmwareWave low = saw;
    low.octaveShift = -1;
    NordSynthOscillatorVoice v0, v1;
    NordSynth::nextWaveSample(set, v0, &saw, 0.01, 0.0f, false, l, r);
    NordSynth::nextWaveSample(set, v1, &low, 0.01, 0.0f, false, l, r);
    EXPECT_NEAR((double) v1.phaseStep, v0.phaseStep / 2.0, 1.0);
    EXPECT_EQ(v1.slotData - low.samples.data(),
              low.slots[NordSynth::waveSlotIndex((float) (2 * 0.01 * 48000 / 86804.6875), 0) + 8].start);

    // Hostile slot tables: a slot whose start + length + 7 lies past the data,
    // one whose start wraps 32 bits, an empty cycle, an absurd octave shift.
    const int used = NordSynth::waveSlotIndex((float) (2 * 0.01 * 48000 / 86804.6875), 0);
    struct Damage
    {
        const char* what;
        void (*apply)(NordFirmwareWave&, int);
    } damages[] = {
        { "end past data", [](NordFirmwareWave& w, int s) { w.slots[s].start = (uint32_t) w.samples.size() - 100; } },
        { "guard past data",
          [](NordFirmwareWave& w, int s) { w.slots[s].start = (uint32_t) w.samples.size() - w.slots[s].length - 6; } },
        { "start wraps", [](NordFirmwareWave& w, int s) { w.slots[s].start = 0xFFFFFFF0u; } },
        { "length wraps", [](NordFirmwareWave& w, int s) { w.slots[s].length = 0xFFFFFFFCu; } },
        { "empty cycle", [](NordFirmwareWave& w, int s) { w.slots[s].length = 0; } },
        { "no data", [](NordFirmwareWave& w, int) { w.samples.clear(); } },
        { "huge shift", [](NordFirmwareWave& w, int) { w.octaveShift = 1 << 30; } },
        { "negative shift", [](NordFirmwareWave& w, int) { w.octaveShift = -(1 << 30); } },
    };
    for (const auto& d : damages)
        for (bool stack : { false, true })
            for (double rate : { 48000.0, 86804.6875 })
            {
                NordFirmwareWave bad = saw;
                d.apply(bad, used); // the stack reads the same slot (shift 0)
                auto ctx = NordSynth::makeOscillatorContext(rate);
                NordSynthOscillatorVoice hv;
                for (int i = 0; i < 2000; ++i)
                {
                    NordSynth::nextWaveSample(ctx, hv, &bad, 0.01 * 48000.0 / rate, 0.5f, stack, l, r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << d.what;
                    ASSERT_LT(std::abs(l), 10.0f) << d.what;
                }
            }
    uint32_t length = 1;
    NordFirmwareWave bad = saw;
    bad.slots[3].start = (uint32_t) bad.samples.size() - bad.slots[3].length - 6;
    EXPECT_EQ(NordSynth::validWaveSlot(bad, 3, length), nullptr);
    EXPECT_EQ(length, 0u);
    bad.slots[3].start -= 1; // exactly seven samples after the cycle: playable
    EXPECT_NE(NordSynth::validWaveSlot(bad, 3, length), nullptr);
    EXPECT_EQ(NordSynth::validWaveSlot(bad, -1, length), nullptr);
    EXPECT_EQ(NordSynth::validWaveSlot(bad, 128, length), nullptr);
    // No entry: silence (the caller plays the additive tables).
    NordSynthOscillatorVoice none;
    NordSynth::nextWaveSample(set, none, nullptr, 0.01, 0.0f, false, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(NordOscWave, LookupByKey)
{
    std::vector<NordFirmwareWave> list;
    for (const char* key : { "Bell", "SawBright", "FullOrganPlus", "SqrBright", "Clav3", "sawbright" })
        list.push_back(nordosctest::makeSawFirmwareWave(key));
    EXPECT_EQ(NordSynth::lookupFirmwareWave(nullptr, 4, 0, 0), nullptr);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 4, 0, 0), &list[0]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 4, 2, 8), &list[1]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 4, 9, 99), &list[4]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 4, 1, 0), nullptr); // "Flute1" not in the list
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 1, 6, 2), &list[2]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 1, 6, 3), &list[1]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 1, 6, 7), &list[3]);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 1, 6, 1), nullptr);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(&list, 2, 0, 0), nullptr);
    // A published list stays readable; names used here match no real key.
    std::vector<NordFirmwareWave> own { nordosctest::makeSawFirmwareWave("test-only-wave") };
    NordSynth::publishFirmwareWaves(std::move(own));
    const auto* published = NordSynth::firmwareWaves();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->at(0).name, "test-only-wave");
}

TEST(NordOscSample, InterpolatorEdgesAndHostileZones)
{
    NordSynthInterpolationContext c;
    c.kernel = &NordSynth::interpolationKernel();
    std::vector<float> x(64);
    for (int i = 0; i < 64; ++i)
        x[(size_t) i] = (float) (i * i % 17) - 8.0f;
    c.count = 64;
    auto manual = [&](double pos, auto indexOf) {
        const int b = (int) pos;
        const int r = std::clamp((int) ((pos - b) * 256.0), 0, 255);
        double s = 0.0;
        for (int k = 0; k < 12; ++k)
            s += x[(size_t) indexOf(b - 5 + k)] * c.kernel->taps[r][k];
        return s;
    };
    auto clampIndex = [](int m) { return std::clamp(m, 0, 63); };
    EXPECT_NEAR(NordSynth::interpolate12(c, x.data(), 0.0), manual(0.0, clampIndex), 1e-4);
    EXPECT_NEAR(NordSynth::interpolate12(c, x.data(), 60.3), manual(60.3, clampIndex), 1e-4);
    // An integer position lifts the centre sample by the kernel's centre tap.
    EXPECT_NEAR(c.kernel->taps[0][5], 1.100049, 1e-6);
    // Loop 20..39: past the end the taps continue at the start; once looped,
    // before the start they read the loop's end backwards.
    c.looping = true;
    c.loopStart = 20;
    c.loopLength = 20;
    auto loopIndex = [](int m) { return m >= 40 ? 20 + (m - 20) % 20 : m; };
    EXPECT_NEAR(NordSynth::interpolate12(c, x.data(), 36.5), manual(36.5, loopIndex), 1e-4);
    c.looped = true;
    auto loopedIndex = [](int m) { return m >= 40 ? 20 + (m - 20) % 20 : m < 20 ? 39 - ((19 - m) % 20) : m; };
    EXPECT_NEAR(NordSynth::interpolate12(c, x.data(), 22.25), manual(22.25, loopedIndex), 1e-4);
    // Hostile zones read inside the data or not at all.
    const struct
    {
        int32_t start, length, count;
        double position;
    } hostile[] = {
        { 60, 1000, 64, 62.0 },
        { -50, 10, 64, 3.0 },
        { 2147483600, 2147483647, 64, 30.0 },
        { 10, -5, 64, 12.0 },
        { 10, 20, 0, 5.0 },
        { 10, 20, -3, 5.0 },
        { 10, 20, 64, NAN },
        { 10, 20, 64, 1e300 },
        { 10, 20, 64, -1e300 },
        { 0, 1, 64, 63.999 },
        { -2147483647, 2147483647, 64, 10.0 },
    };
    for (const auto& h : hostile)
        for (bool looped : { false, true })
        {
            c.loopStart = h.start;
            c.loopLength = h.length;
            c.count = h.count;
            c.looped = looped;
            const float y = NordSynth::interpolate12(c, x.data(), h.position);
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_LT(std::abs(y), 20.0f);
        }
    EXPECT_EQ(NordSynth::interpolate12(c, nullptr, 3.0), 0.0f);
}

// Non-finite inputs and state never reach the output, and the oscillator plays on.
TEST(NordOscGuards, NonFiniteInputsAndStates)
{
    for (const auto& s : nordosctest::pitchedSources())
    {
        nordosctest::Player p(s, 48000.0, 440.0);
        for (int i = 0; i < 100; ++i)
            p.next();
        const double good = p.increment;
        p.increment = NAN;
        p.source.control = NAN;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(std::isfinite(p.next())) << s.name;
        p.increment = INFINITY;
        ASSERT_TRUE(std::isfinite(p.next())) << s.name;
        p.increment = good;
        p.source.control = 0.3f;
        p.voice.mainPhase = NAN;
        p.voice.secondPhase = INFINITY;
        p.voice.wavetablePhase = NAN;
        for (double& ph : p.voice.operatorPhases)
            ph = NAN;
        p.voice.dcOut = NAN;
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE(std::isfinite(p.next())) << s.name << " frame " << i;
    }
}

// Rendering allocates nothing once the shared tables exist.
TEST(NordOscGuards, NoAllocationWhileRendering)
{
    auto sources = nordosctest::pitchedSources();
    std::vector<std::unique_ptr<nordosctest::Player>> players;
    for (const auto& s : sources)
        players.push_back(std::make_unique<nordosctest::Player>(s, 48000.0, 330.0));
    for (auto& p : players)
        p->next();
    tavreltest::AllocationProbe probe;
    float sink = 0.0f;
    for (auto& p : players)
        for (int i = 0; i < 2048; ++i)
            sink += p->next();
    EXPECT_EQ(probe.count(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}
} // namespace
