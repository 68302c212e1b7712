#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace tavrel::engine
{
// Carries the engine's output from where it stood before a panic to what the
// panic leaves, in a few milliseconds instead of at a block edge. The panic
// empties reverb, echo and filter memories at once (it must: a stuck tail is
// what the player is stopping), so the first block after it starts from
// silence while the block before may end at a quarter of full scale: that step
// is a click on the PA. After an armed panic the difference between the last
// sample given out and the new block's first sample is added back and ramped
// linearly to nothing over `fadeSeconds`: the output keeps its value at the
// join and reaches what the panic left (silence) well inside the ramp's length.
// Thread contract: arm() from any thread (one atomic); prepare() while the
// engine does not process; process() on the audio thread only, no allocation.
class PanicFade
{
public:
    static constexpr double fadeSeconds = 0.003;

    void prepare(double sampleRate) noexcept
    {
        const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
        length = std::max(1, (int) std::lround(rate * fadeSeconds));
        remaining = 0;
        last = {};
        offset = {};
        armed.store(false);
    }

    // The next block processed starts from the last sample given out.
    void arm() noexcept { armed.store(true, std::memory_order_release); }

    int fadeLength() const noexcept { return length; }

    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        const int chans = std::min(2, buffer.getNumChannels());
        if (numSamples <= 0 || chans <= 0)
            return;
        if (armed.load(std::memory_order_relaxed) && armed.exchange(false, std::memory_order_acquire))
        {
            for (int c = 0; c < chans; ++c)
                offset[(size_t) c] = last[(size_t) c] - buffer.getSample(c, 0);
            remaining = length;
        }
        const int ramp = std::min(numSamples, remaining);
        for (int c = 0; c < chans; ++c)
        {
            float* d = buffer.getWritePointer(c);
            const float o = offset[(size_t) c];
            if (ramp > 0 && o != 0.0f)
                for (int i = 0; i < ramp; ++i)
                    d[i] += o * (float) (remaining - i) / (float) length;
            last[(size_t) c] = d[numSamples - 1];
        }
        remaining -= ramp;
    }

private:
    std::atomic<bool> armed { false };
    std::array<float, 2> last {}, offset {};
    int length = 144;
    int remaining = 0;
};
} // namespace tavrel::engine
