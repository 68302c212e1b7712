/*
 * Runs MIDI learn and the mapping editor on a real map engine, with a fake host, graph and view
 * around it. A learn test arms the session, selects a target and sends a message from a second
 * thread. A button is bound before that call returns, while a parameter route, a toast or an
 * overlay appears once the message loop is pumped. The editing tests call the editor directly, and
 * the host's save result decides whether a change stays. The maps are shared between threads, so
 * tests hold mapDataLock whenever they touch them.
 */
#include "MidiTestSupport.h"
#include "midi/CcMapDispatch.h"
#include "midi/LearnCaptureDrain.h"
#include "midi/LearnResultReports.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MapMutationBracket.h"
#include "midi/MappingEditor.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiLearnView.h"

#include <gtest/gtest.h>

#include <thread>

using namespace miditest;

namespace
{
// The expected texts contain accented letters. They must be decoded as UTF-8, because a
// juce::String built straight from a char pointer expects plain ASCII.
juce::String u(const char* s)
{
    return juce::String::fromUTF8(s);
}

// The graph as learn sees it: slot 0 holds the fake host's processor under
// the id the host resolves it with, so a learned route drives host.slot0.
struct Graph : LearnTargetSource
{
    explicit Graph(FakeHost& h) : host(h) {}
    FakeHost& host;
    TestProcessor master;
    juce::AudioProcessor* masterProcessor() override { return &master; }
    // Slots other than 0 answer null and have an empty id, so learn finds one plug-in and the
    // master, and a processor from elsewhere belongs to no slot.
    juce::AudioProcessor* slotProcessor(int slot) override { return slot == 0 ? &host.slot0 : nullptr; }
    juce::String slotNodeId(int slot) override { return slot == 0 ? host.slot0Id : juce::String(); }
};

// Every toast, attention, signal and overlay flash learn shows.
struct View : MidiLearnView
{
    // The entries keep their order. Steps carry the prefix "move" or "play", which shows whether
    // learn asked for a control or for a note.
    juce::StringArray toasts, attention, flashes, steps;
    juce::Array<int> toastKinds;
    bool mappingPanelVisible = true;
    void showToast(const juce::String& text, int kind) override
    {
        toasts.add(text);
        toastKinds.add(kind);
    }
    void showAttention(const juce::String& text, const juce::String& detail) override { attention.add(text + " | " + detail); }
    void flashOverlay(const juce::String& text, bool) override { flashes.add(text); }
    void showMoveControlStep(const juce::String& name) override { steps.add("move " + name); }
    void showPlayNoteStep(const juce::String& name) override { steps.add("play " + name); }
    bool isMappingPanelVisible() override { return mappingPanelVisible; }
    // Empty when nothing was shown, so a missing toast fails the comparison instead of reading
    // outside the array.
    juce::String lastToast() const { return toasts.isEmpty() ? juce::String() : toasts[toasts.size() - 1]; }
};

struct SavingHost : FakeHost
{
    // Starts out failing: an edit is rolled back unless the test sets this first. The counter lets
    // a test check how many writes one edit took, including none.
    std::atomic<bool> saveSucceeds { false };
    std::atomic<int> saves { 0 };
    bool saveMidiMapPair(const juce::String&) override
    {
        ++saves;
        return saveSucceeds.load();
    }
};

struct LearnRig
{
    // The members are built in the order they are declared below, and later ones keep references
    // to earlier ones: the engine needs host and alive, the resolver needs engine and graph, learn
    // needs all of these. Keep the declarations in that order.
    LearnRig() : engine(host, alive, nullptr), graph(host), resolver(engine.getState(), graph),
                 learn(engine, resolver, graph, alive)
    {
        // The host is built before the engine, so it can be given the pointer only here, once the
        // engine exists.
        host.engine = &engine;
        learn.setView(&view);
        MappingEditor::Hooks hooks;
        // Copies the list at each call, so a test that clears devices later changes what the
        // editor sees from then on.
        hooks.devices = [this] { return devices; };
        // The checkpoint always begins here; the host's save decides whether
        // the write commits, and a failed one rolls back cleanly.
        hooks.pairWrite = [this](const MidiMapPairStore::PairWrite& w, bool) {
            MidiMapPairStore::Outcome o;
            o.began = true;
            // A change that returns false declines the write: nothing is saved and memory counts
            // as restored. A missing change function counts as accepted.
            o.declined = w.change && ! w.change();
            o.changedMemory = ! o.declined;
            o.restored = o.declined;
            if (o.declined)
                return o;
            o.committed = host.saveMidiMapPair(w.label);
            if (! o.committed)
            {
                o.restored = true;
                // Puts the maps back as they were before the change. changedMemory stays true,
                // since memory did change in between, and restored tells that it was undone.
                if (w.putBack)
                    w.putBack();
            }
            return o;
        };
        learn.getEditor().setHooks(hooks);
        engine.getState().midiInputDevices = devices;
    }
    ~LearnRig()
    {
        // Members are destroyed in reverse order, so the view goes before learn and the engine
        // before the host. Both pointers are cleared first so that neither is left dangling.
        host.engine = nullptr;
        learn.setView(nullptr);
    }

