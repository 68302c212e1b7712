#pragma once

#include "library/NordTimbreList.h"
#include "library/TimbrePickerModel.h"

#include <juce_core/juce_core.h>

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
// Thread contract: message thread (the artwork lookup is the skin's, which
// lives there; piano file headers come from their process-wide cache).
class NordPickerSource
{
public:
    static constexpr int baseId = NordTimbreList::baseId, importId = NordTimbreList::importId;

    // What the scan asks of others: a piano's display name by identifier and
    // type (the engine's library index), whether a name has artwork.
    std::function<juce::String(std::uint32_t identifier, int pianoType)> pianoDisplayName;
    std::function<bool(const juce::String&)> hasArtwork;

    // Reads the files again and replaces the list.
    void rebuild();
    // Whether a folder the list is read from changed since the last rebuild
    // (a file added, removed or renamed in it or in a sub-folder the scan
    // reaches): the folders' own modification times, read without listing files.
    bool foldersChanged() const;
    const NordTimbreList& list() const noexcept { return *current; }

    static bool owns(int id) noexcept { return id >= baseId && id < importId; }
    // The id of the sound channel `channel` plays: its file and the bundle
    // entry of its subpath (a program layer's "#..." part is not compared), or 0.
    int currentIdFor(const TimbresProcessor& engine, int channel) const;
    // Loads entry `id` on the channel as a person's choice; on a refusal the
    // channel shows why ("Falha ao carregar — " + name and reason) and the
    // reason is logged. Whether it loaded.
    bool load(TimbresProcessor& engine, int channel, int id) const;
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

    std::shared_ptr<const NordTimbreList> current = std::make_shared<NordTimbreList>();
    juce::String builtStamp;
};
