/*
 * Audio moves through this code in chunks: run sizes a chunk, trySplit or a direct call renders
 * its voices, and mixResiduals adds the channel residuals before the next chunk starts. Rendering
 * adds to the target buffers and does not clear the main ones. beginBlock has to come before run,
 * since it supplies the buffer and flag pointers the other methods dereference. In a split chunk,
 * each voice belongs to one group, so the two threads work on separate voices and meet again
 * before the worker's buffers are summed.
 */
#include "engine/voice/VoiceRenderDispatch.h"

#include <cmath>

using tavrel::voice::hermite4;
using tavrel::voice::hermite4Clamped;

namespace
{
// The decay is applied per sample and does not depend on the sample rate. A residual of 1.0 needs
// about 805 samples to fall to the floor, where it is set to exactly zero so that the tests
// against 0.0f can stop the work.
constexpr float kResidualDecay = 0.9858f;
constexpr float kResidualFloor = 1e-5f;
} // namespace

// Worker buffers use the same sample offsets as the main buffers, so start + count of a later
// split chunk must stay within maxBlock.
void VoiceRenderDispatch::prepare(int maxBlock)
{
    for (auto& b : workerBuffers)
    {
        b.setSize(2, juce::jmax(1, maxBlock), false, false, false);
        b.clear();
    }
}

// Only pointers are kept, so both arrays must outlive the run calls of the block. The size feeds
// the stream margin in renderVoice, which has to cover a whole block and not just one stretch.
void VoiceRenderDispatch::beginBlock(std::array<juce::AudioBuffer<float>, kChannels>& mainBuffers,
                                     std::array<bool, kChannels>& producedFlags, int size) noexcept
{
    main = &mainBuffers;
    produced = &producedFlags;
    workSize = juce::jmax(1, size);
    streamRequest.store(false, std::memory_order_relaxed);
}

void VoiceRenderDispatch::run(int start, int count) noexcept
{
    if (main == nullptr || count < 1)
        return;
    // Residuals can outlast the voices that left them, so they are still mixed when no voice
    // plays.
    if (voices.isIdle())
    {
        mixResiduals(start, count);
        return;
    }
    int done = 0;
    while (done < count)
    {
        // A chunk never needs more than 16386 source frames of a streamed voice.
        int chunk = count - done;
        // Counts are rebuilt for each chunk because voices may have ended in the previous one.
        // trySplit uses them to decide which worker buffers to clear and sum.
        for (auto& c : channelVoices)
            c = 0;
        for (const auto& v : voices.voices)
            if (v.active && v.zone != nullptr && v.channel >= 0 && v.channel < kChannels)
            {
                ++channelVoices[(size_t) v.channel];
                (*produced)[(size_t) v.channel] = true;
                // A streamed voice at increment 4 limits the chunk to floor(16382 / 4) = 4095
                // samples. renderVoice then needs 4095 * 4 + 4 = 16384 source frames. The fastest
                // streamed voice sets the limit for all voices, and the chunk stays at least one
                // sample long, so the loop advances.
                const double inc = std::abs(v.increment);
                if (v.zone->streamed && inc > 0.0)
                    chunk = juce::jmin(chunk, juce::jmax(1, (int) std::floor(16382.0 / inc)));
            }
        // trySplit only writes the 1 entries, so each voice must start out in group 0.
        groups.fill(0);
        if (!trySplit(start + done, chunk))
        {
            bool request = false;
            // Group -1 ignores the groups array and renders every voice straight into the main
            // buffers on this thread.
            workerJob.run(start + done, chunk, -1, &request);
            if (request)
                streamRequest.store(true, std::memory_order_relaxed);
        }
        mixResiduals(start + done, chunk);
        done += chunk;
    }
}

