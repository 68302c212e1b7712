#pragma once

#include "engine/session/NordFirmwareWaves.h"

#include <juce_core/juce_core.h>

#include <memory>

// Installs the synth's waves from an operating-system update file the user
// chose to import: the table read from it becomes the process's firmware wave
// table at once, and a file chosen from elsewhere is copied into the Nord
// folder, where the next start finds it. The dialog around it belongs to the
// instrument editor (editor/nordimport).
//
// Thread contract: message thread (reads and copies files; publishing is one
// pointer store that the synth's lookups read lock-free).

// Makes `table` the firmware wave table in force; the previous one stays
// allocated, as the audio thread may still be reading it.
void publishNordFirmwareWaves(std::unique_ptr<NordOsWaveTable> table);

namespace NordOsUpdateImport
{
struct Installed
{
    int waves = 0;       // waves of the table installed; 0: none read, nothing changed
    bool copied = false; // the file was copied into the Nord folder
};

Installed install(const juce::File& file);

juce::String boxTitle();
// The box's text for `waves` waves read (0: the warning that none was found).
juce::String boxMessage(int waves);
} // namespace NordOsUpdateImport
