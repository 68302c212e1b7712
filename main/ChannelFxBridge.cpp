/*
 * Connects the effects dock to the engine by filling the dock's callbacks with lambdas. Each
 * engine lambda asks for the current engine when it is called, turns channel and insert into a
 * hosted slot number, and then reads or changes that slot. An absent engine or a number out of
 * range ends in an empty answer or no action. Loads finish later through a completion callback,
 * which only logs the result.
 */
#include "main/ChannelFxBridge.h"

#include "engine/TimbresProcessor.h"
#include "engine/state/InsertSlotTable.h"
#include "platform/LogLine.h"
#include "plugins/PluginIdentity.h"
#include "plugins/ui/ChannelFxDock.h"

namespace channelfx
{
// Slots 0 and 1 come before the channels' inserts, hence the 2. Channel 3, insert 1 gives 2 + 12 +
// 1 = 15. The table size is checked as well, so a result other than -1 is a valid index.
int hostedSlot(int channel, int insert) noexcept
{
    if (channel < 0 || channel >= tavrel::engine::kNumChannels || insert < 0 || insert > 3)
        return -1;
    const int slot = 2 + 4 * channel + insert;
    return slot < InsertSlotTable::size ? slot : -1;
}

// An insert out of range becomes -1, which toggleSlotBypass answers with false.
bool toggleBypass(TimbresProcessor& engine, int channel, int insert)
{
    return toggleSlotBypass(engine, hostedSlot(channel, insert));
}

bool toggleSlotBypass(TimbresProcessor& engine, int hosted)
{
    auto* slot = hosted >= 0 ? engine.getHostedPluginSlots().insertSlots().get(hosted) : nullptr;
    if (slot == nullptr)
        return false;
    const bool wanted = !slot->bypass.load();
    // The message goes out only if the exchange really changed the flag. If another caller set the
    // same value between the load and the exchange, the result is still true but no message is
    // sent.
    if (slot->bypass.exchange(wanted) != wanted)
        engine.sendChangeMessage();
    return true;
}

juce::Array<juce::PluginDescription> effectChoices(TimbresProcessor& engine, const juce::KnownPluginList& known)
{
    juce::Array<juce::PluginDescription> effects;
    // Either the instrument flag or the category text is enough to leave a plug-in out.
    for (const auto& d : known.getTypes())
        if (!d.isInstrument && !categoryMeansInstrument(d.category) && !engine.getHostedPluginSlots().isPluginBlocked(d))
            effects.add(d);
    return effects;
}

juce::String bypassLearnLabel(const juce::String& pluginName, int channel)
{
    return "Liga/desliga " + pluginName + "  Canal " + juce::String(channel + 1);
}

void wire(ChannelFxDock& dock, Links links)
{
    // A copy of the lookup function, not of an engine pointer, goes into the lambdas. They
    // therefore follow an engine that is replaced after wiring.
    auto engine = links.engine;
    dock.currentChannel = [engine] {
        auto* e = engine();
        // Keeps the answer between -1, no channel, and 13: a stored 20 would be shown as 13.
        return e != nullptr ? juce::jlimit(-1, 13, e->selectedChannel.load()) : -1;
    };
    dock.channelName = [engine](int channel) -> juce::String {
        auto* e = engine();
        if (e == nullptr || channel < 0 || channel >= tavrel::engine::kNumChannels)
            return {};
        return e->getChannelSoundName(channel);
    };
    dock.slotInfo = [engine](int channel, int insert) {
        InsertSlotInfo info;
        auto* e = engine();
        const int hosted = hostedSlot(channel, insert);
        auto* slot = e != nullptr ? e->getHostedPluginSlots().insertSlots().get(hosted) : nullptr;
        if (slot == nullptr)
            return info;
        const auto pending = e->getHostedPluginSlots().getInsertPending(hosted);
        // A pending load goes before the instance still in the slot, so the dock names the plug-in
        // that is coming and marks it as loading.
        if (pending.pending && pending.hasDescription)
        {
            info.name = pending.description.name;
            info.loading = true;
        }
        else if (auto* instance = slot->instance.load())
            info.name = instance->getName();
        info.bypassed = slot->bypass.load();
        return info;
    };
    dock.availableEffects = [engine, known = links.known] {
        auto* e = engine();
        if (e == nullptr || known == nullptr)
            return juce::Array<juce::PluginDescription>();
        return effectChoices(*e, *known);
    };
    dock.loadEffect = [engine, close = links.closeWindow](int channel, int insert, const juce::PluginDescription& d) {
        auto* e = engine();
        const int hosted = hostedSlot(channel, insert);
        if (e == nullptr || hosted < 0)
            return;
        // The editor window is closed first, before the plug-in it shows can be replaced.
        if (close)
            close(hosted);
        // The completion may run after d is gone, so it keeps its own copy of the name.
        auto name = d.name;
        const auto completion = [name, channel, insert](bool ok, const juce::String& error) {
            if (ok)
                tavrel::logging::logLine("FX_DOCK: insert channel=" + juce::String(channel + 1)
                                         + " slot=" + juce::String(insert + 1) + " name=" + name);
            else
                tavrel::logging::logLine("PLUGIN LOAD: " + name + ": " + error);
        };
        // A refused load is logged here only when quarantine is the reason.
        if (!e->getHostedPluginSlots().loadInsertPluginAsync(hosted, d, {}, completion, false) && e->getHostedPluginSlots().isPluginBlocked(d))
            tavrel::logging::logLine("PLUGIN LOAD: pedido bloqueado por quarentena " + d.fileOrIdentifier);
    };
    dock.removeEffect = [engine, close = links.closeWindow](int channel, int insert) {
        auto* e = engine();
        const int hosted = hostedSlot(channel, insert);
        if (e == nullptr || hosted < 0)
            return;
        // As with loading, the window goes before the slot is emptied.
        if (close)
            close(hosted);
        e->getHostedPluginSlots().clearInsertSlot(hosted);
    };
    dock.openEffect = [open = links.openWindow](int channel, int insert) {
        const int hosted = hostedSlot(channel, insert);
        if (hosted >= 0 && open)
            open(hosted);
    };
    dock.toggleEffectBypass = [engine](int channel, int insert) {
        if (auto* e = engine())
            toggleBypass(*e, channel, insert);
    };
    // Links was passed by value, so its remaining functions can be moved; the lambdas above
    // already hold their own copies.
    dock.isLearnMode = std::move(links.learnActive);
    dock.learnEffectBypass = [engine, learn = std::move(links.learnBypass)](int channel, int insert,
                                                                            juce::Rectangle<int> area) {
        auto* e = engine();
        const int hosted = hostedSlot(channel, insert);
        if (e == nullptr || hosted < 0 || !learn)
            return;
        // Stays empty when the slot has no instance; the command can be learned all the same.
        juce::String name;
        if (auto* slot = e->getHostedPluginSlots().insertSlots().get(hosted))
            if (auto* instance = slot->instance.load())
                name = instance->getName();
        // Hosted slot 2, the first channel's first insert, gives command 202, and slot 57 gives
        // 257. The numbers must match the command ids the learn target uses.
        learn(200 + hosted, bypassLearnLabel(name, channel), area);
    };
}
} // namespace channelfx
