// The audio self-test: generator patterns, measurement windows and the summary,
// end to end through an offline engine chosen by the environment.
#include "EngineTestSupport.h"
#include "FakePlugin.h"

#include "engine/AudioSelfTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace enginetest;

namespace
{
// Copies the events out in buffer order and sets each time stamp to the event's sample position in
// the block, so a test can check an offset through getTimeStamp.
std::vector<juce::MidiMessage> messages(const juce::MidiBuffer& b)
{
    std::vector<juce::MidiMessage> v;
    for (const auto m : b)
    {
        auto msg = m.getMessage();
        msg.setTimeStamp(m.samplePosition);
        v.push_back(msg);
    }
    return v;
}
} // namespace

// Mode names are matched without regard to case, as "STRESS" and "Worship" show. The text "1"
// names no mode and gives off. The labels are the Portuguese texts that EngineSelfTest later looks
// for in the log, so a changed label must change in both places.
TEST(SelfTest, ModesAndLabels)
{
    using M = SelfTestMidiInjector::Mode;
    EXPECT_EQ(SelfTestMidiInjector::parseMode("STRESS"), M::stress);
    EXPECT_EQ(SelfTestMidiInjector::parseMode("Worship"), M::worship);
    EXPECT_EQ(SelfTestMidiInjector::parseMode("external"), M::external);
    EXPECT_EQ(SelfTestMidiInjector::parseMode("restore"), M::restore);
    EXPECT_EQ(SelfTestMidiInjector::parseMode("1"), M::off);
    EXPECT_EQ(SelfTestMidiInjector::label(M::stress), "ESTRESSE");
    EXPECT_EQ(SelfTestMidiInjector::label(M::external), "MIDI EXTERNO");
    EXPECT_EQ(SelfTestMidiInjector::label(M::restore), "RESTAURACAO");
    EXPECT_EQ(SelfTestMidiInjector::label(M::worship), "WORSHIP SUAVE");
}

TEST(SelfTest, WorshipFirstStepAt44100)
{
    SelfTestMidiInjector t;
    // The second argument is the quit time in seconds, as text; "0" means the run has no end. The
    // rate comes last and sets the length of a step in samples.
    t.configure("worship", "0", 44100.0);
    juce::MidiBuffer b;
    int total = 0;
    // Period trunc(44100 * 0.28) = 12348.
    while (total + 1000 < 12348)
    {
        // Twelve blocks of 1000 samples bring the total to 12000, still short of the period. The
        // buffer is never cleared, so a note that came too early would show in the check after its
        // block.
        t.process(b, 1000);
        total += 1000;
        ASSERT_TRUE(b.isEmpty());
    }
    // The last 348 samples make the total exactly 12348. The step is due when the count reaches
    // the period, not one sample later.
    t.process(b, 12348 - total);
    const auto m = messages(b);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].isNoteOn());
    EXPECT_EQ(m[0].getNoteNumber(), 48);
    EXPECT_EQ(m[0].getVelocity(), 46);
    EXPECT_EQ(m[1].getNoteNumber(), 55);
    EXPECT_EQ(m[1].getVelocity(), 52);
    // The notes sit at sample 1 of the block in which the step falls due, not at the sample where
    // the period ends, which would be 348 here.
    EXPECT_EQ(m[0].getTimeStamp(), 1.0);
    EXPECT_EQ(m[0].getChannel(), 1);
}