    SavingHost host;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    MidiMapEngine engine;
    Graph graph;
    LearnTargetResolver resolver;
    MidiLearn learn;
    View view;
    std::vector<MidiInputDeviceEntry> devices { { "keys-1", "Keys" } };
    MidiSource keys = MidiSource::fromDevice("keys-1", "Keys");

    MidiLearnSession& session() { return learn.getSession(); }
    MidiMapState& state() { return engine.getState(); }
    // A message from the framework's MIDI thread stand-in.
    void fromMidiThread(const juce::MidiMessage& m)
    {
        // A thread of its own makes the caller differ from the message thread, as with real MIDI
        // input. The join means the input path has finished on return, but work handed to the
        // message loop still needs a pump.
        std::thread t([&] { engine.getInputPath().handleMessageFrom(keys, m); });
        t.join();
    }
    // A note and a controller with the same number are different routes, told apart by isNote. The
    // source is the rig's one keyboard.
    MidiRouteKey key(int number, bool isNote = false, int channel = 1)
    {
        MidiRouteKey k;
        k.source = keys.sourceId;
        k.channel = channel;
        k.number = number;
        k.isNote = isNote;
        k.sourceName = keys.name;
        return k;
    }
    bool hasParameterRoute(int number, bool isNote = false)
    {
        const juce::ScopedLock sl(state().mapDataLock);
        return state().ccParameterMap.count(key(number, isNote)) != 0;
    }
    MidiAction buttonAction(int number)
    {
        // An absent entry and an entry without an action both read as kind 0. A test that must
        // know the entry is gone has to count the key in the map as well.
        const juce::ScopedLock sl(state().mapDataLock);
        auto it = state().ccActionMap.find(key(number));
        return it == state().ccActionMap.end() ? MidiAction::nothing() : it->second.action;
    }
};
} // namespace

TEST(MidiLearn, ArmingTwiceLeavesNothingPendingAndAnEmptyCaptureQueue)
{
    LearnRig r;
    r.session().setMidiLearnArmed(true);
    ASSERT_TRUE(r.session().selectLearnParameter(&r.host.slot0, 0, nullptr, {}));
    // Puts a CC 20 gesture straight into the queue, so the second arming has both a pending target
    // and a waiting capture to throw away.
    r.engine.getCaptureQueue().push("midi:x", 6, "", 0, 1, 20, 5, false, false, 1);
    r.session().setMidiLearnArmed(true);
    EXPECT_TRUE(r.session().isLearnActive());
    // Arming again keeps learn active but drops the parameter chosen before it. The target has to
    // be selected after arming.
    EXPECT_FALSE(r.learn.getState().pending.isSet());
    EXPECT_EQ(r.state().pendingLearnAction.kind(), 0);
    LearnCaptureQueue::Gesture g;
    EXPECT_FALSE(r.engine.getCaptureQueue().pop(g));
}

// Click a parameter, move a control: the control is bound and, once learn is
// concluded, moves the parameter.
TEST(MidiLearn, SelectedParameterIsBoundToTheMovedControlAndDrivenByIt)
{
    LearnRig r;
    r.session().setMidiLearnArmed(true);
    ASSERT_TRUE(r.session().selectLearnParameter(&r.host.slot0, 0, nullptr, {}));
    EXPECT_EQ(r.view.steps.joinIntoString(","), "move Gain");
    r.fromMidiThread(cc(1, 20, 64));
    // The input path only queues the gesture. The route is written when the message loop drains
    // the queue, hence the wait, and the log is printed if it never comes.
    ASSERT_TRUE(pumpUntil([&] { return r.hasParameterRoute(20); })) << r.host.logLines.joinIntoString("\n");
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        // The subscript would insert an empty target for a missing key. The wait above has already
        // proved that the key is there.
        const auto& t = r.state().ccParameterMap[r.key(20)];
        EXPECT_EQ(t.slot, 0);
        EXPECT_EQ(t.param, 0);
        EXPECT_EQ(t.name, "Gain");
        EXPECT_EQ(t.id, "gain");
        EXPECT_EQ(t.pluginId, r.host.slot0Id);
    }
    EXPECT_EQ(r.host.countLog("MIDI MAP: aprendido controle 20 canal 1 de " + r.keys.sourceId + " -> Gain"), 1);
    // One capture uses up the target, so the next control moved is not bound to Gain as well.
    EXPECT_FALSE(r.learn.getState().pending.isSet());
    // Not saved (no pair writer): the overlay says so.
    ASSERT_TRUE(pumpUntil([&] { return ! r.view.flashes.isEmpty(); }));
    EXPECT_EQ(r.view.flashes[0], u("Gain / CC 20 / não salvo"));

    r.session().setMidiLearnArmed(false);
    r.fromMidiThread(cc(1, 20, 64)); // picks the parameter up near 0.5
    // The controller value is divided by 127, so 64 gives about 0.504 and 127 gives 1.0. The first
    // value must have arrived before the second is sent.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(r.host.slot0.gain->get() - 64.0f / 127.0f) < 1e-4f; }));
    r.fromMidiThread(cc(1, 20, 127));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(r.host.slot0.gain->get() - 1.0f) < 1e-4f; }));
}

