#include "main/AudioHost.h"
#include "main/MainComponent.h"

#include "midi/MidiMapEngine.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The audio host keeps the MIDI maps on disk: a changed map is saved as a
// pair by the engine's update, and the next start reads it back.
namespace
{
class MidiMapFilesHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
        ::unsetenv("TAVRELDAW_QA_DATA_DIR");
    }
    std::unique_ptr<AudioHost> start()
    {
        auto host = std::make_unique<AudioHost>(true, nullptr);
        host->getDeviceManager().closeAudioDevice();
        return host;
    }
    static void bindSceneToNote(AudioHost& host, int note, int scene)
    {
        auto& state = host.getMidiMapEngine().getState();
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.noteMap[{ "midi:teclado", 1, note, false, "Teclado" }] = MidiAction::make(MidiAction::scene, scene);
            state.rebuildMappedNoteMask();
        }
        state.bumpNoteMap();
    }
    tavreltest::TempDir dir;
};
} // namespace

TEST_F(MidiMapFilesHost, ABindingIsSavedAsAPairAndBackAfterARestart)
{
    {
        auto host = start();
        ASSERT_NE(host->getMidiMapEngine().getPersistence(), nullptr);
        bindSceneToNote(*host, 36, 4);
        host->handleAsyncUpdate();
        EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").existsAsFile());
        EXPECT_TRUE(dir.file().getChildFile("midi-cc-map.xml.last-good").existsAsFile());
        EXPECT_TRUE(dir.file().getChildFile("midi-cc-map.xml.pair-transaction").existsAsFile());
        // A change made just before the end is flushed when the host goes away.
        bindSceneToNote(*host, 38, 5);
    }
    auto again = start();
    auto& state = again->getMidiMapEngine().getState();
    const juce::ScopedLock sl(state.mapDataLock);
    ASSERT_EQ(state.noteMap.size(), 2u);
    EXPECT_EQ(state.noteMap.begin()->second, MidiAction::make(MidiAction::scene, 4));
    EXPECT_EQ(std::next(state.noteMap.begin())->second, MidiAction::make(MidiAction::scene, 5));
}

TEST_F(MidiMapFilesHost, ClearTakesTwoClicksAndSaveAllWritesThePair)
{
    auto host = start();
    bindSceneToNote(*host, 36, 4);
    // (Safe mode writes no chain, so Salvar reports a failure as a whole.)
    host->getSaveAll().saveAll();
    EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
    auto* maps = host->getMidiMapEngine().getPersistence();
    maps->clearAllMidiMaps();
    EXPECT_EQ(host->getMidiMapEngine().getState().countMidiMappings(), 1);
    maps->clearAllMidiMaps();
    EXPECT_EQ(host->getMidiMapEngine().getState().countMidiMappings(), 0);
    host.reset();
    auto again = start();
    EXPECT_EQ(again->getMidiMapEngine().getState().countMidiMappings(), 0);
}

// The main window's call path: two clicks of the clear operation empty the
// maps it shows and their files.
TEST_F(MidiMapFilesHost, MainWindowClearTakesTwoClicks)
{
    MainComponent mc(true, nullptr);
    bindSceneToNote(mc.getAudioHost(), 36, 4);
    ASSERT_TRUE(mc.saveMidiMapPair());
    mc.clearAllMidiMaps();
    EXPECT_EQ(mc.getMidiMapEngine().getState().countMidiMappings(), 1);
    EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
    mc.clearAllMidiMaps();
    EXPECT_EQ(mc.getMidiMapEngine().getState().countMidiMappings(), 0);
    EXPECT_FALSE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
}
