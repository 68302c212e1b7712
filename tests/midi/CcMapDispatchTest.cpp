/*
 * Checks how stored MIDI routes turn incoming controllers and notes into parameter changes, button
 * actions and log lines. A typical test puts a route in the engine state, raises the map
 * generation and calls handleAsyncUpdate so that the route takes effect. It then sends messages
 * through the input path and calls handleAsyncUpdate again to apply what they left behind. The
 * results are read from the fake host: its parameters, its log and the messages forwarded to the
 * instruments. The tests make every update call themselves, so the order of sends, map changes and
 * updates is part of what they check.
 */
#include "MidiTestSupport.h"
#include "platform/OperationCounter.h"

#include <gtest/gtest.h>

using namespace miditest;

namespace
{
// Sends one controller and runs the owner's asynchronous update once.
void move(Rig& rig, const MidiSource& s, int number, int value, int channel = 1)
{
    // cc() takes the channel first, while move() takes number and value first, so that the channel
    // can default to 1.
    rig.send(s, cc(channel, number, value));
    rig.engine.handleAsyncUpdate();
}
} // namespace

// Pickup keeps a knob from making a parameter jump. 99/127 = 0.7795 is 0.0205 below 0.8 and still
// waits, while 100/127 = 0.7874 is 0.0126 below and takes hold.
TEST(CcMapDispatch, MappedControllerMovesParameterWithPickup)
{
    Rig rig;
    const auto a = rig.source("usb-a", "Keys A");
    rig.addRoute(a, 1, 20, false, rig.slot0Target("gain"));
    rig.host.slot0.gain->setValueNotifyingHost(0.8f);
    // Brings the new route into use before the first controller is sent; a value stored under an
    // older map would be dropped.
    rig.engine.handleAsyncUpdate();

    // Knob from 0 upwards: nothing applies until it comes within 0.02 of 0.8.
    for (int v : { 0, 40, 80, 99 })
    {
        move(rig, a, 20, v);
        EXPECT_FLOAT_EQ(rig.host.slot0.gain->get(), 0.8f) << v;
    }
    move(rig, a, 20, 100); // 100/127 = 0.787, within 0.02
    EXPECT_NEAR(rig.host.slot0.gain->get(), 100.0f / 127.0f, 1e-4);
    move(rig, a, 20, 30); // picked up: follows freely
    EXPECT_NEAR(rig.host.slot0.gain->get(), 30.0f / 127.0f, 1e-4);
    // The mapped controller still reaches the instruments.
    int forwarded = 0;
    for (const auto& m : rig.host.takeSent())
        forwarded += m.isController() && m.getControllerNumber() == 20;
    // Four waiting values plus 100 and 30: a value that pickup holds back from the parameter is
    // still forwarded.
    EXPECT_EQ(forwarded, 6);
    EXPECT_EQ(rig.host.countLog("aguardando PICKUP"), 1); // repeated lines within 1500 ms are written once
    EXPECT_GE(rig.host.countLog("MIDI MAP: CC 20 canal 1 de midi:usb-a -> Gain  valor=100  APLICADO"), 1);
    EXPECT_EQ(rig.host.acquired.load(), 0);
}

TEST(CcMapDispatch, JumpAcrossCurrentValueIsApplied)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 21, false, rig.slot0Target("gain"));
    rig.host.slot0.gain->setValueNotifyingHost(0.8f);
    rig.engine.handleAsyncUpdate();
    move(rig, a, 21, 64); // 0.504: waits
    EXPECT_FLOAT_EQ(rig.host.slot0.gain->get(), 0.8f);
    // At 0.098 from 0.8 this value is outside the pickup window. It counts because the previous
    // value (0.504) and this one lie on opposite sides of the parameter, as happens when a knob is
    // turned quickly.
    move(rig, a, 21, 114); // 0.898: crossed 0.8 since the last message
    EXPECT_NEAR(rig.host.slot0.gain->get(), 114.0f / 127.0f, 1e-4);
}

