#pragma once

#include "engine/AudioSelfTest.h"
#include "engine/ChannelDspBlock.h"
#include "engine/voice/ChannelAutoEq.h"
#include "engine/ChannelRenderState.h"
#include "engine/sf2/SoundFontSlots.h"
#include "engine/ChannelRenderer.h"
#include "engine/ControllerDisplayState.h"
#include "engine/EngineParameters.h"
#include "engine/FilterCascade.h"
#include "engine/MidiInputTally.h"
#include "engine/MidiPrePass.h"
#include "engine/MidiSafetyFilter.h"
#include "engine/RenderWorkerPool.h"
#include "engine/SampleStreamer.h"
#include "engine/StuckNoteReconciler.h"
#include "engine/VelocityCurve.h"
#include "engine/VoiceAllocator.h"
#include "engine/voice/Zone.h"
#include "engine/sources/TimbreEntry.h"
#include "engine/dsp/TavrelReverb.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/HostedPluginSlots.h"
#include "engine/state/HostedReverbLink.h"
#include "engine/state/TimbreAudition.h"
#include "engine/state/NordPanelParameter.h"
#include "engine/state/ToneProfileStore.h"
#include "nord/engine/NordEffectsChain.h"
#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/NordLibraryResolver.h"
#include "organ/TavrelOrganLayer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PianoVisualState; // studio/PianoVisualState.h (written by the engine's MIDI pass)
class MasterProcessor;   // master/ (kept only for the instrument editor's master area)
class ChannelLifecycle;
class LibraryTimbreLoader; // engine/sources/
class PluginOutputReporter; // engine/voice/

