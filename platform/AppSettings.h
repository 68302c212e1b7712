#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where the application keeps its one settings file and its data folder.
// Every part that keeps settings builds its own juce::PropertiesFile from
// settingsFileOptions(), so several handles work on the one file.
// Thread: any (reads environment variables and the user's folders only).

// Options of "TavrelDAW.settings"; honours TAVRELDAW_QA_SETTINGS_DIR (trimmed,
// used only when it is an absolute path), read at each call.
juce::PropertiesFile::Options settingsFileOptions();

// The folder that holds the settings file.
juce::File settingsFolder();

// The data folder ("Libraries", "Services", "Nord", ...); honours
// TAVRELDAW_QA_DATA_DIR like the settings folder. Not created here.
juce::File getAppDataFolder();

// True when the text names a full path on this platform: on Windows a leading
// backslash or a drive letter and colon, elsewhere a leading "/". A text
// beginning with "~" is no full path (never the home folder).
bool isAbsoluteSettingsPath(const juce::String& path);
