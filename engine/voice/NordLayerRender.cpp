/*
 * Renders the Nord layers of all channels for one audio block, sharing the work between the audio
 * thread and a pool of workers where that pays off. beginBlock copies the block's settings, starts
 * the clock and deals the channels out in lists; finishBlock renders the audio thread's own list
 * and then collects each worker it started. Both sides end in renderChannel, which plays the MIDI
 * events at their sample positions into the channel's buffer. The `slots` array records which
 * channels were grouped, and so which layers may share voices. prepare must run first, because it
 * gives the lists their owner. When nothing is scheduled the lists stay empty, and finishBlock
 * renders no channel.
 */
#include "engine/voice/NordLayerRender.h"

#include "engine/ChannelRouting.h"
#include "engine/RenderWorkerPool.h"
#include "engine/VoiceAllocator.h"
#include "engine/voice/ChannelStripBank.h"
#include "engine/voice/HeldKeyRequests.h"
#include "engine/voice/TranspositionMemory.h"
#include "engine/session/NordSessionFollow.h"
#include "engine/session/NordSessionValues.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <algorithm>
#include <cmath>

using tavreldaw::nord::NordLayerInstance;

namespace
{
NordLayerFilter nordLayerFilterOf(const VoiceFilterSettings& s) noexcept
{
    NordLayerFilter f;
    f.on = s.on;
    f.type = s.type;
    f.cutoff = s.cutoff;
    f.resonance = s.resonance;
    f.keyTrack = s.keyTrack;
    f.drive = s.drive;
    f.envAmount = s.envAmount;
    f.envAttack = s.envAttack;
    f.envDecay = s.envDecay;
    f.envRelease = s.envRelease;
    f.velocity = s.velocity;
    // The one field that changes its name on the way: `bright` is passed to the layer as `option`.
    f.option = s.bright;
    return f;
}
} // namespace

// Puts every channel back to its default state. A null allocator is accepted: beginBlock then
// leaves the channel states alone and schedules nothing.
void NordLayerRender::prepare(VoiceAllocator* voiceAllocator) noexcept
{
    allocator = voiceAllocator;
    for (auto& s : states)
        s = ChannelState {};
    slots.fill(-1);
    for (auto& l : lists)
    {
        // A worker receives just the list, so the list itself must know whose renderChannel to
        // call.
        l.owner = this;
        l.count = 0;
    }
    startedWorkers = 0;
}

// Gives the channel's layer, or null when it has none or the layer is not wanted at the moment.
// The acquire load keeps the reads of the layer behind the read of the flag. The last step can
// yield null too, so callers test the result.
NordLayerInstance* NordLayerRender::layerOf(const ChannelRenderContext& ctx, int c) noexcept
{
    const auto& links = ctx.channels[(size_t) c];
    if (links.nordLayer == nullptr || links.nordWanted == nullptr || !links.nordWanted->load(std::memory_order_acquire))
        return nullptr;
    return links.nordLayer->get();
}

// Keeps pointers to the context, buffers and flags, so they must stay valid until finishBlock has
// returned. Everything renderChannel reads is set before the scheduling at the end, since a worker
// may start on its list as soon as it is submitted.
void NordLayerRender::beginBlock(const ChannelRenderContext& ctx, int n, std::array<juce::AudioBuffer<float>, kChannels>& buffers,
                                 std::array<bool, kChannels>& produced, bool pedal, bool otherWork,
                                 std::uint32_t skipped) noexcept
{
    context = &ctx;
    blockLength = n;
    channelBuffers = &buffers;
    producedFlags = &produced;
    blockPedal = pedal;
    // Copied once, so that all threads use the same value for the whole block.
    globalSustain = allocator != nullptr && allocator->globalSustain;
    for (int c = 0; c < kChannels; ++c)
        if (allocator != nullptr)
        {
            const auto& in = allocator->inputs[(size_t) c];
            auto& st = states[(size_t) c];
            // A session channel starts notes and transposes as the session's
            // main channel says.
            st.on = NordSessionFollow::isChannelPlaying(ctx, c);
            st.transpose = NordSessionFollow::followTotalTranspose(ctx, c, in.transpose);
            st.filter = in.filter;
            const auto* hold = ctx.channels[(size_t) c].nordKeyboardHold;
            st.keyboardHold = hold != nullptr && hold->load(std::memory_order_relaxed);
        }
    // Without session values the clock still begins its block, with a session left at its
    // defaults.
    NordLayerSync::Session session;
    if (const auto* values = ctx.nordSession)
    {
        session.active = values->isActive();
        session.gainMask = values->gainMask.load(std::memory_order_relaxed);
        session.tempo = values->tempo.load(std::memory_order_relaxed);
        session.clockMode = values->clockMode.load(std::memory_order_relaxed);
        session.syncMask = values->tempoSyncMask.load(std::memory_order_relaxed);
    }
    // Comes after the states are filled, as isPlaying answers from them, and before the
    // scheduling, whose cost estimate reads the clock's restart count.
    clock.beginBlock(session, ctx.sampleRate, ctx.midi, n, *this);
    scheduleNordLayerRender(otherWork, skipped);
}

