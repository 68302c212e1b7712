#include "engine/voice/VoiceRenderDispatch.h"

#include <cmath>

using tavrel::voice::hermite4;
using tavrel::voice::hermite4Clamped;

namespace
{
constexpr float kResidualDecay = 0.9858f;
constexpr float kResidualFloor = 1e-5f;
} // namespace

void VoiceRenderDispatch::prepare(int maxBlock)
{
    for (auto& b : workerBuffers)
    {
        b.setSize(2, juce::jmax(1, maxBlock), false, false, false);
        b.clear();
    }
}

void VoiceRenderDispatch::beginBlock(std::array<juce::AudioBuffer<float>, kChannels>& mainBuffers,
                                     std::array<bool, kChannels>& producedFlags, int size) noexcept
{
    main = &mainBuffers;
    produced = &producedFlags;
    workSize = juce::jmax(1, size);
    streamRequest = false;
}

void VoiceRenderDispatch::run(int start, int count) noexcept
{
    if (main == nullptr || count < 1)
        return;
    if (voices.isIdle())
    {
        mixResiduals(start, count);
        return;
    }
    // Every active voice here plays from memory: a chunk never has to be limited
    // for stream windows.
    for (auto& c : channelVoices)
        c = 0;
    for (const auto& v : voices.voices)
        if (v.active && v.zone != nullptr && v.channel >= 0 && v.channel < kChannels)
        {
            ++channelVoices[(size_t) v.channel];
            (*produced)[(size_t) v.channel] = true;
        }
    groups.fill(0);
    if (!trySplit(start, count))
    {
        bool request = false;
        workerJob.run(start, count, -1, &request);
        streamRequest = streamRequest || request;
    }
    mixResiduals(start, count);
}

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
        const int cost = (voices.inputs[(size_t) v.channel].filter.toneOn() ? 4 : 1) + (v.decimating ? 2 : 0);
        if (load0 > load1)
        {
            groups[(size_t) i] = 1;
            load1 += cost;
        }
        else
            load0 += cost;
    }
    for (int c = 0; c < kChannels; ++c)
        if (channelVoices[(size_t) c] > 0)
            workerBuffers[(size_t) c].clear(start, count);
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
    worker->waitUntilIdle(1.0e9);
    streamRequest = streamRequest || request || workerJob.postedRequest;
    for (int c = 0; c < kChannels; ++c)
    {
        if (channelVoices[(size_t) c] == 0)
            continue;
        auto& w = workerBuffers[(size_t) c];
        auto& m = (*main)[(size_t) c];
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
    if (count < 1)
        return;
    auto& d = dispatch;
    for (int i = 0; i < VoiceAllocator::kNumVoices; ++i)
    {
        auto& v = d.voices.voices[(size_t) i];
        if (group >= 0 && d.groups[(size_t) i] != (std::uint8_t) group)
            continue;
        if (!v.active || v.zone == nullptr || v.channel < 0 || v.channel >= VoiceRenderDispatch::kChannels)
            continue;
        auto& target = group == 1 ? d.workerBuffers[(size_t) v.channel] : (*d.main)[(size_t) v.channel];
        d.renderVoice(v, target, start, count);
    }
}

void VoiceRenderDispatch::checkTail(SampleVoice& v, const float* left, const float* right, int index, int last,
                                    int count) noexcept
{
    if (v.released)
        return;
    float peak = 0.0f;
    for (int i = index; i <= last; i += 8)
        peak = juce::jmax(peak, std::abs(left[i]), std::abs(right[i]));
    const float level = peak * v.lastEnvelope * v.gain;
    if (level >= 0.0018f)
        v.audible = 1;
    if (voices.isTailKeyDown(v) || level >= 1.6e-4f)
    {
        v.silentSamples = 0;
        return;
    }
    v.silentSamples += count;
    if (!v.audible || v.silentSamples < 0.4 * v.sampleRate)
        return;
    // Automatic release of a voice that has gone silent while no key holds it.
    const auto& in = voices.inputs[(size_t) v.channel];
    const double attack = std::isfinite(in.attack) ? juce::jlimit(0.001, 2.0, (double) in.attack) : 0.003;
    v.envelope.setParameters({ (float) attack, 0.0f, 1.0f, 0.02f });
    v.released = 1;
    v.sustained = 0;
    v.envelope.noteOff();
    voices.autoReleases.fetch_add(1, std::memory_order_relaxed);
}

