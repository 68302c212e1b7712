/*
 * Provides the harness the MIDI tests run on: a host that records, a processor with three
 * parameters and an engine joined to both. A test message enters through Rig::send, and its
 * effects are read back from the host as player messages, log lines or action strings. Deferred
 * work returns to the engine through the host's async updater, so it runs only when the message
 * loop is pumped or a test calls handleAsyncUpdate itself. The player list and the log have their
 * own mutexes because tests send from other threads; actionsRun has none and depends on actions
 * running on the message thread.
 */
#pragma once

#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "studio/PianoVisualState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own queue pump on Linux (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace miditest
{
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) { return tavreltest::pumpUntil(done, timeoutMs); }

inline void pumpFor(int ms) { tavreltest::pumpFor(ms); }

// How many lines hold the fragment.
inline int countContaining(const juce::StringArray& lines, const juce::String& fragment)
{
    int n = 0;
    for (const auto& l : lines)
        n += l.contains(fragment) ? 1 : 0;
    return n;
}

// Seconds on the clock that juce::MidiMessageCollector measures against. A message left at time 0
// would trip the collector's assertion, which is why the builders below fill in a stamp.
inline double stamp(double offsetSeconds = 0.0)
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001 + offsetSeconds;
}

// A ts of zero or less means "now", so a test cannot ask for time 0 itself.
inline juce::MidiMessage cc(int channel, int number, int value, double ts = 0.0)
{
    auto m = juce::MidiMessage::controllerEvent(channel, number, value);
    m.setTimeStamp(ts > 0.0 ? ts : stamp());
    return m;
}
// Velocity 0 builds the running-status form of a note off: JUCE then answers false to isNoteOn and
// true to isNoteOff.
inline juce::MidiMessage noteOn(int channel, int note, int velocity, double ts = 0.0)
{
    auto m = juce::MidiMessage::noteOn(channel, note, (juce::uint8) velocity);
    m.setTimeStamp(ts > 0.0 ? ts : stamp());
    return m;
}
inline juce::MidiMessage noteOff(int channel, int note, double ts = 0.0)
{
    auto m = juce::MidiMessage::noteOff(channel, note);
    m.setTimeStamp(ts > 0.0 ? ts : stamp());
    return m;
}

