// tavrel-render's nord:FILE source as users run it: a real child process plays
// a stage-keyboard program file whose piano lies beside it in the same folder.
// The piano holds one sampled key, a sine at C4 that every key plays
// transposed, so a held A4 must sound at 440 Hz.
#include "RenderToolSupport.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/NsmpTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "support/TestEnv.h"

using namespace rendertooltest;

namespace
{
constexpr std::uint32_t kNordToolPianoId = 0x51E6;

void writeNordToolPiano(const juce::File& file)
{
    const auto bytes = nordtest::sineKeyPianoFile(kNordToolPianoId, 1500.0, 2.5);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

// A program with piano A in panel A naming that piano, over the whole
// keyboard, its effects off; the piano section switched on or off.
void writeNordToolProgram(const juce::File& file, bool pianoOn)
{
    nordtest::ProgramFile f;
    f.set(0, 277, 1, pianoOn ? 1 : 0);                 // the piano section of panel A
    f.set(9, 2, 1, 1).set(9, 6, 7, 127);               // piano A on panel A, full level
    f.set(10, 0, 4, 5);                                // the whole keyboard
    f.set(10, 20, 32, kNordToolPianoId);               // its piano file
    f.set(12, 0, 1, 0);                                // its effects off
    const auto bytes = f.bytes();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}
// A program rendered by the tool as users run it, with a key held from 0.5 s:
// it must render at least 3 s and stay silent before the key.
Wav renderNordToolProgram(const juce::File& program, const juce::File& midi, const juce::File& out)
{
    const auto r = runTool({ "--source", "nord:" + program.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                             out.getFullPathName() });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (r.exitCode != 0)
        return {};
    auto wav = readWav(out);
    EXPECT_GE(wav.left.size(), (std::size_t) (3.0 * wav.rate));
    EXPECT_LT(tavreltest::rms(wav.left, 0, (std::size_t) (0.45 * wav.rate)), 1e-6) << "silent before the key";
    return wav;
}
} // namespace

TEST(NordProgramRenderTool, ProgramPianoPlaysAHeldA4AtItsPitch)
{
    tavreltest::TempDir dir, home;
    tavreltest::ScopedEnv homeEnv("HOME", home.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName());
    const auto folder = dir / "Programs";
    ASSERT_TRUE(folder.createDirectory());
    writeNordToolPiano(folder.getChildFile("Sine Grand.npno"));
    const auto midi = dir.file().getChildFile("a4.mid");
    writeMidi(midi, 69, 0.5, 1.5); // A4 from 0.5 s to 1.5 s

    const auto on = folder.getChildFile("Grand On.ns4p");
    writeNordToolProgram(on, true);
    const auto onWav = dir.file().getChildFile("on.wav");
    const auto r = runTool({ "--source", "nord:" + on.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                             onWav.getFullPathName() });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto wav = readWav(onWav);
    ASSERT_EQ(wav.rate, 48000.0);
    ASSERT_GE(wav.left.size(), (std::size_t) (3.0 * wav.rate));
    EXPECT_LT(tavreltest::rms(wav.left, 0, (std::size_t) (0.45 * wav.rate)), 1e-6) << "silent before the key";
    EXPECT_GT(tavreltest::rms(wav.left, (std::size_t) (0.7 * wav.rate), (std::size_t) (1.2 * wav.rate)), 1e-3);
    EXPECT_NEAR(strongestHz(wav.left, wav.rate, 0.6, 0.8, 300, 600), 440.0, 1.0);

    // The same program with its piano layer switched off plays nothing.
    const auto off = folder.getChildFile("Grand Off.ns4p");
    writeNordToolProgram(off, false);
    const auto offWav = dir.file().getChildFile("off.wav");
    const auto q = runTool({ "--source", "nord:" + off.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                             offWav.getFullPathName() });
    ASSERT_EQ(q.exitCode, 0) << q.output;
    const auto quiet = readWav(offWav);
    ASSERT_GE(quiet.left.size(), (std::size_t) (3.0 * quiet.rate));
    EXPECT_LT(tavreltest::rms(quiet.left, 0, quiet.left.size()), 1e-6);

    // A program whose piano the library does not have cannot play, and says so.
    const auto lone = dir.file().getChildFile("Elsewhere/Grand On.ns4p");
    ASSERT_TRUE(lone.getParentDirectory().createDirectory());
    writeNordToolProgram(lone, true);
    const auto bad = runTool({ "--source", "nord:" + lone.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                               dir.file().getChildFile("x.wav").getFullPathName() });
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.output.contains("nenhuma camada do programa pode tocar")) << bad.output;
    const auto missing = runTool({ "--source", "nord:" + dir.file().getChildFile("none.ns4p").getFullPathName(), "--midi",
                                   midi.getFullPathName(), "--out", dir.file().getChildFile("y.wav").getFullPathName() });
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.output.contains("programa nao encontrado")) << missing.output;
}

