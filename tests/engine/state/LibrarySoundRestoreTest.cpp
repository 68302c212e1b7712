// A saved setup's library sounds come back as sounds: restored after the timbre list
// arrived they load at once, restored before it they are parked and load when it
// arrives, and a name the list lacks empties the channel but is written back by the
// next save. Real sample files in a temporary library folder, played through the
// render and measured by zero crossings.
#include "tests/engine/state/StateTestSupport.h"
#include "tests/engine/sources/SampleFiles.h"
#include "tests/support/ReadCost.h"

#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

struct LibraryRestore : ::testing::Test
{
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    juce::MemoryBlock saved;
    TimbreEntry alpha, beta;

    void SetUp() override
    {
        dir.createDirectory();
        // Root A3 = key 69: a 440 Hz sine.
        const auto a = dir.getChildFile("Alpha-A3-V127-1.wav");
        const auto b = dir.getChildFile("Beta-A3-V127-1.wav");
        ASSERT_TRUE(tavreltest::writeSampleFile(a, tavreltest::sineBuffer(1, (int) (2.0 * kRate), kRate, 440.0, 0.5f), kRate));
        ASSERT_TRUE(tavreltest::writeSampleFile(b, tavreltest::sineBuffer(1, (int) (2.0 * kRate), kRate, 330.0, 0.5f), kRate));
        alpha = { "Alpha", { a.getFullPathName() }, "PADS", dir.getFullPathName(), "worship" };
        beta = { "Beta", { b.getFullPathName() }, "PADS", dir.getFullPathName(), "worship" };

        // The setup: Alpha on channels 3 and 5, channel 5 transposed up a fifth.
        TimbresProcessor source;
        source.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
        source.getTimbreLoader().startTimbreLoadWorker(3, alpha, true);
        source.getTimbreLoader().startTimbreLoadWorker(5, alpha, true);
        ASSERT_TRUE(statetest::pumpUntil([&] { return source.getTimbreLoader().pendingLoads() == 0; }, 10000));
        ASSERT_EQ(source.getChannelSoundName(3), "Alpha");
        ASSERT_EQ(source.getChannelSoundName(5), "Alpha");
        *source.channelParameters(5).transp = 7;
        saved = statetest::save(source);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
        ASSERT_NE(xml, nullptr);
        ASSERT_EQ(layerText(*xml, 3, "timbre"), "Alpha");
        ASSERT_EQ(layerText(*xml, 3, "lib"), dir.getFullPathName());
    }

    void TearDown() override { dir.deleteRecursively(); }

    static juce::String layerText(const juce::XmlElement& root, int index, const char* name)
    {
        for (auto* l : root.getChildWithTagNameIterator("LAYER"))
            if (l->getIntAttribute("index", -1) == index)
                return l->getStringAttribute(name);
        return "<no layer>";
    }

    static juce::String savedText(TimbresProcessor& e, int index, const char* name)
    {
        const auto xml = statetest::saveXml(e);
        return xml != nullptr ? layerText(*xml, index, name) : juce::String("<no state>");
    }

    static bool loadsDone(TimbresProcessor& e)
    {
        return statetest::pumpUntil([&] { return e.getTimbreLoader().pendingLoads() == 0; }, 10000);
    }

    // Plays key 69 on `channel` alone (the other restored channel switched off) and
    // returns the measured pitch.
    static double pitchOf(TimbresProcessor& e, int channel, int other)
    {
        *e.channelParameters(other).on = false;
        *e.channelParameters(channel).on = true;
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
        std::vector<float> out;
        juce::AudioBuffer<float> block(2, 256);
        for (int b = 0; b < (int) (0.5 * kRate / 256); ++b)
        {
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi = on;
            e.processBlock(block, midi);
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 256);
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
        for (int b = 0; b < (int) (1.5 * kRate / 256); ++b)
        {
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi = off;
            e.processBlock(block, midi);
        }
        return pitchOfSamples(out);
    }

    // Rising zero crossings after the first 100 ms; 0 when fewer than two.
    static double pitchOfSamples(const std::vector<float>& out)
    {
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = (size_t) (0.1 * kRate) + 1; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (double) (last - first);
    }

    static void expectPlaysAtItsPitch(TimbresProcessor& e)
    {
        e.prepareToPlay(kRate, 256);
        EXPECT_NEAR(pitchOf(e, 3, 5), 440.0, 440.0 * 0.01);
        EXPECT_NEAR(pitchOf(e, 5, 3), 440.0 * std::pow(2.0, 7.0 / 12.0), 6.6);
        e.releaseResources();
    }
};