TEST(MidiLearn, CapturesAreRefusedWithTheirReasons)
{
    struct Row
    {
        const char* name;
        // Runs after the target was selected and before the control moves, so that the target
        // becomes invalid while learn is waiting for it.
        std::function<void(LearnRig&)> spoil;
        const char* reason;
    };
    const Row rows[] = {
        { "plug-in replaced", [](LearnRig& r) { r.state().engineBindingGeneration.fetch_add(1); },
          "O plugin mudou depois que o alvo foi selecionado" },
        { "duplicate id",
          [](LearnRig& r) {
              // The pending target is shared with the MIDI side, so even this forced change is
              // made under the map lock.
              const juce::ScopedLock sl(r.state().mapDataLock);
              r.learn.getState().pending.identityUnique = false;
          },
          "O plugin publicou um identificador duplicado ou inválido" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LearnRig r;
        r.session().setMidiLearnArmed(true);
        ASSERT_TRUE(r.session().selectLearnParameter(&r.host.slot0, 0, nullptr, {}));
        row.spoil(r);
        r.fromMidiThread(cc(1, 21, 30));
        ASSERT_TRUE(pumpUntil([&] { return ! r.view.attention.isEmpty(); }));
        EXPECT_FALSE(r.hasParameterRoute(21));
        // The view joins the headline and the detail with a bar. The same reason must also appear
        // alone as a toast, and the refused target must not stay pending.
        EXPECT_EQ(r.view.attention[0], u("Controle 21 não foi mapeado | ") + u(row.reason));
        EXPECT_EQ(r.view.lastToast(), u(row.reason));
        EXPECT_FALSE(r.learn.getState().pending.isSet());
    }

    // A note that already drives an action is not taken for a parameter.
    LearnRig r;
    r.session().setMidiLearnArmed(true);
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        r.state().noteMap[r.key(60)] = MidiAction::make(3, 2);
        // The note was written straight into the map, so the mask that tells which notes are
        // mapped has to be rebuilt by hand to agree with it.
        r.state().rebuildMappedNoteMask();
    }
    ASSERT_TRUE(r.session().selectLearnParameter(&r.host.slot0, 0, nullptr, {}));
    // The gesture as the input path queues it for a note that the note
    // dispatch left alone.
    const auto* id = r.keys.sourceId.toRawUTF8();
    // Carries the current target generation, so the gesture belongs to this selection and the
    // refusal comes from the note's own action, not from an outdated target.
    ASSERT_TRUE(r.engine.getCaptureQueue().push(id, std::strlen(id), "Keys", 4, 1, 60, 100, true, false,
                                                r.state().learnTargetGeneration.load()));
    // The gesture did not pass through the input path, so the drain has to be requested here.
    r.host.triggerAsyncUpdate();
    ASSERT_TRUE(pumpUntil([&] { return ! r.view.attention.isEmpty(); }));
    EXPECT_EQ(r.view.attention[0], u("Controle 60 não foi mapeado | essa nota já controla outro comando"));
    EXPECT_FALSE(r.hasParameterRoute(60, true));

    // A protected transposition target (named, no id) is logged and not learned.
    LearnRig p;
    p.session().setMidiLearnArmed(true);
    ASSERT_TRUE(p.session().selectLearnParameter(&p.host.slot0, 0, nullptr, {}));
    {
        const juce::ScopedLock sl(p.state().mapDataLock);
        p.learn.getState().pending.parameterId = {};
        p.learn.getState().pending.displayName = "Transpose";
    }
    p.fromMidiThread(cc(1, 22, 30));
    ASSERT_TRUE(pumpUntil([&] { return p.host.countLog("aprendizado bloqueado") > 0; }));
    EXPECT_EQ(p.host.countLog("MIDI MAP: aprendizado bloqueado para alvo protegido (Transpose)"), 1);
    EXPECT_FALSE(p.hasParameterRoute(22));
}

