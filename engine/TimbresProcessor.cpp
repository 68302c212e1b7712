#include "engine/TimbresProcessor.h"
#include "engine/ChannelCount.h"
#include "engine/sources/OrganChannelLoader.h"
#include "engine/dsp/ReverbPreset.h"
#include "engine/state/MasterInsertProcessing.h"

#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SampleSetCache.h"
#include "engine/session/NordSoundFileLoader.h"

#include "engine/OutputGuard.h"
#include "engine/voice/ChannelAmpEq.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "engine/voice/PluginOutputReporter.h"
#include "engine/voice/SamplePreviewPlayer.h"
#include "engine/detail/ProcessingSuspension.h"
#include "studio/PianoVisualState.h"
#include "platform/SilenceSkipping.h"

#include <cmath>

using namespace tavrel::engine;

namespace
{
using tavrel::engine::isValidChannel;

using SuspendedProcessing = tavrel::engine::detail::ProcessingSuspension;
} // namespace

//==============================================================================
TimbresProcessor::TimbresProcessor(std::shared_ptr<const MidiInputTally> inputTally)
    : juce::AudioProcessor(BusesProperties().withOutput("Saida", juce::AudioChannelSet::stereo(), true)),
      midiInputTally(inputTally != nullptr ? std::move(inputTally) : std::make_shared<MidiInputTally>()),
      soundFontBanks(std::make_shared<tavrelsf2::SoundFontBankCache>(SampleSetCache::capFromSettings()))
{
    pianoVisualState = makePianoVisualState();
    channelColour.fill(-1);
    for (auto& c : channels)
        for (int i = 0; i < 128; ++i)
        {
            const float x = juce::jlimit(0.0f, 1.0f, (float) i / 127.0f);
            c.velocityTable[(size_t) i] = 0.95f * x * x + 0.05f;
        }
    lifecycle = std::make_unique<ChannelLifecycle>(*this);
    soundFontChannelLoads = std::make_unique<SoundFontChannelLoads>(soundFontLoadHost(), soundFontBanks);
    nordSoundLoader = std::make_unique<NordSoundFileLoader>(*this);
    channelRenderer = std::make_unique<SampleChannelRenderer>();
    PluginOutputReporter::Lookups reporterLookups;
    reporterLookups.renderer = [this] { return getChannelRenderer(); };
    reporterLookups.insertName = [this](int slot) {
        const auto* s = getInsertSlot(slot);
        return s != nullptr ? s->identifier : juce::String();
    };
    reporterLookups.instrumentName = [this](int c) {
        const auto* ch = getChannel(c);
        return ch != nullptr ? ch->instrumentPluginName : juce::String();
    };
    outputReporter = std::make_unique<PluginOutputReporter>(std::move(reporterLookups));
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        outputReporter->start();

    std::array<ChannelParameters, kNumChannels> channelParams;
    ParameterLayoutHooks hooks;
    hooks.afterVelcurve = [this] { keyResponse.buildVelocityTable(KeyboardResponse::defaultVelocityPoints()); };
    hooks.panelParameters = [this] {
        nordPanelParameters = createNordPanelParameters(
            [this](std::unique_ptr<juce::AudioProcessorParameter> p) { addParameter(p.release()); }, nordPanelLink);
    };
    createParameters([this](std::unique_ptr<juce::AudioProcessorParameter> p) { addParameter(p.release()); },
                     channelParams, globals, hooks);
    for (int c = 0; c < kNumChannels; ++c)
        channels[(size_t) c].params = channelParams[(size_t) c];
    linkRenderContext();

    soundListScan.requestSoundListRescan(true);
}

TimbresProcessor::~TimbresProcessor()
{
    audition.cancel();
    hostedSlots.advanceAllGenerations();

    // Report every hosted plug-in as going away (message thread only).
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        std::shared_ptr<EngineHost> removal;
        {
            std::lock_guard<std::mutex> lock(callbackLock);
            removal = host;
        }
        if (removal)
            for (int s = 0; s < numInsertSlots; ++s)
                if (auto* inst = hostedSlots.insertSlots()[s].instance.load())
                    removal->insertPluginRemoved(s, inst);
    }
    for (auto& slot : hostedSlots.insertSlots())
        slot.instance.store(nullptr);
    if (auto* gen = slotTableGeneration.load())
        gen->fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(callbackLock);
        host = nullptr;
    }

    releaseResources();

    hostedSlots.insertSlots().freeRetiredAtShutdown();

    streamer.stop();
    streamer.markAllDetached();
    masterReference.clear();

    sources.cancelAllLibraryLoads();
    soundFontChannelLoads->stop();
    poolCancelFlag->store(true);
    // Bounded: a load held by a file that never answers must not hold the
    // quit; the pool's own end stops what is left.
    if (!libraryPool.removeAllJobs(false, kLibraryJobsQuitWaitMs))
        juce::Logger::writeToLog("AUDIO: trabalhos da biblioteca ainda em curso ao sair; seguindo sem eles");

    {
        std::lock_guard<std::mutex> lock(callbackLock);
        editorCallback = nullptr;
    }
    workers.stopAll();
    streamer.stop();
    {
        std::lock_guard<std::mutex> lock(pluginLock);
        for (auto& c : channels)
            c.instrumentPlugin.reset();
    }
}

