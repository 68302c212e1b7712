#pragma once

#include "library/BoundedFileReads.h"
#include "library/TimbrePickerModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// The stage-keyboard part of the sound list: the piano, sample, program,
// preset and bundle files found in the stage-keyboard search folders, as
// list entries with the ids 460000 + k, where k indexes `files` (the file and,
// for a sound inside a bundle, its entry path). Loose piano files are read for
// their name, model and size, kept once per name (the largest, newest copy)
// and sorted by model; programs and presets follow in search order, then the
// bundles' entries (a program inside a bundle only while the program memory
// offers it), then the import command 469999. Damaged files never fail the
// build: a piano file whose header does not read is listed under its file
// name, a program that does not parse keeps no model, a bundle that does not
// open is listed as itself.
//
// Thread contract: a value; `build` reads the disk and the program memory's
// files (under their own locks) and may run on any thread but the audio thread
// (never the message thread: a file may not answer).
struct NordTimbreList
{
    static constexpr int baseId = 460000, importId = 469999, maximumPairs = 6000, maximumFiles = 8000, searchDepth = 3;

    struct FileEntry
    {
        juce::File file;
        juce::String entryPath; // empty for a file that is not inside a bundle
    };

    // The display name of a piano file by identifier and piano type (the
    // engine's library index); empty when unknown. May be left empty.
    std::function<juce::String(std::uint32_t identifier, int pianoType)> pianoDisplayName;
    // Whether the program has a picture for an instrument name (the skin's
    // artwork); a program whose piano has one shows it. May be left empty.
    std::function<bool(const juce::String& instrumentName)> hasArtwork;
    // How a file's contents are read (piano headers, programs, bundles): a
    // file whose reading does not answer in time is left out of this build and
    // offered by a later one. Empty: every file is read in place.
    std::shared_ptr<BoundedFileReads> reads;

    std::vector<FileEntry> files;                // id baseId + k is files[k]
    std::vector<TimbrePickerEntry> pianoEntries; // the sorted piano files, listed first
    std::vector<TimbrePickerEntry> otherEntries; // programs, samples, bundles and the import command
    bool pianoFilesPresent = false;              // a piano file lies in the presence folders

    // Rebuilds everything: `presenceFolders` are searched for any piano file
    // (the library data folders), `searchFolders` for the sounds.
    void build(const juce::Array<juce::File>& presenceFolders, const juce::Array<juce::File>& searchFolders);

    // Appends one file (or bundle entry) as an entry; nothing once `files`
    // holds `maximumPairs`. `extension` is lower case with its dot; `extra` is
    // appended to the subtitle (the bundle's name for its entries).
    // `programBytes`, when given, are the file's contents already read.
    void addNordFileEntry(const juce::File& file, const juce::String& entryPath, const juce::String& displayName,
                          const juce::String& extension, const juce::String& extra,
                          const juce::MemoryBlock* programBytes = nullptr);

    // The entry index of an id, -1 when the id names no listed file.
    int indexOf(int id) const noexcept;
    // The id of the entry for a file and bundle entry: the first with that path
    // and entry, or, with an empty entry, the first with that path; 0 when none.
    int idFor(const juce::String& fullPath, const juce::String& entryPath) const;

    // The file search: files of `folders` matching `wildcard` down to `depth`
    // levels, at most `limit`, skipping files an import is still copying,
    // sorted by full path (case-sensitive).
    static juce::Array<juce::File> findFiles(const juce::Array<juce::File>& folders, const juce::String& wildcard,
                                             int depth, int limit);
    // The import command's entry, the last of `otherEntries`.
    static TimbrePickerEntry importEntry();
    // The sound and bundle patterns the list searches, lower case then upper case.
    static juce::String searchWildcard();
};

// The category key of a stage-keyboard file by its name, path and lower-case
// extension ("ORGAOS", "PIANOS", "PADS" ...).
juce::String instrumentKindFromName(const juce::String& text, const juce::String& path, const juce::String& extension);

// Whether a sound name reads as an electric piano ("... Tines", "EP ...",
// "... EP", "Rhodes", "DX Legend").
bool isElectricPianoName(const juce::String& text);

// The listing order of piano models by name: grands, uprights, electric
// pianos, then the digital models; 200 for a name that matches none.
int pianoModelRank(const juce::String& name);
