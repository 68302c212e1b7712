#pragma once

#include "midi/MidiMapPairLock.h"
#include "midi/MidiMapQuartetSnapshot.h"
#include "midi/persist/MidiMapFileFlags.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

// Puts the pair lock and the transaction to work for the main component: the
// start-up recovery that resolves a journal left by a crash before either map
// is read, the checkpointed pair write by which every operation that changes
// the maps on disk writes both files, and the pair save itself. Owns the pair
// lock and the quartet snapshot for the life of its owner.
// Thread: message thread for everything; the lock also serialises other
// instances of the application on the same settings folder.
class MidiMapPairStore
{
public:
    // The savers and restores of the two map files (each writes its file and
    // its last-good copy; inside a transaction the lock's owner is the id to
    // write into the file) and the map generations they persist.
    class Maps
    {
    public:
        virtual ~Maps() = default;
        virtual bool saveCcMap(bool allowEmpty, bool allowConflict) = 0;
        virtual bool saveNoteMap(bool allowEmpty, bool allowConflict) = 0;
        virtual void restoreCcMap() = 0;
        virtual void restoreNoteMap() = 0;
        // Each quartet path empty or a regular file that reads twice
        // identically; else the pair is suspended (flags and log) and false.
        virtual bool inspectMidiMapQuartet(const juce::String& label) = 0;
        virtual void reportMidiMapQuartetUnreadable(const juce::String& label) = 0;
        // The change counters of the CC map and the note map.
        virtual std::uint64_t ccGeneration() = 0;
        virtual std::uint64_t noteGeneration() = 0;
        virtual void acknowledgeMapGeneration(std::uint64_t cc, bool ccSaved, std::uint64_t note, bool noteSaved) = 0;
        // The map mutation bracket that keeps MIDI input away from changing maps.
        virtual void beginMapMutation() {}
        virtual void endMapMutation() {}
    };

    using Log = std::function<void(const juce::String&)>;

    MidiMapPairStore(const juce::File& ccMapFile, const juce::File& noteMapFile, Maps& maps, MidiMapFileFlags& flags,
                     Log log);
    ~MidiMapPairStore();

    // The start-up sequence inside one 5000 ms hold of the lock: removal of
    // the temporary files that writes cut short by a crash left, inspection,
    // journal recovery, inspection again, newer-schema test, CC then note
    // restore, quartet snapshot. Afterwards the flags tell what may happen.
    void startUp();
    // Deletes those temporary files beside the map files; returns the count.
    // Only while the lock is held (no write of the pair can be under way).
    int removeStaleTemporaryFiles();
    bool recoverMidiMapPair();
    bool snapshotMidiMapQuartet();
    // Both maps written inside one committed transaction.
    bool saveMidiMapPair();
    // The final flush of the pair when the owner goes away.
    bool shutdownFlush();

    // One use of the checkpointed pair write.
    struct PairWrite
    {
        juce::String label;          // the transaction's checkpoint label
        juce::String checkpointText; // named in the inspection log line
        // The change in memory (after the generations it bumps, if any) and
        // its undo when the write fails; both optional. A change that finds
        // nothing to do returns false and has left the maps alone: the
        // checkpoint is then closed without writing.
        std::function<bool()> change;
        std::function<void()> putBack;
        bool allowEmpty = false;
        // Asked after the change: whether the savers may write colliding maps
        // (a deletion that lowered the collisions); none means no.
        std::function<bool()> allowConflict;
        bool mutationBracket = true;
        // Clear, final flush, mapping edit and delete: any failed begin blocks pair writes.
        bool blockOnFailedBegin = false;
        // Mapping delete: files changed since the snapshot block them as well.
        bool blockOnStaleFiles = false;
        // Pair save: a changed snapshot or a newer schema blocks as well.
        bool blockOnSnapshotChange = false;
    };
    struct Outcome
    {
        bool began = false;
        bool committed = false;
        bool restored = false; // rolled back, closed untouched or abandoned with a marker
        bool changedMemory = false;
        bool stale = false;    // a file no longer matched the snapshot: nothing was written
        bool declined = false; // the change found nothing to do: nothing was written
    };
    Outcome runPairWrite(const PairWrite& write);

    const juce::File& getCcMapFile() const noexcept { return ccMapFile; }
    const juce::File& getNoteMapFile() const noexcept { return noteMapFile; }
    MidiMapPairLock* getLock() noexcept { return lock.get(); }
    MidiMapQuartetSnapshot& getSnapshot() noexcept { return snapshot; }
    MidiMapFileFlags& getFlags() noexcept { return flags; }

private:
    const juce::File ccMapFile, noteMapFile;
    Maps& maps;
    MidiMapFileFlags& flags;
    Log log;
    std::unique_ptr<MidiMapPairLock> lock;
    MidiMapQuartetSnapshot snapshot;
};
