// Stage-keyboard files as the continuous pad's source: a sample file plays its
// bank per letter, a program's synth layer plays its chord, bundles give their
// entries, and a failed load keeps the previous source. The files are written
// by the tests themselves; pitches are read from the pad's rendered output.
#include "pads/PadNordSource.h"
#include "../../nord/engine/BundleTestWriter.h"
#include "../../nord/engine/NsmpTestWriter.h"
#include "../../nord/engine/Stage4TestWriter.h"
#include "PadTestFolder.h"
#include "pads/PadLibrary.h"

#include <gtest/gtest.h>

using tavreldaw::nord::Stage4Program;

namespace
{
constexpr std::uint32_t kPadSampleId = 0x5A3E1;

// A looped 441 Hz sine rooted at A4.
std::vector<std::uint8_t> sineSample()
{
    nordtest::SineSampleSpec s;
    s.libraryId = kPadSampleId;
    s.frames = 44100;
    s.loopFrom = 22050;
    return nordtest::sineSampleFile(s);
}

class NordPadSource : public ::testing::Test
{
protected:
    // Every file goes into one folder, so a sample written here lies beside the program that
    // refers to it.
    juce::File file(const char* name) const { return (box.dir / "lib").getChildFile(name); }

    // Builds the key's letter on this thread and renders the pad past its fade-in.
    static tavreltest::Stereo playKey(PadProcessor& pad, int key)
    {
        padtest::PadPlayer player(pad);
        pad.setKey(key);
        pad.loadLetter(padlibrary::letterForKey(key));
        // The checks read a window from 1.7 s to 2.1 s: past the 1.6 s fade-in and still inside
        // these 2.2 s. A later or longer window needs a longer render.
        player.render(2.2);
        return player.out;
    }

    // As a fixture member the sandbox exists before a test body makes its PadProcessor and
    // outlives it.
    padtest::Sandbox box;
};

// Builds a program in memory without parsing a file: the synth section and the listed layers are
// on in panel A, and all else keeps its defaults, so the listed layers differ only in their index.
// An index must lie within layers, as nothing here checks it.
Stage4Program programWithSynthLayers(std::initializer_list<int> active)
{
    Stage4Program p;
    p.ok = true;
    p.synth.sectionOnPanelA = 1;
    for (const int i : active)
        p.synth.layers[(size_t) i].onPanelA = 1;
    return p;
}
} // namespace

TEST_F(NordPadSource, ASampleFileLoadsAndSoundsItsBankAtTheKeysLetter)
{
    const auto pad = file("Warm Pad.nsmp4");
    ASSERT_TRUE(nordtest::writeFileBytes(pad, sineSample()));
    PadProcessor processor;
    EXPECT_FALSE(processor.isLoaded());
    juce::String error;
    ASSERT_TRUE(processor.loadPad(pad, &error, {})) << error;
    EXPECT_TRUE(processor.isLoaded());
    EXPECT_TRUE(processor.getPadName().isNotEmpty());
    EXPECT_EQ(processor.getNordPadPath(), pad.getFullPathName());
    EXPECT_EQ(processor.getNordPadSubpath(), juce::String());
    NordSynthVoiceParameters unused;
    // getSynthPatch returns false for a plain sample, which is how these tests tell a sample pad
    // from a synth pad.
    EXPECT_FALSE(processor.getSynthPatch(unused));

    // Key A plays note 57: the A4-rooted 441 Hz sine an octave down.
    const auto out = playKey(processor, 9);
    const auto at = (std::size_t)(1.7 * 48000);
    // Checked before the pitch, because a near-silent render could still have a strongest
    // frequency.
    EXPECT_GT(tavreltest::rms(out.left, at, at + 9600), 1e-3);
    // Half of 441 Hz is 220.5 Hz. The tolerance of 0.4 rules out the tempered A3 at 220.0 Hz, so
    // the pitch must come from the sample itself.
    EXPECT_NEAR(tavreltest::strongestHz(out.left, 48000.0, at, 19200, 200.0, 240.0), 220.5, 0.4);
}

