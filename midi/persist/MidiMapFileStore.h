#pragma once

#include "midi/MidiMapState.h"
#include "midi/persist/MidiMapFileFlags.h"
#include "midi/persist/MidiMapFileHost.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Saves and restores the two map files, "midi-cc-map.xml" and
// "midi-note-map.xml", with their ".last-good" copies, beside the settings
// file. A save writes only inside a pair transaction (it hands over to the
// host's pair save when none is open), never over a newer or damaged file it
// has not copied aside, and reports success only when the file and its copy
// read back as written. A restore uses a file only when it is complete and
// valid, falls back to the last-good copy (repairing the main file from it),
// then to the old settings key; what it cannot use stays on disk with a
// quarantine copy beside it, and the maps in memory are left as they were.
// The owner (the main component) keeps one store and forwards its map
// operations here.
// Thread: message thread. Locks: the host's pair lock, then mapDataLock, which
// is never held across file input or output.
class MidiMapFileStore
{
public:
    MidiMapFileStore(MidiMapState& state, MidiMapFileFlags& flags, MidiMapFileHost& host, juce::File settingsFolder);

    juce::File noteMapFile() const;
    juce::File ccMapFile() const;
    // CC map, note map, CC copy, note copy: the order every pair operation uses.
    std::array<juce::File, 4> quartetFiles() const;

    // allowEmpty: an empty map may replace a file that failed to read (clear
    // all); allowConflict: write although a note/command conflict exists (a
    // deletion that reduces the conflicts). True only when the file and its
    // copy read back identical to the written text.
    bool saveNoteMap(bool allowEmpty, bool allowConflict);
    bool saveCcMap(bool allowEmpty, bool allowConflict);
    void restoreNoteMap();
    void restoreCcMap();

    // After a pair save: records the generations that reached the disk, or
    // asks for another save when a map changed meanwhile (at most 8 times in
    // a row).
    void acknowledgeMapGeneration(std::uint64_t ccGeneration, bool ccSaved, std::uint64_t noteGeneration,
                                  bool noteSaved);

    // Every file of the pair is absent or reads exactly; otherwise the pair is
    // suspended (reportMidiMapQuartetUnreadable) and the result is false.
    bool inspectMidiMapQuartet(const juce::String& label);
    void reportMidiMapQuartetUnreadable(const juce::String& label);

    // The display name of the present input a source id stands for, or empty.
    juce::String deviceNameForSource(const juce::String& source);

    struct Kind;

private:
    bool saveMap(const Kind& kind, bool allowEmpty, bool allowConflict);
    void restoreMap(const Kind& kind);
    // Fill the maps from a tree that passed the checks (or none).
    void loadNoteMap(const juce::XmlElement* root, bool fromLegacy);
    void loadCcMap(const juce::XmlElement* root, bool fromLegacy);
    // Returns the main tree to load, or nothing; may stop the restore (stop set).
    std::unique_ptr<juce::XmlElement> readForRestore(const Kind& kind, bool& fromLegacy, bool& stop);
    std::unique_ptr<juce::XmlElement> buildXml(const Kind& kind, const juce::String& transactionId, bool allowEmpty,
                                               bool& refusedEmpty);
    juce::File fileOf(const Kind& kind) const;
    bool& protectedFlag(const Kind& kind);
    bool& readFailedFlag(const Kind& kind);
    void logText(const char* utf8);

    MidiMapState& state;
    MidiMapFileFlags& flags;
    MidiMapFileHost& host;
    const juce::File folder;
};
