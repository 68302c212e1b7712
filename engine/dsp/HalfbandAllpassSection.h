#pragma once

// First-order allpass (c + z^-1) / (1 + c z^-1) of the voice filter's
// polyphase halfband pair. The coefficient is fixed by the section's place in
// the pair; only the state lives here. Used on the voice's render thread.
struct HalfbandAllpassSection
{
    float xPrev = 0.0f;
    float yPrev = 0.0f;

    float process(float x, float c) noexcept
    {
        const float y = c * (x - yPrev) + xPrev;
        xPrev = x;
        yPrev = y;
        return y;
    }
};

namespace halfband
{
// Chain A is c0 then c2, chain B is c1 then c3.
inline constexpr float c0 = 0.0790129f;
inline constexpr float c1 = 0.26709184f;
inline constexpr float c2 = 0.52591634f;
inline constexpr float c3 = 0.82909054f;
} // namespace halfband
