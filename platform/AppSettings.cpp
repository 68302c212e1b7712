#include "platform/AppSettings.h"
#include "platform/OutsidePath.h"

namespace
{
juce::String qaFolder(const char* variable)
{
    const auto value = juce::SystemStats::getEnvironmentVariable(variable, {}).trim();
    return isAbsoluteSettingsPath(value) ? value : juce::String();
}
} // namespace

bool isAbsoluteSettingsPath(const juce::String& path)
{
    // A full path only: "~..." would be read by the framework as the home
    // folder, and a folder named by a stored text never leaves for it.
    return tavrel::paths::isFullPath(path);
}

juce::File settingsFolder()
{
    if (const auto qa = qaFolder("TAVRELDAW_QA_SETTINGS_DIR"); qa.isNotEmpty())
        return juce::File(qa);
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW");
}

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TavrelDAW";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    // An absolute folder name places the file in the same folder on every
    // platform (on Linux the framework would otherwise use ~/TavrelDAW).
    options.folderName = settingsFolder().getFullPathName();
    return options;
}

juce::File getAppDataFolder()
{
    if (const auto qa = qaFolder("TAVRELDAW_QA_DATA_DIR"); qa.isNotEmpty())
        return juce::File(qa);
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW");
}
