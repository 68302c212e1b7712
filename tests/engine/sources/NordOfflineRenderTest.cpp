// The offline render of a stage-keyboard sound: 2.6 s at 48000 Hz of a fixed
// performance on layers that belong to no channel, the additive organ, the
// layer selector, cancellation, and the engine's preview job that normalises
// the result.
#include "NordSoundFiles.h"

#include "engine/sources/NordOfflineRender.h"
#include "nord/engine/formats/NordLibraryResolver.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace nordsound;

namespace
{
// Magnitude of the frequency `hz` in x[from..to) (a single-bin DFT).
double toneLevel(const float* x, int from, int to, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double w = 2.0 * tavreltest::kPi * hz * i / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / (to - from);
}

double noteHz(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

std::shared_ptr<tavreldaw::nord::NordLibraryResolver> freshIndex()
{
    return std::make_shared<tavreldaw::nord::NordLibraryResolver>();
}

// Synth layers 0..n-1 on in panel A with an analog sine, each with its voice
// mode (0 poly, 1 mono, 2 legato), the amplifier holding.
nordtest::ProgramFile synthProgram(std::initializer_list<int> voiceModes)
{
    nordtest::ProgramFile f;
    f.set(0, 278, 1, 1);
    int layer = 0;
    for (const int mode : voiceModes)
    {
        f.set(14, 4 - layer, 1, 1).set(14, 10 + 31 * layer, 7, 100);
        f.set(15 + layer, 0, 1, 1).set(15 + layer, 50, 4, 5).set(15 + layer, 69, 2, (std::uint64_t) mode);
        f.set(18 + layer, 194, 7, 127);
        ++layer;
    }
    return f;
}
} // namespace

TEST(NordOfflineRender, LengthAndSweepFollowTheirRules)
{
    EXPECT_EQ(NordOfflineRender::lengthFor(48000.0), 124800);
    EXPECT_EQ(NordOfflineRender::lengthFor(44100.0), 114660);
    struct Case
    {
        double t;
        int h;
    };
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.08, 0 }, Case { 0.6, 51 }, Case { 1.0, 90 }, Case { 1.25, 115 },
                           Case { 2.0, 115 } })
        EXPECT_EQ(NordOfflineRender::sweepValue(c.t), c.h) << c.t;
}

// A piano file: four staggered notes held by the pedal, let go at 2.0 s,
// the pedal lifted at 2.25 s, then the tail.
TEST(NordOfflineRender, PianoFilePlaysFourStaggeredNotesUnderThePedal)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand", 5, 3000.0, 4.0)));
    juce::AudioBuffer<float> buffer(1, 10);
    double rate = 0.0;
    ASSERT_TRUE(renderNordSoundFile(grand, {}, freshIndex(), buffer, rate, {}));
    EXPECT_EQ(rate, 48000.0);
    ASSERT_EQ(buffer.getNumChannels(), 2);
    ASSERT_EQ(buffer.getNumSamples(), 124800);
    const auto* l = buffer.getReadPointer(0);
    // Only the first note before 0.14 s; all four between 0.5 and 1.9 s.
    const double c4 = toneLevel(l, 480, 6000, noteHz(60), rate), g4early = toneLevel(l, 480, 6000, noteHz(67), rate);
    EXPECT_GT(c4, 20.0 * g4early);
    for (const int note : { 60, 67, 74, 76 })
        EXPECT_GT(toneLevel(l, 24000, 91200, noteHz(note), rate), 1e-3) << note;
    // Held by the pedal past the release at 2.0 s, fading after it lifts at 2.25 s.
    const double held = tavreltest::rms(l, 96960, 107520), tail = tavreltest::rms(l, 120000, 124800);
    EXPECT_GT(held, 1e-3);
    EXPECT_LT(tail, 0.5 * held);
}

