#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mastertest
{
// A buffer of `channels` x `n` samples all equal to `v`.
inline juce::AudioBuffer<float> constant(int channels, int n, float v)
{
    juce::AudioBuffer<float> buf(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            buf.setSample(ch, i, v);
    return buf;
}
} // namespace mastertest