// A program whose one layer is a synth layer with the analog saw: the held A4
// sounds at 440 Hz with the saw's second harmonic beside it.
TEST(NordProgramRenderTool, SynthLayerSawPlaysAHeldA4AtItsPitch)
{
    tavreltest::TempDir dir, home;
    tavreltest::ScopedEnv homeEnv("HOME", home.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName());
    nordtest::ProgramFile f;
    f.set(0, 278, 1, 1);                                     // the synth section of panel A
    f.set(14, 4, 1, 1).set(14, 10, 7, 100);                  // synth A on panel A, its level
    f.set(15, 0, 1, 1).set(15, 50, 4, 5);                    // an oscillator, the whole keyboard
    f.set(18, 0, 4, 0).set(18, 4, 6, 0).set(18, 10, 7, 2);   // analog, the first group, its saw
    f.set(18, 194, 7, 127);                                  // the amplifier holds while the key is down
    f.set(21, 0, 1, 0);                                      // its effects off
    const auto program = dir.file().getChildFile("Saw.ns4p");
    const auto bytes = f.bytes();
    ASSERT_TRUE(program.replaceWithData(bytes.data(), bytes.size()));
    const auto midi = dir.file().getChildFile("a4.mid");
    writeMidi(midi, 69, 0.5, 1.5);

    const auto wav = renderNordToolProgram(program, midi, dir.file().getChildFile("saw.wav"));
    ASSERT_GE(wav.left.size(), (std::size_t) (3.0 * wav.rate));
    EXPECT_GT(tavreltest::rms(wav.left, (std::size_t) (0.7 * wav.rate), (std::size_t) (1.2 * wav.rate)), 1e-3);
    EXPECT_NEAR(strongestHz(wav.left, wav.rate, 0.6, 0.8, 300, 600), 440.0, 1.0);
    EXPECT_NEAR(strongestHz(wav.left, wav.rate, 0.6, 0.8, 700, 1100), 880.0, 2.0);
    EXPECT_LT(tavreltest::rms(wav.left, (std::size_t) (2.8 * wav.rate), (std::size_t) (3.0 * wav.rate)), 1e-4)
        << "the note ends after its release";
}

