#include "engine/voice/PluginOutputReporter.h"

#include "engine/TimbresProcessor.h"
#include "engine/voice/SampleChannelRenderer.h"

std::uint32_t PluginOutputReporter::poll()
{
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(engine.getChannelRenderer());
    if (renderer == nullptr)
        return 0;
    std::uint32_t reported = 0;
    for (int c = 0; c < kChannels; ++c)
    {
        const auto ci = (size_t) c;
        if (!renderer->takePluginOutputInvalid(c))
        {
            inBadRun[ci] = false;
            continue;
        }
        counts[ci].fetch_add(1);
        if (inBadRun[ci])
            continue;
        inBadRun[ci] = true;
        reported |= 1u << c;
        juce::String name;
        if (auto* ch = engine.getChannel(c))
            name = ch->instrumentPluginName;
        juce::Logger::writeToLog("PLUGIN: canal " + juce::String(c + 1) + " produziu saida invalida (NaN/Inf); bloco silenciado"
                                 + (name.isNotEmpty() ? " (" + name + ")" : juce::String()));
        if (onInvalidOutput)
            onInvalidOutput(c, name);
    }
    return reported;
}

std::uint32_t PluginOutputReporter::invalidBlocks(int channel) const noexcept
{
    return channel >= 0 && channel < kChannels ? counts[(size_t) channel].load() : 0u;
}
