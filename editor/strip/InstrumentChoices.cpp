/*
 * Fills the instrument chooser from the sound list and translates a channel's plug-in back into a
 * chooser id. `fill` notes the address and size of the engine's timbre list, which
 * `timbreListChanged` later compares. `pluginId` numbers plug-ins by their place in the array
 * `rebuild` stored, so their ids shift whenever that array does.
 */
#include "editor/strip/InstrumentChoices.h"

#include "editor/strip/StripActions.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/TimbrePickerModel.h"

void InstrumentChoices::rebuild(const juce::Array<juce::PluginDescription>& instruments)
{
    instrumentPlugins = instruments;
}

bool InstrumentChoices::timbreListChanged(TimbresProcessor& engine) const
{
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    return list.data() != listSeen || list.size() != listSizeSeen;
}

void InstrumentChoices::fill(juce::ComboBox& chooser, TimbresProcessor& engine,
                             const std::vector<TimbrePickerEntry>& entries)
{
    // Read before the clear, which drops the selection; 0 means nothing was selected, and an id
    // gone from the new items is not restored.
    const int selected = chooser.getSelectedId();
    chooser.clear(juce::dontSendNotification);
    chooser.addItem("(vazio)", StripActions::emptyId);
    bool first = true;
    juce::String group;
    for (const auto& e : entries)
    {
        if (e.id == StripActions::emptyId || e.downloadable)
            continue;
        // `first` forces a heading for the opening entry even when its source is empty and so
        // equals the fresh `group`.
        if (first || e.source != group)
        {
            chooser.addSectionHeading(e.source);
            group = e.source;
            first = false;
        }
        chooser.addItem(e.name, e.id);
    }
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    listSeen = list.data();
    listSizeSeen = list.size();
    if (selected != 0 && chooser.indexOfItemId(selected) >= 0)
        chooser.setSelectedId(selected, juce::dontSendNotification);
}

int InstrumentChoices::pluginId(TimbresProcessor& engine, int c) const
{
    // Offered plug-in 2 gives 500002, the same index `applyInstrumentChoice` takes back out.
    auto idOf = [this](const juce::String& identifier) {
        for (int i = 0; i < instrumentPlugins.size(); ++i)
            if (instrumentPlugins[i].createIdentifierString() == identifier)
                return StripActions::pluginBaseId + i;
        return StripActions::emptyId;
    };
    // A plug-in still loading already owns the channel: the chooser shows what
    // was asked for, not what the channel held before.
    if (engine.getHostedPluginSlots().isInstrumentLoadInFlight(c))
        if (const auto pending = engine.getHostedPluginSlots().getChannelPending(c); pending.pending)
            return idOf(pending.id);
    auto* plugin = engine.getChannelProcessor(c);
    if (plugin == nullptr)
        return 0;
    return idOf(plugin->getPluginDescription().createIdentifierString());
}
