#pragma once

#include "engine/ChannelCount.h"
#include "main/GraphWiring.h"
#include "main/HeldDeviceManager.h"
#include "main/MidiFedGraph.h"
#include "midi/MidiMapHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class OperationCounter;
struct MidiInputTally;
class MasterProcessor;
class BrevoxProcessor;
class PadProcessor;
class PadSynthProcessor;
class PianoVisualState;
class TimbresProcessor;
namespace tavrelstudio { struct AudioTap; }

class AudioSetupKeeper;
class GraphSlots;
class ChainPersistence;
class DeviceCallbackPath;
class Housekeeping;
class HungPluginWatch;
class ParameterTouchMailbox;
class MidiMapEngine;
class MidiLearn;
class MidiInputOpener;
class MidiInputList;
class StageSafety;
class SaveAll;
class HeaderToggles;
struct MidiSource;
namespace TavrelDAWPluginScan { class TavrelDAWPluginScanner; }

// The owner of everything that makes sound, apart from any window: the device
// manager, the audio graph with its player, the built-in nodes, the four graph
// slots, plug-in hosting, the chain, the MIDI map engine, the parameter-touch
// mailbox and the housekeeping tick. Each duty lives in its own class under
// main/; this class owns them, wires them together and keeps the operations
// other parts of the program call. The main component holds one and shows what
// it reports through the View; a host without a view runs headless (tests).
//
// Threads: construction, destruction and every public operation run on the
// message thread unless noted. The audio device thread enters only the
// juce::AudioIODeviceCallback overrides; any thread may report parameter changes.
// Locks: the component lock is always taken before the process-wide graph lock
// (main/ProcessWideLock.h).
class AudioHost : public juce::ChangeListener,
                  public juce::MidiInputCallback,
                  public juce::AudioIODeviceCallback,
                  public juce::AudioProcessorListener,
                  public juce::AsyncUpdater,
                  public juce::Timer
{
public:
    // What the host shows through the window that holds it (message thread).
    // The defaults are those of a host without a window.
    class View
    {
    public:
        virtual ~View() = default;
        // A notice for the user, to be shown and logged as "AVISO: " + text
        // (without a view the host logs it).
        virtual void showNotice(const juce::String& text);
        // A warning with a title (already logged).
        virtual void showAlert(const juce::String& title, const juce::String& message) { juce::ignoreUnused(title, message); }
        // The audio engine status changed (running: a device plays).
        virtual void engineStatusChanged(const juce::String& text, bool running) { juce::ignoreUnused(text, running); }
        // Why the audio failed, for the brand subtitle's tooltip (empty: clear
        // it). Set after a failed restart and after a driver error.
        virtual void audioFailureTooltipChanged(const juce::String& text) { juce::ignoreUnused(text); }
        // The end of every housekeeping tick (the header refreshes its status).
        virtual void housekeepingTicked() {}
        // An engine asks for the pad editor of its channel.
        virtual void padEditorRequested(int channel, const juce::String& soundName) { juce::ignoreUnused(channel, soundName); }
        // An engine asks for the pad window (the on-screen pad pedal reached for
        // a pad that is not there).
        virtual void padWindowRequested() {}
        // An engine leaves its slot (it is freed later): what shows it lets go of it.
        virtual void engineDetached(TimbresProcessor& engine) { juce::ignoreUnused(engine); }
    };

    // The view, when given, must outlive the host; it is called back from the
    // constructor on.
    AudioHost(bool safeMode, OperationCounter* operationCounter, View* view = nullptr);
    ~AudioHost() override;

    //==========================================================================
    // Loading state read by the splash's load gate (message thread).
    bool isLoading() const;
    juce::String getLoadingStatusText() const;
    float getLoadingProgress() const;

    // Quit flow (message thread): no new operations begin after beginClosing;
    // isIdle is true once the operations in flight have ended (any thread).
    void beginClosing();
    bool isIdle() const noexcept;
    bool isClosing() const noexcept { return closing.load(); }

    // Sends every MIDI channel sustain off, reset controllers, centred pitch,
    // all notes off and all sound off, and clears the on-screen note state; a
    // sustain pedal still held is then sent again, so it keeps sustaining the
    // notes played after a panic. (A hot-plug and a panic reset alike.)
    void resetMidiTransport(bool hotPlug);
    // The application's memory warning: stops the timbre picker's preview.
    void stopTimbrePreview();

    //==========================================================================
    // Graph and slots (message thread).
    bool rebuildGraphConnections(int overrideSlot = -1, juce::AudioProcessorGraph::NodeID overrideNode = {});
    void loadInternalTimbres(int slotIndex, const juce::MemoryBlock* state, int kind);
    void loadPluginIntoSlot(int slotIndex, const juce::PluginDescription& description,
                            const juce::MemoryBlock* state, bool showPage, bool saveChain);
    void clearSlot(int slotIndex);
    void retireSlotNode(int slotIndex, juce::AudioProcessorGraph::NodeID nodeId);
    void refreshSlotNames();
    void slotSelectionChanged(int slotIndex);

    // Chain persistence (message thread).
    bool saveChainState();
    void restoreChainState();
    bool requestChainSave(bool immediate);
    bool chainHostsPlugins() const;
    void holdStoredChainUntilRestart();

    // The one list of MIDI inputs (the framework's and a JACK server's) that
    // every view and check reads. Message thread.
    MidiInputList& getMidiInputList();
    // The identifiers of the MIDI inputs listened to now, in list order (the
    // pad page tells by them whether a mapped note's keyboard is connected).
    juce::StringArray listenedMidiInputIdentifiers();
    // Rescans the MIDI inputs now (the mapping page's "Detectar dispositivos").
    void reindexMidiInputs();

    // Lock-free hand-over of parameter touches to MIDI learn (any thread).
    bool postParameterTouch(juce::AudioProcessor* processor, int parameterIndex, std::uint64_t learnGeneration,
                            const void* learnOwner, std::uint64_t* sequenceOut, bool gesture) noexcept;

    //==========================================================================
    // Access for the main component, the application shell, tests and diagnostics.
    bool isSafeMode() const noexcept { return safeMode; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPlugins; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::PropertiesFile* getSettingsFile() { return settings.getUserSettings(); }
    // The program's own half of the plug-in quarantine (the list's blacklist is the other).
    juce::StringArray& getPluginQuarantine() noexcept { return quarantineMigrationList; }
    // The known list's custom scanner (null in safe mode); the list owns it.
    TavrelDAWPluginScan::TavrelDAWPluginScanner* getPluginScanner() noexcept { return pluginScanner; }
    ChainPersistence& getChainPersistence() noexcept { return *chain; }
    ParameterTouchMailbox& getParameterTouchMailbox() noexcept { return *touchMailbox; }
    AudioSetupKeeper* getAudioSetupKeeper() noexcept { return audioSetup.get(); }
    PadProcessor* getPadProcessor() const noexcept { return pad; }
    PadSynthProcessor* getPadSynthProcessor() const noexcept { return padSynth; }
    // The pad panel's view of the maps, set by the window that shows the panel;
    // while empty the map engine's pad page updates go nowhere. Message thread.
    struct PadPageHooks
    {
        std::function<void(const std::array<PadKeyMapping, 13>& keys)> keyLabels;
        std::function<void(const bool* mapped12, const bool* latched12)> ccMarks;
        std::function<void()> refresh;
        // The synth pad's editor page (after a mapping changed the synth pad).
        std::function<void()> refreshSynth;
    };
    PadPageHooks padPageHooks;
    // Input forwarding switch (the audio input toggle); rewires and writes the chain.
    void setInputEnabled(bool enabled);
    GraphSlots& getGraphSlots() noexcept { return *slots; }
    DeviceCallbackPath& getDeviceCallbackPath() noexcept { return *callbackPath; }
    std::shared_ptr<PianoVisualState> getPianoVisualState() const { return pianoVisualState; }
    std::shared_ptr<tavrelstudio::AudioTap> getStudioAudioTap() const { return studioTap; }
    MasterProcessor* getMasterProcessor() const noexcept { return master; }
    // The MIDI input path, maps and dispatches (message thread for map work).
    MidiMapEngine& getMidiMapEngine() noexcept { return *midiMap; }
    // MIDI learn: arming, selection, capture, reports and single-mapping edits.
    MidiLearn& getMidiLearn() noexcept { return *midiLearn; }
    // The tally of the MIDI input this host's engines compare with.
    MidiInputTally& getMidiInputTally() noexcept { return *midiInputTally; }
    // The player's MIDI queue, which the graph reads at the next audio block.
    MidiBlockQueue& getPlayerMidiCollector() noexcept { return playerMidi; }
    bool isInputForwardingEnabled() const noexcept;
    // The output test tone request of the audio settings page (1 play, 2 stop; any thread).
    void requestTestTone(int request) noexcept;
    // Time (millisecond counter, high resolution) of the last incoming MIDI message; 0 before any.
    double getLastMidiActivityMs() const noexcept { return lastMidiActivityMs.load(); }
    // The Launchkey automatic mapping switch; the setter writes "launchkeyMappingEnabled".
    bool isLaunchkeyMappingEnabled() const noexcept { return launchkeyMappingEnabled; }
    void setLaunchkeyMappingEnabled(bool enabled);

    // Stage safety actions, "Salvar" and the header toggles (message thread).
    StageSafety& getStageSafety() noexcept { return *stageSafety; }
    SaveAll& getSaveAll() noexcept { return *saveAll; }
    HeaderToggles& getHeaderToggles() noexcept { return *headerToggles; }
    // Visual learn mode of the mapping page (read by PANIC and the master slider).
    void setVisualLearnMode(bool open) noexcept { visualLearnMode.store(open); }

    // The live scenes' entry points, set by the window that owns the scene
    // store; while empty, MIDI scene actions do nothing and "Salvar" captures
    // no scene. Message thread.
    struct SceneHooks
    {
        std::function<void(int)> recallShortcut;
        std::function<int(int)> nextIndex;
        std::function<void()> tapTempo;
        std::function<int()> captureForSave; // -1 none chosen, 0 done, else the failure code
        std::function<bool()> saveLiveScenes;
        // The performance panel (after a mapping flipped the global sustain).
        std::function<void()> refreshPerformance;
    };
    SceneHooks sceneHooks;

    // A notice through the view (logged as "AVISO: " + text). Message thread.
    void showNotice(const juce::String& text);
    // The audio engine status: "Pronto para tocar" while a device runs, else
    // "Falha de áudio" after a device error, else "Sem áudio".
    juce::String getEngineStatusText() const { return engineStatusText; }
    // The last device error text, empty while the device plays.
    juce::String getLastDeviceError() const { return lastDeviceError; }

    //==========================================================================
    // juce::ChangeListener (device manager, known-plug-in list, master)
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // juce::MidiInputCallback (the framework's MIDI thread): takes the
    // component lock and hands the message to the MIDI map engine, which
    // decides whether it is consumed, rewritten or played.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // juce::AudioIODeviceCallback (audio thread / device start and stop)
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels,
                                          int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& errorMessage) override;

    // juce::AudioProcessorListener (any thread)
    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int parameterIndex) override;

    // juce::AsyncUpdater (message thread): the MIDI map engine's update.
    // juce::Timer (message thread): the housekeeping tick, then the engine
    // status and the channels' load failures.
    void handleAsyncUpdate() override;
    void timerCallback() override;

