#pragma once

#include "engine/EngineHost.h"
#include "engine/session/PadHostCallbacks.h"

#include <atomic>
#include <functional>

class AudioHost;
class PadProcessor;

// The audio host's side of an instrument engine's host link: one per
// engine, made when the engine is loaded into a slot. The pad bridge reaches
// the audio host's pad engines through a weak reference and gives its
// neutral answer once the host is gone or closing, or once the engine was
// detached from its slot; the notifications keep reaching the host while
// it lives (an engine tells of its inserts leaving until it is freed).
// Thread: message thread, as EngineHost (detach too).
class EngineHostBridge final : public EngineHost
{
public:
    // The host's shared objects the engine links to, and what an insert
    // leaving the engine tells the host.
    struct Links
    {
        std::shared_ptr<PianoVisualState> pianoVisualState;
        std::atomic<std::uint64_t>* slotTableGeneration = nullptr;
        std::atomic<std::uint32_t>* busyCount = nullptr;
        MasterProcessor* master = nullptr;
        juce::KnownPluginList* knownPlugins = nullptr;
        juce::AudioPluginFormatManager* formats = nullptr;
        juce::StringArray* quarantineMigrationList = nullptr;
        std::function<void(int insert, juce::AudioPluginInstance* instance)> insertRemoved;
        // The engine asks for the pad editor of a channel.
        std::function<void(int channel, const juce::String& soundName)> padEditorRequested;
        // The engine asks for the pad window.
        std::function<void()> padWindowRequested;
    };

    EngineHostBridge(AudioHost& owner, Links links);

    // The engine left its slot: the pad bridge answers neutrally from now on
    // and the slot-table generation is no longer given (the engine reads it
    // again when it is given this bridge once more).
    void detach() noexcept { detached.store(true); }

    // The stage-keyboard session's view of this bridge's pads (SYNTH A with
    // no channel): whether a pad can be resumed, whether one plays, the level,
    // switching them and the name. Empty answers once the bridge is gone.
    static PadHostCallbacks sessionPads(std::weak_ptr<EngineHostBridge> bridge);

    // The pad key's name: "C".."B" for 0..11, "ON" above, empty below 0.
    static juce::String keyName(int key);

    // EngineHost: the pad bridge
    bool padResumable() override;
    bool anyPadOn() override;
    int padLevel() override;
    void setPadLevel(int level0to127) override;
    void setPadsOn(bool on) override;
    juce::String padStatusText() override;
    bool hasContinuousPad() override { return true; }
    int currentPadKey() override;
    int scenePadKey() override;
    void setPadKey(int key) override;
    bool padSamplesAvailable() override;
    void openPadWindow() override;
    float padVolume() override;
    bool setPadVolume(float volume) override;
    float padCutoff() override;
    bool setPadCutoff(float cutoff0to1) override;

    // EngineHost: notifications
    void insertPluginRemoved(int slot, juce::AudioPluginInstance* instance) override;
    void openPadEditor(int channel, const juce::String& soundName) override;
    bool padPanic() override;

    // EngineHost: shared objects
    std::shared_ptr<PianoVisualState> pianoVisualState() override { return links.pianoVisualState; }
    std::atomic<std::uint64_t>* slotTableGeneration() override;
    std::atomic<std::uint32_t>* busyCount() override { return links.busyCount; }
    MasterProcessor* masterProcessor() override { return links.master; }
    juce::KnownPluginList* knownPluginList() override { return links.knownPlugins; }
    juce::AudioPluginFormatManager* pluginFormatManager() override { return links.formats; }
    juce::StringArray* quarantineMigrationList() override { return links.quarantineMigrationList; }

private:
    // The host while it lives and is not closing, else null.
    AudioHost* live() const;
    // live(), and null as well once detached (the pad bridge's view).
    AudioHost* padHost() const;
    bool padInUse(PadProcessor* pad) const;
    // The pad window shows the pad as the bridge left it.
    static void refreshPadPage(AudioHost& host);

    juce::WeakReference<AudioHost> owner;
    Links links;
    std::atomic<bool> detached { false };
    // What the bridge remembers of the pads it switched.
    int savedPadKey = -1;
    bool padOffByHost = false;
    bool synthOffByHost = false;
};