// Bit c stands for channel c; without a session no bit is set.
std::uint32_t NordLayerRender::sessionMask() const noexcept
{
    return context != nullptr && context->nordSession != nullptr ? context->nordSession->activeMask() : 0u;
}

// Tells whether a key event reaches channel c. A filter of 0 takes every MIDI channel, otherwise
// the numbers 1 to 16 are compared; both ends of the note range belong to it. `play` in
// renderChannel applies the same test to the events themselves, so the two must change together.
bool NordLayerRender::accepts(int c, int midiChannel, int key) const noexcept
{
    if (context == nullptr || context->routing == nullptr)
        return false;
    const auto& routing = context->routing->routing(c);
    const int filter = routing.midiChannel.load(std::memory_order_relaxed);
    return (filter == 0 || filter == midiChannel) && key >= routing.noteLow.load(std::memory_order_relaxed)
        && key <= routing.noteHigh.load(std::memory_order_relaxed);
}

bool NordLayerRender::isPlaying(int c) const noexcept { return states[(size_t) c].on; }

// Estimates how much voice load the block may add to a session layer, for the decision whether
// linked layers can render apart. Returns -1 when the block holds a controller that resets or
// silences, on whatever MIDI channel, since no estimate is made then.
int NordLayerRender::estimateNordLayerCost(int c, const NordLayerInstance& layer, const juce::MidiBuffer* midi,
                                           int n) const noexcept
{
    // `b` counts the pieces the block may be cut into: one, plus one for each clock restart and
    // each MIDI event. `d` starts at 2 and grows with each sustain pedal event.
    int b = clock.restartCount() + 1, d = 2, noteOns = 0, noteOffs = 0;
    if (midi != nullptr)
        for (const auto meta : *midi)
        {
            ++b;
            if (meta.numBytes < 3)
                continue;
            const auto* e = meta.data;
            const int type = e[0] & 0xF0;
            if (type == 0xB0 && (e[1] == 120 || e[1] == 121 || e[1] == 123))
                return -1;
            if (type == 0xB0 && e[1] == 64)
                ++d;
            else if ((type == 0x80 || type == 0x90) && accepts(c, (e[0] & 0x0F) + 1, e[1]))
                ++(type == 0x90 && e[2] > 0 ? noteOns : noteOffs);
        }
    // Keys held while the layer loaded start in this block as well.
    if (context != nullptr && context->routing != nullptr)
        heldKeyRequests.forEachKey(c, context->routing->routing(c),
                                   [&noteOns](const VoiceAllocator::HeldNote&) { ++noteOns; });
    // For example, 3 keys kept by the keyboard hold, 2 note-ons, 1 pedal event and 1 release give
    // 3 + 8 + 3 + 1 = 15. As `d` is at least 2, a piano's estimate is never 0.
    if (layer.kind() == NordLayerInstance::piano)
        return (int) states[(size_t) c].sounding.count() + 4 * noteOns + d + noteOffs;
    if (!layer.isArpeggiatorOn())
        return noteOns;
    // An arpeggiator steps on its own: a few steps per block at any tempo,
    // each one a chord's worth of notes in chord mode.
    const double fs = context != nullptr ? context->sampleRate : 0.0;
    // With 480 samples at 48000 Hz, 3 events and no restart, `b` is 4 and the steps are 4 + 1 + 1
    // = 6. The lower limit of 1.0 avoids a division by zero when no sample rate is known; the
    // estimate then becomes large, which speaks against rendering apart.
    const int f = b + (int) (100.0 * n / std::max(fs, 1.0)) + 1;
    int k = 1;
    // In chord mode, 2 new notes on top of 2 arpeggiator keys make `k` 4, so 6 steps cost 2 + 6 *
    // 4 = 26.
    if (const auto* voices = layer.synthVoices(); voices != nullptr && voices->arpeggiatorMode() == 1)
        k = juce::jlimit(1, 16, noteOns + voices->arpeggiatorKeys());
    return noteOns + f * k;
}

