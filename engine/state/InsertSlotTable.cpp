/*
 * Gives range-checked access to the insert slots and looks after instances that have been
 * replaced. Pinning is passed on to InsertPluginPins, while a retired instance waits in its slot
 * together with its entry, so the pins on it can still be checked before it is freed.
 */
#include "engine/state/InsertSlotTable.h"

#include "engine/state/InsertPluginPins.h"

juce::AudioPluginInstance* InsertSlotTable::acquireInsertPlugin(int slot) noexcept
{
    auto* s = get(slot);
    return s != nullptr ? InsertPluginPins::acquire(*s) : nullptr;
}

void InsertSlotTable::releaseInsertPlugin(int slot, juce::AudioPluginInstance* instance) noexcept
{
    if (auto* s = get(slot))
        InsertPluginPins::release(*s, instance);
}

bool InsertSlotTable::anyPinned() const noexcept
{
    for (const auto& slot : slots)
        if (InsertPluginPins::anyPinned(slot))
            return true;
    return false;
}

bool InsertSlotTable::retirePluginInstance(int slotIndex, std::unique_ptr<juce::AudioPluginInstance> instance,
                             InsertSlot::Acquisition* acquisition, bool wasPrepared)
{
    auto* slot = get(slotIndex);
    if (slot == nullptr)
        return false;
    if (instance != nullptr)
    {
        // Takes the first empty record; the order of the retired list carries no meaning.
        for (auto& r : slot->retired)
            if (r.instance == nullptr)
            {
                r.instance = std::move(instance);
                r.acquisition = acquisition;
                r.wasPrepared = wasPrepared;
                return true;
            }
        instance.reset();
        return false;
    }
    if (acquisition != nullptr)
    {
        // The pointer is cleared before the flag, so the entry never looks free while it still
        // names an instance.
        acquisition->instance.store(nullptr);
        acquisition->inUse.store(false);
    }
    return true;
}

juce::AudioProcessorParameter* InsertSlotTable::findHostedPluginParameter(int slot, const juce::String& text) const
{
    const auto* s = get(slot);
    auto* inst = s != nullptr ? s->instance.load() : nullptr;
    if (inst == nullptr)
        return nullptr;
    // The first match in the plug-in's own order wins, so "MIX" also finds a longer name
    // containing it. Only the first 48 characters of a name are compared.
    for (auto* p : inst->getParameters())
        if (text.isEmpty() || p->getName(48).containsIgnoreCase(text))
            return p;
    return nullptr;
}

void InsertSlotTable::freeRetiredAtShutdown()
{
    for (auto& slot : slots)
        for (auto& r : slot.retired)
            if (r.instance != nullptr && (r.acquisition == nullptr || r.acquisition->references.load() == 0))
            {
                // Only an instance that was prepared has resources to release.
                if (r.wasPrepared)
                    r.instance->releaseResources();
                if (r.acquisition != nullptr)
                {
                    // Cleared before the instance is destroyed, so the entry is not left pointing
                    // at a deleted object.
                    r.acquisition->instance.store(nullptr);
                    r.acquisition->inUse.store(false);
                }
                r.instance.reset();
            }
    // A second pass, so the current instances go only after the retired ones of all slots were
    // handled.
    for (auto& slot : slots)
        slot.owned.reset();
}