void VoiceRenderDispatch::renderVoice(SampleVoice& v, juce::AudioBuffer<float>& target, int start, int count) noexcept
{
    const auto& z = *v.zone;
    const int frames = z.frameCount();
    // Only the preloaded part of a zone is played: streamed remainders are not read.
    const int length = frames;
    const int limit = frames;
    const bool loopOn = z.loopEnabled && z.loopStart >= 0 && z.loopEnd <= length - 2 && z.loopEnd - z.loopStart > 256;
    const double endFade = juce::jmin(0.1 * length, 2000.0);
    const bool unity = std::abs(v.increment - 1.0) < 1e-9;
    const bool mono = z.numChannels() == 1;
    const float* left = z.buffer.getReadPointer(0);
    const float* right = z.buffer.getReadPointer(juce::jmin(z.numChannels() - 1, 1));
    const auto& toneSettings = voices.inputs[(size_t) v.channel].filter;
    const bool tone = toneSettings.toneOn();

    float* outL = target.getWritePointer(0, start);
    float* outR = target.getWritePointer(1, start);

    const double span = v.position + count * v.increment + 2.0;
    const int index = (int) std::floor(v.position);
    const int last = (int) std::floor(span);
    const bool inside = index >= 1 && last + 2 < limit;
    const bool eligible = v.stealResidual[0] == 0.0f && v.stealResidual[1] == 0.0f && v.fadeIn >= 1.0f && inside
                          && v.envelope.isActive()
                          && (loopOn ? (z.loopEnd - span > 2.0) : (length - span > endFade));
    if (inside)
        checkTail(v, left, right, index, last, count);

    float l = 0.0f, r = 0.0f;
    if (eligible)
    {
        const bool constant = !v.released && v.lastEnvelope > 0.0f && v.lastEnvelope == 1.0f;
        float env = v.lastEnvelope;
        for (int s = 0; s < count; ++s)
        {
            if (!constant)
                env = v.envelope.getNextSample();
            const int i = (int) v.position;
            const float t = (float) (v.position - i);
            if (v.decimating)
                v.readDecimated(left, right, 0, limit, length, mono, l, r);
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
        v.lastOut = { l, r };
        v.lastEnvelope = env;
        if (!v.envelope.isActive())
            VoiceAllocator::endVoice(v);
        return;
    }

    bool ended = false;
    float env = v.lastEnvelope;
    const float fadeStep = 1.0f / (float) juce::jmax(0.005 * v.sampleRate, 1.0);
    for (int s = 0; s < count; ++s)
    {
        if (loopOn && v.position >= z.loopEnd)
        {
            const double len = z.loopEnd - z.loopStart;
            double rem = std::fmod(v.position - z.loopStart, len);
            if (rem < 0)
                rem += len;
            v.position = z.loopStart + rem;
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
        const float endGain = (!loopOn && endFade > remaining) ? (float) juce::jmax(remaining / endFade, 0.0) : 1.0f;
        if (v.fadeIn < 1.0f)
            v.fadeIn = juce::jmin(v.fadeIn + fadeStep, 1.0f);
        const int i = (int) std::floor(v.position);
        const float t = (float) (v.position - i);
        if (v.decimating)
            v.readDecimated(left, right, 0, limit, length, mono, l, r);
        else if (unity)
        {
            l = left[i];
            r = right[i];
        }
        else
        {
            l = hermite4Clamped(left, i, t, length);
            r = mono ? l : hermite4Clamped(right, i, t, length);
        }
        if (tone)
            v.tone.processSample(l, r, toneSettings, v.playedKey, v.velocity);
        const float g = env * v.gain * endGain * v.fadeIn;
        l *= g;
        r *= g;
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
    if (ended)
        VoiceAllocator::endVoice(v);
}

void VoiceRenderDispatch::mixResiduals(int start, int count) noexcept
{
    for (int c = 0; c < kChannels; ++c)
    {
        auto& res = voices.residual[(size_t) c];
        for (int side = 0; side < 2; ++side)
        {
            const float p = voices.pendingResidual[(size_t) c][(size_t) side].exchange(0.0f);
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
        (*produced)[(size_t) c] = true;
    }
}