TEST_F(NordPadSource, AProgramsSynthLayerLoadsAsASynthPadAndSoundsItsChord)
{
    const auto program = file("Saw Pad.ns4p");
    ASSERT_TRUE(nordtest::writeFileBytes(program, nordtest::heldSawProgram().bytes()));
    PadProcessor processor;
    juce::String error;
    ASSERT_TRUE(processor.loadPad(program, &error, {})) << error;
    EXPECT_TRUE(processor.isLoaded());
    EXPECT_EQ(processor.getPadName(), "Saw Pad");
    NordSynthVoiceParameters patch;
    ASSERT_TRUE(processor.getSynthPatch(patch));
    // The patch read back is already fitted for pad use: these are the limits that adjustForPad is
    // tested for below, not simply what the program holds.
    EXPECT_EQ(patch.voiceMode, 0);
    EXPECT_EQ(patch.ampDecayInfinite, 1);
    EXPECT_FLOAT_EQ(patch.ampSustain, 1.0f);
    EXPECT_LE(patch.ampAttack, 0.45f);
    EXPECT_GE(patch.level, 0.55f);

    // Key A: the chord's lowest note is A2 (110 Hz), its fifth E4 sounds too.
    const auto out = playKey(processor, 9);
    const auto at = (std::size_t)(1.7 * 48000);
    EXPECT_GT(tavreltest::rms(out.left, at, at + 9600), 1e-3);
    // The search band stops at 120 Hz, so the chord's root at 220 Hz and the notes above it cannot
    // be taken for its lowest note.
    EXPECT_NEAR(tavreltest::strongestHz(out.left, 48000.0, at, 19200, 100.0, 120.0), padtest::hzOfNote(45), 0.4);
}

TEST_F(NordPadSource, ASynthLayersMissingSampleFallsBackToAnOscillatorAndAFoundOneIsKept)
{
    const auto program = file("Sampled.ns4p");
    ASSERT_TRUE(nordtest::writeFileBytes(program, nordtest::sampleSynthProgram(kPadSampleId).bytes()));
    PadProcessor processor;
    // No sample file has been written yet, so the id in the program finds nothing. The load still
    // succeeds, with the oscillator put in the sample's place.
    ASSERT_TRUE(processor.loadPad(program, nullptr, {}));
    NordSynthVoiceParameters patch;
    ASSERT_TRUE(processor.getSynthPatch(patch));
    EXPECT_EQ(patch.oscillatorKind, 1);
    EXPECT_EQ(patch.oscillatorWave, 3);

    // The same processor loads the unchanged program again once the sample is there, so the new
    // result shows that the sample is looked for again and the earlier fallback is not kept.
    ASSERT_TRUE(nordtest::writeFileBytes(file("The Sample.nsmp4"), sineSample()));
    ASSERT_TRUE(processor.loadPad(program, nullptr, {}));
    ASSERT_TRUE(processor.getSynthPatch(patch));
    EXPECT_EQ(patch.oscillatorKind, 0);
    // Key A: the sample's 441 Hz sine (rooted A4) sounds an octave down for
    // the chord's A3, not the oscillator's equal-tempered 220 Hz.
    const auto out = playKey(processor, 9);
    const auto at = (std::size_t)(1.7 * 48000);
    // The two possible sources lie only 0.5 Hz apart, so the tolerance has to stay well below that
    // to tell them apart.
    EXPECT_NEAR(tavreltest::strongestHz(out.left, 48000.0, at, 19200, 210.0, 230.0), 220.5, 0.2);
}

TEST(NordPadSynthLayer, TheLoudestActiveLayerOrTheNamedOneIsChosen)
{
    // Layers 0 and 2 score the same here, and the lower index wins the tie.
    auto equal = programWithSynthLayers({ 0, 2 });
    EXPECT_EQ(padsource::chooseSynthPadLayer(equal, {}), 0);
    // A named layer is limited to 0 to 2: 5 becomes 2 and -1 becomes 0.
    EXPECT_EQ(padsource::chooseSynthPadLayer(equal, "#SYNTH=5"), 2);
    EXPECT_EQ(padsource::chooseSynthPadLayer(equal, "#SYNTH=-1"), 0);
    // The name outranks the score and even the on state: layer 1 is off in this program and is
    // still chosen.
    EXPECT_EQ(padsource::chooseSynthPadLayer(equal, "Bank/Prog.ns4p#SYNTH=1"), 1);
    EXPECT_EQ(padsource::chooseSynthPadLayer(programWithSynthLayers({}), {}), 0);

    // The layer made worse is 0 in each case from here on, the one that would win a tie. A result
    // of 1 or 2 can therefore only come from its lower score; for mono that is 150 against 190.
    auto mono = programWithSynthLayers({ 0, 2 });
    mono.synth.layers[0].voiceMode = 1; // 100 + 25 + 15 + 10 against 140 + 25 + 15 + 10
    EXPECT_EQ(padsource::chooseSynthPadLayer(mono, {}), 2);
    auto shortDecay = programWithSynthLayers({ 0, 1 });
    shortDecay.synth.layers[0].ampEnvDecay = 89;
    EXPECT_EQ(padsource::chooseSynthPadLayer(shortDecay, {}), 1);
    auto silent = programWithSynthLayers({ 0, 1 });
    silent.synth.layers[0].level = 0;
    EXPECT_EQ(padsource::chooseSynthPadLayer(silent, {}), 1);
}

