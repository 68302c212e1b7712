/*
 * Checks what happens to notes bound to actions, and how learn mode creates, removes or refuses
 * such bindings. A test sends messages through a Rig and then looks at two places: the player list
 * for what got through, and actionsRun for what was done. Posting an action and running it are
 * separate steps, so several tests change state between the send and handleAsyncUpdate. Learn
 * tests set the state's flags first and then press a key. The description, panic and pad page
 * tests call their code directly, with no MIDI input.
 */
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace miditest;

// A binding matches on source, channel and note together. Of the four messages only the pair from
// keyboard A on channel 2 is taken; changing the channel or the keyboard is enough to let the same
// note 60 play.
TEST(NoteMapDispatch, MappedNoteRunsOnMessageThreadAndSwallowsItsNoteOff)
{
    Rig rig;
    const auto a = rig.source("usb-a", "Keys A");
    const auto b = rig.source("usb-b", "Keys B");
    rig.addNoteAction(a, 2, 60, MidiAction::make(1, 0));

    std::thread midiThread([&] {
        rig.send(a, noteOn(2, 60, 100));
        rig.send(a, noteOff(2, 60));
        rig.send(a, noteOn(1, 60, 100)); // other channel: plays
        rig.send(b, noteOn(2, 60, 100)); // other keyboard: plays
    });
    // Joining first means all four messages have been handled before the player list is read; only
    // the action still waits for the message loop.
    midiThread.join();
    // A hard assert, because the next line reads element 0.
    ASSERT_TRUE(pumpUntil([&] { return ! rig.host.actionsRun.empty(); }));
    EXPECT_EQ(rig.host.actionsRun[0], "padKey 0");
    EXPECT_FALSE(rig.host.actionOffMessageThread.load());

    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& m : sent)
        EXPECT_TRUE(m.isNoteOn());
    EXPECT_EQ(sent[0].getChannel(), 1);
    EXPECT_EQ(sent[1].getChannel(), 2);
}

// Presses of a mapped key are counted. The count goes 1, 2, then 1 after the note off and 0 after
// the second release, so the aftertouch and the extra note off that follow belong to no swallowed
// press and reach the player.
TEST(NoteMapDispatch, TwoPressesNeedTwoNoteOffs)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addNoteAction(a, 1, 50, MidiAction::make(8, -1));
    rig.send(a, noteOn(1, 50, 100));
    rig.send(a, noteOn(1, 50, 100));
    rig.send(a, noteOff(1, 50));
    // A note on with velocity 0 must count as a release, not as a third press.
    rig.send(a, noteOn(1, 50, 0));
    auto pressure = juce::MidiMessage::aftertouchChange(1, 50, 30);
    pressure.setTimeStamp(stamp());
    rig.send(a, pressure); // released: aftertouch plays again
    rig.send(a, noteOff(1, 50));
    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].isAftertouch());
    EXPECT_TRUE(sent[1].isNoteOff());
}

// The counterpart of the test above: while the press is still held, its aftertouch is taken out
// too, since the instruments never got the note it refers to.
TEST(NoteMapDispatch, AftertouchOfHeldKeyIsSwallowed)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addNoteAction(a, 1, 50, MidiAction::make(8, -1));
    rig.send(a, noteOn(1, 50, 100));
    auto pressure = juce::MidiMessage::aftertouchChange(1, 50, 30);
    pressure.setTimeStamp(stamp());
    rig.send(a, pressure);
    EXPECT_TRUE(rig.host.takeSent().empty());
}

// An action waits in the queue between the press and the update. If the note map's generation
// moves on in that time, the action is dropped rather than run against a map it was not posted
// for.
TEST(NoteMapDispatch, ActionPostedBeforeAMapChangeIsNotRun)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addNoteAction(a, 1, 70, MidiAction::make(3, 2));
    rig.send(a, noteOn(1, 70, 100));
    rig.engine.getState().bumpNoteMap(); // e.g. a map import
    rig.engine.handleAsyncUpdate();
    EXPECT_TRUE(rig.host.actionsRun.empty());
    // The held press is remembered apart from the queued action, so dropping the action does not
    // let a lone note off through.
    rig.send(a, noteOff(1, 70));
    EXPECT_TRUE(rig.host.takeSent().empty()); // its note off is still swallowed
}

TEST(NoteMapDispatch, ActionsDoNothingOnceTheOwnerIsGone)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addNoteAction(a, 1, 70, MidiAction::make(8, -1));
    rig.send(a, noteOn(1, 70, 100));
    // Cleared after the press was posted, so the flag has to be checked when actions are run and
    // not only when they are queued.
    rig.alive->store(false);
    rig.engine.handleAsyncUpdate();
    EXPECT_TRUE(rig.host.actionsRun.empty());
}

