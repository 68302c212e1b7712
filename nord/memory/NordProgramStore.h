#pragma once

#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

// STORE: the program being edited on a channel written back to disk as a
// stage-keyboard program file and put into banks A to H. The only writer of
// program files in the program memory: it writes only inside the stage-keyboard
// folder, never changes a package, and before it overwrites a file it keeps the
// first earlier version of it under ".store-backup". Every check comes before
// the first write, the earlier version is kept before the target is touched,
// and the target is replaced only once every byte is written, so a failure (or
// the process dying) leaves the old file or the new one, never a mix.

// What STORE reads and changes of the engine's stage-keyboard session. The
// program memory sits below the engine (whose loaders use its folder rules), so
// it sees the session through this view; the editor's store action gives the
// engine's (nord/ui/NordEngineStore).
//
// Thread contract: message thread, as the session it stands for.
class NordStoreSession
{
public:
    virtual ~NordStoreSession() = default;

    virtual bool isActive() const = 0;
    // The file the session's program came from (empty: none) and the path
    // inside it when it is a package, optionally followed by "#" and more.
    virtual juce::String programPath() const = 0;
    virtual juce::String subpath() const = 0;
    virtual const tavreldaw::nord::Stage4Program& program() const = 0;

    // After the program was written to `file`, whose header is now `header`: the
    // session's program comes from that file (no sub-path) and carries that header.
    virtual void adoptStoredFile(const juce::File& file, const tavreldaw::nord::CbinHeader& header) = 0;
    // Every channel the session drives whose sound names a layer of the old file
    // ("#..." in its sub-path) follows the written file.
    virtual void repointLayerChannels(const juce::File& file) = 0;
    // The library index is rebuilt at its next use, so it finds the new file.
    virtual void markLibraryIndexStale() = 0;
};

// Bank 0..7 and position 0..63 name the target; any other value keeps the
// program's own. Gives the written file, or an empty file with the reason in
// `message` (which also carries the success text).
juce::File storeProgram(NordStoreSession& session, juce::String& message, int bank, int position);