private:
    void buildBuiltInNodes();
    void openAudioDevice(std::unique_ptr<juce::XmlElement> savedSetup);
    void applySavedBufferAndRate();
    void handleParameterActivity(juce::AudioProcessor* processor, int parameterIndex, float newValue, bool gesture);
    void attachEngine(TimbresProcessor& engine);
    void detachEngine(TimbresProcessor& engine);
    void preferRunningJackServer();
    void refreshEngineStatus();
    void reportChannelLoadFailures();
    void offerActionLearnTarget(int actionKind);
    void buildStageActions();
    bool tryEnterBusy() noexcept;
    void leaveBusy() noexcept;
    // A message of an input opened outside the framework (a JACK MIDI port),
    // on its delivery thread: the same road as handleIncomingMidiMessage.
    void deliverMidiFrom(const MidiSource& source, const juce::MidiMessage& message);
    // Both roads: a framework input's message or one of a known source.
    void forwardMidi(juce::MidiInput* input, const MidiSource* source, const juce::MidiMessage& message);

    // Members in construction order; the destructor body runs first (see the
    // .cpp for the teardown order), then these go in reverse.
    View* const view;
    const bool safeMode;
    OperationCounter* const operationCounter;
    std::atomic<bool> closing { false };
    HeldDeviceManager deviceManager;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>>(true);
    juce::CriticalSection componentLock;
    juce::CriticalSection midiMapLock;
    std::atomic<std::uint32_t> busyCount { 0 };
    std::atomic<bool> closeRequested { false };
    std::atomic<bool> visualLearnMode { false };
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    juce::StringArray quarantineMigrationList;
    TavrelDAWPluginScan::TavrelDAWPluginScanner* pluginScanner = nullptr;
    MidiBlockQueue playerMidi;
    MidiFedGraph graph { playerMidi };
    juce::AudioProcessorPlayer player { false };
    juce::ApplicationProperties settings;
    bool starting = true;
    bool launchkeyMappingEnabled = true;

    juce::AudioProcessorGraph::NodeID audioInputNode, audioOutputNode, masterNode, brevoxNode, padNode, padSynthNode;
    std::array<juce::AudioProcessorGraph::NodeID, GraphWiring::numMidiFeeds> midiInputNodes {};
    MasterProcessor* master = nullptr;
    BrevoxProcessor* brevox = nullptr;
    PadProcessor* pad = nullptr;
    PadSynthProcessor* padSynth = nullptr;

    std::shared_ptr<PianoVisualState> pianoVisualState;
    std::shared_ptr<tavrelstudio::AudioTap> studioTap;
    std::shared_ptr<MidiInputTally> midiInputTally;
    std::shared_ptr<std::atomic<bool>> pluginLoadsAlive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<std::uint64_t> learnTouchGeneration { 1 };
    std::atomic<std::uint64_t> learnTargetGeneration { 1 };
    std::atomic<std::uint64_t> slotTableGeneration { 1 };
    juce::String lastDeviceError;
    juce::String engineStatusText;
    std::atomic<double> lastMidiActivityMs { 0.0 };

    struct Hosts;
    std::unique_ptr<Hosts> hosts;
    struct MidiHost;
    std::unique_ptr<MidiHost> midiHost;
    std::unique_ptr<MidiMapEngine> midiMap;
    struct LearnTargets;
    std::unique_ptr<LearnTargets> learnTargets;
    std::unique_ptr<MidiLearn> midiLearn;
    std::unique_ptr<MidiInputOpener> midiInputs;
    std::unique_ptr<ParameterTouchMailbox> touchMailbox;
    std::unique_ptr<AudioSetupKeeper> audioSetup;
    std::unique_ptr<DeviceCallbackPath> callbackPath;
    std::unique_ptr<GraphWiring> wiring;
    std::unique_ptr<GraphSlots> slots;
    std::unique_ptr<ChainPersistence> chain;
    std::unique_ptr<Housekeeping> housekeeping;
    std::unique_ptr<HungPluginWatch> hangWatch;
    std::array<bool, tavrel::engine::kNumChannels> reportedLoadFailures {}; // channels whose load failure has been shown
    std::unique_ptr<StageSafety> stageSafety;
    std::unique_ptr<SaveAll> saveAll;
    std::unique_ptr<HeaderToggles> headerToggles;
    struct MidiDevices;
    std::unique_ptr<MidiDevices> midiDevices;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioHost)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioHost)
};
