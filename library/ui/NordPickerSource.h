#pragma once

#include "library/NordTimbreList.h"
#include "library/TimbrePickerModel.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;

// The stage-keyboard part of the sound list (`NordTimbreList`: piano, sample,
// program, preset and bundle files of the stage-keyboard folders, ids
// 460000 + k and the import command 469999) as the picker and the strips'
// choosers read it, loaded on a channel through the engine's sound-file
// loader and previewed through its offline render. The list is replaced whole
// when it is read again; ids always name entries of the list in use.
//
// The folders may lie on a share that stops answering, and every file's first
// bytes are read: the reading runs on a thread of its own, and the list in use
// stays until its result is back (only the newest reading counts). Inside a
// reading each file is waited for a bounded time: one that does not answer is
// left out, and when it answers at last the files are read again, so it
// delays its own entry only. Nothing waits on a reading, the host's end
// included: a reading left behind owns its own copies.
//
// Thread contract: message thread (the artwork lookup is the skin's, which
// lives there; piano file headers come from their process-wide cache), except
// where noted.
class NordPickerSource
{
public:
    static constexpr int baseId = NordTimbreList::baseId, importId = NordTimbreList::importId;
    // How long a reading waits for one file before it goes on without it.
    static constexpr int fileWaitMs = 1500;
    // How long a chosen file is given to answer before the choice is given up
    // (a whole bank read from a slow share may take a while).
    static constexpr int loadWaitMs = 5000;

    NordPickerSource();
    ~NordPickerSource();

    // What the scan asks of others: a piano's display name by identifier and
    // type (the engine's library index), whether a name has artwork. Both are
    // called on the reading thread.
    std::function<juce::String(std::uint32_t identifier, int pianoType)> pianoDisplayName;
    std::function<bool(const juce::String&)> hasArtwork;
    // Runs when a reading's list has replaced the one in use.
    std::function<void()> onListChanged;

    // Starts reading the files again; the list follows when the reading ends.
    void rebuild();
    // Starts a reading that first compares the folders' own modification times
    // (a file added, removed or renamed in them or in a sub-folder the scan
    // reaches) with those of the list in use, and reads the files only when
    // they changed.
    void rebuildIfFoldersChanged();
    // Whether a folder the list is read from changed since the list in use was
    // read. Reads the folders' times where it is called (the picker's own
    // comparison runs on the reading thread).
    bool foldersChanged() const;
    // True once a reading's list has come back; whether one is still running.
    bool listed() const noexcept { return listedOnce; }
    bool reading() const noexcept { return readingGeneration != 0; }
    const NordTimbreList& list() const noexcept { return *current; }

    static bool owns(int id) noexcept { return id >= baseId && id < importId; }
    // The id of the sound channel `channel` plays: its file and the bundle
    // entry of its subpath (a program layer's "#..." part is not compared), or 0.
    int currentIdFor(const TimbresProcessor& engine, int channel) const;
    // Loads entry `id` on the channel as a person's choice. The file is first
    // read through on a thread of its own, and the channel keeps what it plays
    // until then; the load itself follows on the message thread once the file
    // has answered (only the channel's newest choice counts, and none after the
    // channel took another sound meanwhile). A file that does not answer within
    // loadWaitMs is given up. On a refusal or a file that does not answer the
    // channel shows why ("Falha ao carregar — " + name and reason) and the
    // reason is logged. False when the entry is unknown.
    bool load(TimbresProcessor& engine, int channel, int id);
    // Starts the preview of entry `id` (the engine's offline render job).
    bool preview(TimbresProcessor& engine, int id) const;

    // The folders the list is built from: any piano file in the first makes
    // piano-like library timbres step aside; the second are searched.
    static juce::Array<juce::File> presenceFolders();
    static juce::Array<juce::File> searchFolders();

private:
    const NordTimbreList::FileEntry* fileFor(int id) const;
    juce::String nameOf(int id) const;

    static juce::String folderStamp();
    void startReading(bool onlyWhenChanged);
    void take(std::shared_ptr<const NordTimbreList> list, const juce::String& stamp, std::uint32_t generation);
    struct Choice
    {
        int channel = 0;
        std::uint32_t number = 0;
        NordTimbreList::FileEntry file;
        juce::String name, pathBefore, soundBefore;
    };
    void chosenFileAnswered(TimbresProcessor& engine, const Choice& choice, bool answered);
    bool loadNow(TimbresProcessor& engine, const Choice& choice);

    // Until the first reading is back: the import command alone.
    std::shared_ptr<const NordTimbreList> current;
    juce::String builtStamp;
    // Shared with the readings: files that answered late wait here for the next one.
    std::shared_ptr<BoundedFileReads> reads;
    // The chosen files' readings: one that answers late is kept for the next
    // choice of that file, which then loads at once.
    std::shared_ptr<BoundedFileReads> loadReads;
    std::array<std::uint32_t, 16> choiceNumbers {}; // message thread, per channel
    std::uint32_t generation = 0, readingGeneration = 0; // message thread
    bool listedOnce = false;                            // message thread

    JUCE_DECLARE_WEAK_REFERENCEABLE(NordPickerSource)
    JUCE_DECLARE_NON_COPYABLE(NordPickerSource)
};