TEST(NordPadSynthLayer, APadHoldsPolyphonicallyWithinItsLimits)
{
    NordSynthVoiceParameters p;
    // Each value starts outside what a pad allows, so each expectation below shows one limit:
    // octave -2 rises to -1, attack 2.0 falls to 0.45, level 0.1 rises to 0.55. Decay, sustain and
    // voice mode are set to fixed values.
    p.octaveShift = -2;
    p.ampDecayInfinite = 0;
    p.ampSustain = 0.2f;
    p.ampAttack = 2.0f;
    p.filter.envAttack = 3.0f;
    p.voiceMode = 2;
    p.level = 0.1f;
    padsource::adjustForPad(p);
    EXPECT_EQ(p.octaveShift, -1);
    EXPECT_EQ(p.ampDecayInfinite, 1);
    EXPECT_FLOAT_EQ(p.ampSustain, 1.0f);
    EXPECT_FLOAT_EQ(p.ampAttack, 0.45f);
    EXPECT_FLOAT_EQ(p.filter.envAttack, 1.2f);
    EXPECT_EQ(p.voiceMode, 0);
    EXPECT_FLOAT_EQ(p.level, 0.55f);

    // The other side of the limits: octave 2 comes down to 1, while an attack below 0.45 and a
    // level above 0.55 pass through unchanged, since one has only a ceiling tested here and the
    // other only a floor.
    NordSynthVoiceParameters fast;
    fast.octaveShift = 2;
    fast.ampAttack = 0.1f;
    fast.level = 0.9f;
    padsource::adjustForPad(fast);
    EXPECT_EQ(fast.octaveShift, 1);
    EXPECT_FLOAT_EQ(fast.ampAttack, 0.1f);
    EXPECT_FLOAT_EQ(fast.level, 0.9f);
}

TEST(NordPadSynthLayer, AnUnnamedProgramIsNamedAfterItsEntryOrFile)
{
    Stage4Program p;
    // With no name in the program, the entry path comes before the bundle's file name. The layer
    // suffix, the folder and the extension are dropped, and a backslash separates folders as a
    // slash does.
    EXPECT_EQ(padsource::synthPadName(p, juce::File("/x/Bundle.ns4b"), "Programs\\Choir Pad.ns4p#SYNTH=2"),
              "Choir Pad");
    // A subpath holding only a layer suffix names no entry, so the file's own name is used.
    EXPECT_EQ(padsource::synthPadName(p, juce::File("/x/Soft Strings.ns4p"), "#SYNTH=1"), "Soft Strings");
    p.name = "Named";
    EXPECT_EQ(padsource::synthPadName(p, juce::File("/x/Soft Strings.ns4p"), {}), "Named");
}