// A program whose one layer is a synth layer on the sample oscillator, naming a
// sample file that lies beside the program: a 441 Hz sine rooted at A4 that
// loops its last tenth of a second. A held A5 sounds at 882 Hz for as long as
// the key is down; without the file the program cannot play and says which
// sample is missing.
TEST(NordProgramRenderTool, SampleOscillatorLayerPlaysItsSampleFileAtPitch)
{
    tavreltest::TempDir dir, home;
    tavreltest::ScopedEnv homeEnv("HOME", home.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName());
    nordtest::SineSampleSpec sine;
    sine.loopFrom = 39700;
    const auto folder = dir / "Programs";
    ASSERT_TRUE(folder.createDirectory());
    const auto program = folder.getChildFile("Sine Pad.ns4p");
    const auto bytes = nordtest::sampleSynthProgram(sine.libraryId).bytes();
    ASSERT_TRUE(program.replaceWithData(bytes.data(), bytes.size()));
    const auto midi = dir.file().getChildFile("a5.mid");
    writeMidi(midi, 81, 0.5, 2.0);

    // Missing: the sample file is not there yet.
    const auto bad = runTool({ "--source", "nord:" + program.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                               dir.file().getChildFile("x.wav").getFullPathName() });
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.output.contains("nenhuma camada do programa pode tocar")) << bad.output;
    EXPECT_TRUE(bad.output.contains(juce::String::fromUTF8("Amostra do sintetizador não encontrada na biblioteca")))
        << bad.output;

    const auto sample = nordtest::sineSampleFile(sine);
    ASSERT_TRUE(folder.getChildFile("Sine Pad.nsmp4").replaceWithData(sample.data(), sample.size()));
    const auto wav = renderNordToolProgram(program, midi, dir.file().getChildFile("sine.wav"));
    ASSERT_GE(wav.left.size(), (std::size_t) (3.4 * wav.rate));
    EXPECT_NEAR(strongestHz(wav.left, wav.rate, 0.6, 0.8, 600, 1200), 882.0, 1.0);
    // The sample's own second at A5 ends after half a second: its loop holds the note.
    EXPECT_GT(tavreltest::rms(wav.left, (std::size_t) (1.5 * wav.rate), (std::size_t) (1.9 * wav.rate)), 1e-3);
    EXPECT_NEAR(strongestHz(wav.left, wav.rate, 1.5, 0.4, 600, 1200), 882.0, 1.0);
    EXPECT_LT(tavreltest::rms(wav.left, (std::size_t) (3.3 * wav.rate), (std::size_t) (3.5 * wav.rate)), 1e-4)
        << "the note ends after its release";
}

// nord:FILE#SUBPATH takes a bundle entry, written with backslashes as the
// keyboard stores it, and one layer of it: the piano inside the bundle plays
// the held A4 at 440 Hz at the rate asked for.
TEST(NordProgramRenderTool, BundleEntryAndLayerSelectorPlayAtEveryRate)
{
    tavreltest::TempDir dir, home;
    tavreltest::ScopedEnv homeEnv("HOME", home.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName());
    const auto piano = nordtest::sineKeyPianoFile(kNordToolPianoId, 1500.0, 2.5);
    nordtest::ProgramFile f;
    f.set(0, 277, 1, 1).set(9, 2, 1, 1).set(9, 6, 7, 127).set(10, 0, 4, 5).set(10, 20, 32, kNordToolPianoId);
    const auto program = f.bytes();
    const auto bundle = dir.file().getChildFile("Backup.ns4b");
    {
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(piano.data(), piano.size(), true), 9, "Piano\\Sine Grand.npno",
                         juce::Time::getCurrentTime());
        builder.addEntry(new juce::MemoryInputStream(program.data(), program.size(), true), 9,
                         "Program\\Bank A\\Song.ns4p", juce::Time::getCurrentTime());
        juce::FileOutputStream out(bundle);
        ASSERT_TRUE(out.openedOk() && builder.writeToStream(out, nullptr));
    }
    const auto midi = dir.file().getChildFile("a4.mid");
    writeMidi(midi, 69, 0.5, 1.5);
    for (const char* rate : { "48000", "44100" })
    {
        const auto out = dir.file().getChildFile(juce::String("bundle-") + rate + ".wav");
        const auto r = runTool({ "--source", "nord:" + bundle.getFullPathName() + "#Program\\Bank A\\Song.ns4p#PIANO=0",
                                 "--midi", midi.getFullPathName(), "--out", out.getFullPathName(), "--rate", rate });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto wav = readWav(out);
        ASSERT_EQ(wav.rate, juce::String(rate).getDoubleValue());
        EXPECT_LT(tavreltest::rms(wav.left, 0, (std::size_t)(0.45 * wav.rate)), 1e-6) << "silent before the key";
        EXPECT_NEAR(strongestHz(wav.left, wav.rate, 0.6, 0.8, 300, 600), 440.0, 1.0) << rate;
    }
    // A layer the program does not have is refused with the reason.
    const auto bad =
        runTool({ "--source", "nord:" + bundle.getFullPathName() + "#Program/Bank A/Song.ns4p#PIANO=4", "--midi",
                  midi.getFullPathName(), "--out", dir.file().getChildFile("x.wav").getFullPathName() });
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.output.contains(juce::String::fromUTF8("n\xc3\xa3o tem a camada de piano 4"))) << bad.output;
}
