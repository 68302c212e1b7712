// Stage-keyboard sounds in the timbre picker: the sounds of a bundle in the
// user's stage-keyboard folder (entries stored with backslashes, a program's
// layers on their own) listed as picker entries; choosing one loads it on the
// picker's channel with its file and subpath, the picker knows it as the
// channel's sound, and its preview renders offline.
#include "../../engine/sources/NordSoundFiles.h"
#include "PickerRig.h"

#include "PickerRows.h"
#include "engine/sources/NordSoundList.h"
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

TEST(NordPickerSource, BundleSoundsAreListedWithTheirSubpaths)
{
    librarytest::Sandbox box;
    const auto bundle = writeSetBundle();
    const auto sounds = NordSoundList::soundsOfFile(bundle);
    juce::StringArray listed;
    for (const auto& s : sounds)
        listed.add(s.name + " | " + s.subpath);
    EXPECT_EQ(listed.joinIntoString("\n"),
              juce::String::fromUTF8("Grand A | Piano/Grand A.npno\n"
                                     "Upright B | Piano/Upright B.npno\n"
                                     "Warm Pad | Samp Lib/Warm Pad.nsmp4\n"
                                     "Song | Program/Bank A/Song.ns4p\n"
                                     "Song \xc2\xb7 Piano A | Program/Bank A/Song.ns4p#PIANO=0\n"
                                     "Song \xc2\xb7 Piano B | Program/Bank A/Song.ns4p#PIANO=1"))
        << "the entry that would leave its bundle is not offered";
    const auto scanned = NordSoundList::scan({ NordProgramMemory::nordFolder() }, 3, 100, 100);
    EXPECT_EQ(scanned.size(), sounds.size());

    const auto e = NordPickerSource::entryFor(sounds[1], NordPickerSource::baseId + 1);
    EXPECT_EQ(e.source, "NORD STAGE / LIBRARY");
    EXPECT_EQ(e.categoryKey, "PIANOS");
    EXPECT_TRUE(e.subtitle.contains("Set.ns4b")) << e.subtitle;
    EXPECT_EQ(NordPickerSource::entryFor(sounds[2], 0).categoryKey, "PADS");
}

TEST(NordPickerSource, PickingALayerLoadsItOnThePickersChannel)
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
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.getNordSounds().sounds().size() == 6; }, 20000));
        host.openTimbrePicker(4);
        auto* picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return rowTitled(*picker, "Song") >= 0; }, 20000));
        const auto layerB = juce::String::fromUTF8("Song \xc2\xb7 Piano B");
        const int row = rowTitled(*picker, layerB);
        ASSERT_GE(row, 0);
        // The preview renders the layer offline.
        const int id = picker->getModel().rows[(size_t) row].id;
        ASSERT_TRUE(picker->canAudition && picker->canAudition(id));
        picker->startAudition(id);
        ASSERT_TRUE(engine.getTimbreAudition().waitIdle(30000));
        EXPECT_EQ(engine.getAuditionState().status.load(), TimbreAudition::ready);
        EXPECT_EQ(engine.getAuditionState().buffer.getNumSamples(), 124800);

        picker->activateRow(row);
        tavreltest::pumpFor(50);
        EXPECT_EQ(host.getOpenPicker(), nullptr) << "the picker closes after the choice";
        ASSERT_NE(engine.getNordLayer(4), nullptr);
        EXPECT_EQ(engine.getChannelSoundPath(4), bundle.getFullPathName());
        EXPECT_EQ(engine.getChannelNordSubpath(4), "Program/Bank A/Song.ns4p#PIANO=1");
        EXPECT_EQ(engine.getChannelSoundName(4), "Song - Upright B");
        EXPECT_EQ(host.currentIdFor(4), id);
        EXPECT_GT(tavreltest::rms(nordsound::play(engine, 60, 0.3), 2400, 14400), 1e-3);
    }
    engine.releaseResources();
}
