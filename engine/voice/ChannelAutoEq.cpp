#include "engine/voice/ChannelAutoEq.h"

#include <algorithm>

void ChannelAutoEq::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int n = juce::jmin(numSamples, buffer.getNumSamples());
    const int count = juce::jlimit(0, 4, activeStages);
    if (n <= 0 || count == 0)
        return;
    for (int ch = 0; ch < juce::jmin(2, buffer.getNumChannels()); ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        juce::dsp::AudioBlock<float> block(&x, 1, (size_t) n);
        juce::dsp::ProcessContextReplacing<float> context(block);
        for (int s = 0; s < count; ++s)
        {
            auto& f = stages[(size_t) ch][(size_t) s];
            // The block form rebuilds the filter's state when the stage's order changed.
            if (f.coefficients != nullptr)
                f.process(context);
        }
        float probe = 0.0f;
        for (int i = 0; i < n; ++i)
            probe += x[i] * 0.0f;
        // A non-finite sample would stay in the filters for good: this side starts
        // over from silence instead.
        if (probe != 0.0f)
        {
            std::fill(x, x + n, 0.0f);
            for (int s = 0; s < count; ++s)
                if (stages[(size_t) ch][(size_t) s].coefficients != nullptr)
                    stages[(size_t) ch][(size_t) s].reset();
        }
    }
}
