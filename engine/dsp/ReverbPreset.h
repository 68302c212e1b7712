#pragma once

#include <array>
#include <cstddef>

// One row of the global reverb's constant preset table.
// Times in seconds, pre-delay in milliseconds, rate in Hz, depth in degrees.
struct ReverbPreset
{
    const char* name;
    float midTime, lowTime, highTime;
    float size;
    float preDelayMs;
    float rateHz, depthDegrees;
    float diffusion;
    float early, late;
    float octave, fifth, feedback;
    float duck, width, output;

    // Longest of the three band decay times, in seconds.
    constexpr float longestTime() const noexcept
    {
        const float a = midTime > lowTime ? midTime : lowTime;
        return a > highTime ? a : highTime;
    }
};

inline constexpr int kNumReverbPresets = 12;

// The 12 presets, in the order of the reverb preset parameter's choices.
// Constant data; safe from any thread.
inline constexpr std::array<ReverbPreset, kNumReverbPresets> kReverbPresets{ {
    // name          mid   low   high  size  pre  rate   depth diff  early late  oct   fifth fb    duck  width out
    { "Bloom",       8.5f, 7.f,  4.f,  1.18f, 52.f, 0.12f, 2.f,  0.82f, 0.1f,  0.94f, 0.f,  0.f, 0.f,   0.36f, 1.34f, 0.76f },
    { "Cloud",       12.5f,10.f, 5.5f, 1.3f,  62.f, 0.16f, 5.f,  0.86f, 0.06f, 0.98f, 0.f,  0.f, 0.f,   0.32f, 1.42f, 0.74f },
    { "Chorale",     8.5f, 7.f,  4.f,  1.22f, 48.f, 0.14f, 2.f,  0.83f, 0.08f, 0.9f,  0.2f, 0.f, 0.f,   0.32f, 1.36f, 0.7f },
    { "Shimmer",     9.5f, 7.5f, 4.f,  1.27f, 64.f, 0.11f, 2.f,  0.84f, 0.06f, 0.88f, 0.5f, 0.f, 0.06f, 0.28f, 1.4f,  0.66f },
    { "Magneto",     4.8f, 4.f,  2.5f, 1.08f, 34.f, 0.2f,  2.f,  0.68f, 0.14f, 0.86f, 0.f,  0.f, 0.f,   0.24f, 1.28f, 0.77f },
    { "Nonlinear",   2.4f, 1.8f, 1.2f, 0.9f,  18.f, 0.f,   0.f,  0.62f, 0.22f, 0.76f, 0.f,  0.f, 0.f,   0.12f, 1.15f, 0.84f },
    { "Reflections", 3.4f, 2.6f, 1.7f, 0.96f, 22.f, 0.f,   0.f,  0.58f, 0.4f,  0.7f,  0.f,  0.f, 0.f,   0.16f, 1.24f, 0.8f },
    { "Room",        1.8f, 1.4f, 0.9f, 0.72f, 12.f, 0.f,   0.f,  0.58f, 0.42f, 0.62f, 0.f,  0.f, 0.f,   0.1f,  1.08f, 0.88f },
    { "Hall",        6.5f, 5.4f, 3.2f, 1.12f, 38.f, 0.14f, 1.5f, 0.78f, 0.14f, 0.9f,  0.f,  0.f, 0.f,   0.26f, 1.3f,  0.78f },
    { "Plate",       4.f,  3.2f, 2.7f, 0.84f, 18.f, 0.2f,  1.f,  0.76f, 0.2f,  0.82f, 0.f,  0.f, 0.f,   0.18f, 1.2f,  0.83f },
    { "Spring",      2.6f, 2.1f, 1.6f, 0.78f, 13.f, 0.f,   0.f,  0.54f, 0.28f, 0.7f,  0.f,  0.f, 0.f,   0.14f, 1.12f, 0.82f },
    { "Swell",       13.5f,10.5f,5.8f, 1.28f, 72.f, 0.095f,3.f,  0.88f, 0.05f, 0.96f, 0.16f,0.f, 0.f,   0.84f, 1.4f,  0.7f },
} };

// Row of a preset index, clamped to 0..11.
inline const ReverbPreset& reverbPresetAt(int index) noexcept
{
    return kReverbPresets[static_cast<std::size_t>(index < 0 ? 0 : (index > 11 ? 11 : index))];
}
