#include "engine/voice/SampleChannelRenderer.h"

#include "engine/TimbresProcessor.h"

#include <cmath>

using namespace tavrel::engine;

void SampleChannelRenderer::prepare(TimbresProcessor& engine, double sampleRate, int blockSize)
{
    allocator = &engine.getVoiceAllocator();
    if (dispatch == nullptr)
        dispatch = std::make_unique<VoiceRenderDispatch>(*allocator);
    allocator->prepare(sampleRate);
    preparedBlock = juce::jmax(1, blockSize);
    dispatch->prepare(preparedBlock);
    dispatch->worker = &engine.getRenderWorkers().voiceWorker();
    dispatch->parallel = engine.getRenderWorkers().parallelVoices();
    for (auto& b : buffers)
    {
        b.setSize(2, preparedBlock, false, false, false);
        b.clear();
    }
}

void SampleChannelRenderer::refreshInputs(TimbresProcessor& engine) noexcept
{
    const auto& g = engine.globalParameters();
    const int gtransp = readInt(g.gtransp, 0);
    allocator->globalSustain = readBool(g.gsus, false);
    for (int c = 0; c < kChannels; ++c)
    {
        auto& in = allocator->inputs[(size_t) c];
        const auto& p = engine.channelParameters(c);
        auto* ch = engine.getChannel(c);
        in.on = readBool(p.on, false);
        in.transpose = readInt(p.transp, 0) + gtransp + 12 * readInt(p.oct, 0);
        in.attack = readFloat(p.attack, 0.003f);
        in.release = readFloat(p.release, 0.55f);
        in.zonesByKey = ch != nullptr && !ch->zones.empty() ? &ch->zonesByKey : nullptr;
        in.velocityTable = ch != nullptr ? &ch->velocityTable : nullptr;
        in.sourceGain = ch != nullptr ? ch->sourceGain.load(std::memory_order_relaxed) : 1.0f;
        in.organSource = ch != nullptr && ch->organSource.load(std::memory_order_relaxed);
    }
}

void SampleChannelRenderer::handleEvent(TimbresProcessor& engine, const juce::uint8* d, int size) noexcept
{
    auto& va = *allocator;
    const int type = d[0] & 0xF0, midiCh = (d[0] & 0x0F) + 1;
    if ((type == 0x90 && d[2] > 0) && size >= 3)
    {
        const int key = d[1];
        const auto id = va.registerNote(midiCh, key);
        if (id == 0)
            return; // the held-note table is full
        for (int c = 0; c < kChannels; ++c)
        {
            const auto& r = engine.routing(c);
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

void SampleChannelRenderer::renderChannels(TimbresProcessor& engine, juce::AudioBuffer<float>& output,
                                           const ChannelRenderContext& ctx) noexcept
{
    if (allocator == nullptr || dispatch == nullptr)
        return;
    const int n = juce::jmin(ctx.numSamples, output.getNumSamples());
    if (n <= 0)
        return;
    auto& va = *allocator;
    va.blockStartOrder = va.voiceStartCounter.load(std::memory_order_relaxed);
    refreshInputs(engine);

    produced.fill(false);
    for (auto& b : buffers)
    {
        b.setSize(2, n, false, false, true);
        if (!b.hasBeenCleared())
            b.clear();
    }

    // Sample voices: the per-block release pass, then the events in stretches.
    dispatch->beginBlock(buffers, produced, juce::jmax(n, preparedBlock));
    va.releasePass();
    int done = 0;
    if (ctx.midi != nullptr)
        for (const auto meta : *ctx.midi)
        {
            if (!changesVoices(meta.data, meta.numBytes))
                continue;
            const int pos = juce::jlimit(0, n - 1, meta.samplePosition);
            if (pos > done)
            {
                dispatch->run(done, pos - done);
                done = pos;
            }
            handleEvent(engine, meta.data, meta.numBytes);
        }
    if (n > done)
        dispatch->run(done, n - done);
    if (dispatch->streamRequest)
        dispatch->streamRequest = false;

    // Mix: each channel with its gain into the output and its send.
    float* outL = output.getWritePointer(0);
    float* outR = output.getNumChannels() > 1 ? output.getWritePointer(1) : nullptr;
    float* sendL = ctx.reverbSend != nullptr ? ctx.reverbSend->getWritePointer(0) : nullptr;
    float* sendR = ctx.reverbSend != nullptr && ctx.reverbSend->getNumChannels() > 1 ? ctx.reverbSend->getWritePointer(1) : nullptr;
    for (int c = 0; c < kChannels; ++c)
    {
        auto& rs = engine.getChannelRenderState(c);
        rs.renderedThisBlock.store(produced[(size_t) c]);
        if (!produced[(size_t) c])
        {
            rs.meterLevel.store(rs.meterLevel.load(std::memory_order_relaxed) * 0.94f);
            continue;
        }
        const float gain = ctx.channelGains != nullptr ? (*ctx.channelGains)[(size_t) c] : 1.0f;
        const float send = readFloat(engine.channelParameters(c).rvb, 0.0f);
        const float* l = buffers[(size_t) c].getReadPointer(0);
        const float* r = buffers[(size_t) c].getReadPointer(1);
        float peak = 0.0f;
        if (gain > 1e-6f)
        {
            const float s0 = gain * send * ctx.reverbSwitchStart;
            const float ds = (gain * send * ctx.reverbSwitchEnd - s0) / (float) n;
            for (int i = 0; i < n; ++i)
            {
                const float a = l[i] * gain, b = r[i] * gain;
                if (outR != nullptr)
                {
                    outL[i] += a;
                    outR[i] += b;
                }
                else
                    outL[i] += 0.5f * (a + b);
                peak = juce::jmax(peak, std::abs(a), std::abs(b));
                const float s = s0 + ds * (float) i;
                if (sendL != nullptr && s > 1e-6f)
                {
                    sendL[i] += l[i] * s;
                    if (sendR != nullptr)
                        sendR[i] += r[i] * s;
                }
            }
        }
        rs.meterLevel.store(juce::jmax(peak, rs.meterLevel.load(std::memory_order_relaxed) * 0.94f));
    }
    blocksRendered.fetch_add(1, std::memory_order_relaxed);
}
