#pragma once

#include "engine/AudioSelfTest.h"
#include "engine/ChannelDspBlock.h"
#include "engine/ChannelRecord.h"
#include "engine/InternalChangeScope.h"
#include "engine/ClearChannelOptions.h"
#include "engine/voice/ChannelAutoEq.h"
#include "engine/ChannelRenderState.h"
#include "engine/sf2/SoundFontSlots.h"
#include "engine/ChannelRenderer.h"
#include "engine/ChannelRouting.h"
#include "engine/ControllerDisplayState.h"
#include "engine/EditorFactory.h"
#include "engine/EngineHost.h"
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
#include "engine/voice/ChannelStripBank.h"
#include "engine/voice/Zone.h"
#include "engine/sources/ChannelSources.h"
#include "engine/sources/LibraryTimbreLoaderEngine.h"
#include "engine/sources/SoundListScan.h"
#include "engine/sources/NordLibraryRegistration.h"
#include "engine/sources/TimbreEntry.h"
#include "engine/dsp/TavrelReverb.h"
#include "engine/state/EngineStateAccess.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/HostedPluginSlots.h"
#include "engine/state/HostedReverbLink.h"
#include "engine/state/TimbreAudition.h"
#include "engine/state/NordPanelParameter.h"
#include "engine/state/ToneProfileStore.h"
#include "engine/stageorgan/StageOrganBank.h"
#include "nord/engine/NordEffectsChain.h"
#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "engine/sources/NordLayerChannels.h"
#include "engine/session/NordLayerBinder.h"
#include "engine/session/NordSession.h"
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
class NordSoundFileLoader; // engine/sources/
class NordFirmwareWavesReader; // engine/session/
class NordSessionState;        // engine/session/
class PluginOutputReporter; // engine/voice/

