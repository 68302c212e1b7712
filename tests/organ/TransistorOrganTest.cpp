// The transistor organ and its divider tone generator: foldback, increments,
// pitch from the output, both rendering paths, queue rules and no allocation.
#include "organ/engine/TransistorOrganEngine.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
std::unique_ptr<TransistorOrganEngine> makeTransistor(double sr = 48000, std::uint64_t block = 256)
{
    auto e = std::make_unique<TransistorOrganEngine>();
    TransistorOrganConfig c;
    c.sampleRate = sr;
    c.maximumBlock = block;
    EXPECT_TRUE(e->prepare(c));
    return e;
}

using Stereo = tavreltest::Stereo;

void render(TransistorOrganEngine& e, std::size_t samples, std::size_t block, Stereo& out)
{
    std::vector<float> l(block), r(block);
    for (std::size_t done = 0; done < samples; done += block)
    {
        const std::size_t n = std::min(block, samples - done);
        ASSERT_TRUE(e.process(l.data(), r.data(), n));
        out.left.insert(out.left.end(), l.begin(), l.begin() + (long) n);
        out.right.insert(out.right.end(), r.begin(), r.begin() + (long) n);
    }
}
} // namespace

TEST(TransistorToneGenerator, IncrementsPhasesAndClamps)
{
    TransistorToneGenerator g;
    EXPECT_FALSE(g.prepare(31999, 1));
    ASSERT_TRUE(g.prepare(48000, 5));
    // C1 = 32.703195662574829 Hz: 32.7032 x 2^32 / 48000 = 2926232.41
    EXPECT_EQ(g.baseIncrementOf(0), (std::uint32_t) std::floor(32.703195662574829 * 4294967296.0 / 48000.0 + 0.5));
    EXPECT_EQ(g.baseIncrementOf(0), 2926232u);
    EXPECT_EQ(g.square(23), 0.0f);
    EXPECT_EQ(g.saw(120), 0.0f);
    EXPECT_EQ(g.frequency(69), 440.0);

    // An empty active list still advances every pitch class.
    const std::uint32_t before = g.phaseOf(9);
    g.tick(1.0);
    EXPECT_EQ(g.phaseOf(9), before + g.baseIncrementOf(9));
    // Out-of-range factors: NaN and infinity are 1, 0.5 is 0.97, 2 is 1.03.
    for (double f : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.5, 2.0 })
    {
        const double expected = std::isfinite(f) ? (f < 1 ? 0.97 : 1.03) : 1.0;
        const std::uint32_t p = g.phaseOf(0);
        g.tick(f);
        EXPECT_EQ(g.phaseOf(0) - p, (std::uint32_t) std::floor(g.baseIncrementOf(0) * expected + 0.5)) << f;
    }

    TransistorToneGenerator a, b;
    ASSERT_TRUE(a.prepare(44100, 77));
    ASSERT_TRUE(b.prepare(44100, 77));
    a.setActiveTones(~0ull, ~0u);
    b.setActiveTones(~0ull, ~0u);
    for (int s = 0; s < 2000; ++s)
    {
        a.tick(1.0);
        b.tick(1.0);
        for (int note = 24; note < 120; note += 7)
            ASSERT_EQ(a.pulse(note), b.pulse(note));
    }
}

