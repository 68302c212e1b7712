#include "../NpnoTestWriter.h"

#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"

#include "support/TestEnv.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavreldaw::nord;

namespace
{
constexpr double kPianoHostRate = 48000.0;
constexpr int kPianoBlock = 256;

double keyFrequency(int key)
{
    return 440.0 * std::exp2((key - 69) / 12.0);
}

// A piano with one sampled key (60) that every played key maps to: a stereo
// sine at key 60's pitch, `seconds` long, with the given amplitude (in stroke
// units, 4096 = full scale) and stroke level.
std::vector<std::uint8_t> sinePianoFile(double amplitude, std::int16_t level, std::uint32_t identifier, double seconds = 1.2)
{
    return nordtest::sineKeyPianoFile(identifier, amplitude, seconds, level);
}

void writePianoFile(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

std::vector<float> renderKey(std::shared_ptr<const NordPianoBank> bank, int key, double seconds)
{
    auto set = std::make_unique<NordPianoVoiceSet>();
    set->prepare(kPianoHostRate, kPianoBlock);
    set->setBank(std::move(bank));
    set->setParameters({});
    set->noteOn(key, 1.0f, 1.0f);
    std::vector<float> left((size_t) (seconds * kPianoHostRate)), right(left.size());
    for (size_t at = 0; at < left.size(); at += kPianoBlock)
        set->render(left.data() + at, right.data() + at, (int) std::min<size_t>(kPianoBlock, left.size() - at));
    return left;
}

// Frequency of the strongest FFT bin (Hann window, 2^16 points, parabolic
// interpolation between bins) of x[from, from + 2^15).
double strongestFrequency(const std::vector<float>& x, size_t from)
{
    constexpr int order = 16, n = 1 << order, used = n / 2;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * (size_t) n, 0.0f);
    for (int i = 0; i < used; ++i)
        data[(size_t) i] = x[from + (size_t) i] * (float) (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (used - 1)));
    fft.performFrequencyOnlyForwardTransform(data.data());
    int best = 1;
    for (int i = 1; i < n / 2 - 1; ++i)
        if (data[(size_t) i] > data[(size_t) best])
            best = i;
    const double a = std::log(data[(size_t) best - 1] + 1e-12), b = std::log(data[(size_t) best] + 1e-12),
                 c = std::log(data[(size_t) best + 1] + 1e-12);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + shift) * kPianoHostRate / n;
}

double rmsOf(const std::vector<float>& x, size_t from, size_t count)
{
    double s = 0.0;
    for (size_t i = from; i < from + count; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt(s / (double) count);
}

struct PianoLibrary
{
    tavreltest::TempDir dir;
    NordLibraryResolver resolver;
    juce::File file = dir.file().getChildFile("Pianos/Sine Grand.npno");

    explicit PianoLibrary(double amplitude = 1500.0, std::int16_t level = 0)
    {
        writePianoFile(file, sinePianoFile(amplitude, level, 0x51E6));
        scanNordLibrary(resolver, dir.file(), 2);
    }
};
} // namespace

// The cursor's frames are the file's own stroke, frame for frame, as the
// file's decoder gives them (loop included).
TEST(NordNpnoPianoBank, CursorGivesTheDecodedStroke)
{
    nordtest::PianoFile f;
    nordtest::PianoStroke s;
    for (int i = 0; i < 3000; ++i)
        s.samples[0].push_back((i * 37) % 901 - 450), s.samples[1].push_back((i * 11) % 333 - 160);
    s.loopStart = 1000;
    s.loopLength = 1500;
    s.loopGainRaw = 1u << 22; // 0.5
    f.strokes.push_back(s);
    const auto bytes = f.bytes();
    auto file = std::make_shared<NpnoBank>();
    ASSERT_TRUE(file->loadFromMemory(bytes.data(), bytes.size(), "Loop.npno"));
    NordNpnoPianoBank bank(file);
    ASSERT_TRUE(bank.hasSamples());

    const NordPianoStroke* stroke = bank.findStroke(bank.findKeyZone(60), 0, false);
    ASSERT_NE(stroke, nullptr);
    NordPianoStrokeCursor foreign;
    EXPECT_FALSE(bank.startStroke(NordPianoStroke {}, false, foreign)) << "a stroke of another bank";
    EXPECT_EQ(stroke->loopStart, 1000u);
    EXPECT_DOUBLE_EQ(stroke->decay, 0.5);
    for (const bool loop : { false, true })
    {
        std::vector<float> refL, refR;
        file->decodeStroke(file->strokes[0], 6000, refL, refR, loop);
        ASSERT_EQ(refL.size(), loop ? 6000u : 3000u);
        NordPianoStrokeCursor cursor;
        ASSERT_TRUE(bank.startStroke(*stroke, loop, cursor));
        NordPianoStrokeCursor copy; // voices copy cursors by value
        int l = 0, r = 0;
        size_t n = 0;
        for (; n < 6000; ++n)
        {
            if (n == 1200)
                copy = cursor, cursor = NordPianoStrokeCursor {}, cursor = copy;
            if (!bank.decodeNextFrame(cursor, l, r))
                break;
            ASSERT_EQ((float) l / 4096.0f, refL[n]) << n;
            ASSERT_EQ((float) r / 4096.0f, refR[n]) << n;
            EXPECT_EQ(cursor.inLoop, loop && n >= 1000) << n;
        }
        EXPECT_EQ(n, refL.size());
        EXPECT_EQ(cursor.ended, !loop);
        EXPECT_EQ(cursor.levelByte, 0); // the writer leaves each block's level byte at 0 dB
    }
}

