// A channel's stage-keyboard sound in the engine state: the file (relative to
// the stage-keyboard folder when it lies inside it) and the subpath are saved,
// and a restore loads the same layer again and plays it.
#include "NordSoundFiles.h"

#include "engine/sources/NordLayerKeys.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

using namespace nordsound;

namespace
{
// Decodes a saved state and returns the LAYER element whose index is the channel, or null when the
// data is not JUCE's binary XML or no element matches. A layer without an index reads as -1 and so
// matches no real channel. The element is copied because root, which owns it, is destroyed on
// return.
std::unique_ptr<juce::XmlElement> layerOf(const juce::MemoryBlock& state, int channel)
{
    auto root = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
    if (root == nullptr)
        return nullptr;
    for (auto* layer : root->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == channel)
            return std::make_unique<juce::XmlElement>(*layer);
    return nullptr;
}
} // namespace

TEST(NordLayerKeys, BundleEntryLayerSurvivesARestart)
{
    IsolatedHome isolated;
    const auto nordFolder = NordProgramMemory::nordFolder();
    // Stops the test before it writes anything if the stage-keyboard folder is not under the
    // isolated home, which would put the bundle among the user's own files.
    ASSERT_TRUE(nordFolder.isAChildOf(isolated.home.file()));
    const auto bundle = nordFolder.getChildFile("Backup/Set.ns4b");
    // Entries are stored with backslashes but addressed with forward slashes below. The program
    // refers to two pianos, and PIANO=1 counts from zero, so it selects the second one, Upright B.
    ASSERT_TRUE(writeBundle(bundle, { { "Piano\\Grand A.npno", pianoBytes(kGrandId, "Grand A") },
                                      { "Piano\\Upright B.npno", pianoBytes(kUprightId, "Upright B") },
                                      { "Program\\Song.ns4p", pianoProgram(kGrandId, kUprightId).bytes() } }));
    juce::MemoryBlock state;
    {
        // This engine is destroyed at the end of the block, leaving the state bytes as what the
        // restored engine has to work from.
        auto engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(48000.0, 256);
        ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(3, bundle, "Program/Song.ns4p#PIANO=1", true));
        // The settings are edited in a local copy and take effect through setSettings, which has
        // to come before getStateInformation for the new values to be saved.
        auto settings = engine->nordLayers().layer(3)->getSettings();
        settings.voicing = 2;
        settings.touch = 0;
        engine->nordLayers().layer(3)->setSettings(settings);
        engine->getStateInformation(state);
        engine->releaseResources();
    }
    const auto saved = layerOf(state, 3);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getIntAttribute("nordEngine"), 1);
    EXPECT_EQ(saved->getStringAttribute("nordPath"), "Backup/Set.ns4b") << "relative to the stage-keyboard folder";
    EXPECT_EQ(saved->getStringAttribute("nordSubpath"), "Program/Song.ns4p#PIANO=1");
    EXPECT_EQ(saved->getIntAttribute("nordVoicing"), 2);
    EXPECT_EQ(saved->getIntAttribute("nordTouch"), 0);

    auto restored = std::make_unique<TimbresProcessor>();
    restored->prepareToPlay(48000.0, 256);
    restored->setStateInformation(state.getData(), (int) state.getSize());
    // Nothing is pumped or waited for after setStateInformation, so the test requires the layer to
    // be in place as soon as that call returns.
    ASSERT_NE(restored->nordLayers().layer(3), nullptr);
    EXPECT_EQ(restored->getChannelSoundName(3), "Song - Upright B");
    // The running channel reports the absolute path although the state holds the relative one; the
    // conversion belongs to saving and restoring.
    EXPECT_EQ(restored->channelSources().getChannelSoundPath(3), bundle.getFullPathName());
    EXPECT_EQ(restored->channelSources().getChannelNordSubpath(3), "Program/Song.ns4p#PIANO=1");
    EXPECT_EQ(restored->nordLayers().layer(3)->getSettings().voicing, 2);
    EXPECT_EQ(restored->nordLayers().layer(3)->getSettings().touch, 0);
    EXPECT_FALSE(restored->channelSources().hasLoadFailed(3));
    // Measuring from sample 2400 skips the first 50 ms at 48 kHz. The level check shows that the
    // restored layer really sounds, which its name and settings alone would not.
    EXPECT_GT(tavreltest::rms(play(*restored, 60, 0.3), 2400, 14400), 1e-3);

    // Saved again, the same keys come back.
    juce::MemoryBlock again;
    // Saving from the restored engine catches a restore that leaves the absolute path or a
    // shortened subpath in the keys, which one round trip would miss.
    restored->getStateInformation(again);
    const auto second = layerOf(again, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getStringAttribute("nordPath"), "Backup/Set.ns4b");
    EXPECT_EQ(second->getStringAttribute("nordSubpath"), "Program/Song.ns4p#PIANO=1");
    restored->releaseResources();
}