// With learn on but no action or parameter pending, pressing a bound key removes its binding. The
// map entry and the mask bit both go, and the mailbox reports note 65 with an action of kind 0,
// meaning none. The press and its note off stay silent.
TEST(NoteMapDispatch, LearnWithNothingPendingReleasesAMappedKey)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addNoteAction(a, 1, 65, MidiAction::make(8, -1));
    rig.engine.getState().learnActive = true;
    rig.send(a, noteOn(1, 65, 100));
    rig.send(a, noteOff(1, 65));
    EXPECT_TRUE(rig.host.takeSent().empty());
    EXPECT_TRUE(rig.engine.getState().noteMap.empty());
    EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.learnedNote, 65);
    EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.learnedAction.kind(), 0);
    EXPECT_FALSE(rig.engine.getState().mappedNoteMask.test(65));
}

TEST(NoteMapDispatch, LearnBindsPendingActionToPressedKey)
{
    Rig rig;
    const auto a = rig.source("usb-a", "Keys A");
    auto& st = rig.engine.getState();
    st.learnActive = true;
    {
        // The pending action is guarded by the same lock as the maps.
        const juce::ScopedLock sl(st.mapDataLock);
        st.pendingLearnAction = MidiAction::make(2, -1);
    }
    // Taken before the press, to prove that learning a key also moves the generation on.
    const auto before = st.mapGeneration.load();
    rig.send(a, noteOn(1, 72, 100));
    rig.send(a, noteOff(1, 72));
    EXPECT_TRUE(rig.host.takeSent().empty());
    ASSERT_EQ(st.noteMap.size(), 1u);
    EXPECT_EQ(st.noteMap.begin()->second.kind(), 2);
    EXPECT_EQ(st.noteMap.begin()->first.sourceName, "Keys A");
    // The pending action is used up by the first key, so the next key pressed is not bound as
    // well.
    EXPECT_EQ(st.pendingLearnAction.kind(), 0);
    EXPECT_GT(st.mapGeneration.load(), before);
    EXPECT_TRUE(st.mappedNoteMask.test(72));
}

// A note cannot be both a parameter route and an action. The press leaves noteMap empty, the
// mailbox carries the note and the target's name for the message to the user, and the key stays
// silent.
TEST(NoteMapDispatch, LearnRefusesKeyThatDrivesANoteRoute)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    auto target = rig.slot0Target("toggle");
    // Set apart from the id "toggle", so the check below proves that the name is what gets
    // reported.
    target.name = "Liga";
    rig.addRoute(a, 1, 74, true, target);
    auto& st = rig.engine.getState();
    st.learnActive = true;
    {
        const juce::ScopedLock sl(st.mapDataLock);
        st.pendingLearnAction = MidiAction::make(8, -1);
    }
    rig.send(a, noteOn(1, 74, 100));
    EXPECT_TRUE(st.noteMap.empty());
    EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.refusedNote, 74);
    EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.refusedTargetName, "Liga");
    EXPECT_TRUE(rig.host.takeSent().empty());
}

TEST(NoteMapDispatch, LearnCapturesControlForPendingParameter)
{
    Rig rig;
    const auto a = rig.source("usb-a", "Keys A");
    auto& st = rig.engine.getState();
    st.learnActive = true;
    // A pending target slot turns learn towards parameters: the next control goes into the capture
    // queue instead of being bound to an action.
    st.pendingLearnTargetSlot = 0;
    rig.send(a, cc(3, 74, 90));
    LearnCaptureQueue::Gesture g;
    ASSERT_TRUE(rig.engine.getCaptureQueue().pop(g));
    // The gesture holds text with explicit lengths, so they are passed along when it is read. The
    // id carries the "midi:" prefix that the bare device id lacks.
    EXPECT_EQ(juce::String::fromUTF8(g.sourceId.data(), g.sourceIdLength), "midi:usb-a");
    EXPECT_EQ(juce::String::fromUTF8(g.deviceName.data(), g.deviceNameLength), "Keys A");
    EXPECT_EQ(g.channel, 3);
    EXPECT_EQ(g.number, 74);
    EXPECT_EQ(g.value, 90);
    EXPECT_FALSE(g.removeRequest);
    // A captured controller still reaches the instruments; a captured note does not.
    rig.send(a, noteOn(3, 40, 90));
    const auto sent = rig.host.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isController());
    // The captured press was kept from the instruments, so its note off must be as well.
    rig.send(a, noteOff(3, 40));
    EXPECT_TRUE(rig.host.takeSent().empty());
}

