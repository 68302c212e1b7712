#pragma once

#include "midi/MidiConflictTests.h"
#include "midi/MidiMapState.h"

#include <functional>
#include <map>
#include <vector>

// The result of re-keying one map.
struct RekeyCounts
{
    int rekeyed = 0;        // entries moved to a new source
    int duplicateNames = 0; // entries whose device name more than one present input carries
    int collisions = 0;     // entries kept under their old source because their new key would be shared
};

// Moves the entries of absent sources to the present input that carries the
// same device name, keeping every entry whose new key would be shared; the map
// is replaced. One algorithm for the three maps. Caller holds the map lock.
template <typename Value>
RekeyCounts rekeyMidiMap(std::map<MidiRouteKey, Value>& map, const std::vector<MidiInputDeviceEntry>& inputs)
{
    RekeyCounts counts;
    const auto countKey = [](const juce::String& source, const MidiRouteKey& k) {
        return source + "|" + juce::String(k.channel) + "|" + juce::String(k.number) + (k.isNote ? "|n" : "|c");
    };
    std::map<juce::String, int> perResolvedKey;
    for (const auto& [key, value] : map)
        ++perResolvedKey[countKey(resolveMidiSourceId(key.source, key.sourceName, inputs), key)];

    std::map<MidiRouteKey, Value> rekeyed;
    for (const auto& [key, value] : map)
    {
        const auto name = key.sourceName.trim();
        if (name.isNotEmpty())
        {
            int carriers = 0;
            for (const auto& in : inputs)
                carriers += in.name.trim().equalsIgnoreCase(name) ? 1 : 0;
            if (carriers > 1)
                ++counts.duplicateNames;
        }
        const auto resolved = resolveMidiSourceId(key.source, key.sourceName, inputs);
        const bool changed = resolved != key.source;
        bool movesToNewKey = changed;
        if (changed && perResolvedKey[countKey(resolved, key)] > 1)
        {
            ++counts.collisions;
            movesToNewKey = false;
        }
        auto chosen = key;
        if (movesToNewKey)
            chosen.source = resolved;
        if (rekeyed.count(chosen) != 0)
        {
            chosen = key;
            movesToNewKey = false;
        }
        rekeyed.emplace(chosen, value);
        if (movesToNewKey)
            ++counts.rekeyed;
    }
    map = std::move(rekeyed);
    return counts;
}

// How the re-key's maps reach the disk: both map files written as one
// crash-safe pair transaction opened with a checkpoint label. The pair save
// lives with the map files; this is the one call the re-key makes of it.
class MidiMapPairSave
{
public:
    enum class Outcome
    {
        committed,           // both files and their ".last-good" copies written
        failedRolledBack,    // a save or the commit failed; the old pair is back
        failedRollbackStuck, // a save failed and the rollback could not finish
        postponed,           // the pair lock was busy or a file unreadable: try later
        filesChanged,        // the files changed since the snapshot or the quartet is not inspectable
        futureSchema         // a file of a newer schema is never rewritten
    };
    virtual ~MidiMapPairSave() = default;
    virtual Outcome savePairTransaction(const juce::String& checkpointLabel) = 0;
};

// The maps' re-key when the input identifiers changed: the three maps move in
// memory under the map lock as one step (never seen half-done by the MIDI
// thread), a move that would make one control do two things is refused whole,
// and the new maps are written as one pair transaction; a failed write puts
// the maps and the conflict flag back as they were.
// Thread: message thread; takes the map lock only around the in-memory step.
class MidiMapRekey
{
public:
    struct Hooks
    {
        std::function<void(const juce::String&)> log;
        // The map mutation bracket around the whole re-key (default: the state's flag).
        std::function<void()> beginMapMutation, endMapMutation;
        // Flags owned by the map files.
        std::function<bool()> isConflictDetected;
        std::function<void(bool)> setConflictDetected;
        std::function<bool()> isPairRecoveryBlocked;
        std::function<void()> blockPairWrites;
        // Both generations written (pair save's acknowledgement).
        std::function<void()> acknowledgeMapGenerations;
        std::function<void()> wakeAsyncUpdate;
        std::function<void()> publishNoteMapToPad;
        std::function<void()> refreshPadKeyMapMarks;
    };

    // pairSave may be null until the map files are written by the program:
    // the re-key then stays in memory for the session.
    MidiMapRekey(MidiMapState& state, MidiMapPairSave* pairSave, Hooks hooks);

    // True: done (not to be tried again until the inputs change); false: retry later.
    bool rekeyMidiMapsForInputs(const std::vector<MidiInputDeviceEntry>& inputs);

    void setPairSave(MidiMapPairSave* save) noexcept { pairSave = save; }

private:
    void log(const juce::String& line) const;

    MidiMapState& state;
    MidiMapPairSave* pairSave;
    Hooks hooks;
};
