// Lost note-offs and pedal releases repaired once the input has been quiet.
#include "engine/StuckNoteReconciler.h"
#include "studio/PianoVisualState.h"

#include <gtest/gtest.h>

namespace
{
// Holds the two sides that get compared. input() records what was played and engineSees() reports
// what reached the engine, so a test loses an event by passing it to input() alone. The tally is
// declared before rec and so is destroyed after it. rec stays null until create(), which must run
// before engineSees() or reconcile().
struct Rig
{
    MidiInputTally tally;
    std::unique_ptr<StuckNoteReconciler> rec;
    juce::MidiBuffer working;
    // Milliseconds, and moved only by the tests, so quiet periods are exact and need no sleeping.
    std::uint32_t now = 100000;

    Rig() { working.ensureSize(65536); }
    // Kept out of the constructor so that a test can record input before the reconciler exists.
    void create() { rec = std::make_unique<StuckNoteReconciler>(tally); }
    void input(const juce::MidiMessage& m) { tally.record(m, now); }
    void engineSees(const juce::MidiMessage& m)
    {
        juce::MidiBuffer b;
        b.addEvent(m, 0);
        rec->countHostMidi(b);
    }
    void reconcile(bool sustainHeld = false, bool inverted = false)
    {
        // Emptied first, so that working holds just what this one call injected.
        working.clear();
        StuckNoteReconciler::Context ctx;
        ctx.nowMs = now;
        ctx.engineSustainHeld = sustainHeld;
        ctx.pedalInverted = inverted;
        rec->reconcile(working, ctx);
    }
    int countNoteOffs(int ch, int note) const
    {
        int n = 0;
        for (const auto m : working)
        {
            const auto msg = m.getMessage();
            // JUCE's isNoteOff() also accepts a note-on with velocity 0, so either form of release
            // is counted.
            n += (msg.isNoteOff() && msg.getChannel() == ch && msg.getNoteNumber() == note) ? 1 : 0;
        }
        return n;
    }
};
} // namespace

TEST(Reconciler, LostNoteOffIsInjectedAfterQuiet)
{
    Rig r;
    r.create();
    r.input(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    r.engineSees(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    r.input(juce::MidiMessage::noteOff(1, 60));
    r.now += 100;
    r.reconcile();
    EXPECT_EQ(r.working.getNumEvents(), 0); // not quiet yet
    // Now 300 ms after the last input; at 100 ms the same lost release was still left alone.
    r.now += 200;
    r.reconcile();
    EXPECT_EQ(r.countNoteOffs(1, 60), 1);
    EXPECT_EQ(r.rec->repairedNoteOffs.load(), 1u);
    r.reconcile();
    EXPECT_EQ(r.working.getNumEvents(), 0); // reconciled
}

TEST(Reconciler, HeldKeyIsNeverReleased)
{
    Rig r;
    r.create();
    r.input(juce::MidiMessage::noteOn(2, 40, (juce::uint8) 90));
    r.engineSees(juce::MidiMessage::noteOn(2, 40, (juce::uint8) 90));
    // Input and engine both stand at one strike and no release. 50 seconds pass in total, and time
    // alone must not end the note.
    for (int i = 0; i < 5; ++i)
    {
        r.now += 10000;
        r.reconcile();
        EXPECT_EQ(r.working.getNumEvents(), 0);
    }
}

// A key whose release was lost and that is struck again and held: the input
// counts as many releases as strikes only once the player lets go, so the
// held note sounds on for as long as it is held; the lost release is made up
// once the key is up.
TEST(Reconciler, KeyStruckAgainAfterALostReleaseIsHeldUntilLetGo)
{
    Rig r;
    r.create();
    r.input(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 90));
    r.engineSees(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 90));
    r.input(juce::MidiMessage::noteOff(1, 67)); // lost on its way to the engine
    r.now += 40;
    r.input(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 80));
    r.engineSees(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 80));
    // The input stands at two strikes and one release, the engine at two strikes and none. The
    // engine is a release short, but sending it now would cut the held key.
    for (int i = 0; i < 6; ++i)
    {
        r.now += 300;
        r.reconcile();
        EXPECT_EQ(r.countNoteOffs(1, 67), 0) << "the held key was cut " << (i + 1) * 300 << " ms after its strike";
    }
    EXPECT_EQ(r.rec->repairedNoteOffs.load(), 0u);

    r.input(juce::MidiMessage::noteOff(1, 67));
    r.engineSees(juce::MidiMessage::noteOff(1, 67));
    // The input now has two releases and the engine one, so exactly one is made up.
    r.now += 300;
    r.reconcile();
    EXPECT_EQ(r.countNoteOffs(1, 67), 1);
    EXPECT_EQ(r.rec->repairedNoteOffs.load(), 1u);
}

