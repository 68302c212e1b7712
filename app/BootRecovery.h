#pragma once

#include "platform/PluginFaultRecord.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Boot recovery: a flag file written at every start and deleted at every clean
// shutdown tells the next start that the previous run ended abnormally; a
// strike counter then chooses between opening as before, rolling the audio
// setup back to the last good one, and quarantining the audio setup and the
// chain in safe mode. Everything here works on the settings folder of
// AppSettings (honouring TAVRELDAW_QA_SETTINGS_DIR), so it runs without the
// application object.
// Thread: message thread only (or the only thread, in tests).

// "boot-recovery.flag" in the settings folder.
juce::File bootRecoveryFlagFile();
// Its sibling "boot-recovery.strikes".
juce::File bootRecoveryStrikesFile();
// Its sibling "boot-recovery.plugin-fault": the note of a plug-in that ended
// the run (tavrelplatform::PluginFaultRecord).
juce::File bootRecoveryPluginFaultFile();

// count > 0: creates the folder and replaces the file with the decimal count;
// count <= 0: deletes the file. File-system errors are not reported.
void writeBootRecoveryStrikes(int count);

// Creates the settings folder and writes the flag file with the given local
// time in ISO 8601 form with separators and UTC offset, 8-bit, no line end.
// Returns false when the flag is not on disk afterwards (a folder that
// cannot be written).
bool writeBootRecoveryFlag(juce::Time now);

// "2026-03-01T19:04:05.120-03:00" (a zero offset is written "+00:00").
juce::String isoTimeWithOffset(juce::Time t);
// "%Y%m%d-%H%M%S" of the local time.
juce::String recoveryStamp(juce::Time t);

// Moves an XML settings value into key + ".recovered-" + stamp + ".xml" beside
// the settings file. The key is removed only once a backup holding the same
// XML is on disk and reads back equal: an existing backup of that name with
// the same content counts; one with other content is kept and a numbered
// name ("...-2.xml", "-3", ...) is used instead. Returns true when the key was
// removed; backupUsed (when given) then names the file that holds the value.
// A value that is absent or not XML is left alone (false).
bool quarantineSettingsValue(juce::PropertiesFile& settings, const juce::String& key, const juce::String& stamp,
                             juce::File* backupUsed = nullptr);

// Drops an unconfirmed audio setup: quarantines "audioSetup", clears
// "audioSetupPending" and restores "audioSetupGood" when it holds XML.
// Returns "restaurada" (good setup restored) or "descartada"; backupUsed
// (when given) names the file that holds the dropped setup, or stays empty
// when there was none. When "audioSetup" holds a setup whose copy could not
// be written, nothing is changed and "mantida" is returned: the setup is
// never replaced without its copy on disk.
juce::String discardPendingAudioSetup(juce::PropertiesFile& settings, const juce::String& stamp,
                                      juce::File* backupUsed = nullptr);

class BootRecovery
{
public:
    struct Outcome
    {
        bool safeMode = false;
        // "restaurada", "descartada", "quarentena", "mantida" (an unconfirmed
        // setup kept because its copy failed; safe mode) or empty.
        juce::String notice;
        // "restaurada" because of a second abnormal end in a row (not an
        // unconfirmed setup).
        bool secondCrash = false;
        // Files that now hold the values taken out of the settings.
        juce::Array<juce::File> backups;
        // Keys whose values could not be copied and stay in the settings.
        juce::StringArray keptKeys;
        // The flag file is on disk (false: the settings folder cannot be written).
        bool flagWritten = true;
        // The previous run was ended by this plug-in (its note was found):
        // it is quarantined, and that end counted no strike.
        std::optional<tavrelplatform::PluginFaultRecord::Fault> pluginFault;
    };

    // Runs the recovery decision for a start that found the flag file.
    // commandLineSafeMode is the run's safe-mode choice before recovery.
    static Outcome run(bool commandLineSafeMode, juce::Time now);
    // A start that found the flag file and a plug-in's note: the plug-in is
    // quarantined (with its reason, out of the known list) and named; the
    // audio setup, the chain and the strike count stay as they were, and
    // safe mode is the command line's: the end was the plug-in's.
    static Outcome runForPluginFault(const tavrelplatform::PluginFaultRecord::Fault& fault, bool commandLineSafeMode);

    // Start-up: recovery when the flag file exists, then the flag file is
    // written. Returns the outcome (safe mode = command line when no recovery).
    static Outcome runAtStart(bool commandLineSafeMode, juce::Time now);

    // Second tick of the confirmation timer: the strike file is deleted when
    // "audioSetupHealthy" reads 1. Returns true when it was deleted.
    static bool confirmHealthyStart();

    // Clean shutdown: when "audioSetupHealthy" reads 1 and "audioSetup" holds
    // XML, it becomes "audioSetupGood" and "audioSetupPending" is cleared
    // (logs "AUDIO_GOOD: ..."); then the flag, the strike file and a plug-in
    // fault note are deleted.
    static void recordCleanShutdown();
};