// Forms groups of channels, sorts them by cost and gives each to the least loaded thread. It may
// return early with every slot at -1 and all lists empty; renderChannel understands that as no
// division having been made.
void NordLayerRender::scheduleNordLayerRender(bool otherWork, std::uint32_t skipped) noexcept
{
    slots.fill(-1);
    startedWorkers = 0;
    for (auto& l : lists)
        l.count = 0;
    auto* pool = context->workers;
    const int W = pool != nullptr ? juce::jlimit(0, kWorkers, pool->nordWorkerCount()) : 0;
    if (W <= 0 || allocator == nullptr)
        return;

    // Groups of channels that one thread renders: a layer alone, or the
    // session's layers of one kind, which share one voice budget.
    struct Group
    {
        std::array<int, kChannels> channels {};
        int count = 0, cost = 0;
        void add(int c, int w) noexcept
        {
            channels[(size_t) count++] = c;
            cost += w;
        }
    };
    struct KindGroup
    {
        Group group;
        bool reset = false;
        int estimates = 0, estimated = 0, work = 0;
    };
    // Each channel enters one group at most, so kChannels entries are enough.
    std::array<Group, kChannels> groups {};
    std::array<int, kChannels> weight {};
    int formed = 0;
    KindGroup kinds[2] {};
    const std::uint32_t session = sessionMask();
    for (int c = 0; c < kChannels; ++c)
    {
        auto* layer = (skipped & (1u << c)) != 0 ? nullptr : layerOf(*context, c);
        if (layer == nullptr)
            continue;
        // The added 1 gives an idle layer a cost as well, so idle layers are spread over the
        // threads too.
        const int w = layer->getActiveVoices() + 1;
        weight[(size_t) c] = w;
        if ((session & (1u << c)) == 0)
        {
            groups[(size_t) formed++].add(c, w);
            continue;
        }
        const bool piano = layer->kind() == NordLayerInstance::piano;
        auto& kind = kinds[piano ? 0 : 1];
        kind.group.add(c, w);
        const int e = estimateNordLayerCost(c, *layer, context->midi, blockLength);
        // One layer with a reset is enough to keep all session layers of its kind together.
        kind.reset = kind.reset || e < 0;
        if (piano)
            kind.work += layer->pianoVoices().voiceLoad();
        else if (const auto* voices = layer->synthVoices())
            kind.work += voices->soundingNoteCount();
        // Layers that expect no new notes are not counted in `estimated`, which matters for the
        // synth rule below.
        if (e > 0)
        {
            kind.estimates += e;
            ++kind.estimated;
        }
    }
    // Linked layers far from their shared budget, in a block that resets
    // nothing, cannot steal from each other: they may render apart.
    static constexpr int kCapacity[2] = { NordPianoVoiceSet::kBudget, NordSynthVoiceSet::kNoteLimit };
    for (int k = 0; k < 2; ++k)
    {
        const auto& kind = kinds[k];
        // Current load plus expected load must fit the shared capacity. Synth layers also need at
        // most one among them that expects notes: two that each expect a single note stay
        // together, however far they are below the limit.
        const bool split = kind.group.count > 1 && !kind.reset && kind.work + kind.estimates <= kCapacity[k]
                        && (k == 0 || kind.estimated <= 1);
        if (split)
            for (int i = 0; i < kind.group.count; ++i)
            {
                const int c = kind.group.channels[(size_t) i];
                groups[(size_t) formed++].add(c, weight[(size_t) c]);
            }
        else if (kind.group.count > 0)
            groups[(size_t) formed++] = kind.group;
    }
    // A single group with nothing else to do beside it gains nothing from a worker, as the audio
    // thread would just wait for it.
    if (formed == 0 || (formed == 1 && !otherWork))
        return;

    // Heaviest first, ties in the order the groups were formed. An insertion
    // sort: a library sort may take a temporary buffer from the heap, which the
    // audio thread must not do, and there are at most 14 groups.
    std::array<int, kChannels> order {};
    // Costs of 3, 7 and 7 give the order 1, 2, 0: the strict comparison does not move the second 7
    // ahead of the first.
    for (int g = 0; g < formed; ++g)
    {
        int at = g;
        for (; at > 0 && groups[(size_t) order[(size_t) at - 1]].cost < groups[(size_t) g].cost; --at)
            order[(size_t) at] = order[(size_t) at - 1];
        order[(size_t) at] = g;
    }

    // Index 0 is the audio thread, 1 to W are the workers.
    std::array<int, kWorkers + 1> loads {};
    for (int i = 0; i < formed; ++i)
    {
        const int g = order[(size_t) i];
        const auto& group = groups[(size_t) g];
        int m = 1;
        for (int j = 2; j <= W; ++j)
            if (loads[(size_t) j] < loads[(size_t) m])
                m = j;
        // On equal loads the group goes to a worker if the audio thread has other work, else to
        // the audio thread. With one worker and costs 7, 5 and 3, other work puts 7 on the worker
        // and 5 + 3 on the audio thread; without it, 7 stays here and 5 + 3 go to the worker.
        const bool toAudio = otherWork ? loads[0] < loads[(size_t) m] : loads[0] <= loads[(size_t) m];
        const int target = toAudio ? 0 : m;
        auto& list = lists[(size_t) target];
        for (int k = 0; k < group.count; ++k)
        {
            const int c = group.channels[(size_t) k];
            list.channels[(size_t) list.count++] = c;
            // This is the group's number, not the thread's: two groups on one thread stay
            // unlinked, while all channels of a group see each other.
            slots[(size_t) c] = g;
        }
        loads[(size_t) target] += group.cost;
    }
    for (int j = 1; j <= W; ++j)
    {
        auto& list = lists[(size_t) j];
        if (list.count == 0)
            continue;
        // From here on the list belongs to the worker until finishBlock collects it. List j goes
        // with worker j - 1 and bit j - 1.
        if (pool->nordWorker(j - 1).submit(&list))
            startedWorkers |= 1u << (j - 1);
        else
        {
            // A worker that is not running (or still busy): the audio thread takes its list.
            auto& own = lists[0];
            // The audio thread's list is not rendered before finishBlock, so it can still grow
            // here. The slots stay as they are, so the links between layers do not depend on which
            // thread takes the list.
            for (int k = 0; k < list.count; ++k)
                own.channels[(size_t) own.count++] = list.channels[(size_t) k];
            list.count = 0;
        }
    }
}

