#pragma once

#include <atomic>

// The state flags of the map pair's persistence, shared by the pair store and
// the savers and restores of the two map files. Plain bools change on the
// message thread only; pairQuartetUnreadable is read by the main window's save
// button from its paint as well.
struct MidiMapPairFlags
{
    // No read, repair or write of the pair until the application ends; never cleared.
    bool pairRecoveryBlocked = false;
    // The quartet could not be inspected, or the last pair save failed.
    std::atomic<bool> pairQuartetUnreadable { false };
    // A map (or its copy) of a newer schema, or an uninspectable quartet: not
    // used and not written.
    bool ccMapProtected = false;
    bool noteMapProtected = false;
    // An unreadable or invalid map file stays on disk: no empty autosave.
    bool ccMapReadFailed = false;
    bool noteMapReadFailed = false;
    // A map came from the legacy settings key and still has to be written.
    bool ccLegacyMigrationPending = false;
    bool noteLegacyMigrationPending = false;
    // Set by the start-up sequence around the note restore; saves need both.
    bool noteRestoreStarted = false;
    bool mapRestoresDone = false;
    // The start-up ended with a valid quartet snapshot (the final flush needs it).
    bool startupMapSnapshotTaken = false;
    // The maps in memory hold a note/command conflict.
    bool conflictDetected = false;
};