TEST(CcMapDispatch, SceneClearsPickupStates)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 22, false, rig.slot0Target("gain"));
    rig.host.slot0.gain->setValueNotifyingHost(0.5f);
    rig.engine.handleAsyncUpdate();
    // 64/127 = 0.504 is within 0.02 of 0.5, so the knob takes hold at once and the following 10 is
    // applied freely.
    move(rig, a, 22, 64);
    move(rig, a, 22, 10);
    EXPECT_NEAR(rig.host.slot0.gain->get(), 10.0f / 127.0f, 1e-4);
    rig.engine.getCcMapDispatch().clearPickupStates();
    rig.host.slot0.gain->setValueNotifyingHost(0.9f);
    // 20/127 = 0.157 is far from 0.9, and the previous value 10 was below it too, so neither the
    // window nor a crossing lets it through. Had the pickup survived the clear, the gain would
    // drop to 0.157.
    move(rig, a, 22, 20);
    EXPECT_FLOAT_EQ(rig.host.slot0.gain->get(), 0.9f);
}

TEST(CcMapDispatch, NoteRouteTogglesSwitchAndIsSwallowed)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    // The fourth argument, true, makes this a note route; with false the number 48 would mean a
    // controller.
    rig.addRoute(a, 1, 48, true, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();

    rig.send(a, noteOn(1, 48, 100));
    rig.send(a, noteOff(1, 48));
    // Press and release both arrive before this update, yet the switch ends up on: the press flips
    // it and the release does not flip it back.
    rig.engine.handleAsyncUpdate();
    EXPECT_TRUE(rig.host.slot0.toggle->get());
    rig.send(a, noteOn(1, 48, 100));
    rig.send(a, noteOff(1, 48));
    rig.engine.handleAsyncUpdate();
    EXPECT_FALSE(rig.host.slot0.toggle->get());
    // Two presses coalesced before the drain toggle twice: unchanged.
    for (int i = 0; i < 2; ++i)
    {
        rig.send(a, noteOn(1, 48, 100));
        rig.send(a, noteOff(1, 48));
    }
    // Presses are counted, not merged into a last state. A single flip here would leave the switch
    // on.
    rig.engine.handleAsyncUpdate();
    EXPECT_FALSE(rig.host.slot0.toggle->get());
    EXPECT_TRUE(rig.host.takeSent().empty()); // note ons and offs never reached the instruments
}

