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
        // An insert of the channel, or else its instrument.
        bool anInsert = false;
        for (int k = 0; k < 4; ++k)
        {
            const int slot = 2 + 4 * c + k;
            if (!renderer->takeInsertOutputInvalid(slot))
                continue;
            anInsert = true;
            juce::String name;
            if (auto* s = engine.getInsertSlot(slot))
                name = s->identifier;
            report("PLUGIN: insert " + juce::String(k + 1) + " do canal " + juce::String(c + 1), c, name);
        }
        if (!anInsert)
        {
            juce::String name;
            if (auto* ch = engine.getChannel(c))
                name = ch->instrumentPluginName;
            report("PLUGIN: canal " + juce::String(c + 1), c, name);
        }
    }
    return reported;
}

void PluginOutputReporter::report(const juce::String& where, int channel, const juce::String& name)
{
    juce::Logger::writeToLog(where + " produziu saida invalida (NaN/Inf); bloco silenciado"
                             + (name.isNotEmpty() ? " (" + name + ")" : juce::String()));
    if (onInvalidOutput)
        onInvalidOutput(channel, name);
}

std::uint32_t PluginOutputReporter::invalidBlocks(int channel) const noexcept
{
    return channel >= 0 && channel < kChannels ? counts[(size_t) channel].load() : 0u;
}
