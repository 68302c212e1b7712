#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The per-channel render fields: the markers and flags of the render loop, and
// the channel strip's running state (send, echo-level and compressor smoothers,
// the echo line, the compressor makeup, the channel gain and the silence count).
// The engine prepares and resets them; the channel strip runs on them.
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
    // Set when the channel's new sound becomes playable (a sample set, a bank,
    // an organ or a hosted instrument was just handed over): the render's next
    // block starts on it the keys that are down then, so a key pressed while the
    // sound loaded is not lost. Any thread sets it; the audio thread takes it.
    std::atomic<bool> heldKeysWaiting { false };
    juce::LinearSmoothedValue<float> reverbSend;  // rvb
    juce::LinearSmoothedValue<float> delayAmount; // dly: the echo level
    juce::LinearSmoothedValue<float> compAmount;  // comp
    juce::AudioBuffer<float> delayBuffer;         // the echo line (stereo)
    int delayWrite = 0;
    int delayCountA = 0;      // samples the echo tail has stayed below 1e-5
    bool delayActive = false; // the echo holds audio
    float compGain = 1.0f;    // compressor makeup at the end of the last block
    bool compActive = false;
    float channelGain = 0.0f; // gain at the end of the last block
    int silentBlocks = 0;     // blocks since the source last produced output

    // Meters for other threads: the peaks after gain since the reader last took
    // them (raised by compare-and-swap) and the clip flag (a peak above 1.0).
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    std::atomic<bool> clipped { false };

    // Empties the echo line (audio thread, or with processing suspended).
    void clearEcho() noexcept
    {
        delayBuffer.clear();
        delayWrite = 0;
        delayCountA = 0;
    }

    void raisePeaks(float left, float right) noexcept
    {
        raise(peakLeft, left);
        raise(peakRight, right);
        if (left > 1.0f || right > 1.0f)
            clipped.store(true, std::memory_order_relaxed);
    }
    struct Peaks
    {
        float left = 0.0f, right = 0.0f;
        bool clip = false;
    };
    // Any thread: the peaks and clip flag, reset to 0 and clear.
    Peaks takePeaks() noexcept
    {
        return { peakLeft.exchange(0.0f), peakRight.exchange(0.0f), clipped.exchange(false) };
    }
    std::int32_t renderCounter = 0;
    float carriedBend = 0.0f, carriedMod = 0.0f;

    static void raise(std::atomic<float>& meter, float value) noexcept
    {
        float seen = meter.load(std::memory_order_relaxed);
        while (value > seen && !meter.compare_exchange_weak(seen, value, std::memory_order_relaxed))
        {
        }
    }

    void resetMarkers() noexcept
    {
        instrumentMarker.store(-1, std::memory_order_relaxed);
        organMarker.store(-1, std::memory_order_relaxed);
        soundFontMarker.store(-1, std::memory_order_relaxed);
        nordMarker.store(-1, std::memory_order_relaxed);
    }
};
