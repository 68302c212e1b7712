/*
 * Sends MIDI messages from named sources into the engine through a test rig, then checks what
 * comes out: the order, channel, value and time stamp of the messages the fake host was sent.
 * Reading the sent list also empties it, so a test drains it between steps to look at one step
 * alone. Two tests read the collector as well, since forwarded messages arrive there too. Actions
 * bound to notes are queued on arrival and run when the engine handles its async update, so a test
 * calls that before it looks at the actions run.
 */
#include "MidiTestSupport.h"
#include "engine/MidiInputTally.h"

#include <gtest/gtest.h>

using namespace miditest;

namespace
{
// Keeps the sustain values in arrival order and ignores the channel, so a comparison also catches
// a repeated or misplaced pedal message.
std::vector<int> sustainValues(const std::vector<juce::MidiMessage>& sent)
{
    std::vector<int> v;
    for (const auto& m : sent)
        if (m.isController() && m.getControllerNumber() == 64)
            v.push_back(m.getControllerValue());
    return v;
}

// Reading removes the messages from the collector, so a second call would count just what arrived
// since the first.
int countInCollector(juce::MidiMessageCollector& collector, const std::function<bool(const juce::MidiMessage&)>& pred)
{
    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages(buffer, 48000);
    int n = 0;
    for (const auto meta : buffer)
        n += pred(meta.getMessage()) ? 1 : 0;
    return n;
}
} // namespace

TEST(MidiInputPath, TwoKeyboardsMergeIntoOneSustain)
{
    Rig rig;
    const auto a = rig.source("usb-a", "Keys A");
    const auto b = rig.source("usb-b", "Keys B");
    // A goes down (127 is sent), B goes down while sustain is held (nothing), A goes up while B
    // still holds (nothing), B goes up last (0 is sent). Four messages become 127, 0.
    rig.send(a, cc(1, 64, 127));
    rig.send(b, cc(1, 64, 100));
    rig.send(a, cc(1, 64, 0));
    rig.send(b, cc(1, 64, 0));
    const auto sent = rig.host.takeSent();
    EXPECT_EQ(sustainValues(sent), (std::vector<int> { 127, 0 }));
    // The collector must get the merged pair as well, not the four raw messages.
    EXPECT_EQ(countInCollector(rig.host.collector,
                               [](const juce::MidiMessage& m) { return m.isController() && m.getControllerNumber() == 64; }),
              2);
}

TEST(MidiInputPath, RepeatedPedalUpIsDroppedFirstUpPasses)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    // The first up passes although no down came before it. The second changes nothing, so one 0 is
    // left rather than two.
    rig.send(a, cc(1, 64, 0));
    rig.send(a, cc(1, 64, 0));
    EXPECT_EQ(sustainValues(rig.host.takeSent()), (std::vector<int> { 0 }));
}

TEST(MidiInputPath, ExpressionIsNeverForwardedOtherControllersAre)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    // Expression is held back both where it has a route (A, channel 1) and where it has none
    // (usb-b, channel 2). CC 7 shows that an ordinary controller still passes.
    rig.addRoute(a, 1, 11, false, rig.slot0Target("gain"));
    rig.engine.handleAsyncUpdate();
    rig.send(a, cc(1, 11, 90));
    rig.send(rig.source("usb-b"), cc(2, 11, 10));
    rig.send(a, cc(1, 7, 100));
    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getControllerNumber(), 7);
    EXPECT_EQ(countInCollector(rig.host.collector, [](const juce::MidiMessage& m) { return m.isController(); }), 1);
}