//==============================================================================
// Host link

void TimbresProcessor::setHost(std::shared_ptr<EngineHost> newHost)
{
    auto* formats = newHost != nullptr ? newHost->pluginFormatManager() : nullptr;
    // Loads started against another hosting context are dropped when they complete.
    if (formats != pluginFormatManager)
        hostedSlots.discardLoadsInFlight();
    knownPluginList = newHost != nullptr ? newHost->knownPluginList() : nullptr;
    pluginFormatManager = formats;
    quarantineMigrationList = newHost != nullptr ? newHost->quarantineMigrationList() : nullptr;
    slotTableGeneration.store(newHost != nullptr ? newHost->slotTableGeneration() : nullptr);
    hostBusyCount.store(newHost != nullptr ? newHost->busyCount() : nullptr);
    masterProcessor.store(newHost != nullptr ? newHost->masterProcessor() : nullptr);
    std::atomic_store(&hostPianoVisualState, newHost != nullptr ? newHost->pianoVisualState() : nullptr);
    std::lock_guard<std::mutex> lock(callbackLock);
    host = std::move(newHost);
}

std::shared_ptr<EngineHost> TimbresProcessor::getHost() const
{
    static const auto neutral = std::make_shared<EngineHost>();
    std::lock_guard<std::mutex> lock(callbackLock);
    return host != nullptr ? host : neutral;
}

void TimbresProcessor::setEditorCallback(EditorCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackLock);
    editorCallback = std::move(callback);
}

void TimbresProcessor::retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin)
{
    if (plugin == nullptr)
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    std::shared_ptr<EngineHost> removal;
    EditorCallback editor;
    {
        std::lock_guard<std::mutex> lock(callbackLock);
        if (location == HostedPluginLocation::insertSlot)
            removal = host;
        editor = editorCallback;
    }
    // Called outside the lock: a callback may close windows that call back in.
    if (removal)
        removal->insertPluginRemoved(index, plugin);
    if (editor)
        editor(location, index, plugin);
}

std::shared_ptr<PianoVisualState> TimbresProcessor::getHostPianoVisualState() const
{
    return std::atomic_load(&hostPianoVisualState);
}

std::atomic<std::uint64_t>* TimbresProcessor::getSlotTableGeneration() const noexcept
{
    return slotTableGeneration.load();
}

MasterProcessor* TimbresProcessor::getMasterProcessor() const noexcept
{
    return masterProcessor.load();
}

//==============================================================================
// Parameters and keyboard response

const ChannelParameters& TimbresProcessor::channelParameters(int channel) const noexcept
{
    return channels[(size_t) juce::jlimit(0, kNumChannels - 1, channel)].params;
}

//==============================================================================
// MIDI helpers

void TimbresProcessor::handleMidiControl(const juce::MidiMessage& message, bool pedalInverted) noexcept
{
    controllerDisplay.handle(message, pedalInverted);
    session.handlePerformanceControl(message, pedalInverted);
}

void TimbresProcessor::handleNordPanelMidi(const juce::MidiMessage& message)
{
    const int n = message.getRawDataSize();
    if (n < 1 || n > 3)
        return;
    if (pianoVisualState != nullptr)
        pianoVisualState->noteEvent(message);
    if (auto host = getHostPianoVisualState(); host != nullptr && host != pianoVisualState)
        host->noteEvent(message);
    handleMidiControl(message, false);
    prePass.pushUserInterfaceMidi(message.getRawData(), n);
}

void TimbresProcessor::resetChannelMidi(int channel) noexcept
{
    if (!isValidChannel(channel))
        return;
    auto& rs = stripBank.renderState(channel);
    rs.resetMarkers();
    if (rs.heldNoteCounter > 0)
        rs.pitchWheelReset.store(true);
    rs.heldNoteCounter = 0;
    for (int v = 0; v < VoiceAllocator::kNumVoices; ++v)
        if (voices.voices[(size_t) v].channel == channel)
            if (auto* src = streamer.source(v))
                src->invalidate();
    voices.cutChannel(channel); // their last output fades out instead of clicking
}