// The 14-channel instrument engine ("timbres"): one audio processor that sits in the
// main graph as "internal:timbres" and is the base of the plug-in build's instrument.
//
// Thread contract: construction, destruction, the host-link setters and every
// configuration call run on the message thread. processBlock runs on the audio
// thread and takes none of the engine's own locks.
class TimbresProcessor : public juce::AudioProcessor,
                         public juce::ChangeBroadcaster
{
public:
    static constexpr int numTimbreChannels = tavrel::engine::kNumChannels;
    static constexpr int numInsertSlots = tavrel::engine::kNumInsertSlots;

    // The fifteen callbacks of the pad bridge, installed by the main component in one
    // assignment. The engine only stores them; the stage-keyboard panel and overlay call
    // them on the message thread. Each returns its neutral value while the host closes.
    struct HostCallbacks
    {
        std::function<bool()> padResumable;              // 0
        std::function<bool()> anyPadOn;                  // 1
        std::function<int()> padLevel;                   // 2: 0..127
        std::function<void(int)> setPadLevel;            // 3: 0..127
        std::function<void(bool)> setPadsOn;             // 4
        std::function<juce::String()> padStatusText;     // 5
        std::function<int()> currentPadKey;              // 6: -1 = none
        std::function<int()> scenePadKey;                // 7
        std::function<void(int)> setPadKey;              // 8
        std::function<bool()> padSamplesAvailable;       // 9
        std::function<void()> openPadWindow;             // 10
        std::function<float()> padVolume;                // 11: 0.9 without a pad
        std::function<bool(float)> setPadVolume;         // 12
        std::function<float()> padCutoff;                // 13: 1.0 without a pad
        std::function<bool(float)> setPadCutoff;         // 14: 0..1
    };

    // The three single callbacks.
    using InsertRemovalCallback = std::function<void(int slotIndex, juce::AudioPluginInstance* instance)>;
    // Where a hosted plug-in sits, as the plug-in callbacks receive it.
    enum class HostedPluginLocation { insertSlot = 0, channelInstrument = 1 };
    // The instrument editor's plug-in callback: told before a hosted instance goes,
    // so that its window closes first (index: insert slot or channel).
    using EditorCallback = std::function<void(HostedPluginLocation, int index, juce::AudioPluginInstance* instance)>;
    using PadEditorCallback = std::function<void(int channel, const juce::String& soundName)>;
    using PadPanicCallback = std::function<void()>;

    TimbresProcessor();
    ~TimbresProcessor() override;

    //==============================================================================
    // Host links (message thread; set after construction, before the engine enters
    // the graph, and cleared again when the host detaches it).
    void setHostCallbacks(HostCallbacks callbacks);
    HostCallbacks getHostCallbacks() const;
    void setInsertRemovalCallback(InsertRemovalCallback callback);
    void setPadEditorCallback(PadEditorCallback callback);
    void setPadPanicCallback(PadPanicCallback callback);
    void setEditorCallback(EditorCallback callback);
    PadEditorCallback getPadEditorCallback() const;
    PadPanicCallback getPadPanicCallback() const;

    // The host's shared keyboard state (may be null). The engine's own is always there.
    void setHostPianoVisualState(std::shared_ptr<PianoVisualState> state);
    std::shared_ptr<PianoVisualState> getHostPianoVisualState() const;
    std::shared_ptr<PianoVisualState> getPianoVisualState() const noexcept { return pianoVisualState; }

    // The host's slot-table generation, incremented on every insert change (null = none).
    void setSlotTableGeneration(std::atomic<std::uint64_t>* generation) noexcept;
    std::atomic<std::uint64_t>* getSlotTableGeneration() const noexcept;
    // The host's count of operations in flight (bit 31 = closing); retired plug-ins are
    // freed only while bits 0..30 read 0 (null = none).
    void setHostBusyCount(std::atomic<std::uint32_t>* busyCount) noexcept;
    // The main window's master processor (null = none).
    void setMasterProcessor(MasterProcessor* master) noexcept;
    MasterProcessor* getMasterProcessor() const noexcept;
    // Plug-in hosting context (known-plug-in list, format manager, quarantine migration list).
    void setPluginHostingContext(juce::KnownPluginList* list,
                                 juce::AudioPluginFormatManager* formats,
                                 juce::StringArray* quarantineMigration) noexcept;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    // Channels and parameters

    // One key/velocity zone of a channel's sample set (built by the sample-set loader).
    using Zone = tavrel::voice::Zone;
    using ZoneList = tavrel::voice::ZoneList;

    // The per-channel record.
    struct Channel
    {
        ZoneList zones;                              // the sample set, in build order
        std::array<std::vector<Zone*>, 128> zonesByKey; // per key, in set order (rebuildChannelNoteZones)
        std::array<float, 128> velocityTable {};     // velocity gain table of the sample set
        std::atomic<float> sourceGain { 1.0f };      // level boost set by the sound loaders
        std::atomic<bool> organSource { false };     // velocity leaves the gain alone
        juce::String soundName;   // sound lock
        juce::String libraryName; // sound lock
        std::unique_ptr<juce::AudioPluginInstance> instrumentPlugin; // plug-in lock
        std::unique_ptr<TavrelOrganLayer> organ;
        juce::String instrumentPluginId;
        juce::String instrumentPluginName;
        tavrel::engine::ChannelParameters params;
    };

    // Per-channel MIDI routing (written under the routing lock on the message thread,
    // read without it on the audio thread: each value is one atomic word).
    struct Routing
    {
        juce::String midiDevice;
        std::atomic<int> midiChannel { 0 };
        bool midiChannelUserSet = false;
        std::atomic<int> noteLow { 0 };
        std::atomic<int> noteHigh { 127 };
    };

    const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept;
    const tavrel::engine::GlobalParameters& globalParameters() const noexcept { return globals; }
    // The stage-keyboard panel's host parameters (creation order) and the two callbacks
    // through which the instrument editor applies host changes and panel commands to
    // the open panel; empty until the editor installs them. Message thread.
    using NordPanelParameter = ::NordPanelParameter;
    const std::vector<NordPanelParameter*>& getNordPanelParameters() const noexcept { return nordPanelParameters; }
    void setNordPanelChangeCallback(NordPanelLink::ChangeCallback callback) { nordPanelLink.setChangeCallback(std::move(callback)); }
    void setNordPanelCommandCallback(NordPanelLink::CommandCallback callback) { nordPanelLink.setCommandCallback(std::move(callback)); }
    void sendNordPanelCommand(int command) const { nordPanelLink.sendCommand(command); }
    const Routing& routing(int channel) const noexcept { return routings[(size_t) juce::jlimit(0, 13, channel)]; }
    // Sets a channel's key range (clamped, noteHigh never below noteLow). Message thread.
    void setChannelKeyRange(int channel, int noteLow, int noteHigh);
    // Sets a channel's MIDI channel 0..16 as the user's choice. Message thread.
    void setChannelMidiChannel(int channel, int midiChannel);

    bool isGlobalSustainOn() const noexcept;
    bool isPedalInverted() const noexcept;
    // 0..4: the velcurve choices; 5: the drawn curve. Message thread.
    void setKeyboardResponse(int response);

    //==============================================================================
    // Drawn velocity curve
    static VelocityCurvePoints parseVelocityPoints(const juce::String& text);
    static VelocityCurvePoints normalizeVelocityPoints(const VelocityCurvePoints& points);
    static VelocityCurvePoints defaultVelocityPoints();
    static VelocityTable velocityPointsToTable(const VelocityCurvePoints& points);
    static juce::String formatVelocityPoints(const VelocityCurvePoints& points);
    static void buildVelocityTable(TimbresProcessor& engine, const VelocityCurvePoints& points);
    // Applies one of the eleven keyboard-response presets with the editor's points.
    void applyKeyboardResponsePreset(int presetIndex, const VelocityCurvePoints& editorPoints);
    VelocityCurvePoints getDrawnVelocityCurve() const noexcept { return drawnCurve.points(); }
    const DrawnVelocityCurve& getDrawnCurveTable() const noexcept { return drawnCurve; }
    juce::String userVelocityCurveText; // "velmine", stored only (message thread)

    //==============================================================================
    // MIDI
    void handleMidiControl(const juce::MidiMessage& message, bool pedalInverted) noexcept;
    // Panel MIDI (1..3 bytes): visual states, controller display, then the panel queue.
    void handleNordPanelMidi(const juce::MidiMessage& message);
    static std::uint16_t channelsWithResetControllers(const juce::MidiBuffer& buffer) noexcept;
    void clearHeldNoteTable() noexcept;
    ControllerDisplayState& getControllerDisplay() noexcept { return controllerDisplay; }
    MidiPrePass& getMidiPrePass() noexcept { return prePass; }
    StuckNoteReconciler& getReconciler() noexcept { return reconciler; }
    void setVelocityMonitorEnabled(bool on) noexcept { prePass.velocityMonitorEnabled.store(on); }
    std::uint32_t getVelocityMonitorWord() const noexcept { return prePass.velocityMonitorWord.load(); }
    // Per-channel and all-channels reset requests (any thread).
    void requestAllChannelsReset() noexcept { prePass.allChannelsReset.store(true); }
    // MIDI resynchronisation (set by the render loop after it cleared refused or
    // stuck notes): the next block resets the safety filter, re-sends the captured
    // expression and makes every channel re-send its sustain state. Any thread.
    void requestMidiResync() noexcept { midiResync.store(true); }
    bool isMidiResyncPending() const noexcept { return midiResync.load(); }
    void requestChannelReset(int channel) noexcept;

    //==============================================================================
    // Rendering
    // Renders the 14 channels through the installed renderer (audio thread).
    void renderChannels(juce::AudioBuffer<float>& output);
    // Replaces the channel renderer (message thread; suspends processing around it).
    void setChannelRenderer(std::unique_ptr<ChannelRenderer> renderer);
    ChannelRenderer* getChannelRenderer() const noexcept { return channelRenderer.get(); }
    // Reports hosted plug-ins whose output the render loop silenced as non-finite
    // (takes the render loop's invalid flags). Message thread.
    PluginOutputReporter& getPluginOutputReporter() noexcept { return *outputReporter; }
    VoiceAllocator& getVoiceAllocator() noexcept { return voices; }
    ChannelRenderState& getChannelRenderState(int channel) noexcept { return renderStates[(size_t) juce::jlimit(0, 13, channel)]; }
    void resetChannelMidi(int channel) noexcept;
    float getChannelLevel(int channel) const noexcept;
    float channelGain(int channel, bool anySolo, float gain) const noexcept;
    bool anySoloActive() const noexcept;
    std::uint32_t getInvalidBlockCount() const noexcept { return invalidBlocks.load(); }
    std::uint32_t getPeakGuardCount() const noexcept { return peakGuardBlocks.load(); }
    TavrelReverb& getReverb() noexcept { return reverb; }
    // The channel's stage-keyboard effects chain (read by tests and the editor).
    const NordEffectsChain& getNordEffectsChain(int channel) const noexcept { return nordChains[(size_t) juce::jlimit(0, 13, channel)]; }
    const juce::AudioBuffer<float>& getReverbSendBuffer() const noexcept { return reverbSend; }
    // Which hosted reverb slot replaces the internal reverb (-1 = none).
    int getHostedReverbSlot() const noexcept { return hostedReverbSlot.load(); }

    //==============================================================================
    // Prepare, release and workers
    static int workerPoolSize();
    bool waitRenderIdle();
    bool isPrepared() const noexcept { return prepared.load(); }
    double getEngineSampleRate() const noexcept { return engineSampleRate; }
    int getEngineBlockSize() const noexcept { return engineBlockSize; }
    RenderWorkerPool& getRenderWorkers() noexcept { return workers; }
    SampleStreamer& getSampleStreamer() noexcept { return streamer; }
    const std::array<float, 14>& getChannelGainCache() const noexcept { return channelGainCache; }
    SelfTestMidiInjector& getSelfTest() noexcept { return selfTest; }

    // What prepare sized, for diagnostics and tests (message thread).
    struct PreparedSizes
    {
        int scratchSamples = 0, sourceSamples = 0, reverbSendSamples = 0, instrumentScratchChannels = 0;
        int delaySamples = 0, insertScratchChannels = 0, dspBlockSamples = 0;
    };
    PreparedSizes getPreparedSizes() const;

    //==============================================================================
    // Channel lifecycle and service operations (message thread unless stated)
    void clearChannel(int channel, bool keepRestoreReference, bool keepOrgan, bool keepSoundFont, bool keepNord);
    // SoundFont channels. Message thread: loads `file` at the engine's rate and
    // installs it in the channel with the preset (clamped to the bank); false when
    // the channel, the file or the load is bad (the channel is then untouched).
    // Takes the state lock, suspends processing around the swap.
    bool loadSoundFontIntoChannel(int channel, const juce::File& file, int presetIndex, bool applyDefaults);
    // The "SoundFonts" folder under the data folder (created when missing). Message thread.
    juce::File soundFontFolder() const;
    // Destroys an instance taken out of a slot. Message thread only.
    void retireSoundFont(std::unique_ptr<tavrelsf2::SoundFontInstance> instance);
    // Audio thread (wait-free): the channel's bank or none, and its stored preset.
    tavrelsf2::SoundFontInstance* getSoundFontInstance(int channel) const noexcept { return soundFontSlots.get(channel); }
    int getSoundFontPreset(int channel) const noexcept { return sfPreset[(size_t) juce::jlimit(0, 13, channel)].load(std::memory_order_relaxed); }
    void resetChannelToDefaults(int channel);
    void setChannelMidiInput(int channel, const juce::String& deviceName);
    void collectChannelMidiInputs(); // caller holds the routing lock
    juce::StringArray getDeviceOverrideNames() const;
    juce::Array<int> getDeviceOverrideChannels() const;
    static std::vector<FilterCascade::Coefficients::Ptr> makeCategoryProfile(const juce::String& category, double sampleRate);
    void applyChannelCategoryProfile(int channel);
    // Sets channel 0..13's three-band EQ to its current eqLow, eqMid and eqHigh values
    // without smoothing, at the renderer's next block (a lock-free request). Message thread.
    void setChannelEqImmediate(int channel);
    void setChannelCategory(int channel, const juce::String& category);
    juce::String getChannelCategory(int channel) const;
    const FilterCascade& getCategoryFilters(int channel) const noexcept { return categoryFilters[(size_t) juce::jlimit(0, 13, channel)]; }
    // The strip units the engine owns per channel (audio thread, or with processing
    // suspended): the auto EQ (category stages), the rotary (the channel's DSP
    // block) and the stage-keyboard effects chain.
    ChannelAutoEq& getChannelAutoEq(int channel) noexcept { return categoryFilters[(size_t) juce::jlimit(0, 13, channel)]; }
    ChannelDspBlock& getChannelDsp(int channel) noexcept { return dspBlocks[(size_t) juce::jlimit(0, 13, channel)]; }
    NordEffectsChain& getChannelEffectsChain(int channel) noexcept { return nordChains[(size_t) juce::jlimit(0, 13, channel)]; }
    juce::dsp::Compressor<float>& getChannelCompressor(int channel) noexcept { return compressors[(size_t) juce::jlimit(0, 13, channel)]; }
    // Hands channel 0..13's amp-EQ parameters to its effects chain (audio thread).
    void pushNordAmpEq(int channel) noexcept;
    // Whether the channel's sound goes through the strip's rotary: a loaded sound
    // that is neither a stage-keyboard organ nor an organ of a family with its own
    // rotary (Tonewheel, Worship Hybrid). Audio thread.
    bool channelUsesStripRotary(int channel) const noexcept;
    void panic();
    void applyPendingPluginResets();
    void resetChannelNotes(int channel) noexcept;
    void clearChannelLoadFailure(int index);
    // Sets the channel's load failure: the flag and "Falha ao carregar — " + the
    // sound's name (a sound that has no readable samples or cannot be found).
    void markChannelLoadFailure(int index, const juce::String& soundName);
    void clearChannelProgramFlags(int channel);
    static void resetChannelDsp(ChannelDspBlock& block) noexcept;
    void forgetChannelRestoreReference(int channel);
    // The channel's restore reference texts (timbre, library, plug-in identifier,
    // plug-in state) while it is in force, else none; and putting such texts back in
    // force after a clear that emptied them. Message thread; take the sound lock.
    juce::StringArray getChannelRestoreReference(int channel) const;
    void keepChannelRestoreReference(int channel, const juce::StringArray& texts);
    // A saved library sound by name (and library) for the channel: loaded now when the
    // timbre list knows it, parked until the list arrives, or the channel is emptied
    // and remembers the name (engine/sources/SoundReloads). Message thread.
    void scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib);
    void resetRuntimeMarkers() noexcept;
    // Sends the captured MIDI volume and expression of the channel's MIDI channel to
    // its organ (1.0 each when nothing was captured).
    void applyOrganMidiVolume(int channel);
    // Puts the internal organ on a channel (the organ loader of the sound sources
    // builds on this): the channel wants an organ from the next prepare on.
    void setChannelWantsOrgan(int channel, bool wants);
    void rebuildChannelNoteZones(Channel& channel);
    Channel* getChannel(int channel) noexcept;
    juce::AudioPluginInstance* getChannelProcessor(int channel) const noexcept;
    juce::String getChannelSoundName(int channel) const;
    juce::String getChannelSoundPath(int channel) const;
    void setChannelSoundName(int channel, const juce::String& name, const juce::String& library);
    bool hasNordLayerBound(int channel) const noexcept;
    bool isChannelOrgan(int channel) const noexcept;
    bool isNordLayerChannel(int channel) const noexcept;
    bool isNordSessionChannel(int channel) const noexcept;
    bool hasAnyPluginPending() const;
    bool isBusyLoading() const;
    bool takeCaptureFailedFlag();
    std::uint32_t getSoundMask() const noexcept { return soundMask.load(); }
    void setChannelHoldsSound(int channel, bool holds) noexcept;
    std::uint32_t getChannelClearCount(int channel) const noexcept;
    int getChannelColour(int channel) const noexcept;

    // Insert slots 0..57 (0 and 1 master inserts, then 2 + 4 x channel + k).
    struct InsertSlot
    {
        std::atomic<juce::AudioPluginInstance*> instance { nullptr };
        std::atomic<bool> prepared { false };
        std::atomic<bool> bypass { false };
        std::atomic<bool> resetRequest { false };
        std::atomic<bool> loadInFlight { false };
        std::atomic<bool> awaitingRestore { false };
        std::atomic<int> route { -1 };
        std::unique_ptr<juce::AudioPluginInstance> owned;
        struct Acquisition
        {
            std::atomic<juce::AudioPluginInstance*> instance { nullptr };
            std::atomic<int> references { 0 };
            std::atomic<bool> inUse { false };
        };
        struct Retired
        {
            std::unique_ptr<juce::AudioPluginInstance> instance;
            Acquisition* acquisition = nullptr;
            bool wasPrepared = false;
        };
        std::array<Acquisition, 8> acquisitions;
        // The entry readers may pin, and the entry of the current instance.
        std::atomic<Acquisition*> published { nullptr };
        std::atomic<Acquisition*> current { nullptr };
        std::array<Retired, 8> retired;
        juce::String identifier;
    };
    InsertSlot* getInsertSlot(int slot) noexcept;
    // Places a plug-in instance in an insert slot (message thread; suspends
    // processing). Full hosting of insert slots comes with the plug-in slot work.
    void setInsertPlugin(int slot, std::unique_ptr<juce::AudioPluginInstance> instance);
    void setInsertSlotState(int slot, int route);
    bool retirePluginInstance(int slot, std::unique_ptr<juce::AudioPluginInstance> instance,
                              InsertSlot::Acquisition* acquisition, bool wasPrepared);
    juce::AudioProcessorParameter* findHostedPluginParameter(int slot, const juce::String& text) const;
    bool hasOrganOrPluginContent() const;
    // Deferred load completions and the callback deferral.
    void setDeferredSlotCompletion(bool isInstrument, int index, std::function<void()> completion);
    void beginCallbackDeferral() noexcept { callbackDeferral.fetch_add(1); }
    void endCallbackDeferral();
    static void releaseCallbackOnMessageThread(std::function<void()>& holder);
    // Library and loads.
    // Library timbres (engine/sources/LibraryTimbreLoader does the work). Message thread.
    using TimbreEntry = ::TimbreEntry;
    void startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults);
    LibraryTimbreLoader& getTimbreLoader();
    void setLibraryRoot(const juce::File& folder);
    juce::File getLibraryRoot() const;
    void requestSoundListRescan(bool useSavedIndex);
    // The installed library timbres, replaced as a whole (forwards to SoundReloads).
    // Message thread.
    void installTimbreList(std::vector<TimbreEntry> list);
    // The completion of a timbre-list scan on the message thread: ignored when the
    // engine is gone or a newer scan is running; without a list the parked sounds
    // are resolved against the list already known, with one it is installed.
    static void onTimbreListScanned(juce::WeakReference<TimbresProcessor> engine, std::uint32_t generation,
                                    std::optional<std::vector<TimbreEntry>> list);
    // A background scan of the list of available sounds: the engine (weak), the
    // generation it answers, the pool's cancel flag and the use-saved-index flag.
    struct SoundListScanRequest
    {
        juce::WeakReference<TimbresProcessor> engine;
        std::uint32_t generation = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        bool useSavedIndex = true;
    };
    // Adds the scan job to the library pool; false when adding it threw.
    bool queueSoundListScan(SoundListScanRequest request);
    bool isSoundListScanned() const noexcept { return soundListScanned.load(); }
    void releaseTimbreWorkerRef(int channel);
    std::shared_ptr<std::atomic<int>> getLibraryLoadsInFlight() const noexcept { return libraryLoadsInFlight; }
    juce::ThreadPool& getLibraryPool() noexcept { return libraryPool; }
    std::shared_ptr<std::atomic<bool>> getLibraryCancelFlag() const noexcept { return poolCancelFlag; }
    // Test seam for the list scan: the job body run on the library pool. It gets the
    // cancel flag and returns whether it produced a list.
    using SoundListScanner = std::function<bool(const std::atomic<bool>& cancelled, bool useSavedIndex)>;
    void setSoundListScannerForTesting(SoundListScanner scanner);
    // The same seam for a scan that hands back a list (or none). Any thread.
    using SoundListLister = std::function<std::optional<std::vector<TimbreEntry>>(const std::atomic<bool>& cancelled, bool useSavedIndex)>;
    void setSoundListListerForTesting(SoundListLister lister);
    std::uint32_t getSoundListGeneration() const noexcept { return soundListGeneration.load(); }

    // The timbre preview: jobs render previews off the audio thread
    // (TimbreAudition), the block mixes the running one into the output.
    using AuditionState = TimbreAudition::State;
    // Stops the preview at once (generation, stop and cancel flags, idle). Any thread.
    void cancelTimbrePreview() noexcept;
    const AuditionState& getAuditionState() const noexcept { return audition.state(); }
    // Posts a preview job; the newest post wins. Message thread.
    void postTimbrePreview(TimbreAudition::Job job) { audition.post(std::move(job)); }
    TimbreAudition& getTimbreAudition() noexcept { return audition; }
    // The timbre preview player: mixes the state's running preview into `buffer`
    // with its fades. Audio thread; skips the block when the loader holds the lock.
    static void processFadeRequest(AuditionState& state, juce::AudioBuffer<float>& buffer, double outputRate) noexcept;
    //==============================================================================
    // Saved state, tone profiles and hosted plug-in slots (message thread). The
    // duties live in engine/state/; these forward to them.
    ToneProfileStore& getToneProfiles() noexcept { return toneProfiles; }
    EngineStateKeeper& getStateKeeper() noexcept { return stateKeeper; }
    HostedPluginSlots& getHostedPluginSlots() noexcept { return hostedSlots; }
    // Captures channel 0..13's current tone under its sound's key (state lock, sound lock).
    void captureChannelTone(int channel);
    // The channel's tone snapshot from its parameters and current revision.
    ToneValues captureToneProfile(int channel) const;
    bool findStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, ToneValues& values);
    // Applies the sound's stored tone profile to channel 0..13's parameters when one
    // exists with a revision of at least `minimumRevision` (restore counter raised
    // meanwhile); whether one was applied. Message thread; takes the sound lock.
    bool applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, int minimumRevision);
    bool loadInsertPluginAsync(int slot, const juce::PluginDescription& description, const juce::MemoryBlock& state,
                               HostedPluginSlots::Completion completion, bool fromRestore);
    void clearInsertSlot(int slot);
    bool loadInstrumentPluginAsync(int channel, const juce::PluginDescription& description, bool userLoad,
                                   const juce::MemoryBlock& state, HostedPluginSlots::Completion completion);
    void clearChannelInstrumentPlugin(int channel);
    bool isPluginBlocked(const juce::PluginDescription& description) const;
    void releaseRetiredPlugins();
    // Any thread, wait-free: the slot's instance pinned (null when empty), and its unpin.
    juce::AudioPluginInstance* acquireInsertPlugin(int slot) noexcept;
    void releaseInsertPlugin(int slot, juce::AudioPluginInstance* instance) noexcept;
    // No pin held and the host has no operation in flight.
    bool areHostedPluginsIdle() const noexcept;
    // Removals that happen only while the generation is still current.
    bool clearInsertSlotIfCurrent(int slot, std::uint64_t generation);
    bool clearChannelInstrumentIfCurrent(int channel, std::uint64_t generation);

    // Calls the insert-removal callback before an instance leaves its slot.
    void notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance);
    // Tells the registered plug-in callbacks that `plugin` is about to leave its place
    // (the insert-removal callback only for insert slots, then the editor callback).
    // Message thread only; elsewhere, or without a plug-in, nothing is called. It
    // does not free the plug-in. Takes the callback lock to copy the callbacks.
    void retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin);
    // Re-decides which master slot (route "send") replaces the internal reverb.
    void refreshHostedReverbSlot();
    int getRestoreCounter() const noexcept { return restoreCounter.load(); }
    // The hosted reverb link (engine/state/HostedReverbLink). Message thread.
    HostedReverbLink& getReverbLink() noexcept { return reverbLink; }
    void findBigSkyInsertSlot(int changedSlot) { reverbLink.findBigSkyInsertSlot(changedSlot); }
    void notifyReverbSlotChanged(int slot) { reverbLink.notifyReverbSlotChanged(slot); }
    bool isBigSkySlot(int slot) const { return reverbLink.isBigSkySlot(slot); }
    int getBigSkyEffectType() const { return reverbLink.getBigSkyEffectType(); }
    void setReverbPreset(int preset) { reverbLink.setReverbPreset(preset); }
    void setBigSkyParameter(const juce::String& suffix, float value) { reverbLink.setBigSkyParameter(suffix, value); }