void NordLayerRender::JobList::run() { renderJobList(); }

void NordLayerRender::JobList::renderJobList() noexcept
{
    for (int i = 0; i < count; ++i)
        owner->renderChannel(channels[(size_t) i]);
}

// Must follow beginBlock; the channel buffers are complete after it. The own list comes first,
// which gives the workers time to get on with theirs.
void NordLayerRender::finishBlock() noexcept
{
    lists[0].renderJobList();
    auto* pool = context != nullptr ? context->workers : nullptr;
    for (int j = 1; j <= kWorkers && pool != nullptr; ++j)
    {
        if ((startedWorkers & (1u << (j - 1))) == 0)
            continue;
        auto& worker = pool->nordWorker(j - 1);
        // A job the worker hands back is rendered here instead of being waited for.
        if (auto* job = worker.reclaim())
        {
            job->run();
            reclaimedJobs.fetch_add(1, std::memory_order_relaxed);
        }
        else
            worker.waitUntilIdle(workerWaitSeconds);
    }
    // Counts blocks in which a worker accepted a list, even if its job was taken back afterwards.
    if (startedWorkers != 0)
        parallelBlocks.fetch_add(1, std::memory_order_relaxed);
    startedWorkers = 0;
    lists[0].count = 0;
}

// Turns a sustain controller value `v` into a pedal step from 0 to 4, given the previous value `p`
// and step. Values on a threshold map directly; between them the direction decides. Rising from 10
// to 50 passes 22 and gives 1, falling from 100 to 50 passes 85 and 64 and gives 2. A move that
// passes no threshold keeps the step.
int NordLayerRender::halfPedalLevel(int v, int p, int level) noexcept
{
    switch (v)
    {
        case 0: return 0;
        case 22: return 1;
        case 64: return 2;
        case 85: return 3;
        case 127: return 4;
        default: break;
    }
    static constexpr int kThresholds[] = { 0, 22, 64, 85, 127 };
    if (v > p)
    {
        // A negative previous value means none is known, so the step counts up from 0.
        int l = p < 0 ? 0 : level;
        for (int i = 1; i < 5; ++i)
            if (p < kThresholds[i] && v >= kThresholds[i])
                l = i;
        return l;
    }
    if (v < p)
    {
        int l = level;
        // Runs downwards so that the lowest threshold passed is the one that remains.
        for (int i = 4; i >= 0; --i)
            if (p > kThresholds[i] && v <= kThresholds[i])
                l = i;
        return l;
    }
    return level;
}

