// tavrel-render's stage:MODEL source as users run it: a real child process
// renders a held A3 through each stage organ model; the WAV is silent before
// the key and sounds at the key's pitch while it is held.
#include "RenderToolSupport.h"
#include "support/TestEnv.h"

using namespace rendertooltest;

TEST(StageOrganRenderTool, EveryModelPlaysAHeldA3)
{
    tavreltest::TempDir dir;
    const auto midi = dir.file().getChildFile("a3.mid");
    writeMidi(midi, 57, 0.5, 1.5); // A3 from 0.5 s to 1.5 s
    for (const char* model : { "b3", "vox", "farfisa", "pipe1", "pipe2", "b3bass" })
    {
        SCOPED_TRACE(model);
        const auto wavFile = dir.file().getChildFile(juce::String(model) + ".wav");
        const auto r = runTool({ "--source", juce::String("stage:") + model, "--midi", midi.getFullPathName(), "--out",
                                 wavFile.getFullPathName() });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto wav = readWav(wavFile);
        const auto& left = wav.left;
        ASSERT_EQ(wav.rate, 48000.0);
        ASSERT_GE(left.size(), (std::size_t)(3.0 * wav.rate));
        EXPECT_LT(tavreltest::rms(left, 0, (std::size_t)(0.45 * wav.rate)), 1e-6);
        EXPECT_GT(tavreltest::rms(left, (std::size_t)(1.0 * wav.rate), (std::size_t)(1.5 * wav.rate)), 1e-3);
        // The 8' drawbar sounds the key's own pitch (the 16' an octave below).
        EXPECT_NEAR(strongestHz(left, wav.rate, 1.0, 0.5, 200, 240), 220.0, 0.7);
    }
    const auto bad = runTool({ "--source", "stage:hammond", "--midi", midi.getFullPathName(), "--out",
                               dir.file().getChildFile("x.wav").getFullPathName() });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.output.contains("modelo de orgao desconhecido")) << bad.output;
}