// A saved file that is gone leaves the channel empty and named as failed,
// and the saved keys are kept for the next save.
TEST(NordLayerKeys, MissingFileIsKeptAndNamed)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "elsewhere/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    juce::MemoryBlock state;
    {
        TimbresProcessor engine;
        ASSERT_TRUE(engine.getNordSoundLoader().loadSoundFileIntoChannel(2, grand, {}, true));
        engine.getStateInformation(state);
    }
    // The piano lies outside the stage-keyboard folder, so its path is saved in full. The file is
    // deleted only after the save, so that the restore is the step that meets the missing file.
    ASSERT_EQ(layerOf(state, 2)->getStringAttribute("nordPath"), grand.getFullPathName());
    ASSERT_TRUE(grand.deleteFile());
    TimbresProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(restored.nordLayers().layer(2), nullptr);
    EXPECT_TRUE(restored.channelSources().hasLoadFailed(2));
    juce::MemoryBlock again;
    // Channel 2 has no layer at this point, so the path written here can only come from the keys
    // kept at restore. Taking it from the layer alone would lose the user's choice on the next
    // save.
    restored.getStateInformation(again);
    EXPECT_EQ(layerOf(again, 2)->getStringAttribute("nordPath"), grand.getFullPathName());
}

// A relative path resolves inside the stage-keyboard folder, and one that climbs out yields an
// empty File. Looking at the start of the path is not enough: in "Backup/../../x.ns4b" the first
// ".." only returns to the folder and the second leaves it.
TEST(NordLayerKeys, SavedPathsNeverClimbOutOfTheirFolder)
{
    IsolatedHome isolated;
    EXPECT_EQ(resolveSavedNordPath("../../etc/passwd"), juce::File());
    EXPECT_EQ(resolveSavedNordPath("Backup/../../x.ns4b"), juce::File());
    EXPECT_EQ(resolveSavedNordPath(""), juce::File());
    EXPECT_EQ(resolveSavedNordPath("Backup/Set.ns4b"), NordProgramMemory::nordFolder().getChildFile("Backup/Set.ns4b"));
    // A saved name beginning with "~" is a name in the folder, not a home folder.
    const auto nord = NordProgramMemory::nordFolder().getFullPathName();
    // The expected path is joined as text because juce::File treats a leading "~" as an absolute
    // path on POSIX systems, so getChildFile would expand it to a home folder.
    EXPECT_EQ(resolveSavedNordPath("~/Set.ns4b").getFullPathName(), nord + "/~/Set.ns4b");
    EXPECT_EQ(resolveSavedNordPath("~root/Set.ns4b").getFullPathName(), nord + "/~root/Set.ns4b");
}

