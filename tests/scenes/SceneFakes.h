/*
 * Builds an in-memory world in which a real SceneStore runs against a temporary folder. StoreRig
 * owns the folder, a FakeHost and the store; the store reaches the fake engine, pad and master
 * through the host, and the host puts its deferred work in a queue. All fakes append to one shared
 * journal, so a test can compare the order of writes across objects, not just their final values.
 * Tests set public fields, call the store, advance the clock, then read counters, logs and the
 * journal.
 */
#pragma once

#include "scenes/SceneStore.h"
#include "support/TestEnv.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

// Plain-value stand-ins for the engine, pad, master and program around the
// scene store, with a manual clock: continuations run only when a test
// advances time, so retries and ramps are stepped deterministically.
namespace scenetest
{
struct FakeEngine : SceneEngine
{
    struct Channel
    {
        float vol = 2.0f / 3.0f, transp = 0, oct = 0, mute = 0, solo = 0, on = 1, rvb = 0;
        bool sound = false;
        juce::String timbre, loading;
    };
    std::array<Channel, kSceneChannels> ch {};
    float gain = 1.0f, gtransp = 0.0f, rvbreturn = 0.72f;
    juce::String sound = "piano"; // what captureState writes and loadState reads
    int busyCalls = 0;            // isBusy() answers true this many more times
    bool stayBusy = false;
    bool missing = false, incomplete = false, throwOnLoad = false;
    int loads = 0, panics = 0, keyboardRestores = 0, empties = 0;
    bool recallFlag = false, flagSeenDuringLoad = false;
    std::vector<juce::String>* journal = nullptr; // order of writes, when a test watches it