private:
    friend class ChannelLifecycle;
    friend class LibraryTimbreLoader;
    friend class EngineStateWriter;
    friend class EngineStateReader;
    friend class HostedPluginSlots;
    friend class HostedReverbLink;

    void processBlockBody(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void resetAllChannelRenderState() noexcept;
    void prepareBody(double sampleRate, int blockSize);
    void prepareHostedPlugins();
    bool insidePluginHost() const noexcept;
    int readReverbPreset() const noexcept;
    float readReverbReturn() const noexcept;

private:
    mutable std::mutex callbackLock;
    HostCallbacks hostCallbacks;
    InsertRemovalCallback insertRemovalCallback;
    PadEditorCallback padEditorCallback;
    PadPanicCallback padPanicCallback;
    EditorCallback editorCallback;

    std::shared_ptr<PianoVisualState> pianoVisualState;
    std::shared_ptr<PianoVisualState> hostPianoVisualState;
    std::atomic<std::atomic<std::uint64_t>*> slotTableGeneration { nullptr };
    std::atomic<std::atomic<std::uint32_t>*> hostBusyCount { nullptr };
    std::atomic<MasterProcessor*> masterProcessor { nullptr };
    juce::KnownPluginList* knownPluginList = nullptr;
    juce::AudioPluginFormatManager* pluginFormatManager = nullptr;
    juce::StringArray* quarantineMigrationList = nullptr;

    // Construction order follows the engine's ownership list.
    TimbreAudition audition;

    mutable std::mutex routingLock;
    std::array<Routing, 14> routings;
    juce::StringArray deviceOverrideNames;
    juce::Array<int> deviceOverrideChannels;

    SelfTestMidiInjector selfTest;

    std::array<Channel, 14> channels;
    tavrelsf2::SoundFontSlots soundFontSlots; // destroyed with the engine (message thread)
    std::array<std::atomic<int>, 14> sfPreset {};
    VoiceAllocator voices;
    SampleStreamer streamer;

    double engineSampleRate = 44100.0;
    std::array<int, 14> channelColour {};
    StuckNoteReconciler reconciler { MidiInputTally::processWide() };

    std::array<ChannelRenderState, 14> renderStates;
    std::array<std::atomic<bool>, 14> heldNoteFlags {};
    // Held-note table: per channel, per MIDI channel, per note (records of the render loop).
    std::array<std::array<std::array<std::uint8_t, 128>, 16>, 14> heldNoteTable {};
    std::uint32_t heldNoteTableCounters = 0;

    MidiSafetyFilter safetyFilter;
    RenderWorkerPool workers;

    juce::AudioBuffer<float> reverbSend, reverbScratch;
    TavrelReverb reverb;
    std::array<juce::AudioBuffer<float>, 14> scratchA, scratchB, sourceBuffers;
    std::array<juce::dsp::Compressor<float>, 14> compressors;
    std::array<ChannelAutoEq, 14> categoryFilters;
    std::array<NordEffectsChain, 14> nordChains;
    std::array<NordLayerFxState, 14> nordFx;
    std::array<ChannelDspBlock, 14> dspBlocks;
    juce::AudioBuffer<float> instrumentScratch, insertScratch;
    juce::MidiBuffer emptyInsertMidi, thirdMidi;

    // Lock order where several are held: state lock, sound lock (taken and released
    // inside), processing suspension with the framework's processing lock, plug-in
    // lock. The routing lock is taken alone or inside the state lock. The audio
    // thread takes none of them.
    std::mutex toneProfileLock;
    std::atomic<int> restoreCounter { 0 };
    std::mutex stateLock;
    mutable std::mutex soundLock;
    mutable std::mutex pluginLock;
    std::atomic<std::uint32_t> soundMask { 0 };
    bool captureFailed = false;

    // Per-channel source bookkeeping (sound lock for the texts).
    std::array<juce::String, 14> categoryText, nordPath, soundFontPath;
    std::array<bool, 14> organWanted {}, organFlag {}, soundFontEnabled {}, nordEnabled {};
    std::array<std::atomic<bool>, 14> nordDrawbarFlag {};
    std::array<float, 14> categoryGain {};
    std::array<std::atomic<std::uint32_t>, 14> clearCount {};
    std::array<std::atomic<bool>, 14> loadFailed {};
    std::array<juce::String, 14> loadFailureText;
    std::array<bool, 14> restoredSource {};
    std::array<juce::StringArray, 14> restoreReference;
    std::array<bool, 14> pendingLibrarySound {};
    std::array<bool, 14> instrumentLoadInFlight {};

    std::shared_ptr<NordLibraryResolver> nordResolver = std::make_shared<NordLibraryResolver>();

    MidiPrePass prePass { reconciler, safetyFilter };
    ControllerDisplayState controllerDisplay;
    int engineBlockSize = 512;
    std::atomic<bool> prepared { false };
    std::array<float, 14> channelGainCache {};
    std::atomic<std::uint32_t> invalidBlocks { 0 };
    std::atomic<bool> midiResync { false };
    std::atomic<std::uint32_t> peakGuardBlocks { 0 };
    bool sustainMirror = false;
    bool lastGlobalSustain = false;
    std::uint32_t voiceStartBaseline = 0;

    std::array<InsertSlot, 58> insertSlots;
    std::array<std::atomic<bool>, 14> instrumentResetRequest {};
    std::array<bool, 14> instrumentPrepared {};
    std::atomic<int> callbackDeferral { 0 };
    std::atomic<int> hostedReverbSlot { -1 };
    std::mutex slotCallbackLock;
    std::array<std::function<void()>, 58> deferredSlotCompletions;
    std::array<std::function<void()>, 14> deferredChannelCompletions;
    struct LoadGuard
    {
        std::mutex lock;
        std::uint64_t generation = 0;
    };
    std::array<LoadGuard, 72> loadGuards;

    ToneProfileStore toneProfiles;
    EngineStateKeeper stateKeeper;
    HostedPluginSlots hostedSlots { *this };
    HostedReverbLink reverbLink { *this };
    NordPanelLink nordPanelLink;
    std::vector<NordPanelParameter*> nordPanelParameters; // owned by the base once registered

    mutable std::mutex libraryLock;
    juce::File libraryRoot;
    std::atomic<bool> soundListScanned { false };
    std::atomic<std::uint32_t> soundListGeneration { 0 };
    std::array<std::shared_ptr<std::atomic<bool>>, 14> libraryLoadTokens;
    std::shared_ptr<std::atomic<int>> libraryLoadsInFlight = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> poolCancelFlag = std::make_shared<std::atomic<bool>>(false);
    SoundListLister soundListScanner;
    juce::ThreadPool libraryPool { 2 }; // "TavrelDAW library" (the framework names its threads "Pool")
    std::unique_ptr<LibraryTimbreLoader> timbreLoader; // destroyed before the pool it posts to

    tavrel::engine::GlobalParameters globals;
    DrawnVelocityCurve drawnCurve;
    juce::LinearSmoothedValue<float> reverbReturnSmoother, reverbSwitchSmoother;

    std::unique_ptr<ChannelRenderer> channelRenderer;
    std::unique_ptr<ChannelLifecycle> lifecycle;
    std::unique_ptr<PluginOutputReporter> outputReporter; // before the renderer it reads goes

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbresProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbresProcessor)
};
