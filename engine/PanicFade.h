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
// is a click on the PA. After an armed panic a correction is added to the new
// block that joins it to the old output in value and in slope: the first
// sample goes on where the last two given out were heading, the slope's
// mismatch is bent away within at most a quarter of the fade, and the value's
// mismatch is eased to nothing over `fadeSeconds` (an S-curve, so no corner
// at either end). Holding only the value would leave a corner at the join as
// large as the old sound's slope, which a bright sound makes audible.
// The fade never goes beyond the old sound's own peak over about the fade's length
// before the panic: the first sample is kept inside it, and the bend is made
// shorter (a sharper but smaller turn) where the full bend would leave it, so
// a noisy sound, whose slope says nothing of where it was going, is not
// thrown further than it already reached.
// Thread contract: arm() from any thread (one atomic); prepare() while the
// engine does not process; process() on the audio thread only, no allocation.
class PanicFade
{
public:
    static constexpr double fadeSeconds = 0.003;

    void prepare(double sampleRate) noexcept
    {
        const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
        length = std::max(4, (int) std::lround(rate * fadeSeconds));
        longestBend = std::max(2, length / 4);
        bend = {};
        position = length;
        last = {};
        beforeLast = {};
        recentPeak = {};
        offset = {};
        slope = {};
        armed.store(false);
    }

    // The next block processed starts from the last samples given out.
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
            {
                const size_t k = (size_t) c;
                const float peak = recentPeak[k];
                const float heading = juce::jlimit(-peak, peak, 2.0f * last[k] - beforeLast[k]);
                const float first = buffer.getSample(c, 0);
                const float newSlope = numSamples > 1 ? buffer.getSample(c, 1) - first : 0.0f;
                const float turn = (heading - last[k]) - newSlope;
                // The bend's excursion peaks at 4/27 of its slope times its
                // length: outwards it may use what is left up to the peak,
                // inwards half the peak.
                const bool outwards = heading * turn > 0.0f;
                const float room = outwards ? peak - std::abs(heading) : 0.5f * peak;
                const float fits = std::abs(turn) > 0.0f ? room * 27.0f / (4.0f * std::abs(turn)) : (float) longestBend;
                bend[k] = std::isfinite(fits) ? juce::jlimit(0, longestBend, (int) fits) : 0;
                offset[k] = heading - first;
                slope[k] = bend[k] >= 2 ? turn : 0.0f;
                if (!std::isfinite(offset[k]) || !std::isfinite(slope[k]))
                    offset[k] = slope[k] = 0.0f;
            }
            position = 0;
        }
        const int ramp = std::min(numSamples, length - position);
        for (int c = 0; c < chans; ++c)
        {
            float* d = buffer.getWritePointer(c);
            const size_t k = (size_t) c;
            const float o = offset[k], s = slope[k];
            const int b = bend[k];
            if (ramp > 0 && (o != 0.0f || s != 0.0f))
                for (int i = 0; i < ramp; ++i)
                {
                    const int t = position + i;
                    const float u = (float) t / (float) length;
                    float add = o * (1.0f - u * u * (3.0f - 2.0f * u));
                    if (t < b)
                    {
                        const float v = (float) t / (float) b;
                        add += s * (float) b * v * (1.0f - v) * (1.0f - v);
                    }
                    d[i] += add;
                }
            beforeLast[k] = numSamples > 1 ? d[numSamples - 2] : last[k];
            last[k] = d[numSamples - 1];
            // The peak of the last fade's length given out (of the whole block
            // when it is longer; with the block before when it is shorter).
            const int span = std::min(numSamples, length);
            const auto range = juce::FloatVectorOperations::findMinAndMax(d + numSamples - span, span);
            const float blockPeak = std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
            recentPeak[k] = span < length ? std::max(blockPeak, recentPeak[k] * 0.5f) : blockPeak;
        }
        position += std::max(0, ramp);
    }

private:
    std::atomic<bool> armed { false };
    std::array<float, 2> last {}, beforeLast {}, recentPeak {}, offset {}, slope {};
    std::array<int, 2> bend {};
    int length = 144;
    int longestBend = 36;
    int position = 144;
};
} // namespace tavrel::engine