TEST_F(LibraryRestore, AfterTheListArrivedTheSoundsLoadAndPlay)
{
    TimbresProcessor engine;
    engine.getTimbreLoader().reloads().installTimbreList({ beta, alpha });
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    // While they load, a save names them as the setup did.
    EXPECT_EQ(savedText(engine, 3, "timbre"), "Alpha");
    ASSERT_TRUE(loadsDone(engine));
    EXPECT_EQ(engine.getChannelSoundName(3), "Alpha");
    EXPECT_EQ(engine.getChannelSoundName(5), "Alpha");
    EXPECT_TRUE(engine.getChannelSoundName(4).isEmpty());
    EXPECT_NE(engine.getSoundMask() & (1u << 3), 0u);
    EXPECT_EQ(engine.channelParameters(5).transp->get(), 7);
    // Loaded, the channels save as the setup was saved.
    EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(engine)));
    expectPlaysAtItsPitch(engine);
}

// A key pressed while the restored channel still waits for its samples (a scene
// recall empties it first) sounds once the set is in place, at its pitch, without
// being pressed again.
TEST_F(LibraryRestore, AKeyHeldWhileTheSoundLoadsSoundsWhenItArrives)
{
    TimbresProcessor engine;
    engine.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
    engine.prepareToPlay(kRate, 256);
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    *engine.channelParameters(5).on = false;
    ASSERT_EQ(engine.getSoundMask() & (1u << 3), 0u) << "the set must still be loading when the key goes down";

    juce::AudioBuffer<float> block(2, 256);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    block.clear();
    engine.processBlock(block, on);
    EXPECT_EQ(block.getMagnitude(0, 256), 0.0f);
    ASSERT_TRUE(loadsDone(engine));

    std::vector<float> out;
    for (int b = 0; b < (int) (0.5 * kRate / 256); ++b)
    {
        block.clear();
        juce::MidiBuffer none;
        engine.processBlock(block, none);
        out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 256);
    }
    const double pitch = pitchOfSamples(out);
    ASSERT_GT(pitch, 0.0) << "the held key stayed silent";
    EXPECT_NEAR(pitch, 440.0, 440.0 * 0.01);

    // Released, it stops: the late start belongs to the key, not to the channel.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
    float tail = 1.0f;
    for (int b = 0; b < (int) (2.0 * kRate / 256); ++b)
    {
        block.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi = off;
        engine.processBlock(block, midi);
        tail = block.getMagnitude(0, 256);
    }
    EXPECT_LT(tail, 1.0e-4f);
    engine.releaseResources();
}

TEST_F(LibraryRestore, BeforeTheListArrivedNamesWaitThenLoad)
{
    TimbresProcessor engine;
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    auto& reloads = engine.getTimbreLoader().reloads();
    EXPECT_EQ(reloads.getParkedName(3), "Alpha");
    EXPECT_EQ(reloads.getParkedName(5), "Alpha");
    EXPECT_TRUE(engine.getChannelSoundName(3).isEmpty());
    // Parked, the whole setup saves as it was read.
    EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(engine)));

    engine.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
    EXPECT_TRUE(reloads.getParkedName(3).isEmpty());
    ASSERT_TRUE(loadsDone(engine));
    EXPECT_EQ(engine.getChannelSoundName(3), "Alpha");
    EXPECT_EQ(engine.getChannelSoundName(5), "Alpha");
    EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(engine)));
    expectPlaysAtItsPitch(engine);
}

// Restored when the list lacks the name, or parked and then not found in the list
// that arrives: the channel is emptied, remembers the missing name, and every later
// save writes the name and library back as they were read.
TEST_F(LibraryRestore, ANameTheListLacksEmptiesTheChannelAndIsWrittenBack)
{
    for (const bool listFirst : { true, false })
    {
        SCOPED_TRACE(listFirst ? "list before the restore" : "list after the restore");
        TimbresProcessor engine;
        // The channel held a sound before: it goes.
        engine.getTimbreLoader().reloads().installTimbreList({ beta });
        engine.getTimbreLoader().startTimbreLoadWorker(3, beta, true);
        ASSERT_TRUE(loadsDone(engine));
        ASSERT_EQ(engine.getChannelSoundName(3), "Beta");
        if (!listFirst)
        {
            TimbresProcessor fresh;
            fresh.setStateInformation(saved.getData(), (int) saved.getSize());
            EXPECT_EQ(fresh.getTimbreLoader().reloads().getParkedName(3), "Alpha");
            fresh.getTimbreLoader().reloads().installTimbreList({ beta });
            ASSERT_TRUE(loadsDone(fresh));
            EXPECT_TRUE(fresh.getChannelSoundName(3).isEmpty());
            EXPECT_EQ(fresh.getTimbreLoader().reloads().getMissingName(5), "Alpha");
            EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(fresh)));
            continue;
        }
        engine.setStateInformation(saved.getData(), (int) saved.getSize());
        ASSERT_TRUE(loadsDone(engine));
        for (int c : { 3, 5 })
        {
            EXPECT_TRUE(engine.getChannelSoundName(c).isEmpty()) << c;
            EXPECT_EQ(engine.getSoundMask() & (1u << c), 0u) << c;
            EXPECT_EQ(engine.getTimbreLoader().reloads().getMissingName(c), "Alpha") << c;
            EXPECT_EQ(engine.getTimbreLoader().reloads().getMissingPack(c), dir.getFullPathName()) << c;
        }
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto again = statetest::save(engine);
            EXPECT_EQ(statetest::text(saved), statetest::text(again)) << pass;
            engine.setStateInformation(again.getData(), (int) again.getSize());
            ASSERT_TRUE(loadsDone(engine));
        }
        // Nothing sounds on the emptied channels.
        engine.prepareToPlay(kRate, 256);
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
        float peak = 0.0f;
        for (int b = 0; b < 20; ++b)
        {
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi = on;
            engine.processBlock(block, midi);
            peak = std::max(peak, block.getMagnitude(0, 256));
        }
        EXPECT_EQ(peak, 0.0f);
        engine.releaseResources();
    }
}

