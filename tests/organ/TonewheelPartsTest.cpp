// Tonewheels, drawbars, key contacts, click, character and percussion
// against the worked values of their tables.
#include "organ/engine/DrawbarMap.h"
#include "organ/engine/KeyClickGenerator.h"
#include "organ/engine/KeyContactModel.h"
#include "organ/engine/PercussionGenerator.h"
#include "organ/engine/TonewheelCharacter.h"
#include "organ/engine/ToneWheelBank.h"
#include "tests/organ/ClickRenderForAvx2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <vector>

using namespace tavreldaw::organ;

TEST(DrawbarMap, FoldbackCases)
{
    struct Row
    {
        int slot, key, wheel, folded;
    } rows[] = {
        { 0, 30, 6, 1 },    // 16': target 18 folds up to 30
        { 0, 110, 62, -1 }, // 16': target 98 folds down to 86
        { 3, 96, 72, -1 },  // 4': target 108 folds down to 96
        { 2, 69, 45, 0 },   // 8' A4 is wheel 45
        { 8, 0, 36, 2 },    // 1' of key 0: target 36 up two octaves to 60
        { 8, 127, 91, -4 }, // 1' of key 127: target 163 down four octaves to 115
    };
    for (const auto& r : rows)
    {
        const auto m = mapDrawbar(r.slot, r.key);
        EXPECT_TRUE(m.valid) << r.slot << "/" << r.key;
        EXPECT_EQ(m.wheel, r.wheel) << r.slot << "/" << r.key;
        EXPECT_EQ(m.foldedOctaves, r.folded) << r.slot << "/" << r.key;
    }
    EXPECT_EQ(mapDrawbar(9, 60).wheel, -1);
    EXPECT_EQ(mapDrawbar(0, 128).wheel, -1);
}

TEST(DrawbarMap, EveryKeyMapsAndFoldsWhereTheTableSays)
{
    // Keys that fold up / fold down, per slot (the table's last two columns).
    const int foldUpBelow[9] = { 36, 24, 24, 24, 24, 24, 24, 24, 24 };
    const int foldDownAbove[9] = { 107, 95, 107, 95, 91, 87, 84, 83, 83 };
    for (int slot = 0; slot < kNumDrawbars; ++slot)
        for (int key = 0; key < 128; ++key)
        {
            const auto m = mapDrawbar(slot, key);
            ASSERT_TRUE(m.valid) << slot << "/" << key;
            ASSERT_GE(m.wheel, 0);
            ASSERT_LE(m.wheel, 95);
            EXPECT_EQ(m.foldedOctaves > 0, key < foldUpBelow[slot]) << slot << "/" << key;
            EXPECT_EQ(m.foldedOctaves < 0, key > foldDownAbove[slot]) << slot << "/" << key;
        }
}

TEST(DrawbarMap, LevelCurve)
{
    EXPECT_EQ(drawbarLevel(0), 0.0f);
    EXPECT_EQ(drawbarLevel(8), 1.0f);
    EXPECT_EQ(drawbarLevel(9), 1.0f);
    EXPECT_EQ(drawbarLevel(NAN), 0.0f);
    for (int p = 1; p < 8; ++p)
        EXPECT_NEAR(drawbarLevel((float) p), std::pow(10.0, (-21.0 + 3.0 * (p - 1)) / 20.0), 1e-7) << p;
    EXPECT_NEAR(drawbarLevel(4.5f), 0.5 * (std::pow(10.0, -12.0 / 20) + std::pow(10.0, -9.0 / 20)), 1e-7);
}