TEST(MidiInputPath, ForcedChannelKeepsSustainOnItsOwnChannel)
{
    Rig rig;
    rig.host.engine_ = true;
    // Everything is sent on channel 3 and usb-b is assigned channel 5. Notes, CC 7 and pitch wheel
    // move to 5, while CC 64 and CC 123 stay on 3.
    rig.host.assignments["usb-b"] = 5;
    const auto b = rig.source("usb-b");
    rig.send(b, noteOn(3, 60, 100));
    rig.send(b, noteOn(3, 60, 0)); // velocity 0: rebuilt as a note off
    rig.send(b, cc(3, 64, 127));
    rig.send(b, cc(3, 7, 90));
    auto pw = juce::MidiMessage::pitchWheel(3, 9000);
    pw.setTimeStamp(stamp());
    rig.send(b, pw);
    rig.send(b, cc(3, 123, 0));
    rig.send(rig.source("usb-other"), noteOn(3, 61, 100));

    const auto sent = rig.host.takeSent();
    // A lower bound, because further messages may follow the CC 123. The first six are read by
    // index and the last one by back().
    ASSERT_GE(sent.size(), 7u);
    EXPECT_TRUE(sent[0].isNoteOn());
    EXPECT_EQ(sent[0].getChannel(), 5);
    EXPECT_TRUE(sent[1].isNoteOff());
    EXPECT_EQ(sent[1].getChannel(), 5);
    EXPECT_EQ(sent[2].getControllerNumber(), 64);
    EXPECT_EQ(sent[2].getChannel(), 3);
    EXPECT_EQ(sent[3].getControllerNumber(), 7);
    EXPECT_EQ(sent[3].getChannel(), 5);
    EXPECT_TRUE(sent[4].isPitchWheel());
    EXPECT_EQ(sent[4].getChannel(), 5);
    EXPECT_EQ(sent[5].getControllerNumber(), 123);
    EXPECT_EQ(sent[5].getChannel(), 3);
    EXPECT_EQ(sent.back().getChannel(), 3); // an input without an assignment keeps its channel
}

TEST(MidiInputPath, SustainIsReassertedFiveMsAfterChannelModeMessages)
{
    // The channel mode messages for all sound off, reset all controllers and all notes off. A
    // receiver may lift its sustain on them.
    for (int controller : { 120, 121, 123 })
    {
        Rig rig;
        const auto a = rig.source("usb-a");
        const auto b = rig.source("usb-b");
        rig.send(a, cc(1, 64, 127));
        // Drops the pedal down already sent, so that the next read holds just the mode message and
        // the re-assertion.
        rig.host.takeSent();
        const double t = stamp();
        // From B: A's pedal is still down, so the merged sustain is re-asserted.
        rig.send(b, cc(1, controller, 0, t));
        const auto sent = rig.host.takeSent();
        ASSERT_EQ(sent.size(), 2u) << controller;
        EXPECT_EQ(sent[0].getControllerNumber(), controller);
        EXPECT_EQ(sent[1].getControllerNumber(), 64);
        EXPECT_EQ(sent[1].getControllerValue(), 127);
        EXPECT_EQ(sent[1].getChannel(), 1);
        // The later stamp puts the repeated pedal down behind the mode message, which would
        // otherwise be able to cancel it.
        EXPECT_NEAR(sent[1].getTimeStamp() - t, 0.005, 1e-9) << controller;
    }
}

TEST(MidiInputPath, NoReassertionWhenNothingHeldOrOwnPedalForgotten)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.send(a, cc(1, 123, 0));
    EXPECT_EQ(rig.host.takeSent().size(), 1u);
    rig.send(a, cc(1, 64, 127));
    rig.host.takeSent();
    rig.send(a, cc(1, 121, 0)); // A forgotten: nothing else is down
    EXPECT_EQ(rig.host.takeSent().size(), 1u);
}

TEST(MidiInputPath, ReassertionUnderPedalInversionSendsZero)
{
    Rig rig;
    rig.host.engine_ = true;
    rig.host.pedalInverted = true;
    const auto a = rig.source("usb-a");
    // Under inversion 0 is the pressed value. After 127 and then 0 the pedal counts as held, so
    // the re-assertion repeats 0 and not 127.
    rig.send(a, cc(2, 64, 127));
    rig.send(a, cc(2, 64, 0));
    rig.host.takeSent();
    rig.send(a, cc(2, 120, 0));
    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].getControllerNumber(), 64);
    EXPECT_EQ(sent[1].getControllerValue(), 0);
    EXPECT_EQ(sent[1].getChannel(), 2);
}