// A pick that has not reached its channel yet (waiting for the timbre list, or its
// samples still being read) is the channel's sound for a save: an empty channel
// that is getting a sound is saved with the sound's name and library.
TEST_F(LibraryRestore, APickNotYetOnItsChannelIsSavedByName)
{
    {
        TimbresProcessor engine;
        engine.getTimbreLoader().reloads().scheduleChannelReload(4, "Alpha", dir.getFullPathName());
        ASSERT_EQ(engine.getTimbreLoader().reloads().getParkedName(4), "Alpha");
        EXPECT_EQ(savedText(engine, 4, "timbre"), "Alpha");
        EXPECT_EQ(savedText(engine, 4, "lib"), dir.getFullPathName());
    }
    TimbresProcessor engine;
    engine.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
    engine.getTimbreLoader().startTimbreLoadWorker(2, beta, true);
    // The set reaches the channel on the message thread, which has not run yet.
    ASSERT_TRUE(engine.getChannelSoundName(2).isEmpty());
    EXPECT_EQ(savedText(engine, 2, "timbre"), "Beta");
    EXPECT_EQ(savedText(engine, 2, "lib"), dir.getFullPathName());
    ASSERT_TRUE(loadsDone(engine));
    ASSERT_EQ(engine.getChannelSoundName(2), "Beta");
    EXPECT_EQ(savedText(engine, 2, "timbre"), "Beta");
    EXPECT_EQ(savedText(engine, 2, "lib"), dir.getFullPathName());
}

// The older single-sound root names channel 0's sound by its timbre alone.
TEST_F(LibraryRestore, LegacyRootLoadsItsTimbreOnChannelZero)
{
    juce::XmlElement legacy("TIMBRES");
    legacy.setAttribute("timbre", "Alpha");
    TimbresProcessor engine;
    engine.getTimbreLoader().reloads().installTimbreList({ beta, alpha });
    statetest::restoreXml(engine, legacy);
    ASSERT_TRUE(loadsDone(engine));
    EXPECT_EQ(engine.getChannelSoundName(0), "Alpha");
    for (int c = 1; c < 14; ++c)
        EXPECT_TRUE(engine.getChannelSoundName(c).isEmpty()) << c;
}
} // namespace

namespace
{
// Picks still loading when a setup is restored belong to the setup being replaced:
// they never land on the restored channels, and no failure is shown for them.
TEST_F(LibraryRestore, PicksInFlightBeforeTheRestoreAreDropped)
{
    TimbresProcessor engine;
    engine.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
    engine.getTimbreLoader().startTimbreLoadWorker(3, beta, true); // the setup names Alpha here
    engine.getTimbreLoader().startTimbreLoadWorker(4, beta, true); // and nothing here
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(loadsDone(engine));
    statetest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(engine.getChannelSoundName(3), "Alpha");
    EXPECT_TRUE(engine.getChannelSoundName(4).isEmpty());
    EXPECT_EQ(engine.getSoundMask() & (1u << 4), 0u);
    EXPECT_FALSE(engine.getTimbreLoader().hasLoadFailed(4));
    EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(engine)));
}
} // namespace

