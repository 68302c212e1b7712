#pragma once

#include "engine/AudioSelfTest.h"
#include "engine/ChannelDspBlock.h"
#include "engine/ChannelLifecycle.h"
#include "engine/ChannelRecord.h"
#include "engine/InternalChangeScope.h"
#include "engine/KeyboardResponse.h"
#include "engine/ClearChannelOptions.h"
#include "engine/voice/ChannelAutoEq.h"
#include "engine/ChannelRenderState.h"
#include "engine/sf2/SoundFontBankCache.h"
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
#include "engine/sources/SoundFontChannelLoads.h"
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
#include "engine/session/NordSoundFileLoader.h"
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
class LibraryTimbreLoader; // engine/sources/
class PluginOutputReporter; // engine/voice/

// The 14-channel instrument engine ("timbres"): one audio processor that sits in the
// main graph as "internal:timbres" and is the base of the plug-in build's instrument.
//
// The engine itself renders, prepares, saves and restores, and keeps the channel
// records and their parameters. Each of its other duties lives in an object of
// its own that the engine owns and hands out whole through one accessor below
// (the channel lifecycle, the sources bookkeeping, the hosted plug-in slots, the
// stage-keyboard session, the library loads...): callers use the object's
// operations, e.g. engine.stageSession().placement().loadProgram(...).
//
// The collaborators in engine/sources and engine/state reach the engine through
// narrow interfaces (LibraryTimbreLoaderEngine with SoundReloadsEngine,
// HostedPluginSlotsEngine, HostedReverbLinkEngine, EngineStateAccess); what only
// they need is implemented in the private part below. The plug-in build's
// instrument derives from the engine and overrides a few framework operations.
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
    // the graph, and again when the host detaches it). setHost reads the host's
    // shared objects (engine/EngineHost.h) and keeps the host under the callback
    // lock; setting it again re-reads them. When the hosting context's format
    // manager changes, loads started against the old one are dropped when they
    // complete. Null: the neutral EngineHost.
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
    // The engine state (TIMBRES2; engine/state/EngineStateWriter and Reader).
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    // Parameters (the host's; message thread unless stated)

    const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept override;
    const tavrel::engine::GlobalParameters& globalParameters() const noexcept override { return globals; }
    // The stage-keyboard panel's host parameters (creation order) and their link
    // to the open panel: the two callbacks through which the instrument editor
    // applies host changes and panel commands, empty until it installs them.
    using NordPanelParameter = ::NordPanelParameter;
    const std::vector<NordPanelParameter*>& getNordPanelParameters() const noexcept { return nordPanelParameters; }
    NordPanelLink& getNordPanelLink() noexcept { return nordPanelLink; }
    const NordPanelLink& getNordPanelLink() const noexcept { return nordPanelLink; }
    // The velocity curve choice, the drawn curve and its presets.
    KeyboardResponse& keyboardResponse() noexcept override { return keyResponse; }
    // Raises the restore counter while it lives: parameter writes meanwhile are the
    // program's, not the user's touches. Message thread.
    using InternalChange = tavrel::engine::InternalChangeScope<TimbresProcessor>;
    void beginInternalChange() noexcept override { restoreCounter.fetch_add(1); }
    void endInternalChange() noexcept override { restoreCounter.fetch_sub(1); }
    int getRestoreCounter() const noexcept { return restoreCounter.load(); }

    //==============================================================================
    // Channels: the engine's 14 records and what a channel holds

    // One key/velocity zone of a channel's sample set (built by the sample-set loader).
    using Zone = tavrel::voice::Zone;
    using ZoneList = tavrel::voice::ZoneList;
    // The per-channel record (engine/ChannelRecord.h); none for a bad channel.
    using Channel = ::ChannelRecord;
    Channel* getChannel(int channel) noexcept override;
    // The channel's instrument plug-in (read under the plug-in lock where it may change).
    juce::AudioPluginInstance* getChannelProcessor(int channel) const noexcept override;
    // The channel's sound name (sound lock taken).
    juce::String getChannelSoundName(int channel) const override;
    // Bit c set while channel c holds a sound of any kind.
    std::uint32_t getSoundMask() const noexcept { return sources.soundMask(); }
    bool hasNordLayerBound(int channel) const noexcept override;
    bool isChannelOrgan(int channel) const noexcept override;
    // Whether the channel has a sound that plays keys (a sample set, a bank, an
    // organ, a stage-keyboard layer or a hosted instrument). Message thread.
    bool channelPlaysKeys(int channel) const override;
    // The organ family (0..3) the channel's organ was given; 0 for a bad channel.
    int getChannelOrganFamily(int channel) const noexcept;
    // The channel's colour index in the editor (-1: its default). Any thread.
    int getChannelColour(int channel) const noexcept override;
    void setChannelColour(int channel, int colour) noexcept override;
    // The channel the editing pages target, -1 or 0..13; writers store it with an
    // atomic exchange clamped to -1..13. Any thread.
    std::atomic<int> selectedChannel { -1 };

    //==============================================================================
    // The engine's duty objects, each handed out whole (message thread unless the
    // object says otherwise).

    // Emptying a channel, its defaults, MIDI input, category tone and the panic.
    ChannelLifecycle& channelLifecycle() noexcept { return *lifecycle; }
    // Per-channel MIDI routing (written under the routing lock on the message
    // thread, read without it on the audio thread).
    using Routing = ChannelRouting::Routing;
    ChannelRouting& getChannelRouting() noexcept { return channelRouting; }
    // The channels' source records with the sound lock and the sound mask.
    ChannelSourceTable& channelSources() noexcept override { return sources; }
    const ChannelSourceTable& channelSources() const noexcept { return sources; }
    // Insert slots 0..57 (0 and 1 master inserts, then 2 + 4 x channel + k) and
    // the channels' instrument plug-ins (engine/state/HostedPluginSlots).
    using InsertSlot = ::InsertSlot;
    HostedPluginSlots& getHostedPluginSlots() noexcept override { return hostedSlots; }
    // The hosted reverb that may replace the internal one (engine/state/HostedReverbLink).
    HostedReverbLink& getReverbLink() noexcept { return reverbLink; }
    ToneProfileStore& getToneProfiles() noexcept override { return toneProfiles; }
    EngineStateKeeper& getStateKeeper() noexcept override { return stateKeeper; }
    // Library timbres (engine/sources/LibraryTimbreLoader, made on first use) and
    // the list of available sounds (engine/sources/SoundListScan).
    using TimbreEntry = ::TimbreEntry;
    LibraryTimbreLoader& getTimbreLoader() override;
    SoundListScan& soundList() noexcept { return soundListScan; }
    // The timbre preview: jobs render previews off the audio thread, the block
    // mixes the running one into the output.
    using AuditionState = TimbreAudition::State;
    TimbreAudition& getTimbreAudition() noexcept { return audition; }
    // Stage-keyboard sound files and layers (engine/session/NordSoundFileLoader),
    // the library index they use, the channels' layers and stage organ models.
    NordSoundFileLoader& getNordSoundLoader() noexcept { return *nordSoundLoader; }
    NordLibraryRegistration& nordLibrary() noexcept { return nordLibraryIndex; }
    NordLayerChannels& nordLayers() noexcept { return nordLayerChannels; }
    StageOrganBank& stageOrgans() noexcept { return stageOrganBank; }
    // The stage-keyboard session (engine/session/NordSession) with its panel
    // operations, program placement, layer binding and saved state.
    NordSession& stageSession() noexcept { return session; }
    const NordSession& stageSession() const noexcept { return session; }
    // The channels' SoundFont banks (audio thread: wait-free reads).
    tavrelsf2::SoundFontSlots& getSoundFontSlots() noexcept override { return soundFontSlots; }

    //==============================================================================
    // Sounds the engine puts on a channel itself (message thread)

    // SoundFont channels: loads `file` at the engine's rate and installs it in the
    // channel with the preset (clamped to the bank); false when the channel, the
    // file or the load is bad (the channel is then untouched). Takes the state
    // lock, suspends processing around the swap.
    bool loadSoundFontIntoChannel(int channel, const juce::File& file, int presetIndex, bool applyDefaults) override;
    // The second half of loadSoundFontIntoChannel: puts a bank already read for
    // the channel in place of its sound (false when there is none to put).
    // `restoring`: see SoundFontChannelLoads::Host::install.
    bool installSoundFontIntoChannel(int channel, const juce::File& file, tavrelsf2::SoundFontChannelLoad load,
                                     bool applyDefaults, bool restoring);
    // The SoundFonts the player chooses, read off the message thread and
    // installed when they arrive (message thread).
    SoundFontChannelLoads& soundFontLoads() noexcept override { return *soundFontChannelLoads; }
    // The "SoundFonts" folder under the data folder (created when missing).
    juce::File soundFontFolder() const override;
    // Destroys a bank taken out of a channel's slot. Message thread only.
    void retireSoundFont(std::unique_ptr<tavrelsf2::SoundFontInstance> instance) override;
    // The channel's stored preset (any thread), the preset names of its bank in
    // their sorted order (none without a SoundFont), and choosing one: the render
    // path plays preset `index` from its next block (notes still held are
    // released), the channel takes the preset's name, and the engine sends a
    // change message. False for a bad channel, a channel without a SoundFont or
    // an index outside the bank.
    int getSoundFontPreset(int channel) const noexcept override
    {
        return sources[(size_t) juce::jlimit(0, numTimbreChannels - 1, channel)].sfPreset.load(std::memory_order_relaxed);
    }
    juce::StringArray getSoundFontPresetNames(int channel) const;
    bool setSoundFontPreset(int channel, int index);

    // Puts the organ of `family` (0..3) on channel 0..13, with its saved state
    // (bytes of a TavrelOrganLayerState, or none) or else a reset organ of that
    // family; with applyDefaults the channel's controls start fresh for it. Before
    // the engine is prepared, the setup waits for prepare. False for a bad channel
    // or family, or when the organ cannot be made or prepared (the channel is then
    // left empty and marked as failed). Takes the state lock; the organ is set
    // up with the other channels playing, and processing is suspended only for
    // the hand-over to the render path (engine/sources/OrganChannelLoader).
    bool loadOrganIntoChannel(int channel, int family, const juce::MemoryBlock* savedState, bool applyDefaults);
    // Channel 0..13's organ, made on first use; none for a bad channel or when it
    // cannot be allocated.
    TavrelOrganLayer* getOrCreateOrganLayer(int channel);
    // Puts the internal organ on a channel (the organ loader builds on this): the
    // channel wants an organ from the next prepare on.
    void setChannelWantsOrgan(int channel, bool wants);
    // Sends the captured MIDI volume and expression of the channel's MIDI channel to
    // its organ (1.0 each when nothing was captured).
    void applyOrganMidiVolume(int channel) override;

    // Tone profiles: captures channel 0..13's current tone under its sound's key
    // (state lock, sound lock); the channel's tone snapshot from its parameters and
    // current revision; and applying the sound's stored profile to the channel's
    // parameters when one exists with a revision of at least `minimumRevision`
    // (restore counter raised meanwhile; sound lock taken), whether one was.
    void captureChannelTone(int channel) override;
    ToneValues captureToneProfile(int channel) const;
    bool applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, int minimumRevision) override;

    //==============================================================================
    // MIDI
    // Pitch bend, CC1, CC64 and CC121 (resets the three) into the controller
    // display and the stage-keyboard session's bend, wheel and sustain.
    void handleMidiControl(const juce::MidiMessage& message, bool pedalInverted) noexcept;
    // Panel MIDI (1..3 bytes, others ignored): visual states, controller display
    // and session state, then the panel queue (a full queue drops the message).
    void handleNordPanelMidi(const juce::MidiMessage& message);
    ControllerDisplayState& getControllerDisplay() noexcept { return controllerDisplay; }
    // The block's MIDI pre-pass (its reset requests and velocity monitor any thread).
    MidiPrePass& getMidiPrePass() noexcept { return prePass; }
    StuckNoteReconciler& getReconciler() noexcept { return reconciler; }
    // MIDI resynchronisation (set by the render loop after it cleared refused or
    // stuck notes): the next block resets the safety filter, re-sends the captured
    // expression and makes every channel re-send its sustain state. Any thread.
    void requestMidiResync() noexcept { midiResync.store(true); }
    bool isMidiResyncPending() const noexcept { return midiResync.load(); }
    // The channel's held notes, markers and streamed voices go (its last output
    // fades out). Audio thread, or with processing suspended.
    void resetChannelMidi(int channel) noexcept;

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
    // The strip units, render states, scratch, gains and held notes of each
    // channel (audio thread, or with processing suspended).
    ChannelStripBank& getChannelStripBank() noexcept override { return stripBank; }
    float getChannelLevel(int channel) const noexcept;
    float channelGain(int channel, bool anySolo, float gain) const noexcept;
    bool anySoloActive() const noexcept;
    std::uint32_t getInvalidBlockCount() const noexcept { return invalidBlocks.load(); }
    std::uint32_t getPeakGuardCount() const noexcept { return peakGuardBlocks.load(); }
    TavrelReverb& getReverb() noexcept override { return reverb; }
    juce::AudioBuffer<float>& getReverbSendBuffer() noexcept { return reverbSend; }
    // Every channel's render markers, held notes and voices go back to rest.
    void resetRuntimeMarkers() noexcept;
    // Hands channel 0..13's amp-EQ parameters to its effects chain (audio thread).
    void pushNordAmpEq(int channel) noexcept;

    //==============================================================================
    // Prepare, release and workers
    bool isPrepared() const noexcept override { return prepared.load(); }
    double getEngineSampleRate() const noexcept override { return engineSampleRate; }
    int getEngineBlockSize() const noexcept override { return engineBlockSize; }
    RenderWorkerPool& getRenderWorkers() noexcept { return workers; }
    SampleStreamer& getSampleStreamer() noexcept override { return streamer; }
    SelfTestMidiInjector& getSelfTest() noexcept { return selfTest; }
    // What prepare sized, for diagnostics and tests (message thread).
    struct PreparedSizes
    {
        int scratchSamples = 0, sourceSamples = 0, reverbSendSamples = 0, instrumentScratchChannels = 0;
        int delaySamples = 0, insertScratchChannels = 0, dspBlockSamples = 0;
    };
    PreparedSizes getPreparedSizes() const;

    //==============================================================================
    // Locks and loading state (message thread). Lock order where several are held:
    // state lock, sound lock (the source table's), processing suspension with the
    // framework's processing lock, plug-in lock; the routing lock alone or inside
    // the state lock.
    std::mutex& getStateLock() noexcept override { return stateLock; }
    std::mutex& getPluginLock() const noexcept override { return pluginLock; }
    // Whether the last save could not capture a hosted plug-in's state, and
    // clearing that (state lock taken).
    bool takeCaptureFailedFlag();
    // A library load, plug-in load or the sound-list scan is under way.
    bool isBusyLoading() const;
    // An insert slot waits for its saved plug-in, or a restore reference is in force.
    bool hasAnyPluginPending() const;

