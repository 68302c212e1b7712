#pragma once

#include <juce_core/juce_core.h>

// Where the installer puts each file, per user. A path built on a base folder
// that cannot be known is empty (juce::File()).
namespace tavreldaw::installer
{
struct InstallerPaths
{
    juce::File installFolder;       // <data home>/TavrelDAW
    juce::File application;         // install folder/TavrelDAW
    juce::File stagedApplication;   // application + ".new"
    juce::File previousApplication; // application + ".old"
    juce::File uninstaller;         // install folder/"Desinstalar TavrelDAW"
    juce::File bundle;              // ~/.vst3/TavrelDAW.vst3
    juce::File moduleFolder;        // bundle/Contents/x86_64-linux
    juce::File resourcesFolder;     // bundle/Contents/Resources
    juce::File module;              // module folder/TavrelDAW.so
    juce::File stagedModule;        // module + ".new"
    juce::File previousModule;      // module + ".old"
    juce::File moduleDescription;   // resources folder/moduleinfo.json
    juce::File startMenuShortcut;   // <data home>/applications/TavrelDAW.desktop
    juce::File desktopShortcut;     // <desktop>/TavrelDAW.desktop
    juce::File ownFile;             // the running installer
};

// Built from the base folders the platform layer reads (the environment).
InstallerPaths currentInstallerPaths();
// Built from given base folders (an empty base gives empty paths on it).
InstallerPaths installerPathsFor(const juce::File& dataHome, const juce::File& vst3Folder, const juce::File& desktop,
                                 const juce::File& ownFile);

juce::File withSuffix(const juce::File& file, const char* suffix);
} // namespace tavreldaw::installer
