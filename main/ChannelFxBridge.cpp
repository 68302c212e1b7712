#include "main/ChannelFxBridge.h"

#include "engine/TimbresProcessor.h"
#include "engine/state/InsertSlotTable.h"
#include "plugins/ui/ChannelFxDock.h"

namespace channelfx
{
int hostedSlot(int channel, int insert) noexcept
{
    if (channel < 0 || channel >= tavrel::engine::kNumChannels || insert < 0 || insert > 3)
        return -1;
    const int slot = 2 + 4 * channel + insert;
    return slot < InsertSlotTable::size ? slot : -1;
}

bool toggleBypass(TimbresProcessor& engine, int channel, int insert)
{
    auto* slot = engine.getInsertSlot(hostedSlot(channel, insert));
    if (slot == nullptr)
        return false;
    const bool wanted = !slot->bypass.load();
    if (slot->bypass.exchange(wanted) != wanted)
        engine.sendChangeMessage();
    return true;
}

void wire(ChannelFxDock& dock, std::function<TimbresProcessor*()> engine, std::function<bool()> learnActive)
{
    dock.selectedChannel = [] { return -1; }; // the engine keeps no selected channel yet
    dock.channelName = [engine](int channel) -> juce::String {
        auto* e = engine();
        if (e == nullptr || channel < 0 || channel >= tavrel::engine::kNumChannels)
            return {};
        return e->getChannelSoundName(channel);
    };
    dock.insertInfo = [engine](int channel, int insert) {
        ChannelFxDock::InsertInfo info;
        auto* e = engine();
        auto* slot = e != nullptr ? e->getInsertSlot(hostedSlot(channel, insert)) : nullptr;
        if (slot == nullptr)
            return info;
        if (auto* instance = slot->instance.load())
            info.name = instance->getName();
        info.pending = slot->loadInFlight.load();
        info.bypassed = slot->bypass.load();
        return info;
    };
    dock.bypassInsert = [engine](int channel, int insert) {
        if (auto* e = engine())
            toggleBypass(*e, channel, insert);
    };
    dock.learnActive = std::move(learnActive);
}
} // namespace channelfx
