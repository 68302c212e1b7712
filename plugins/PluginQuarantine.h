#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The quarantine of plug-ins that crashed, hung or failed validation, and how
// it is kept: the known list's blacklist (saved inside "pluginList") together
// with the program's own list (saved as "pluginBlacklistMigrationQuarantine").
// Entries are released only through a revalidation, and stay quarantined on
// disk until the scan that revalidates them has settled, so a crash meanwhile
// releases nothing. Thread: message thread.
class PluginQuarantine
{
public:
    // `quarantine` is the main component's list (kept by reference);
    // settings may be null (nothing can be persisted then).
    PluginQuarantine(juce::KnownPluginList& known, juce::StringArray& quarantine, juce::PropertiesFile* settings);

    // Blank entries, case-insensitive duplicates and Apple's non-musical
    // system units removed.
    static void dropSystemAudioUnits(juce::StringArray& list);
    static juce::StringArray withoutBlankOrDuplicates(const juce::StringArray& list);

    // Writes the program's half (and, when asked, the known list) and saves.
    bool persist(bool includeKnownList);

    // The framework's crash-guard file beside the settings file.
    juce::File crashGuardFile() const;
    juce::File settingsFolder() const;

    // Settles a finished revalidation: released entries found on the
    // blacklist again, inconclusive ones, and (when cancelled) all of them go
    // back; the rest leave the quarantine. True when everything passed and was
    // saved. When the save fails, every released entry is put back.
    bool settleRevalidation(const juce::StringArray& released, const juce::StringArray& inconclusive, bool cancelled);

    // A panel closing during a revalidation: the released entries go back.
    void restoreReleased(const juce::StringArray& released);

    bool contains(const juce::String& fileOrIdentifier) const;

    // A plug-in that failed by its own doing (in a scan's validation, or
    // while the program used it): its file or identifier goes on the
    // framework's blacklist, its types leave the known list (so it shows
    // under "Com erro" rather than as a card that opens), and the reason is
    // kept (see pluginfaults); all saved at once. False when the id is empty
    // or the save failed.
    bool quarantineFault(const juce::String& fileOrIdentifier, const juce::String& reason);
    // Why an entry is quarantined, in the user's words ("" when not known).
    juce::String faultReason(const juce::String& fileOrIdentifier) const;
    // Keeps the reason of an entry that is on the blacklist; not saved here.
    void noteFaultReason(const juce::String& fileOrIdentifier, const juce::String& reason);

    // "Desativar com segurança": the plug-in goes into both halves of the
    // quarantine and out of the known list, and that is saved at once. False
    // when the description names no file or identifier, or the save failed.
    bool disableSafely(const juce::PluginDescription& description);
    juce::StringArray& entries() { return quarantine; }
    juce::KnownPluginList& knownList() { return known; }
    juce::PropertiesFile* getSettings() const { return settings; }

    // Shows a warning box; a no-op by default (tests, headless runs).
    std::function<void(const juce::String& title, const juce::String& text)> showWarning;

private:
    juce::KnownPluginList& known;
    juce::StringArray& quarantine;
    juce::PropertiesFile* settings;
};