TEST(CcMapDispatch, RouteTableOverflowFailsOpenAndLogsOnce)
{
    Rig rig;
    std::vector<MidiSource> sources;
    // The zero-padded names k000 to k128 sort as text in the same order as their numbers, so the
    // route that does not fit in the 128 places is that of k128.
    for (int i = 0; i < 129; ++i)
        sources.push_back(rig.source(juce::String::formatted("k%03d", i)));
    // Every route drives the same switch, so the source that is moved decides which route is being
    // tested.
    for (const auto& s : sources)
        rig.addRoute(s, 1, 20, false, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();
    const juce::String line = "MIDI MAP: capacidade fixa de 128 rotas excedida; rotas excedentes seguem fail-open";
    EXPECT_EQ(rig.host.countLog(line), 1);
    EXPECT_TRUE(rig.engine.getCcMapDispatch().isRouteTableOverflowed());

    // The 129th route (in key order) is not applied; its controller plays.
    move(rig, sources[128], 20, 127);
    EXPECT_FALSE(rig.host.slot0.toggle->get());
    // The controller without a place in the table is passed on as an ordinary message, so overflow
    // costs the mapping but not the playing.
    EXPECT_EQ(rig.host.takeSent().size(), 1u);

    // Another rebuild while still overflowed does not log again.
    rig.engine.getState().bumpCcMap();
    // The generation was raised, so the table is built anew and overflows again; the count staying
    // at 1 shows the line is tied to entering the overflow, not to each rebuild.
    rig.engine.handleAsyncUpdate();
    EXPECT_EQ(rig.host.countLog(line), 1);

    // Removing one route makes the last one work after the next update and re-arms the log.
    {
        auto& st = rig.engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        // The key must equal the stored one in all its fields (source, channel, number, note flag)
        // for erase to find the route.
        MidiRouteKey k { sources[0].sourceId, 1, 20, false, {} };
        st.ccParameterMap.erase(k);
        st.bumpCcMap();
    }
    rig.engine.handleAsyncUpdate();
    EXPECT_FALSE(rig.engine.getCcMapDispatch().isRouteTableOverflowed());
    move(rig, sources[128], 20, 127);
    EXPECT_TRUE(rig.host.slot0.toggle->get());
    rig.addRoute(sources[0], 1, 20, false, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();
    // The table went from 129 routes to 128 and back to 129, so this is a second overflow and
    // earns a second line.
    EXPECT_EQ(rig.host.countLog(line), 2);
}

namespace
{
// Parameter listeners are called while the value is being set, so the count read here shows
// whether a token is held at that very moment. Reading it after the update would be too late.
struct TokenWatcher : juce::AudioProcessorParameter::Listener
{
    explicit TokenWatcher(OperationCounter& c) : counter(c) {}
    void parameterValueChanged(int, float) override { inFlightSeen = counter.inFlight(); }
    void parameterGestureChanged(int, bool) override {}
    OperationCounter& counter;
    std::uint32_t inFlightSeen = 0;
};
} // namespace

TEST(CcMapDispatch, HoldsAnOperationTokenWhileApplyingAndDropsWhenClosing)
{
    OperationCounter counter;
    // The rig gets a pointer to the counter, which is therefore declared first and outlives it.
    Rig rig(&counter);
    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 23, false, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();
    TokenWatcher watcher(counter);
    rig.host.slot0.toggle->addListener(&watcher);
    move(rig, a, 23, 127);
    EXPECT_TRUE(rig.host.slot0.toggle->get());
    EXPECT_GE(watcher.inFlightSeen, 1u);
    EXPECT_EQ(counter.inFlight(), 0u);

    counter.beginClosing();
    // Value 0 would turn the switch off. It stays on because no new operation starts once closing
    // has begun.
    move(rig, a, 23, 0);
    EXPECT_TRUE(rig.host.slot0.toggle->get()); // dropped during shutdown
    // The parameter keeps only a pointer to the listener, and the watcher is destroyed before the
    // rig, so it has to be removed here.
    rig.host.slot0.toggle->removeListener(&watcher);
}

TEST(CcMapDispatch, TargetWithOtherProcessorIdIsAbsent)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    auto target = rig.slot0Target("toggle");
    // Slot and parameter id still match; the differing pluginId alone makes the target absent. A
    // map made for one plugin thus cannot move a parameter of the same id in another.
    target.pluginId = "hosted:v2:another";
    rig.addRoute(a, 1, 24, false, target);
    rig.engine.handleAsyncUpdate();
    move(rig, a, 24, 127);
    EXPECT_FALSE(rig.host.slot0.toggle->get());
    EXPECT_EQ(rig.host.countLog("ALVO AUSENTE"), 1);
    EXPECT_EQ(rig.engine.getCcMapDispatch().describeLearnTarget(target), "toggle  - revalidar / alvo pendente");
}

TEST(CcMapDispatch, MasterTargetNeedsTheMastersId)
{
    Rig rig;
    rig.host.hasMaster = true;
    MidiTargetRef master;
    // The master is addressed by slot -1 together with its exact pluginId; the same slot with the
    // v0 id is only described as needing to be confirmed again.
    master.slot = -1;
    master.pluginId = "internal:v1:master";
    EXPECT_EQ(rig.engine.getCcMapDispatch().describeLearnTarget(master), "Master");
    auto old = master;
    old.pluginId = "internal:v0:master";
    EXPECT_EQ(rig.engine.getCcMapDispatch().describeLearnTarget(old), "Master  - revalidar mapa antigo");

    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 25, false, master);
    rig.engine.handleAsyncUpdate();
    move(rig, a, 25, 64); // 0.504 is within 0.02 of 0.5
    EXPECT_NEAR(rig.host.masterLevel, 64.0f / 127.0f, 1e-4);
}

TEST(CcMapDispatch, ValuesStoredBeforeAMapChangeAreDiscarded)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 26, false, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();
    rig.send(a, cc(1, 26, 127));
    // The route itself is unchanged; raising the generation is enough to discard the waiting 127,
    // which would have turned the switch on. A stored value therefore cannot land on a target
    // chosen after it was sent.
    rig.engine.getState().bumpCcMap();
    rig.engine.handleAsyncUpdate();
    EXPECT_FALSE(rig.host.slot0.toggle->get());
}

