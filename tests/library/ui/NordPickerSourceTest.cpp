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
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.nordSoundsListed(); }, 10000));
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
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.nordSoundsListed(); }, 10000));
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
        EXPECT_EQ(engine.getTimbreAudition().state().status.load(), TimbreAudition::ready);
        EXPECT_GT(engine.getTimbreAudition().state().buffer.getNumSamples(), 0);

        picker->activateRow(row);
        tavreltest::pumpFor(50);
        EXPECT_EQ(host.getOpenPicker(), nullptr) << "the picker closes after the choice";
        // The chosen file is read through off the window before it loads.
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.nordLayers().layer(4) != nullptr; }, 5000));
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(4), bundle.getFullPathName());
        EXPECT_EQ(engine.channelSources().getChannelNordSubpath(4), "Piano/Upright B.npno");
        EXPECT_EQ(host.currentIdFor(4), id);
        EXPECT_GT(tavreltest::rms(nordsound::play(engine, 60, 0.3), 2400, 14400), 1e-3);
    }
    engine.releaseResources();
}

// Library timbres in the list: grouped by library in the order the libraries
// first appear, by category inside each; organ sounds are left to the organ
// engine, and piano-like sounds to the stage-keyboard pianos while piano files
// are present; a library whose every timbre is left out gets no group.
TEST(NordPickerSource, LibraryTimbresStepAsideForTheOrganEngineAndTheStagePianos)
{
    auto timbre = [](const char* name, const char* category, const char* library) {
        TimbreEntry t;
        t.name = name;
        t.category = category;
        t.path = library;
        return t;
    };
    const std::vector<TimbreEntry> list { timbre("Warm Strings", "STRINGS", "Live"),
                                          timbre("B3 Organ", "", "Organs Only"),
                                          timbre("Concert Grand", "PIANOS", "Live"), timbre("Soft Pad", "PADS", ""),
                                          timbre("Gospel Organ", "ORGAOS", "Live") };
    auto rows = [](const std::vector<TimbrePickerEntry>& entries) {
        juce::StringArray out;
        for (const auto& e : entries)
            out.add(juce::String(e.id) + " " + e.name + " / " + e.source + " / " + e.categoryKey);
        return out.joinIntoString("\n");
    };
    EXPECT_EQ(rows(TimbrePickerHost::libraryEntriesFor(list, false)), "4 Concert Grand / LIVE / PIANOS\n"
                                                                      "2 Warm Strings / LIVE / STRINGS\n"
                                                                      "5 Soft Pad / BIBLIOTECA / PADS");
    EXPECT_EQ(rows(TimbrePickerHost::libraryEntriesFor(list, true)), "2 Warm Strings / LIVE / STRINGS\n"
                                                                     "5 Soft Pad / BIBLIOTECA / PADS");
    EXPECT_FALSE(TimbrePickerHost::isListedTimbre(list[1], false));
    EXPECT_TRUE(TimbrePickerHost::isListedTimbre(list[2], false));
    EXPECT_FALSE(TimbrePickerHost::isListedTimbre(list[2], true));
}

// A piano file copied into a sub-folder of the stage-keyboard folder while the
// program runs is offered the next time the picker opens, without a restart.
TEST(NordPickerSource, AFileAddedWhileRunningIsOfferedAtTheNextOpening)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    writeSetBundle();
    // Copied an hour ago: a write of the program's own into these folders
    // moves their time to now, whatever the clock's resolution.
    const auto earlier = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    for (const auto& f : { NordProgramMemory::nordFolder(), NordProgramMemory::nordFolder().getChildFile("Backup") })
        ASSERT_TRUE(f.setLastModificationTime(earlier));
    TimbresProcessor engine;
    pickertest::Window window;
    TimbrePickerHost host(engine, window.content);
    auto named = [&](const juce::String& name) {
        for (const auto& e : host.buildEntries())
            if (e.name == name)
                return true;
        return false;
    };
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.nordSoundsListed(); }, 10000));
    ASSERT_TRUE(named("Upright B"));
    // Nothing was copied since: the program's own files are no change.
    EXPECT_FALSE(host.getNordSounds().foldersChanged());
    host.openTimbrePicker(2);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.nordSoundsListed(); }, 10000));
    host.closeTimbrePicker();
    EXPECT_FALSE(named("Late Grand"));

    // A later copy: the folder's time moves on (set here, as a second copy
    // within the same clock tick could leave it).
    const auto folder = NordProgramMemory::nordFolder().getChildFile("Piano/Late");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ASSERT_TRUE(nordsound::write(folder.getChildFile("Late Grand.npno"),
                                 nordsound::pianoBytes(nordsound::kGrandId + 7, "Late Grand")));
    folder.getParentDirectory().setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    EXPECT_TRUE(host.getNordSounds().foldersChanged());
    host.openTimbrePicker(2);
    // The open picker gets the file once the folders have been read.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return named("Late Grand"); }, 10000));
    ASSERT_NE(host.getOpenPicker(), nullptr);
    EXPECT_GE(pickertest::rowTitled(*host.getOpenPicker(), "Late Grand"), 0);
    EXPECT_FALSE(host.getNordSounds().foldersChanged());
    host.closeTimbrePicker();
}
