#pragma once

#include <atomic>
#include <cstdint>

// What the program knows about the state of the map files on disk, shared by
// the map savers and restores, the pair lock and journal code and the
// start-up warning. Plain flags are set and read on the message thread;
// pairQuartetUnreadable is read by the save button from elsewhere, and the
// generation bookkeeping is atomic because the MIDI path bumps generations.
struct MidiMapFileFlags
{
    // The map files may not be read, repaired or written until the program ends.
    bool pairRecoveryBlocked = false;
    // Set with pairRecoveryBlocked when the files could not even be inspected.
    std::atomic<bool> pairQuartetUnreadable { false };
    // The map or its copy is newer, or the files failed the inspection: the
    // map is neither used nor written (and the other map's save refuses too).
    bool ccMapProtected = false;
    bool noteMapProtected = false;
    // An unreadable or invalid file stays on disk: an empty map may then only
    // be written on purpose (clear all, import).
    bool ccMapReadFailed = false;
    bool noteMapReadFailed = false;
    // The map came from the old settings key and still has to become a file.
    bool ccLegacyMigrationPending = false;
    bool noteLegacyMigrationPending = false;
    // Start-up order: saves refuse until both restores ran.
    bool noteRestoreStarted = false;
    bool mapRestoresDone = false;
    // The start-up snapshot of the four files was taken.
    bool startupMapSnapshotTaken = false;

    // Last generation of each map known to be on disk, and the count of saves
    // in a row whose generation had moved on meanwhile.
    std::atomic<std::uint64_t> noteMapPersistedGeneration { 0 };
    std::atomic<std::uint64_t> ccActionMapPersistedGeneration { 0 };
    std::atomic<std::uint32_t> noteAcknowledgeRetries { 0 };
    std::atomic<std::uint32_t> ccAcknowledgeRetries { 0 };
};