// For a button of tone 3, phase 1 toggles: it starts 3 from silence or from 5, and stops it if 3
// already plays. Phase 2 sets 3 whatever plays. Phase 3 stops the pad only if 3 is playing, so a 5
// started elsewhere goes on. Phase 0 starts nothing.
TEST(CcMapDispatch, PadToneButtonPhases)
{
    struct Case
    {
        int tone, current, phase, expected;
    } cases[] = {
        { 3, -1, 1, 3 }, { 3, 3, 1, -1 }, { 3, 5, 1, 3 }, { 3, 5, 2, 3 }, { 3, 3, 3, -1 }, { 3, 5, 3, 5 },
        { 3, -1, 0, -1 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.host.padKey = c.current;
        rig.engine.getCcMapDispatch().runCcButtonAction(MidiAction::make(1, c.tone), c.phase);
        EXPECT_EQ(rig.host.padKey, c.expected) << c.tone << " " << c.current << " " << c.phase;
    }
}

TEST(CcMapDispatch, ButtonRouteRunsItsActionOnPress)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    {
        auto& st = rig.engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        CcActionEntry e;
        e.action = MidiAction::make(8, -1);
        st.ccActionMap[{ a.sourceId, 1, 30, false, {} }] = e;
        // Real messages follow, so the mask and the generation are brought up to date after the
        // map edit, still under the lock.
        st.rebuildCcActionMask();
        st.bumpCcMap();
    }
    rig.host.manualClock = true;
    rig.send(a, cc(1, 30, 127));
    rig.host.clockMs += 100;
    rig.send(a, cc(1, 30, 0));
    EXPECT_TRUE(rig.host.takeSent().empty()); // the button's messages are consumed
    rig.engine.handleAsyncUpdate();
    // Press and release were both waiting, but the action runs once, for the press.
    ASSERT_EQ(rig.host.actionsRun.size(), 1u);
    EXPECT_EQ(rig.host.actionsRun[0], "tap");
}

TEST(CcMapDispatch, PadToneLatchModes)
{
    Rig rig;
    const auto a = rig.source("usb-a");
    {
        auto& st = rig.engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        CcActionEntry e;
        e.action = MidiAction::make(1, 4);
        st.ccActionMap[{ a.sourceId, 1, 31, false, {} }] = e;
    }
    // Tones count semitones from C, so 4 is the E named in the log line below.
    auto& d = rig.engine.getCcMapDispatch();
    EXPECT_TRUE(d.hasPadToneCcButton(4));
    EXPECT_FALSE(d.hasPadToneCcButton(5));
    EXPECT_EQ(d.getPadToneCcMode(4), 0);
    const auto before = rig.engine.getState().mapGeneration.load();
    EXPECT_TRUE(d.setPadToneCcLatch(4, true));
    EXPECT_EQ(d.getPadToneCcMode(4), 1);
    EXPECT_GT(rig.engine.getState().mapGeneration.load(), before);
    EXPECT_EQ(rig.host.countLog("MIDI MAP: botao de CC do tom E passou a seguir o nivel (pad com trava)"), 1);
    // The mode is already 1, so the call returns false to say that nothing changed.
    EXPECT_FALSE(d.setPadToneCcLatch(4, true));
    EXPECT_EQ(rig.host.countLog("pad com trava"), 2); // logged whether or not anything changed
}

TEST(CcMapDispatch, RepeatedLogLinesAreThrottledFor1500Ms)
{
    Rig rig;
    rig.host.manualClock = true;
    const auto a = rig.source("usb-a");
    rig.addRoute(a, 1, 27, false, rig.slot0Target("toggle"));
    rig.engine.handleAsyncUpdate();
    const juce::String line = "MIDI MAP: CC 27 canal 1 de midi:usb-a -> Toggle";
    move(rig, a, 27, 127);
    rig.host.clockMs += 1499;
    move(rig, a, 27, 0);
    EXPECT_EQ(rig.host.countLog(line), 1);
    // Exactly 1500 ms after the first line. The line held back at 1499 ms did not restart the
    // wait, or this one would be held back too.
    rig.host.clockMs += 1;
    move(rig, a, 27, 127);
    EXPECT_EQ(rig.host.countLog(line), 2);
}

