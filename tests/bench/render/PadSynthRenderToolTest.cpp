// tavrel-render's pad:synth:PROGRAM source as users run it: a real child
// process renders a held A3 through the synth pad's program; the WAV is silent
// before the key and sounds at the key's pitch while it is held.
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct PadRenderRun
{
    int exitCode = -1;
    juce::String output;
};

PadRenderRun runPadRender(const juce::StringArray& args)
{
    juce::StringArray cmd { TAVREL_RENDER_TOOL };
    cmd.addArray(args);
    juce::ChildProcess p;
    PadRenderRun r;
    if (!p.start(cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = p.readAllProcessOutput();
    p.waitForProcessToFinish(120000);
    r.exitCode = (int) p.getExitCode();
    return r;
}

std::vector<float> padRenderLeft(const juce::File& f, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(f.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> b((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    return { b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples() };
}
} // namespace

TEST(PadSynthRenderTool, ProgramThreePlaysAHeldA3)
{
    tavreltest::TempDir dir;
    const auto midi = dir.file().getChildFile("a3.mid");
    {
        // A3 from 0.5 s to 2.5 s on channel 1 (120 BPM, 960 ticks per quarter).
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
        track.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0.5 * 1920.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 57), 2.5 * 1920.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        file.addTrack(track);
        juce::FileOutputStream out(midi);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(file.writeTo(out));
    }
    const auto wavFile = dir.file().getChildFile("pad.wav");
    const auto r = runPadRender({ "--source", "pad:synth:3", "--midi", midi.getFullPathName(), "--out",
                                  wavFile.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    double rate = 0.0;
    const auto left = padRenderLeft(wavFile, rate);
    ASSERT_EQ(rate, 48000.0);
    ASSERT_GE(left.size(), (std::size_t) (4.0 * rate));
    EXPECT_LT(tavreltest::rms(left, 0, (std::size_t) (0.45 * rate)), 1e-5);
    EXPECT_GT(tavreltest::rms(left, (std::size_t) (1.5 * rate), (std::size_t) (2.5 * rate)), 0.01);
    // Layer 2's second oscillator sits 5 cents flat of layer 1's 220 Hz and
    // the chorus sways both: within 2 Hz, a semitone being 12 Hz away.
    EXPECT_NEAR(tavreltest::strongestHz(left, rate, (std::size_t) (1.5 * rate), (std::size_t) rate, 150, 300), 220.0, 2.0);

    const auto bad = runPadRender({ "--source", "pad:synth:16", "--midi", midi.getFullPathName(), "--out",
                                    wavFile.getFullPathName() });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.output.contains("pad:synth precisa de um programa de 0 a 15")) << bad.output;
}