TEST(TransistorToneGenerator, OctavesStayPhaseLocked)
{
    TransistorToneGenerator g;
    ASSERT_TRUE(g.prepare(48000, 3));
    g.setActiveTones((1ull << 0) | (1ull << 12) | (1ull << 24), 0); // C1, C2, C3
    int checked = 0;
    for (int s = 0; s < 10000; ++s)
    {
        const double t1 = g.phaseOf(0) / 4294967296.0;
        g.tick(1.0);
        // Away from the resets, C2's saw runs at twice C1's phase, C3's at four times.
        if (t1 > 0.05 && t1 < 0.2)
        {
            ASSERT_NEAR(g.saw(24), 2.0 * t1 - 1.0, 1e-5);
            ASSERT_NEAR(g.saw(36), 2.0 * (2.0 * t1) - 1.0, 1e-5);
            ASSERT_NEAR(g.saw(48), 2.0 * (4.0 * t1) - 1.0, 1e-5);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// Masks with their bits at the edges of octaves and of the two words, one
// after another on one generator: after each tick exactly the tones of the
// mask's bits have moved on (a saw moves every sample), the others hold the
// outputs they had, and the count is the number of bits, all read bit by bit
// here.
TEST(TransistorToneGenerator, ListedTonesAloneMoveOverMasksAtEveryEdge)
{
    struct Masks
    {
        std::uint64_t low;
        std::uint32_t high;
    };
    const Masks table[] = {
        { ~0ull, ~0u },
        { 0, 0 },
        { 1ull, 0 },                                // tone 0 alone
        { 1ull << 11, 0 },                          // the last of octave 0
        { 1ull << 12, 0 },                          // the first of octave 1
        { 1ull << 59, 0 },                          // the last of octave 4
        { 1ull << 60, 0 },                          // octave 5, in the low word
        { 1ull << 63, 0 },                          // the low word's last
        { 0, 1u },                                  // tone 64: octave 5, in the high word
        { 0, 1u << 7 },                             // tone 71, the last of octave 5
        { 0, 1u << 8 },                             // tone 72, octave 6
        { 0, 1u << 31 },                            // tone 95, the last
        { 0x5555555555555555ull, 0xaaaaaaaau },     // every other tone
        { 0xf000000000000000ull, 0x0000000fu },     // octave 5's middle across the words
        { 0x0123456789abcdefull, 0x89abcdefu },
        { 0, 0xffffff00u },                         // octaves 6 and 7
        { 0xfffull, 0 },                            // octave 0
    };
    TransistorToneGenerator g;
    ASSERT_TRUE(g.prepare(48000, 19));
    g.setActiveTones(~0ull, ~0u);
    g.tick(1.0); // every tone away from its reset value
    int row = 0;
    for (const Masks& m : table)
    {
        g.setActiveTones(m.low, m.high);
        int bits = 0;
        for (int j = 0; j < TransistorToneGenerator::numTones; ++j)
            bits += (j < 64 ? (m.low >> j) & 1u : (m.high >> (j - 64)) & 1u) != 0 ? 1 : 0;
        EXPECT_EQ(g.activeCount(), bits) << "row " << row;
        float before[TransistorToneGenerator::numTones];
        for (int j = 0; j < TransistorToneGenerator::numTones; ++j)
            before[j] = g.saw(TransistorToneGenerator::firstNote + j);
        g.tick(1.0);
        for (int j = 0; j < TransistorToneGenerator::numTones; ++j)
        {
            const bool listed = (j < 64 ? (m.low >> j) & 1u : (m.high >> (j - 64)) & 1u) != 0;
            const float now = g.saw(TransistorToneGenerator::firstNote + j);
            if (listed)
                EXPECT_NE(now, before[j]) << "row " << row << ", tone " << j;
            else
                EXPECT_EQ(now, before[j]) << "row " << row << ", tone " << j;
        }
        ++row;
    }
}

// Every tone of every octave against the band-limiting rule worked in double
// precision from the generator's own phases: t and dt of octave o are the
// pitch class's phase and increment shifted left by o, and the two-sample
// polynomial correction r(x) is 2u - u^2 - 1 (u = x / dt) just after a step
// and u^2 + 2u + 1 (u = (x - 1) / dt) just before it.
TEST(TransistorToneGenerator, EveryOctaveIsBandLimitedByItsOwnStep)
{
    const auto residual = [](double x, double dt) {
        if (dt <= 0.0 || dt >= 1.0)
            return 0.0;
        if (x < dt)
        {
            const double u = x / dt;
            return 2.0 * u - u * u - 1.0;
        }
        if (x > 1.0 - dt)
        {
            const double u = (x - 1.0) / dt;
            return u * u + 2.0 * u + 1.0;
        }
        return 0.0;
    };
    const auto wrap = [](double x) { return x < 0.0 ? x + 1.0 : x; };
    TransistorToneGenerator g;
    ASSERT_TRUE(g.prepare(44100, 11));
    g.setActiveTones(~0ull, ~0u);
    int corrected[8] = {};
    for (int s = 0; s < 30000; ++s)
    {
        std::uint32_t phase[12];
        for (int i = 0; i < 12; ++i)
            phase[i] = g.phaseOf(i);
        g.tick(1.0);
        for (int note = 24; note < 120; ++note)
        {
            const int n = (note - 24) % 12, o = (note - 24) / 12;
            const double t = (double) (std::uint32_t) (phase[n] << o) / 4294967296.0;
            const double dt = (double) (std::uint32_t) (g.baseIncrementOf(n) << o) / 4294967296.0;
            const double r = residual(t, dt);
            const double square = (t < 0.5 ? 1.0 : -1.0) + r - residual(wrap(t - 0.5), dt);
            const double pulse = (t < 0.36 ? 1.0 : -1.0) + r - residual(wrap(t - 0.36), dt);
            const double saw = 2.0 * t - 1.0 - r;
            ASSERT_NEAR(g.saw(note), saw, 2e-3) << "note " << note << ", t " << t << ", dt " << dt;
            ASSERT_NEAR(g.square(note), square, 2e-3) << "note " << note << ", t " << t << ", dt " << dt;
            ASSERT_NEAR(g.pulse(note), pulse, 2e-3) << "note " << note << ", t " << t << ", dt " << dt;
            corrected[o] += r != 0.0 ? 1 : 0;
        }
    }
    for (int o = 0; o < 8; ++o)
        EXPECT_GT(corrected[o], 10) << "octave " << o << " never crossed a step";
}

TEST(TransistorOrgan, FoldbackAndTabNames)
{
    auto e = makeTransistor();
    EXPECT_EQ(e->toneOf(0, 0, 0), 24);    // Bass 16 of key 0: -12 folds to C1
    EXPECT_EQ(e->toneOf(127, 7, 1), 115); // Brilliance of key 127: 163 folds to G8
    EXPECT_EQ(e->toneOf(60, 0, 1), -1);   // Bass 16 has one component
    EXPECT_EQ(e->toneOf(10, 3, 0), 34);   // 22 folds up to A#1
    for (int key = 0; key < 128; ++key)
        for (int t = 0; t < 8; ++t)
        {
            const int n = e->toneOf(key, t, 0);
            ASSERT_GE(n, 24);
            ASSERT_LE(n, 119);
        }
    EXPECT_STREQ(TransistorOrganEngine::getTabName(6), "Mixture");
    EXPECT_STREQ(TransistorOrganEngine::getTabName(8), "");
    EXPECT_FLOAT_EQ(e->getTab(1), 0.88f);
    e->setTab(8, 1);
    e->setProfile(3, true);
    EXPECT_EQ(e->getProfile(), 0);
    EXPECT_FLOAT_EQ(e->getTab(1), 0.88f);
}

TEST(TransistorOrgan, PrincipalEightOfKey69Is440Hz)
{
    auto e = makeTransistor();
    for (int t = 0; t < 8; ++t)
        e->setTab(t, t == 1 ? 1.0f : 0.0f);
    Stereo settle;
    render(*e, 4800, 256, settle); // the tab levels glide in 12 ms
    ASSERT_TRUE(e->noteOn(69, 100, 0));
    Stereo out;
    render(*e, 48000 * 2, 256, out);
    // The divider's increment rounds the pitch by well under a millionth.
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.left, 48000, 4800), 440.0, 2e-3);
    EXPECT_GT(tavreltest::rms(out.left, 4800), 0.005);
}

TEST(TransistorOrgan, FortySevenAndFortyEightKeysRenderTheSame)
{
    // The same keys through both rendering paths: per key and per footage bus.
    for (int count : { 47, 48 })
    {
        auto perKey = makeTransistor(), perBus = makeTransistor();
        perKey->setBusRenderingThreshold(129);
        perBus->setBusRenderingThreshold(1);
        perKey->setVibratoEnabled(true);
        perBus->setVibratoEnabled(true);
        for (int k = 0; k < count; ++k)
        {
            perKey->noteOn(30 + k, 100, (std::uint32_t) k);
            perBus->noteOn(30 + k, 100, (std::uint32_t) k);
        }
        Stereo a, b;
        render(*perKey, 24000, 256, a);
        render(*perBus, 24000, 256, b);
        for (int k = 0; k < count; k += 2)
        {
            perKey->noteOff(30 + k, 3);
            perBus->noteOff(30 + k, 3);
        }
        render(*perKey, 9600, 256, a);
        render(*perBus, 9600, 256, b);
        ASSERT_EQ(a.left.size(), b.left.size());
        double diff = 0, level = 0;
        for (std::size_t i = 0; i < a.left.size(); ++i)
        {
            diff = std::max(diff, (double) std::fabs(a.left[i] - b.left[i]) + std::fabs(a.right[i] - b.right[i]));
            level = std::max(level, (double) std::fabs(a.left[i]));
        }
        EXPECT_LT(diff, 1e-4) << count << " keys";
        EXPECT_GT(level, 0.05);
    }

    // And the default switch point sits between 47 and 48 keys.
    auto e = makeTransistor();
    auto reference = makeTransistor();
    reference->setBusRenderingThreshold(129);
    for (int k = 0; k < 48; ++k)
    {
        e->noteOn(30 + k, 90, 0);
        reference->noteOn(30 + k, 90, 0);
    }
    Stereo x, y;
    render(*e, 4800, 256, x);
    render(*reference, 4800, 256, y);
    for (std::size_t i = 0; i < x.left.size(); ++i)
        ASSERT_NEAR(x.left[i], y.left[i], 1e-4);
}

TEST(TransistorOrgan, QueueAndBlockRules)
{
    TransistorOrganEngine cold;
    EXPECT_FALSE(cold.noteOn(60, 100, 0)); // not prepared: counted
    auto e = makeTransistor(48000, 256);
    EXPECT_FALSE(e->noteOn(128, 100, 0)); // invalid: not counted
    EXPECT_FALSE(e->noteOn(60, 0, 0));
    EXPECT_FALSE(e->noteOn(60, 100, 256)); // beyond the maximum block: counted
    std::vector<float> l(256), r(256);
    EXPECT_TRUE(e->process(nullptr, nullptr, 0));
    EXPECT_EQ(e->getStatus().droppedEvents, 1u);
    EXPECT_EQ(e->getStatus().peak, 0.0f);

    // An event one past the end of the block: refused, queue emptied, never sounds.
    ASSERT_TRUE(e->noteOn(60, 100, 128));
    EXPECT_FALSE(e->process(l.data(), r.data(), 128));
    ASSERT_TRUE(e->process(l.data(), r.data(), 256));
    EXPECT_EQ(e->getActiveKeyCount(), 0u);
    ASSERT_TRUE(e->noteOn(61, 100, 0));
    EXPECT_FALSE(e->process(nullptr, nullptr, 0));

    // A second note on raises the trigger count and keeps the envelope.
    ASSERT_TRUE(e->noteOn(64, 100, 0));
    ASSERT_TRUE(e->process(l.data(), r.data(), 256));
    const float env = e->envelopeOf(64);
    EXPECT_GT(env, 0.99f);
    EXPECT_EQ(e->triggerCountOf(64), 1u);
    ASSERT_TRUE(e->noteOn(64, 100, 0));
    ASSERT_TRUE(e->process(l.data(), r.data(), 1));
    EXPECT_EQ(e->triggerCountOf(64), 2u);
    EXPECT_GE(e->envelopeOf(64), env);
    // A note off for a key that is not held changes nothing.
    ASSERT_TRUE(e->noteOff(70, 0));
    ASSERT_TRUE(e->process(l.data(), r.data(), 1));
    EXPECT_EQ(e->triggerCountOf(70), 0u);
    EXPECT_EQ(e->getActiveKeyCount(), 1u);
}

TEST(TransistorOrgan, VibratoAtDepthZeroChangesNothing)
{
    auto plain = makeTransistor(), vib = makeTransistor();
    vib->setVibratoEnabled(true);
    vib->setVibratoDepth(0);
    plain->noteOn(57, 100, 0);
    vib->noteOn(57, 100, 0);
    Stereo a, b;
    render(*plain, 9600, 256, a);
    render(*vib, 9600, 256, b);
    EXPECT_EQ(a.left, b.left);
    vib->setVibratoDepth(1);
    plain->setVibratoEnabled(false);
    render(*plain, 9600, 256, a);
    render(*vib, 9600, 256, b);
    EXPECT_NE(a.left, b.left);
}

TEST(TransistorOrgan, RenderPathDoesNotAllocate)
{
    auto e = makeTransistor(48000, 128);
    std::vector<float> l(128), r(128);
    tavreltest::AllocationProbe probe;
    for (int k = 0; k < 60; ++k)
        e->noteOn(24 + k, 100, (std::uint32_t) (k % 128));
    for (int b = 0; b < 300; ++b)
    {
        if (b == 150)
            e->allNotesOff(0);
        ASSERT_TRUE(e->process(l.data(), r.data(), 128));
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_EQ(e->getActiveKeyCount(), 0u);
}