// Velocity order and dynamic index run opposite ways: the hardest strike
// answers index 0 and the softest the highest indices.
TEST(NordNpnoPianoBank, DynamicIndexPicksStrokesByVelocity)
{
    nordtest::PianoFile f;
    for (const std::uint8_t v : { 20, 60, 100 })
    {
        nordtest::PianoStroke s;
        s.velocity = v;
        s.samples[0].assign(200, v), s.samples[1].assign(200, v);
        f.strokes.push_back(s);
    }
    const auto bytes = f.bytes();
    auto file = std::make_shared<NpnoBank>();
    ASSERT_TRUE(file->loadFromMemory(bytes.data(), bytes.size(), "Three.npno"));
    NordNpnoPianoBank bank(file);
    const int zone = bank.findKeyZone(60);
    struct Case
    {
        int dynamicIndex, velocity, threshold;
    };
    for (const auto& c : { Case { 0, 100, 0 }, Case { 100, 60, 100 }, Case { 249, 20, 199 } })
    {
        const auto* s = bank.findStroke(zone, c.dynamicIndex, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value, c.velocity) << c.dynamicIndex;
        EXPECT_EQ(s->threshold, c.threshold) << c.dynamicIndex;
    }
}

// A piano file found by its identifier plays through the piano voices at the
// key's pitch, and its level follows the stroke's amplitude and level field.
TEST(NordNpnoPianoBank, ResolvedPianoPlaysAtPitchAndLevel)
{
    PianoLibrary lib;
    const auto bank = loadProgramPianoBank(lib.resolver, 0x51E6, -1);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(loadProgramPianoBank(lib.resolver, 0xDEAD, 7), nullptr) << "unknown piano, no category";

    for (const int key : { 60, 69, 81 })
    {
        const auto out = renderKey(bank, key, 1.0);
        const double hz = strongestFrequency(out, 4800);
        EXPECT_NEAR(hz, keyFrequency(key), 0.01 * keyFrequency(key)) << key;
    }

    // Level: twice the amplitude gives 6 dB more; a stroke level 60 units
    // (one octave in 1/60 octave) higher is attenuated by half.
    const auto reference = renderKey(bank, 69, 0.5);
    const double base = rmsOf(reference, 4800, 12000);
    ASSERT_GT(base, 1e-3);
    struct Case
    {
        double amplitude;
        std::int16_t level;
        double ratio;
    };
    for (const auto& c : { Case { 3000.0, 0, 2.0 }, Case { 1500.0, 60, 0.5 } })
    {
        PianoLibrary other(c.amplitude, c.level);
        const auto out = renderKey(loadProgramPianoBank(other.resolver, 0x51E6, -1), 69, 0.5);
        EXPECT_NEAR(rmsOf(out, 4800, 12000) / base, c.ratio, 0.03 * c.ratio) << c.amplitude << " " << c.level;
    }
}

// The voices keep the decoded file while they play, whatever the resolver
// does with its index and cache meanwhile; the file goes when the last holder lets go.
TEST(NordNpnoPianoBank, BankOutlivesRescanAndClear)
{
    PianoLibrary lib;
    auto bank = loadProgramPianoBank(lib.resolver, 0x51E6, -1);
    ASSERT_NE(bank, nullptr);
    std::weak_ptr<const NordPianoBank> watch = bank;

    auto set = std::make_unique<NordPianoVoiceSet>();
    set->prepare(kPianoHostRate, kPianoBlock);
    set->setBank(bank);
    set->setParameters({});
    bank.reset();
    set->noteOn(69, 1.0f, 1.0f);
    std::vector<float> left(48000), right(48000);
    auto renderRange = [&](size_t from, size_t to) {
        for (size_t at = from; at < to; at += kPianoBlock)
            set->render(left.data() + at, right.data() + at, (int) std::min<size_t>(kPianoBlock, to - at));
    };
    renderRange(0, 9600);

    // The file changes on disk (new key, re-indexed), the cache is emptied.
    writePianoFile(lib.file, sinePianoFile(700.0, 0, 0x51E6));
    lib.file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    scanNordLibrary(lib.resolver, lib.dir.file(), 2);
    lib.resolver.clear();
    scanNordLibrary(lib.resolver, lib.dir.file(), 2);
    ASSERT_FALSE(watch.expired());

    renderRange(9600, left.size());
    EXPECT_NEAR(strongestFrequency(left, 9600), 440.0, 4.4);
    EXPECT_NEAR(rmsOf(left, 9600, 9600) / rmsOf(left, 2400, 7200), 1.0, 0.35) << "the old stroke goes on decaying, not cut";

    set.reset();
    EXPECT_TRUE(watch.expired());
}