// A program kept in a bundle inside a bundle: the channel records the outer
// file and the path through the nested bundle, a restart loads the same
// program with its piano (found inside the nested bundle) and plays it at the
// piano's pitch; the same path loads it directly, and one that runs through
// the nested bundle to nothing is refused with the entry named.
TEST(NordLayerKeys, ProgramOfABundleInsideABundleSurvivesARestart)
{
    IsolatedHome isolated;
    const auto inner = isolated.home / "made/Inner.ns4b";
    ASSERT_TRUE(writeBundle(inner, { { "Program\\Song.ns4p", pianoProgram(kGrandId).bytes() },
                                     { "Piano\\Inner Grand.npno", pianoBytes(kGrandId, "Inner Grand") } }));
    const auto outer = NordProgramMemory::nordFolder().getChildFile("Backup/Outer.ns4b");
    ASSERT_TRUE(writeBundle(outer, { { "Sets\\Inner.ns4b", readBytes(inner) } }));
    ASSERT_TRUE(inner.deleteFile()) << "only the outer file is left to find it by";
    // Read from left to right: the entry Sets/Inner.ns4b of the outer file, the entry
    // Program/Song.ns4p inside that bundle, then the first piano of the program.
    const juce::String subpath = "Sets/Inner.ns4b/Program/Song.ns4p#PIANO=0";

    juce::MemoryBlock state;
    {
        TimbresProcessor engine;
        engine.prepareToPlay(48000.0, 256);
        // Loaded without a subpath, so the loader has to find the program itself and record the
        // full path to it, which the check against subpath below confirms.
        ASSERT_TRUE(engine.getNordSoundLoader().loadSoundFileIntoChannel(3, outer, {}, true));
        EXPECT_EQ(engine.getChannelSoundName(3), "Song - Inner Grand");
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(3), outer.getFullPathName());
        EXPECT_EQ(engine.channelSources().getChannelNordSubpath(3), subpath);
        engine.getStateInformation(state);
        engine.releaseResources();
    }
    const auto saved = layerOf(state, 3);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStringAttribute("nordPath"), "Backup/Outer.ns4b");
    EXPECT_EQ(saved->getStringAttribute("nordSubpath"), subpath);

    TimbresProcessor restored;
    restored.prepareToPlay(48000.0, 256);
    restored.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_NE(restored.nordLayers().layer(3), nullptr);
    EXPECT_EQ(restored.getChannelSoundName(3), "Song - Inner Grand");
    EXPECT_EQ(restored.channelSources().getChannelNordSubpath(3), subpath);
    EXPECT_FALSE(restored.channelSources().hasLoadFailed(3)) << restored.channelSources().getLoadFailureText(3);
    const auto out = play(restored, 60, 0.5);
    EXPECT_GT(tavreltest::rms(out, 2400, 19200), 1e-3);
    // Key 60 is 440 * 2^(-9/12) = 261.63 Hz. The neighbouring semitones lie about 15 Hz away, so a
    // margin of 3 Hz still tells a wrong key or playback rate.
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.data(), 2400, 19200, 48000.0), 261.63, 3.0);
    restored.releaseResources();

    // A fresh engine with no restored state shows that the recorded subpath is enough by itself to
    // load the program.
    TimbresProcessor direct;
    direct.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(direct.getNordSoundLoader().loadSoundFileIntoChannel(5, outer, subpath, false));
    EXPECT_EQ(direct.getChannelSoundName(5), "Song - Inner Grand");
    juce::String why;
    // The nested bundle exists but the last entry does not. Channel 6 has not been used before, so
    // the null layer below shows that the refused load left nothing behind.
    EXPECT_FALSE(direct.getNordSoundLoader().loadSoundFileIntoChannel(6, outer, "Sets/Inner.ns4b/Program/Gone.ns4p", false,
                                                                      &why));
    EXPECT_TRUE(why.contains("Sets/Inner.ns4b/Program/Gone.ns4p")) << why;
    EXPECT_EQ(direct.nordLayers().layer(6), nullptr);
    direct.releaseResources();
}