// The 14-channel instrument engine ("timbres"): one audio processor that sits in the
// main graph as "internal:timbres" and is the base of the plug-in build's instrument.
//
// Its collaborators reach it through narrow interfaces (LibraryTimbreLoaderEngine
// with SoundReloadsEngine, HostedPluginSlotsEngine, HostedReverbLinkEngine,
// EngineStateAccess) whose operations are the engine's own methods below. The
// engine's own audio-thread paths call its non-virtual members directly; only the
// collaborators' message-thread calls go through the interfaces. The plug-in
// build's instrument derives from it and overrides a few framework operations.
//
// Thread contract: construction, destruction, the host link and every
// configuration call run on the message thread. processBlock runs on the audio
// thread and takes none of the engine's own locks.
class TimbresProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               public LibraryTimbreLoaderEngine,
                               public HostedPluginSlotsEngine,
                               public HostedReverbLinkEngine,
                               public EngineStateAccess
{
public:
    static constexpr int numTimbreChannels = tavrel::engine::kNumChannels;
    static constexpr int numInsertSlots = tavrel::engine::kNumInsertSlots;

    // Where a hosted plug-in sits, as the plug-in callbacks receive it
    // (engine/state/HostedPluginLocation.h).
    using HostedPluginLocation = ::HostedPluginLocation;
    // The instrument editor's plug-in callback: told before a hosted instance goes,
    // so that its window closes first (index: insert slot or channel).
    using EditorCallback = std::function<void(HostedPluginLocation, int index, juce::AudioPluginInstance* instance)>;

    // The tally of what the host's MIDI input received, which the stuck-note
    // repair compares with; without one the engine keeps its own (which nothing
    // records into). Each engine reads only the tally it was given.
    explicit TimbresProcessor(std::shared_ptr<const MidiInputTally> midiInputTally = nullptr);
    ~TimbresProcessor() override;

    //==============================================================================
    // Host link (message thread; set after construction, before the engine enters
    // the graph, and again when the host detaches it). setHost reads the host's shared objects (engine/EngineHost.h) and
    // keeps the host under the callback lock; setting it again re-reads them. When
    // the hosting context's format manager changes, loads started against the old
    // one are dropped when they complete. Null: the neutral EngineHost.
    void setHost(std::shared_ptr<EngineHost> host);
    // The host (never null). Call it outside the engine's locks.
    std::shared_ptr<EngineHost> getHost() const;
    // The instrument editor's plug-in callback (an empty callback removes it).
    void setEditorCallback(EditorCallback callback);

    // The host's shared keyboard state (may be null). The engine's own is always there.
    std::shared_ptr<PianoVisualState> getHostPianoVisualState() const;
    std::shared_ptr<PianoVisualState> getPianoVisualState() const noexcept { return pianoVisualState; }
    // The host's slot-table generation and master processor as last read (null = none).
    std::atomic<std::uint64_t>* getSlotTableGeneration() const noexcept override;
    MasterProcessor* getMasterProcessor() const noexcept;
    // The tally the stuck-note repair reads.
    const MidiInputTally& getMidiInputTally() const noexcept { return *midiInputTally; }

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
    // A new instrument editor from the maker the editor library registered (engine/EditorFactory.h).
    juce::AudioProcessorEditor* createEditor() override { return tavrel::engine::makeEditor(*this); }
    bool hasEditor() const override { return tavrel::engine::editorMaker() != nullptr; }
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

    // The per-channel record (engine/ChannelRecord.h).
    using Channel = ::ChannelRecord;

    // Per-channel MIDI routing (engine/ChannelRouting: written under the routing
    // lock on the message thread, read without it on the audio thread).
    using Routing = ChannelRouting::Routing;

    const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept override;
    const tavrel::engine::GlobalParameters& globalParameters() const noexcept override { return globals; }
    // The stage-keyboard panel's host parameters (creation order) and the two callbacks
    // through which the instrument editor applies host changes and panel commands to
    // the open panel; empty until the editor installs them. Message thread.
    using NordPanelParameter = ::NordPanelParameter;
    const std::vector<NordPanelParameter*>& getNordPanelParameters() const noexcept { return nordPanelParameters; }
    void setNordPanelChangeCallback(NordPanelLink::ChangeCallback callback) { nordPanelLink.setChangeCallback(std::move(callback)); }
    void setNordPanelCommandCallback(NordPanelLink::CommandCallback callback) { nordPanelLink.setCommandCallback(std::move(callback)); }
    void sendNordPanelCommand(int command) const { nordPanelLink.sendCommand(command); }
    const NordPanelLink& getNordPanelLink() const noexcept { return nordPanelLink; }
    const Routing& routing(int channel) const noexcept { return channelRouting.routing(channel); }
    ChannelRouting& getChannelRouting() noexcept { return channelRouting; }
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
    // Installs `points` as the drawn curve (buildVelocityTable on this engine). Message thread.
    void installDrawnVelocityCurve(const VelocityCurvePoints& points) override { buildVelocityTable(*this, points); }
    // Applies one of the eleven keyboard-response presets with the editor's points.
    void applyKeyboardResponsePreset(int presetIndex, const VelocityCurvePoints& editorPoints);
    VelocityCurvePoints getDrawnVelocityCurve() const noexcept override { return drawnCurve.points(); }
    const DrawnVelocityCurve& getDrawnCurveTable() const noexcept { return drawnCurve; }
    juce::String userVelocityCurveText; // "velmine", stored only (message thread)
    juce::String getUserVelocityCurveText() const override { return userVelocityCurveText; }
    void setUserVelocityCurveText(const juce::String& text) override { userVelocityCurveText = text; }

    //==============================================================================
    // MIDI
    // Pitch bend, CC1, CC64 and CC121 (resets the three) into the controller
    // display and the stage-keyboard session's bend, wheel and sustain.
    void handleMidiControl(const juce::MidiMessage& message, bool pedalInverted) noexcept;
    // Panel MIDI (1..3 bytes, others ignored): visual states, controller display
    // and session state, then the panel queue (a full queue drops the message).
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
    // Renders the 14 channels through the installed renderer with the block's
    // render context. Audio thread, from processBlock only: outside a block the
    // context holds no MIDI and the call renders nothing.
    void renderChannels(juce::AudioBuffer<float>& output);
    // Replaces the channel renderer (message thread; suspends processing around it).
    void setChannelRenderer(std::unique_ptr<ChannelRenderer> renderer);
    ChannelRenderer* getChannelRenderer() const noexcept override { return channelRenderer.get(); }
    // Reports hosted plug-ins whose output the render loop silenced as non-finite
    // (takes the render loop's invalid flags). Message thread.
    PluginOutputReporter& getPluginOutputReporter() noexcept { return *outputReporter; }
    VoiceAllocator& getVoiceAllocator() noexcept override { return voices; }
    ChannelRenderState& getChannelRenderState(int channel) noexcept override { return stripBank.renderState(channel); }
    ChannelStripBank& getChannelStripBank() noexcept override { return stripBank; }
    void resetChannelMidi(int channel) noexcept;
    float getChannelLevel(int channel) const noexcept;
    float channelGain(int channel, bool anySolo, float gain) const noexcept;
    bool anySoloActive() const noexcept;
    std::uint32_t getInvalidBlockCount() const noexcept { return invalidBlocks.load(); }
    std::uint32_t getPeakGuardCount() const noexcept { return peakGuardBlocks.load(); }
    TavrelReverb& getReverb() noexcept override { return reverb; }
    // The channel's stage-keyboard effects chain (read by tests and the editor).
    const NordEffectsChain& getNordEffectsChain(int channel) const noexcept { return stripBank.effectsChain(channel); }
    const juce::AudioBuffer<float>& getReverbSendBuffer() const noexcept { return reverbSend; }
    // Which hosted reverb slot replaces the internal reverb (-1 = none).
    int getHostedReverbSlot() const noexcept override { return hostedSlots.getHostedReverbSlot(); }

    //==============================================================================
    // Prepare, release and workers
    static int workerPoolSize();
    bool waitRenderIdle();
    bool isPrepared() const noexcept override { return prepared.load(); }
    double getEngineSampleRate() const noexcept override { return engineSampleRate; }
    int getEngineBlockSize() const noexcept override { return engineBlockSize; }
    RenderWorkerPool& getRenderWorkers() noexcept { return workers; }
    SampleStreamer& getSampleStreamer() noexcept override { return streamer; }
    const std::array<float, numTimbreChannels>& getChannelGainCache() const noexcept { return stripBank.channelGains(); }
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
    void clearChannel(int channel, ClearChannelOptions options = {}) override;
    // SoundFont channels. Message thread: loads `file` at the engine's rate and
    // installs it in the channel with the preset (clamped to the bank); false when
    // the channel, the file or the load is bad (the channel is then untouched).
    // Takes the state lock, suspends processing around the swap.
    bool loadSoundFontIntoChannel(int channel, const juce::File& file, int presetIndex, bool applyDefaults) override;
    // The "SoundFonts" folder under the data folder (created when missing). Message thread.
    juce::File soundFontFolder() const override;
    // Destroys an instance taken out of a slot. Message thread only.
    void retireSoundFont(std::unique_ptr<tavrelsf2::SoundFontInstance> instance) override;
    // Audio thread (wait-free): the channel's bank or none, and its stored preset.
    tavrelsf2::SoundFontInstance* getSoundFontInstance(int channel) const noexcept { return soundFontSlots.get(channel); }
    int getSoundFontPreset(int channel) const noexcept override { return sources[(size_t) juce::jlimit(0, numTimbreChannels - 1, channel)].sfPreset.load(std::memory_order_relaxed); }
    // The preset names of the channel's bank in its sorted order (none without a
    // SoundFont), and choosing one: the render path plays preset `index` from its
    // next block (notes still held are released), the channel takes the preset's
    // name, and the engine sends a change message. False for a bad channel, a
    // channel without a SoundFont or an index outside the bank. Message thread.
    juce::StringArray getSoundFontPresetNames(int channel) const;
    bool setSoundFontPreset(int channel, int index);
    void resetChannelToDefaults(int channel) override;
    void setChannelMidiInput(int channel, const juce::String& deviceName);
    void collectChannelMidiInputs() override; // caller holds the routing lock
    juce::StringArray getDeviceOverrideNames() const;
    juce::Array<int> getDeviceOverrideChannels() const;
    static std::vector<FilterCascade::Coefficients::Ptr> makeCategoryProfile(const juce::String& category, double sampleRate);
    void applyChannelCategoryProfile(int channel) override;
    // Sets channel 0..13's three-band EQ to its current eqLow, eqMid and eqHigh values
    // without smoothing, at the renderer's next block (a lock-free request). Message thread.
    void setChannelEqImmediate(int channel) override;
    void setChannelCategory(int channel, const juce::String& category);
    juce::String getChannelCategory(int channel) const;
    const FilterCascade& getCategoryFilters(int channel) const noexcept { return stripBank.autoEq(channel); }
    // The strip units of each channel, held by the strip bank (audio thread, or with
    // processing suspended): the auto EQ (category stages), the rotary (the
    // channel's DSP block), the stage-keyboard effects chain and the compressor.
    ChannelAutoEq& getChannelAutoEq(int channel) noexcept { return stripBank.autoEq(channel); }
    ChannelDspBlock& getChannelDsp(int channel) noexcept override { return stripBank.dsp(channel); }
    NordEffectsChain& getChannelEffectsChain(int channel) noexcept override { return stripBank.effectsChain(channel); }
    juce::dsp::Compressor<float>& getChannelCompressor(int channel) noexcept { return stripBank.compressor(channel); }
    // Hands channel 0..13's amp-EQ parameters to its effects chain (audio thread).
    void pushNordAmpEq(int channel) noexcept;
    // Whether the channel's sound goes through the strip's rotary: a loaded sound
    // that is neither a stage-keyboard organ nor an organ of a family with its own
    // rotary (Tonewheel, Worship Hybrid). Audio thread.
    bool channelUsesStripRotary(int channel) const noexcept;
    void panic();
    void applyPendingPluginResets();
    void resetChannelNotes(int channel) noexcept override;
    void clearChannelLoadFailure(int index) override;
    // Sets the channel's load failure: the flag and "Falha ao carregar — " + the
    // sound's name (a sound that has no readable samples or cannot be found).
    void markChannelLoadFailure(int index, const juce::String& soundName) override;
    void clearChannelProgramFlags(int channel);
    // Channel 0..13's stage-keyboard effects go (NordSession::clearChannelFxState).
    void clearChannelFxState(int channel) override { session.clearChannelFxState(channel); }
    static void resetChannelDsp(ChannelDspBlock& block) noexcept { tavrel::engine::resetChannelDsp(block); }
    void forgetChannelRestoreReference(int channel) override;
    // The channel's restore reference texts (timbre, library, plug-in identifier,
    // plug-in state) while it is in force, else none; and putting such texts back in
    // force after a clear that emptied them. Message thread; take the sound lock.
    juce::StringArray getChannelRestoreReference(int channel) const override;
    void keepChannelRestoreReference(int channel, const juce::StringArray& texts) override;
    // A saved library sound by name (and library) for the channel: loaded now when the
    // timbre list knows it, parked until the list arrives, or the channel is emptied
    // and remembers the name (engine/sources/SoundReloads). Message thread.
    void scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib) override;
    void resetRuntimeMarkers() noexcept;
    // Sends the captured MIDI volume and expression of the channel's MIDI channel to
    // its organ (1.0 each when nothing was captured).
    void applyOrganMidiVolume(int channel) override;
    // Puts the internal organ on a channel (the organ loader of the sound sources
    // builds on this): the channel wants an organ from the next prepare on.
    void setChannelWantsOrgan(int channel, bool wants);
    // Puts the organ of `family` (0..3) on channel 0..13, with its saved state
    // (bytes of a TavrelOrganLayerState, or none) or else a reset organ of that
    // family; with applyDefaults the channel's controls start fresh for it. Before
    // the engine is prepared, the setup waits for prepare. False for a bad channel
    // or family, or when the organ cannot be made or prepared (the channel is then
    // left empty and marked as failed). Message thread; takes the state lock and
    // suspends processing (engine/sources/OrganChannelLoader).
    bool loadOrganIntoChannel(int channel, int family, const juce::MemoryBlock* savedState, bool applyDefaults);
    // Channel 0..13's organ, made on first use; none for a bad channel or when it
    // cannot be allocated. Message thread.
    TavrelOrganLayer* getOrCreateOrganLayer(int channel);
    // With processing suspended: prepares the channel's organ for the engine's rate
    // and a block of `block` when it is not already, then applies a waiting load.
    // False when the organ cannot be prepared or set to its family.
    bool setUpChannelOrgan(int channel, int block);
    void writeOrganChannelState(int channel, juce::XmlElement& layer) override;
    bool restoreOrganChannel(int channel, const juce::XmlElement& layer) override;
    void writeNordLayerKeys(int channel, juce::XmlElement& layer) override;
    bool readNordLayerKeys(int channel, const juce::XmlElement& layer) override;
    NordSessionState& savedNordSession() override { return session.savedState(); }
    void rebuildChannelNoteZones(Channel& channel) override;
    Channel* getChannel(int channel) noexcept override;
    juce::AudioPluginInstance* getChannelProcessor(int channel) const noexcept override;
    juce::String getChannelSoundName(int channel) const override;
    juce::String getChannelSoundPath(int channel) const;
    void setChannelSoundName(int channel, const juce::String& name, const juce::String& library);
    bool hasNordLayerBound(int channel) const noexcept override;
    bool isChannelOrgan(int channel) const noexcept override;
    // The organ family (0..3) the channel's organ was given; 0 for a bad channel.
    // Message thread.
    int getChannelOrganFamily(int channel) const noexcept;
    bool hasAnyPluginPending() const;
    bool isBusyLoading() const;
    bool takeCaptureFailedFlag();
    std::uint32_t getSoundMask() const noexcept { return sources.soundMask(); }
    void setChannelHoldsSound(int channel, bool holds) noexcept override;
    std::uint32_t getChannelClearCount(int channel) const noexcept;
    int getChannelColour(int channel) const noexcept override;
    void setChannelColour(int channel, int colour) noexcept override;
    // The channels' source records with the sound lock and the sound mask.
    ChannelSourceTable& channelSources() noexcept override { return sources; }
    const ChannelSourceTable& channelSources() const noexcept { return sources; }

    // What the channel lifecycle, the library loader and the state reader and writer
    // reach besides the duty records. Message thread; the locks in the order above.
    std::mutex& getStateLock() noexcept override { return stateLock; }
    std::mutex& getRoutingLock() const noexcept override { return channelRouting.lock(); }
    // Channel 0..13's routing to change (clamped); the caller holds the routing lock.
    Routing& routing(int channel) noexcept override { return channelRouting.routing(channel); }
    tavrelsf2::SoundFontSlots& getSoundFontSlots() noexcept override { return soundFontSlots; }
    juce::AudioBuffer<float>& getReverbSendBuffer() noexcept { return reverbSend; }
    // Channel 0..13's request to reset its instrument plug-in at the next housekeeping pass.
    std::atomic<bool>& getInstrumentResetRequest(int channel) noexcept { return hostedSlots.instrumentResetRequests()[(size_t) juce::jlimit(0, numTimbreChannels - 1, channel)]; }
    // Whether an instrument plug-in load is in flight for channel 0..13 (caller holds the sound lock).
    bool isInstrumentLoadInFlight(int channel) const noexcept override { return hostedSlots.isInstrumentLoadInFlight(juce::jlimit(0, numTimbreChannels - 1, channel)); }
    void setInstrumentLoadInFlight(int channel, bool inFlight) noexcept override { hostedSlots.setInstrumentLoadInFlight(juce::jlimit(0, numTimbreChannels - 1, channel), inFlight); }
    // Takes channel 0..13's instrument prepared flag, leaving it clear (caller holds the plug-in lock).
    bool takeInstrumentPrepared(int channel) noexcept override { return hostedSlots.setInstrumentPrepared(juce::jlimit(0, numTimbreChannels - 1, channel), false); }
    // Whether the last save could not capture a hosted plug-in's state (takes the state lock).
    void setCaptureFailedFlag(bool failed) override;

    // Insert slots 0..57 (0 and 1 master inserts, then 2 + 4 x channel + k); the
    // table lives in the hosted plug-in slots (engine/state/InsertSlotTable).
    using InsertSlot = ::InsertSlot;
    InsertSlot* getInsertSlot(int slot) noexcept override { return hostedSlots.insertSlots().get(slot); }
    // Places a plug-in instance in an insert slot at once (message thread; suspends
    // processing). Loads from a plug-in description go through loadInsertPluginAsync.
    void setInsertPlugin(int slot, std::unique_ptr<juce::AudioPluginInstance> instance);
    void setInsertSlotState(int slot, int route);
    bool retirePluginInstance(int slot, std::unique_ptr<juce::AudioPluginInstance> instance,
                              InsertSlot::Acquisition* acquisition, bool wasPrepared);
    juce::AudioProcessorParameter* findHostedPluginParameter(int slot, const juce::String& text) const override;
    bool hasOrganOrPluginContent() const override;
    // Deferred load completions and the callback deferral.
    void setDeferredSlotCompletion(bool isInstrument, int index, std::function<void()> completion);
    void beginCallbackDeferral() noexcept { hostedSlots.deferredCompletions().begin(); }
    void endCallbackDeferral();
    static void releaseCallbackOnMessageThread(std::function<void()>& holder);
    // Library and loads.
    // Library timbres (engine/sources/LibraryTimbreLoader does the work). Message thread.
    using TimbreEntry = ::TimbreEntry;
    void startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults) override;
    LibraryTimbreLoader& getTimbreLoader() override;
    void setLibraryRoot(const juce::File& folder) override;
    juce::File getLibraryRoot() const override;
    void requestSoundListRescan(bool useSavedIndex);
    // The installed library timbres, replaced as a whole (forwards to SoundReloads).
    // Message thread.
    void installTimbreList(std::vector<TimbreEntry> list);
    // A list installed outside a scan supersedes the scans requested before it (their
    // older answers would replace it). Message thread.
    void supersedeSoundListScans() override { soundListScan.supersedeScansInFlight(); }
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
    bool isSoundListScanned() const noexcept { return soundListScan.isScanned(); }
    void releaseTimbreWorkerRef(int channel);
    std::shared_ptr<std::atomic<int>> getLibraryLoadsInFlight() const noexcept override { return libraryLoadsInFlight; }
    juce::ThreadPool& getLibraryPool() noexcept override { return libraryPool; }
    std::shared_ptr<std::atomic<bool>> getLibraryCancelFlag() const noexcept override { return poolCancelFlag; }
    // Test seam for the list scan: the job body run on the library pool. It gets the
    // cancel flag and returns whether it produced a list.
    using SoundListScanner = std::function<bool(const std::atomic<bool>& cancelled, bool useSavedIndex)>;
    void setSoundListScannerForTesting(SoundListScanner scanner);
    // The same seam for a scan that hands back a list (or none). Any thread.
    using SoundListLister = SoundListScan::Lister;
    void setSoundListListerForTesting(SoundListLister lister);
    std::uint32_t getSoundListGeneration() const noexcept { return soundListScan.getGeneration(); }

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
    ToneProfileStore& getToneProfiles() noexcept override { return toneProfiles; }
    EngineStateKeeper& getStateKeeper() noexcept override { return stateKeeper; }
    HostedPluginSlots& getHostedPluginSlots() noexcept override { return hostedSlots; }
    // Captures channel 0..13's current tone under its sound's key (state lock, sound lock).
    void captureChannelTone(int channel) override;
    // The channel's tone snapshot from its parameters and current revision.
    ToneValues captureToneProfile(int channel) const;
    bool findStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, ToneValues& values);
    // Applies the sound's stored tone profile to channel 0..13's parameters when one
    // exists with a revision of at least `minimumRevision` (restore counter raised
    // meanwhile); whether one was applied. Message thread; takes the sound lock.
    bool applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, int minimumRevision) override;
    bool loadInsertPluginAsync(int slot, const juce::PluginDescription& description, const juce::MemoryBlock& state,
                               HostedPluginSlots::Completion completion, bool fromRestore);
    void clearInsertSlot(int slot);
    bool loadInstrumentPluginAsync(int channel, const juce::PluginDescription& description, bool userLoad,
                                   const juce::MemoryBlock& state, HostedPluginSlots::Completion completion);
    void clearChannelInstrumentPlugin(int channel) override;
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
    void notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance) override;
    // Tells the registered plug-in callbacks that `plugin` is about to leave its place
    // (the insert-removal callback only for insert slots, then the editor callback).
    // Message thread only; elsewhere, or without a plug-in, nothing is called. It
    // does not free the plug-in. Takes the callback lock to copy the callbacks.
    void retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin) override;
    // Re-decides which master slot (route "send") replaces the internal reverb.
    void refreshHostedReverbSlot() override;
    int getRestoreCounter() const noexcept { return restoreCounter.load(); }
    // The hosted reverb link (engine/state/HostedReverbLink). Message thread.
    HostedReverbLink& getReverbLink() noexcept { return reverbLink; }
    void findBigSkyInsertSlot(int changedSlot) override { reverbLink.findBigSkyInsertSlot(changedSlot); }
    void notifyReverbSlotChanged(int slot) override { reverbLink.notifyReverbSlotChanged(slot); }
    bool isBigSkySlot(int slot) const { return reverbLink.isBigSkySlot(slot); }
    int getBigSkyEffectType() const { return reverbLink.getBigSkyEffectType(); }
    void setReverbPreset(int preset) { reverbLink.setReverbPreset(preset); }
    void setBigSkyParameter(const juce::String& suffix, float value) { reverbLink.setBigSkyParameter(suffix, value); }

    //==============================================================================
    // What the hosted plug-in slots read and change of the rest of the engine.
    // The host links as they were set (message thread).
    juce::KnownPluginList* getKnownPluginList() const noexcept override { return knownPluginList; }
    juce::AudioPluginFormatManager* getPluginFormatManager() const noexcept override { return pluginFormatManager; }
    juce::StringArray* getQuarantineMigrationList() const noexcept override { return quarantineMigrationList; }
    std::atomic<std::uint32_t>* getHostBusyCount() const noexcept override { return hostBusyCount.load(); }
    // The sound lock (channel names, source flags, restore references) and the
    // plug-in lock (the channels' instrument instances), for callers that must hold
    // them together with other locks in the documented order.
    std::mutex& getSoundLock() const noexcept override { return sources.soundLock(); }
    std::mutex& getPluginLock() const noexcept override { return pluginLock; }
    // Raises the restore counter while it lives: parameter writes meanwhile are the
    // program's, not the user's touches. Message thread.
    using InternalChange = tavrel::engine::InternalChangeScope<TimbresProcessor>;
    void beginInternalChange() noexcept override { restoreCounter.fetch_add(1); }
    void endInternalChange() noexcept override { restoreCounter.fetch_sub(1); }
    // The engine as the framework's processor and as the change broadcaster, for the
    // collaborators that hold it through their narrow interfaces.
    juce::AudioProcessor& audioProcessor() noexcept override { return *this; }
    void broadcastChange() override { sendChangeMessage(); }
    // The caller holds the sound lock for these four. While the channel's restore
    // reference is in force, names the plug-in identifier in it (and the state
    // text when one is given).
    void nameInstrumentInRestoreReference(int channel, const juce::String& id, const juce::String* stateText) override;
    bool isChannelRestoreInForce(int channel) const noexcept override;
    void setChannelRestoreInForce(int channel, bool inForce) noexcept override;
    // The channel's source is now a hosted instrument: no restore reference, no
    // category, no SoundFont or stage-keyboard layer (processing suspended too).
    void adoptInstrumentSource(int channel, bool organ) override;
    // The hosted instrument left: the organ flag and the category gain go back to
    // neutral. Processing suspended.
    void dropInstrumentSourceFlags(int channel) noexcept override;
    // The channel has an organ, a SoundFont or a stage-keyboard layer besides a plug-in.
    bool hasNonPluginSource(int channel) const noexcept override;

    // The channel the editing pages target, -1 or 0..13; writers store it with an
    // atomic exchange clamped to -1..13. Any thread.
    std::atomic<int> selectedChannel { -1 };

    // The engine's stage-keyboard library index, shared with the loaders, the
    // previews and the layers that play its banks. Any thread.
    std::shared_ptr<tavreldaw::nord::NordLibraryResolver> getNordLibraryResolver() const noexcept { return nordResolver; }
    // Indexes the stage-keyboard library folders, and `extra` when it is a
    // folder; callers run it once per engine, on the first stage-keyboard need
    // (isNordLibraryInitialised), and again with a new library root after an
    // import. Any thread but the audio thread.
    void ensureNordFirmwareWaves(const juce::File& extra) { nordLibrary.registerLibrary(extra); }
    bool isNordLibraryInitialised() const noexcept { return nordLibrary.isInitialised(); }
    // The channels' stage organ models (engine/stageorgan) and stage-keyboard
    // layers (engine/sources/NordLayerChannels).
    StageOrganBank& stageOrgans() noexcept { return stageOrganBank; }
    const StageOrganBank& stageOrgans() const noexcept { return stageOrganBank; }
    NordLayerChannels& nordLayers() noexcept { return nordLayerChannels; }
    const NordLayerChannels& nordLayers() const noexcept { return nordLayerChannels; }
    // Message thread: channel 0..13 plays a stage-keyboard layer (null: none)
    // with the layer's effect settings at a tempo. Processing is suspended while
    // the layer is swapped; the replaced layer is released here, never on the
    // audio thread. False for a bad channel.
    bool setNordLayer(int channel, std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer, const NordLayerFxState& fx,
                      int tempo);
    void stopNordLayer(int channel) noexcept override { nordLayerChannels.stop(channel); }
    // Stage-keyboard sound files (engine/sources/NordSoundFileLoader). Message
    // thread. A piano file, sample file, program of any kind or bundle onto
    // channel 0..13: `subpath` names an entry of a bundle, optionally followed
    // by "#PIANO=n" or "#SYNTH=n" for one layer of a program (backslashes in
    // the entry path read as slashes). userInitiated: a person chose the sound
    // (the strip starts neutral, the host is told); false for restores and
    // reloads. A refused load leaves the channel as it was and, when asked,
    // says why in Portuguese.
    bool loadSoundFileIntoChannel(int channel, const juce::File& file, const juce::String& subpath, bool userInitiated,
                                  juce::String* problem = nullptr);
    // Bytes in memory with the name they came under and the file recorded
    // with the channel (empty: none).
    bool loadNordDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                 const juce::File& source, const juce::String& subpath, bool userInitiated);
    // A bundle held inside a bundle.
    bool loadNordBundleDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                       bool userInitiated);
    // Puts a finished layer on channel 0..13 with the texts that name its
    // source (file path, subpath, display name, library label, category; an
    // empty category reads "PIANOS"): a hosted instrument, sample set,
    // SoundFont or organ on the channel goes, the layer is swapped in with
    // processing suspended and the replaced one is released here. The layer is
    // taken in every case (destroyed when refused: a bad channel or no layer).
    bool bindNordLayerToChannel(int channel, std::unique_ptr<tavreldaw::nord::NordLayerInstance> layer,
                                const juce::String& sourcePath, const juce::String& subpath,
                                const juce::String& displayName, const juce::String& libraryLabel,
                                const juce::String& category, bool userInitiated);
    // The texts of channel 0..13's stage-keyboard sound (sound lock taken), for
    // layers bound by the program loader; the subpath alone.
    void setChannelNordSource(int channel, const juce::String& sourcePath, const juce::String& subpath,
                              const juce::String& displayName, const juce::String& libraryLabel,
                              const juce::String& category);
    juce::String getChannelNordSubpath(int channel) const;
    NordSoundFileLoader& getNordSoundLoader() noexcept { return *nordSoundLoader; }
    // Each stage-keyboard file around `file` into the library index, each
    // folder three levels deep. Any thread but the audio thread.
    void registerNordFilesAround(const juce::File& file);
    // The process's reader of the synth's operating-system waves, and the
    // newest update file it would read (engine/session).
    static std::shared_ptr<NordFirmwareWavesReader> getNordFirmwareWavesReader();
    static juce::String findNordOsUpdateFile();
    // Renders the stage-keyboard sound of a file and subpath offline on the
    // preview's job thread (engine/sources/NordOfflineRender); the newest
    // request wins, the result is checked, normalised and played as the
    // preview. Message thread.
    void postSharedStateJob(const juce::File& file, const juce::String& subpath);

    //==============================================================================
    // The stage-keyboard session (engine/session/NordSession) with its panel
    // operations, program placement, layer binding and saved state. Message
    // thread, unless the session says otherwise.
    NordSession& stageSession() noexcept { return session; }
    const NordSession& stageSession() const noexcept { return session; }
    void setChannelFxState(int channel, const NordLayerFxState& state, int tempo) override
    {
        session.setChannelFxState(channel, state, tempo);
    }
    void resetNordSessionForChannel(int channel) override { session.resetNordSessionForChannel(channel); }
    // The library index is built again at its next use, so it finds new files.
    void markNordLibraryStale() noexcept { nordLibrary.markStale(); }