TEST(Reconciler, FiveLostNoteOffsGiveFourThenSync)
{
    Rig r;
    r.create();
    for (int i = 0; i < 5; ++i)
    {
        r.input(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90));
        r.engineSees(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90));
        r.input(juce::MidiMessage::noteOff(1, 64));
    }
    r.now += 300;
    r.reconcile();
    // Five releases are missing but one call adds at most four for a key. The fifth is dropped,
    // not carried over: the next call finds the key level and adds nothing.
    EXPECT_EQ(r.countNoteOffs(1, 64), 4);
    r.now += 300;
    r.reconcile();
    EXPECT_EQ(r.countNoteOffs(1, 64), 0);
}

TEST(Reconciler, SeventyStuckKeysTakeTwoBlocks)
{
    Rig r;
    r.create();
    for (int k = 0; k < 70; ++k)
    {
        // Gives 70 distinct keys: k = 39 is channel 1 note 59, k = 40 is channel 2 note 20, and k
        // = 69 is channel 2 note 49.
        const int ch = 1 + k / 40, note = 20 + k % 40;
        r.input(juce::MidiMessage::noteOn(ch, note, (juce::uint8) 90));
        r.engineSees(juce::MidiMessage::noteOn(ch, note, (juce::uint8) 90));
        r.input(juce::MidiMessage::noteOff(ch, note));
    }
    r.now += 300;
    r.reconcile();
    EXPECT_EQ(r.working.getNumEvents(), 64);
    // With the 64 events of one call used up, the generation must stay unreconciled, or the last 6
    // keys would never be visited.
    EXPECT_NE(r.rec->reconciledGeneration, r.tally.inputGeneration.load());
    r.reconcile();
    EXPECT_EQ(r.working.getNumEvents(), 6);
    EXPECT_EQ(r.rec->reconciledGeneration, r.tally.inputGeneration.load());
    r.reconcile();
    EXPECT_EQ(r.working.getNumEvents(), 0);
}

TEST(Reconciler, LostPedalReleaseWithInversion)
{
    Rig r;
    r.create();
    // Inverted pedal: 127 at the input means "released".
    r.input(juce::MidiMessage::controllerEvent(3, 64, 0));
    r.engineSees(juce::MidiMessage::controllerEvent(3, 64, 0));
    r.input(juce::MidiMessage::controllerEvent(3, 64, 127)); // lost
    r.now += 300;
    // The engine last saw 0, a press on an inverted pedal. The repair has to carry the raw input
    // value 127, since a 0 would press it again.
    r.reconcile(true, true);
    // ASSERT stops the test here on an empty buffer, where dereferencing begin() below would be
    // invalid.
    ASSERT_EQ(r.working.getNumEvents(), 1);
    const auto msg = (*r.working.begin()).getMessage();
    EXPECT_TRUE(msg.isController());
    EXPECT_EQ(msg.getChannel(), 3);
    EXPECT_EQ(msg.getControllerNumber(), 64);
    EXPECT_EQ(msg.getControllerValue(), 127);
    EXPECT_EQ(r.rec->repairedPedals.load(), 1u);
}

TEST(Reconciler, NoPedalWhenTheLastInputWasAPress)
{
    Rig r;
    r.create();
    r.input(juce::MidiMessage::controllerEvent(1, 64, 127)); // lost press
    r.now += 300;
    // The engine reporting its sustain as held is not enough for a repair; the last pedal input
    // must also be a release.
    r.reconcile(true, false);
    EXPECT_EQ(r.working.getNumEvents(), 0);
}

TEST(Reconciler, NewEngineAfterPlayingInjectsNothing)
{
    Rig r;
    r.input(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    r.input(juce::MidiMessage::noteOff(1, 60));
    r.input(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 90)); // still held
    r.input(juce::MidiMessage::controllerEvent(1, 64, 0));
    // What was tallied before this point is the new reconciler's starting level. Measured from
    // zero instead, note 60 would seem to lack a release, and the pedal's 0 would look like a lost
    // one.
    r.create();
    r.now += 300;
    r.reconcile(true, false);
    EXPECT_EQ(r.working.getNumEvents(), 0);
    EXPECT_EQ(r.rec->reconciledGeneration, r.tally.inputGeneration.load());
}

// A tally whose generation moves between the two reads cancels the call.
TEST(Reconciler, InputDuringTheScanCancelsTheCall)
{
    struct RacingTally : MidiInputTally
    {
    };
    Rig r;
    r.create();
    r.input(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    r.engineSees(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    r.input(juce::MidiMessage::noteOff(1, 60));
    r.now += 300;
    std::atomic<bool> stop { false };
    // A writer that keeps bumping the generation (without touching note counts).
    std::thread writer([&] {
        while (!stop.load())
            r.tally.inputGeneration.fetch_add(1);
    });
    // Summed over all passes because reconcile() clears working each time. Just one release is
    // missing, so a total of 2 would mean it was sent twice; 0 is fine, as the outcome depends on
    // thread timing.
    int injected = 0;
    for (int i = 0; i < 50; ++i)
    {
        r.reconcile();
        injected += r.working.getNumEvents();
    }
    // The writer uses stop and r by reference, so it has to be stopped and joined before they go
    // out of scope.
    stop.store(true);
    writer.join();
    // Either cancelled every time or injected at most once; never twice.
    EXPECT_LE(injected, 1);
}