TEST_F(NordPadSource, BundleEntriesLoadByTheirPathAndAMissingOneIsReported)
{
    const auto bundle = file("Pads.ns4b");
    // The program is stored ahead of the sample, so the load without an entry further down has to
    // pass over it to reach the first sample.
    ASSERT_TRUE(nordtest::writeBundle(bundle, { { "Programs/Saw Pad.ns4p", nordtest::heldSawProgram().bytes() },
                                                { "Samples/Warm.nsmp4", sineSample() } }));
    PadProcessor processor;
    juce::String error;
    ASSERT_TRUE(processor.loadPad(bundle, &error, "Samples/Warm.nsmp4")) << error;
    EXPECT_EQ(processor.getNordPadSubpath(), "Samples/Warm.nsmp4");
    NordSynthVoiceParameters patch;
    EXPECT_FALSE(processor.getSynthPatch(patch));

    // The subpath carries both the entry and the layer, and is kept word for word, so that the
    // same text can load the same pad again.
    ASSERT_TRUE(processor.loadPad(bundle, &error, "Programs/Saw Pad.ns4p#SYNTH=0")) << error;
    EXPECT_EQ(processor.getNordPadSubpath(), "Programs/Saw Pad.ns4p#SYNTH=0");
    EXPECT_TRUE(processor.getSynthPatch(patch));

    // Without an entry the bundle's first sample plays.
    ASSERT_TRUE(processor.loadPad(bundle, &error, {})) << error;
    EXPECT_FALSE(processor.getSynthPatch(patch)) << "a sample after a synth pad clears the synth patch";
    EXPECT_TRUE(processor.isLoaded());

    // Emptied so that the text checked next can only come from the failing load.
    error.clear();
    const int generation = processor.getGeneration();
    EXPECT_FALSE(processor.loadPad(bundle, &error, "Samples/None.nsmp4"));
    EXPECT_EQ(error, "Bundle entry not found: Samples/None.nsmp4");
    EXPECT_EQ(processor.getGeneration(), generation) << "a failed load keeps the previous source";
    EXPECT_TRUE(processor.isLoaded());

    error.clear();
    const auto missing = file("none.nsmp4");
    EXPECT_FALSE(processor.loadPad(missing, &error, {}));
    EXPECT_EQ(error, "File not found: " + missing.getFullPathName());

    // Unloading counts as a change of source: it clears name and path and raises the generation,
    // which the failed bundle load above left alone.
    processor.unloadPad();
    EXPECT_FALSE(processor.isLoaded());
    EXPECT_EQ(processor.getPadName(), juce::String());
    EXPECT_EQ(processor.getNordPadPath(), juce::String());
    EXPECT_GT(processor.getGeneration(), generation);
}

TEST_F(NordPadSource, ABundleWhoseFirstSampleDoesNotLoadPrefersItsSynthPresetToItsOtherSamples)
{
    // Synth A's blocks as a preset holds them: the held saw of the program above.
    auto preset = nordtest::ProgramFile::withBlocks({ 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 }, "ns4y");
    // Of the ten blocks only 0, 1, 4 and 7 are filled: the leading one and the first in each group
    // of three equal sizes. The rest stay as withBlocks made them.
    preset.set(0, 4, 1, 1).set(0, 10, 7, 100);
    preset.set(1, 0, 1, 1).set(1, 50, 4, 5);
    preset.set(4, 0, 4, 0).set(4, 4, 6, 0).set(4, 10, 7, 2).set(4, 194, 7, 127);
    preset.set(7, 0, 1, 0);
    // Sixty-four equal bytes under a sample's file name: the entry is found in the bundle but
    // cannot be loaded.
    const std::vector<std::uint8_t> broken(64, 0x5A);
    const auto bundle = file("Mixed.ns4b");
    // The broken sample is first both in the written order and by name, and the good one is last
    // in both, so the outcome does not depend on which order the loader follows.
    ASSERT_TRUE(nordtest::writeBundle(
        bundle, { { "A Broken.nsmp4", broken }, { "Lead.ns4y", preset.bytes() }, { "Z Good.nsmp4", sineSample() } }));
    PadProcessor processor;
    juce::String error;
    ASSERT_TRUE(processor.loadPad(bundle, &error, {})) << error;
    NordSynthVoiceParameters patch;
    EXPECT_TRUE(processor.getSynthPatch(patch));
    // The subpath names the entry that was picked although the caller gave none.
    EXPECT_EQ(processor.getNordPadSubpath(), "Lead.ns4y");
}

TEST_F(NordPadSource, ASavedSynthPadComesBackWithItsLayerOnRestore)
{
    // The file has to lie in this folder, because a restored path is accepted only inside the
    // library folders; the fixture's own file() folder is not used here.
    const auto program = padlibrary::nordFolder().getChildFile("Saw Pad.ns4p");
    ASSERT_TRUE(nordtest::writeFileBytes(program, nordtest::heldSawProgram().bytes()));
    juce::MemoryBlock state;
    {
        // The inner scope destroys the first processor before the second one is made, so the saved
        // block is all that links them.
        PadProcessor saved;
        ASSERT_TRUE(saved.loadPad(program, nullptr, "#SYNTH=0"));
        saved.getStateInformation(state);
    }
    PadProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    // Nothing is waited for here: setStateInformation must have finished loading the pad by the
    // time it returns.
    EXPECT_TRUE(restored.isLoaded());
    EXPECT_EQ(restored.getPadName(), "Saw Pad");
    EXPECT_EQ(restored.getNordPadSubpath(), "#SYNTH=0");
    NordSynthVoiceParameters patch;
    EXPECT_TRUE(restored.getSynthPatch(patch));
}
