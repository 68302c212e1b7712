#pragma once

#include "library/services/LibraryPack.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

// The library marker and the activation transaction of a pack. The complete
// staging folder replaces the install folder through renames inside the
// "Libraries" folder (each atomic), each step recorded in ".transaction-<id>.json"
// before the next: the previous version is moved to ".backup-<id>-<token>",
// then the staging folder to the install folder's name. Recovery decides from
// the folders and markers on disk, not from the recorded phase, and either
// completes the activation, rolls back to the previous version, or leaves
// everything for the next attempt: the library is the old one or the new one,
// never a mix.
// Thread: the installer's and the scans' worker threads. activateStaging and
// recoverLibraryTransactions hold libraryJournalLock() for their whole run;
// recoverLibraryTransaction takes no lock (its callers hold it).
namespace TavrelDAWServices
{
// Serialises resume journals, staging reconciliation, activation and recovery
// of every pack in the process. Never taken twice by one holder.
std::mutex& libraryJournalLock();

struct LibraryTransaction
{
    juce::String id;
    juce::String install_folder;
    juce::String staging_name;
    juce::String backup_name;
    juce::String phase; // "prepared", "backed_up" or "activated" (as read)
    int target_version = 0;
    bool previous_was_valid = false;

    bool isValid() const;
};

juce::File libraryTransactionFile(const juce::File& libraries, const juce::String& id);
bool writeLibraryTransaction(const juce::File& libraries, const LibraryTransaction& transaction,
                             const juce::String& phase);
bool readLibraryTransaction(const juce::File& file, LibraryTransaction& transaction);

// The marker of an installed pack, written into folder (whole-file replacement).
bool writeLibraryMarker(const juce::File& folder, const LibraryPack& pack, juce::int64 installedBytes, int fileCount);

// Swaps the staging folder in for the pack's install folder.
juce::Result activateStaging(const juce::File& libraries, const juce::File& staging, const LibraryPack& pack);
// True when the transaction is settled and its file removed.
bool recoverLibraryTransaction(const juce::File& libraries, const juce::File& transactionFile);
// Every ".transaction-*.json" of the data folder's "Libraries", under the lock.
bool recoverLibraryTransactions();
bool finishLibraryTransaction(const juce::File& libraries, const juce::File& staging, const juce::File& backup,
                              const LibraryTransaction& transaction, const juce::File& transactionFile);

// Test seam: called at each step of an activation with the step's name
// ("prepared", "moved-to-backup", "backed_up", "moved-to-install",
// "activated", "backup-removed"); answering true stops the activation right
// there, as if the process had died. Empty in the program.
void setActivationStepSeam(std::function<bool(const char*)> seam);
} // namespace TavrelDAWServices
