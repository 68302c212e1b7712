// tavrel-render's pad:synth:PROGRAM source as users run it: a real child
// process renders a held A3 through the synth pad's program; the WAV is silent
// before the key and sounds at the key's pitch while it is held.
#include "RenderToolSupport.h"
#include "support/TestEnv.h"

using namespace rendertooltest;

TEST(PadSynthRenderTool, ProgramThreePlaysAHeldA3)
{
    tavreltest::TempDir dir;
    const auto midi = dir.file().getChildFile("a3.mid");
    writeMidi(midi, 57, 0.5, 2.5); // A3 from 0.5 s to 2.5 s
    const auto wavFile = dir.file().getChildFile("pad.wav");
    const auto r =
        runTool({ "--source", "pad:synth:3", "--midi", midi.getFullPathName(), "--out", wavFile.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto wav = readWav(wavFile);
    const auto& left = wav.left;
    const double rate = wav.rate;
    ASSERT_EQ(rate, 48000.0);
    ASSERT_GE(left.size(), (std::size_t)(4.0 * rate));
    EXPECT_LT(tavreltest::rms(left, 0, (std::size_t)(0.45 * rate)), 1e-5);
    EXPECT_GT(tavreltest::rms(left, (std::size_t)(1.5 * rate), (std::size_t)(2.5 * rate)), 0.01);
    // Layer 2's second oscillator sits 5 cents flat of layer 1's 220 Hz and
    // the chorus sways both: within 2 Hz, a semitone being 12 Hz away.
    EXPECT_NEAR(strongestHz(left, rate, 1.5, 1.0, 150, 300), 220.0, 2.0);

    const auto bad =
        runTool({ "--source", "pad:synth:16", "--midi", midi.getFullPathName(), "--out", wavFile.getFullPathName() });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.output.contains("pad:synth precisa de um programa de 0 a 15")) << bad.output;
}
