#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The per-channel render fields the engine touches (the render loop of the
// voice-rendering subsystem owns their meaning). Stand-in layout.
// Thread contract: audio thread, or with processing suspended.
struct ChannelRenderState
{
    std::int32_t heldNoteCounter = 0;
    // Written by channel resets on the message thread as well: atomic words.
    std::atomic<std::int32_t> instrumentMarker { -1 };
    std::atomic<std::int32_t> organMarker { -1 };
    std::atomic<std::int32_t> soundFontMarker { -1 };
    std::atomic<std::int32_t> nordMarker { -1 };
    std::atomic<std::int32_t> rotaryMarker { -1 };
    std::atomic<bool> pitchWheelReset { false };
    std::atomic<bool> renderedThisBlock { false };
    std::atomic<float> meterLevel { 0.0f };
    std::atomic<bool> organResetRequest { false };
    juce::LinearSmoothedValue<float> reverbSend;
    juce::LinearSmoothedValue<float> delayAmount;
    juce::LinearSmoothedValue<float> compAmount;
    juce::AudioBuffer<float> delayBuffer;
    int delayWrite = 0;
    int delayCountA = 0, delayCountB = 0;
    bool delayActive = false;
    float compGain = 1.0f;
    bool compActive = false;
    std::int32_t renderCounter = 0;
    float carriedBend = 0.0f, carriedMod = 0.0f;

    void resetMarkers() noexcept
    {
        instrumentMarker.store(-1, std::memory_order_relaxed);
        organMarker.store(-1, std::memory_order_relaxed);
        soundFontMarker.store(-1, std::memory_order_relaxed);
        nordMarker.store(-1, std::memory_order_relaxed);
    }
};
