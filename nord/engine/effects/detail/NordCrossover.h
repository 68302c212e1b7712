#pragma once

#include <array>
#include <cstddef>

// The two-band crossover the chorus 2 and vibe units share: first-order
// sections at 300 Hz and 1300 Hz. The pass between the bands of one signal is
// replaced by a processed copy: lowpass300(x) + highpass1300(x) + band(w),
// band(w) = lowpass1300(highpass300(w)).
// Thread contract: prepare on the preparing thread; process on the audio thread.
struct NordCrossoverCoefficients
{
    // Gain and pole of each section, in the order high-pass 300 Hz, low-pass
    // 1300 Hz, low-pass 300 Hz, high-pass 1300 Hz.
    std::array<float, 4> gain { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> pole {};

    void prepare(double sampleRate) noexcept;
};

struct NordCrossoverState
{
    std::array<float, 4> state {};

    // lowpass300(dry) + highpass1300(dry) + lowpass1300(highpass300(wet)).
    float process(const NordCrossoverCoefficients& c, float dry, float wet) noexcept
    {
        const float w1 = highPass(c, 0, wet);
        const float w2 = lowPass(c, 1, w1);
        const float d1 = lowPass(c, 2, dry);
        const float d2 = highPass(c, 3, dry);
        return d2 + d1 + w2;
    }

    void clear() noexcept { state = {}; }

private:
    float highPass(const NordCrossoverCoefficients& c, int i, float x) noexcept
    {
        const float gx = c.gain[(std::size_t) i] * x;
        const float y = gx + state[(std::size_t) i];
        state[(std::size_t) i] = c.pole[(std::size_t) i] * y - gx;
        return y;
    }
    float lowPass(const NordCrossoverCoefficients& c, int i, float x) noexcept
    {
        const float gx = c.gain[(std::size_t) i] * x;
        const float y = gx + state[(std::size_t) i];
        state[(std::size_t) i] = gx + c.pole[(std::size_t) i] * y;
        return y;
    }
};
