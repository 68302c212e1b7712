/*
 * Builds the usage text by comparing the description with the identifiers saved in the graph
 * slots, then with the plug-ins loaded in the first engine's channels and inserts. Without an
 * engine only the slot matches are returned.
 */
#include "main/PluginSlotUsage.h"

#include "engine/TimbresProcessor.h"
#include "main/GraphSlots.h"

juce::String describePluginSlot(const GraphSlots& slots, const juce::PluginDescription& description)
{
    juce::StringArray uses;
    for (int s = 0; s < GraphSlots::numSlots; ++s)
        if (slots[s].slotId.isNotEmpty() && description.matchesIdentifierString(slots[s].slotId))
            uses.add("Slot " + juce::String(s + 1));

    auto* engine = slots.firstEngine();
    if (engine == nullptr)
        return uses.joinIntoString(", ");
    const auto identifier = description.createIdentifierString();
    // A null instance holds nothing, so empty channels can be passed straight in.
    const auto holds = [&identifier](const juce::AudioPluginInstance* p) {
        return p != nullptr && p->getPluginDescription().createIdentifierString() == identifier;
    };
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (holds(engine->getChannelProcessor(c)))
            uses.add("Canal " + juce::String(c + 1));
    for (int place = 0; place < TimbresProcessor::numInsertSlots; ++place)
    {
        auto* slot = engine->getHostedPluginSlots().insertSlots().get(place);
        if (slot == nullptr || !holds(slot->instance.load()))
            continue;
        // Places 0 and 1 are the master effects; from 2 on, each channel has four. Place 7 gives 5
        // / 4 + 1 = 2 and 5 % 4 + 1 = 2, so "Canal 2 (efeito 2)".
        if (place < 2)
            uses.add("Master FX " + juce::String(place + 1));
        else
            uses.add("Canal " + juce::String((place - 2) / 4 + 1) + " (efeito " + juce::String((place - 2) % 4 + 1)
                     + ")");
    }
    return uses.joinIntoString(", ");
}