    // With no journal attached the write still takes effect and merely goes unrecorded, so a fake
    // also works outside FakeHost.
    void note(const juce::String& s)
    {
        if (journal != nullptr)
            journal->push_back(s);
    }
    // With busyCalls at 3 the next three calls answer true and the fourth false. stayBusy wins and
    // uses up none of that count.
    bool isBusy() override
    {
        if (stayBusy)
            return true;
        if (busyCalls > 0)
        {
            --busyCalls;
            return true;
        }
        return false;
    }
    bool hasMissingTarget() override { return missing; }
    bool captureState(juce::MemoryBlock& out) override
    {
        // The state is just the UTF-8 text without its terminator, so a saved page can be compared
        // directly with the sound's name.
        out.reset();
        out.append(sound.toRawUTF8(), sound.getNumBytesAsUTF8());
        return true;
    }
    // Reading clears the flag: after a test sets it, the first call returns true and later ones
    // false.
    bool takeIncompletePluginStateFlag() override { return std::exchange(incomplete, false); }
    bool loadState(const juce::MemoryBlock& state) override
    {
        // Sampled at entry because the flag may be cleared again once the load is over. A failing
        // load still records this and its journal entry, but leaves both sound and the loads count
        // unchanged.
        flagSeenDuringLoad = recallFlag;
        note("load");
        if (throwOnLoad)
            return false;
        ++loads;
        sound = state.toString();
        return true;
    }
    void setSceneRecallFlag(bool on) override { recallFlag = on; }
    void panic() override
    {
        ++panics;
        note("panic");
    }
    // The count rises when the returned function is called, not when it is handed out, so it shows
    // that the caller really ran it. The function captures this and must not outlive the engine.
    std::function<void()> noteKeyboardResponse() override
    {
        return [this] { ++keyboardRestores; };
    }
    // Gives get and set the same storage. The channel is not range checked: c must lie between 0
    // and kSceneChannels - 1.
    float& ref(int c, Param p)
    {
        auto& x = ch[(size_t) c];
        switch (p)
        {
            case Param::vol: return x.vol;
            case Param::transp: return x.transp;
            case Param::oct: return x.oct;
            case Param::mute: return x.mute;
            case Param::solo: return x.solo;
            case Param::on: return x.on;
            case Param::rvb:
            default: return x.rvb;
        }
    }
    static const char* name(Param p)
    {
        // Indexed by the enum's numeric value, so this order must follow the declaration order of
        // Param. The texts are also the journal prefixes tests expect, as in "vol3" for channel 3.
        static const char* names[] = { "vol", "transp", "oct", "mute", "solo", "on", "rvb" };
        return names[(int) p];
    }
    bool hasParam(int, Param) override { return true; }
    float get(int c, Param p) override { return ref(c, p); }
    void set(int c, Param p, float v) override
    {
        ref(c, p) = v;
        note(juce::String(name(p)) + juce::String(c));
    }
    float& global(Global g) { return g == Global::gain ? gain : g == Global::gtransp ? gtransp : rvbreturn; }
    // The second argument is ignored, since each global has a value here.
    float getGlobal(Global g, float) override { return global(g); }
    void setGlobal(Global g, float v) override
    {
        global(g) = v;
        note(g == Global::gain ? "gain" : g == Global::gtransp ? "gtransp" : "rvbreturn");
    }
    bool channelHoldsSound(int c) override { return ch[(size_t) c].sound; }
    bool anySoloActive() override
    {
        // A soloed channel counts only if it holds a sound; solo at exactly 0.5 is already on.
        for (auto& c : ch)
            if (c.sound && c.solo >= 0.5f)
                return true;
        return false;
    }
    juce::String channelTimbreName(int c) override { return ch[(size_t) c].timbre; }
    juce::String pendingTimbreLoadName(int c) override { return ch[(size_t) c].loading; }
    void emptyAllChannels() override
    {
        ++empties;
        // Channels return to their defaults, volume 2/3 included, while gain, gtransp and
        // rvbreturn keep their values.
        for (auto& c : ch)
            c = Channel();
        sound = "empty";
    }
};

struct FakePad : ScenePad
{
    int key = -1;
    float vol = 0.9f, cut = 1.0f;
    int transpose = 0;
    std::vector<juce::String>* journal = nullptr;
    void note(const juce::String& s)
    {
        if (journal != nullptr)
            journal->push_back(s);
    }
    int currentKey() override { return key; }
    void setKey(int k) override
    {
        key = k;
        note("padKey");
    }
    // Leaves no journal entry, unlike setKey, so order checks don't see a stop.
    void stop() override { key = -1; }
    float volume() override { return vol; }
    void setVolume(float v) override
    {
        vol = v;
        note("padGain");
    }
    float cutoff() override { return cut; }
    void setCutoff(float v) override
    {
        cut = v;
        note("padCutoff");
    }
    void setTranspose(int s) override
    {
        transpose = s;
        note("padTranspose");
    }
};

struct FakeMaster : SceneMaster
{
    float db = 0.0f;
    bool eq = false, punchOn = true;
    int notifications = 0;
    std::vector<juce::String>* journal = nullptr;
    float levelDb() override { return db; }
    void setLevelDb(float v) override
    {
        db = v;
        ++notifications;
        if (journal != nullptr)
            journal->push_back("master");
    }
    bool autoEq() override { return eq; }
    void setAutoEq(bool on) override
    {
        eq = on;
        // Counted but not journaled; among the master's setters, only the level appears in the
        // order of writes.
        ++notifications;
    }
    bool punch() override { return punchOn; }
    void setPunch(bool on) override
    {
        punchOn = on;
        ++notifications;
    }
};

struct FakeHost : SceneStore::Host
{
    FakeEngine engineFake;
    FakePad padFake;
    FakeMaster masterFake;
    bool hasEngine = true;
    double clockMs = 1000.0;
    struct Pending
    {
        double due;
        int order;
        std::function<void()> fn;
    };
    std::vector<Pending> pending;
    int order = 0;
    juce::StringArray logLines, panelWarnings, liveWarnings;
    std::vector<std::pair<int, double>> sustainResends;
    std::vector<juce::String> journal;
    int pickupClears = 0, editorClears = 0, scenesChangedCount = 0, chainSaves = 0;
    bool chainHeld = false, panelVisible = false, closing = false, chainSaveOk = true;
    // Starts at -2 to stay distinct from -1, which the store's getters use for no scene.
    int lastTarget = -2;
    float faderDb = 0.0f;
    double tempo = 0.0;
    std::unique_ptr<juce::XmlElement> settingsScenes;
    bool settingsRemoved = false;

    FakeHost()
    {
        // These point into this very object, so a host must stay where it was built.
        engineFake.journal = &journal;
        padFake.journal = &journal;
        masterFake.journal = &journal;
    }