TEST(ToneWheelBank, FrequenciesAndDeterministicPhases)
{
    ToneWheelBank a, b;
    ASSERT_TRUE(a.prepare(48000, 1234, 0.0));
    EXPECT_EQ(a.frequency[45], 440.0);
    EXPECT_NEAR(a.frequency[0], 32.703195662574829, 1e-9); // C1
    EXPECT_NEAR(a.frequency[95], 7902.1328200919, 1e-6);   // B8
    ASSERT_TRUE(a.prepare(48000, 1234, 0.12));
    ASSERT_TRUE(b.prepare(48000, 1234, 0.12));
    const double limit = std::pow(2.0, 0.12 / 1200.0);
    for (int i = 0; i < ToneWheelBank::numWheels; ++i)
    {
        const double nominal = 440.0 * std::pow(2.0, (i - 45) / 12.0);
        EXPECT_LE(a.frequency[i] / nominal, limit);
        EXPECT_GE(a.frequency[i] / nominal, 1.0 / limit);
        EXPECT_EQ(a.frequency[i], b.frequency[i]);
        EXPECT_EQ(a.im[i], b.im[i]);
    }
    for (int s = 0; s < 5000; ++s)
    {
        a.advance();
        b.advance();
    }
    a.reset();
    ToneWheelBank c;
    ASSERT_TRUE(c.prepare(48000, 1234, 0.12));
    EXPECT_EQ(a.im, c.im); // reset draws the same start phases
    EXPECT_FALSE(c.prepare(31999, 1, 0));
    EXPECT_EQ(c.sample(96), 0.0f);
}

// Each wheel's crosstalk from its neighbours, worked out for the whole bank
// at once, gives the bits a key whose 8' wheel it is makes of the wheel
// below, the one above and the octave: at both ends, on either side of
// wheel 84 (where the octave turns down) and at every wheel between.
TEST(ToneWheelBank, CrosstalkOfEveryWheelIsWhatItsKeysWorkOut)
{
    struct Neighbours
    {
        int wheel, below, above, octave;
    };
    const Neighbours worked[] = { { 0, 1, 1, 12 },    { 1, 0, 2, 13 },    { 7, 6, 8, 19 },    { 8, 7, 9, 20 },   { 9, 8, 10, 21 },
                                  { 75, 74, 76, 87 }, { 76, 75, 77, 88 }, { 80, 79, 81, 92 }, { 81, 80, 82, 93 }, { 83, 82, 84, 95 },
                                  { 84, 83, 85, 72 }, { 86, 85, 87, 74 }, { 87, 86, 88, 75 }, { 91, 90, 92, 79 }, { 94, 93, 95, 82 },
                                  { 95, 94, 94, 83 } };
    for (const auto& n : worked)
    {
        const auto x = ToneWheelBank::crosstalkNeighbours(n.wheel);
        EXPECT_EQ(x[0], n.below) << n.wheel;
        EXPECT_EQ(x[1], n.above) << n.wheel;
        EXPECT_EQ(x[2], n.octave) << n.wheel;
    }
    ToneWheelBank w;
    ASSERT_TRUE(w.prepare(48000, 77, 0.12));
    for (int s = 0; s < 300; ++s)
    {
        if (s % 100 == 99)
            for (int i = 0; i < ToneWheelBank::numWheels; ++i)
                w.im[(std::size_t) i] = (float) ((i * 37) % 96) * 0.0107f - 0.5f; // no two neighbours alike
        float out[ToneWheelBank::numWheels];
        std::fill(std::begin(out), std::end(out), -9.0f);
        w.crosstalkOfWheels(out);
        for (int a = 0; a < ToneWheelBank::numWheels; ++a)
        {
            // The neighbours by the rule, not by the bank's own helper.
            const int below = a == 0 ? 1 : a - 1, above = a == 95 ? 94 : a + 1, octave = a < 84 ? a + 12 : a - 12;
            const float expected = 0.47f * w.im[(std::size_t) below] - 0.36f * w.im[(std::size_t) above] + 0.17f * w.im[(std::size_t) octave];
            EXPECT_EQ(std::memcmp(&out[a], &expected, sizeof expected), 0)
                << "wheel " << a << " at sample " << s << ": " << out[a] << " where " << expected;
        }
        w.advance();
    }
}