namespace
{
class PadSynthStandIn : public miditest::TestProcessor
{
public:
    // addParameter takes ownership of the switch; engineSwitch is only a way to reach it. It
    // starts on, so a driven 0 would show.
    PadSynthStandIn() { addParameter(engineSwitch = new juce::AudioParameterBool("padEngineEnabled", "Pad Engine", true)); }
    juce::AudioParameterBool* engineSwitch = nullptr;
};

struct PadSynthHost : miditest::FakeHost
{
    PadSynthStandIn padSynth;
    int switchedOff = 0;
    juce::AudioProcessor* acquireTargetProcessor(int slot, int insert, juce::String& id) override
    {
        if (slot == -4 && insert < 0)
        {
            id = "internal:v1:pad-synth";
            return &padSynth;
        }
        return FakeHost::acquireTargetProcessor(slot, insert, id);
    }
    void releaseTargetProcessor(int slot, int insert, juce::AudioProcessor* p) override
    {
        // The base host never handed out the slot -4 processor, so it must not be told of its
        // release.
        if (slot != -4)
            FakeHost::releaseTargetProcessor(slot, insert, p);
    }
    void switchPadSynthEngineOff() override { ++switchedOff; }
};
} // namespace

TEST(CcMapDispatch, PadSynthEngineSwitchIsOnlyEverSwitchedOff)
{
    PadSynthHost host;
    MidiMapEngine engine(host, nullptr, nullptr);
    const auto a = MidiSource::fromDevice("usb-a", {});
    {
        auto& st = engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        MidiTargetRef t;
        t.slot = -4;
        t.id = "padEngineEnabled";
        t.name = "Pad Engine";
        t.pluginId = "internal:v1:pad-synth";
        st.ccParameterMap[{ a.sourceId, 1, 28, false, {} }] = t;
        st.bumpCcMap();
    }
    engine.handleAsyncUpdate();
    // Both 127 and 0 lead to a switch-off request, so the count reaches 3 whatever the value.
    for (int v : { 127, 0, 127 })
    {
        engine.getInputPath().handleMessageFrom(a, cc(1, 28, v));
        engine.handleAsyncUpdate();
    }
    EXPECT_EQ(host.switchedOff, 3);
    EXPECT_TRUE(host.padSynth.engineSwitch->get()); // the parameter itself is never driven
    EXPECT_EQ(host.countLog("CC 28"), 0);           // and nothing is logged
}

TEST(CcMapDispatch, LearnPanelShowsActiveControl)
{
    struct LearnHost : miditest::FakeHost
    {
        bool isLearnActive() override { return true; }
        bool isMappingPanelVisible() override { return true; }
        juce::String title, toast;
        int toastKind = -1;
        void setLearnPanelStatus(int, const juce::String& t, const juce::String&, const juce::String&) override { title = t; }
        void showMappingToast(const juce::String& t, int kind) override
        {
            toast = t;
            toastKind = kind;
        }
    } host;
    MidiMapEngine engine(host, nullptr, nullptr);
    // The host needs the engine and the engine needs the host, so this pointer is set once both
    // exist.
    host.engine = &engine;
    const auto a = MidiSource::fromDevice("usb-a", {});
    {
        auto& st = engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        MidiTargetRef t;
        t.slot = 0;
        t.id = "toggle";
        t.pluginId = host.slot0Id;
        st.ccParameterMap[{ a.sourceId, 2, 29, false, {} }] = t;
        st.bumpCcMap();
    }
    engine.handleAsyncUpdate();
    engine.getInputPath().handleMessageFrom(a, cc(2, 29, 127));
    engine.handleAsyncUpdate();
    EXPECT_EQ(host.title, "ATIVO");
    EXPECT_EQ(host.toastKind, 3);
    // The target has no name set, so "Toggle" comes from the parameter itself. The escaped bytes
    // are UTF-8 bullets, hence fromUTF8; 127 reads as 100%.
    EXPECT_EQ(host.toast, juce::String::fromUTF8("ATIVO: Toggle  \xe2\x80\xa2  Ch 2  \xe2\x80\xa2  CC 29  \xe2\x80\xa2  100%"));
    // The engine is declared after the host and destroyed first, so the pointer is cleared before
    // it would dangle.
    host.engine = nullptr;
}
