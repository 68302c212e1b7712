#pragma once

#include "scenes/LiveScenesFile.h"
#include "scenes/SceneHistory.h"
#include "scenes/ScenePages.h"
#include "scenes/SceneRecords.h"
#include "scenes/SceneTargets.h"
#include "scenes/SceneTransition.h"
#include "scenes/TapTempo.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

// The ten live scenes: capture and recall of the whole sound, editing, the
// setlist, tap tempo and the undo history of the list. Every change is written
// to the scenes file before it is reported, and memory is put back when that
// write fails; a recall keeps the sound that plays whenever it cannot finish.
//
// The store reaches the rest of the program only through its Host (engine,
// pads, master, sustain, panels, chain saves, timers), so tests drive it with
// fakes and the main component with the real processors.
//
// Threads: message thread only. Delayed continuations (retries, ramp steps,
// posted recalls, the end of a recall) go through the Host's timers, hold a
// weak reference to the store and carry the recall generation they belong to;
// they do nothing once a newer recall has started or the store is gone.
class SceneStore
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // The processors (none while absent).
        virtual SceneEngine* engine() = 0;
        virtual ScenePad* pad() { return nullptr; }
        virtual SceneMaster* master() { return nullptr; }
        // The main window's master fader, moved without notification.
        virtual void showMasterFader(float db) { juce::ignoreUnused(db); }
        // Re-sends a held sustain pedal on the channel (0: all 16) so the engine
        // gets it in the next block after a new state.
        virtual void resendSustainState(int channel, double timeSeconds) { juce::ignoreUnused(channel, timeSeconds); }
        virtual void clearPickupState() {}
        virtual void clearEditorHistory() {}
        virtual void refreshPadPanel() {}
        virtual void setPlaybackTempo(double bpm) { juce::ignoreUnused(bpm); }
        virtual void resetMidiTransport(bool keepPads) { juce::ignoreUnused(keepPads); }
        virtual void stopSynthPad() {}
        // Chain: a direct save, a save request, and holding requested saves
        // back while a recall runs (released with a forced save when one waited).
        virtual bool saveChainState() { return true; }
        virtual void setChainSavesHeld(bool held) { juce::ignoreUnused(held); }
        // The views: the ten slots and the active index changed; the live panel's
        // target (-1 none); its warning; the main window's live warning.
        virtual void scenesChanged() {}
        virtual void panelTargetChanged(int slot) { juce::ignoreUnused(slot); }
        virtual void panelWarning(const juce::String& text) { juce::ignoreUnused(text); }
        virtual void showLiveWarning(const juce::String& text) { juce::ignoreUnused(text); }
        virtual void repaintSceneArea() {}
        // The performance session panel: whether it shows, and its refresh.
        virtual bool performancePanelVisible() { return false; }
        virtual void performancePanelChanged() {}
        virtual bool isClosing() { return false; }
        // Scenes an older version kept in the settings file, and their removal.
        virtual std::unique_ptr<juce::XmlElement> legacySettingsScenes() { return {}; }
        virtual bool removeLegacySettingsScenes() { return false; }
        // Clocks and continuations.
        virtual std::uint32_t nowMs() { return juce::Time::getMillisecondCounter(); }
        virtual double nowHiResMs() { return juce::Time::getMillisecondCounterHiRes(); }
        virtual void post(std::function<void()> fn) { juce::MessageManager::callAsync(std::move(fn)); }
        virtual void schedule(int delayMs, std::function<void()> fn)
        {
            juce::Timer::callAfterDelay(delayMs, std::move(fn));
        }
        virtual void log(const juce::String& line) { juce::Logger::writeToLog(line); }
    };

    // `folder` is the settings file's folder: the scenes file and the pages live there.
    SceneStore(Host& host, const juce::File& folder);
    ~SceneStore();

    // Reads the scenes file once (after removing the temporary files of its
    // writes and of page writes that a crash left); the active scene waits in
    // startupScene.
    void loadLiveScenes();
    bool saveLiveScenes();
    juce::File liveScenesFile() const { return file.file(); }
    ScenePages& pages() noexcept { return pageStore; }

    // Capture and recall.
    SceneResult captureScene(int index);
    SceneResult applyScene(int index, int attempt, bool keep);
    SceneResult recallSceneShortcut(int index);
    int nextSceneIndex(int direction) const;
    void reconcileStartupScene(int attempt);
    void endSceneTransaction(int generation);
    void resetEngineToEmptySetup(SceneEngine& engine);
    bool ensureActiveScenePage(SceneEngine& engine);
    // "Salvar": captures into the prepared empty slot, else the filled active one.
    int chooseCaptureSlot() const;

    // Editing, setlist, tap tempo.
    void renameScene(int index, const juce::String& name);
    void updateSceneDetails(int index, const SceneSlot& details);
    void deleteScene(int index);
    void setSetlist(const SceneSetlist& setlist);
    bool zeroAllTimbres();
    void registerTapTempo();

    // History of the scene list.
    void pushSceneHistory();
    void undoSceneChange();
    void redoSceneChange();
    void commitSceneHistoryStep(const SceneHistoryStep& step);
    const SceneHistory& history() const noexcept { return sceneHistory; }
    // Records a history step when the session panel shows, then refreshes it.
    void refreshPerformancePanel();

    // Transitions.
    bool startSceneTransition(const SceneSlot& target, int generation);

    // State (read by views and tests).
    const SceneSlots& getSlots() const noexcept { return slots; }
    const SceneSetlist& getSetlist() const noexcept { return setlist; }
    int getActiveScene() const noexcept { return activeScene; }
    int getPreparedEmptyScene() const noexcept { return preparedEmptyScene; }
    int getPendingRecallScene() const noexcept { return pendingRecallScene; }
    int getStartupScene() const noexcept { return startupScene; }
    int getRecallGeneration() const noexcept { return recallGeneration; }
    bool isRecallInProgress() const noexcept { return recallGeneration == deferredSaveGeneration; }
    std::uint64_t getSceneSerial() const noexcept { return sceneSerial; }
    bool isWriteSuspended() const noexcept { return file.isWriteSuspended(); }
    void holdWritesUntilRestart() noexcept { file.holdWritesUntilRestart(); }
    // The index a view shows as current: the scene a recall waits for, else the active one.
    int currentSceneIndex() const noexcept { return pendingRecallScene >= 0 ? pendingRecallScene : activeScene; }