//==============================================================================
// Rendering seam

void TimbresProcessor::setChannelRenderer(std::unique_ptr<ChannelRenderer> renderer)
{
    if (renderer == nullptr)
        renderer = std::make_unique<SampleChannelRenderer>();
    std::unique_ptr<ChannelRenderer> old;
    {
        SuspendedProcessing suspended(*this);
        if (prepared.load())
            prepareChannelRenderer(*renderer);
        old = std::exchange(channelRenderer, std::move(renderer));
    }
    if (old != nullptr)
        old->release();
}

void TimbresProcessor::linkRenderContext() noexcept
{
    auto& ctx = renderContext;
    for (int c = 0; c < kNumChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        auto& links = ctx.channels[(size_t) c];
        links.params = &ch.params;
        links.zones = &ch.zones;
        links.zonesByKey = &ch.zonesByKey;
        links.velocityTable = &ch.velocityTable;
        links.sourceGain = &ch.sourceGain;
        links.organSource = &ch.organSource;
        links.instrument = &ch.instrumentPlugin;
        links.soundFontPreset = &sources[(size_t) c].sfPreset;
        links.organ = &ch.organ;
        links.organWanted = &sources[(size_t) c].organWanted;
        links.stageOrgan = &stageOrganBank.channel(c);
        links.nordLayer = nordLayerChannels.layerSlot(c);
        links.nordWanted = nordLayerChannels.wantedFlag(c);
        links.nordKeyboardHold = nordLayerChannels.keyboardHoldFlag(c);
        for (int k = 0; k < 4; ++k)
            if (auto* slot = getInsertSlot(2 + 4 * c + k))
                links.inserts[(size_t) k] = { &slot->instance, &slot->prepared, &slot->bypass };
    }
    ctx.globals = &globals;
    ctx.strips = &stripBank;
    ctx.routing = &channelRouting;
    ctx.soundFonts = &soundFontSlots;
    ctx.voices = &voices;
    ctx.streamer = &streamer;
    ctx.workers = &workers;
    ctx.midiResync = &midiResync;
    ctx.nordSession = &session.values();
}

void TimbresProcessor::prepareChannelRenderer(ChannelRenderer& renderer)
{
    // The strips start from each channel's gain and rotary use of this moment. A
    // copy of the context carries them, so a block that may still run never sees
    // these values.
    std::array<float, kNumChannels> gains {};
    auto ctx = renderContext;
    const bool solo = anySoloActive();
    const float master = readFloat(globals.gain, 1.0f);
    for (int c = 0; c < kNumChannels; ++c)
    {
        gains[(size_t) c] = channelGain(c, solo, master);
        ctx.stripRotary[(size_t) c] = channelUsesStripRotary(c);
    }
    ctx.midi = nullptr;
    ctx.reverbSend = nullptr;
    ctx.numSamples = 0;
    ctx.sampleRate = engineSampleRate;
    ctx.anySolo = solo;
    ctx.channelGains = &gains;
    renderer.prepare(ctx, engineBlockSize);
}

void TimbresProcessor::renderChannels(juce::AudioBuffer<float>& output)
{
    if (channelRenderer == nullptr || renderContext.midi == nullptr)
        return;
    channelRenderer->renderChannels(output, renderContext);
}

float TimbresProcessor::getChannelLevel(int channel) const noexcept
{
    return stripBank.renderState(channel).meterLevel.load();
}

float TimbresProcessor::channelGain(int channel, bool anySolo, float gain) const noexcept
{
    if (!isValidChannel(channel))
        return 0.0f;
    const auto& p = channels[(size_t) channel].params;
    // A session channel follows the session's main channel: it sounds while
    // that channel is on, unmuted and not soloed away and its own section is
    // on, at its own volume (the main channel: its session gain) times the
    // main channel's volume.
    const auto& values = session.values();
    if ((values.activeMask() & (1u << channel)) != 0)
    {
        const int m = juce::jlimit(0, kNumChannels - 1, values.gainChannel.load(std::memory_order_relaxed));
        const auto& main = channels[(size_t) m].params;
        if (!readBool(main.on, true) || readBool(main.mute, false) || (anySolo && !readBool(main.solo, false))
            || !values.sectionEnabled[(size_t) channel].load(std::memory_order_relaxed))
            return 0.0f;
        // The panel's section solo leaves only its channels sounding.
        const auto soloMask = values.sectionSoloMask.load(std::memory_order_relaxed);
        if (soloMask != 0 && (soloMask & (1u << channel)) == 0)
            return 0.0f;
        const float own =
            channel == m ? values.sessionGain[(size_t) m].load(std::memory_order_relaxed) : readFloat(p.vol, 1.0f);
        return own * readFloat(main.vol, 1.0f) * gain;
    }
    if (!readBool(p.on, true) || readBool(p.mute, false) || (anySolo && !readBool(p.solo, false)))
        return 0.0f;
    return readFloat(p.vol, 1.0f) * gain;
}

