#pragma once

#include "scenes/SceneStore.h"

#include <functional>
#include <memory>

class AudioHost;

// The scene store's Host in the running program: the instrument engine of the
// first graph slot, the sustained pad and the master through their narrow
// scene views, the MIDI map engine's pick-up state and merged sustain, the
// chain's save hold, and the window's views through the callbacks the main
// component sets.
// Threads: message thread only (the views call the processors' thread-safe setters).
class SceneStoreLink final : public SceneStore::Host
{
public:
    explicit SceneStoreLink(AudioHost& host);
    ~SceneStoreLink() override;

    // What the main window shows; each may stay empty.
    struct Window
    {
        std::function<void()> scenesChanged, repaintSceneArea, refreshPadPanel, clearEditorHistory;
        std::function<void(int)> panelTargetChanged;
        std::function<void(const juce::String&)> panelWarning, showLiveWarning;
        std::function<void(float)> showMasterFader;
        std::function<bool()> performancePanelVisible;
        std::function<void()> performancePanelChanged;
    };
    Window window;

    // The tempo the stems follow (BPM), set by every recall.
    double getPlaybackTempo() const noexcept { return playbackTempo; }

    SceneEngine* engine() override;
    ScenePad* pad() override;
    SceneMaster* master() override;
    void showMasterFader(float db) override;
    void resendSustainState(int channel, double timeSeconds) override;
    void clearPickupState() override;
    void clearEditorHistory() override;
    void refreshPadPanel() override;
    void setPlaybackTempo(double bpm) override { playbackTempo = bpm; }
    void resetMidiTransport(bool keepPads) override;
    void stopSynthPad() override;
    bool saveChainState() override;
    void setChainSavesHeld(bool held) override;
    void scenesChanged() override;
    void panelTargetChanged(int slot) override;
    void panelWarning(const juce::String& text) override;
    void showLiveWarning(const juce::String& text) override;
    void repaintSceneArea() override;
    bool performancePanelVisible() override;
    void performancePanelChanged() override;
    bool isClosing() override;
    std::unique_ptr<juce::XmlElement> legacySettingsScenes() override;
    bool removeLegacySettingsScenes() override;

private:
    struct EngineView;
    struct PadView;
    struct MasterView;
    AudioHost& host;
    std::unique_ptr<EngineView> engineView;
    std::unique_ptr<PadView> padView;
    std::unique_ptr<MasterView> masterView;
    double playbackTempo = 120.0;
};
