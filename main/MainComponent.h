#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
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
class GraphWiring;
class ChainPersistence;
class DeviceCallbackPath;
class Housekeeping;
class ParameterTouchMailbox;
class MidiMapEngine;
class MidiInputOpener;
class NoticeBanner;

// The main window's content and the owner of everything that makes sound: the
// device manager, the audio graph with its player, the built-in nodes, the four
// graph slots, plug-in hosting, the chain and the housekeeping tick. Each duty
// lives in its own class under main/; this class owns them, wires them
// together and keeps the public operations other parts of the program call.
//
// Threads: construction, destruction and every public operation run on the
// message thread unless noted. The audio device thread enters only the
// juce::AudioIODeviceCallback overrides; any thread may report parameter changes.
// Locks: the component lock is always taken before the process-wide graph lock
// (main/ProcessWideLock.h).
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::ChangeListener,
                      public juce::MidiInputCallback,
                      public juce::AudioIODeviceCallback,
                      public juce::AudioProcessorListener,
                      public juce::AsyncUpdater,
                      public juce::Timer
{
public:
    MainComponent(bool safeMode, OperationCounter* operationCounter);
    ~MainComponent() override;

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
    // all notes off and all sound off, and clears the on-screen note state.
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

    // The cached list of MIDI inputs, fetched again when older than 4000 ms
    // (unsigned 32-bit millisecond arithmetic). Message thread.
    juce::Array<juce::MidiDeviceInfo> getDeviceSnapshot(std::uint32_t nowMs);

    // Lock-free hand-over of parameter touches to MIDI learn (any thread).
    bool postParameterTouch(juce::AudioProcessor* processor, int parameterIndex, std::uint64_t learnGeneration,
                            const void* learnOwner, std::uint64_t* sequenceOut, bool gesture) noexcept;

    //==========================================================================
    // Read-only access for the application shell, tests and diagnostics.
    bool isSafeMode() const noexcept { return safeMode; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPlugins; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::PropertiesFile* getSettingsFile() { return settings.getUserSettings(); }
    ChainPersistence& getChainPersistence() noexcept { return *chain; }
    ParameterTouchMailbox& getParameterTouchMailbox() noexcept { return *touchMailbox; }
    AudioSetupKeeper* getAudioSetupKeeper() noexcept { return audioSetup.get(); }
    PadProcessor* getPadProcessor() const noexcept { return pad; }
    PadSynthProcessor* getPadSynthProcessor() const noexcept { return padSynth; }
    // Input forwarding switch (the audio input toggle); rewires and writes the chain.
    void setInputEnabled(bool enabled);
    GraphSlots& getGraphSlots() noexcept { return *slots; }
    DeviceCallbackPath& getDeviceCallbackPath() noexcept { return *callbackPath; }
    std::shared_ptr<PianoVisualState> getPianoVisualState() const { return pianoVisualState; }
    std::shared_ptr<tavrelstudio::AudioTap> getStudioAudioTap() const { return studioTap; }
    MasterProcessor* getMasterProcessor() const noexcept { return master; }
    // The MIDI input path, maps and dispatches (message thread for map work).
    MidiMapEngine& getMidiMapEngine() noexcept { return *midiMap; }
    // The tally of the MIDI input this component's engines compare with.
    MidiInputTally& getMidiInputTally() noexcept { return *midiInputTally; }
    // The player's MIDI queue, which the graph reads at the next audio block.
    juce::MidiMessageCollector& getPlayerMidiCollector() noexcept { return player.getMidiMessageCollector(); }
    bool isInputForwardingEnabled() const noexcept;
    // The output test tone request of the audio settings page (1 play, 2 stop; any thread).
    void requestTestTone(int request) noexcept;

    // The notice banner over the top of this component ("Aviso: " + text,
    // 2600 ms), logged as "AVISO: " + text. Message thread.
    void showNotice(const juce::String& text);
    // The audio engine status the header shows: "Pronto para tocar" while a
    // device runs, else "Falha de áudio" after a device error, else "Sem áudio".
    juce::String getEngineStatusText() const { return engineStatusLabel.getText(); }

    //==========================================================================
    // juce::Component
    void paint(juce::Graphics&) override;
    void resized() override;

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
    // juce::Timer (message thread): the housekeeping tick.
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
    bool tryEnterBusy() noexcept;
    void leaveBusy() noexcept;

    // Members in construction order; the destructor body runs first (see the
    // .cpp for the teardown order), then these go in reverse.
    const bool safeMode;
    OperationCounter* const operationCounter;
    std::atomic<bool> closing { false };
    juce::AudioDeviceManager deviceManager;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>>(true);
    juce::CriticalSection componentLock;
    juce::CriticalSection midiMapLock;
    std::atomic<std::uint32_t> busyCount { 0 };
    std::atomic<bool> closeRequested { false };
    std::atomic<bool> visualLearnMode { false };
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    juce::StringArray quarantineMigrationList;
    juce::AudioProcessorGraph graph;
    juce::AudioProcessorPlayer player { false };
    juce::ApplicationProperties settings;
    bool starting = true;
    bool launchkeyMappingEnabled = true;

    juce::AudioProcessorGraph::NodeID audioInputNode, audioOutputNode, midiInputNode, masterNode, brevoxNode, padNode,
        padSynthNode;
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
    double masterDb = 0.0; // the master level control's value (the slider arrives with the header controls)
    juce::String lastDeviceError;
    std::atomic<double> lastMidiActivityMs { 0.0 };
    juce::Array<juce::MidiDeviceInfo> midiDeviceSnapshot;
    std::uint32_t midiSnapshotTime = 0;

    struct Hosts;
    std::unique_ptr<Hosts> hosts;
    struct MidiHost;
    std::unique_ptr<MidiHost> midiHost;
    std::unique_ptr<MidiMapEngine> midiMap;
    struct LearnTargets;
    std::unique_ptr<LearnTargets> learnTargets;
    std::unique_ptr<MidiInputOpener> midiInputs;
    std::unique_ptr<ParameterTouchMailbox> touchMailbox;
    std::unique_ptr<AudioSetupKeeper> audioSetup;
    std::unique_ptr<DeviceCallbackPath> callbackPath;
    std::unique_ptr<GraphWiring> wiring;
    std::unique_ptr<GraphSlots> slots;
    std::unique_ptr<ChainPersistence> chain;
    std::unique_ptr<Housekeeping> housekeeping;
    std::unique_ptr<NoticeBanner> noticeBanner;
    juce::Label engineStatusLabel;
    std::array<bool, 14> reportedLoadFailures {}; // channels whose load failure has been shown

    JUCE_DECLARE_WEAK_REFERENCEABLE(MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
