#pragma once

#include "scenes/SceneRecords.h"

#include <juce_core/juce_core.h>

#include <functional>

// The one file that holds the ten slots, the setlist and the active index.
// Every write replaces the whole file atomically; a file of a newer schema is
// never overwritten, and one that cannot be read is kept aside as a copy.
// Threads: message thread (the store's); not synchronised.
class LiveScenesFile
{
public:
    using Log = std::function<void(const juce::String&)>;
    LiveScenesFile(juce::File file, Log log);

    const juce::File& file() const noexcept { return target; }

    // Writes the document; false (logged) when writes are suspended or the
    // file could not be replaced (the old one then stays).
    bool save(const SceneSlots& slots, const SceneSetlist& setlist, int active);

    struct Loaded
    {
        SceneSlots slots {};
        SceneSetlist setlist;
        int active = -1;
        bool fromSettings = false;   // the scenes came from the settings file: write them at once
        bool octaveMigrated = false; // an old pad octave was corrected: write at once
        bool found = false;          // a document was read
    };
    // Reads the file (or, without one, the scenes an older version kept in
    // the settings file) and decides whether writes are suspended.
    Loaded load(std::unique_ptr<juce::XmlElement> settingsScenes);

    bool isWriteSuspended() const noexcept { return suspended; }
    // After a service import the file on disk is the imported one, read at the
    // next start: every later write of this run is refused.
    void holdWritesUntilRestart() noexcept { heldUntilRestart = true; }

    // Deletes the temporary files that writes of this file and of its copies
    // (kept aside, backed up before an import) left when a crash cut them
    // short. Called at start, before anything is written; returns the count.
    int removeStaleTemporaryFiles() const;

    // Keeps a copy of an unreadable file beside it (".corrupt-" + stamp); the
    // original stays in place.
    static void quarantineCopy(const juce::File& file, const juce::String& label, const Log& log);

private:
    juce::File target;
    Log log;
    bool suspended = false;
    bool heldUntilRestart = false;
};
