// Sounds by name: the piano file score's worked examples, parking before the timbre
// list, missing names, and the starter sounds of a first run.
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"

#include "SampleFiles.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
bool pump(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}
} // namespace

TEST(SoundReloads, PianoScoreWorkedExamples)
{
    const PianoFileCandidate royal { juce::File("/p/royal.npno"), "Royal Grand", 5, 4 };
    const PianoFileCandidate white { juce::File("/p/white.npno"), "White Grand", 5, 2 };
    EXPECT_EQ(SoundReloads::scorePianoCandidate({}, royal), 950 + 48);
    EXPECT_EQ(SoundReloads::scorePianoCandidate({}, white), 1000 + 24);
    EXPECT_EQ(SoundReloads::findNordPianoFileForName({}, { royal, white }), white.file);

    const PianoFileCandidate exact { juce::File("/p/a.npno"), "Felt Intimate", 5, 0 };
    const PianoFileCandidate felt { juce::File("/p/b.npno"), "Felt Grand", 5, 0 };
    EXPECT_EQ(SoundReloads::scorePianoCandidate("Felt Intimate", exact) - SoundReloads::scorePianoCandidate("Felt Intimate", felt), 2000);
    EXPECT_EQ(SoundReloads::findNordPianoFileForName("x", {}), juce::File());
    // A family bonus: a Rhodes name on an electric piano file with tines.
    EXPECT_EQ(SoundReloads::scorePianoCandidate("Rhodes", { {}, "Amped Tines", 2, 1 }), 12 + 750 + 120);
}

TEST(SoundReloads, ParkedNamesLoadWhenTheListArrivesAndUnknownNamesGoMissing)
{
    juce::TemporaryFile tmp;
    const auto dir = tmp.getFile();
    dir.createDirectory();
    const auto f = dir.getChildFile("Airy Pad 60 127.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        r.scheduleChannelReload(3, "Airy Pad", "worship");
        r.scheduleChannelReload(4, "Nowhere", "pack");
        r.scheduleChannelReload(5, "__NORD_FACTORY_PIANO__", {});
        EXPECT_EQ(r.getParkedName(3), "Airy Pad");
        TimbreEntry e { "Airy Pad", { f.getFullPathName() }, "PADS", dir.getFullPathName(), "worship" };
        r.installTimbreList({ e });
        EXPECT_TRUE(r.getParkedName(3).isEmpty());
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(3), "Airy Pad");
        EXPECT_EQ(r.getMissingName(4), "Nowhere");
        EXPECT_EQ(r.getMissingPack(4), "pack");
        EXPECT_EQ(r.getMissingName(5), "__NORD_FACTORY_PIANO__");
    }
    dir.deleteRecursively();
}

TEST(SoundReloads, StarterSoundsOnAnEmptyEngine)
{
    juce::TemporaryFile tmp;
    const auto dir = tmp.getFile();
    dir.createDirectory();
    auto make = [&](const char* name) {
        const auto f = dir.getChildFile(name);
        EXPECT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
        return f.getFullPathName();
    };
    std::vector<TimbreEntry> list {
        { "Bright Piano", { make("Bright Piano 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Studio Grand", { make("Studio Grand 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Airy Pad", { make("Airy Pad 60 127.wav") }, "PADS", dir.getFullPathName(), {} },
        { "Warm Strings", { make("Warm Strings 60 127.wav") }, "STRINGS", dir.getFullPathName(), {} },
    };
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        r.requestStarterSounds();
        r.installTimbreList(list);
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(0), "Studio Grand");
        EXPECT_EQ(engine.getChannelSoundName(1), "Airy Pad");
        EXPECT_EQ(engine.getChannelSoundName(2), "Warm Strings");
        EXPECT_NEAR(engine.channelParameters(0).rvb->get(), 0.2f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(1).rvb->get(), 0.45f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(1).comp->get(), 0.12f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(2).rvb->get(), 0.28f, 1e-3);
        EXPECT_EQ(engine.globalParameters().rvbpreset->getIndex(), 1);

        // A second request on an engine that holds sounds changes nothing.
        *engine.channelParameters(0).rvb = 0.5f;
        r.requestStarterSounds();
        EXPECT_NEAR(engine.channelParameters(0).rvb->get(), 0.5f, 1e-3);
    }
    dir.deleteRecursively();
}

TEST(SoundReloads, ScanCompletionInstallsItsListAndIgnoresAnOutdatedScan)
{
    juce::TemporaryFile tmp;
    const auto dir = tmp.getFile();
    dir.createDirectory();
    const auto f = dir.getChildFile("Warm Strings 60 127.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
    const TimbreEntry strings { "Warm Strings", { f.getFullPathName() }, "STRINGS", dir.getFullPathName(), {} };
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Let the scan the engine starts on its own end first (it brings no list).
        ASSERT_TRUE(pump([&] { return engine.isSoundListScanned(); }));
        r.pianoSubstitutionBlocked = true;

        // A completion for an older generation changes nothing.
        const auto current = engine.getSoundListGeneration();
        TimbresProcessor::onTimbreListScanned(&engine, current + 7, std::vector<TimbreEntry> { strings });
        EXPECT_TRUE(r.timbreList().empty());

        // The scan hands back a list: it is installed and a name waiting for it loads.
        engine.setSoundListListerForTesting([&](const std::atomic<bool>&, bool) {
            return std::optional<std::vector<TimbreEntry>>(std::vector<TimbreEntry> { strings });
        });
        engine.requestSoundListRescan(false);
        ASSERT_TRUE(pump([&] { return r.timbreList().size() == 1; }));
        EXPECT_FALSE(r.pianoSubstitutionBlocked); // installing clears the block switch
        r.scheduleChannelReload(6, "Warm Strings", {});
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(6), "Warm Strings");

        // A scan with no list keeps the known one.
        engine.setSoundListListerForTesting([](const std::atomic<bool>&, bool) { return std::optional<std::vector<TimbreEntry>>(); });
        const auto before = engine.getSoundListGeneration();
        engine.requestSoundListRescan(true);
        EXPECT_EQ(engine.getSoundListGeneration(), before + 1);
        ASSERT_TRUE(pump([&] { return engine.isSoundListScanned(); }));
        pump([] { return false; }, 50);
        EXPECT_EQ(r.timbreList().size(), 1u);
    }
    dir.deleteRecursively();
}
