#include "Sf2Builder.h"
#include "support/SignalMeasures.h"
#include "engine/sf2/SoundFontSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tavrelsf2;
using namespace sf2test;

namespace
{
std::unique_ptr<SoundFontSynth> makeSynth(const Bank& b, int rate = 48000, int pool = 0)
{
    const auto bytes = b.build();
    auto s = SoundFontSynth::loadMemory(bytes.data(), bytes.size());
    if (s != nullptr)
    {
        s->setOutput(SoundFontSynth::mono, rate, 0.0f);
        if (pool > 0)
            s->setMaxVoices(pool);
        s->channelInit(0);
    }
    return s;
}

std::vector<float> render(SoundFontSynth& s, int samples)
{
    std::vector<float> out(size_t(samples), 0.0f);
    s.renderFloat(out.data(), samples, false);
    return out;
}

using tavreltest::rms;

double zeroCrossingHz(const std::vector<float>& x, double rate) { return tavreltest::zeroCrossingHz(x, rate); }

int playing(const SoundFontSynth& s)
{
    return s.activeVoiceCount();
}
} // namespace

struct RateCase
{
    int rate;
    int key;
    int wheel;
    double expectedHz;
};

class SoundFontSynthPitch : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(SoundFontSynthPitch, SineSoundsAtTheKeysFrequency)
{
    const auto c = GetParam();
    auto s = makeSynth(sineBank(), c.rate);
    ASSERT_NE(s, nullptr);
    s->channelSetPitchWheel(0, c.wheel);
    s->channelNoteOn(0, c.key, 1.0f);
    auto out = render(*s, c.rate); // one second, through the loop many times
    std::vector<float> tail(out.begin() + c.rate / 4, out.end());
    EXPECT_NEAR(zeroCrossingHz(tail, c.rate), c.expectedHz, c.expectedHz * 0.0006) << c.rate << " " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundFontSynthPitch,
                         ::testing::Values(RateCase { 44100, 69, 8192, 440.0 }, RateCase { 48000, 69, 8192, 440.0 },
                                           RateCase { 96000, 69, 8192, 440.0 }, RateCase { 48000, 57, 8192, 220.0 },
                                           RateCase { 48000, 81, 8192, 880.0 },
                                           RateCase { 48000, 69, 16383, 440.0 * std::pow(2.0, 2.0 / 12.0) },
                                           RateCase { 96000, 69, 0, 440.0 * std::pow(2.0, -2.0 / 12.0) }));

TEST(SoundFontSynth, Velocity64IsAbout6dBBelow127)
{
    auto a = makeSynth(sineBank());
    auto b = makeSynth(sineBank());
    a->channelNoteOn(0, 69, 1.0f);
    b->channelNoteOn(0, 69, 64.0f / 127.0f);
    const auto ra = render(*a, 24000), rb = render(*b, 24000);
    EXPECT_NEAR(20.0 * std::log10(rms(rb, 4800) / rms(ra, 4800)), -5.95, 0.05);
}