TEST(SelfTest, LargeBlocksGiveOneStepEach)
{
    SelfTestMidiInjector t;
    t.configure("worship", "0", 48000.0);
    int noteOns = 0;
    for (int i = 0; i < 3; ++i)
    {
        juce::MidiBuffer b;
        // At 48000 Hz the period is trunc(48000 * 0.28) = 13440 samples, so this block spans more
        // than three periods. The injector still plays one step per call and does not catch up on
        // the others.
        t.process(b, 48000); // far more than one period
        for (const auto& m : messages(b))
            noteOns += m.isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ(noteOns, 6); // steps 0, 1, 2: two notes each
}

TEST(SelfTest, StressChordsStayInRange)
{
    SelfTestMidiInjector t;
    t.configure("stress", "0", 48000.0);
    // The test runs the same generator beside the injector, from the same start value. The
    // injector must draw from it exactly once per chord: an extra draw, for velocities say, would
    // shift every later root.
    std::uint32_t seed = 12345;
    for (int chord = 0; chord < 50; ++chord)
    {
        juce::MidiBuffer b;
        t.process(b, 24000);
        // The arithmetic wraps at 32 bits by design of the unsigned type. The first draw gives
        // 87628868; shifted right by 16 that is 1337, 1337 % 24 = 17, and the root is 65, so the
        // first chord is 65, 69, 72, 77.
        seed = seed * 1664525u + 1013904223u;
        // Roots run from 48 to 71, which makes 83 the highest note once the octave is added.
        const int root = (int) ((seed >> 16) % 24u) + 48;
        std::vector<int> on;
        for (const auto& m : messages(b))
            if (m.isNoteOn())
            {
                on.push_back(m.getNoteNumber());
                EXPECT_GE(m.getVelocity(), 70);
                EXPECT_LT(m.getVelocity(), 120);
            }
        ASSERT_EQ(on.size(), 4u);
        // The comparison is ordered: the root must come first and the octave last within the
        // block.
        EXPECT_EQ(on, std::vector<int>({ root, root + 4, root + 7, root + 12 }));
    }
}

TEST(SelfTest, ExternalGeneratesNothing)
{
    SelfTestMidiInjector t;
    t.configure("external", "0", 48000.0);
    // One buffer collects the output of all 100 calls, ten seconds in total, so the single check
    // at the end covers every block.
    juce::MidiBuffer b;
    for (int i = 0; i < 100; ++i)
        t.process(b, 4800);
    EXPECT_TRUE(b.isEmpty());
}

TEST(SelfTest, SummaryLineFormat)
{
    SelfTestMidiInjector::Totals t;
    t.blocks = 4000;
    t.audible = 3900;
    t.peak = 0.51234f;
    // The load is a fraction of one and is printed as a percentage with one decimal, 0.375
    // becoming 37.5%. The peak is printed with five decimals.
    t.load = 0.375;
    EXPECT_EQ(SelfTestMidiInjector::summaryLine(t),
              "SELFTEST_AUDIO_SUMMARY blocks=4000 audible=3900 peak=0.51234 max_load=37.5% invalid=0");
}

TEST(SelfTest, MeasurementCountsAudibleAndInvalidBlocks)
{
    SelfTestMidiInjector t;
    t.configure("external", "0", 100.0);
    // Two such blocks add up to one second, which is what it takes to close a measurement window
    // and publish a snapshot.
    juce::AudioBuffer<float> b(2, 50); // 0.5 s per block at 100 Hz
    b.clear();
    t.measure(b, 50, juce::Time::getHighResolutionTicks(), true, 1); // silent: not audible
    b.setSample(0, 0, 0.5f);
    t.measure(b, 50, juce::Time::getHighResolutionTicks(), true, 3); // closes the first window
    // The sequence number goes up when a window closes, so a reader can tell a new snapshot from
    // one it has already seen.
    EXPECT_EQ(t.snapshot().sequence.load(), 1u);
    EXPECT_EQ(t.snapshot().blocks.load(), 2);
    EXPECT_EQ(t.snapshot().audible.load(), 1);
    EXPECT_EQ(t.snapshot().activeVoices.load(), 3);
    EXPECT_FLOAT_EQ(t.snapshot().peak.load(), 0.5f);
    // The 0.5 sample is still in the buffer, yet this block counts as invalid and not as audible,
    // and the peak stays a finite 0.5.
    b.setSample(1, 3, std::nanf(""));
    t.measure(b, 50, juce::Time::getHighResolutionTicks(), false, 1);
    EXPECT_EQ(t.totals().blocks, 3);
    EXPECT_EQ(t.totals().audible, 1);
    EXPECT_EQ(t.totals().invalid, 1);
    EXPECT_FLOAT_EQ(t.totals().peak, 0.5f);
    // The third block opens a second window that is only half full, so the totals have moved on
    // while the snapshot still shows the first window.
    EXPECT_EQ(t.snapshot().sequence.load(), 1u);
}

struct EngineSelfTestCase
{
    const char* mode;
    bool expectAudible;
};

class EngineSelfTest : public ::testing::TestWithParam<EngineSelfTestCase>
{
};

// The engine reads the mode at prepare, plays its own notes, and after the quit
// time hands the totals over; the default poster logs the summary line and
// stops the message loop.
TEST_P(EngineSelfTest, SummaryAfterQuitSeconds)
{
    const auto c = GetParam();
    // Both variables must be set before prepareToPlay, where they are read. They are removed right
    // after it, so later tests in this process don't start in self-test mode; the engine keeps
    // what it has read.
    setenv("TAVRELDAW_SELFTEST", c.mode, 1);
    setenv("TAVRELDAW_SELFTEST_QUIT_SECONDS", "2", 1);
    // The logger has to exist before the engine is prepared, because the line that announces the
    // mode is written during prepare.
    CollectingLogger log;
    auto engine = std::make_unique<TimbresProcessor>();
    // The injector only makes notes; without a sound on the first channel every block would be
    // silent and the audible count would stay at zero.
    enginetest::installSineZone(*engine, 0);
    engine->prepareToPlay(48000.0, 480);
    unsetenv("TAVRELDAW_SELFTEST");
    unsetenv("TAVRELDAW_SELFTEST_QUIT_SECONDS");
    EXPECT_TRUE(log.contains("AUDIO: TESTE " + SelfTestMidiInjector::label(SelfTestMidiInjector::parseMode(c.mode)) + " LIGADO"));

    std::optional<SelfTestMidiInjector::Totals> summary;
    // This takes the place of the default poster, so the totals land in the local variable and the
    // message loop is not stopped. It must be set before the blocks run, since the totals are
    // handed over only once.
    engine->getSelfTest().setSummaryPoster([&](SelfTestMidiInjector::Totals t) { summary = t; });
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < 250; ++i) // 2.5 s
    {
        // External mode makes no notes of its own, so the test plays one every 20 blocks, that is
        // every 0.2 s.
        if (std::string(c.mode) == "external" && i % 20 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        engine->processBlock(buffer, midi);
        midi.clear();
    }
    ASSERT_TRUE(summary.has_value());
    // The quit time is 2 s * 48000 = 96000 samples, or 200 blocks of 480. The totals go out before
    // the 200th block is measured, which leaves 199.
    EXPECT_EQ(summary->blocks, 199); // posted at the start of the block that reaches 96000 samples
    EXPECT_EQ(summary->invalid, 0);
    if (c.expectAudible)
    {
        EXPECT_GT(summary->audible, 100);
        EXPECT_GT(summary->peak, 0.0f);
    }
    EXPECT_TRUE(SelfTestMidiInjector::summaryLine(*summary).startsWith("SELFTEST_AUDIO_SUMMARY blocks=199 audible="));
    engine->releaseResources();
}

// The upper-case "RESTORE" also takes the case-blind parsing through the environment.
INSTANTIATE_TEST_SUITE_P(Engine, EngineSelfTest,
                         ::testing::Values(EngineSelfTestCase { "worship", true }, EngineSelfTestCase { "stress", true },
                                           EngineSelfTestCase { "external", true }, EngineSelfTestCase { "RESTORE", true }));

TEST(SelfTest, DefaultPosterLogsTheSummaryOnTheMessageThread)
{
    CollectingLogger log;
    SelfTestMidiInjector t;
    // 0.01 s at 1000 Hz is 10 samples: the first call of 5 stays below the limit and the second
    // reaches it.
    t.configure("external", "0.01", 1000.0); // quit after 10 samples
    juce::MidiBuffer b;
    t.process(b, 5);
    EXPECT_FALSE(t.summaryPosted());
    t.process(b, 5);
    EXPECT_TRUE(t.summaryPosted());
    // The default poster hands the line to the message thread, so it appears only once messages
    // are pumped. All figures are zero because measure was never called.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("SELFTEST_AUDIO_SUMMARY blocks=0 audible=0 peak=0.00000 max_load=0.0% invalid=0"); }));
    t.process(b, 5000);
    pumpFor(20);
    int count = 0;
    for (const auto& l : log.all())
        count += l.startsWith("SELFTEST_AUDIO_SUMMARY") ? 1 : 0;
    EXPECT_EQ(count, 1); // once per process
}

TEST(SelfTest, QuitZeroNeverEnds)
{
    SelfTestMidiInjector t;
    t.configure("stress", "0", 48000.0);
    juce::MidiBuffer b;
    for (int i = 0; i < 1000; ++i)
        t.process(b, 48000);
    EXPECT_FALSE(t.summaryPosted());
}

TEST(SelfTestSoundLoads, ModeTextAndTestNames)
{
    struct Case { const char* text; bool on, stress, restore; };
    // The words are searched for anywhere in the text, ignoring case. The stress and restore flags
    // come on top of the general one, so "worship-restore" sets on and restore.
    for (auto c : { Case { "", false, false, false }, Case { "other", false, false, false },
                    Case { "stress", true, true, false }, Case { "worship-restore", true, false, true },
                    Case { "EXTERNAL", true, false, false }, Case { "long stress run", true, true, false } })
    {
        const auto m = SelfTestSoundLoads::readMode(c.text);
        EXPECT_EQ(m.on, c.on) << c.text;
        EXPECT_EQ(m.stress, c.stress) << c.text;
        EXPECT_EQ(m.restore, c.restore) << c.text;
    }
    const char* expected[] = { "__NORD_FACTORY_PIANO__", "Pad2", "REV", "BELLP4", "Pad3" };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(SelfTestSoundLoads::testNameFor(i), expected[i % 5]) << i;
}

TEST(SelfTestSoundLoads, WhichChannelsGetWhichSound)
{
    juce::TemporaryFile pianoFile(".npno");
    ASSERT_TRUE(pianoFile.getFile().replaceWithText("piano"));
    // Each entry holds one test name inside a longer name and mostly in another case, so a match
    // must be a case-blind search within the name.
    const std::vector<TimbreEntry> list { { "Factory __nord_factory_piano__ A", {}, {}, {}, {} },
                                          { "Soft pad2 Warm", {}, {}, {}, {} },
                                          { "Big REV Hall", {}, {}, {}, {} },
                                          { "Bellp4 Glass", {}, {}, {}, {} },
                                          { "PAD3 Dark", {}, {}, {}, {} } };
    struct Run
    {
        std::vector<std::pair<int, juce::String>> loads; // channel, what
        std::vector<int> pianos;
    };
    auto run = [&](const char* mode, bool pianoExists, bool pianoLoads, std::vector<int> named) {
        Run r;
        SelfTestSoundLoads::Hooks h;
        h.channelHasName = [named](int c) { return std::find(named.begin(), named.end(), c) != named.end(); };
        h.defaultPianoFile = [&] { return pianoExists ? pianoFile.getFile() : juce::File(); };
        h.loadPiano = [&](int c, const juce::File&) {
            r.pianos.push_back(c);
            return pianoLoads;
        };
        h.loadTimbre = [&](int c, const TimbreEntry& e) { r.loads.emplace_back(c, e.name); };
        // The hooks only record what they are asked to load, in call order, and the result of
        // loadPiano decides whether the list is tried next.
        SelfTestSoundLoads::run(SelfTestSoundLoads::readMode(mode), list, h);
        return r;
    };

    // Stress mode with a piano file: pianos on 0, 5 and 10, the test names elsewhere,
    // a channel that shows a sound is skipped.
    auto r = run("stress", true, true, { 3 });
    EXPECT_EQ(r.pianos, (std::vector<int> { 0, 5, 10 }));
    // Of 14 channels, one is skipped and three take pianos, which leaves 10 loads. The last is
    // channel 13: 13 % 5 = 3 picks "BELLP4".
    ASSERT_EQ(r.loads.size(), 10u);
    EXPECT_EQ(r.loads[0], std::make_pair(1, juce::String("Soft pad2 Warm")));
    EXPECT_EQ(r.loads[1], std::make_pair(2, juce::String("Big REV Hall")));
    EXPECT_EQ(r.loads[2], std::make_pair(4, juce::String("PAD3 Dark")));
    EXPECT_EQ(r.loads[9], std::make_pair(13, juce::String("Bellp4 Glass")));

    // A piano that fails to load falls through to the list; without a file too.
    r = run("worship", true, false, {});
    // Outside stress mode only channel 0 is filled. The piano is tried first, and after its
    // failure the channel's test name finds the factory entry.
    EXPECT_EQ(r.pianos, (std::vector<int> { 0 }));
    ASSERT_EQ(r.loads.size(), 1u);
    EXPECT_EQ(r.loads[0], std::make_pair(0, juce::String("Factory __nord_factory_piano__ A")));
    r = run("external", false, true, {});
    EXPECT_TRUE(r.pianos.empty());
    EXPECT_EQ(r.loads.size(), 1u);

    // Restore mode and no test: nothing.
    EXPECT_TRUE(run("restore", true, true, {}).loads.empty());
    // Restore wins over stress when both words are present, so the restored sounds are not
    // replaced.
    EXPECT_TRUE(run("stress restore", true, true, {}).pianos.empty());
    EXPECT_TRUE(run("", true, true, {}).loads.empty());
}