TEST(MidiLearn, AButtonIsBoundToThePendingActionOnTheMidiThread)
{
    LearnRig r;
    r.session().setMidiLearnArmed(true);
    ASSERT_TRUE(r.session().selectLearnAction(8, -1, {}, nullptr, {}));
    EXPECT_EQ(r.view.steps.joinIntoString(","), "play Tap Tempo");
    // Bank select LSB and data entry are never buttons; the action stays pending.
    r.fromMidiThread(cc(1, 38, 127));
    r.fromMidiThread(cc(1, 6, 127));
    EXPECT_EQ(r.buttonAction(38).kind(), 0);
    EXPECT_EQ(r.buttonAction(6).kind(), 0);
    r.fromMidiThread(cc(1, 30, 127));
    // Checked without pumping: the binding and the clearing of the pending action are both
    // complete when the MIDI thread's call returns. Only the report waits for the message loop.
    EXPECT_EQ(r.buttonAction(30), MidiAction::make(8, -1));
    EXPECT_EQ(r.state().pendingLearnAction.kind(), 0);
    ASSERT_TRUE(pumpUntil([&] { return ! r.view.flashes.isEmpty(); }));
    EXPECT_EQ(r.view.flashes[0], u("Tap tempo / CC 30 / não salvo"));
    EXPECT_EQ(r.host.countLog("MIDI MAP: aprendido CC 30 canal 1 de " + r.keys.sourceId + " -> Tap tempo  [NAO SALVOU]"), 1);
    // The press that taught it did not run it.
    EXPECT_TRUE(r.host.actionsRun.empty());

    // Outside learn each press taps once; presses 50 ms apart give one tap.
    r.session().setMidiLearnArmed(false);
    // The test sets the time itself, so the spacing of the presses is exact however slowly the
    // machine runs.
    r.host.manualClock = true;
    // Jumps a second ahead, which keeps the first press well away from the one that taught the
    // button.
    std::uint32_t t = r.host.clockMs += 1000;
    // Nonzero values are presses, at 0, 200 and 250 ms, and zeros are releases. The third press
    // comes 50 ms after the second and is taken as the same one, which leaves two taps.
    const std::pair<int, int> presses[] = { { 0, 127 }, { 100, 0 }, { 200, 127 }, { 230, 0 }, { 250, 127 }, { 300, 0 } };
    for (const auto& [at, value] : presses)
    {
        r.host.clockMs = t + (std::uint32_t) at;
        r.fromMidiThread(cc(1, 30, value));
    }
    // Pumps for a fixed time rather than until two taps are seen, so that an unwanted third tap
    // would have time to show up.
    pumpFor(50);
    EXPECT_EQ(std::count(r.host.actionsRun.begin(), r.host.actionsRun.end(), juce::String("tap")), 2);
}

TEST(MidiLearn, ABoundButtonPressedWithNothingSelectedIsUnbound)
{
    // Learned as a button, then turning like a knob: unbound with a report.
    LearnRig r;
    r.session().setMidiLearnArmed(true);
    ASSERT_TRUE(r.session().selectLearnAction(4, -1, {}, nullptr, {}));
    r.fromMidiThread(cc(1, 40, 127));
    ASSERT_EQ(r.buttonAction(40).kind(), 4);
    // Five different values in a row with no release between them are what a turning knob sends.
    // The binding made by the single 127 is taken back.
    for (int v : { 10, 20, 30, 40, 50 })
        r.fromMidiThread(cc(1, 40, v));
    EXPECT_EQ(r.buttonAction(40).kind(), 0);
    ASSERT_TRUE(pumpUntil([&] { return r.view.attention.size() > 0; }));
    // Reads the newest entry, because earlier messages of the run may have raised attention too.
    EXPECT_EQ(r.view.attention[r.view.attention.size() - 1],
              u("Controle 40 não foi mapeado | isso parece um knob / pedal de expressão"));

    // A route restored from the file loses its binding at the first press.
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        CcActionEntry e;
        e.action = MidiAction::make(5, -1);
        r.state().ccActionMap[r.key(41)] = e;
    }
    // Learn is still armed and nothing is selected, so this press removes the binding instead of
    // running action kind 5.
    r.fromMidiThread(cc(1, 41, 127));
    EXPECT_EQ(r.buttonAction(41).kind(), 0);
}

TEST(MidiLearn, ThirtyThreeTouchesBetweenDrainsQueueThirtyTwoAndLogTheDrop)
{
    LearnRig r;
    int queued = 0;
    MidiLearnSession::Hooks hooks;
    std::vector<MidiLearnSession::Touch> touches;
    // Stands for a mailbox of 32 places: the touch with i = 32 finds it full and is left out. That
    // one is the drop reported below as a total of 1.
    for (int i = 0; i < 33; ++i)
        if (touches.size() < 32)
            touches.push_back({ &r.host.slot0, 0, r.learn.getState().learnGeneration.load() + 1, false });
    std::int64_t dropped = 1;
    // Hands out the touches in order and returns false once they run out, which ends the drain. It
    // refers to the test's variables, so the second half can refill the list and start again at 0.
    hooks.popTouch = [&](MidiLearnSession::Touch& t) {
        if (queued >= (int) touches.size())
            return false;
        t = touches[(size_t) queued++];
        return true;
    };
    hooks.droppedTouches = [&] { return dropped; };
    r.session().setHooks(hooks);
    r.session().setMidiLearnArmed(true);
    r.session().drainParameterTouches();
    EXPECT_EQ(r.host.countLog("MIDI MAP: mailbox de toques de parametro cheio; gesto seguiu fail-open (total 1)"), 1);
    // Each queued touch names the same parameter, so the result does not depend on which of the 32
    // is taken last.
    EXPECT_EQ(r.learn.getState().pending.slot, 0);
    EXPECT_EQ(r.learn.getState().pending.displayName, "Gain");
    EXPECT_EQ(r.state().pendingLearnAction.kind(), 0);

    // The master is taken as slot -1, index -1, "Master", "master".
    LearnRig m;
    queued = 0;
    // The touch names parameter 1 of the master, but the index is not kept: the master is learned
    // as a whole.
    touches = { { &m.graph.master, 1, m.learn.getState().learnGeneration.load() + 1, false } };
    m.session().setHooks(hooks);
    m.session().setMidiLearnArmed(true);
    m.session().drainParameterTouches();
    EXPECT_EQ(m.learn.getState().pending.slot, -1);
    EXPECT_EQ(m.learn.getState().pending.parameterIndex, -1);
    EXPECT_EQ(m.learn.getState().pending.displayName, "Master");
    EXPECT_EQ(m.learn.getState().pending.parameterId, "master");
}

