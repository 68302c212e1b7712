#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

// Start-up preparation of the known-plug-in list (outside safe mode): restores
// it from the settings, cleans it, and carries older quarantines (the legacy
// crash list "PluginsComProblema.txt" and the framework's blacklist) into the
// current scheme, writing backups first. Idempotent across starts and safe to
// interrupt: the settings always say whether work is pending.
// Thread: message thread (inside the audio host's constructor).
class PluginListMigration
{
public:
    struct Result
    {
        int roleMigrations = 0, systemUnitsRemoved = 0, legacyUnitsDropped = 0;
        int policyBlacklistCount = 0, legacyCount = 0;
        bool legacyReadOk = true, legacyWriteFailed = false, backupsOk = false, versionStepRan = false;
    };

    // folder: where the legacy and backup files live (beside the settings file).
    static Result run(juce::PropertiesFile& settings, juce::KnownPluginList& list,
                      juce::StringArray& quarantineMigrationList, const juce::File& folder);

    // Text files written here: UTF-16 with a byte-order mark and CR LF line ends.
    static bool writeLines(const juce::File& file, const juce::StringArray& lines);
    static juce::StringArray splitLines(const juce::String& text);
};
