#pragma once

#include "engine/voice/VoiceTone.h"
#include "engine/voice/Zone.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tavrel::voice
{

// Four-point Hermite interpolation between data[i] and data[i + 1] at fraction t.
float hermite4(const float* data, int i, float t) noexcept;
// The same, with the outer taps clamped into 0..length - 1.
float hermite4Clamped(const float* data, int i, float t, int length) noexcept;

} // namespace tavrel::voice

// One of the engine's 616 sample voices, shared by all channels. Started and
// released by VoiceAllocator, rendered by VoiceRenderDispatch.
// Thread contract: audio thread only (or while processing is suspended); the
// render worker touches only the voices of its group.
struct SampleVoice
{
    const tavrel::voice::Zone* zone = nullptr;
    std::int32_t channel = -1;
    double position = 0.0;
    double increment = 1.0;
    float gain = 0.0f;
    juce::ADSR envelope;
    std::int32_t note = 0;
    std::int32_t playedKey = 0;
    std::int32_t midiChannel = 0;
    std::int32_t velocity = 0;
    std::uint8_t active = 0;
    std::uint8_t released = 0;
    std::uint8_t sustained = 0;
    std::uint64_t noteId = 0;
    std::uint64_t startOrder = 0;
    float lastEnvelope = 0.0f;
    std::array<float, 2> lastOut {};
    std::array<float, 2> stealResidual {};
    float fadeIn = 1.0f;
    std::uint8_t headPrefetched = 0;
    std::uint8_t audible = 0;
    std::int32_t silentSamples = 0;
    double sampleRate = 44100.0; // engine rate the voice runs at
    VoiceDspState tone;          // filter, drive, brightness and the filter envelope

    // Anti-aliasing decimator for increments above 1: an 8th-order Butterworth
    // low-pass (four biquads) over the source frames, with a ring of filtered frames.
    struct Section
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    std::uint8_t decimating = 0;
    std::array<Section, 4> sections {};
    std::array<std::array<std::array<float, 2>, 4>, 2> sectionState {}; // [side][section][z1, z2]
    std::array<std::array<float, 8>, 2> ring {};
    std::array<std::int32_t, 8> ringTag {};
    std::int32_t decimatorNext = 0;
    std::int32_t decimatorBase = 0;

    void prepareDecimator() noexcept;
    void resetDecimator(int frame) noexcept;
    // Reads the low-passed frame pair at the current position.
    void readDecimated(const float* left, const float* right, int base, int limit, int length, bool mono,
                       float& outLeft, float& outRight) noexcept;
};
