#include "engine/voice/SampleChannelRenderer.h"
#include "organ/TavrelOrganLayer.h"

#include "engine/ChannelRouting.h"
#include "engine/RenderWorkerPool.h"
#include "engine/detail/MidiAppend.h"
#include "engine/detail/MidiStorage.h"
#include "engine/sf2/SoundFontSlots.h"
#include "engine/session/NordSessionFollow.h"
#include "engine/session/NordSessionValues.h"
#include "engine/stageorgan/StageOrganChannel.h"
#include "engine/voice/ChannelStripBank.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "platform/SilenceSkipping.h"

#include <cmath>

namespace
{
// The empty MIDI of a channel given none. Built when the library loads: a
// function-local static would be built (and its destructor registered, which
// can allocate) on the audio thread the first time a block needs it.
const juce::MidiBuffer sampleRendererNoMidi;
} // namespace

using namespace tavrel::engine;

void SampleChannelRenderer::prepare(const ChannelRenderContext& ctx, int blockSize)
{
    reading.from = nullptr; // the first block reads every parameter
    allocator = ctx.voices;
    if (allocator == nullptr)
        return;
    if (dispatch == nullptr)
        dispatch = std::make_unique<VoiceRenderDispatch>(*allocator);
    allocator->prepare(ctx.sampleRate);
    allocator->streamer = ctx.streamer;
    preparedBlock = juce::jmax(1, blockSize);
    dispatch->prepare(preparedBlock);
    dispatch->worker = ctx.workers != nullptr ? &ctx.workers->voiceWorker() : nullptr;
    dispatch->parallel = ctx.workers != nullptr && ctx.workers->parallelVoices();
    for (auto& b : buffers)
    {
        b.setSize(2, preparedBlock, false, false, false);
        b.clear();
    }
    sideBus.setSize(2, preparedBlock, false, false, false);
    sideBus.clear();
    // The hosted scratch keeps room for the widest plug-in already installed (a
    // channel instrument or a channel insert), so a new device setup does not
    // leave it to grow on the audio thread.
    int widest = 2;
    auto widen = [&widest](const juce::AudioPluginInstance* p) {
        if (p != nullptr)
            widest = juce::jmax(widest, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    };
    for (const auto& links : ctx.channels)
    {
        widen(instrumentOf(links));
        for (const auto& view : links.inserts)
            if (view.instance != nullptr)
                widen(view.instance->load());
    }
    hosted.prepare(preparedBlock, widest);
    organSource.prepare(preparedBlock);
    nordLayers.prepare(allocator);
    soundFontLastSustain.fill(-1);
    tavrel::engine::detail::reserveWritten(instrumentMidi, 65536); // resets and sustain resends write 16 events per message
    tavrel::engine::detail::reserveWritten(heldKeyMidi, 65536);   // a block's MIDI behind the held keys' note ons
    insertMidi.ensureSize(256);
    for (int c = 0; c < kChannels; ++c)
    {
        strips[(size_t) c].setUnits(ctx.strips->units(c));
        const float gain = ctx.channelGains != nullptr ? (*ctx.channelGains)[(size_t) c] : 1.0f;
        strips[(size_t) c].prepare(ctx.sampleRate, preparedBlock, stripInputs(ctx, c, gain, false));
    }
}

ChannelStripInputs SampleChannelRenderer::stripInputs(const ChannelRenderContext& ctx, int c, float targetGain, bool produced) noexcept
{
    const auto& p = *ctx.channels[(size_t) c].params;
    ChannelStripInputs in;
    in.targetGain = targetGain;
    in.send = readFloat(p.rvb, 0.0f);
    in.comp = readFloat(p.comp, 0.0f);
    in.lowCut = readFloat(p.lcut, 0.0f);
    in.highCut = readFloat(p.hcut, 0.0f);
    in.eqLow = readFloat(p.eqLow, 0.0f);
    in.eqMid = readFloat(p.eqMid, 0.0f);
    in.eqHigh = readFloat(p.eqHigh, 0.0f);
    in.echo = readFloat(p.dly, 0.0f);
    in.produced = produced;
    in.autoEq = readBool(p.aeq, false);
    in.rotary = ctx.stripRotary[(size_t) c];
    in.rotaryAmount = readFloat(p.rotAmt, 0.0f);
    in.rotaryMode = readChoice(p.rotMode, ChannelRotary::stop);
    in.ampEq = ChannelAmpEq::read(p);
    return in;
}

ChannelChainStage SampleChannelRenderer::chainStage(const ChannelRenderContext& ctx, int c,
                                                    const ChannelStripInputs& in) const noexcept
{
    ChannelChainStage stage;
    const auto* session = ctx.nordSession;
    if (session != nullptr)
    {
        stage.sessionRotaryWord = session->rotaryWord.load(std::memory_order_relaxed);
        stage.levelBeforeRotary = session->rotaryEffects.load(std::memory_order_relaxed);
    }
    // The session's synth clock locks the tempo effects of its channels' chains
    // too (from the block's last restart point when it has one).
    const auto& clock = nordLayers.sync();
    const auto mask = session != nullptr ? session->activeMask() : 0u;
    if (clock.beatsPerSample() > 0.0 && (mask & (1u << c)) != 0)
    {
        const int restarts = clock.restartCount();
        stage.beatsPerSample = clock.beatsPerSample();
        stage.tempoPhase =
            restarts == 0 ? clock.basePhase() : -(double) clock.restartPoint(restarts - 1) * clock.beatsPerSample();
    }
    const auto& links = ctx.channels[(size_t) c];
    if (soundFontOf(ctx, c) != nullptr)
        return stage; // a SoundFont plays instead of the channel's layer or organ
    if (const auto* layer = NordLayerRender::layerOf(ctx, c))
    {
        stage.kind = layer->kind() == tavreldaw::nord::NordLayerInstance::piano ? ChannelChainStage::Kind::pianoLayer
                                                                                : ChannelChainStage::Kind::synthLayer;
        stage.layerLevelOn = layer->activeSettings().levelToOutput != 0;
        stage.layerLevel = layer->getOutputLevel();
        return stage;
    }
    if (organOf(links) != nullptr && links.stageOrgan != nullptr && links.stageOrgan->isActive())
    {
        stage.kind = ChannelChainStage::Kind::stageOrgan;
        stage.organMorphWord = links.stageOrgan->morphWord();
        stage.organDrive = links.stageOrgan->drive();
        stage.organStop = links.stageOrgan->stop();
        stage.rotaryAmount = in.rotaryAmount;
        stage.rotaryMode = in.rotaryMode;
    }
    return stage;
}

tavrelsf2::SoundFontInstance* SampleChannelRenderer::soundFontOf(const ChannelRenderContext& ctx, int channel) noexcept
{
    return ctx.soundFonts != nullptr ? ctx.soundFonts->get(channel) : nullptr;
}

VoiceFilterSettings SampleChannelRenderer::buildFilterRecord(const ChannelParameters& p) noexcept
{
    VoiceFilterSettings s;
    if (p.nFilterOn != nullptr) s.on = readBool(p.nFilterOn) ? 1 : 0;
    if (p.nFilterType != nullptr) s.type = readChoice(p.nFilterType, 1);
    if (p.nFilterCut != nullptr) s.cutoff = readFloat(p.nFilterCut, 18000.0f);
    if (p.nFilterRes != nullptr) s.resonance = readFloat(p.nFilterRes, 0.0f);
    if (p.nFilterTrack != nullptr) s.keyTrack = readChoice(p.nFilterTrack, 0);
    if (p.nFilterDrive != nullptr) s.drive = readChoice(p.nFilterDrive, 0);
    if (p.nFilterBright != nullptr) s.bright = readBool(p.nFilterBright) ? 1 : 0;
    if (p.nFilterEnvAmt != nullptr) s.envAmount = readFloat(p.nFilterEnvAmt, 0.0f);
    if (p.nFilterEnvA != nullptr) s.envAttack = readFloat(p.nFilterEnvA, 0.001f);
    if (p.nFilterEnvD != nullptr) s.envDecay = readFloat(p.nFilterEnvD, 45.0f);
    if (p.nFilterEnvR != nullptr) s.envRelease = readFloat(p.nFilterEnvR, 0.55f);
    if (p.nFilterVel != nullptr) s.velocity = readBool(p.nFilterVel) ? 1 : 0;
    return VoiceFilterSettings::sanitise(s);
}

void SampleChannelRenderer::readParameters(const ChannelRenderContext& ctx) noexcept
{
    const auto& g = *ctx.globals;
    const auto count = g.valueChanges.load(std::memory_order_acquire);
    if (reading.from == &g && reading.count == count)
        return;
    reading.from = &g;
    reading.count = count;
    const int gtransp = readInt(g.gtransp, 0);
    reading.globalSustain = readBool(g.gsus, false);
    for (int c = 0; c < kChannels; ++c)
    {
        const auto& p = *ctx.channels[(size_t) c].params;
        auto& r = reading.channels[(size_t) c];
        r.on = readBool(p.on, false);
        r.transpose = readInt(p.transp, 0) + gtransp + 12 * readInt(p.oct, 0);
        r.attack = readFloat(p.attack, 0.003f);
        r.release = readFloat(p.release, 0.55f);
        r.filter = buildFilterRecord(p);
        r.strip = stripInputs(ctx, c, 0.0f, false);
    }
}

void SampleChannelRenderer::refreshInputs(const ChannelRenderContext& ctx) noexcept
{
    readParameters(ctx);
    allocator->globalSustain = reading.globalSustain;
    for (int c = 0; c < kChannels; ++c)
    {
        auto& in = allocator->inputs[(size_t) c];
        const auto& links = ctx.channels[(size_t) c];
        const auto& r = reading.channels[(size_t) c];
        in.on = r.on;
        in.transpose = r.transpose;
        in.attack = r.attack;
        in.release = r.release;
        in.zonesByKey = links.zones != nullptr && !links.zones->empty() ? links.zonesByKey : nullptr;
        in.velocityTable = links.velocityTable;
        in.sourceGain = links.sourceGain != nullptr ? links.sourceGain->load(std::memory_order_relaxed) : 1.0f;
        in.organSource = links.organSource != nullptr && links.organSource->load(std::memory_order_relaxed);
        in.filter = r.filter;
    }
}

void SampleChannelRenderer::handleEvent(const ChannelRenderContext& ctx, const juce::uint8* d, int size,
                                        std::uint32_t& voiceChannels) noexcept
{
    auto& va = *allocator;
    const int type = d[0] & 0xF0, midiCh = (d[0] & 0x0F) + 1;
    if ((type == 0x90 && d[2] > 0) && size >= 3)
    {
        const int key = d[1];
        const auto id = va.registerNote(midiCh, key, d[2]);
        if (id == 0)
            return; // the held-note table is full
        // A channel that is off or has no zones starts no sample voice
        // (startVoice would return at once): its routing is not read. A
        // SoundFont or organ channel is one, and a burst of note-ons asked
        // every such channel's routing for every note; the channels left are
        // walked through their bits, in ascending order.
        if (voiceChannels == kUnknownChannels)
        {
            voiceChannels = 0;
            for (int c = 0; c < kChannels; ++c)
                if (va.inputs[(size_t) c].on && va.inputs[(size_t) c].zonesByKey != nullptr)
                    voiceChannels |= 1u << c;
        }
        for (auto left = voiceChannels; left != 0; left &= left - 1)
        {
            const int c = __builtin_ctz(left);
            const auto& in = va.inputs[(size_t) c];
            if (!in.on || in.zonesByKey == nullptr)
                continue;
            const auto& r = ctx.routing->routing(c);
            const int filter = r.midiChannel.load(std::memory_order_relaxed);
            if ((filter != 0 && filter != midiCh) || key < r.noteLow.load(std::memory_order_relaxed)
                || key > r.noteHigh.load(std::memory_order_relaxed))
                continue;
            const auto before = va.voiceStartCounter.load(std::memory_order_relaxed);
            va.startVoice(c, key, d[2], midiCh, id);
            if (va.voiceStartCounter.load(std::memory_order_relaxed) != before)
                notesStarted.fetch_add(1, std::memory_order_relaxed);
        }
    }
    else if (type == 0x80 || type == 0x90)
        va.releaseNote(midiCh, d[1]);
    else if (type == 0xB0)
    {
        const int cc = d[1];
        if (cc == 64 && d[2] >= 64)
            va.midiSustain.store(true, std::memory_order_relaxed);
        else if (cc == 64 || cc == 121)
        {
            va.midiSustain.store(false, std::memory_order_relaxed);
            if (!va.globalSustain)
                va.releaseSustainedVoices();
        }
        else if (cc == 120 || cc == 123)
            va.resetAll();
    }
}

namespace
{
// Whether an event changes sample voices (and so splits the voice render).
bool changesVoices(const juce::uint8* d, int size) noexcept
{
    if (size < 3)
        return false;
    const int type = d[0] & 0xF0;
    if (type == 0x80 || type == 0x90)
        return d[1] < 128;
    if (type == 0xB0)
        return d[1] == 64 || d[1] == 120 || d[1] == 121 || d[1] == 123;
    return false;
}
} // namespace

void SampleChannelRenderer::renderChannels(juce::AudioBuffer<float>& output, const ChannelRenderContext& ctx) noexcept
{
    if (allocator == nullptr || dispatch == nullptr)
        return;
    const int n = juce::jmin(ctx.numSamples, output.getNumSamples());
    if (n <= 0)
        return;
    auto& va = *allocator;
    dispatch->parallel = ctx.workers != nullptr && ctx.workers->parallelVoices();
    va.blockStartOrder = va.voiceStartCounter.load(std::memory_order_relaxed);
    refreshInputs(ctx);
    heldKeys.take(*ctx.strips, va);

    produced.fill(false);
    organRendered.fill(false);
    for (auto& b : buffers)
    {
        b.setSize(2, n, false, false, true);
        if (!b.hasBeenCleared())
            b.clear();
    }

    // Source pass: hosted instruments (a channel without a source forgets its
    // instrument MIDI state).
    blockPedal = va.midiSustain.load(std::memory_order_relaxed);
    previewTaken = false;
    organSource.beginBlock(ctx.midi);
    std::uint32_t soundFontChannels = 0; // a SoundFont overrides a channel's layer
    for (int c = 0; c < kChannels; ++c)
        soundFontChannels |= soundFontOf(ctx, c) != nullptr ? 1u << c : 0u;
    nordLayers.beginBlock(ctx, n, buffers, produced, blockPedal, hasOtherWork(ctx), soundFontChannels);
    for (int c = 0; c < kChannels; ++c)
        if (NordLayerRender::layerOf(ctx, c) != nullptr && soundFontOf(ctx, c) == nullptr)
        {
            if (!nordLayers.isScheduled(c))
                nordLayers.renderChannel(c);
        }
        else if (auto* organ = organOf(ctx.channels[(size_t) c]); organ != nullptr && soundFontOf(ctx, c) == nullptr)
            renderOrganSource(c, *organ, ctx, n);
        else if (auto* plugin = instrumentOf(ctx.channels[(size_t) c]))
            renderInstrumentSource(c, *plugin, ctx, n);
        else if (soundFontOf(ctx, c) == nullptr)
            clearInstrumentMidiState(ctx, c);
    // The layer channels scheduled on the audio thread, then the workers'
    // lists: every layer is complete before the sample voices mix a reset
    // layer's fading residual into its channel buffer.
    nordLayers.finishBlock();

    // Sample voices: the per-block release pass, then the events in stretches.
    dispatch->beginBlock(buffers, produced, juce::jmax(n, preparedBlock));
    va.releasePass();
    startHeldKeyVoices(ctx);
    int done = 0;
    std::uint32_t voiceChannels = kUnknownChannels;
    if (ctx.midi != nullptr)
        for (const auto meta : tavrel::engine::detail::eventsOf(*ctx.midi))
        {
            if (!changesVoices(meta.data, meta.numBytes))
                continue;
            const int pos = juce::jlimit(0, n - 1, meta.samplePosition);
            if (pos > done)
            {
                dispatch->run(done, pos - done);
                done = pos;
            }
            handleEvent(ctx, meta.data, meta.numBytes, voiceChannels);
        }
    if (n > done)
        dispatch->run(done, n - done);
    dispatch->streamRequest.store(false, std::memory_order_relaxed);

    // Source pass: SoundFont banks (after the sample voices, which leave a channel
    // without zones alone).
    for (int c = 0; c < kChannels; ++c)
        if (auto* bank = soundFontOf(ctx, c))
            renderSoundFontSource(c, *bank, ctx, n);

    // Strip and mix, channel by channel. While the session plays, its
    // channels mix into the output and every other channel into the side bus.
    const std::uint32_t sessionMask = ctx.nordSession != nullptr ? ctx.nordSession->activeMask() : 0u;
    const bool sessionActive = ctx.nordSession != nullptr && ctx.nordSession->isActive();
    bool sideBusUsed = false;
    readParameters(ctx); // a value set while the sources played reaches the strips now
    for (int c = 0; c < kChannels; ++c)
    {
        auto& rs = ctx.strips->renderState(c);
        rs.renderedThisBlock.store(produced[(size_t) c]);
        const float target = ctx.channelGains != nullptr ? (*ctx.channelGains)[(size_t) c] : 1.0f;
        inserts[(size_t) c].owner = this;
        inserts[(size_t) c].links = &ctx.channels[(size_t) c];
        inserts[(size_t) c].channel = c;
        // The strip publishes the channel's meters.
        auto in = reading.channels[(size_t) c].strip;
        in.targetGain = target;
        in.produced = produced[(size_t) c];
        in.rotary = ctx.stripRotary[(size_t) c];
        in.chain = chainStage(ctx, c, in);
        if (organRendered[(size_t) c])
            in.organAux = &organSource.auxBuffer(c);
        auto* destination = &output;
        if (sessionActive && (sessionMask & (1u << c)) == 0)
        {
            if (!sideBusUsed)
            {
                // Sized for the block ahead of time; a larger block grows it once.
                sideBus.setSize(2, n, false, false, true);
                sideBus.clear();
                sideBusUsed = true;
            }
            destination = &sideBus;
        }
        // Every channel sends its own level; a stage-keyboard layer also sends
        // fully while the reverb switch is on.
        const bool layer = NordLayerRender::layerOf(ctx, c) != nullptr;
        strips[(size_t) c].process(buffers[(size_t) c], n, in, *destination, ctx.reverbSend,
                                   layer ? ctx.reverbSwitchStart : 0.0f, layer ? ctx.reverbSwitchEnd : 0.0f,
                                   &inserts[(size_t) c]);
    }
    if (sessionActive)
        mixSessionOutput(output, n, sideBusUsed);
    blocksRendered.fetch_add(1, std::memory_order_relaxed);
}

void SampleChannelRenderer::mixSessionOutput(juce::AudioBuffer<float>& output, int n, bool sideBusUsed) noexcept
{
    // The session's group sits lower in the mix than a channel of its own.
    const int sides = juce::jmin(2, output.getNumChannels());
    if (!output.hasBeenCleared())
        for (int k = 0; k < sides; ++k)
            output.applyGain(k, 0, n, kSessionScale);
    if (!sideBusUsed || sideBus.hasBeenCleared())
        return;
    for (int k = 0; k < sides; ++k)
        output.addFrom(k, 0, sideBus, k, 0, n);
}

void SampleChannelRenderer::renderInstrumentSource(int c, juce::AudioPluginInstance& plugin, const ChannelRenderContext& ctx,
                                                   int n) noexcept
{
    const auto ci = (size_t) c;
    const auto& midi = ctx.midi != nullptr ? *ctx.midi : sampleRendererNoMidi;
    const auto& played = channelMidi(ctx, c);
    auto& rs = ctx.strips->renderState(c);
    const auto& r = ctx.routing->routing(c);

    HostedInstrumentMidi::Block b;
    b.channel = c;
    b.numSamples = n;
    b.transpose = allocator->inputs[ci].transpose;
    b.globalSustain = allocator->globalSustain;
    b.pedal = blockPedal;
    b.pendingReset = rs.pitchWheelReset.exchange(false);
    // A newly installed instrument starts with its pitch wheels centred.
    b.pitchCentre = pitchCentreRequest[ci].exchange(false) || lastInstrument[ci] != &plugin;
    lastInstrument[ci] = &plugin;
    b.midiChannelFilter = r.midiChannel.load(std::memory_order_relaxed);
    b.lowKey = r.noteLow.load(std::memory_order_relaxed);
    b.highKey = r.noteHigh.load(std::memory_order_relaxed);
    if (!previewTaken)
    {
        heldPreview = HostedInstrumentMidi::preview(allocator->heldCount, blockPedal, midi);
        previewTaken = true;
    }
    b.pedalAtEnd = heldPreview.pedal;
    b.anyKeyHeldAtEnd = heldPreview.anyKeyHeld;

    HostedInstrumentMidi::ChannelState st { rs.instrumentMarker.load(std::memory_order_relaxed), rs.heldNoteCounter };
    if (hostedMidi.build(played, instrumentMidi, b, st))
        ctx.requestMidiResync();
    rs.instrumentMarker.store(st.lastSustainSent, std::memory_order_relaxed);
    rs.heldNoteCounter = st.activeNotes;

    hosted.renderInstrument(c, plugin, buffers[ci], n, instrumentMidi);
    produced[ci] = true;
}

void SampleChannelRenderer::startHeldKeyVoices(const ChannelRenderContext& ctx) noexcept
{
    // Sample voices start directly; a channel without a sample set starts none.
    for (int c = 0; c < kChannels; ++c)
        heldKeys.forEachKey(c, ctx.routing->routing(c), [&](const VoiceAllocator::HeldNote& h) {
            allocator->startVoice(c, h.note, h.velocity, h.midiChannel, h.id);
        });
}

const juce::MidiBuffer& SampleChannelRenderer::channelMidi(const ChannelRenderContext& ctx, int c) noexcept
{
    const auto& block = ctx.midi != nullptr ? *ctx.midi : sampleRendererNoMidi;
    if (!heldKeys.wants(c))
        return block;
    // The held keys as note ons at the block's start, then the block's own MIDI:
    // the source takes them as keys struck now, with their transposition, key
    // range, pedal and release handled as for any other note.
    heldKeyMidi.clear();
    heldKeys.forEachKey(c, ctx.routing->routing(c), [this](const VoiceAllocator::HeldNote& h) {
        juce::uint8 on[3];
        HeldKeyRequests::noteOnOf(h, on);
        heldKeyMidi.addEvent(on, 3, 0);
    });
    heldKeyMidi.addEvents(block, 0, -1, 0);
    return heldKeyMidi;
}

bool SampleChannelRenderer::hasOtherWork(const ChannelRenderContext& ctx) const noexcept
{
    for (int c = 0; c < kChannels; ++c)
        if (soundFontOf(ctx, c) != nullptr || organOf(ctx.channels[(size_t) c]) != nullptr
            || instrumentOf(ctx.channels[(size_t) c]) != nullptr)
            return true;
    return false;
}

tavreldaw::organ::TavrelOrganLayer* SampleChannelRenderer::organOf(const ChannelRenderLinks& links) noexcept
{
    if (links.organ == nullptr || links.organWanted == nullptr || !links.organWanted->load(std::memory_order_acquire))
        return nullptr;
    return links.organ->get();
}

void SampleChannelRenderer::renderOrganSource(int c, tavreldaw::organ::TavrelOrganLayer& organ, const ChannelRenderContext& ctx,
                                              int n) noexcept
{
    const auto ci = (size_t) c;
    auto& rs = ctx.strips->renderState(c);
    const auto& r = ctx.routing->routing(c);
    const bool reset = rs.pitchWheelReset.exchange(false);
    TavrelOrganStatus status;
    organ.getStatus(status);
    if (!status.prepared)
    {
        rs.heldNoteCounter = 0;
        return;
    }
    const auto& midi = ctx.midi != nullptr ? *ctx.midi : sampleRendererNoMidi;
    OrganChannelSource::Block b;
    b.midi.channel = c;
    b.midi.numSamples = n;
    // A session channel starts notes and transposes as the session's main
    // channel says.
    b.midi.transpose = NordSessionFollow::followTotalTranspose(ctx, c, allocator->inputs[ci].transpose);
    b.midi.globalSustain = allocator->globalSustain;
    b.midi.pedal = blockPedal;
    b.midi.pendingReset = reset;
    b.midi.midiChannelFilter = r.midiChannel.load(std::memory_order_relaxed);
    b.midi.lowKey = r.noteLow.load(std::memory_order_relaxed);
    b.midi.highKey = r.noteHigh.load(std::memory_order_relaxed);
    if (!previewTaken)
    {
        heldPreview = HostedInstrumentMidi::preview(allocator->heldCount, blockPedal, midi);
        previewTaken = true;
    }
    b.midi.pedalAtEnd = heldPreview.pedal;
    b.midi.anyKeyHeldAtEnd = heldPreview.anyKeyHeld;
    b.on = NordSessionFollow::isChannelPlaying(ctx, c);
    b.family = status.family;
    b.stageOrgan = ctx.channels[ci].stageOrgan;
    b.lostEvents = status.droppedEvents + status.rejectedEvents;

    HostedInstrumentMidi::ChannelState st { rs.organMarker.load(std::memory_order_relaxed), rs.heldNoteCounter };
    bool resync = false;
    produced[ci] = organSource.render(organ, *ctx.channels[ci].params, rs, buffers[ci], channelMidi(ctx, c), b, st, resync);
    organRendered[ci] = true;
    if (resync)
        ctx.requestMidiResync();
    rs.organMarker.store(st.lastSustainSent, std::memory_order_relaxed);
    rs.heldNoteCounter = st.activeNotes;
}

void SampleChannelRenderer::clearInstrumentMidiState(const ChannelRenderContext& ctx, int c) noexcept
{
    const auto ci = (size_t) c;
    auto& rs = ctx.strips->renderState(c);
    rs.pitchWheelReset.store(false, std::memory_order_relaxed);
    rs.heldNoteCounter = 0;
    transpositions.clearChannel(c);
    rs.instrumentMarker.store(-1, std::memory_order_relaxed);
    pitchCentreRequest[ci].store(false, std::memory_order_relaxed);
    lastInstrument[ci] = nullptr;
}

void SampleChannelRenderer::renderSoundFontSource(int c, tavrelsf2::SoundFontInstance& bank, const ChannelRenderContext& ctx,
                                                  int n) noexcept
{
    const auto ci = (size_t) c;
    auto& rs = ctx.strips->renderState(c);
    rs.pitchWheelReset.store(false, std::memory_order_relaxed); // the engine's reset already stopped the bank
    const auto* storedPreset = ctx.channels[ci].soundFontPreset;
    const int preset = juce::jmax(0, storedPreset != nullptr ? storedPreset->load(std::memory_order_relaxed) : 0);
    bank.programChange((unsigned) preset);
    // A channel reset or a MIDI resynchronisation clears the marker: the sustain
    // state the bank holds is unknown again.
    if (rs.soundFontMarker.exchange(preset, std::memory_order_relaxed) < 0)
        soundFontLastSustain[ci] = -1;

    const auto& r = ctx.routing->routing(c);
    const int filter = r.midiChannel.load(std::memory_order_relaxed);
    const int lo = r.noteLow.load(std::memory_order_relaxed), hi = r.noteHigh.load(std::memory_order_relaxed);
    const int t = allocator->inputs[ci].transpose;
    const bool on = allocator->inputs[ci].on;
    const bool globalSustain = allocator->globalSustain;
    bool pedal = blockPedal;
    int& last = soundFontLastSustain[ci];
    int& active = rs.heldNoteCounter;
    auto send = [&](bool down) {
        bank.setSustain(down);
        last = down ? 1 : 0;
    };
    auto sendIfChanged = [&](bool down) {
        if (last != (down ? 1 : 0))
            send(down);
    };
    if (last < 0)
        send(globalSustain || pedal);

    // A bank with no voice playing renders nothing and moves nothing: its
    // stretches are left out, and the channel buffer stays marked clear.
    float* left = nullptr;
    float* right = nullptr;
    const bool skipSilence = tavrelplatform::SilenceSkipping::isOn();
    auto render = [&](int from, int count) {
        if (skipSilence && bank.isIdle())
            return;
        if (left == nullptr)
        {
            left = buffers[ci].getWritePointer(0);
            right = buffers[ci].getWritePointer(1);
        }
        bank.render(left + from, right + from, count);
    };
    // The bank renders up to an event only when the event changes what it
    // plays: a controller it ignores, the release of a key it does not hold or
    // a bend to the wheel's own value splits nothing. `reached` is the last
    // event's place, where a sustain change at the block's end lands.
    //
    // A flood of messages in one block (a burst from a faulty controller, a
    // dump) would split the render at nearly every sample, and every stretch
    // sets up every voice again: such a block renders in stretches of at
    // least kDenseStretch samples, the events inside one taking effect at its
    // start (a third of a millisecond early at most). An ordinary block keeps
    // every event at its own sample. The block's end always renders.
    const auto& midi = channelMidi(ctx, c);
    const int minStretch = tavrel::engine::detail::holdsMoreEventsThan(midi, kDenseEvents) ? kDenseStretch : 1;
    int done = 0, reached = 0;
    auto wouldRender = [&](int pos) { return pos > done && (pos - done >= minStretch || pos >= n); };
    auto renderTo = [&](int pos) {
        if (wouldRender(pos))
        {
            render(done, pos - done);
            done = pos;
        }
    };
    for (const auto meta : tavrel::engine::detail::eventsOf(midi))
    {
        const auto* d = meta.data;
        if (meta.numBytes < 3 || (d[0] & 0xF0) < 0x80 || (d[0] & 0xF0) >= 0xF0)
            continue;
        const int type = d[0] & 0xF0, m = (d[0] & 0x0F) + 1;
        const bool resetController = type == 0xB0 && HostedInstrumentMidi::isResetController(d[1]);
        const bool filtered = type == 0x80 || type == 0x90 || type == 0xA0 || type == 0xE0 || (type == 0xB0 && !resetController);
        if (filtered && filter != 0 && m != filter)
            continue;
        const bool note = type == 0x80 || type == 0x90;
        if (note && (d[1] < lo || d[1] > hi))
            continue;
        const bool noteOn = type == 0x90 && d[2] > 0;
        if (noteOn && !on)
            continue; // a channel switched off starts no notes (its note offs still arrive)
        const int pos = n < 2 ? 0 : juce::jlimit(0, n - 1, meta.samplePosition);
        reached = juce::jmax(reached, pos);
        if (noteOn)
        {
            renderTo(pos);
            const int key = juce::jlimit(0, 127, d[1] + t);
            if (!transpositions.push(c, m, d[1], key))
            {
                // A ninth unreleased note of one key: silence rather than a hang.
                bank.allSoundOff();
                active = 0;
                ctx.requestMidiResync();
                last = 0;
                continue;
            }
            bank.noteOn((unsigned) key, (float) (d[2] & 0x7F) / 127.0f);
            ++active;
        }
        else if (note)
        {
            // The key ends on this MIDI channel: every voice it started goes
            // (a re-struck key stacks voices); while another MIDI channel still
            // holds the key, only the oldest start of each note goes.
            const bool stacked = transpositions.pendingElsewhere(c, m, d[1]);
            const auto released = transpositions.takeAll(c, m, d[1]);
            // (Nothing waits to be rendered when an earlier event at this
            // place already did, or when the stretch is too short to end here
            // in a dense block: no need to ask the bank.)
            for (int i = 0; wouldRender(pos) && i < released.count; ++i)
                if (bank.holdsKey((unsigned) released.keys[(size_t) i]))
                    renderTo(pos);
            for (int i = 0; i < released.count; ++i)
            {
                const auto key = (unsigned) released.keys[(size_t) i];
                if (stacked)
                    bank.noteOff(key);
                else
                    bank.releaseKey(key);
            }
            active = juce::jmax(0, active - released.count);
        }
        else if (type == 0xE0)
        {
            const int wheel = (d[1] & 0x7F) | ((d[2] & 0x7F) << 7);
            if (wheel != bank.getSynth().channelGetPitchWheel(0))
            {
                renderTo(pos);
                bank.pitchBend(wheel);
            }
        }
        else if (type == 0xB0 && d[1] == 64)
        {
            pedal = d[2] > 63;
            if (last != ((globalSustain || pedal) ? 1 : 0))
                renderTo(pos);
            sendIfChanged(globalSustain || pedal);
        }
        else if (type == 0xB0 && (d[1] == 120 || d[1] == 123))
        {
            renderTo(pos);
            if (d[1] == 120)
                bank.allSoundOff();
            else
                bank.allNotesOff();
            pedal = false;
            send(globalSustain);
            active = 0;
        }
        else if (type == 0xB0 && d[1] == 121)
        {
            pedal = false;
            if (last != (globalSustain ? 1 : 0))
                renderTo(pos);
            sendIfChanged(globalSustain);
        }
    }
    if (last != ((globalSustain || pedal) ? 1 : 0))
        renderTo(reached);
    sendIfChanged(globalSustain || pedal);
    renderTo(n);
    produced[ci] = produced[ci] || !bank.isIdle();
}

bool SampleChannelRenderer::Inserts::anyActive() const noexcept
{
    for (const auto& slot : links->inserts)
        if (slot.instance != nullptr)
            if (slot.instance->load(std::memory_order_acquire) != nullptr && slot.prepared->load() && !slot.bypass->load())
                return true;
    return false;
}

void SampleChannelRenderer::Inserts::process(juce::AudioBuffer<float>& buffer, int n) noexcept
{
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
    for (int k = 0; k < 4; ++k)
        if (const auto& slot = links->inserts[(size_t) k]; slot.instance != nullptr)
        {
            auto* plugin = slot.instance->load(std::memory_order_acquire);
            if (plugin == nullptr || !slot.prepared->load() || slot.bypass->load())
                continue;
            owner->insertMidi.clear();
            owner->hosted.process(*plugin, view, owner->insertMidi);
            // What an insert returns that is not finite never reaches the next one
            // or the mix; the slot is reported.
            owner->hosted.guardSlot(2 + 4 * channel + k, channel, view, n);
        }
}