bool TimbresProcessor::anySoloActive() const noexcept
{
    const auto mask = sources.soundMask();
    for (int c = 0; c < kNumChannels; ++c)
        if ((mask & (1u << c)) != 0 && readBool(channels[(size_t) c].params.solo, false))
            return true;
    return false;
}

bool TimbresProcessor::insidePluginHost() const noexcept
{
    return !(wrapperType == juce::AudioProcessor::wrapperType_Undefined
             || wrapperType == juce::AudioProcessor::wrapperType_Standalone);
}

int TimbresProcessor::readReverbPreset() const noexcept
{
    if (globals.rvbpreset == nullptr)
        return 1;
    return juce::jlimit(0, 11, readChoice(globals.rvbpreset, 1));
}

float TimbresProcessor::readReverbReturn() const noexcept
{
    if (globals.rvbreturn == nullptr)
        return 0.72f;
    const float v = globals.rvbreturn->get();
    return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.72f;
}

//==============================================================================
// Framework overrides

const juce::String TimbresProcessor::getName() const { return "Tavrel Live"; }

bool TimbresProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().isDisabled();
}

double TimbresProcessor::getTailLengthSeconds() const
{
    if (hostedSlots.getHostedReverbSlot() >= 0)
        return 30.0;
    // Twice the preset's longest band decay, its pre-delay and a margin, read
    // from the reverb's own table so the two can't drift apart.
    const auto& preset = reverbPresetAt((int) reverb.presetIndex.load());
    return 2.0 * (double) preset.longestTime() + (double) preset.preDelayMs * 0.001 + 0.85;
}

// The engine's state format comes with the state work; until then the engine
// saves nothing and ignores what it is given.
// getStateInformation and setStateInformation live in engine/state/TimbresProcessorState.cpp.

//==============================================================================
// Block processing

void TimbresProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    if (isSuspended())
        buffer.clear();
    else
        processBlockBody(buffer, midi);
    lifecycle->panicFade().process(buffer, buffer.getNumSamples());
}