TEST(MidiLearn, HostOffersRefuseWhatLearnCannotTake)
{
    LearnRig r;
    EXPECT_FALSE(r.session().learnAction(8, -1, {})); // not armed
    r.session().setMidiLearnArmed(true);
    // The refused numbers lie just past accepted ones: 14 after 13, 102 after 101 and 258 after
    // 257.
    for (int arg : { 14, 102, 258 })
        EXPECT_FALSE(r.session().learnAction(12, arg, {})) << arg;
    for (int arg : { 0, 13, 100, 101, 200, 257 })
        EXPECT_TRUE(r.session().learnAction(12, arg, {})) << arg;
    // Panel commands: the range, then the control the number names.
    for (int arg : { 0, 4000, 1000, 1, 1007, 5, 57, 2005, 3004 })
        EXPECT_FALSE(r.session().learnAction(11, arg, {})) << arg;
    for (int arg : { 7, 1004, 2057, 3072 })
        EXPECT_TRUE(r.session().learnAction(11, arg, {})) << arg;
    EXPECT_FALSE(r.session().selectLearnAction(4, 0, {}, nullptr, {})); // panic takes -1
    // A processor the graph does not hold is refused even though it is of the same type as the one
    // in slot 0.
    TestProcessor stranger;
    EXPECT_FALSE(r.session().selectLearnParameter(&stranger, 0, nullptr, {}));
    EXPECT_FALSE(r.session().selectLearnParameter(&r.host.slot0, 9, nullptr, {}));
    ASSERT_TRUE(r.session().selectLearnParameter(&r.graph.master, 0, nullptr, {}));
    EXPECT_EQ(r.learn.getState().pending.slot, -1);
    EXPECT_EQ(r.learn.getState().pending.parameterIndex, -1);
    // Selecting the master directly gives the same slot and index as touching it, but the shown
    // name is "Master Volume" instead of "Master".
    EXPECT_EQ(r.learn.getState().pending.displayName, "Master Volume");
}

// Map mutation bracket: presses during a change are replayed in order; more
// than 64 give a safe panic instead.
TEST(MidiLearn, ButtonPressesDuringAMapChangeAreReplayedOrReplacedByPanic)
{
    // One count well inside the limit of 64 and one just past it.
    for (const int presses : { 3, 65 })
    {
        SCOPED_TRACE(presses);
        LearnRig r;
        r.host.manualClock = true;
        {
            const juce::ScopedLock sl(r.state().mapDataLock);
            CcActionEntry e;
            e.action = MidiAction::make(8, -1);
            r.state().ccActionMap[r.key(50)] = e;
            // The entry bypassed the editor, so the controller mask must be rebuilt before the
            // input path can recognise CC 50 as a button.
            r.state().rebuildCcActionMask();
        }
        r.learn.getBracket().beginMapMutation();
        for (int i = 0; i < presses; ++i)
        {
            // Presses come 200 ms apart, far enough that none is merged with the one before it.
            // The tap count can then equal the number of presses.
            r.host.clockMs += 100;
            r.fromMidiThread(cc(1, 50, 127));
            r.host.clockMs += 100;
            r.fromMidiThread(cc(1, 50, 0));
        }
        // While the bracket is open a press is only remembered. Running it now could use a map
        // that is half changed.
        EXPECT_TRUE(r.host.actionsRun.empty());
        r.learn.getBracket().endMapMutation();
        if (presses <= 64)
        {
            // Counted without pumping, because closing the bracket replays the presses before it
            // returns.
            EXPECT_EQ(std::count(r.host.actionsRun.begin(), r.host.actionsRun.end(), juce::String("tap")), presses);
            EXPECT_EQ(r.host.countLog("overflow ao reconciliar"), 0);
        }
        else
        {
            // After an overflow none of the presses is replayed, not even the first 64. A single
            // full reset takes the place of the whole run.
            EXPECT_EQ(std::count(r.host.actionsRun.begin(), r.host.actionsRun.end(), juce::String("tap")), 0);
            EXPECT_EQ(r.host.countLog("MIDI MAP: overflow ao reconciliar botoes; PANIC seguro aplicado"), 1);
            EXPECT_EQ(std::count(r.host.actionsRun.begin(), r.host.actionsRun.end(), juce::String("reset full")), 1);
        }
    }
}

