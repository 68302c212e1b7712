// Library timbres in every file format the loader reads, played through the render
// core at the engine rates and block sizes a stage rig uses: the pitch (by zero
// crossings) and the velocity layer that sounds must not depend on either.
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"

#include "SampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row of the test matrix. The engine is prepared with engineRate and block, while the samples
// are written with extension and fileRate, so the two rates can differ within a row.
struct Setup
{
    double engineRate;
    int block;
    const char* extension;
    double fileRate;
};

// GoogleTest prints a failing parameter through this operator; without it the report shows raw
// bytes. It has to stay in the namespace of Setup to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Setup& s)
{
    return os << s.engineRate << " Hz / " << s.block << " / " << s.extension << " at " << s.fileRate;
}

// Swaps the last two arguments: the shared helper takes the rate before the start index, and
// numbers passed in the wrong order would convert silently.
double zeroCrossingHz(const std::vector<float>& x, size_t from, double rate) { return tavreltest::zeroCrossingHz(x, rate, from); }

class FormatsAndRates : public ::testing::TestWithParam<Setup>
{
};
} // namespace

TEST_P(FormatsAndRates, PitchAndLayerFollowTheNoteNotTheSetup)
{
    const auto s = GetParam();
    juce::TemporaryFile tmp;
    const auto dir = tmp.getFile();
    ASSERT_TRUE(dir.createDirectory());
    {
        // Two layers recorded at A3 (key 69): a soft 440 Hz sine, a loud 660 Hz one.
        const auto soft = dir.getChildFile(juce::String("Sine-A3-V64-1") + s.extension);
        const auto loud = dir.getChildFile(juce::String("Sine-A3-V127-1") + s.extension);
        const int frames = (int) (1.0 * s.fileRate);
        ASSERT_TRUE(tavreltest::writeSampleFile(soft, tavreltest::sineBuffer(1, frames, s.fileRate, 440.0, 0.5f), s.fileRate));
        ASSERT_TRUE(tavreltest::writeSampleFile(loud, tavreltest::sineBuffer(2, frames, s.fileRate, 660.0, 0.5f), s.fileRate));

        TimbresProcessor engine;
        TimbreEntry e;
        e.name = "Sine";
        e.files = { soft.getFullPathName(), loud.getFullPathName() };
        e.path = dir.getFullPathName();
        engine.getTimbreLoader().startTimbreLoadWorker(0, e, true);
        // Loading runs on a worker, so messages are pumped until nothing is pending; the zone
        // count below means nothing before that.
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getTimbreLoader().pendingLoads() == 0; }, 10000));
        ASSERT_EQ(engine.getChannel(0)->zones.size(), 2u);
        engine.prepareToPlay(s.engineRate, s.block);

        struct Note { int key, velocity; double hz; };
        // Soft at key 76 is 440 * 2^(7/12) = 659.3 Hz, loud at key 64 is 660 * 2^(-5/12) = 494.4
        // Hz. The layers stand 1.5 apart in pitch, so at a given key the wrong one misses by far
        // more than the tolerance.
        for (auto n : { Note { 69, 40, 440.0 }, Note { 69, 120, 660.0 }, Note { 76, 40, 440.0 * std::pow(2.0, 7.0 / 12.0) },
                        Note { 64, 127, 660.0 * std::pow(2.0, -5.0 / 12.0) } })
        {
            std::vector<float> out;
            juce::AudioBuffer<float> block(2, s.block);
            // Rounds up to whole blocks covering 0.4 s: at 44100 Hz and 64 samples, 275.6 becomes
            // 276. The one-second recording read 1.498 times as fast still lasts 0.67 s, so the
            // note does not run out.
            const int blocks = (int) (0.4 * s.engineRate / s.block) + 1;
            for (int b = 0; b < blocks; ++b)
            {
                block.clear();
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, n.key, (juce::uint8) n.velocity), 0);
                engine.processBlock(block, midi);
                out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + s.block);
            }
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
            // Measuring starts 50 ms in, past the onset. The 0.5 % tolerance is 2.2 Hz at 440,
            // whereas mistaking 44100 for 48000 would shift the pitch by about 9 %.
            const double hz = zeroCrossingHz(out, (size_t) (0.05 * s.engineRate), s.engineRate);
            EXPECT_NEAR(hz, n.hz, n.hz * 0.005) << "key " << n.key << " velocity " << n.velocity;

            // Let the note go and ring out before the next one.
            for (int b = 0; b < (int) (1.5 * s.engineRate / s.block) + 1; ++b)
            {
                block.clear();
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent(juce::MidiMessage::noteOff(1, n.key), 0);
                engine.processBlock(block, midi);
            }
        }
        engine.releaseResources();
    }
    dir.deleteRecursively();
}

// Four rows pair unequal rates and the last has 96000 on both sides; 333 covers a block size that
// is no power of two.
INSTANTIATE_TEST_SUITE_P(Sources, FormatsAndRates,
                         ::testing::Values(Setup { 44100.0, 64, ".wav", 48000.0 }, Setup { 48000.0, 512, ".aif", 44100.0 },
                                           Setup { 96000.0, 333, ".flac", 48000.0 }, Setup { 48000.0, 128, ".ogg", 44100.0 },
                                           Setup { 96000.0, 64, ".ogg", 96000.0 }));