void TimbresProcessor::processBlockBody(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const bool hostHadNotes = reconciler.countHostMidi(midi);

    const bool selfTestActive = selfTest.isActive();
    juce::int64 startTicks = 0;
    if (selfTestActive)
    {
        startTicks = juce::Time::getHighResolutionTicks();
        selfTest.process(midi, n);
    }

    buffer.clear();

    // Global sustain.
    sustainMirror = voices.midiSustain.load();
    const bool globalSustain = readBool(globals.gsus, false);
    if (!sustainMirror && !globalSustain)
    {
        std::array<float, kNumChannels> releaseTimes {};
        for (int c = 0; c < kNumChannels; ++c)
            releaseTimes[(size_t) c] = readFloat(channels[(size_t) c].params.release, 0.55f);
        voices.releaseAllChannelVoices(releaseTimes);
    }
    lastGlobalSustain = globalSustain;

    // The pre-pass up to pedal inversion.
    MidiPrePass::BlockInputs in;
    in.globalSustain = globalSustain;
    in.pedalInverted = readBool(globals.pedinv, false);
    in.velocityMode = readBool(globals.velcustomon, false) ? 5 : readChoice(globals.velcurve, 2);
    in.drawnCurve = &keyResponse.getDrawnCurveTable();
    in.insidePluginHost = insidePluginHost();
    in.sustainHeld = sustainMirror;
    in.nowMs = juce::Time::getMillisecondCounter();
    in.visual = pianoVisualState.get();
    in.display = &controllerDisplay;
    in.session = &session;
    prePass.gather(midi, hostHadNotes, in);

    if (midiResync.load() && midiResync.exchange(false))
    {
        safetyFilter.reset();
        for (int ch = 0; ch < 16; ++ch)
            if (const int e = prePass.capturedExpression[(size_t) ch].load(); e > 0)
                prePass.working().addEvent(juce::MidiMessage::controllerEvent(ch + 1, 11, e - 1), 0);
        for (auto& rs : stripBank.allRenderStates())
            rs.resetMarkers();
    }

    // Reset requests.
    if (prePass.allChannelsReset.load() && prePass.allChannelsReset.exchange(false))
    {
        prePass.appendAllChannelsReset();
        for (int c = 0; c < kNumChannels; ++c)
            if (auto* bank = soundFontSlots.get(c))
                bank->allSoundOff();
        for (auto& rs : stripBank.allRenderStates())
        {
            rs.renderCounter = 0;
            rs.resetMarkers();
            rs.pitchWheelReset.store(false);
        }
        stripBank.clearHeldNoteTable();
    }
    for (int c = 0; c < kNumChannels; ++c)
        if (prePass.channelReset[(size_t) c].load() && prePass.channelReset[(size_t) c].exchange(false))
        {
            resetChannelMidi(c);
            if (auto* bank = soundFontSlots.get(c))
                bank->allSoundOff();
        }

    prePass.runSafetyFilter(globalSustain, sustainMirror ? 1 : 0);
    voiceStartBaseline = voices.voiceStartCounter.load(std::memory_order_relaxed);
    midi.clear();

    // Reverb send and switch.
    reverbSend.setSize(2, n, false, false, true);
    reverbSend.clear();
    reverbSwitchSmoother.setTargetValue(globals.rvbon != nullptr && readBool(globals.rvbon, false) ? 1.0f : 0.0f);
    const float switchStart = reverbSwitchSmoother.getCurrentValue();
    reverbSwitchSmoother.skip(n);
    const float switchEnd = reverbSwitchSmoother.getCurrentValue();

    // Render the channels.
    const bool solo = anySoloActive();
    const float gain = readFloat(globals.gain, 1.0f);
    auto& gainCache = stripBank.channelGains();
    for (int c = 0; c < kNumChannels; ++c)
    {
        gainCache[(size_t) c] = channelGain(c, solo, gain);
        renderContext.stripRotary[(size_t) c] = channelUsesStripRotary(c);
    }
    auto& ctx = renderContext;
    ctx.midi = &prePass.working();
    ctx.reverbSend = &reverbSend;
    ctx.numSamples = n;
    ctx.sampleRate = engineSampleRate;
    ctx.reverbSwitchStart = switchStart;
    ctx.reverbSwitchEnd = switchEnd;
    ctx.anySolo = solo;
    ctx.channelGains = &gainCache;
    renderChannels(buffer);
    ctx.midi = nullptr; // outside the block renderChannels renders nothing
    ctx.numSamples = 0;
    voices.markIdleIfSilent();

    // Reverb return.
    reverbReturnSmoother.setTargetValue(readReverbReturn());
    const float g0 = reverbReturnSmoother.getCurrentValue();
    reverbReturnSmoother.skip(n);
    const float g1 = reverbReturnSmoother.getCurrentValue();

    const int reverbSlot = hostedSlots.getHostedReverbSlot();
    if (reverbSlot < 0)
    {
        reverb.presetIndex.store(readReverbPreset());
        reverb.decay.store(readFloat(globals.rvbdecay, 0.5f));
        reverb.preDelay.store(readFloat(globals.rvbpredelay, 0.5f));
        reverb.tone.store(readFloat(globals.rvbtone, 0.5f));
        reverb.modulation.store(readFloat(globals.rvbmod, 0.5f));
        reverb.hold.store(readBool(globals.rvbhold, false));
        if (reverb.isPrepared())
        {
            reverb.process(reverbSend);
            if (reverb.isAwake())
                output::mixReturn(buffer, reverbSend, n, g0, g1);
        }
    }

    // Master inserts.
    for (int s = 0; s < 2; ++s)
    {
        auto& slot = hostedSlots.insertSlots()[s];
        auto* inst = slot.instance.load(std::memory_order_acquire);
        if (inst == nullptr || !slot.prepared.load() || slot.bypass.load())
            continue;
        if (s == reverbSlot)
        {
            tavrel::engine::processMasterInsert(*inst, reverbSend, n, stripBank.insertScratch(), prePass.working());
            output::mixReturn(buffer, reverbSend, n, g0, g1);
        }
        else
            tavrel::engine::processMasterInsert(*inst, buffer, n, stripBank.insertScratch(), prePass.working());
    }

    // Timbre preview.
    SamplePreviewPlayer::mixInto(audition.state(), buffer, engineSampleRate);

    // Output guards. A buffer nothing wrote into since it was cleared holds
    // zeros: there is nothing to scan.
    const bool untouched = tavrelplatform::SilenceSkipping::isOn() && buffer.hasBeenCleared();
    if (!untouched && output::hasNonFinite(buffer, n))
    {
        invalidBlocks.fetch_add(1);
        buffer.clear();
        resetAllChannelRenderState();
        reverb.reset();
        reverbSend.clear();
        for (auto& slot : hostedSlots.insertSlots())
            slot.resetRequest.store(true);
    }
    if (output::applyPeakGuard(buffer, n))
        peakGuardBlocks.fetch_add(1);

    if (selfTestActive)
    {
        bool sounding = false;
        for (const auto& rs : stripBank.allRenderStates())
            sounding = sounding || rs.renderedThisBlock.load();
        if (!sounding && !voices.isIdle())
            sounding = voices.numActiveVoices() > 0;
        selfTest.measure(buffer, n, startTicks, sounding, voices.numActiveVoices());
    }
}