TEST(SoundFontSynth, VelocityZeroReleasesTheKey)
{
    auto s = makeSynth(sineBank());
    s->channelNoteOn(0, 60, 1.0f);
    render(*s, 256);
    s->channelNoteOn(0, 60, 0.0f);
    EXPECT_EQ(s->voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
}

TEST(SoundFontSynth, TwoZonesShareAStampAndOneNoteOffEndsBoth)
{
    auto b = sineBank();
    b.instruments[0].zones.push_back(b.instruments[0].zones[0]);
    auto s = makeSynth(b);
    s->channelNoteOn(0, 69, 1.0f);
    ASSERT_EQ(playing(*s), 2);
    EXPECT_EQ(s->voicePool()[0].startStamp, s->voicePool()[1].startStamp);
    s->channelNoteOff(0, 69);
    EXPECT_EQ(s->voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
    EXPECT_EQ(s->voicePool()[1].volEnv.segment, SoundFontEnvelope::release);
}

TEST(SoundFontSynth, StealingPrefersLongestReleasingThenPedalHeldThenOldest)
{
    // A long release so released voices stay in their release segment.
    auto bank = sineBank(440, 44000, 69, { amount(38, 2400) });
    {
        auto s = makeSynth(bank, 48000, 16);
        for (int k = 0; k < 16; ++k)
            s->channelNoteOn(0, 40 + k, 1.0f);
        s->channelNoteOff(0, 45); // releases first...
        render(*s, 640);
        s->channelNoteOff(0, 41); // ...and this one later
        render(*s, 64);
        s->channelNoteOn(0, 90, 1.0f);
        // The voice of key 45 has been releasing longest and is taken.
        int key90 = -1;
        for (size_t i = 0; i < s->voicePool().size(); ++i)
            if (s->voicePool()[i].key == 90)
                key90 = int(i);
        EXPECT_EQ(key90, 5);
    }
    {
        auto s = makeSynth(bank, 48000, 16);
        for (int k = 0; k < 8; ++k)
            s->channelNoteOn(0, 40 + k, 1.0f);
        s->channelSetSustain(0, true);
        s->channelNoteOff(0, 46); // held by the pedal
        for (int k = 8; k < 16; ++k)
            s->channelNoteOn(0, 40 + k, 1.0f);
        s->channelNoteOn(0, 90, 1.0f);
        EXPECT_EQ(s->voicePool()[6].key, 90); // the oldest pedal-held voice
        s->channelNoteOn(0, 91, 1.0f);
        EXPECT_EQ(s->voicePool()[0].key, 91); // then the oldest voice
        EXPECT_EQ(playing(*s), 16);
    }
}

TEST(SoundFontSynth, ExclusiveClassCutsOtherVoicesOfTheClassIncludingTheSameKey)
{
    auto s = makeSynth(sineBank(440, 44000, 69, { amount(57, 1) }));
    s->channelNoteOn(0, 60, 1.0f);
    s->channelNoteOn(0, 60, 1.0f);
    ASSERT_EQ(playing(*s), 2);
    EXPECT_EQ(s->voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
    EXPECT_NEAR(s->voicePool()[0].volEnv.samplesLeft, 480, 1); // 10 ms at 48 kHz
    EXPECT_LT(s->voicePool()[1].volEnv.segment, SoundFontEnvelope::release);
    render(*s, 1024);
    EXPECT_EQ(playing(*s), 1);
}

TEST(SoundFontSynth, PedalHoldsNotesUntilReleased)
{
    auto s = makeSynth(sineBank());
    s->channelSetSustain(0, true);
    s->channelNoteOn(0, 69, 1.0f);
    s->channelNoteOff(0, 69);
    render(*s, 48000);
    EXPECT_EQ(playing(*s), 1);
    EXPECT_TRUE(s->voicePool()[0].pedalHeld);
    s->channelSetSustain(0, false);
    EXPECT_EQ(s->voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
    render(*s, 4800);
    EXPECT_EQ(playing(*s), 0);
}

TEST(SoundFontSynth, ReleaseFallsEightyDecibelsOverItsTime)
{
    // Volume release 1200 timecents = 2 s: -40 dB after one second.
    auto s = makeSynth(sineBank(440, 44000, 69, { amount(38, 1200) }));
    s->channelNoteOn(0, 69, 1.0f);
    const auto before = render(*s, 9600);
    s->channelNoteOff(0, 69);
    render(*s, 48000 - 2400);
    const auto after = render(*s, 4800);
    EXPECT_NEAR(20.0 * std::log10(rms(after) / rms(before, 4800)), -40.0, 1.0);
    render(*s, 48000);
    EXPECT_EQ(playing(*s), 0);
}

TEST(SoundFontSynth, AQuickStopFadesWithoutStairs)
{
    // All sound off ends the note in 10 ms (-80 dB): the gain must glide down
    // within each control step. Held for a step and dropped at its edge, it
    // would fall about 11 dB at a time, a jump far steeper than the sine's own
    // slope.
    auto s = makeSynth(sineBank());
    s->channelNoteOn(0, 69, 1.0f);
    const auto held = render(*s, 4800);
    float amplitude = 0.0f;
    for (float x : held)
        amplitude = std::max(amplitude, std::abs(x));
    ASSERT_GT(amplitude, 0.1f);
    s->channelSoundsOffAll(0);
    auto stop = render(*s, 960);
    stop.insert(stop.begin(), held.back());
    const float sineSlope = amplitude * (float) (2.0 * M_PI * 440.0 / 48000.0);
    float steepest = 0.0f;
    for (size_t i = 1; i < stop.size(); ++i)
        steepest = std::max(steepest, std::abs(stop[i] - stop[i - 1]));
    EXPECT_LT(steepest, 1.05f * sineSlope);
    EXPECT_EQ(playing(*s), 0);
}

TEST(SoundFontSynth, HeldVoiceDecayedToASilentSustainIsFreed)
{
    // Volume decay 0 timecents = 1 s; sustain 1440 cB holds nothing, 60 cB holds
    // -6 dB. The looped sine would play on for as long as the key is held.
    for (const int sustain : { 1440, 60 })
    {
        SCOPED_TRACE(sustain);
        auto s = makeSynth(sineBank(440, 44000, 69, { amount(36, 0), amount(37, sustain) }));
        s->channelNoteOn(0, 69, 1.0f);
        render(*s, 24000);
        EXPECT_EQ(playing(*s), 1);
        render(*s, 48000);
        const auto held = render(*s, 4800);
        EXPECT_EQ(playing(*s), sustain == 1440 ? 0 : 1);
        if (sustain == 1440)
            EXPECT_EQ(rms(held), 0.0);
        else
            EXPECT_GT(rms(held), 0.1);
    }
}

TEST(SoundFontSynth, LoopUntilReleasePlaysTheTailContinuousLoopKeepsLooping)
{
    for (int mode : { 1, 3 })
    {
        // 10 s release: only the sample's end can stop a voice within a second.
        auto s = makeSynth(sineBank(440, 44000, 69, { amount(38, 3986) }, mode));
        s->channelNoteOn(0, 69, 1.0f);
        render(*s, 48000);
        EXPECT_EQ(playing(*s), 1) << "loops while held, mode " << mode;
        s->channelNoteOff(0, 69);
        render(*s, 48000);
        // The tail after the loop is 2000 samples at 44 kHz: mode 3 ends there.
        EXPECT_EQ(playing(*s), mode == 3 ? 0 : 1) << mode;
    }
}

TEST(SoundFontSynth, DefaultCutoffStillFiltersAtCommonRates)
{
    auto s = makeSynth(sineBank(), 48000);
    s->channelNoteOn(0, 69, 1.0f);
    EXPECT_TRUE(s->voicePool()[0].lowPass.active);
    auto hi = makeSynth(sineBank(), 96000);
    hi->channelNoteOn(0, 69, 1.0f);
    EXPECT_TRUE(hi->voicePool()[0].lowPass.active);
    // 8.176 x 2^(13500/1200) = 19912 Hz reaches 0.499 of the rate only below 39.9 kHz.
    auto low = makeSynth(sineBank(), 32000);
    low->channelNoteOn(0, 69, 1.0f);
    EXPECT_FALSE(low->voicePool()[0].lowPass.active);
}

TEST(SoundFontSynth, FixedPoolAllocatesNothingAtNoteOn)
{
    auto s = makeSynth(sineBank(), 48000, 16);
    const auto* before = s->voicePool().data();
    for (int k = 0; k < 64; ++k)
        s->channelNoteOn(0, k, 1.0f);
    EXPECT_EQ(s->voicePool().data(), before);
    EXPECT_EQ(s->voiceCount(), 16);
}

TEST(SoundFontSynth, ChannelControlsAndGetters)
{
    auto s = makeSynth(sineBank());
    EXPECT_EQ(s->channelGetPitchWheel(5), 8192);
    EXPECT_FLOAT_EQ(s->channelGetPan(5), 0.5f);
    s->channelMidiControl(0, 7, 64); // volume MSB
    EXPECT_NEAR(s->channelGetVolume(0), std::pow((64 * 128 + 127) / 16383.0, 3.0), 1e-3);
    s->channelMidiControl(0, 101, 0);
    s->channelMidiControl(0, 100, 0);
    s->channelMidiControl(0, 6, 12); // bend range 12 semitones
    EXPECT_FLOAT_EQ(s->channelGetPitchRange(0), 12.0f);
    s->channelMidiControl(0, 121, 0);
    EXPECT_FLOAT_EQ(s->channelGetPitchRange(0), 2.0f);
    EXPECT_FLOAT_EQ(s->channelGetVolume(0), 1.0f);
}

// A steal that finds no releasing voice takes the oldest pedal-held voice,
// else the oldest voice of an earlier note; among voices of one start, the
// lowest place. Long random performances (the pedal mostly down, keys struck
// and let go, voices ending between renders and stolen) are checked at every
// such steal against that rule worked out from the pool itself.
struct OldestStealCase
{
    int pool;
    int zonesPerNote;
    unsigned seed;
    int pedalUpPercent;
};

class SoundFontSynthOldestSteal : public ::testing::TestWithParam<OldestStealCase>
{
};

namespace
{
// The place the rule gives, leaving out `skip` (a voice of the note being
// started), or -1.
int oldestByRule(const std::vector<SoundFontVoice>& pool, int skip)
{
    int held = -1, any = -1;
    auto older = [&pool](int a, int b) {
        return b < 0 || pool[size_t(a)].startStamp < pool[size_t(b)].startStamp
               || (pool[size_t(a)].startStamp == pool[size_t(b)].startStamp && a < b);
    };
    for (int i = 0; i < static_cast<int>(pool.size()); ++i)
    {
        if (i == skip || !pool[size_t(i)].isPlaying())
            continue;
        if (pool[size_t(i)].pedalHeld && older(i, held))
            held = i;
        if (older(i, any))
            any = i;
    }
    return held >= 0 ? held : any;
}
// A synth of `pool` voices playing a sine whose every note starts
// `zonesPerNote` like zones, with the given release (timecents).
std::unique_ptr<SoundFontSynth> stealSynth(int releaseTimecents, int zonesPerNote, int pool)
{
    auto bank = sineBank(440, 44000, 69, { amount(38, releaseTimecents) });
    for (int z = 1; z < zonesPerNote; ++z)
        bank.instruments[0].zones.push_back(bank.instruments[0].zones[0]);
    return makeSynth(bank, 48000, pool);
}

// The place each zone of the note just started took, in the preset's order
// (-1 for a zone that took none): the voices started after `newest`.
std::vector<int> placesOfNewZones(const SoundFontSynth& s, uint32_t newest, size_t zoneCount)
{
    const auto& pool = s.voicePool();
    const auto& zones = s.bank().presets[0].zones;
    std::vector<int> started(zoneCount, -1);
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].isPlaying() && pool[i].startStamp > newest)
        {
            const auto zone = static_cast<size_t>(pool[i].zone - zones.data());
            if (zone >= started.size())
                ADD_FAILURE() << "a voice of zone " << zone << " started";
            else
                started[zone] = static_cast<int>(i);
        }
    return started;
}
} // namespace

TEST_P(SoundFontSynthOldestSteal, TakesTheOldestPedalHeldThenTheOldestVoice)
{
    const auto c = GetParam();
    // A short release (about 2 ms), so that released voices end between renders.
    auto s = stealSynth(-10800, c.zonesPerNote, c.pool);
    ASSERT_NE(s, nullptr);
    std::mt19937 random(c.seed);
    auto percent = [&random] { return static_cast<int>(random() % 100); };
    bool pedal = true;
    s->channelSetSustain(0, true);
    int checked = 0, checkedHeld = 0, checkedTies = 0;
    for (int step = 0; step < 6000; ++step)
    {
        const int action = percent();
        const int key = 36 + static_cast<int>(random() % 61);
        if (action < 55)
        {
            const auto& pool = s->voicePool();
            bool full = true, releasing = false;
            uint32_t newest = 0;
            for (const auto& v : pool)
            {
                full = full && v.isPlaying();
                releasing = releasing || (v.isPlaying() && v.volEnv.segment >= SoundFontEnvelope::release);
                newest = std::max(newest, v.startStamp);
            }
            std::vector<int> expected;
            if (full && !releasing)
                for (int z = 0; z < c.zonesPerNote; ++z)
                {
                    // The note's earlier zones' voices are its own now.
                    auto view = pool;
                    for (const int taken : expected)
                        view[size_t(taken)].presetIndex = -1;
                    const int victim = oldestByRule(view, -1);
                    expected.push_back(victim);
                    checkedHeld += victim >= 0 && pool[size_t(victim)].pedalHeld ? 1 : 0;
                }
            int ties = 0;
            for (const int e : expected)
                for (size_t i = 0; i < pool.size(); ++i)
                    ties += int(i) != e && pool[i].startStamp == pool[size_t(e)].startStamp ? 1 : 0;
            s->channelNoteOn(0, key, 0.8f);
            if (!expected.empty())
            {
                // Each of the note's zones, in the preset's order, in the
                // place the rule gives at its turn.
                ASSERT_EQ(placesOfNewZones(*s, newest, expected.size()), expected) << "step " << step;
                ++checked;
                checkedTies += ties > 0 ? 1 : 0;
            }
        }
        else if (action < 80)
            s->channelReleaseKey(0, key);
        else if (action < 80 + c.pedalUpPercent / 4)
        {
            pedal = !pedal;
            s->channelSetSustain(0, pedal);
        }
        else
            render(*s, 1 + static_cast<int>(random() % 400));
    }
    // The performance reached the rule often, with pedal-held voices and with
    // voices that started together.
    EXPECT_GT(checked, 200);
    EXPECT_GT(checkedHeld, 50);
    if (c.zonesPerNote > 1)
    {
        EXPECT_GT(checkedTies, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontSynthOldestSteal,
                         ::testing::Values(OldestStealCase { 16, 1, 1u, 20 }, OldestStealCase { 16, 2, 2u, 20 },
                                           OldestStealCase { 24, 1, 3u, 8 }, OldestStealCase { 24, 2, 4u, 8 },
                                           OldestStealCase { 17, 3, 5u, 40 }, OldestStealCase { 32, 2, 6u, 0 }));

// A steal while voices release takes the one releasing longest, the lowest
// place among equals, whether its release came from a note off or from a
// channel silenced at once (whose voices all start the same short release
// together). Random performances with silences among the notes are checked at
// every such steal against that rule worked out from the pool itself.
struct ReleasingStealCase
{
    int pool;
    int zonesPerNote;
    unsigned seed;
    int silencePercent;
};

class SoundFontSynthReleasingSteal : public ::testing::TestWithParam<ReleasingStealCase>
{
};

namespace
{
// The releasing voice the rule gives (the most samples into its release, a
// release time of nought lasting 10 ms), or -1.
int longestReleasingByRule(const std::vector<SoundFontVoice>& pool, double rate)
{
    int best = -1;
    double bestElapsed = 0;
    for (int i = 0; i < static_cast<int>(pool.size()); ++i)
    {
        const auto& v = pool[size_t(i)];
        if (!v.isPlaying() || v.volEnv.segment != SoundFontEnvelope::release)
            continue;
        const double seconds = v.volEnv.params.release > 0.0f ? double(v.volEnv.params.release) : double(0.01f);
        const double elapsed = seconds * rate - double(v.volEnv.samplesLeft);
        if (best < 0 || elapsed > bestElapsed)
        {
            best = i;
            bestElapsed = elapsed;
        }
    }
    return best;
}
} // namespace

TEST_P(SoundFontSynthReleasingSteal, TakesTheLongestReleasingAfterSilences)
{
    const auto c = GetParam();
    // A release of about a second, so that note offs and silences overlap.
    auto s = stealSynth(0, c.zonesPerNote, c.pool);
    ASSERT_NE(s, nullptr);
    std::mt19937 random(c.seed);
    auto percent = [&random] { return static_cast<int>(random() % 100); };
    int checked = 0, checkedQuick = 0, checkedSlow = 0, silences = 0;
    for (int step = 0; step < 6000; ++step)
    {
        const int action = percent();
        const int key = 36 + static_cast<int>(random() % 61);
        if (action < 55)
        {
            const auto& pool = s->voicePool();
            bool full = static_cast<int>(pool.size()) == c.pool;
            uint32_t newest = 0;
            for (const auto& v : pool)
            {
                full = full && v.isPlaying();
                newest = std::max(newest, v.startStamp);
            }
            std::vector<int> expected;
            if (full)
            {
                auto view = pool;
                for (int z = 0; z < c.zonesPerNote; ++z)
                {
                    const int victim = longestReleasingByRule(view, s->outputSampleRate());
                    if (victim < 0)
                        break;
                    if (view[size_t(victim)].volEnv.params.release > 0.0f)
                        ++checkedSlow;
                    else
                        ++checkedQuick;
                    expected.push_back(victim);
                    // The note's earlier zones' voices are its own now.
                    view[size_t(victim)].presetIndex = -1;
                }
            }
            s->channelNoteOn(0, key, 0.8f);
            if (static_cast<int>(expected.size()) == c.zonesPerNote)
            {
                ASSERT_EQ(placesOfNewZones(*s, newest, expected.size()), expected) << "step " << step;
                ++checked;
            }
        }
        else if (action < 75)
            s->channelReleaseKey(0, key);
        else if (action < 75 + c.silencePercent)
        {
            s->channelSoundsOffAll(0);
            ++silences;
        }
        else
            render(*s, 1 + static_cast<int>(random() % 200));
    }
    // The rule was reached often, taking voices of both kinds of release.
    EXPECT_GT(checked, 200);
    EXPECT_GT(checkedQuick, 50);
    EXPECT_GT(checkedSlow, 50);
    EXPECT_GT(silences, 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontSynthReleasingSteal,
                         ::testing::Values(ReleasingStealCase { 16, 1, 11u, 3 }, ReleasingStealCase { 16, 2, 12u, 3 },
                                           ReleasingStealCase { 24, 1, 13u, 6 }, ReleasingStealCase { 33, 2, 14u, 2 },
                                           ReleasingStealCase { 17, 3, 15u, 4 }));
