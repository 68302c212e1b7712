// tavrel-render at every rate a player's interface runs: each kind of source
// (a library timbre's sample, a SoundFont, the organ, a stage organ model and
// the stage-keyboard program layers: piano, synth and organ) plays a held A3
// at 44.1, 48, 96 and 192 kHz, and the strongest partial of the WAV the tool
// writes sits at the key's pitch within half a percent. The tool prepares its
// engine directly, as a plug-in host would, so every source must take the rate
// from the engine's own prepare.
#include "RenderToolSupport.h"
#include "engine/sources/SampleFiles.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace rendertooltest;

namespace
{
const juce::File rateToolTimGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr std::uint32_t kRateToolPianoId = 0x5A7E;

struct RateToolSource
{
    const char* name;
    juce::String source;
    double hz;     // the partial the key must sound
    double lo, hi; // where the measure looks for it
};

class RenderRatesToolBase
{
protected:
    tavreltest::TempDir dir, home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };

    void writeFile(const juce::File& f, const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
    }

    // The sources, their files written into the test's folder.
    std::vector<RateToolSource> sources()
    {
        const auto timbre = dir / "Sine";
        timbre.createDirectory();
        // Sample names count C3 as key 60, so A2 is key 57.
        EXPECT_TRUE(tavreltest::writeSampleFile(timbre.getChildFile("Sine-A2-V127-1.wav"),
                                                tavreltest::sineBuffer(1, 96000, 48000.0, 220.0, 0.5f), 48000.0));
        const auto programs = dir / "Programs";
        programs.createDirectory();
        writeFile(programs.getChildFile("Sine Grand.npno"), nordtest::sineKeyPianoFile(kRateToolPianoId, 1500.0, 2.5));

        nordtest::ProgramFile piano;
        piano.set(0, 277, 1, 1);                                  // the piano section of panel A
        piano.set(9, 2, 1, 1).set(9, 6, 7, 127);                  // piano A, full level
        piano.set(10, 0, 4, 5).set(10, 20, 32, kRateToolPianoId); // the whole keyboard, its piano file
        piano.set(12, 0, 1, 0);                                   // its effects off
        writeFile(programs.getChildFile("Grand.ns4p"), piano.bytes());

        nordtest::ProgramFile synth;
        synth.set(0, 278, 1, 1);                                   // the synth section of panel A
        synth.set(14, 4, 1, 1).set(14, 10, 7, 100);                // synth A, its level
        synth.set(15, 0, 1, 1).set(15, 50, 4, 5);                  // an oscillator, the whole keyboard
        synth.set(18, 0, 4, 0).set(18, 4, 6, 0).set(18, 10, 7, 2); // analog, the first group, its saw
        synth.set(18, 194, 7, 127);                                // the amplifier holds while the key is down
        synth.set(21, 0, 1, 0);                                    // its effects off
        writeFile(programs.getChildFile("Saw.ns4p"), synth.bytes());

        nordtest::ProgramFile organ;
        organ.set(0, 276, 1, 1);                 // the organ section of panel A
        organ.set(1, 2, 1, 1).set(1, 6, 7, 100); // organ A
        organ.set(2, 0, 4, 5).set(3, 0, 4, 8);   // the whole keyboard, the 16' drawbar out
        writeFile(programs.getChildFile("Organ.ns4p"), organ.bytes());

        std::vector<RateToolSource> list {
            { "timbre", "timbre:" + timbre.getFullPathName(), 220.0, 200.0, 240.0 },
            { "organ", "organ:tonewheel", 220.0, 200.0, 240.0 },
            { "stage organ", "stage:b3", 220.0, 200.0, 240.0 },
            { "program piano", "nord:" + programs.getChildFile("Grand.ns4p").getFullPathName(), 220.0, 200.0, 240.0 },
            { "program synth", "nord:" + programs.getChildFile("Saw.ns4p").getFullPathName(), 220.0, 200.0, 240.0 },
            // The 16' drawbar sounds an octave below the key.
            { "program organ", "nord:" + programs.getChildFile("Organ.ns4p").getFullPathName(), 110.0, 100.0, 120.0 },
        };
        if (rateToolTimGm.existsAsFile())
            list.push_back({ "soundfont", "sf2:" + rateToolTimGm.getFullPathName() + ":0", 220.0, 200.0, 240.0 });
        else
            ADD_FAILURE() << "timgm6mb-soundfont is not installed: the SoundFont source goes unchecked";
        return list;
    }

    // Every source plays a held A3 (from 0.2 to 0.9 s) at `rate` in blocks of
    // `block` frames: silent before the key, at the key's pitch while it is held.
    void expectEverySourceAtPitch(int rate, int block)
    {
        const auto midi = dir.file().getChildFile("a3.mid");
        writeMidi(midi, 57, 0.2, 0.9); // A3
        for (const auto& s : sources())
        {
            SCOPED_TRACE(juce::String(s.name) + " at " + juce::String(rate) + " Hz in blocks of "
                         + juce::String(block));
            const auto out = dir.file().getChildFile("out.wav");
            out.deleteFile();
            const auto r =
                runTool({ "--source", s.source, "--midi", midi.getFullPathName(), "--out", out.getFullPathName(),
                          "--rate", juce::String(rate), "--block", juce::String(block) });
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const auto w = readWav(out);
            ASSERT_EQ(w.rate, (double) rate);
            ASSERT_GE(w.left.size(), (std::size_t)(0.8 * rate));
            EXPECT_LT(tavreltest::rms(w.left, 0, (std::size_t)(0.19 * rate)), 1e-5) << "silent before the key";
            EXPECT_GT(tavreltest::rms(w.left, (std::size_t)(0.45 * rate), (std::size_t)(0.75 * rate)), 1e-3);
            const double hz = strongestHz(w.left, w.rate, 0.45, 0.3, s.lo, s.hi);
            EXPECT_NEAR(hz, s.hz, 0.005 * s.hz);
        }
    }
};
} // namespace

class RenderRatesTool : public RenderRatesToolBase, public ::testing::TestWithParam<int>
{};
class RenderRatesToolBlocks : public RenderRatesToolBase, public ::testing::Test
{};

TEST_P(RenderRatesTool, EverySourcePlaysAHeldA3AtItsPitch)
{
    expectEverySourceAtPitch(GetParam(), 256);
}

// Blocks longer than the organ's own limit of 8192 frames: the engine hands
// the organ its block in pieces it takes, and every other source plays as well.
TEST_F(RenderRatesToolBlocks, EverySourcePlaysInBlocksAboveTheOrgansLimit)
{
    expectEverySourceAtPitch(44100, 12000);
}

INSTANTIATE_TEST_SUITE_P(Rates, RenderRatesTool, ::testing::Values(44100, 48000, 96000, 192000),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });
