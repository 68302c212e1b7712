// Sounds by name: the piano file score's worked examples, parking before the timbre
// list, missing names, and the starter sounds of a first run.
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/PadLikeChannel.h"
#include "engine/sources/SoundReloads.h"

#include "SampleFiles.h"

#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop until `done` returns true and gives false when time runs out. Loads and
// scans finish through messages, so a plain sleep would never see them complete. With a condition
// that is always false it just runs messages for the given time.
bool pump(const std::function<bool()>& done, int timeoutMs = 10000) { return tavreltest::pumpUntil(done, timeoutMs); }

// Half a second of middle C at 48 kHz written as `name` in `dir`; its full path.
juce::String writeMiddleC(const juce::File& dir, const char* name)
{
    const auto f = dir.getChildFile(name);
    // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and
    // compiles only in functions returning void.
    EXPECT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
    return f.getFullPathName();
}
} // namespace

TEST(SoundReloads, PianoScoreWorkedExamples)
{
    const PianoFileCandidate royal { juce::File("/p/royal.npno"), "Royal Grand", 5, 4 };
    const PianoFileCandidate white { juce::File("/p/white.npno"), "White Grand", 5, 2 };
    // With no name wanted, the last field adds 12 a point: 4 x 12 = 48 and 2 x 12 = 24. The totals
    // are 998 and 1024, so the white grand wins below although its last field is smaller.
    EXPECT_EQ(SoundReloads::scorePianoCandidate({}, royal), 950 + 48);
    EXPECT_EQ(SoundReloads::scorePianoCandidate({}, white), 1000 + 24);
    EXPECT_EQ(SoundReloads::findNordPianoFileForName({}, { royal, white }), white.file);

    const PianoFileCandidate exact { juce::File("/p/a.npno"), "Felt Intimate", 5, 0 };
    const PianoFileCandidate felt { juce::File("/p/b.npno"), "Felt Grand", 5, 0 };
    // The candidates differ only in name and file, so whatever both earn for the shared word
    // "Felt" cancels out, and the 2000 left over is the worth of matching the whole name.
    EXPECT_EQ(SoundReloads::scorePianoCandidate("Felt Intimate", exact) - SoundReloads::scorePianoCandidate("Felt Intimate", felt), 2000);
    // An empty candidate list gives a default File, which callers can tell from a real path.
    EXPECT_EQ(SoundReloads::findNordPianoFileForName("x", {}), juce::File());
    // A family bonus: a Rhodes name on an electric piano file with tines.
    EXPECT_EQ(SoundReloads::scorePianoCandidate("Rhodes", { {}, "Amped Tines", 2, 1 }), 12 + 750 + 120);
}

TEST(SoundReloads, ParkedNamesLoadWhenTheListArrivesAndUnknownNamesGoMissing)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    const auto f = dir.getChildFile("Airy Pad 60 127.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Three requests made before any list exists: one name the list will hold, one it will
        // not, and the token that stands for a factory piano.
        r.scheduleChannelReload(3, "Airy Pad", "worship");
        r.scheduleChannelReload(4, "Nowhere", "pack");
        r.scheduleChannelReload(5, "__NORD_FACTORY_PIANO__", {});
        EXPECT_EQ(r.getParkedName(3), "Airy Pad");
        TimbreEntry e { "Airy Pad", { f.getFullPathName() }, "PADS", dir.getFullPathName(), "worship" };
        r.installTimbreList({ e });
        // The parked name is cleared as soon as the list is installed, before the load it started
        // has finished.
        EXPECT_TRUE(r.getParkedName(3).isEmpty());
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(3), "Airy Pad");
        // A name the list cannot satisfy is kept together with its pack, so the channel can still
        // tell what it lacks.
        EXPECT_EQ(r.getMissingName(4), "Nowhere");
        EXPECT_EQ(r.getMissingPack(4), "pack");
        // The list holds only a pad, so the piano token ends up as a missing name as well.
        EXPECT_EQ(r.getMissingName(5), "__NORD_FACTORY_PIANO__");
    }
}

TEST(SoundReloads, StarterSoundsOnAnEmptyEngine)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    auto make = [&](const char* name) { return writeMiddleC(dir, name); };
    // "Bright Piano" stands before "Studio Grand" so that taking the first piano in the list would
    // fail the test.
    std::vector<TimbreEntry> list {
        { "Bright Piano", { make("Bright Piano 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Studio Grand", { make("Studio Grand 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Airy Pad", { make("Airy Pad 60 127.wav") }, "PADS", dir.getFullPathName(), {} },
        { "Warm Strings", { make("Warm Strings 60 127.wav") }, "STRINGS", dir.getFullPathName(), {} },
    };
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Asked for before the list exists: the request has to be remembered and carried out by
        // installTimbreList.
        r.requestStarterSounds();
        r.installTimbreList(list);
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(0), "Studio Grand");
        EXPECT_EQ(engine.getChannelSoundName(1), "Airy Pad");
        EXPECT_EQ(engine.getChannelSoundName(2), "Warm Strings");
        // Each starter sound brings its own channel settings: reverb send 0.2 for the piano, 0.45
        // with some compression for the pad, 0.28 for the strings.
        EXPECT_NEAR(engine.channelParameters(0).rvb->get(), 0.2f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(1).rvb->get(), 0.45f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(1).comp->get(), 0.12f, 1e-3);
        EXPECT_NEAR(engine.channelParameters(2).rvb->get(), 0.28f, 1e-3);
        EXPECT_EQ(engine.globalParameters().rvbpreset->getIndex(), 1);

        // A second request on an engine that holds sounds changes nothing.
        *engine.channelParameters(0).rvb = 0.5f;
        // Channel 0 already has a sound, so the request must not run again. If it did, the send
        // would fall back from 0.5 to 0.2.
        r.requestStarterSounds();
        EXPECT_NEAR(engine.channelParameters(0).rvb->get(), 0.5f, 1e-3);
    }
}

// The safe piano waits for the list, then puts one piano on channel 1 and
// nothing else: the stage-keyboard piano when the piano library loads one,
// else the library's "Studio Grand", in the room "Bloom" (return 0.42, send
// 0.06, kept after the load's defaults). With no piano at all nothing changes.
TEST(SoundReloads, SafePianoPutsOnePianoOnChannelOne)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    auto make = [&](const char* name) { return writeMiddleC(dir, name); };
    const std::vector<TimbreEntry> list {
        { "Bright Piano", { make("Bright Piano 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Studio Grand", { make("Studio Grand 60 127.wav") }, "PIANOS", dir.getFullPathName(), {} },
        { "Airy Pad", { make("Airy Pad 60 127.wav") }, "PADS", dir.getFullPathName(), {} },
    };
    const auto piano = dir.getChildFile("White Grand.npno");
    // The content is never parsed, because loadPianoFile is replaced below. The file only has to
    // exist.
    ASSERT_TRUE(piano.replaceWithText("header"));
    for (const bool stagePiano : { false, true })
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        r.pianoSubstitutionBlocked = true;
        int pianoLoads = 0;
        if (stagePiano)
        {
            r.listPianoFiles = [&] { return std::vector<PianoFileCandidate> { { piano, "White Grand", 5, 2 } }; };
            // Takes the place of the real piano loader, so it must set the channel's sound name
            // itself, and its true result reports the load as done. Channel 0 here is the player's
            // channel 1.
            r.loadPianoFile = [&](int channel, const juce::File& file, bool user) {
                EXPECT_EQ(channel, 0);
                EXPECT_EQ(file, piano);
                EXPECT_TRUE(user);
                ++pianoLoads;
                engine.channelSources().setSoundName(channel, "White Grand", {});
                return true;
            };
        }
        r.requestSafePiano();
        EXPECT_TRUE(engine.getChannelSoundName(0).isEmpty()) << "nothing before the list";
        r.installTimbreList(list);
        // The library piano is loaded in the background. The replaced piano loader finishes inside
        // installTimbreList, so in that round there may be nothing to wait for.
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(0), stagePiano ? "White Grand" : "Studio Grand");
        EXPECT_EQ(pianoLoads, stagePiano ? 1 : 0);
        // Channels 1 to 13 must stay empty. The list also holds a pad, which the starter sounds
        // would have placed on channel 1.
        for (int c = 1; c < 14; ++c)
            EXPECT_TRUE(engine.getChannelSoundName(c).isEmpty()) << c;
        EXPECT_EQ(engine.globalParameters().rvbpreset->getIndex(), 0);
        EXPECT_NEAR(engine.globalParameters().rvbreturn->get(), 0.42f, 1e-6);
        // The library piano's load would leave its own default send, 0.2 for a starter piano, so
        // 0.06 shows that the safe value is written after those defaults.
        EXPECT_NEAR(engine.channelParameters(0).rvb->get(), 0.06f, 1e-6);
    }
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Remembered so that the checks below compare against the engine's own values instead of
        // fixed numbers.
        const auto preset = engine.globalParameters().rvbpreset->getIndex();
        const auto back = engine.globalParameters().rvbreturn->get();
        // Only the pad is installed, and this time the list comes before the request, so the
        // request is decided at once with no piano to choose.
        r.installTimbreList({ list[2] });
        r.requestSafePiano();
        EXPECT_TRUE(engine.getChannelSoundName(0).isEmpty());
        EXPECT_EQ(engine.globalParameters().rvbpreset->getIndex(), preset);
        EXPECT_EQ(engine.globalParameters().rvbreturn->get(), back);
    }
}

TEST(SoundReloads, ScanCompletionInstallsItsListAndIgnoresAnOutdatedScan)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    const auto f = dir.getChildFile("Warm Strings 60 127.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 24000, 48000.0, 261.6, 0.5f), 48000.0));
    const TimbreEntry strings { "Warm Strings", { f.getFullPathName() }, "STRINGS", dir.getFullPathName(), {} };
    {
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Let the scan the engine starts on its own end first (it brings no list).
        ASSERT_TRUE(pump([&] { return engine.soundList().isScanned(); }));
        // Set only after the engine's first scan has ended, so that the later check shows this
        // list's installation clearing it.
        r.pianoSubstitutionBlocked = true;

        // A completion for an older generation changes nothing.
        const auto current = engine.soundList().getGeneration();
        // Any number other than the current generation will do here: the mismatch alone must make
        // the completion drop its list.
        engine.soundList().onTimbreListScanned(current + 7, std::vector<TimbreEntry> { strings });
        EXPECT_TRUE(r.timbreList().empty());

        // The scan hands back a list: it is installed and a name waiting for it loads.
        engine.soundList().setLister([&](const std::atomic<bool>&, bool) {
            // Replaces the search on disk, so the result does not depend on the sounds installed
            // on the machine.
            return std::optional<std::vector<TimbreEntry>>(std::vector<TimbreEntry> { strings });
        });
        engine.soundList().requestSoundListRescan(false);
        // The scan answers later through the message loop, so the test waits for its effect, the
        // list's size, rather than for the call to return.
        ASSERT_TRUE(pump([&] { return r.timbreList().size() == 1; }));
        EXPECT_FALSE(r.pianoSubstitutionBlocked); // installing clears the block switch
        // The list is known by now, so the name can be resolved straight away, unlike the parked
        // names of the earlier test.
        r.scheduleChannelReload(6, "Warm Strings", {});
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; }));
        EXPECT_EQ(engine.getChannelSoundName(6), "Warm Strings");

        // A scan with no list keeps the known one.
        engine.soundList().setLister([](const std::atomic<bool>&, bool) { return std::optional<std::vector<TimbreEntry>>(); });
        const auto before = engine.soundList().getGeneration();
        engine.soundList().requestSoundListRescan(true);
        // The generation goes up at the moment of the request, not when the scan ends. That is how
        // a completion from an earlier scan is recognised.
        EXPECT_EQ(engine.soundList().getGeneration(), before + 1);
        ASSERT_TRUE(pump([&] { return engine.soundList().isScanned(); }));
        // Keep running messages for another 50 ms, so that a late completion that wrongly cleared
        // the list would arrive before the size is checked.
        pump([] { return false; }, 50);
        EXPECT_EQ(r.timbreList().size(), 1u);
    }
}

namespace
{
using InstrumentStub = tavreltest::StubInstrument;

// Collects log lines while it lives and puts the earlier logger back when it ends. Instances must
// therefore end in the reverse order of their creation.
struct LogLines : juce::Logger
{
    juce::StringArray lines;
    // Log messages can come from background threads while the test is counting, so both sides take
    // this lock.
    std::mutex lock;
    // Member initialisers run before the constructor body, so this captures the earlier logger
    // before setCurrentLogger replaces it.
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override
    {
        std::lock_guard<std::mutex> l(lock);
        lines.add(m);
    }
    // Matches part of a line, so a search for "canal 1" would also count "canal 10". Callers that
    // mean one channel include the " = " after the number.
    int count(const juce::String& text)
    {
        std::lock_guard<std::mutex> l(lock);
        int n = 0;
        for (auto& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST(SoundReloads, UnknownNameTakesTheHostedInstrumentAndLeavesReleasingVoicesAValidSet)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    const auto f = dir.getChildFile("Pad 60 127.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, 96000, 48000.0, 261.6, 0.5f), 48000.0));
    {
        TimbresProcessor engine;
        auto& loader = engine.getTimbreLoader();
        auto& r = loader.reloads();
        r.pianoSubstitutionBlocked = true;
        // Shortens the wait before retired sets are looked at, so the drain at the end of the test
        // finishes quickly.
        loader.drainDelayMs = 50;
        r.installTimbreList({ { "Pad", { f.getFullPathName() }, "PADS", dir.getFullPathName(), {} } });

        // A hosted instrument on channel 2 and a name nobody has: both go.
        engine.getChannel(2)->instrumentPlugin = std::make_unique<InstrumentStub>();
        r.loadChannelSoundByName(2, "Nowhere", "pack");
        // The instrument goes although no sound replaces it. Otherwise the channel would keep
        // playing something other than the sound it was asked for.
        EXPECT_EQ(engine.getChannelProcessor(2), nullptr);
        EXPECT_EQ(r.getMissingName(2), "Nowhere");
        EXPECT_TRUE(loader.hasLoadFailed(2)); // the channel says so, instead of falling silent
        // The text contains a dash outside ASCII, written as its three UTF-8 bytes, so it has to
        // go through fromUTF8 and not the plain String constructor.
        EXPECT_EQ(loader.getStatusText(2), juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Nowhere"));
        // Bit n of the mask stands for channel n, so bit 2 must be clear now that the channel
        // makes no sound.
        EXPECT_EQ(engine.getSoundMask() & (1u << 2), 0u);

        // A pad rings on channel 4 with a long release; an unknown name then empties
        // the channel while the voice still releases from the old set.
        r.loadChannelSoundByName(4, "Pad", {});
        ASSERT_TRUE(pump([&] { return loader.pendingLoads() == 0; }));
        ASSERT_EQ(engine.getChannelSoundName(4), "Pad");
        *engine.channelParameters(4).release = 1.0f;
        engine.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100), 0);
        // Engine channels count from 0 and JUCE's MIDI channels from 1, so the note sent on MIDI
        // channel 5 reaches channel 4. The route has to be set before the block holding the note
        // is processed.
        engine.getChannelRouting().setMidiChannel(4, 5);
        engine.processBlock(block, midi);
        r.loadChannelSoundByName(4, "Gone", {});
        // The channel lets go of its zones at once, while the set itself moves to the loader's
        // retired list because the voice still reads from it.
        EXPECT_TRUE(engine.getChannel(4)->zones.empty());
        EXPECT_EQ(loader.retiredSetCount(), 1); // parked, not freed under the voice
        float peak = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            // The buffer is reused, so it is emptied first to keep the note-on from starting a new
            // voice in a later block.
            midi.clear();
            engine.processBlock(block, midi);
            for (int i = 0; i < 256; ++i)
            {
                // Forty blocks of 256 frames cover about 213 ms of release. Reading a freed set
                // could show up here as values that are not finite.
                ASSERT_TRUE(std::isfinite(block.getSample(0, i)));
                peak = std::max(peak, std::abs(block.getSample(0, i)));
            }
        }
        EXPECT_GT(peak, 0.01f); // the release still sounds from the parked set
        // Once the voice has ended the drain frees the set.
        for (int b = 0; b < 800 && loader.retiredSetCount() > 0; ++b)
        {
            midi.clear();
            engine.processBlock(block, midi);
            pump([] { return false; }, 1);
        }
        EXPECT_EQ(loader.retiredSetCount(), 0);
        EXPECT_EQ(r.getMissingName(4), "Gone");
    }
}

TEST(SoundReloads, SelfTestLoadsArriveWithTheTimbreListWithoutDefaults)
{
    const tavreltest::TempDir temp;
    const auto& dir = temp.file();
    auto make = [&](const char* name) { return writeMiddleC(dir, name); };
    const auto piano = dir.getChildFile("White Grand.npno");
    ASSERT_TRUE(piano.replaceWithText("header"));
    const std::vector<TimbreEntry> list { { "Soft Pad2", { make("Soft Pad2 60 127.wav") }, "PADS", dir.getFullPathName(), {} },
                                          { "Hall REV", { make("Hall REV 60 127.wav") }, "FX", dir.getFullPathName(), {} },
                                          { "BELLP4", { make("BELLP4 60 127.wav") }, "BELLS", dir.getFullPathName(), {} },
                                          { "Pad3 Dark", { make("Pad3 Dark 60 127.wav") }, "PADS", dir.getFullPathName(), {} } };
    // `pianos` holds channel numbers from 0 in loading order. For "stress" the 14 channels less
    // three pianos and the one already in use leave 10 timbre loads.
    struct Case { const char* mode; std::vector<int> pianos; int timbreLoads; };
    for (const auto& c : { Case { "stress", { 0, 5, 10 }, 10 }, Case { "worship", { 0 }, 0 }, Case { "restore", {}, 0 }, Case { "", {}, 0 } })
    {
        // Declared before the engine, so it is destroyed after it and lines logged while the
        // engine shuts down still have a valid logger.
        LogLines log;
        TimbresProcessor engine;
        auto& r = engine.getTimbreLoader().reloads();
        // Must be set before the list is installed, because installing it is what starts the
        // self-test's loads.
        r.selfTestModeText = c.mode;
        std::vector<std::pair<int, bool>> pianoLoads;
        r.listPianoFiles = [&] { return std::vector<PianoFileCandidate> { { piano, "White Grand", 5, 2 } }; };
        r.loadPianoFile = [&](int channel, const juce::File& file, bool user) {
            EXPECT_EQ(file, piano);
            pianoLoads.emplace_back(channel, user);
            // The replaced loader has to name the channel itself, since the self-test skips
            // channels that already show a sound.
            engine.channelSources().setSoundName(channel, "White Grand", {});
            return true;
        };
        engine.channelSources().setSoundName(3, "Kept", {}); // a channel that shows a sound is skipped
        *engine.channelParameters(1).rvb = 0.6f;
        r.installTimbreList(list);
        ASSERT_TRUE(pump([&] { return engine.getTimbreLoader().pendingLoads() == 0; })) << c.mode;
        std::vector<int> pianoChannels;
        for (auto& p : pianoLoads)
        {
            pianoChannels.push_back(p.first);
            EXPECT_TRUE(p.second) << "the self-test's piano is loaded as a user's choice";
        }
        // Vectors compare element by element, so this checks the order of the piano loads as well
        // as the channels.
        EXPECT_EQ(pianoChannels, c.pianos) << c.mode;
        // Each load logs one line, pianos and timbres alike: 3 + 10 = 13 for "stress", 1 for
        // "worship" and 0 for the other two modes.
        EXPECT_EQ(log.count("AUDIO: teste carregando canal "), (int) c.pianos.size() + c.timbreLoads) << c.mode;
        if (c.timbreLoads > 0)
        {
            // The log counts channels from 1, so "canal 2" is the engine's channel 1, and the
            // piano on channel 0 appears as "canal 1" with its full path.
            EXPECT_EQ(log.count("AUDIO: teste carregando canal 2 = Soft Pad2"), 1);
            EXPECT_EQ(log.count("AUDIO: teste carregando canal 1 = " + piano.getFullPathName()), 1);
            EXPECT_EQ(engine.getChannelSoundName(1), "Soft Pad2");
            EXPECT_EQ(engine.getChannelSoundName(2), "Hall REV");
            EXPECT_EQ(engine.getChannelSoundName(3), "Kept");
            // With only four timbres for ten channels the names come round again: BELLP4 is on
            // channel 8 and on channel 13.
            EXPECT_EQ(engine.getChannelSoundName(8), "BELLP4");
            EXPECT_EQ(engine.getChannelSoundName(9), "Pad3 Dark");
            EXPECT_EQ(engine.getChannelSoundName(13), "BELLP4");
            // Loaded without defaults: the channel's send stays as it was.
            EXPECT_NEAR(engine.channelParameters(1).rvb->get(), 0.6f, 1e-3);
        }
        else if (c.pianos.empty())
        {
            for (int ch = 0; ch < 14; ++ch)
            {
                // Channel 3 was named by the test itself before the list came, so it is the one
                // channel that may show a sound.
                if (ch != 3)
                {
                    EXPECT_TRUE(engine.getChannelSoundName(ch).isEmpty()) << c.mode << " " << ch;
                }
            }
        }
    }
}

TEST(SoundReloads, PadLikeChannels)
{
    TimbresProcessor engine;
    engine.channelSources().setSoundName(0, "Airy Shimmer", {});
    engine.channelSources().setSoundName(1, "Grand Piano", {});
    engine.channelSources().setSoundName(2, "Felt", {});
    // "Felt" alone does not suggest a pad, so the category has to decide for this channel.
    engine.channelLifecycle().setChannelCategory(2, "AMBIENCIAS");
    EXPECT_TRUE(isPadLikeChannel(engine.channelSources(), 0));
    EXPECT_FALSE(isPadLikeChannel(engine.channelSources(), 1));
    EXPECT_TRUE(isPadLikeChannel(engine.channelSources(), 2));
    EXPECT_FALSE(isPadLikeChannel(engine.channelSources(), 3)); // empty
    // Valid channels are 0 to 13. The numbers just outside, -1 and 14, must give false rather than
    // read past the channels.
    EXPECT_FALSE(isPadLikeChannel(engine.channelSources(), -1));
    EXPECT_FALSE(isPadLikeChannel(engine.channelSources(), 14));
    // The library's name counts with the timbre's.
    engine.channelSources().setSoundName(4, "Grand Piano", "Worship");
    // The same timbre name as on channel 4, so only the library's name can make the two results
    // differ, and not every library name counts.
    engine.channelSources().setSoundName(5, "Grand Piano", "Tavrel Live");
    EXPECT_TRUE(isPadLikeChannel(engine.channelSources(), 4));
    EXPECT_FALSE(isPadLikeChannel(engine.channelSources(), 5));
}