TEST(KeyContactModel, DelaysAtJitterZeroFollowTheProfiles)
{
    ContactConfig cfg;
    cfg.jitterMs = 0;
    KeyContactModel k;
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        ASSERT_TRUE(k.prepare(sr, 99, cfg));
        const double make[9] = { 0.78, 0.91, 0.0, 0.13, 0.27, 0.39, 0.53, 0.66, 1.0 };
        const double brk[9] = { 0.88, 1.0, 0.74, 0.57, 0.42, 0.29, 0.18, 0.08, 0.0 };
        for (int c = 0; c < 9; ++c)
        {
            EXPECT_EQ(k.contactDelay(60, c, 1, true), (std::uint32_t) std::lround(1.65 * make[c] * 0.001 * sr)) << c;
            EXPECT_EQ(k.contactDelay(60, c, 2, false), (std::uint32_t) std::lround(1.1 * brk[c] * 0.001 * sr)) << c;
        }
    }
    cfg.bounceFrequency = 30000; // above 0.45 x 48 kHz
    EXPECT_FALSE(k.prepare(48000, 1, cfg));
}

TEST(KeyContactModel, PressClosesContactsInProfileOrderAndReleaseOpensThem)
{
    ContactConfig cfg;
    cfg.jitterMs = 0;
    KeyContactModel k;
    ASSERT_TRUE(k.prepare(48000, 5, cfg));
    k.keyDown(60, 100);
    int firstMove[9];
    for (int& f : firstMove)
        f = -1;
    for (int s = 0; s < 480; ++s)
    {
        k.advance();
        for (int c = 0; c < 9; ++c)
            if (firstMove[c] < 0 && k.contactOutput(60, c) > 0)
                firstMove[c] = s;
    }
    EXPECT_EQ(firstMove[2], 0);                  // 8' first
    EXPECT_EQ(firstMove[8], (int) std::lround(1.65 * 48)); // 1' last
    EXPECT_LT(firstMove[3], firstMove[4]);
    for (int c = 0; c < 9; ++c)
        EXPECT_NEAR(k.contactOutput(60, c), 1.0f, 1e-5f) << c;

    k.keyUp(60);
    for (int s = 0; s < 48000 && k.isActive(60); ++s)
        k.advance();
    EXPECT_FALSE(k.isActive(60));
    EXPECT_EQ(k.contactOutput(60, 2), 0.0f);

    // Released before the make delays run out: never fully closed.
    k.keyDown(72, 100);
    for (int s = 0; s < 20; ++s)
        k.advance();
    k.keyUp(72);
    float most = 0;
    for (int s = 0; s < 4800; ++s)
    {
        k.advance();
        most = std::max(most, k.contactOutput(72, 8));
    }
    EXPECT_LT(most, 0.5f);
}

TEST(KeyContactModel, SameSeedSameHistoryGivesSameContacts)
{
    KeyContactModel a, b;
    ASSERT_TRUE(a.prepare(48000, 77, ContactConfig {}));
    ASSERT_TRUE(b.prepare(48000, 77, ContactConfig {}));
    for (int key : { 40, 52, 64 })
        for (int c = 0; c < 9; ++c)
        {
            EXPECT_EQ(a.contactDelay(key, c, 1, true), b.contactDelay(key, c, 1, true));
            EXPECT_EQ(a.contactDelay(key, c, 2, false), b.contactDelay(key, c, 2, false));
        }
    a.keyDown(64, 90);
    b.keyDown(64, 90);
    for (int s = 0; s < 300; ++s)
    {
        a.advance();
        b.advance();
        for (int c = 0; c < 9; ++c)
            ASSERT_EQ(a.contactOutput(64, c), b.contactOutput(64, c));
    }
}