// "#PIANO=1" on a program renders piano layer B alone: no piano A, no split,
// no organ.
TEST(NordOfflineRender, PianoSelectorRendersOneLayerWithoutTheOrgan)
{
    IsolatedHome isolated;
    const auto lib = isolated.home / "Backup";
    ASSERT_TRUE(write(lib.getChildFile("Piano/Quiet.npno"), pianoBytes(kGrandId, "Quiet", 5, 300.0, 3.0)));
    ASSERT_TRUE(write(lib.getChildFile("Piano/Loud.npno"), pianoBytes(kUprightId, "Loud", 5, 6000.0, 3.0)));
    auto f = pianoProgram(kGrandId, kUprightId);
    f.set(0, 276, 1, 1).set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5); // organ A on too
    const auto program = lib.getChildFile("Program/Both.ns4p");
    ASSERT_TRUE(write(program, f.bytes()));

    juce::AudioBuffer<float> whole, selected;
    double rate = 0.0;
    ASSERT_TRUE(renderNordSoundFile(program, {}, freshIndex(), whole, rate, {}));
    ASSERT_TRUE(renderNordSoundFile(program, "#PIANO=1", freshIndex(), selected, rate, {}));
    ASSERT_EQ(selected.getNumSamples(), 124800);
    // The organ's chord (E4 among its notes) is in the whole render only.
    const double organE4Whole = toneLevel(whole.getReadPointer(0), 24000, 72000, noteHz(64), rate);
    const double organE4Selected = toneLevel(selected.getReadPointer(0), 24000, 72000, noteHz(64), rate);
    EXPECT_GT(organE4Whole, 1e-3);
    EXPECT_LT(organE4Selected, 0.05 * organE4Whole);
    // Piano B alone: the loud piano, about as loud as it is.
    ASSERT_TRUE(renderNordSoundFile(program, "#PIANO=0", freshIndex(), whole, rate, {}));
    const double quiet = tavreltest::rms(whole.getReadPointer(0), 24000, 72000);
    const double loud = tavreltest::rms(selected.getReadPointer(0), 24000, 72000);
    EXPECT_GT(loud, 8.0 * quiet);
}

// A program with only an organ: the additive organ alone, normalised by
// 0.45 over the drawbar sum; with every drawbar at 0 the 16', 5 1/3' and 8'
// sound at full weight.
TEST(NordOfflineRender, OrganOnlyProgramRendersTheAdditiveOrgan)
{
    IsolatedHome isolated;
    nordtest::ProgramFile f;
    f.set(0, 276, 1, 1).set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5); // organ A, level 100, no drawbar out
    const auto program = isolated.home / "lib/Organ.ns4p";
    ASSERT_TRUE(write(program, f.bytes()));
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    ASSERT_TRUE(renderNordSoundFile(program, {}, freshIndex(), buffer, rate, {}));
    ASSERT_EQ(buffer.getNumSamples(), 124800);
    const double pi2 = 2.0 * tavreltest::kPi;
    for (const int m : { 100, 600, 24000, 100000, 110000, 124000 })
    {
        const double t = m / 48000.0;
        double v = 0.0;
        for (const int note : { 60, 64, 67, 72 })
            for (const double harmonic : { 0.5, 1.5, 1.0 })
                v += std::sin(pi2 * noteHz(note) * harmonic * t);
        const int fall = (int) std::floor(48000.0 * 2.1);
        double env = m < 512 ? m / 512.0 : 1.0;
        if (m >= fall)
            env *= std::max(0.0, 1.0 - (double) (m - fall) / (124800 - fall));
        v *= 0.45 / 3.0 * 0.25 * env;
        EXPECT_NEAR(buffer.getSample(0, m), v * (0.85 + 0.15 * std::sin(pi2 * 5.8 * t)), 2e-5) << m;
        EXPECT_NEAR(buffer.getSample(1, m), v * (0.85 + 0.15 * std::cos(pi2 * 5.8 * t)), 2e-5) << m;
    }
}

