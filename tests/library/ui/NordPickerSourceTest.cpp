// Stage-keyboard sounds in the timbre picker: the entries of a bundle in the
// user's stage-keyboard folder (stored with backslashes) listed as picker
// entries; choosing one loads it on the picker's channel with its file and
// entry path, the picker knows it as the channel's sound, and its preview
// renders offline.
#include "../../engine/sources/NordSoundFiles.h"
#include "PickerRig.h"

#include "PickerRows.h"
#include "nord/memory/NordProgramMemory.h"

namespace
{
using pickertest::rowTitled;

juce::File writeSetBundle()
{
    using namespace nordsound;
    const auto bundle = NordProgramMemory::nordFolder().getChildFile("Backup/Set.ns4b");
    EXPECT_TRUE(writeBundle(bundle, { { "Piano\\Grand A.npno", pianoBytes(kGrandId, "Grand A") },
                                      { "Piano\\Upright B.npno", pianoBytes(kUprightId, "Upright B") },
                                      { "Samp Lib\\Warm Pad.nsmp4", sampleBytes() },
                                      { "Program\\Bank A\\Song.ns4p", pianoProgram(kGrandId, kUprightId).bytes() },
                                      { "..\\Escape.ns4p", pianoProgram(kGrandId).bytes() } }));
    return bundle;
}
} // namespace

TEST(NordPickerSource, BundleSoundsAreListedWithTheirEntryPaths)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    const auto bundle = writeSetBundle();
    TimbresProcessor engine;
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    const auto& list = host.getNordSounds().list();
    juce::StringArray listed;
    for (const auto& e : list.otherEntries)
        if (!e.importAction)
            listed.add(e.name + " | " + list.files[(size_t) list.indexOf(e.id)].entryPath + " | " + e.categoryKey);
    // The sounds first in bundle order, then the programs; the entry that would
    // leave its bundle is not offered.
    EXPECT_EQ(listed.joinIntoString("\n"), "Grand A | Piano/Grand A.npno | PIANOS\n"
                                           "Upright B | Piano/Upright B.npno | PIANOS\n"
                                           "Warm Pad | Samp Lib/Warm Pad.nsmp4 | PADS\n"
                                           "Song | Program/Bank A/Song.ns4p | OUTROS");
    for (const auto& e : list.otherEntries)
        EXPECT_EQ(e.source, "NORD STAGE / LIBRARY");

    // The picker lists them under their section with the same ids.
    const auto entries = host.buildEntries();
    int upright = 0;
    for (const auto& e : entries)
        if (e.name == "Upright B")
            upright = e.id;
    EXPECT_EQ(upright, NordPickerSource::baseId + 1);
}

TEST(NordPickerSource, PickingABundlePianoLoadsItOnThePickersChannel)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    const auto bundle = writeSetBundle();
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    pickertest::Window window;
    {
        TimbrePickerHost host(engine, window.content);
        host.openTimbrePicker(4);
        auto* picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        const int row = rowTitled(*picker, "Upright B");
        ASSERT_GE(row, 0);
        // The preview renders the piano offline.
        const int id = picker->getModel().rows[(size_t) row].id;
        ASSERT_TRUE(picker->canAudition && picker->canAudition(id));
        picker->startAudition(id);
        ASSERT_TRUE(engine.getTimbreAudition().waitIdle(30000));
        EXPECT_EQ(engine.getAuditionState().status.load(), TimbreAudition::ready);
        EXPECT_GT(engine.getAuditionState().buffer.getNumSamples(), 0);

        picker->activateRow(row);
        tavreltest::pumpFor(50);
        EXPECT_EQ(host.getOpenPicker(), nullptr) << "the picker closes after the choice";
        ASSERT_NE(engine.getNordLayer(4), nullptr);
        EXPECT_EQ(engine.getChannelSoundPath(4), bundle.getFullPathName());
        EXPECT_EQ(engine.getChannelNordSubpath(4), "Piano/Upright B.npno");
        EXPECT_EQ(host.currentIdFor(4), id);
        EXPECT_GT(tavreltest::rms(nordsound::play(engine, 60, 0.3), 2400, 14400), 1e-3);
    }
    engine.releaseResources();
}
