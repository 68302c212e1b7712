/*
 * Each poll walks the channels, raises the count of a flagged one and, on the first bad poll of a
 * run, names every flagged insert, or the instrument when none is. The run state carries over
 * between polls, so a poll's result depends on the one before.
 */
#include "engine/voice/PluginOutputReporter.h"

#include "engine/voice/SampleChannelRenderer.h"

std::uint32_t PluginOutputReporter::poll()
{
    // A missing lookup, a null renderer and a renderer of another type all end as null here,
    // leaving counts and runs untouched.
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(lookups.renderer ? lookups.renderer() : nullptr);
    if (renderer == nullptr)
        return 0;
    std::uint32_t reported = 0;
    for (int c = 0; c < kChannels; ++c)
    {
        const auto ci = (size_t) c;
        if (!renderer->takePluginOutputInvalid(c))
        {
            // One poll without the flag ends the run, so the next bad block is reported again.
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
            // Same numbering as the insert pass's guardSlot call: channel 13, insert 3 gives 2 +
            // 52 + 3 = 57, the last slot.
            const int slot = 2 + 4 * c + k;
            if (!renderer->takeInsertOutputInvalid(slot))
                continue;
            anInsert = true;
            const auto name = lookups.insertName ? lookups.insertName(slot) : juce::String();
            report("PLUGIN: insert " + juce::String(k + 1) + " do canal " + juce::String(c + 1), c, name);
        }
        if (!anInsert)
        {
            const auto name = lookups.instrumentName ? lookups.instrumentName(c) : juce::String();
            report("PLUGIN: canal " + juce::String(c + 1), c, name);
        }
    }
    return reported;
}

void PluginOutputReporter::report(const juce::String& where, int channel, const juce::String& name)
{
    juce::Logger::writeToLog(where + " produziu saida invalida (NaN/Inf); bloco silenciado"
                             + (name.isNotEmpty() ? " (" + name + ")" : juce::String()));
    // Runs inside poll, before the next insert or channel is looked at.
    if (onInvalidOutput)
        onInvalidOutput(channel, name);
}

std::uint32_t PluginOutputReporter::invalidBlocks(int channel) const noexcept
{
    return channel >= 0 && channel < kChannels ? counts[(size_t) channel].load() : 0u;
}