void TimbresProcessor::resetAllChannelRenderState() noexcept
{
    stripBank.resetAll();
    // The strips' EQ and cut filters live with the render loop.
    if (channelRenderer != nullptr)
        channelRenderer->resetStripFilters();
}

//==============================================================================
// Prepare and release

void TimbresProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    try
    {
        prepareBody(sampleRate, maximumExpectedSamplesPerBlock);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog("AUDIO: falha no preparo do motor: " + juce::String(e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog("AUDIO: falha no preparo do motor");
    }
}

void TimbresProcessor::prepareBody(double sampleRate, int blockSize)
{
    audition.cancel();
    engineSampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    engineBlockSize = juce::jmax(64, blockSize);
    lifecycle->panicFade().prepare(engineSampleRate);

    const bool solo = anySoloActive();
    const float gain = readFloat(globals.gain, 1.0f);
    for (int c = 0; c < kNumChannels; ++c)
        stripBank.channelGains()[(size_t) c] = channelGain(c, solo, gain);

    prePass.prepare();
    safetyFilter.reset();
    safetyFilter.requestPitchWheelCentre();

    selfTest.configure(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST", {}),
                       juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST_QUIT_SECONDS", "0"),
                       engineSampleRate);

    if (streamer.numSources() != VoiceAllocator::kNumVoices || !streamer.isRunning())
        streamer.restart(VoiceAllocator::kNumVoices);

    const int L = juce::jmax(8192, engineBlockSize);
    stripBank.prepareBuffers(L);
    stripBank.reserveMidi(MidiPrePass::kReservedBytes, 4096);

    workers.restart(engineBlockSize);
    nordLayerChannels.prepare(engineSampleRate, engineBlockSize);

    // Banks loaded at another rate are loaded again at this one; a failed reload
    // leaves the channel without its SoundFont.
    {
        auto reload = soundFontSlots.reloadAtRate(engineSampleRate);
        for (int c : reload.failedChannels)
            if (c >= 0 && c < kNumChannels)
            {
                sources[(size_t) c].soundFontEnabled = false;
                sources.clearHoldsSound(c);
            }
        for (auto& old : reload.retired)
            retireSoundFont(std::move(old));
    }

    for (int c = 0; c < kNumChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        auto& rs = stripBank.renderState(c);

        // Organ: only for a channel that wants one.
        if (sources[(size_t) c].organWanted)
        {
            if (ch.organ == nullptr)
                ch.organ = std::make_unique<TavrelOrganLayer>();
            if (setUpChannelOrgan(c, L))
            {
                rs.rotaryMarker = -1;
                ch.organ->setSuspended(false);
            }
            else
            {
                sources[(size_t) c].organWanted = false;
                sources.clearHoldsSound(c);
                sources.markLoadFailure(c, organFamilyName(ch.organFamily));
            }
        }
        rs.organMarker = -1;
        rs.soundFontMarker = -1;
        rs.nordMarker = -1;
    }

    stageOrganBank.prepare(engineSampleRate);

    reverbSend.setSize(2, L, false, true, false);
    reverbSend.clear();
    reverbScratch.setSize(2, L, false, true, false);
    reverbScratch.clear();

    reverb.presetIndex.store(readReverbPreset());
    reverb.prepare(engineSampleRate, engineBlockSize);
    reverbReturnSmoother.reset(engineSampleRate, 0.04);
    reverbReturnSmoother.setCurrentAndTargetValue(readReverbReturn());
    reverbSwitchSmoother.reset(engineSampleRate, 0.03);
    reverbSwitchSmoother.setCurrentAndTargetValue(readBool(globals.rvbon, false) ? 1.0f : 0.0f);

    for (int c = 0; c < kNumChannels; ++c)
    {
        stripBank.prepareChannel(c, engineSampleRate, engineBlockSize, channels[(size_t) c].params);
        stripBank.autoEq(c).clearState();
        stripBank.autoEq(c).setCoefficients(ChannelLifecycle::makeCategoryProfile(sources.getCategory(c), engineSampleRate));
    }

    auto& insertScratch = stripBank.insertScratch();
    stripBank.prepareInsertScratch(L);
    for (auto& slot : hostedSlots.insertSlots())
        if (auto* inst = slot.instance.load())
            tavrel::engine::growInsertScratch(insertScratch, tavrel::engine::hostedInsertWidth(*inst), L);

    prepareHostedPlugins();

    for (auto& rs : stripBank.allRenderStates())
    {
        rs.instrumentMarker = -1;
        rs.pitchWheelReset.store(false);
    }

    voices.clearHeldKeys();
    for (int v = 0; v < VoiceAllocator::kNumVoices; ++v)
    {
        auto& voice = voices.voices[(size_t) v];
        voice.sampleRate = engineSampleRate;
        voice.startOrder = 0;
        voice.lastEnvelope = 0.0f;
        voice.envelope.reset();
        if (auto* src = streamer.source(v))
            src->invalidate();
    }

    if (channelRenderer != nullptr)
        prepareChannelRenderer(*channelRenderer);

    prepared.store(true);
}

void TimbresProcessor::prepareHostedPlugins()
{
    hostedSlots.prepareAll(engineSampleRate, engineBlockSize);
}

void TimbresProcessor::releaseResources()
{
    audition.cancel();
    const bool wasPrepared = prepared.exchange(false);
    SuspendedProcessing suspended(*this);

    workers.stopAll();

    hostedSlots.releaseAll();

    if (wasPrepared)
    {
        for (auto& rs : stripBank.allRenderStates())
        {
            rs.resetMarkers();
            rs.heldNoteCounter = 0;
            rs.renderedThisBlock.store(false);
            rs.meterLevel.store(0.0f);
        }
        voices.resetAll();
        if (channelRenderer != nullptr)
            channelRenderer->release();
    }
    safetyFilter.reset();
    prePass.allChannelsReset.store(false);
    for (auto& rs : stripBank.allRenderStates())
        rs.pitchWheelReset.store(false);
    reverb.reset();
    reverbSend.clear();
    for (int c = 0; c < kNumChannels; ++c)
        tavrel::engine::resetChannelDsp(stripBank.dsp(c));
}

//==============================================================================
// Channel lifecycle and services

void TimbresProcessor::pushNordAmpEq(int channel) noexcept
{
    if (isValidChannel(channel))
        ChannelAmpEq::read(channels[(size_t) channel].params).pushTo(stripBank.effectsChain(channel));
}

bool TimbresProcessor::channelUsesStripRotary(int channel) const noexcept
{
    // A stage organ model runs its rotary in the channel's effects chain.
    if (!isValidChannel(channel) || !sources.holdsSound(channel, std::memory_order_relaxed)
        || sources[(size_t) channel].nordDrawbarFlag.load(std::memory_order_relaxed)
        || stageOrganBank.channel(channel).isActive())
        return false;
    if (sources[(size_t) channel].organFlag.load(std::memory_order_acquire))
        if (const auto* organ = channels[(size_t) channel].organ.get())
        {
            const int family = juce::jlimit(0, 3, organ->getFamily());
            if (family == 0 || family == 3)
                return false;
        }
    return true;
}

void TimbresProcessor::resetRuntimeMarkers() noexcept
{
    for (auto& rs : stripBank.allRenderStates())
    {
        rs.heldNoteCounter = 0;
        rs.resetMarkers();
    }
    stripBank.clearHeldNoteTable();
    voices.resetAll();
}

TimbresProcessor::Channel* TimbresProcessor::getChannel(int channel) noexcept
{
    return isValidChannel(channel) ? &channels[(size_t) channel] : nullptr;
}

juce::AudioPluginInstance* TimbresProcessor::getChannelProcessor(int channel) const noexcept
{
    return isValidChannel(channel) ? channels[(size_t) channel].instrumentPlugin.get() : nullptr;
}

juce::String TimbresProcessor::getChannelSoundName(int channel) const
{
    if (!isValidChannel(channel))
        return {};
    return sources.getSoundName(channel);
}

bool TimbresProcessor::hasNordLayerBound(int channel) const noexcept { return isValidChannel(channel) && sources[(size_t) channel].nordEnabled; }
bool TimbresProcessor::isChannelOrgan(int channel) const noexcept { return isValidChannel(channel) && sources[(size_t) channel].organWanted && channels[(size_t) channel].organ != nullptr; }
bool TimbresProcessor::channelPlaysKeys(int channel) const
{
    return isValidChannel(channel)
           && (sources.hasNonPluginSource(channel) || getChannelProcessor(channel) != nullptr
               || !channels[(size_t) channel].zones.empty());
}

bool TimbresProcessor::hasAnyPluginPending() const
{
    for (const auto& s : hostedSlots.insertSlots())
        if (s.awaitingRestore.load())
            return true;
    return sources.anyRestoredSource();
}

bool TimbresProcessor::isBusyLoading() const
{
    if (libraryLoadsInFlight->load() >= 1)
        return true;
    if (soundFontChannelLoads->channelsLoading() >= 1)
        return true;
    for (const auto& s : hostedSlots.insertSlots())
        if (s.loadInFlight.load())
            return true;
    {
        std::lock_guard<std::mutex> lock(sources.soundLock());
        for (int c = 0; c < kNumChannels; ++c)
            if (sources[(size_t) c].pendingLibrarySound || hostedSlots.isInstrumentLoadInFlight(c))
                return true;
    }
    return !soundListScan.isScanned();
}

bool TimbresProcessor::takeCaptureFailedFlag()
{
    std::lock_guard<std::mutex> lock(stateLock);
    return std::exchange(captureFailed, false);
}

void TimbresProcessor::setCaptureFailedFlag(bool failed)
{
    std::lock_guard<std::mutex> lock(stateLock);
    captureFailed = failed;
}

int TimbresProcessor::getChannelColour(int channel) const noexcept
{
    return isValidChannel(channel) ? channelColour[(size_t) channel] : -1;
}

void TimbresProcessor::setChannelColour(int channel, int colour) noexcept
{
    if (isValidChannel(channel))
        channelColour[(size_t) channel] = colour;
}

//==============================================================================
// Insert slots

bool TimbresProcessor::hasPluginContent() const
{
    {
        std::lock_guard<std::mutex> lock(pluginLock);
        for (const auto& c : channels)
            if (c.instrumentPlugin != nullptr)
                return true;
    }
    for (const auto& s : hostedSlots.insertSlots())
        if (s.instance.load() != nullptr)
            return true;
    return false;
}

//==============================================================================
// Library and sound list

void TimbresProcessor::installTimbreList(std::vector<TimbreEntry> list)
{
    getTimbreLoader().reloads().installTimbreList(std::move(list));
}

void TimbresProcessor::startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults)
{
    getTimbreLoader().startTimbreLoadWorker(channel, entry, applyDefaults);
}