namespace
{
// A name parked by one restore belongs to that setup: restoring another setup before
// the list arrives forgets it, so the list's arrival does not bring it back.
TEST_F(LibraryRestore, ASecondRestoreForgetsTheFirstOnesParkedNames)
{
    TimbresProcessor engine;
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_EQ(engine.getTimbreLoader().reloads().getParkedName(3), "Alpha");
    TimbresProcessor empty;
    const auto other = statetest::save(empty);
    engine.setStateInformation(other.getData(), (int) other.getSize());
    EXPECT_TRUE(engine.getTimbreLoader().reloads().getParkedName(3).isEmpty());
    engine.getTimbreLoader().reloads().installTimbreList({ alpha, beta });
    ASSERT_TRUE(loadsDone(engine));
    EXPECT_TRUE(engine.getChannelSoundName(3).isEmpty());
    EXPECT_TRUE(engine.getChannelSoundName(5).isEmpty());
    EXPECT_EQ(statetest::text(other), statetest::text(statetest::save(engine)));
}
} // namespace

namespace
{
// A setup whose sounds were played before comes back without reading a file: the
// sets are on their channels when the restore returns (no message-thread turn, no
// load in flight), the setup saves as it was saved, and the keys sound at their
// pitch. Both the set still parked after leaving its channel and the set kept
// after the drain are found; the second channel of the same sound gets its own.
struct CachedRestoreCase
{
    const char* name;
    bool drainFirst;
};

struct CachedLibraryRestore : LibraryRestore, ::testing::WithParamInterface<CachedRestoreCase>
{
};

TEST_P(CachedLibraryRestore, ASoundPlayedBeforeIsOnItsChannelWhenTheRestoreReturns)
{
    TimbresProcessor engine;
    auto& loader = engine.getTimbreLoader();
    loader.reloads().installTimbreList({ alpha, beta });
    if (GetParam().drainFirst)
        loader.drainDelayMs = 0;
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(loadsDone(engine));
    ASSERT_EQ(engine.getChannelSoundName(3), "Alpha");
    // Another scene: Beta replaces Alpha on both channels.
    loader.startTimbreLoadWorker(3, beta, true);
    loader.startTimbreLoadWorker(5, beta, true);
    ASSERT_TRUE(loadsDone(engine));
    ASSERT_EQ(engine.getChannelSoundName(5), "Beta");
    if (GetParam().drainFirst)
    {
        ASSERT_TRUE(statetest::pumpUntil([&] { return loader.retiredSetCount() == 0; }, 10000));
        ASSERT_EQ(loader.sampleSets().setCount(), 1);
    }

    const auto readBefore = tavreltest::bytesReadByProcess();
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(loader.pendingLoads(), 0);
    EXPECT_FALSE(engine.isBusyLoading());
    EXPECT_NE(engine.getSoundMask() & (1u << 3), 0u);
    EXPECT_NE(engine.getSoundMask() & (1u << 5), 0u);
    EXPECT_EQ(engine.getChannelSoundName(3), "Alpha");
    EXPECT_EQ(engine.getChannelSoundName(5), "Alpha");
    const auto sampleFileBytes = juce::File(alpha.files[0]).getSize();
    EXPECT_LT(tavreltest::bytesReadByProcess() - readBefore, sampleFileBytes / 2) << "a sample file was read again";
    EXPECT_EQ(statetest::text(saved), statetest::text(statetest::save(engine)));
    expectPlaysAtItsPitch(engine);
}

INSTANTIATE_TEST_SUITE_P(KeptSets, CachedLibraryRestore,
                         ::testing::Values(CachedRestoreCase { "ParkedAfterLeaving", false },
                                           CachedRestoreCase { "KeptAfterTheDrain", true }),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample file changed on disk since the set was built: the kept set is not the
// sound any more, and the new file is read.
TEST_F(LibraryRestore, AChangedSampleFileIsReadAgain)
{
    TimbresProcessor engine;
    auto& loader = engine.getTimbreLoader();
    loader.reloads().installTimbreList({ alpha, beta });
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(loadsDone(engine));
    loader.startTimbreLoadWorker(3, beta, true);
    loader.startTimbreLoadWorker(5, beta, true);
    ASSERT_TRUE(loadsDone(engine));

    // Alpha's file now holds a 330 Hz tone recorded at the same root.
    const juce::File file(alpha.files[0]);
    ASSERT_TRUE(tavreltest::writeSampleFile(file, tavreltest::sineBuffer(1, (int) (2.0 * kRate), kRate, 330.0, 0.5f), kRate));
    ASSERT_TRUE(file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(10.0)));
    engine.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_GT(loader.pendingLoads(), 0);
    ASSERT_TRUE(loadsDone(engine));
    engine.prepareToPlay(kRate, 256);
    EXPECT_NEAR(pitchOf(engine, 3, 5), 330.0, 330.0 * 0.01);
    engine.releaseResources();
}
} // namespace
