#pragma once

#include "engine/sources/NordSoundList.h"
#include "library/TimbrePickerModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;

// The stage-keyboard side of the timbre picker: the sounds of the library data
// folders (pianos, samples, programs and their layers, bundle entries) as
// picker entries under "Nord Stage / Sample Library", loaded on the picker's
// channel through the engine's sound-file loader and previewed through its
// offline render. The list is read on the opener's worker and replaced whole
// on the message thread; the entries always name sounds of the list in use.
//
// Thread contract: message thread, except the scan, which runs on the pool
// handed to refresh and touches nothing of this object.
class NordPickerSource
{
public:
    static constexpr int baseId = 600000, lastId = 699999;

    NordPickerSource();
    ~NordPickerSource();

    // Reads the sounds again on `pool`; `changed` runs on the message thread
    // once the new list is in place (not when this object has gone).
    void refresh(juce::ThreadPool& pool, std::function<void()> changed);
    // Replaces the list at once (tests and the scan's completion).
    void setSounds(std::vector<NordSoundListEntry> sounds);
    const std::vector<NordSoundListEntry>& sounds() const noexcept { return *list; }

    static bool owns(int id) noexcept { return id >= baseId && id <= lastId; }
    // The picker entries of the list (ids baseId + n).
    std::vector<TimbrePickerEntry> entries() const;
    // The entry of the sound channel `channel` plays (its file and subpath), or 0.
    int currentIdFor(const TimbresProcessor& engine, int channel) const;
    // Loads entry `id` on the channel as a person's choice; on a refusal the
    // channel shows why ("Falha ao carregar — " + name and reason) and the
    // reason is logged. Whether it loaded.
    bool load(TimbresProcessor& engine, int channel, int id) const;
    // Starts the preview of entry `id` (the engine's offline render job).
    bool preview(TimbresProcessor& engine, int id) const;

    // The picker fields of one sound (pure).
    static TimbrePickerEntry entryFor(const NordSoundListEntry& sound, int id);

private:
    const NordSoundListEntry* soundFor(int id) const;

    std::shared_ptr<const std::vector<NordSoundListEntry>> list = std::make_shared<std::vector<NordSoundListEntry>>();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};
