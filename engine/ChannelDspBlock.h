#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Per-channel DSP record of the voice-rendering subsystem (stand-in layout: the
// render loop that lands later fills in what the running values mean).
// Thread contract: prepared on the message thread; reset and used on the audio
// thread or while processing is suspended.
struct ChannelDspBlock
{
    juce::AudioBuffer<float> buffer;
    int sampleCount = 0;
    double running = 0.0;
    bool active = false;
    double phase = 0.0;
    float gainA = 1.0f;
    float gainB = 1.0f;
    double runningB = 0.0;
    double runningC = 0.0;
    double sampleRate = 48000.0;
    int blockSize = 512;

    void prepare(double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        buffer.setSize(2, juce::jmax(8192, block), false, true, false);
        reset();
    }

    // Clears the audio buffer, the sample count, the running value and the active flag.
    void reset() noexcept
    {
        buffer.clear();
        sampleCount = 0;
        running = 0.0;
        active = false;
    }
};