private:
    // What the SoundFont loads need of the engine (built once, at construction).
    SoundFontChannelLoads::Host soundFontLoadHost();
    //==============================================================================
    // What the collaborators' narrow interfaces ask of the engine beyond the
    // operations above; each interface says what its operations do.
    juce::AudioProcessor& audioProcessor() noexcept override { return *this; }
    void broadcastChange() override { sendChangeMessage(); }
    // The host links as setHost read them.
    juce::KnownPluginList* getKnownPluginList() const noexcept override { return knownPluginList; }
    juce::AudioPluginFormatManager* getPluginFormatManager() const noexcept override { return pluginFormatManager; }
    juce::StringArray* getQuarantineMigrationList() const noexcept override { return quarantineMigrationList; }
    std::atomic<std::uint32_t>* getHostBusyCount() const noexcept override { return hostBusyCount.load(); }
    // Locks, pools and strips.
    std::mutex& getSoundLock() const noexcept override { return sources.soundLock(); }
    std::mutex& getRoutingLock() const noexcept override { return channelRouting.lock(); }
    Routing& routing(int channel) noexcept override { return channelRouting.routing(channel); }
    juce::ThreadPool& getLibraryPool() noexcept override { return libraryPool; }
    std::shared_ptr<std::atomic<int>> getLibraryLoadsInFlight() const noexcept override { return libraryLoadsInFlight; }
    std::shared_ptr<std::atomic<bool>> getLibraryCancelFlag() const noexcept override { return poolCancelFlag; }
    ChannelRenderState& getChannelRenderState(int channel) noexcept override { return stripBank.renderState(channel); }
    ChannelDspBlock& getChannelDsp(int channel) noexcept override { return stripBank.dsp(channel); }
    NordEffectsChain& getChannelEffectsChain(int channel) noexcept override { return stripBank.effectsChain(channel); }
    void resetChannelNotes(int channel) noexcept override { stripBank.resetChannelNotes(channel); }
    // The channel lifecycle.
    void clearChannel(int channel, ClearChannelOptions options = {}) override { lifecycle->clearChannel(channel, options); }
    void resetChannelToDefaults(int channel) override { lifecycle->resetChannelToDefaults(channel); }
    void applyChannelCategoryProfile(int channel) override { lifecycle->applyChannelCategoryProfile(channel); }
    void setChannelEqImmediate(int channel) override { lifecycle->setChannelEqImmediate(channel); }
    void collectChannelMidiInputs() override { channelRouting.collectChannelMidiInputs(); }
    // The sources bookkeeping.
    void setChannelHoldsSound(int channel, bool holds) noexcept override { sources.setHoldsSound(channel, holds); }
    void clearChannelLoadFailure(int index) override { sources.clearLoadFailure(index); }
    void markChannelLoadFailure(int index, const juce::String& soundName) override { sources.markLoadFailure(index, soundName); }
    juce::StringArray getChannelRestoreReference(int channel) const override { return sources.getRestoreReference(channel); }
    void keepChannelRestoreReference(int channel, const juce::StringArray& texts) override { sources.keepRestoreReference(channel, texts); }
    void forgetChannelRestoreReference(int channel) override { sources.forgetRestoreReference(channel); }
    void nameInstrumentInRestoreReference(int channel, const juce::String& id, const juce::String* stateText) override
    {
        sources.nameInstrumentInRestoreReference(channel, id, stateText);
    }
    bool isChannelRestoreInForce(int channel) const noexcept override { return sources.isChannelRestoreInForce(channel); }
    void setChannelRestoreInForce(int channel, bool inForce) noexcept override { sources.setChannelRestoreInForce(channel, inForce); }
    void adoptInstrumentSource(int channel, bool organ) override { sources.adoptInstrumentSource(channel, organ); }
    void dropInstrumentSourceFlags(int channel) noexcept override { sources.dropInstrumentSourceFlags(channel); }
    bool hasNonPluginSource(int channel) const noexcept override { return sources.hasNonPluginSource(channel); }
    // Library loads and the sound list.
    void startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults) override;
    // A scanned list of available sounds replaces the installed one.
    void installTimbreList(std::vector<TimbreEntry> list);
    void scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib) override;
    void setLibraryRoot(const juce::File& folder) override { soundListScan.setLibraryRoot(folder); }
    juce::File getLibraryRoot() const override { return soundListScan.getLibraryRoot(); }
    void supersedeSoundListScans() override { soundListScan.supersedeScansInFlight(); }
    // Organ channels.
    void writeOrganChannelState(int channel, juce::XmlElement& layer) override;
    bool restoreOrganChannel(int channel, const juce::XmlElement& layer) override;
    // With processing suspended: prepares the channel's organ for the engine's rate
    // and a block of `block` when it is not already, then applies a waiting load.
    // False when the organ cannot be prepared or set to its family.
    bool setUpChannelOrgan(int channel, int block);
    // The stage-keyboard layers and session.
    void writeNordLayerKeys(int channel, juce::XmlElement& layer) override;
    bool readNordLayerKeys(int channel, const juce::XmlElement& layer) override;
    void stopNordLayer(int channel) noexcept override { nordLayerChannels.stop(channel); }
    NordSessionState& savedNordSession() override { return session.savedState(); }
    void setChannelFxState(int channel, const NordLayerFxState& state, int tempo) override
    {
        session.setChannelFxState(channel, state, tempo);
    }
    void clearChannelFxState(int channel) override { session.clearChannelFxState(channel); }
    void resetNordSessionForChannel(int channel) override { session.resetNordSessionForChannel(channel); }
    // Hosted plug-ins and the hosted reverb.
    InsertSlot* getInsertSlot(int slot) noexcept override { return hostedSlots.insertSlots().get(slot); }
    void clearChannelInstrumentPlugin(int channel) override { hostedSlots.clearChannelInstrumentPlugin(channel); }
    bool isInstrumentLoadInFlight(int channel) const noexcept override
    {
        return hostedSlots.isInstrumentLoadInFlight(juce::jlimit(0, numTimbreChannels - 1, channel));
    }
    void setInstrumentLoadInFlight(int channel, bool inFlight) noexcept override
    {
        hostedSlots.setInstrumentLoadInFlight(juce::jlimit(0, numTimbreChannels - 1, channel), inFlight);
    }
    bool takeInstrumentPrepared(int channel) noexcept override
    {
        return hostedSlots.setInstrumentPrepared(juce::jlimit(0, numTimbreChannels - 1, channel), false);
    }
    // Calls the insert-removal callback before an instance leaves its slot.
    void notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance) override;
    // Tells the registered plug-in callbacks that `plugin` is about to leave its place
    // (the insert-removal callback only for insert slots, then the editor callback).
    // Message thread only; elsewhere, or without a plug-in, nothing is called. It
    // does not free the plug-in. Takes the callback lock to copy the callbacks.
    void retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin) override;
    bool hasPluginContent() const override;
    void setCaptureFailedFlag(bool failed) override;
    int getHostedReverbSlot() const noexcept override { return hostedSlots.getHostedReverbSlot(); }
    juce::AudioProcessorParameter* findHostedPluginParameter(int slot, const juce::String& text) const override
    {
        return hostedSlots.insertSlots().findHostedPluginParameter(slot, text);
    }
    // Re-decides which master slot (route "send") replaces the internal reverb.
    void refreshHostedReverbSlot() override;
    void findBigSkyInsertSlot(int changedSlot) override { reverbLink.findBigSkyInsertSlot(changedSlot); }
    void notifyReverbSlotChanged(int slot) override { reverbLink.notifyReverbSlotChanged(slot); }

    //==============================================================================
    // Whether the channel's sound goes through the strip's rotary: a loaded sound
    // that is neither a stage-keyboard organ nor an organ of a family with its own
    // rotary (Tonewheel, Worship Hybrid). Audio thread.
    bool channelUsesStripRotary(int channel) const noexcept;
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
    // SoundFont banks shared between channels and kept after they leave one
    // (capped as the library's sample sets are).
    std::shared_ptr<tavrelsf2::SoundFontBankCache> soundFontBanks;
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

    std::atomic<int> restoreCounter { 0 };
    std::mutex stateLock;
    mutable std::mutex pluginLock;
    bool captureFailed = false;


    std::shared_ptr<tavreldaw::nord::NordLibraryResolver> nordResolver = std::make_shared<tavreldaw::nord::NordLibraryResolver>();
    NordLibraryRegistration nordLibraryIndex { nordResolver };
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
    // How long the release waits for the library jobs to see their cancel.
    static constexpr int kLibraryJobsQuitWaitMs = 5000;
    juce::ThreadPool libraryPool { 2 }; // "TavrelDAW library" (the framework names its threads "Pool")
    SoundListScan soundListScan { libraryPool, poolCancelFlag,
                                  { [this](std::vector<TimbreEntry> list) { installTimbreList(std::move(list)); },
                                    [this] { sendChangeMessage(); } } };
    std::unique_ptr<LibraryTimbreLoader> timbreLoader; // destroyed before the pool it posts to
    std::unique_ptr<SoundFontChannelLoads> soundFontChannelLoads;

    tavrel::engine::GlobalParameters globals;
    KeyboardResponse keyResponse { globals };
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
