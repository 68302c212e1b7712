/*
 * Builds test tones, maps them to keys and plays them through the voice allocator, so that a test
 * can measure the samples that come out. A test adds a zone to a channel, starts a note and then
 * renders block by block; playback goes on from one block to the next. The allocator's inputs
 * point into the harness's own key lists and velocity tables, so a harness must stay at the
 * address where it was built.
 */
#pragma once

#include "engine/VoiceAllocator.h"
#include "tests/support/SignalMeasures.h"
#include "engine/voice/VoiceRenderDispatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace voicetest
{
using tavrel::voice::Zone;

// A zone holding `seconds` of a sine (or of white noise when hz is 0).
inline std::unique_ptr<Zone> makeZone(double hz, double fileRate, int rootKey, double seconds = 2.0, int channels = 1,
                                      bool loop = true)
{
    auto z = std::make_unique<Zone>();
    const int frames = (int) (fileRate * seconds);
    z->buffer.setSize(channels, frames);
    // The fixed seed gives the same noise on each run. One generator serves the channels in turn,
    // so their noise differs, while a sine is the same on each.
    juce::Random rng(7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            z->buffer.setSample(ch, i, hz > 0 ? (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / fileRate)
                                              : rng.nextFloat() * 2.0f - 1.0f);
    z->sampleRate = fileRate;
    z->rootKey = rootKey;
    z->length = frames;
    if (loop && hz > 0)
    {
        // The loop spans whole periods, so the wave joins itself without a step. 3000 Hz at 48000
        // for 2 s gives 96000 frames and a period of 16: floor((86400 - 160) / 16) = 5390 periods,
        // looping from 160 to 86400.
        const double period = fileRate / hz;
        const int periods = (int) std::floor((frames * 0.9 - period * 10.0) / period);
        z->loopStart = (int) std::lround(period * 10.0);
        z->loopEnd = (int) std::lround(period * (10.0 + periods));
        z->loopEnabled = true;
    }
    return z;
}

// The voice pool, its dispatch and 14 channel buffers, driven without the engine.
struct VoiceHarness
{
    std::unique_ptr<VoiceAllocator> va = std::make_unique<VoiceAllocator>();
    std::unique_ptr<VoiceRenderDispatch> dispatch = std::make_unique<VoiceRenderDispatch>(*va);
    std::array<juce::AudioBuffer<float>, 14> buffers;
    std::array<bool, 14> produced {};
    std::array<std::vector<std::unique_ptr<Zone>>, 14> zones;
    std::array<std::array<std::vector<Zone*>, 128>, 14> byKey;
    std::array<std::array<float, 128>, 14> velocity {};
    int block = 256;

    explicit VoiceHarness(double rate, int blockSize = 256) : block(blockSize)
    {
        va->prepare(rate);
        dispatch->prepare(blockSize);
        dispatch->parallel = false;
        for (auto& b : buffers)
            b.setSize(2, blockSize);
        for (auto& v : velocity)
            v.fill(1.0f);
        for (int c = 0; c < 14; ++c)
        {
            auto& in = va->inputs[(size_t) c];
            in.on = true;
            in.zonesByKey = &byKey[(size_t) c];
            in.velocityTable = &velocity[(size_t) c];
        }
    }

    void addZone(int channel, std::unique_ptr<Zone> z)
    {
        // The raw pointer stays good after the move and when the vector grows, because the zone
        // itself does not move.
        auto* p = z.get();
        zones[(size_t) channel].push_back(std::move(z));
        // The key range is cut to 0..127, the size of the key table.
        for (int k = juce::jmax(0, p->lowKey); k <= juce::jmin(127, p->highKey); ++k)
            byKey[(size_t) channel][(size_t) k].push_back(p);
    }

    void noteOn(int channel, int key, int vel = 100, int midiChannel = 1)
    {
        const auto id = va->registerNote(midiChannel, key);
        // An id of 0 means that no voice is started.
        if (id != 0)
            va->startVoice(channel, key, vel, midiChannel, id);
    }

    // Renders one block (the per-block release pass first) and returns channel c's buffer.
    const juce::AudioBuffer<float>& render(int channel = 0)
    {
        va->blockStartOrder = va->voiceStartCounter.load();
        produced.fill(false);
        for (auto& b : buffers)
            b.clear();
        dispatch->beginBlock(buffers, produced, block);
        va->releasePass();
        dispatch->run(0, block);
        va->markIdleIfSilent();
        return buffers[(size_t) channel];
    }

    // Renders `samples` of channel c's left side.
    std::vector<float> renderLeft(int samples, int channel = 0)
    {
        std::vector<float> out;
        while ((int) out.size() < samples)
        {
            const auto& b = render(channel);
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + block);
        }
        // Whole blocks are rendered and the surplus dropped: 24000 samples in blocks of 256 take
        // 94 blocks, 24064 samples, and the last 64 are lost to a later call.
        out.resize((size_t) samples);
        return out;
    }
};

using tavreltest::zeroCrossingHz;
} // namespace voicetest