// A small processor with one continuous, one on/off and one stepped parameter.
class TestProcessor : public tavreltest::StubProcessor
{
public:
    // addParameter hands ownership to the processor, so the raw pointers stay valid as long as it
    // lives. Defaults differ in normalised form: transpose 0 in -12..12 sits at 12 / 24 = 0.5,
    // while toggle starts at 0.
    TestProcessor()
    {
        addParameter(gain = new juce::AudioParameterFloat("gain", "Gain", juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
        addParameter(toggle = new juce::AudioParameterBool("toggle", "Toggle", false));
        addParameter(transpose = new juce::AudioParameterInt("transpose", "Transpose", -12, 12, 0));
    }
    const juce::String getName() const override { return "Teste"; }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* toggle = nullptr;
    juce::AudioParameterInt* transpose = nullptr;
};

// Records what the engine asks of the program; forwards to a real collector.
class FakeHost : public MidiMapHost, public juce::AsyncUpdater
{
public:
    // The collector needs its sample rate before the first message is added, hence the reset in
    // the constructor.
    FakeHost()
    {
        collector.reset(48000.0);
        visual = makePianoVisualState();
    }
    // An update still pending at this point would otherwise call into a destroyed object.
    ~FakeHost() override { cancelPendingUpdate(); }

    // Not owned. Null until a Rig sets it; an async update that arrives while it is null does
    // nothing.
    MidiMapEngine* engine = nullptr;

    // Clock: manual when manualClock is set.
    std::atomic<bool> manualClock { false };
    std::atomic<std::uint32_t> clockMs { 100000 };
    // With manualClock set, time moves only when a test changes clockMs; otherwise the base class
    // clock is used.
    std::uint32_t nowMs() override { return manualClock ? clockMs.load() : MidiMapHost::nowMs(); }

    void triggerAsyncUpdate() override { juce::AsyncUpdater::triggerAsyncUpdate(); }
    void handleAsyncUpdate() override
    {
        if (engine != nullptr)
            engine->handleAsyncUpdate();
    }

    std::mutex logMutex;
    juce::StringArray logLines;
    void log(const juce::String& line) override
    {
        std::lock_guard<std::mutex> g(logMutex);
        logLines.add(line);
    }
    int countLog(const juce::String& fragment)
    {
        // countContaining takes no lock of its own, which matters because std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> g(logMutex);
        return countContaining(logLines, fragment);
    }

    // The player's queue.
    juce::MidiMessageCollector collector;
    std::mutex sentMutex;
    std::vector<juce::MidiMessage> sent;
    // The lock covers only the recording. It is released before the collector is called, so it is
    // not held while the collector takes its own lock.
    void addMessageToPlayer(const juce::MidiMessage& m) override
    {
        {
            std::lock_guard<std::mutex> g(sentMutex);
            sent.push_back(m);
        }
        collector.addMessageToQueue(m);
    }
    // Copy and clear happen under one lock, so a message sent meanwhile lands in this batch or the
    // next and is not lost. A second call returns just what arrived since the first.
    std::vector<juce::MidiMessage> takeSent()
    {
        std::lock_guard<std::mutex> g(sentMutex);
        auto copy = sent;
        sent.clear();
        return copy;
    }
    std::shared_ptr<PianoVisualState> visual;
    PianoVisualState* pianoVisualState() override { return visual.get(); }

    // Engine settings.
    std::atomic<bool> engine_ { false };
    std::atomic<bool> pedalInverted { false };
    std::mutex assignMutex;
    std::map<juce::String, int> assignments;
    bool hasEngine() override { return engine_; }
    // An id with no assignment gives channel 0.
    int engineInputChannelFor(const juce::String& id) override
    {
        std::lock_guard<std::mutex> g(assignMutex);
        auto it = assignments.find(id);
        return it == assignments.end() ? 0 : it->second;
    }
    bool enginePedalInverted() override { return pedalInverted; }

    // Targets.
    TestProcessor slot0;
    juce::String slot0Id = "hosted:v2:00ff";
    // Acquires minus releases. It goes up only when a processor is really handed out, so it is
    // back at 0 once each successful acquire has had its release.
    std::atomic<int> acquired { 0 };
    float masterLevel = 0.5f;
    bool hasMaster = false;
    // Knows two targets: slot 0 with a negative insert, and slot -1 while hasMaster is set. Both
    // return the same processor and differ only in the id. On failure the result is null and idOut
    // is left untouched.
    juce::AudioProcessor* acquireTargetProcessor(int slot, int insert, juce::String& idOut) override
    {
        if (slot == 0 && insert < 0)
        {
            ++acquired;
            idOut = slot0Id;
            return &slot0;
        }
        if (slot == -1 && hasMaster)
        {
            ++acquired;
            idOut = "internal:v1:master";
            return &slot0;
        }
        return nullptr;
    }
    void releaseTargetProcessor(int, int, juce::AudioProcessor*) override { --acquired; }
    // out is written even when the result is false, so callers must go by the return value.
    bool getMasterLevelProportion(float& out) override
    {
        out = masterLevel;
        return hasMaster;
    }
    void setMasterLevelProportion(float v) override { masterLevel = v; }

    // Actions.
    std::vector<juce::String> actionsRun;
    std::atomic<bool> actionOffMessageThread { false };
    // Records the action and notes whether it came from the wrong thread. The flag is only ever
    // set, so one stray call anywhere in a test stays visible at the end.
    void note(const juce::String& what)
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            actionOffMessageThread = true;
        actionsRun.push_back(what);
    }
    bool hasPad() override { return true; }
    int padKey = -1;
    int padCurrentKey() override { return padKey; }
    void setPadKey(int k) override
    {
        padKey = k;
        note("padKey " + juce::String(k));
    }
    void stopPad() override
    {
        padKey = -1;
        note("stopPad");
    }
    void recallSceneShortcut(int s) override { note("scene " + juce::String(s)); }
    void registerTapTempo() override { note("tap"); }
    void resetMidiTransport(bool keep) override { note(keep ? "reset keep" : "reset full"); }
    void requestPadSynthReleaseAll() override { note("padSynthReleaseAll"); }
    std::atomic<int> activityMarks { 0 };
    void markMidiActivity() override { ++activityMarks; }
};

// An engine wired to a fake host.
struct Rig
{
    // The engine takes references to host and alive, so both are declared before it: members are
    // built in declaration order and destroyed in reverse, which lets the engine go first.
    explicit Rig(OperationCounter* ops = nullptr) : engine(host, alive, ops) { host.engine = &engine; }
    // Runs before the members are destroyed, so an update delivered from here on finds a null
    // engine pointer.
    ~Rig() { host.engine = nullptr; }

    FakeHost host;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    MidiMapEngine engine;

    MidiSource source(const juce::String& id, const juce::String& name = {})
    {
        return MidiSource::fromDevice(id, name);
    }
    void send(const MidiSource& s, const juce::MidiMessage& m) { engine.getInputPath().handleMessageFrom(s, m); }

    // Adds a CC parameter route under the map lock and bumps the generation.
    void addRoute(const MidiSource& s, int channel, int number, bool isNote, const MidiTargetRef& target)
    {
        auto& st = engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        MidiRouteKey k;
        k.source = s.sourceId;
        k.channel = channel;
        k.number = number;
        // Note routes share this map with controller routes; the flag in the key tells them apart.
        k.isNote = isNote;
        k.sourceName = s.name;
        st.ccParameterMap[k] = target;
        // Bumped after the write, so the new generation does not announce a route that is not in
        // the map yet.
        st.bumpCcMap();
    }
    void addNoteAction(const MidiSource& s, int channel, int note, MidiAction action)
    {
        auto& st = engine.getState();
        const juce::ScopedLock sl(st.mapDataLock);
        MidiRouteKey k;
        k.source = s.sourceId;
        k.channel = channel;
        k.number = note;
        k.sourceName = s.name;
        st.noteMap[k] = action;
        // The mask is derived from noteMap, so it is rebuilt after the insert and before the bump,
        // all under one lock. Without the rebuild, the mask would not show the new note.
        st.rebuildMappedNoteMask();
        st.bumpNoteMap();
    }
    MidiTargetRef slot0Target(const juce::String& paramId)
    {
        // Slot 0 with insert -1 is the pair acquireTargetProcessor accepts, and pluginId matches
        // the id it hands out. The index stays 0 whatever paramId is, so for "toggle", which was
        // added second, the id is what names the parameter.
        MidiTargetRef t;
        t.slot = 0;
        t.param = 0;
        t.insert = -1;
        t.id = paramId;
        t.name = paramId;
        t.pluginId = host.slot0Id;
        return t;
    }
    void settle() { pumpFor(30); }
};
} // namespace miditest