LibraryTimbreLoader& TimbresProcessor::getTimbreLoader()
{
    if (timbreLoader == nullptr)
        timbreLoader = std::make_unique<LibraryTimbreLoader>(*this);
    return *timbreLoader;
}

TimbresProcessor::PreparedSizes TimbresProcessor::getPreparedSizes() const
{
    PreparedSizes s;
    s.scratchSamples = stripBank.scratchSamples();
    s.sourceSamples = stripBank.sourceSamples();
    s.reverbSendSamples = reverbScratch.getNumSamples();
    s.instrumentScratchChannels = stripBank.instrumentScratchChannels();
    s.delaySamples = stripBank.renderState(0).delayBuffer.getNumSamples();
    s.insertScratchChannels = stripBank.insertScratchChannels();
    s.dspBlockSamples = stripBank.dsp(0).getDelayLength();
    return s;
}

void TimbresProcessor::applyOrganMidiVolume(int channel)
{
    if (!isValidChannel(channel))
        return;
    auto* organ = channels[(size_t) channel].organ.get();
    if (organ == nullptr)
        return;
    const int mc = channelRouting.routing(channel).midiChannel.load();
    const int index = mc == 0 ? 16 : juce::jlimit(0, 15, mc - 1);
    const int vol = prePass.capturedVolume[(size_t) index].load();
    const int expr = prePass.capturedExpression[(size_t) index].load();
    organ->setMidiVolumeExpression(vol > 0 ? (float) (vol - 1) / 127.0f : 1.0f, expr > 0 ? (float) (expr - 1) / 127.0f : 1.0f);
}

void TimbresProcessor::setChannelWantsOrgan(int channel, bool wants)
{
    if (!isValidChannel(channel))
        return;
    {
        std::lock_guard<std::mutex> state(stateLock);
        auto& ch = channels[(size_t) channel];
        if (wants && ch.organ == nullptr)
            ch.organ = std::make_unique<TavrelOrganLayer>();
        sources[(size_t) channel].organWanted = wants;
        sources[(size_t) channel].organFlag = wants;
    }
    sources.setHoldsSound(channel, wants || getChannelProcessor(channel) != nullptr);
    if (prepared.load())
        prepareToPlay(engineSampleRate, engineBlockSize);
}

//==============================================================================
// Stage-keyboard layers