TEST(MidiLearn, ASustainPedalHeldAcrossAMapChangeReleasesOnItsOrdinaryPath)
{
    LearnRig r;
    // The pedal goes down while CC 64 is still an ordinary sustain, and its release arrives after
    // CC 64 has become a button. The release must follow the path of the press, or the sustain
    // would stay on.
    r.fromMidiThread(cc(1, 64, 127));
    r.learn.getBracket().beginMapMutation();
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        CcActionEntry e;
        e.action = MidiAction::make(8, -1);
        r.state().ccActionMap[r.key(64)] = e;
    }
    r.learn.getBracket().endMapMutation();
    // Discards the pedal down and whatever the change itself sent, so that the release stands
    // alone in the next read.
    r.host.takeSent();
    r.fromMidiThread(cc(1, 64, 0));
    // Gives a wrongly queued action time to run before the list is checked for being empty.
    pumpFor(30);
    EXPECT_TRUE(r.host.actionsRun.empty());
    const auto sent = r.host.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isControllerOfType(64));
    EXPECT_EQ(sent[0].getControllerValue(), 0);
}

namespace
{
// A catalogue row for the slot 0 parameter "gain" as the panel shows it.
MappingCommand gainCommand(LearnRig& r)
{
    // The number is left for each test to set. Slot, index, name, id and plug-in id describe the
    // live parameter, and a test makes the row stale by altering one of them.
    MappingCommand c;
    c.label = "Gain";
    c.kind = 6;
    c.slot = 0;
    c.parameterIndex = 0;
    c.insert = -1;
    c.parameterName = "Gain";
    c.parameterId = "gain";
    c.pluginId = r.host.slot0Id;
    c.deviceText = "Keys";
    c.typeText = "CC";
    c.midiChannel = 1;
    return c;
}
// These kinds are catalogue kinds, not the kinds stored in the maps: 12 is saved as action kind 8,
// and 10 with argument 2 as action kind 3 with argument 2.
MappingCommand actionCommand(int type, int argument, const juce::String& label)
{
    MappingCommand c;
    c.label = label;
    c.kind = type;
    c.argument = argument;
    c.deviceText = "Keys";
    c.typeText = "CC";
    c.midiChannel = 1;
    return c;
}
} // namespace