// Must be called before the layer's reset, while its last output can still be read. A non-finite
// sample is handed on as 0, so that it does not get into the fade.
void NordLayerRender::postResidual(int c, const NordLayerInstance& layer) noexcept
{
    if (allocator == nullptr)
        return;
    // The layer's last output fades out with the channel's cut voices, so a
    // reset does not click.
    const float last[2] = { layer.getLastOutputLeft(), layer.getLastOutputRight() };
    for (int side = 0; side < 2; ++side)
        allocator->postResidual(c, side, std::isfinite(last[side]) ? last[side] : 0.0f);
}

// Renders one channel's block on whichever thread holds it. A channel sits in one list at most, so
// its state needs no lock. The order is: pending reset, voice links, sustain state, keys held
// during loading, MIDI events, and the rest of the block.
void NordLayerRender::renderChannel(int c) noexcept
{
    const auto ci = (size_t) c;
    auto& st = states[ci];
    auto* layer = context != nullptr ? layerOf(*context, c) : nullptr;
    if (layer == nullptr)
    {
        st.activeNotes = 0;
        if (context != nullptr)
            context->strips->renderState(c).heldNoteCounter = 0;
        return;
    }
    const auto& ctx = *context;
    const int n = blockLength;
    auto& chain = ctx.strips->effectsChain(c);
    auto& rs = ctx.strips->renderState(c);
    // The engine's channel reset: the layer lets go of its notes and its
    // sustain state is unknown again (the reset cleared the marker).
    if (rs.pitchWheelReset.exchange(false, std::memory_order_relaxed))
    {
        layer->releaseAllNotes();
        st.sounding.reset();
        st.held.reset();
        transpositions.clearChannel(c);
        st.activeNotes = 0;
    }
    // Read after the reset above. -1 means that the layer's sustain state is unknown and has to be
    // set before the first event.
    st.lastSustain = rs.nordMarker.load(std::memory_order_relaxed);
    const bool synth = layer->kind() == NordLayerInstance::synth;
    if (synth)
        layer->setFilterSettings(nordLayerFilterOf(st.filter));
    // The session's layers that render on this thread share their voice
    // budget with this one (a layer on another thread is never touched here).
    const std::uint32_t session = sessionMask();
    std::array<NordLayerInstance*, kChannels> linked {};
    int linkCount = 0;
    if ((session & (1u << c)) != 0)
        for (int i = 0; i < kChannels; ++i)
            if (i != c && (session & (1u << i)) != 0 && (slots[ci] == -1 || slots[(size_t) i] == slots[ci]))
                if (auto* other = layerOf(ctx, i))
                    linked[(size_t) linkCount++] = other;
    layer->setLinkedInstances(linked.data(), linkCount);
    links[ci] = linkCount;

    // Sends the note-offs that the keyboard hold kept back; `sounding` marks the keys still
    // waiting for theirs.
    const auto releaseSounding = [&] {
        for (int k = 0; k < 128; ++k)
            if (st.sounding.test((size_t) k))
                layer->noteOff(k);
        st.sounding.reset();
    };
    // The hold was switched off while keys were kept or pressed: the kept ones end now, at the
    // start of the block.
    if (!st.keyboardHold && (st.sounding.any() || st.held.any()))
    {
        releaseSounding();
        st.held.reset();
    }

    auto& buffer = (*channelBuffers)[ci];
    float* left = buffer.getWritePointer(0);
    // With a mono buffer both pointers are the same, so the level below must be applied once, not
    // twice.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;
    int position = 0;
    const bool syncActive = clock.isRunning() && (session & (1u << c)) != 0;
    // Renders from `position` up to `end` and moves on. An empty stretch does nothing, so several
    // events on one sample cause no extra render.
    const auto segment = [&](int end) {
        end = std::min(end, n);
        if (end <= position)
            return;
        if (synth)
            layer->syncToHost(syncActive ? clock.phaseAt(position) : 0.0, syncActive ? clock.beatsPerSample() : 0.0);
        layer->render(left + position, right + position, end - position);
        if (const float g = layer->getOutputLevel(); g != 1.0f)
        {
            juce::FloatVectorOperations::multiply(left + position, g, end - position);
            if (right != left)
                juce::FloatVectorOperations::multiply(right + position, g, end - position);
        }
        position = end;
    };
    // Renders up to p, split at the clock's restart points on the way: at each
    // the synth's phase and arpeggiator start over.
    int restartIndex = 0;
    const auto renderUntil = [&](int p) {
        // A restart on the same sample as an event comes first, so a note struck there starts
        // after the arpeggiator has been restarted.
        while (syncActive && restartIndex < clock.restartCount() && clock.restartPoint(restartIndex) <= p)
        {
            segment(clock.restartPoint(restartIndex++));
            if (synth)
                layer->restartArpeggiator();
        }
        segment(p);
    };

    bool pedal = blockPedal;
    // The controller value and the step are set as a matching pair, so that halfPedalLevel starts
    // from a consistent state. Global sustain reaches the layer but not `halfPedal`, which keeps
    // following the real pedal.
    if (st.lastSustain == -1)
    {
        st.lastController64 = pedal ? 127 : 0;
        st.halfPedal = pedal ? 4 : 0;
        layer->setSustainLevel(pedal || globalSustain ? 4 : 0);
    }
    const auto& routing = ctx.routing->routing(c);
    const int filter = routing.midiChannel.load(std::memory_order_relaxed);
    const int low = routing.noteLow.load(std::memory_order_relaxed);
    const int high = routing.noteHigh.load(std::memory_order_relaxed);
    // One event at its sample position.
    const auto play = [&](const juce::uint8* d, int numBytes, int samplePosition) {
        if (numBytes < 2)
            return;
        const int type = d[0] & 0xF0, midiCh = (d[0] & 0x0F) + 1;
        // System messages are dropped here. Filtering comes before renderUntil, so events meant
        // for other channels do not cut the block into pieces.
        if (type < 0x80 || type > 0xE0 || (filter != 0 && filter != midiCh))
            return;
        const int value = numBytes > 2 ? d[2] : 0;
        const bool noteEvent = type == 0x80 || type == 0x90;
        if (noteEvent && (d[1] < low || d[1] > high))
            return;
        // A position outside the block is moved to its nearest sample; one that lies before what
        // is already rendered takes effect at the current position.
        renderUntil(juce::jlimit(0, n - 1, samplePosition));
        if (type == 0x90 && value > 0)
        {
            // Stops new notes only; releases still pass, so notes already sounding can end.
            if (!st.on)
                return;
            const int key = d[1];
            const int sounding = juce::jlimit(0, 127, key + st.transpose);
            // Remembers the key as it sounds. Key 60 transposed by 12 sounds as 72, and its
            // release finds 72 even if the transposition has changed meanwhile.
            if (!transpositions.push(c, midiCh, key, sounding))
            {
                // A ninth pending note of one key: the layer starts over.
                postResidual(c, *layer);
                layer->reset();
                st.sounding.reset();
                st.held.reset();
                st.activeNotes = 0;
                ctx.requestMidiResync();
                return;
            }
            if (st.keyboardHold)
            {
                // A key pressed with no key held lets go of what the hold kept.
                if (st.held.none())
                    releaseSounding();
                // Set after the test above, which would otherwise never find the held keys empty.
                st.held.set((size_t) key);
            }
            layer->noteOn(sounding, (float) value / 127.0f, key);
            ++st.activeNotes;
        }
        else if (noteEvent)
        {
            // Every note the key still holds on this MIDI channel ends (its
            // notes may sound transposed differently).
            const auto released = transpositions.takeAll(c, midiCh, d[1]);
            if (st.keyboardHold)
                st.held.reset((size_t) d[1]);
            // Under the keyboard hold the release is just noted, and releaseSounding sends it
            // later.
            for (int i = 0; i < released.count; ++i)
            {
                const int sounding = released.keys[(size_t) i];
                if (st.keyboardHold)
                    st.sounding.set((size_t) juce::jlimit(0, 127, sounding));
                else
                    layer->noteOff(sounding);
            }
            // Controllers 120 and 123 zero the count without clearing the remembered keys, so a
            // later release could otherwise take it below zero.
            st.activeNotes = std::max(0, st.activeNotes - released.count);
        }
        else if (type == 0xE0)
            layer->setPitchBend(d[1] | (value << 7));
        else if (type == 0xD0 || type == 0xA0)
        {
            // Channel pressure carries its value in the second byte, key pressure in the third.
            // Either one acts on the whole layer, whatever the key.
            const int pressure = type == 0xD0 ? d[1] : value;
            layer->setAftertouch(pressure);
            chain.setAftertouch(pressure);
        }
        else if (type == 0xB0)
            switch (d[1])
            {
                case 1:
                    layer->setModWheel(value);
                    chain.setModWheel(value);
                    break;
                case 11:
                    layer->setPedal(value);
                    chain.setPedal(value);
                    break;
                case 64:
                    // `pedal` is the plain on/off state stored for the next block, while
                    // `halfPedal` is the finer step the layer receives.
                    pedal = value >= 64;
                    st.halfPedal = halfPedalLevel(value, st.lastController64, st.halfPedal);
                    st.lastController64 = value;
                    layer->setSustainLevel(globalSustain ? 4 : st.halfPedal);
                    break;
                case 66: layer->setSostenuto(value > 63); break;
                case 67: layer->setSoftPedal(value > 63); break;
                case 120:
                case 123:
                    pedal = false;
                    st.halfPedal = 0;
                    st.lastController64 = 0;
                    // 120 cuts the sound at once, with the last output fading out; 123 lets the
                    // notes go through their release.
                    if (d[1] == 120)
                    {
                        postResidual(c, *layer);
                        layer->reset();
                    }
                    else
                        layer->releaseAllNotes();
                    st.sounding.reset();
                    st.held.reset();
                    layer->setSustainLevel(globalSustain ? 4 : 0);
                    st.activeNotes = 0;
                    break;
                case 121:
                    // Puts the controllers back but leaves keys and note count alone, so held
                    // notes go on until they are released.
                    pedal = false;
                    st.halfPedal = 0;
                    st.lastController64 = 0;
                    layer->setSostenuto(false);
                    layer->setSoftPedal(false);
                    layer->setModWheel(0);
                    layer->setAftertouch(0);
                    layer->setPedal(0);
                    chain.setMorphSources(0.0f, 0.0f, 0.0f);
                    layer->setSustainLevel(globalSustain ? 4 : 0);
                    break;
                default: break;
            }
    };
    // The keys held while the layer loaded start first, as keys struck at the
    // block's start; the block's own events follow (a release among them ends
    // its key).
    heldKeyRequests.forEachKey(c, routing, [&](const VoiceAllocator::HeldNote& h) {
        juce::uint8 on[3];
        HeldKeyRequests::noteOnOf(h, on);
        // Goes through `play`, so routing, transposition and the keyboard hold apply as for a key
        // struck live.
        play(on, 3, 0);
    });
    if (ctx.midi != nullptr)
        for (const auto meta : *ctx.midi)
            play(meta.data, meta.numBytes, meta.samplePosition);
    // Sent in every block, so a change of global sustain takes effect without a pedal event.
    layer->setSustainLevel(globalSustain ? 4 : st.halfPedal);
    renderUntil(n);
    st.lastSustain = globalSustain || pedal ? 1 : 0;
    // Leaves 0 or 1 for the next block, which then skips the setup for an unknown state.
    rs.nordMarker.store(st.lastSustain, std::memory_order_relaxed);
    rs.heldNoteCounter = st.activeNotes;
    (*producedFlags)[ci] = !layer->isSilent();
    // The links point into an array on this call's stack, so they must be dropped before
    // returning.
    layer->setLinkedInstances(nullptr, 0);
}
