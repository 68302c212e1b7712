#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tavreltest
{
// One generic check for every DSP unit: zeros, +-1e5, NaN/Inf, random and
// subnormal input must give finite output bounded by `bound`, asserted on the
// output exactly as the unit left it. `process` runs the unit in place.
// Reports failures through GoogleTest.
void expectRobust(const std::function<void(juce::AudioBuffer<float>&)>& process, int numChannels,
                  int blockSize, float bound, int blocksPerCase = 64);
} // namespace tavreltest