private:
    struct Ramp;
    bool isFilled(int index) const noexcept
    {
        return index >= 0 && index < kSceneSlots && slots[(size_t) index].filled;
    }
    void openRecallTransaction();
    void startNewGeneration();
    void bumpSerial() noexcept;
    void postRecall(int index, bool refreshPanel);
    SceneResult scheduleRetry(int index, int attempt, bool keep);
    void applyMixerValues(SceneEngine& engine, const SceneSlot& slot, int index);
    void continueRamp(std::shared_ptr<Ramp> ramp);
    void finishRamp(int generation);
    void guarded(int delayMs, std::function<void(SceneStore&)> fn);
    void log(const juce::String& s) { host.log(s); }

    Host& host;
    LiveScenesFile file;
    ScenePages pageStore;
    SceneSlots slots {};
    SceneSetlist setlist;
    int activeScene = -1;
    int preparedEmptyScene = -1;
    int pendingRecallScene = -1;
    int startupScene = -1;
    int recallGeneration = 0;
    int deferredSaveGeneration = -1;
    std::uint64_t sceneSerial = 0;
    int lastShortcutIndex = -1;
    std::uint32_t lastShortcutTime = 0;
    SceneTransitionStart transitionStart;
    TapTempo tapTempo;
    SceneHistory sceneHistory;
    std::shared_ptr<SceneStore*> self;
};