// Returns true only when the whole chunk has been rendered and summed. On false the caller renders
// it alone. Short chunks, few voices or a busy worker take that route.
bool VoiceRenderDispatch::trySplit(int start, int count) noexcept
{
    if (!parallel || logicalCpus < 4 || count < 128 || worker == nullptr)
        return false;
    int active = 0;
    for (const auto& v : voices.voices)
        if (v.active && v.zone != nullptr && v.channel >= 0 && v.channel < kChannels)
            ++active;
    if (active < 32 || !worker->isRunning() || !worker->isIdle())
        return false;
    int load0 = 0, load1 = 0;
    for (int i = 0; i < VoiceAllocator::kNumVoices; ++i)
    {
        const auto& v = voices.voices[(size_t) i];
        if (!(v.active && v.zone != nullptr && v.channel >= 0 && v.channel < kChannels))
            continue;
        // The weights are relative: a plain voice costs 1, a decimating one 3, a voice with tone 4
        // and one with both 6. Each voice goes to the lighter side, ties to this thread. Costs 4,
        // 1, 1, 4 give group 0 the first voice and group 1 the other three, for loads of 4 and 6.
        const int cost = (voices.inputs[(size_t) v.channel].filter.toneOn() ? 4 : 1) + (v.decimating ? 2 : 0);
        if (load0 > load1)
        {
            groups[(size_t) i] = 1;
            load1 += cost;
        }
        else
            load0 += cost;
    }
    // Voices add to their target, so the stretch must be silent before the worker starts, or audio
    // from an earlier chunk would be mixed in again.
    for (int c = 0; c < kChannels; ++c)
        if (channelVoices[(size_t) c] > 0)
            workerBuffers[(size_t) c].clear(start, count);
    // The posted arguments must be in place before submit, because the worker reads them in its
    // own run() and may start at once.
    workerJob.postedStart = start;
    workerJob.postedCount = count;
    workerJob.postedRequest = false;
    if (!worker->submit(&workerJob))
    {
        groups.fill(0);
        return false;
    }
    bool request = false;
    workerJob.run(start, count, 0, &request);
    // The worker buffers, groups and voices are shared with the worker until it is idle, so the
    // summing below and the next chunk must wait for this.
    worker->waitUntilIdle(1.0e9);
    if (request || workerJob.postedRequest)
        streamRequest.store(true, std::memory_order_relaxed);
    for (int c = 0; c < kChannels; ++c)
    {
        if (channelVoices[(size_t) c] == 0)
            continue;
        auto& w = workerBuffers[(size_t) c];
        auto& m = (*main)[(size_t) c];
        // JUCE drops the cleared flag as soon as a write pointer is taken, so a buffer that still
        // has it received no voice and can be skipped. Without the flag the sum is still right, as
        // it adds zeros at worst.
        if (w.hasBeenCleared())
            continue;
        for (int ch = 0; ch < 2; ++ch)
            m.addFrom(ch, start, w, ch, start, count);
    }
    parallelChunks.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void VoiceRenderJob::run() { run(postedStart, postedCount, 1, &postedRequest); }

void VoiceRenderJob::run(int start, int count, int group, bool* requestFlag) noexcept
{
    juce::ignoreUnused(requestFlag);
    dispatch.renderGroup(start, count, group);
}

// Applies the same voice test as run and trySplit, so what is rendered matches what was counted.
// Only group 1 writes to the worker buffers; groups 0 and -1 write to the main ones.
void VoiceRenderDispatch::renderGroup(int start, int count, int group) noexcept
{
    if (count < 1)
        return;
    for (int i = 0; i < VoiceAllocator::kNumVoices; ++i)
    {
        auto& v = voices.voices[(size_t) i];
        if (group >= 0 && groups[(size_t) i] != (std::uint8_t) group)
            continue;
        if (!v.active || v.zone == nullptr || v.channel < 0 || v.channel >= kChannels)
            continue;
        auto& target = group == 1 ? workerBuffers[(size_t) v.channel] : (*main)[(size_t) v.channel];
        renderVoice(v, target, start, count);
    }
}

// Finds voices whose sample has decayed to near silence. It looks at the source frames the chunk
// is about to play and scales their peak by the envelope value left by the previous chunk. Reading
// every eighth frame keeps the scan cheap and gives an estimate, not an exact peak.
void VoiceRenderDispatch::checkTail(SampleVoice& v, const float* left, const float* right, int index, int last,
                                    int count) noexcept
{
    if (v.released)
        return;
    float peak = 0.0f;
    for (int i = index; i <= last; i += 8)
        peak = juce::jmax(peak, std::abs(left[i]), std::abs(right[i]));
    const float level = peak * v.lastEnvelope * v.gain;
    // Two thresholds are used: a voice counts as heard from about -55 dB, and as silent below
    // about -76 dB. One that has never been heard is not released here, so a sample with a long
    // quiet start survives.
    if (level >= 0.0018f)
        v.audible = 1;
    if (voices.isTailKeyDown(v) || level >= 1.6e-4f)
    {
        v.silentSamples = 0;
        return;
    }
    // The silence must be unbroken, since a louder chunk or a held key sets the count back to
    // zero. At 48 kHz the limit is 19200 samples, which takes 38 chunks of 512.
    v.silentSamples += count;
    if (!v.audible || v.silentSamples < 0.4 * v.sampleRate)
        return;
    // Automatic release of a voice that has gone silent while no key holds it.
    const auto& in = voices.inputs[(size_t) v.channel];
    const double attack = std::isfinite(in.attack) ? juce::jlimit(0.001, 2.0, (double) in.attack) : 0.003;
    // The parameters are set before noteOff so that the release runs with the short 0.02 time.
    v.envelope.setParameters({ (float) attack, 0.0f, 1.0f, 0.02f });
    v.released = 1;
    v.sustained = 0;
    v.envelope.noteOff();
    voices.autoReleases.fetch_add(1, std::memory_order_relaxed);
}

void VoiceRenderDispatch::underrun(SampleVoice& v, SampleStreamer::StreamSlot& slot, juce::AudioBuffer<float>& target,
                                   int start, int count, int length, bool tone) noexcept
{
    // The window is not there yet: count the miss, ask for it, fade the held output
    // out over 5 ms and keep the voice in time; it fades in when the data arrives.
    voices.streamMisses.fetch_add(1, std::memory_order_relaxed);
    if (slot.postRequest((std::int64_t) std::floor(v.position)))
        streamRequest.store(true, std::memory_order_relaxed);
    // The fade is cut to the chunk length so that it always ends at zero, because lastOut is
    // cleared below. At 48 kHz it takes 240 samples, with gains from 239/240 down to 0.
    const int fade = juce::jmin((int) std::floor(0.005 * v.sampleRate), count);
    if (fade > 0 && (v.lastOut[0] != 0.0f || v.lastOut[1] != 0.0f))
    {
        float* l = target.getWritePointer(0, start);
        float* r = target.getWritePointer(1, start);
        for (int j = 0; j < fade; ++j)
        {
            const float g = 1.0f - (float) (j + 1) / (float) fade;
            l[j] += v.lastOut[0] * g;
            r[j] += v.lastOut[1] * g;
        }
    }
    float env = v.lastEnvelope;
    // The envelopes still advance sample by sample, so the voice returns at the level it would
    // have reached had the data been there.
    for (int j = 0; j < count; ++j)
        env = v.envelope.getNextSample();
    v.lastEnvelope = env;
    if (tone)
        for (int j = 0; j < count; ++j)
            v.tone.envelope.step();
    v.lastOut = { 0.0f, 0.0f };
    // A fadeIn below 1 also keeps the next render off the fast loop, which does not apply it.
    v.fadeIn = 0.0f;
    v.position += count * v.increment;
    if (!v.envelope.isActive() || v.position + 2.0 >= length)
    {
        VoiceAllocator::endVoice(v);
        slot.reset();
    }
}

// Picks the data source, then one of two loops. The fast loop runs when no wrap, end, fade-in or
// steal residual can occur within the chunk; the general loop checks for these at each sample.
// Streamed voices play from the zone's own buffer first and from the slot's windows after that.
void VoiceRenderDispatch::renderVoice(SampleVoice& v, juce::AudioBuffer<float>& target, int start, int count) noexcept
{
    const auto& z = *v.zone;
    const int frames = z.frameCount();
    auto* slot = voices.slotOf(v);
    const bool streamed = z.streamed && z.source != nullptr && slot != nullptr;
    const int length = streamed ? juce::jmax(z.length, frames) : frames;
    int limit = frames; // frames readable from `left`/`right`, counted from `base`
    int base = 0;       // source frame of data element 0
    // Loops of 256 frames or fewer, or ending in the last two frames, are ignored and the sample
    // plays through once.
    const bool loopOn = z.loopEnabled && z.loopStart >= 0 && z.loopEnd <= length - 2 && z.loopEnd - z.loopStart > 256;
    // The closing fade covers a tenth of the sample, at most 2000 frames: 500 for a length of
    // 5000, 2000 for 100000.
    const double endFade = juce::jmin(0.1 * length, 2000.0);
    const bool unity = std::abs(v.increment - 1.0) < 1e-9;
    const bool mono = z.numChannels() == 1;
    const float* left = z.buffer.getReadPointer(0);
    const float* right = z.buffer.getReadPointer(juce::jmin(z.numChannels() - 1, 1));
    const auto& toneSettings = voices.inputs[(size_t) v.channel].filter;
    const bool tone = toneSettings.toneOn();

    if (streamed)
    {
        // Source frames the chunk can touch, with four spare for interpolation: 512 samples at
        // increment 1.5 need 772.
        const double need = std::ceil(count * std::abs(v.increment)) + 4.0;
        if (limit > v.position + need)
        {
            // Playing the head: ask for what follows it half a second ahead.
            if (!v.headPrefetched && v.position > limit - 0.5 * v.sampleRate)
            {
                // The margin is the overlap between consecutive windows. It is raised to a full
                // block's worth of source frames, within the streamer's bounds, so that a block
                // crossing the seam fits in one of them.
                const int window = juce::jlimit(SampleStreamer::minimumMargin, SampleStreamer::maximumMargin,
                                                juce::jmax(slot->margin.load(),
                                                           juce::jmin((int) std::ceil(workSize * std::abs(v.increment)) + 4,
                                                                      SampleStreamer::maximumMargin)));
                slot->margin.store(window);
                // The flag is set only if the request was accepted; otherwise the next chunk tries
                // again.
                v.headPrefetched = slot->postRequest(juce::jmax(limit - window, 0)) ? 1 : 0;
                if (v.headPrefetched)
                    streamRequest.store(true, std::memory_order_relaxed);
            }
        }
        else
        {
            const int at = (int) std::floor(v.position);
            const int remaining = juce::jmax(length - at, 0);
            if (remaining <= 2)
            {
                VoiceAllocator::endVoice(v);
                slot->reset();
                return;
            }
            const int b = slot->acquireWindow(at, juce::jmin(remaining, (int) need));
            if (b < 0)
            {
                underrun(v, *slot, target, start, count, length, tone);
                return;
            }
            auto& buf = slot->buffers[(size_t) b];
            // From here on, array indices are source frames minus base: with base 40000, position
            // 41000.5 reads element 1000.
            base = (int) slot->bufferStart[(size_t) b].load();
            limit = slot->bufferLength[(size_t) b].load();
            left = buf.getReadPointer(0);
            right = buf.getReadPointer(juce::jmin(buf.getNumChannels() - 1, 1));
            // Look ahead: the next block starts `margin` frames before this one ends.
            const int other = 1 - b;
            // A new request goes out only while none is pending and the generation is even. The
            // following window overlaps this one by the margin: base 40000, limit 16384 and margin
            // 4096 give a start of 52288.
            if (slot->request.load() == -1 && (slot->generation.load() & 1) == 0)
            {
                const std::int64_t next = base + (std::int64_t) limit - slot->margin.load();
                const bool ready = slot->bufferLength[(size_t) other].load() > 0
                                   && slot->bufferGeneration[(size_t) other].load() == slot->generation.load()
                                   && slot->bufferStart[(size_t) other].load() == next;
                // The other buffer must be unlocked before it is refilled, and the new start must
                // lie ahead of the current window and inside the sample.
                if (!ready && slot->bufferLock[(size_t) other].load() != -1 && next > base
                    && next < length && slot->postRequest(next))
                    streamRequest.store(true, std::memory_order_relaxed);
            }
        }
    }

    float* outL = target.getWritePointer(0, start);
    float* outR = target.getWritePointer(1, start);
    const int dataLength = juce::jmin(limit, length - base); // valid data elements

    // Position 100 with 512 samples at increment 1 gives a span of 614, so the data must hold more
    // than 616 elements. That margin, and at least one element before the first, lets the fast
    // loop interpolate without clamping.
    const double span = v.position + count * v.increment + 2.0;
    const int index = (int) std::floor(v.position) - base;
    const int last = (int) std::floor(span) - base;
    const bool inside = index >= 1 && last + 2 < dataLength;
    const bool eligible = v.stealResidual[0] == 0.0f && v.stealResidual[1] == 0.0f && v.fadeIn >= 1.0f && inside
                          && v.envelope.isActive()
                          && (loopOn ? (z.loopEnd - span > 2.0) : (length - span > endFade));
    // This runs before the loops because it may release the voice, and the constant test below has
    // to see that.
    if (inside)
        checkTail(v, left, right, index, last, count);

    float l = 0.0f, r = 0.0f;
    bool ended = false;
    if (eligible)
    {
        // An unreleased voice whose envelope sits at exactly 1 keeps that gain for the chunk, and
        // the envelope is not stepped.
        const bool constant = !v.released && v.lastEnvelope > 0.0f && v.lastEnvelope == 1.0f;
        float env = v.lastEnvelope;
        for (int s = 0; s < count; ++s)
        {
            if (!constant)
                env = v.envelope.getNextSample();
            const int i = (int) v.position - base;
            const float t = (float) (v.position - std::floor(v.position));
            if (v.decimating)
                v.readDecimated(left, right, base, dataLength, length, mono, l, r);
            else if (unity)
            {
                l = left[i];
                r = right[i];
            }
            else
            {
                l = hermite4(left, i, t);
                r = mono ? l : hermite4(right, i, t);
            }
            if (tone)
                v.tone.processSample(l, r, toneSettings, v.playedKey, v.velocity);
            const float g = env * v.gain;
            l *= g;
            r *= g;
            outL[s] += l;
            outR[s] += r;
            v.position += v.increment;
        }
        // The last output sample is kept so that underrun can fade from it instead of cutting off.
        v.lastOut = { l, r };
        v.lastEnvelope = env;
        ended = !v.envelope.isActive();
    }
    else
    {
        float env = v.lastEnvelope;
        const float fadeStep = 1.0f / (float) juce::jmax(0.005 * v.sampleRate, 1.0);
        for (int s = 0; s < count; ++s)
        {
            if (loopOn && v.position >= z.loopEnd)
            {
                // With a loop from 1000 to 5000, position 5000.5 becomes 1000.5. The remainder
                // also handles a step longer than the loop, and keeping the fraction avoids a
                // pitch jump at the seam.
                const double len = z.loopEnd - z.loopStart;
                double rem = std::fmod(v.position - z.loopStart, len);
                if (rem < 0)
                    rem += len;
                v.position = z.loopStart + rem;
                // The decimator's history belongs to the loop end, so it is restarted up to 64
                // frames before the loop start.
                if (v.decimating)
                    v.resetDecimator(juce::jmax(z.loopStart - 64, 0));
            }
            else if (!loopOn && length <= v.position + 2.0)
            {
                ended = true;
                break;
            }
            env = v.envelope.getNextSample();
            if (!v.envelope.isActive())
            {
                ended = true;
                break;
            }
            const double remaining = length - v.position;
            // With a 2000-frame fade and 500 frames left the gain is 0.25. Looping voices are not
            // faded.
            const float endGain = (!loopOn && endFade > remaining) ? (float) juce::jmax(remaining / endFade, 0.0) : 1.0f;
            if (v.fadeIn < 1.0f)
                v.fadeIn = juce::jmin(v.fadeIn + fadeStep, 1.0f);
            const int i = juce::jlimit(0, juce::jmax(dataLength - 1, 0), (int) std::floor(v.position) - base);
            const float t = (float) (v.position - std::floor(v.position));
            if (v.decimating)
                v.readDecimated(left, right, base, dataLength, length, mono, l, r);
            else if (unity)
            {
                l = left[i];
                r = right[i];
            }
            else
            {
                l = hermite4Clamped(left, i, t, dataLength);
                r = mono ? l : hermite4Clamped(right, i, t, dataLength);
            }
            if (tone)
                v.tone.processSample(l, r, toneSettings, v.playedKey, v.velocity);
            const float g = env * v.gain * endGain * v.fadeIn;
            l *= g;
            r *= g;
            // The residual is added after the voice's gain, so it decays at its own rate. Once
            // both sides reach zero, later chunks may use the fast loop again.
            if (v.stealResidual[0] != 0.0f || v.stealResidual[1] != 0.0f)
            {
                l += v.stealResidual[0];
                r += v.stealResidual[1];
                for (auto& x : v.stealResidual)
                {
                    x *= kResidualDecay;
                    if (std::abs(x) < kResidualFloor)
                        x = 0.0f;
                }
            }
            outL[s] += l;
            outR[s] += r;
            v.position += v.increment;
        }
        v.lastOut = { l, r };
        v.lastEnvelope = env;
    }
    // The window is let go only after the last read from it, and before the slot may be reset.
    if (streamed)
        slot->releaseWindow();
    if (ended)
    {
        VoiceAllocator::endVoice(v);
        if (slot != nullptr)
            slot->reset();
    }
}

void VoiceRenderDispatch::mixResiduals(int start, int count) noexcept
{
    // The flag is taken before the pending residuals are read: a post that
    // lands meanwhile raises it again and is taken next time.
    const bool posted = voices.residualPosted.load(std::memory_order_acquire)
                        && voices.residualPosted.exchange(false, std::memory_order_acq_rel);
    // The fading flag keeps this running on later chunks after the post that started it has been
    // consumed.
    if (!posted && !voices.residualFading)
        return;
    bool fading = false;
    for (int c = 0; c < kChannels; ++c)
    {
        auto& res = voices.residual[(size_t) c];
        for (int side = 0; side < 2; ++side)
        {
            // Nothing posted is the usual case: a plain read spares the
            // locked exchange (a post that lands meanwhile is taken next time).
            auto& pending = voices.pendingResidual[(size_t) c][(size_t) side];
            const float p = pending.load(std::memory_order_relaxed) != 0.0f ? pending.exchange(0.0f) : 0.0f;
            // Posts add to a residual that is still fading, limited to full scale: 0.7 plus 0.6
            // gives 1.0.
            if (p != 0.0f)
                res[(size_t) side] = juce::jlimit(-1.0f, 1.0f, res[(size_t) side] + p);
        }
        if (res[0] == 0.0f && res[1] == 0.0f)
            continue;
        auto& b = (*main)[(size_t) c];
        float* l = b.getWritePointer(0, start);
        float* r = b.getWritePointer(1, start);
        for (int s = 0; s < count; ++s)
        {
            l[s] += res[0];
            r[s] += res[1];
            res[0] *= kResidualDecay;
            res[1] *= kResidualDecay;
        }
        for (auto& x : res)
            if (std::abs(x) < kResidualFloor)
                x = 0.0f;
        fading = fading || res[0] != 0.0f || res[1] != 0.0f;
        (*produced)[(size_t) c] = true;
    }
    voices.residualFading = fading;
}