    // Clearing hasEngine makes this null, as when the engine has not come up; pad and master
    // remain available.
    SceneEngine* engine() override { return hasEngine ? &engineFake : nullptr; }
    ScenePad* pad() override { return &padFake; }
    SceneMaster* master() override { return &masterFake; }
    void showMasterFader(float db) override { faderDb = db; }
    void resendSustainState(int channel, double t) override
    {
        sustainResends.push_back({ channel, t });
        journal.push_back("sustain");
    }
    void clearPickupState() override
    {
        ++pickupClears;
        journal.push_back("pickup");
    }
    void clearEditorHistory() override { ++editorClears; }
    void setPlaybackTempo(double bpm) override { tempo = bpm; }
    bool saveChainState() override
    {
        ++chainSaves;
        return chainSaveOk;
    }
    void setChainSavesHeld(bool held) override { chainHeld = held; }
    void scenesChanged() override { ++scenesChangedCount; }
    void panelTargetChanged(int slot) override { lastTarget = slot; }
    void panelWarning(const juce::String& t) override { panelWarnings.add(t); }
    void showLiveWarning(const juce::String& t) override { liveWarnings.add(t); }
    bool performancePanelVisible() override { return panelVisible; }
    bool isClosing() override { return closing; }
    // Hands the element over, so a second call gets null.
    std::unique_ptr<juce::XmlElement> legacySettingsScenes() override { return std::move(settingsScenes); }
    bool removeLegacySettingsScenes() override { return settingsRemoved = true; }
    std::uint32_t nowMs() override { return (std::uint32_t) clockMs; }
    double nowHiResMs() override { return clockMs; }
    // Never runs fn inline: it is due now but waits for the next advance, for which advance(0) is
    // enough.
    void post(std::function<void()> fn) override { pending.push_back({ clockMs, order++, std::move(fn) }); }
    void schedule(int delayMs, std::function<void()> fn) override
    {
        pending.push_back({ clockMs + delayMs, order++, std::move(fn) });
    }
    void log(const juce::String& line) override { logLines.add(line); }

    // Runs every continuation due up to `ms` after now, in time order.
    void advance(double ms)
    {
        const double end = clockMs + ms;
        for (;;)
        {
            // The queue is searched afresh each round because a continuation may add more. From
            // 1000, advance(600) with a retry every 250 ms runs those at 1250 and 1500, leaves the
            // one for 1750 and ends at 1600. Equal due times run in queueing order.
            auto next = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->due <= end
                    && (next == pending.end() || it->due < next->due
                        || (it->due == next->due && it->order < next->order)))
                    next = it;
            if (next == pending.end())
                break;
            clockMs = std::max(clockMs, next->due);
            // Moved out and erased before the call, since fn may push to pending and so invalidate
            // the iterator.
            auto fn = std::move(next->fn);
            pending.erase(next);
            fn();
        }
        clockMs = end;
    }
    bool logged(const juce::String& line) const { return logLines.contains(line); }
};

// A store over a fresh settings folder.
struct StoreRig
{
    tavreltest::TempDir dir;
    FakeHost host;
    std::unique_ptr<SceneStore> store;

    StoreRig() { reopen(); }
    void reopen()
    {
        // Acts as a restart: the folder and host, with its journal, logs and queued continuations,
        // carry over. The new store is built before the old one is destroyed.
        store = std::make_unique<SceneStore>(host, dir.file());
        store->loadLiveScenes();
    }
    juce::File scenesFile() const { return dir / "live-scenes.xml"; }
    juce::File pagesFolder() const { return dir / "live-scene-pages"; }
    // Makes every later write of the scenes file fail (a folder takes its name).
    void breakScenesFile()
    {
        // The file must go first, as a folder cannot be created under a name in use. Its scenes
        // are lost, and mendScenesFile only frees the name again.
        scenesFile().deleteFile();
        scenesFile().createDirectory();
        scenesFile().getChildFile("keep").replaceWithText("x"); // a folder that is not empty cannot be replaced
    }
    void mendScenesFile() { scenesFile().deleteRecursively(); }
    // Captures `sound` into a slot with the engine settled.
    SceneResult capture(int index, const juce::String& sound)
    {
        // captureState reads this field, so it must be set before the store captures; it stays as
        // the engine's current sound.
        host.engineFake.sound = sound;
        return store->captureScene(index);
    }
    // Pages are named by the hash of their bytes, so equal sounds count once.
    int pageCount() const { return pagesFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tavrelscene"); }
};
} // namespace scenetest