TEST(KeyClickGenerator, LevelsFollowVelocityAndReleasesNeedAPress)
{
    KeyClickGenerator g;
    ASSERT_TRUE(g.prepare(48000, 3, ClickConfig {}));
    g.press(60, 127);
    EXPECT_FLOAT_EQ(g.voiceLevel(60), 0.075f);
    g.press(61, 1);
    EXPECT_FLOAT_EQ(g.voiceLevel(61), 0.075f * (0.88f + 0.12f / 127.0f));
    g.release(62); // never pressed
    EXPECT_EQ(g.voiceLevel(62), 0.0f);
    EXPECT_EQ(g.soundingCount(), 2u);
    g.release(60);
    EXPECT_FLOAT_EQ(g.voiceLevel(60), 0.032f);
    // A voice ends once its level falls below 1e-6: the release click of 60
    // (0.032, 60 dB in 4.5 ms) after 6.8 ms, the press of 61 (0.066, 60 dB in
    // 7.5 ms) after 12.1 ms.
    for (int s = 0; s < 48 * 11; ++s)
        g.render();
    EXPECT_EQ(g.soundingCount(), 1u);
    for (int s = 0; s < 48 * 3; ++s)
        g.render();
    EXPECT_EQ(g.soundingCount(), 0u);
    ClickConfig bad;
    bad.lowPassHz = 800; // below the high-pass
    EXPECT_FALSE(g.prepare(48000, 3, bad));
}