// The melody plays only while every synth layer has a non-zero voice mode;
// otherwise the chord.
TEST(NordOfflineRender, SynthLayersPlayTheMelodyOrTheChord)
{
    IsolatedHome isolated;
    struct Case
    {
        std::initializer_list<int> modes;
        bool melody;
    };
    for (const auto& c : { Case { { 1, 2 }, true }, Case { { 0, 2 }, false } })
    {
        const auto program = isolated.home / (c.melody ? "lib/Melody.ns4p" : "lib/Chord.ns4p");
        ASSERT_TRUE(write(program, synthProgram(c.modes).bytes()));
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        ASSERT_TRUE(renderNordSoundFile(program, {}, freshIndex(), buffer, rate, {}));
        const auto* l = buffer.getReadPointer(0);
        const double g4 = toneLevel(l, 36000, 60000, noteHz(67), rate); // 0.75 .. 1.25 s
        const double e4 = toneLevel(l, 67200, 91200, noteHz(64), rate); // 1.4 .. 1.9 s
        const double c3 = toneLevel(l, 36000, 60000, noteHz(48), rate);
        if (c.melody)
        {
            EXPECT_GT(g4, 10.0 * c3) << "G4 alone in the second segment";
            EXPECT_GT(e4, 10.0 * toneLevel(l, 67200, 91200, noteHz(67), rate)) << "then E4 alone";
        }
        else
        {
            EXPECT_GT(c3, 1e-3) << "the chord's C3 sounds";
            EXPECT_GT(e4, 1e-3);
        }
    }
}

// The cancel test turning true in the middle stops the render with false.
TEST(NordOfflineRender, CancelledRenderReturnsFalse)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    std::atomic<int> asked { 0 };
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    EXPECT_FALSE(renderNordSoundFile(grand, {}, freshIndex(), buffer, rate, [&asked] { return ++asked > 50; }));
    EXPECT_GT(asked.load(), 50);
    nordtest::ProgramFile f;
    f.set(0, 276, 1, 1).set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5);
    const auto organ = isolated.home / "lib/Organ.ns4p";
    ASSERT_TRUE(write(organ, f.bytes()));
    asked = 0;
    EXPECT_FALSE(renderNordSoundFile(organ, {}, freshIndex(), buffer, rate, [&asked] { return ++asked > 20; }));
}

// The preview job: the render is checked and normalised (peak to full scale,
// gain at most 4) before it plays; a newer request wins.
TEST(NordOfflineRender, PreviewJobNormalisesAndTheNewestWins)
{
    IsolatedHome isolated;
    const auto loud = isolated.home / "lib/Loud.npno";
    const auto quiet = isolated.home / "lib/Quiet.npno";
    ASSERT_TRUE(write(loud, pianoBytes(kGrandId, "Loud", 5, 8000.0, 3.0)));
    ASSERT_TRUE(write(quiet, pianoBytes(kUprightId, "Quiet", 5, 20.0, 3.0)));
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);

    const auto peakOf = [](const juce::AudioBuffer<float>& b) {
        return juce::jmax(b.getMagnitude(0, 0, b.getNumSamples()), b.getMagnitude(1, 0, b.getNumSamples()));
    };
    juce::AudioBuffer<float> raw;
    double rate = 0.0;
    ASSERT_TRUE(renderNordSoundFile(quiet, {}, freshIndex(), raw, rate, {}));
    const float quietPeak = peakOf(raw);
    ASSERT_GT(quietPeak, 1e-5f);
    ASSERT_LT(quietPeak, 0.2f);

    engine->getNordSoundLoader().postSharedStateJob(loud, {});
    engine->getNordSoundLoader().postSharedStateJob(quiet, {});
    const int wanted = engine->getTimbreAudition().state().generation.load();
    ASSERT_TRUE(engine->getTimbreAudition().waitIdle(30000));
    auto& state = engine->getTimbreAudition().state();
    ASSERT_EQ(state.status.load(), TimbreAudition::ready);
    EXPECT_EQ(state.readyGeneration.load(), wanted);
    EXPECT_EQ(state.sourceRate, 48000.0);
    EXPECT_EQ(state.buffer.getNumSamples(), 124800);
    EXPECT_NEAR(peakOf(state.buffer), 4.0f * quietPeak, 1e-3f) << "the quiet render raised by the largest gain, 4";

    engine->getNordSoundLoader().postSharedStateJob(loud, {});
    ASSERT_TRUE(engine->getTimbreAudition().waitIdle(30000));
    ASSERT_EQ(state.status.load(), TimbreAudition::ready);
    EXPECT_NEAR(peakOf(state.buffer), 1.0f, 1e-4f);
    engine->releaseResources();
}