private:
    void processBlockBody(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void resetAllChannelRenderState() noexcept;
    void prepareBody(double sampleRate, int blockSize);
    void prepareHostedPlugins();
    bool insidePluginHost() const noexcept;
    int readReverbPreset() const noexcept;
    float readReverbReturn() const noexcept;
    // Points the render context's fixed links at the engine's data (construction).
    void linkRenderContext() noexcept;
    // Prepares `renderer` from a copy of the render context that carries this
    // moment's channel gains and rotary use (the live context a running block
    // reads is left alone). Message thread, from prepare or a renderer swap.
    void prepareChannelRenderer(ChannelRenderer& renderer);

private:
    mutable std::mutex callbackLock;
    std::shared_ptr<EngineHost> host;
    EditorCallback editorCallback;

    std::shared_ptr<PianoVisualState> pianoVisualState;
    // What setHost read of the host, kept here so that any thread reaches it
    // without the callback lock.
    std::shared_ptr<PianoVisualState> hostPianoVisualState;
    std::atomic<std::atomic<std::uint64_t>*> slotTableGeneration { nullptr };
    std::atomic<std::atomic<std::uint32_t>*> hostBusyCount { nullptr };
    std::atomic<MasterProcessor*> masterProcessor { nullptr };
    juce::KnownPluginList* knownPluginList = nullptr;
    juce::AudioPluginFormatManager* pluginFormatManager = nullptr;
    juce::StringArray* quarantineMigrationList = nullptr;

    // Construction order follows the engine's ownership list.
    TimbreAudition audition;

    ChannelRouting channelRouting;

    SelfTestMidiInjector selfTest;

    std::array<Channel, tavrel::engine::kNumChannels> channels;
    tavrelsf2::SoundFontSlots soundFontSlots; // destroyed with the engine (message thread)
    NordLayerChannels nordLayerChannels; // the stage-keyboard layer of each channel
    VoiceAllocator voices;
    SampleStreamer streamer;

    double engineSampleRate = 44100.0;
    std::array<int, tavrel::engine::kNumChannels> channelColour {};
    std::shared_ptr<const MidiInputTally> midiInputTally;
    StuckNoteReconciler reconciler { *midiInputTally };

    ChannelStripBank stripBank; // strip units, render states, scratch, gains, held notes

    MidiSafetyFilter safetyFilter;
    RenderWorkerPool workers;

    juce::AudioBuffer<float> reverbSend, reverbScratch;
    TavrelReverb reverb;

    // Per-channel source bookkeeping, the sound lock and the sound mask.
    ChannelSourceTable sources;

    // Lock order where several are held: state lock, sound lock (the source table's,
    // taken and released inside), processing suspension with the framework's
    // processing lock, plug-in lock. The routing lock (in channelRouting) is taken
    // alone or inside the state lock. The audio thread takes none of them.

    std::mutex toneProfileLock;
    std::atomic<int> restoreCounter { 0 };
    std::mutex stateLock;
    mutable std::mutex pluginLock;
    bool captureFailed = false;


    std::shared_ptr<tavreldaw::nord::NordLibraryResolver> nordResolver = std::make_shared<tavreldaw::nord::NordLibraryResolver>();
    NordLibraryRegistration nordLibrary { nordResolver };
    std::unique_ptr<NordSoundFileLoader> nordSoundLoader;

    MidiPrePass prePass { reconciler, safetyFilter };
    ControllerDisplayState controllerDisplay;
    int engineBlockSize = 512;
    std::atomic<bool> prepared { false };
    std::atomic<std::uint32_t> invalidBlocks { 0 };
    std::atomic<bool> midiResync { false };
    std::atomic<std::uint32_t> peakGuardBlocks { 0 };
    bool sustainMirror = false;
    bool lastGlobalSustain = false;
    std::uint32_t voiceStartBaseline = 0;

    ToneProfileStore toneProfiles;
    EngineStateKeeper stateKeeper;
    HostedPluginSlots hostedSlots { *this };
    HostedReverbLink reverbLink { *this };
    NordPanelLink nordPanelLink;
    std::vector<NordPanelParameter*> nordPanelParameters; // owned by the base once registered

    std::shared_ptr<std::atomic<int>> libraryLoadsInFlight = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> poolCancelFlag = std::make_shared<std::atomic<bool>>(false);
    juce::ThreadPool libraryPool { 2 }; // "TavrelDAW library" (the framework names its threads "Pool")
    SoundListScan soundListScan { libraryPool, poolCancelFlag,
                                  { [this](std::vector<TimbreEntry> list) { installTimbreList(std::move(list)); },
                                    [this] { sendChangeMessage(); } } };
    std::unique_ptr<LibraryTimbreLoader> timbreLoader; // destroyed before the pool it posts to

    tavrel::engine::GlobalParameters globals;
    DrawnVelocityCurve drawnCurve;
    juce::LinearSmoothedValue<float> reverbReturnSmoother, reverbSwitchSmoother;

    std::unique_ptr<ChannelRenderer> channelRenderer;
    // What the renderer reads and writes: links fixed at construction, the block's
    // values filled by processBlockBody (audio thread) and by prepare.
    ChannelRenderContext renderContext;
    std::unique_ptr<ChannelLifecycle> lifecycle;
    std::unique_ptr<PluginOutputReporter> outputReporter; // before the renderer it reads goes

    StageOrganBank stageOrganBank; // the channels' stage organ models
    NordSession session { *this }; // the stage-keyboard session

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbresProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbresProcessor)
};
