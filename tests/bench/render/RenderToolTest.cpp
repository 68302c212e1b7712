// tavrel-render as users run it: a real child process given a MIDI file written
// here, rendering through the organ, a SoundFont from Debian (TimGM6mb) or a
// folder of samples; the WAV it writes is measured. Bad arguments give a clear
// error and a non-zero exit.
#include "RenderToolSupport.h"
#include "engine/sources/SampleFiles.h"
#include "support/SignalMeasures.h"
#include "tests/pads/continuous/PadTestFolder.h"
#include "support/TestEnv.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

using namespace rendertooltest;

class RenderTool : public ::testing::Test
{
protected:
    tavreltest::TempDir dir;
    juce::File midi = dir.file().getChildFile("in.mid"), out = dir.file().getChildFile("out.wav");
};
} // namespace

TEST_F(RenderTool, TonewheelOrganPlaysA4At440Hz)
{
    writeMidi(midi, 69, 0.1, 1.6);
    for (const char* rate : { "48000", "44100" })
    {
        const auto r = runTool({ "--source", "organ:tonewheel", "--midi", midi.getFullPathName(), "--out", out.getFullPathName(),
                                 "--rate", rate, "--block", "128" });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto w = readWav(out);
        ASSERT_EQ(w.rate, juce::String(rate).getDoubleValue());
        // The whole MIDI file and two seconds of tail.
        EXPECT_NEAR((double) w.left.size() / w.rate, 3.6, 0.01);
        // The 8' drawbar sounds the note's own pitch; the strongest partial is an A
        // (16', 8' or 4' lead the default registration, depending on the rotary).
        EXPECT_NEAR(strongestHz(w.left, w.rate, 0.5, 0.5, 300, 600), 440.0, 3.0) << rate;
        const double octave = std::log2(strongestHz(w.left, w.rate, 0.5, 0.5, 100, 1200) / 220.0);
        EXPECT_NEAR(octave, std::round(octave), 0.02) << rate;
        EXPECT_GT(tavreltest::rms(w.left, (std::size_t) (0.5 * w.rate), (std::size_t) (1.3 * w.rate)), 1e-3);
    }
}