TEST(MappingEditing, SaveRefusalsShowTheirToasts)
{
    struct Row
    {
        const char* name;
        // Builds the command to save and may also change the rig first, for example by removing
        // the devices or occupying a control.
        std::function<MappingCommand(LearnRig&)> command;
        // Null where the text depends on the route that is in the way. The loop then builds the
        // expected text from that route.
        const char* toast;
        int kind;
    };
    const Row rows[] = {
        { "no input",
          [](LearnRig& r) {
              r.devices.clear();
              auto c = actionCommand(12, -1, "Tap tempo");
              c.number = 7;
              return c;
          },
          "Conecte um controlador MIDI antes de salvar a atribuicao", 4 },
        { "revalidate elsewhere",
          [](LearnRig& r) {
              auto c = gainCommand(r);
              c.needsRevalidation = true;
              // The old binding is on channel 2 while the command asks for channel 1. The number
              // matches, but it is not the same physical control.
              c.bind(r.key(7, false, 2), {});
              c.hasBinding = false;
              c.number = 7;
              return c;
          },
          "Para revalidar, mantenha o mesmo dispositivo, canal e controle fisico", 4 },
        { "engine missing",
          [](LearnRig&) {
              auto c = actionCommand(0, 3, "Volume  Canal 4");
              c.number = 7;
              return c;
          },
          "O motor correspondente a este comando ainda não está carregado", 4 },
        { "stale row",
          [](LearnRig& r) {
              auto c = gainCommand(r);
              // The row holds another plug-in id than slot 0 has now. Name and index still match,
              // so the id alone must be enough to refuse it.
              c.pluginId = "hosted:v2:old";
              c.number = 7;
              return c;
          },
          "O plugin ou parâmetro mudou desde a seleção; atualize o painel e tente novamente", 4 },
        { "pending not confirmed",
          [](LearnRig& r) {
              auto c = gainCommand(r);
              c.needsRevalidation = true;
              c.bind(r.key(7), c.shownTarget()); // same owner: nothing to confirm
              c.hasBinding = false;
              c.number = 7;
              return c;
          },
          "O parâmetro atual não é compatível com o mapa pendente", 4 },
        { "CC 38 as a button",
          [](LearnRig&) {
              auto c = actionCommand(12, -1, "Tap tempo");
              c.number = 38;
              return c;
          },
          "Esse CC é reservado pelo protocolo e não pode ser usado como botão", 5 },
        { "CC 64 for a parameter",
          [](LearnRig& r) {
              auto c = gainCommand(r);
              // Refused for a parameter only. As a button for an action the same controller is
              // accepted, as the next test shows.
              c.number = 64;
              return c;
          },
          "Esse CC e reservado para pedais ou controle de sistema", 5 },
        { "control used by a parameter",
          [](LearnRig& r) {
              {
                  const juce::ScopedLock sl(r.state().mapDataLock);
                  MidiTargetRef t;
                  t.slot = 0;
                  t.param = 1;
                  t.insert = -1;
                  t.name = "Toggle";
                  t.id = "toggle";
                  t.pluginId = r.host.slot0Id;
                  // CC 7 already drives another parameter. The action must not take it over, and
                  // the toast names the present owner.
                  r.state().ccParameterMap[r.key(7)] = t;
              }
              auto c = actionCommand(12, -1, "Tap tempo");
              c.number = 7;
              return c;
          },
          nullptr, 5 },
        { "write failed",
          [](LearnRig&) {
              // Nothing is wrong with this command. It gets as far as the write, which fails
              // because the host's save does not succeed by default.
              auto c = actionCommand(12, -1, "Tap tempo");
              c.number = 7;
              return c;
          },
          "Não foi possível salvar; a atribuição anterior foi preservada", 5 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LearnRig r;
        // Must run before the maps are copied, because a row may add a route of its own that has
        // to survive the refusal.
        const auto command = row.command(r);
        std::map<MidiRouteKey, MidiTargetRef> params;
        std::size_t buttons = 0;
        {
            const juce::ScopedLock sl(r.state().mapDataLock);
            params = r.state().ccParameterMap;
            buttons = r.state().ccActionMap.size();
        }
        EXPECT_FALSE(r.learn.getEditor().saveEditedMapping(command));
        const auto expected = row.toast != nullptr
                                  ? u(row.toast)
                                  : u("Esse controle já está atribuído a  ")
                                        + r.engine.getCcMapDispatch().describeLearnTarget(params.begin()->second);
        EXPECT_EQ(r.view.lastToast(), expected);
        EXPECT_EQ(r.view.toastKinds.getLast(), row.kind);
        const juce::ScopedLock sl(r.state().mapDataLock);
        EXPECT_EQ(r.state().ccParameterMap.size(), params.size());
        EXPECT_EQ(r.state().ccActionMap.size(), buttons);
        // A refusal must also leave the mutation bracket closed. If it stayed open, later button
        // presses would be held back.
        EXPECT_FALSE(r.state().mapMutationInProgress.load());
    }
}

TEST(MappingEditing, SavedActionKeepsOneControlAndParameterMovesToTheNote)
{
    LearnRig r;
    r.host.saveSucceeds = true;
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        CcActionEntry e;
        e.action = MidiAction::make(8, -1);
        // Tap tempo is already on CC 20. Saving it on CC 7 has to move it, since an action saved
        // here keeps a single control.
        r.state().ccActionMap[r.key(20)] = e;
    }
    auto tap = actionCommand(12, -1, "Tap tempo");
    tap.number = 7;
    ASSERT_TRUE(r.learn.getEditor().saveEditedMapping(tap));
    EXPECT_EQ(r.buttonAction(7).kind(), 8);
    EXPECT_EQ(r.buttonAction(20).kind(), 0);
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        // buttonAction gives kind 0 for an emptied entry too, so the count proves that the old key
        // was really removed.
        EXPECT_EQ(r.state().ccActionMap.count(r.key(20)), 0u);
    }

    // CC 64 is a button for an action.
    auto sustain = actionCommand(13, -1, "Alternar sustain");
    sustain.number = 64;
    EXPECT_TRUE(r.learn.getEditor().saveEditedMapping(sustain));

    auto gain = gainCommand(r);
    gain.number = 21;
    ASSERT_TRUE(r.learn.getEditor().saveEditedMapping(gain));
    EXPECT_TRUE(r.hasParameterRoute(21));
    auto onNote = gainCommand(r);
    // This type makes the number a note, so 62 is stored under a note key and not as CC 62.
    onNote.typeText = "Nota";
    onNote.number = 62;
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        // Gives the command the route it has now. The editor can then replace it, so Gain leaves
        // CC 21 instead of answering to both controls.
        onNote.bind(r.key(21), r.state().ccParameterMap[r.key(21)]);
    }
    ASSERT_TRUE(r.learn.getEditor().saveEditedMapping(onNote)) << r.view.lastToast();
    EXPECT_FALSE(r.hasParameterRoute(21));
    EXPECT_TRUE(r.hasParameterRoute(62, true));
}

