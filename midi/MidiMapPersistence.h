#pragma once

#include "midi/MidiMapPairStore.h"
#include "midi/MidiMapState.h"
#include "midi/persist/MidiMapFileFlags.h"
#include "midi/persist/MidiMapFileHost.h"
#include "midi/persist/MidiMapFileStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>

class MidiMapHost;
namespace juce
{
class FileChooser;
} // namespace juce

// The MIDI maps on disk as the running program keeps them: the two map files
// with their last-good copies, written only as a pair inside a checkpoint
// transaction and recovered at start-up. This is the one entry point for
// everything that persists the maps: learn saves a new binding with
// saveMidiMapPair, the map engine's update saves what changed, the header's
// clear button and the mapping page's export and import come here. It joins
// the map files' store (each file's format, save and restore) to the pair
// store (lock, journal, recovery) and owns both.
// Thread: message thread. Locks: the pair lock (cross-process), then
// mapDataLock, which is held only while maps are copied, emptied or put back.
class MidiMapPersistence : private MidiMapFileHost, private MidiMapPairStore::Maps
{
public:
    // What the pages around the maps show (all optional; message thread).
    struct Feedback
    {
        // The header's clear button text ("Confirmar" while armed, empty for its own text).
        std::function<void(const juce::String&)> setClearButtonText;
        // The mapping count changed (device bar and learn panel).
        std::function<void(int)> mappingCountChanged;
        // The settings file's old map keys ("midiMap", "midiNoteMap").
        std::function<std::unique_ptr<juce::XmlElement>(const juce::String&)> legacySettingsXml;
        std::function<void(const juce::String&)> removeLegacySettingsKey;
    };

    MidiMapPersistence(MidiMapState& state, MidiMapHost& host, const juce::File& settingsFolder,
                       Feedback feedback = {});
    ~MidiMapPersistence() override;

    // The start-up sequence (recovery, restores, snapshot), then the conflict
    // test and the pending legacy migrations.
    void startUp();
    // Both maps written in one committed transaction; false when refused or failed.
    bool saveMidiMapPair() override;
    // Saves the pair when either map changed since it was last persisted.
    void saveIfChanged();
    // The final flush when the owner goes away.
    void shutdownFlush();

    // The header's clear button: the first click arms (4000 ms), the second clears.
    void clearAllMidiMaps();
    bool isClearArmed() const noexcept { return clearAllArmed; }
    // Drops a pending first click (learn mode opening or closing), so the
    // next click arms again.
    void cancelClearConfirmation();
    // The header that shows the clear button joins after start-up.
    void setClearButtonTextHook(std::function<void(const juce::String&)> hook)
    {
        feedback.setClearButtonText = std::move(hook);
    }

    // Export: the pair saved, read and validated under the lock, as a bundle
    // text; on failure empty with the toast shown.
    juce::String prepareMidiMapBundle();
    // Writes a prepared bundle to a chosen file (through a temporary file).
    bool writeMidiMapBundle(const juce::File& target, const juce::String& bundleText);
    // Import of a bundle file chosen by the user; true when committed.
    bool importMidiMapBundle(const juce::File& chosen);
    // The native choosers of the mapping page's "Exportar" and "Importar".
    void exportMidiMapBundle();
    void chooseMidiMapImportFile();

    // The checkpointed pair write of one mapping's edit or deletion (the
    // mapping panel), inside the caller's map mutation bracket. A write that
    // fails after the change also puts back the read-failure flags and the
    // conflict flag as they were; a committed deletion sets the conflict flag
    // from the maps it left.
    MidiMapPairStore::Outcome writeMappingChange(MidiMapPairStore::PairWrite write, bool deletion);

    MidiMapFileFlags& getFlags() noexcept { return flags; }
    MidiMapFileStore& getFileStore() noexcept { return *files; }
    MidiMapPairStore& getPairStore() noexcept { return *pair; }
    bool isConflictDetected() const noexcept { return conflictDetected; }

private:
    // MidiMapFileHost
    bool hasPairLock() override { return true; }
    bool enterPairLock(int timeoutMs) override;
    void exitPairLock() override;
    juce::String pairLockOwner() override;
    bool journalPermitsWrite(const juce::String& transactionId) override;
    std::unique_ptr<juce::XmlElement> legacySettingsXml(const juce::String& key) override;
    std::uint32_t nowMs() override;
    void triggerAsyncUpdate() override;
    void log(const juce::String& line) override;

    // MidiMapPairStore::Maps
    bool saveCcMap(bool allowEmpty, bool allowConflict) override;
    bool saveNoteMap(bool allowEmpty, bool allowConflict) override;
    void restoreCcMap() override;
    void restoreNoteMap() override;
    bool inspectMidiMapQuartet(const juce::String& label) override;
    void reportMidiMapQuartetUnreadable(const juce::String& label) override;
    std::uint64_t ccGeneration() override;
    std::uint64_t noteGeneration() override;
    void acknowledgeMapGeneration(std::uint64_t cc, bool ccSaved, std::uint64_t note, bool noteSaved) override;
    void beginMapMutation() override;
    void endMapMutation() override;

    bool mapsConflict();
    // The three maps and the pending learn action emptied (takes mapDataLock).
    void emptyMaps();
    void afterMapsReplaced();
    void toast(const juce::String& text, int kind);
    void showPickStep();
    void launchChooser(const juce::String& title, const juce::File& start, int flags, const juce::String& cancelledText,
                       std::function<void(const juce::File&)> chosen);

    struct Saved; // the maps and flags clear and import put back on failure

    MidiMapState& state;
    MidiMapHost& host;
    Feedback feedback;
    MidiMapFileFlags flags;
    std::unique_ptr<MidiMapFileStore> files;
    std::unique_ptr<MidiMapPairStore> pair;
    bool conflictDetected = false;
    bool clearAllArmed = false;
    int shownMappingCount = -1;
    std::uint64_t failedSaveCcGeneration = 0, failedSaveNoteGeneration = 0;
    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE(MidiMapPersistence)
};