// The click voices stepped many at a time give, sample by sample, the bits
// of each voice stepped alone with the one-voice noise step and summed one
// by one from the end of the list, and end where the one-voice rule ends
// them: through bursts of presses and releases on many keys, with the count
// of voices crossing every multiple of the lanes, voices ending anywhere in
// the list and voices struck again while they sound.
// Both builds of the render: the one every processor runs, and the one the
// tonewheel block for AVX2 inlines (where the processor has AVX2).
static void checkManyVoicesAgainstEachAlone(float (*render)(KeyClickGenerator&))
{
    const double rate = 48000;
    const std::uint64_t seed = 0xC11C5EEDull;
    const ClickConfig config;
    KeyClickGenerator g;
    ASSERT_TRUE(g.prepare(rate, seed, config));
    struct Voice
    {
        int key;
        float low, band, level, decay;
        std::uint64_t noise;
    };
    std::vector<Voice> voices; // in the order of the generator's list
    std::uint32_t triggers[128] {};
    std::uint8_t velocity[128] {};
    bool held[128] {};
    const float high = (float) (1.0 - std::exp(-coeff::twoPi * config.highPassHz / rate));
    const float low = (float) (1.0 - std::exp(-coeff::twoPi * config.lowPassHz / rate));
    const auto trigger = [&](int key, bool isRelease) {
        ++triggers[key];
        std::size_t p = 0;
        while (p < voices.size() && voices[p].key != key)
            ++p;
        if (p == voices.size())
            voices.push_back(Voice { key, 0, 0, 0, 0, 1 });
        Voice& v = voices[p];
        v.level = (isRelease ? config.releaseLevel : config.pressLevel)
                  * ((float) velocity[key] / 127.0f * config.velocitySensitivity + (1.0f - config.velocitySensitivity));
        v.decay = coeff::decayMultiplier(rate, isRelease ? config.releaseDecayMs : config.pressDecayMs);
        v.low = v.band = 0.0f;
        const std::uint64_t K = isRelease ? 0xD1B54A32D192ED03ull : 0x94D049BB133111EBull;
        v.noise = OrganRandom::nonZero(OrganRandom::mix64(K ^ ((std::uint64_t) (key + 1) << 32) ^ seed ^ triggers[key]));
    };
    std::mt19937 random(4242);
    int mismatches = 0;
    std::size_t most = 0;
    std::set<std::size_t> counts;
    for (int n = 0; n < (int) (2.0 * rate); ++n)
    {
        // A burst of 20 to 70 events every 0.125 s, a key now and then between.
        const int events = n % 6000 == 0 ? 20 + (int) (random() % 51) : random() % 300 == 0 ? 1 : 0;
        for (int e = 0; e < events; ++e)
        {
            const int key = 20 + (int) (random() % 90);
            if (held[key])
            {
                held[key] = false;
                g.release(key);
                trigger(key, true);
            }
            else
            {
                const int v = 1 + (int) (random() % 127);
                held[key] = true;
                velocity[key] = (std::uint8_t) v;
                g.press(key, v);
                trigger(key, false);
            }
        }
        const float got = render(g);
        float parts[128] {};
        for (std::size_t p = 0; p < voices.size(); ++p)
        {
            Voice& v = voices[p];
            const float noise = OrganRandom::nextNoise24(v.noise);
            v.low += (noise - v.low) * high;
            v.band += ((noise - v.low) - v.band) * low;
            parts[p] = v.band * v.level;
            v.level *= v.decay;
        }
        float expected = 0.0f;
        for (std::size_t p = voices.size(); p-- > 0;)
            expected += parts[p];
        for (std::size_t p = voices.size(); p-- > 0;)
            if (voices[p].level < 0.000001f)
            {
                voices[p] = voices.back();
                voices.pop_back();
            }
        most = std::max(most, voices.size());
        counts.insert(voices.size());
        if ((std::memcmp(&got, &expected, sizeof got) != 0 || g.soundingCount() != voices.size()) && mismatches++ < 5)
            ADD_FAILURE() << "sample " << n << ": " << got << " with " << g.soundingCount() << " voices where " << expected << " with "
                          << voices.size();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(most, 40u);
    for (std::size_t c = 1; c <= 40; ++c)
        EXPECT_TRUE(counts.count(c) == 1) << "never " << c << " voices";
}

TEST(KeyClickGenerator, ManyVoicesAtOnceGiveTheBitsOfEachVoiceAlone)
{
    checkManyVoicesAgainstEachAlone([](KeyClickGenerator& g) { return g.render(); });
}

TEST(KeyClickGenerator, ManyVoicesAtOnceGiveTheBitsOfEachVoiceAloneInTheBuildForAvx2)
{
#if defined(TAVREL_CLICK_RENDER_FOR_AVX2)
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "the processor has no AVX2";
    checkManyVoicesAgainstEachAlone([](KeyClickGenerator& g) { return renderClickForAvx2(g); });
#else
    GTEST_SKIP() << "no build for AVX2 here";
#endif
}

TEST(TonewheelCharacter, ProfilesAndCrosstalkNeighbours)
{
    const auto clean = characterFromParameters(0, 0.12f, 0.08f, 0.05f, 0, 0.32f);
    EXPECT_FLOAT_EQ(clean.age, 0.054f);
    EXPECT_FLOAT_EQ(clean.leakage, 0.044f);
    EXPECT_FLOAT_EQ(clean.crosstalk, 0.0275f);
    EXPECT_EQ(clean.wear, 0.0f);
    const auto road = characterFromParameters(2, 0.12f, 0.9f, 0.05f, 0, 0.32f);
    EXPECT_EQ(road.leakage, 1.0f);
    EXPECT_FLOAT_EQ(road.wear, 0.16f);
    EXPECT_FLOAT_EQ(characterFromParameters(1, 0.12f, 0.08f, 0.05f, 0, 0.32f).age, 0.32f);
    EXPECT_FLOAT_EQ(characterFromParameters(7, 0.3f, 0.08f, 0.05f, 0, 0.32f).age, 0.3f);

    // Give every wheel a distinct value and read back which ones crosstalk uses.
    ToneWheelBank w;
    ASSERT_TRUE(w.prepare(48000, 1, 0));
    for (int i = 0; i < 96; ++i)
        w.im[i] = (float) (i + 1);
    CharacterConfig cfg;
    cfg.crosstalk = 1;
    cfg.age = 0;
    TonewheelCharacter c;
    ASSERT_TRUE(c.prepare(48000, 9, cfg));
    const float scale = (0.78f + 0.44f * 1.0f) * 0.0035f * 1.0f;
    EXPECT_FLOAT_EQ(c.crosstalk(w, 95, 127), scale * (0.47f * 95 - 0.36f * 95 + 0.17f * 84)); // wheels 94, 94, 83
    const float scale0 = 0.78f * 0.0035f;
    EXPECT_FLOAT_EQ(c.crosstalk(w, 0, 0), scale0 * (0.47f * 2 - 0.36f * 2 + 0.17f * 13)); // wheels 1, 1, 12
    EXPECT_EQ(c.crosstalk(w, 96, 60), 0.0f);

    for (int k = 0; k < 8; ++k)
    {
        const int lo[4] = { 0, 20, 44, 68 }, hi[4] = { 19, 39, 63, 95 };
        EXPECT_GE(c.leakWheel(k), lo[k % 4]);
        EXPECT_LE(c.leakWheel(k), hi[k % 4]);
        EXPECT_GE(std::fabs(c.leakGain(k)), 0.9978f);
        EXPECT_LE(std::fabs(c.leakGain(k)), 1.0f);
        EXPECT_EQ(c.leakGain(k) < 0, k % 2 == 1);
    }
}

TEST(TonewheelCharacter, BedIsLeakageOnlyWithoutHumAndWear)
{
    ToneWheelBank w;
    ASSERT_TRUE(w.prepare(48000, 1, 0));
    CharacterConfig cfg;
    cfg.hum = 0;
    cfg.wear = 0;
    cfg.leakage = 0;
    TonewheelCharacter c;
    ASSERT_TRUE(c.prepare(48000, 9, cfg));
    for (int s = 0; s < 1000; ++s)
    {
        c.update(w);
        w.advance();
        ASSERT_EQ(c.bed(), 0.0f);
    }
    cfg.leakage = 1;
    c.configure(cfg);
    float most = 0;
    for (int s = 0; s < 48000; ++s)
    {
        c.update(w);
        w.advance();
        most = std::max(most, std::fabs(c.bed()));
    }
    EXPECT_GT(most, 0.0f);
    EXPECT_LT(most, (0.008f + 0.014f * 0.12f) * 1.0f + 1e-6f);
}

TEST(PercussionGenerator, SingleTriggerRetriggerAndRelease)
{
    PercussionGenerator p;
    ASSERT_TRUE(p.prepare(48000, PercussionConfig {}));
    EXPECT_TRUE(p.keyPress(60, 100));
    EXPECT_FALSE(p.keyPress(64, 100)); // 60 still held
    EXPECT_EQ(p.currentNote(), 60);
    p.keyRelease(64); // not the percussion's key
    EXPECT_EQ(p.currentState(), PercussionGenerator::attack);
    p.keyRelease(60);
    EXPECT_EQ(p.currentState(), PercussionGenerator::release);
    EXPECT_TRUE(p.keyPress(64, 100));
    EXPECT_EQ(p.currentNote(), 64);

    // Attack reaches the normal level in 0.55 ms, then a 230 ms fall of 60 dB.
    p.reset();
    p.keyPress(60, 100);
    const int attack = (int) std::ceil(0.55 * 48);
    for (int s = 0; s < attack; ++s)
        p.tick(1.0f);
    EXPECT_EQ(p.currentState(), PercussionGenerator::decay);
    EXPECT_FLOAT_EQ(p.currentLevel(), 0.36f);
    for (int s = 0; s < (int) (0.23 * 48000); ++s)
        p.tick(1.0f);
    EXPECT_NEAR(p.currentLevel(), 0.36f * 0.001f, 0.36f * 0.001f * 0.01f);

    PercussionConfig retrig;
    retrig.retrigger = true;
    ASSERT_TRUE(p.prepare(48000, retrig));
    EXPECT_TRUE(p.keyPress(60, 100));
    EXPECT_TRUE(p.keyPress(64, 100));
    EXPECT_EQ(p.currentNote(), 64);
    EXPECT_EQ(p.currentLevel(), 0.0f);
    EXPECT_FALSE(p.keyPress(65, 0));
    EXPECT_EQ(p.harmonicSlot(), 4);
    p.setThird(false);
    EXPECT_EQ(p.harmonicSlot(), 3);

    // Clearing the keys lets a sounding ping fall in 32 ms.
    p.reset();
    p.keyPress(60, 100);
    for (int s = 0; s < 100; ++s)
        p.tick(1.0f);
    p.clearKeys();
    const float from = p.currentLevel();
    for (int s = 0; s < (int) (0.032 * 48000); ++s)
        p.tick(1.0f);
    EXPECT_NEAR(p.currentLevel(), from * 0.001f, from * 0.001f * 0.01f);
}