TEST(NoteMapDispatch, FullLearnQueuePlaysTheEvent)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    auto& st = rig.engine.getState();
    st.learnActive = true;
    st.pendingLearnTargetSlot = 0;
    // Notes 20 to 35 fill the queue's 16 places, and nothing pops them meanwhile. The 17th event
    // finds no room, so it plays as usual and is counted as one drop.
    for (int i = 0; i < 16; ++i)
        rig.send(a, noteOn(1, 20 + i, 90));
    EXPECT_TRUE(rig.host.takeSent().empty());
    rig.send(a, noteOn(1, 60, 90));
    EXPECT_EQ(rig.host.takeSent().size(), 1u);
    EXPECT_TRUE(rig.engine.getCaptureQueue().overflowFlag());
    EXPECT_EQ(rig.engine.getCaptureQueue().dropCount(), 1u);
}

TEST(NoteMapDispatch, DescribeActions)
{
    // Covers the edges of the argument as well as each kind. Pad keys are clamped to 0..11, not
    // wrapped: 20 gives B (11) and -3 gives C (0). Scenes, programs and channels are shown
    // counting from 1, so scene 0 reads "Cena 1". Kind 13 falls back to the general word.
    struct Case
    {
        int kind, arg;
        const char* text;
    } cases[] = {
        { 1, 1, "Pad C#" }, { 1, 20, "Pad B" }, { 1, -3, "Pad C" }, { 2, -1, "Pad Parar" }, { 3, 0, "Cena 1" },
        { 4, -1, "Panic" }, { 5, -1, "Pr\xc3\xb3xima cena" }, { 6, -1, "Cena anterior" },
        { 7, 3, "Programa do Pad 4" }, { 8, -1, "Tap tempo" }, { 9, -1, "Sustain" }, { 10, -1, "Pad Synth" },
        { 12, 100, "Auto EQ do master" }, { 12, 101, "Peso do master" }, { 12, 4, "Soltar notas  Canal 5" },
        { 12, 201, "Liga/desliga  Master FX 2" }, { 12, 207, "Liga/desliga  Efeito 2  Canal 2" },
        { 13, 0, "A\xc3\xa7\xc3\xa3o" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiActionRunner::describeMidiAction(MidiAction::make(c.kind, c.arg)), juce::String::fromUTF8(c.text))
            << c.kind << "/" << c.arg;
}

TEST(NoteMapDispatch, PanicStopsPadAndResetsTransport)
{
    Rig rig;
    rig.host.padKey = 4;
    rig.engine.getActionRunner().runMidiAction(MidiAction::make(4, -1));
    // Comparing whole vectors checks the order too: the pad stops first and the full transport
    // reset comes last.
    EXPECT_EQ(rig.host.actionsRun, (std::vector<juce::String> { "stopPad", "padSynthReleaseAll", "reset full" }));
}

namespace
{
// Keeps the last set of pad keys published. Indexes 0 to 11 are the pad's notes and 12 is the stop
// key.
struct PadHost : FakeHost
{
    juce::StringArray labels;
    bool connected[13] {};
    std::array<PadKeyMapping, 13> keys {};
    // Bare device ids, without the "midi:" prefix used in map keys. A mapping from a source
    // outside this list counts as not connected.
    juce::StringArray listenedMidiInputIdentifiers() override { return { "usb-a", "usb-b" }; }
    void setPadKeyLabels(const std::array<PadKeyMapping, 13>& k) override
    {
        keys = k;
        // Cleared on each publish so that label i stays in step with key i.
        labels.clear();
        for (size_t i = 0; i < k.size(); ++i)
        {
            labels.add(k[i].label);
            connected[i] = k[i].connected;
        }
    }
};
} // namespace

TEST(NoteMapDispatch, PadPageShowsMappedNoteNames)
{
    PadHost host;
    MidiMapEngine engine(host, nullptr, nullptr);
    auto& st = engine.getState();
    {
        const juce::ScopedLock sl(st.mapDataLock);
        // Three notes lead to the stop key. Its label shows the lowest, 60, with a plus for the
        // others. Names count octaves from -2: 60 / 12 = 5, less 2, gives C3, and 49 gives C#2.
        st.noteMap[{ "midi:usb-a", 1, 60, false, {} }] = MidiAction::make(2, -1);
        st.noteMap[{ "midi:usb-a", 1, 61, false, {} }] = MidiAction::make(2, -1);
        st.noteMap[{ "midi:usb-a", 1, 62, false, {} }] = MidiAction::make(2, -1);
        st.noteMap[{ "midi:gone", 1, 49, false, {} }] = MidiAction::make(1, 4);
    }
    engine.getNoteMapDispatch().publishNoteMapToPad();
    EXPECT_EQ(host.labels[12], "C3+");
    EXPECT_EQ(host.labels[4], "C#2");
    EXPECT_FALSE(host.connected[4]);
    EXPECT_TRUE(host.connected[12]);
    EXPECT_TRUE(host.labels[0].isEmpty());
    EXPECT_EQ(NoteMapDispatch::noteName(0), "C-2");
    EXPECT_EQ(NoteMapDispatch::noteName(127), "G8");
}

// Each pad key also carries the mapping its name comes from, for the tone
// menu's detail line: the note, the MIDI channel and the input's name (the
// name the key was learned with, else the known input's). A connected
// mapping is shown before one whose keyboard is gone.
TEST(NoteMapDispatch, PadKeysCarryTheNoteChannelAndInputTheyShow)
{
    PadHost host;
    MidiMapEngine engine(host, nullptr, nullptr);
    auto& st = engine.getState();
    {
        const juce::ScopedLock sl(st.mapDataLock);
        // Supplies the name for usb-b, whose mapping below has none. For usb-a the name stored in
        // the mapping wins over the one listed here.
        st.midiInputDevices = { { "usb-a", "Teclado A" }, { "usb-b", "Controlador B" } };
        // Key 9 has two mappings. The absent keyboard's note 48 is added first, yet note 36 from
        // usb-b must be shown because it is connected; the plus still counts both.
        st.noteMap[{ "midi:gone", 2, 48, false, "Teclado Antigo" }] = MidiAction::make(1, 9);
        st.noteMap[{ "midi:usb-b", 10, 36, false, {} }] = MidiAction::make(1, 9);
        st.noteMap[{ "midi:usb-a", 3, 64, false, "Meu Teclado" }] = MidiAction::make(1, 2);
        st.noteMap[{ "midi:gone", 1, 50, false, {} }] = MidiAction::make(1, 5);
    }
    engine.getNoteMapDispatch().publishNoteMapToPad();
    struct Expect
    {
        size_t key;
        const char* label;
        bool connected;
        int note, channel;
        const char* source;
    };
    // Key 5 keeps its note and channel although its keyboard is gone and has no name. Key 0 has no
    // mapping and shows the empty values: note -1 and channel 0.
    for (const auto e :
         { Expect { 9, "C1+", true, 36, 10, "Controlador B" }, Expect { 2, "E3", true, 64, 3, "Meu Teclado" },
           Expect { 5, "D2", false, 50, 1, "" }, Expect { 0, "", false, -1, 0, "" } })
    {
        const auto& k = host.keys[e.key];
        EXPECT_EQ(k.label, e.label) << e.key;
        EXPECT_EQ(k.connected, e.connected) << e.key;
        EXPECT_EQ(k.note, e.note) << e.key;
        EXPECT_EQ(k.channel, e.channel) << e.key;
        EXPECT_EQ(k.source, e.source) << e.key;
    }
}

// Arming does nothing while learn is off. Once it is on, -1 arms the stop key, and the next note
// pressed is bound to it.
TEST(NoteMapDispatch, ArmPadKeyLearnWaitsForANote)
{
    Rig rig;
    auto& st = rig.engine.getState();
    rig.engine.getNoteMapDispatch().armPadKeyLearn(3);
    EXPECT_EQ(st.pendingLearnAction.kind(), 0); // learn is off: nothing
    st.learnActive = true;
    // A parameter is left pending on purpose: arming a pad key must replace it, seen as slot -2
    // and a higher target generation. Otherwise the next note would be captured for the parameter.
    st.pendingLearnTargetSlot = 0;
    const auto generation = st.learnTargetGeneration.load();
    rig.engine.getNoteMapDispatch().armPadKeyLearn(-1);
    EXPECT_EQ(st.pendingLearnAction.kind(), 2);
    EXPECT_EQ(st.pendingLearnTargetSlot.load(), -2);
    EXPECT_GT(st.learnTargetGeneration.load(), generation);
    EXPECT_EQ(rig.host.countLog("MIDI MAP: aguardando nota para Pad Parar"), 1);
    const auto a = rig.source("usb-a");
    rig.send(a, noteOn(1, 30, 90));
    EXPECT_EQ(st.noteMap.size(), 1u);
    EXPECT_EQ(st.noteMap.begin()->second.kind(), 2);
}
