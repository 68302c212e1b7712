/*
 * Works out the installer's per-user paths from four inputs: data home, VST3 folder, desktop and
 * the running program. Each base is tested on its own, so an unknown desktop empties only the
 * desktop shortcut and leaves the other paths usable. currentInstallerPaths feeds in the real
 * folders, while installerPathsFor itself reads nothing from the system.
 */
#include "installer/InstallerPaths.h"

#include "platform/SetupSystem.h"

namespace tavreldaw::installer
{
// Keeps an empty path empty; adding the suffix to it would otherwise make a path out of ".new"
// alone.
juce::File withSuffix(const juce::File& file, const char* suffix)
{
    return file == juce::File() ? juce::File() : juce::File(file.getFullPathName() + suffix);
}

InstallerPaths installerPathsFor(const juce::File& dataHome, const juce::File& vst3Folder, const juce::File& desktop,
                                 const juce::File& ownFile)
{
    InstallerPaths p;
    if (dataHome != juce::File())
    {
        p.installFolder = dataHome.getChildFile("TavrelDAW");
        p.application = p.installFolder.getChildFile("TavrelDAW");
        p.uninstaller = p.installFolder.getChildFile("Desinstalar TavrelDAW");
        p.startMenuShortcut = dataHome.getChildFile("applications").getChildFile("TavrelDAW.desktop");
    }
    // Must follow the block that sets application, since the staged and previous names are built
    // from it and land in the same folder.
    p.stagedApplication = withSuffix(p.application, ".new");
    p.previousApplication = withSuffix(p.application, ".old");
    if (vst3Folder != juce::File())
    {
        p.bundle = vst3Folder.getChildFile("TavrelDAW.vst3");
        p.moduleFolder = p.bundle.getChildFile("Contents").getChildFile("x86_64-linux");
        p.resourcesFolder = p.bundle.getChildFile("Contents").getChildFile("Resources");
        p.module = p.moduleFolder.getChildFile("TavrelDAW.so");
        p.moduleDescription = p.resourcesFolder.getChildFile("moduleinfo.json");
    }
    p.stagedModule = withSuffix(p.module, ".new");
    p.previousModule = withSuffix(p.module, ".old");
    if (desktop != juce::File())
        p.desktopShortcut = desktop.getChildFile("TavrelDAW.desktop");
    p.ownFile = ownFile;
    return p;
}

InstallerPaths currentInstallerPaths()
{
    namespace setup = tavrelplatform::setup;
    return installerPathsFor(setup::dataHome(), setup::userVst3Folder(), setup::desktopFolder(),
                             setup::ownExecutable());
}
} // namespace tavreldaw::installer