TEST(MappingEditing, DeletionRemovesEveryBindingOrRestoresThem)
{
    LearnRig r;
    auto scene = actionCommand(10, 2, "Cena 3");
    EXPECT_FALSE(r.learn.getEditor().deleteMapping(scene));
    EXPECT_EQ(r.view.lastToast(), "Este comando ainda não possui mapeamento");
    EXPECT_EQ(r.view.toastKinds.getLast(), 0);
    // With nothing bound the deletion ends before the write, so the host is not asked to save.
    EXPECT_EQ(r.host.saves.load(), 0);

    // The scene is bound twice, to a note and to a controller, which live in separate maps.
    // Deleting has to find both through the action they share, kind 3 with argument 2.
    const auto bindScene = [&] {
        const juce::ScopedLock sl(r.state().mapDataLock);
        r.state().noteMap[r.key(48)] = MidiAction::make(3, 2);
        CcActionEntry e;
        e.action = MidiAction::make(3, 2);
        r.state().ccActionMap[r.key(22)] = e;
    };
    bindScene();
    EXPECT_FALSE(r.learn.getEditor().deleteMapping(scene));
    EXPECT_EQ(r.view.lastToast(), "Falha ao remover; o mapeamento anterior foi restaurado");
    EXPECT_EQ(r.view.toastKinds.getLast(), 5);
    {
        const juce::ScopedLock sl(r.state().mapDataLock);
        // The host's save fails here, so both maps must get their entry back. Restoring one of
        // them would leave the scene half mapped.
        EXPECT_EQ(r.state().noteMap.size(), 1u);
        EXPECT_EQ(r.state().ccActionMap.size(), 1u);
    }
    r.host.saveSucceeds = true;
    const int savesBefore = r.host.saves.load();
    EXPECT_TRUE(r.learn.getEditor().deleteMapping(scene));
    EXPECT_EQ(r.host.saves.load(), savesBefore + 1); // note and CC bindings in one write
    EXPECT_EQ(r.view.lastToast(), "Mapeamento removido");
    EXPECT_EQ(r.view.toastKinds.getLast(), 3);
    const juce::ScopedLock sl(r.state().mapDataLock);
    EXPECT_TRUE(r.state().noteMap.empty());
    EXPECT_TRUE(r.state().ccActionMap.empty());
}

TEST(MappingEditing, CatalogueChoiceBecomesThePendingTargetWithItsToast)
{
    LearnRig r;
    auto scene = actionCommand(10, 4, "Cena 5");
    // Learn is not armed yet. The choice is still accepted and kept as pending, and the toast asks
    // for learn to be switched on.
    EXPECT_TRUE(r.learn.getEditor().selectLearnTarget(scene));
    EXPECT_EQ(r.view.lastToast(), "Alvo selecionado. Ative o modo de aprendizado para mapear.");
    EXPECT_EQ(r.view.toastKinds.getLast(), 0);
    EXPECT_EQ(r.state().pendingLearnAction, MidiAction::make(3, 4));
    r.session().setMidiLearnArmed(true); // arming clears it
    EXPECT_EQ(r.state().pendingLearnAction.kind(), 0);

    // Arming has cleared the first choice, so the scene is chosen again. The toast now asks for a
    // key, pad or pedal directly.
    EXPECT_TRUE(r.learn.getEditor().selectLearnTarget(scene));
    EXPECT_EQ(r.view.lastToast(), u("Aperte uma tecla, pad ou pedal para  Cena 5"));
    EXPECT_EQ(r.view.toastKinds.getLast(), 2);

    EXPECT_TRUE(r.learn.getEditor().selectLearnTarget(gainCommand(r)));
    EXPECT_EQ(r.view.lastToast(), u("Mova agora o controle MIDI para  Gain"));
    EXPECT_EQ(r.learn.getState().pending.slot, 0);
    // One target is pending at a time: choosing a parameter drops the action chosen before it, so
    // the next control cannot be bound to both.
    EXPECT_EQ(r.state().pendingLearnAction.kind(), 0);

    // A refusal has two texts: one for a target whose engine is not loaded and one for a target
    // that learn does not offer at all.
    const std::pair<MappingCommand, const char*> refused[] = {
        { actionCommand(1, 2, "Reverb  Canal 3"), "Este alvo fica disponivel quando o motor correspondente estiver carregado" },
        { actionCommand(3, -1, "Corte do Pad Contínuo"), "Alvo indisponivel" },
        { actionCommand(17, -1, "?"), "Alvo indisponivel" },
    };
    for (const auto& [command, toast] : refused)
    {
        EXPECT_FALSE(r.learn.getEditor().selectLearnTarget(command));
        EXPECT_EQ(r.view.lastToast(), u(toast));
        EXPECT_EQ(r.view.toastKinds.getLast(), 4);
    }
    auto stale = gainCommand(r);
    // The index and the id still match the live parameter. A different name alone is enough to
    // make the row stale.
    stale.parameterName = "Old";
    EXPECT_FALSE(r.learn.getEditor().selectLearnTarget(stale));
    EXPECT_EQ(r.view.lastToast(), u("O plugin ou parâmetro mudou desde a seleção; escolha o alvo novamente"));
}