TEST(MidiInputPath, AllNotesOffFreesOnlyThatDevicesHeldNotes)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    const auto b = rig.source("usb-b");
    // The same note on the same channel is bound for both devices, so the held notes have to be
    // told apart by source alone.
    rig.addNoteAction(a, 1, 60, MidiAction::make(8, -1));
    rig.addNoteAction(b, 1, 60, MidiAction::make(8, -1));
    rig.send(a, noteOn(1, 60, 100));
    rig.send(b, noteOn(1, 60, 100));
    EXPECT_TRUE(rig.host.takeSent().empty());
    rig.send(a, cc(1, 123, 0));
    rig.host.takeSent();
    rig.send(a, noteOff(1, 60)); // no longer held: played
    rig.send(b, noteOff(1, 60)); // still held: swallowed
    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isNoteOff());
}

TEST(MidiInputPath, MessageWithoutDeviceUsesUnknownSource)
{
    Rig rig;
    rig.addNoteAction(MidiSource::unknown(), 1, 40, MidiAction::make(8, -1));
    // A null device is looked up under the unknown source's identifier. The note finds its action
    // there and is swallowed instead of sent.
    rig.engine.handleIncomingMidiMessage(nullptr, noteOn(1, 40, 90));
    EXPECT_TRUE(rig.host.takeSent().empty());
    EXPECT_EQ(MidiSource::unknown().sourceId, "midi:unknown");
    rig.engine.handleAsyncUpdate();
    ASSERT_EQ(rig.host.actionsRun.size(), 1u);
    EXPECT_EQ(rig.host.actionsRun[0], "tap");
}

TEST(MidiInputPath, ActivityFiguresAndVisualState)
{
    Rig rig;
    MidiInputTally tally;
    rig.engine.getInputPath().setActivityTally(&tally);
    const auto a = rig.source("usb-a");
    rig.send(a, noteOn(2, 60, 100));
    rig.send(a, noteOff(2, 60));
    rig.send(a, cc(2, 64, 127));
    // The note tables are indexed by zero-based channel times 128 plus the note: channel 2, note
    // 60 gives 128 + 60 = 188.
    EXPECT_EQ(tally.inputNoteOn[(1 * 128) + 60].load(), 1u);
    EXPECT_EQ(tally.inputNoteOff[(1 * 128) + 60].load(), 1u);
    EXPECT_EQ(tally.inputPedalCount.load(), 1u);
    // Here the channel counts from one: 2 * 256 + 127 = 639.
    EXPECT_EQ(tally.lastInputPedal.load(), 2 * 256 + 127);
    EXPECT_EQ(tally.inputGeneration.load(), 3u);
    EXPECT_EQ(rig.host.visual->noteOnCounts[60].load(), 1u);
    EXPECT_TRUE(rig.host.visual->isSustainShown());
    EXPECT_NE(rig.engine.getInputPath().getLastMessageMs(), 0u);
}

TEST(MidiInputPath, PressedPedalTableFollowsPedalControllers)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.send(a, cc(1, 66, 127));
    rig.send(a, cc(1, 67, 127));
    EXPECT_EQ(rig.engine.getInputPath().pressedPedals.activeCount(), 2u);
    rig.send(a, cc(1, 66, 0));
    EXPECT_EQ(rig.engine.getInputPath().pressedPedals.activeCount(), 1u);
    // Reset all controllers clears the pedal that was still down (67), with no release from the
    // keyboard.
    rig.send(a, cc(1, 121, 0));
    EXPECT_EQ(rig.engine.getInputPath().pressedPedals.activeCount(), 0u);
}

TEST(MidiInputPath, FullTransportResetForgetsPedals)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.send(a, cc(1, 64, 127));
    // With true the held sustain survives the reset, with false it is forgotten.
    rig.engine.resetMidiTransportTables(true);
    EXPECT_TRUE(rig.engine.getInputPath().sustainMerge.isHeld());
    rig.engine.resetMidiTransportTables(false);
    EXPECT_FALSE(rig.engine.getInputPath().sustainMerge.isHeld());
}
