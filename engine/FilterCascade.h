#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Two channels of up to four IIR stages (a channel's category filters).
// Thread contract: setCoefficients/clearState with processing suspended (or on the
// audio thread); process on the audio thread.
struct FilterCascade
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    std::array<std::array<Filter, 4>, 2> stages;
    int activeStages = 0;

    // Installs up to four stages, copying coefficient values into the filters' own
    // objects so that their state is kept.
    void setCoefficients(const std::vector<Coefficients::Ptr>& list)
    {
        activeStages = juce::jmin((int) list.size(), 4);
        if (activeStages < 1)
            return;
        for (int i = 0; i < activeStages; ++i)
            for (auto& side : stages)
            {
                auto& f = side[(size_t) i];
                const auto& src = list[(size_t) i];
                if (src == nullptr || f.coefficients == src)
                    continue;
                if (f.coefficients == nullptr)
                    f.coefficients = new Coefficients(*src);
                else
                    *f.coefficients = *src;
            }
    }

    void clearState() noexcept
    {
        for (auto& side : stages)
            for (auto& f : side)
                if (f.coefficients != nullptr)
                    f.reset();
    }
};