TEST_F(RenderTool, TransistorOrganSoundsWhileTheKeyIsHeld)
{
    writeMidi(midi, 69, 0.1, 1.1);
    const auto r = runTool({ "--source", "organ:transistor", "--midi", midi.getFullPathName(), "--out", out.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto w = readWav(out);
    ASSERT_EQ(w.rate, 48000.0);
    EXPECT_EQ(tavreltest::rms(w.left, 0, 4000), 0.0);
    EXPECT_GT(tavreltest::rms(w.left, 24000, 48000), 1e-3);
    const double hz = strongestHz(w.left, w.rate, 0.4, 0.6, 100, 2000);
    const double octave = std::log2(hz / 220.0);
    EXPECT_NEAR(octave, std::round(octave), 0.02) << hz; // an A: a footage of A4
    EXPECT_LT(tavreltest::rms(w.left, (std::size_t) (2.0 * w.rate)), 1e-4);  // released
}

TEST_F(RenderTool, SoundFontFromDebianSoundsAtTheNotesPitch)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    writeMidi(midi, 69, 0.1, 1.1);
    const auto r = runTool({ "--source", "sf2:" + timGm.getFullPathName() + ":0", "--midi", midi.getFullPathName(), "--out",
                             out.getFullPathName(), "--block", "256" });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto w = readWav(out);
    EXPECT_GT(tavreltest::rms(w.left, 9600, 48000), 1e-3);
    EXPECT_NEAR(strongestHz(w.left, w.rate, 0.3, 0.5, 100, 2000), 440.0, 3.0);
}

TEST_F(RenderTool, TimbreFolderPlaysItsSample)
{
    const auto folder = dir.file().getChildFile("Sine");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(tavreltest::writeSampleFile(folder.getChildFile("Sine-A3-V127-1.wav"),
                                            tavreltest::sineBuffer(1, 96000, 48000.0, 440.0, 0.5f), 48000.0));
    writeMidi(midi, 69, 0.1, 1.1);
    const auto r = runTool({ "--source", "timbre:" + folder.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                             out.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto w = readWav(out);
    EXPECT_GT(tavreltest::rms(w.left, 9600, 48000), 1e-3);
    EXPECT_NEAR(tavreltest::zeroCrossingHz(w.left, 48000.0, 14400), 440.0, 1.0);
}

TEST_F(RenderTool, BadArgumentsGiveAClearErrorAndNonZeroExit)
{
    writeMidi(midi, 60, 0.0, 0.5);
    const auto m = midi.getFullPathName(), o = out.getFullPathName();
    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] = {
        { {}, "--source" },
        { { "--source", "organ:tonewheel", "--midi", m }, "--out" },
        { { "--source", "piano", "--midi", m, "--out", o }, "piano" },
        { { "--source", "organ:accordion", "--midi", m, "--out", o }, "accordion" },
        { { "--source", "sf2:/nowhere/bank.sf2:0", "--midi", m, "--out", o }, "/nowhere/bank.sf2" },
        { { "--source", "sf2:" + timGm.getFullPathName(), "--midi", m, "--out", o }, "PRESET" },
        { { "--source", "timbre:/nowhere/folder", "--midi", m, "--out", o }, "/nowhere/folder" },
        { { "--source", "organ:tonewheel", "--midi", "/nowhere/in.mid", "--out", o }, "/nowhere/in.mid" },
        { { "--source", "organ:tonewheel", "--midi", m, "--out", "/nowhere/out.wav" }, "/nowhere" },
        { { "--source", "organ:tonewheel", "--midi", m, "--out", o, "--rate", "abc" }, "--rate" },
        { { "--source", "organ:tonewheel", "--midi", m, "--out", o, "--block", "0" }, "--block" },
        { { "--source", "organ:tonewheel", "--midi", m, "--out", o, "--speed", "2" }, "--speed" },
        { { "--source", "organ:tonewheel", "--midi", dir.file().getChildFile("none").getFullPathName(), "--out", o }, "none" },
    };
    // Not a MIDI file at all.
    const auto text = dir.file().getChildFile("text.mid");
    ASSERT_TRUE(text.replaceWithText("not midi"));
    for (const auto& c : cases)
    {
        const auto r = runTool(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args.joinIntoString(" ");
        EXPECT_TRUE(r.output.contains("tavrel-render:") && r.output.contains(c.says)) << r.output;
        EXPECT_FALSE(out.exists());
    }
    const auto r = runTool({ "--source", "organ:tonewheel", "--midi", text.getFullPathName(), "--out", o });
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("MIDI")) << r.output;
}

// The organ families the tool adds, each as the user asks for it: A4 held from
// 0.1 to 1.6 s sounds an A (the pipe family's principal chorus and the compact
// organ's 16', 5 1/3' and 8' drawbars all hold A partials; the strongest is a
// footage of A4), silence before the key, and the key's release ends it.
TEST_F(RenderTool, PipeWorshipAndCompactOrgansPlayA4)
{
    writeMidi(midi, 69, 0.1, 1.6);
    for (const char* source : { "organ:pipe", "organ:worship", "organ:compact" })
    {
        const auto r = runTool({ "--source", source, "--midi", midi.getFullPathName(), "--out", out.getFullPathName() });
        ASSERT_EQ(r.exitCode, 0) << source << r.output;
        const auto w = readWav(out);
        ASSERT_EQ(w.rate, 48000.0) << source;
        EXPECT_NEAR((double) w.left.size() / w.rate, 3.6, 0.01) << source;
        EXPECT_EQ(tavreltest::rms(w.left, 0, 4000), 0.0) << source;
        EXPECT_GT(tavreltest::rms(w.left, (std::size_t) (0.5 * w.rate), (std::size_t) (1.3 * w.rate)), 1e-3) << source;
        const double hz = strongestHz(w.left, w.rate, 0.6, 0.6, 100, 2000);
        const double octave = std::log2(hz / 220.0);
        EXPECT_NEAR(octave, std::round(octave), 0.02) << source << " " << hz;
    }
}

TEST_F(RenderTool, ContinuousPadPlaysTheHeldNotesKeyAndFadesAfterRelease)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    const auto pads = dir.file().getChildFile("My Pads");
    ASSERT_TRUE(padtest::makePadFolder(pads, 6.0));
    writeMidi(midi, 61, 0.1, 3.0); // C#: C's sample a semitone higher
    const auto r = runTool({ "--source", "pad:continuous:" + pads.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                             out.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto w = readWav(out);
    EXPECT_NEAR((double) w.left.size() / w.rate, 5.0, 0.01);
    EXPECT_NEAR(strongestHz(w.left, w.rate, 2.0, 0.5, 150, 600), padtest::hzOfNote(61), 0.5);
    EXPECT_GT(tavreltest::rms(w.left, (std::size_t) (2.0 * w.rate), (std::size_t) (2.9 * w.rate)), 0.2);
    EXPECT_LT(tavreltest::rms(w.left, (std::size_t) (4.75 * w.rate)), 1e-5) << "off 1.6 s after the release";

    const auto missing = runTool({ "--source", "pad:continuous:" + dir.file().getFullPathName(), "--midi", midi.getFullPathName(),
                                   "--out", out.getFullPathName() });
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.output.contains("pad_A.wav")) << missing.output;
}

// --help (or -h) prints the usage on standard output and succeeds; a render
// leaves standard output to scripts: the engine's log lines go to standard error.
TEST_F(RenderTool, HelpPrintsTheUsageAndLogLinesStayOnStandardError)
{
    for (const char* flag : { "--help", "-h" })
    {
        const auto help = runToolStream({ flag }, juce::ChildProcess::wantStdOut);
        EXPECT_EQ(help.exitCode, 0) << flag;
        EXPECT_TRUE(help.output.startsWith("uso: tavrel-render --source FONTE")) << help.output;
        EXPECT_TRUE(help.output.contains("nord:ARQUIVO")) << help.output;
        // The level is the engine's, louder than FluidSynth's default: said so.
        EXPECT_TRUE(help.output.contains("ganho global de 0 dB")) << help.output;
        EXPECT_FALSE(help.output.contains("falta")) << help.output;
        EXPECT_TRUE(runToolStream({ flag }, juce::ChildProcess::wantStdErr).output.isEmpty()) << flag;
    }

    writeMidi(midi, 69, 0.1, 0.3);
    const juce::StringArray args { "--source", "organ:tonewheel",    "--midi", midi.getFullPathName(),
                                   "--out",    out.getFullPathName() };
    const auto stdOut = runToolStream(args, juce::ChildProcess::wantStdOut);
    ASSERT_EQ(stdOut.exitCode, 0);
    EXPECT_TRUE(stdOut.output.isEmpty()) << stdOut.output;
    const auto stdErr = runToolStream(args, juce::ChildProcess::wantStdErr);
    ASSERT_EQ(stdErr.exitCode, 0);
    EXPECT_TRUE(stdErr.output.contains("NORD_MULTI ajudantes=")) << stdErr.output;
}

// The tool starts with only the shared libraries a render calls: no HTTPS
// (libcurl and what stands behind it), signatures, video (FFmpeg) or JACK
// library, which the engine's static libraries carry on their link line for
// the program's other duties. Mapping and relocating those at every start was
// most of a short render's cost. The system loader's own list is read (ldd).
TEST_F(RenderTool, StartsWithOnlyTheLibrariesARenderCalls)
{
    juce::ChildProcess ldd;
    ASSERT_TRUE(ldd.start(juce::StringArray { "/usr/bin/ldd", TAVREL_RENDER_TOOL }));
    const auto libraries = ldd.readAllProcessOutput();
    ldd.waitForProcessToFinish(30000);
    ASSERT_TRUE(libraries.contains("libstdc++")) << libraries;
    for (const char* absent : { "libcurl", "libssl", "libcrypto", "libavcodec", "libavformat", "libswscale", "libjack" })
        EXPECT_FALSE(libraries.contains(absent)) << absent << "\n" << libraries;
}

