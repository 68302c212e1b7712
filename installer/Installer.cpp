#include "installer/Installer.h"

#include "platform/SetupSystem.h"

namespace tavreldaw::installer
{
namespace setup = tavrelplatform::setup;

Installer::Installer(InstallerPaths p, const InstallerPayload& payloadIn, InstallerSwitches s, InstallerMessages& m)
    : paths(std::move(p)), payload(payloadIn), switches(s), messages(m)
{}

void Installer::say(const juce::String& text, MessageIcon icon)
{
    if (!switches.silent)
        messages.show(text, icon);
}

int Installer::installApplication()
{
    // Every part of the payload is checked before anything is written or
    // replaced: a damaged installer changes nothing.
    if (juce::String damaged; !payload.verify(damaged))
    {
        say(texts::damagedBefore + damaged + texts::damagedAfter, MessageIcon::error);
        return 1;
    }

    // 1. The install folder.
    if (!setup::createFolders(paths.installFolder))
    {
        say(texts::folderFailed, MessageIcon::error);
        return 1;
    }

    // 2. The application under its staged name, runnable.
    if (!payload.extractTo(PayloadItem::application, paths.stagedApplication)
        || !setup::makeRunnable(paths.stagedApplication))
    {
        setup::remove(paths.stagedApplication);
        say(texts::writeFailed, MessageIcon::error);
        return 1;
    }

    // 3. Its size for the uninstall entry.
    const juce::int64 size = paths.stagedApplication.getSize();

    // 4. The swap; a program that holds the file may let go within a few seconds.
    bool swapped = false;
    for (int i = 0; i < swapTries && !swapped; ++i)
    {
        swapped = replaceFileWithBackup(paths.application, paths.stagedApplication);
        if (!swapped)
            pause(swapPauseMs);
    }
    if (!swapped)
    {
        setup::remove(paths.stagedApplication);
        say(texts::stillOpen, MessageIcon::warning);
        return 1;
    }

    // Nothing below undoes the new application: later failures are reported
    // (the plug-in) or left silent (uninstaller copy, shortcuts, entry, start).
    // 5. The uninstaller: this very file, archive included.
    if (paths.ownFile != juce::File() && paths.uninstaller != juce::File())
        setup::copyReplacing(paths.ownFile, paths.uninstaller);

    // 6. The plug-in.
    const bool pluginWritten = writeVst3Bundle();

    // 7. Shortcuts.
    if (paths.startMenuShortcut != juce::File())
        setup::writeShortcut(paths.startMenuShortcut, paths.application, "TavrelDAW");
    if (paths.desktopShortcut != juce::File())
        setup::writeShortcut(paths.desktopShortcut, paths.application, "TavrelDAW");

    // 8. The uninstall entry.
    writeUninstallEntry(paths.installFolder, size / 1024);

    // 9. The new application, when the updater asked for it.
    if (switches.relaunch)
        setup::startDetached(paths.application, paths.installFolder);

    // 10.
    say(pluginWritten ? texts::installed : texts::installedWithoutPlugin, MessageIcon::information);
    return 0;
}

bool Installer::replaceFileWithBackup(const juce::File& target, const juce::File& staged)
{
    const auto backup = withSuffix(target, ".old");
    setup::remove(backup);
    if (target.exists() && !setup::moveReplacing(target, backup))
        return false;
    if (setup::moveReplacing(staged, target))
    {
        // A backup that cannot go yet stays until the next install or the uninstall.
        setup::remove(backup);
        return true;
    }
    setup::moveReplacing(backup, target);
    return false;
}

bool Installer::writeVst3Bundle()
{
    if (!payload.has(PayloadItem::module))
        return true;
    if (paths.bundle == juce::File())
        return false;
    if (!setup::createFolders(paths.moduleFolder) || !setup::createFolders(paths.resourcesFolder))
        return false;
    if (!payload.extractTo(PayloadItem::module, paths.stagedModule) || !setup::makeRunnable(paths.stagedModule)
        || !replaceFileWithBackup(paths.module, paths.stagedModule))
    {
        setup::remove(paths.stagedModule);
        return false;
    }
    return payload.extractTo(PayloadItem::moduleDescription, paths.moduleDescription);
}

void Installer::writeUninstallEntry(const juce::File& installFolder, juce::int64 sizeKiB)
{
    setup::writeUninstallKey({
        { "DisplayName", "TavrelDAW" },
        { "DisplayVersion", productVersion },
        { "Publisher", publisherName },
        { "InstallLocation", installFolder.getFullPathName() },
        { "DisplayIcon", paths.application.getFullPathName() },
        { "UninstallString", "\"" + paths.uninstaller.getFullPathName() + "\" /UNINSTALL" },
        { "NoModify", "1" },
        { "NoRepair", "1" },
        { "EstimatedSize", juce::String(sizeKiB) },
    });
}

namespace
{
void removeNoting(const juce::File& file, juce::Array<juce::File>& leftBehind)
{
    if (file != juce::File() && setup::remove(file) == setup::Removal::failed)
        leftBehind.add(file);
}
} // namespace

void Installer::removeVst3Bundle(juce::Array<juce::File>& leftBehind)
{
    if (paths.bundle == juce::File())
        return;
    for (const auto& f : { paths.module, paths.previousModule, paths.moduleDescription })
        removeNoting(f, leftBehind);
    for (const auto& folder :
         { paths.moduleFolder, paths.resourcesFolder, paths.bundle.getChildFile("Contents"), paths.bundle })
        removeNoting(folder, leftBehind);
}

int Installer::uninstallApplication()
{
    // 1.
    if (!switches.silent && !messages.askYesNo(texts::removeQuestion))
        return 0;

    juce::Array<juce::File> leftBehind;
    // 2. Shortcuts.
    removeNoting(paths.startMenuShortcut, leftBehind);
    removeNoting(paths.desktopShortcut, leftBehind);
    // 3. The uninstall entry.
    if (setup::removeUninstallKey() == setup::Removal::failed)
        leftBehind.add(setup::uninstallKeyFile());
    // 4. The plug-in.
    removeVst3Bundle(leftBehind);
    // 5. The application, its previous copy, the uninstaller (a running
    // program's file may go on this system) and the folder once empty. Only
    // the installed uninstaller is removed, never a downloaded installer that
    // happens to run the removal.
    if (paths.installFolder != juce::File())
    {
        removeNoting(paths.application, leftBehind);
        removeNoting(paths.previousApplication, leftBehind);
        removeNoting(paths.uninstaller, leftBehind);
        removeNoting(paths.installFolder, leftBehind);
    }

    // 6.
    if (leftBehind.isEmpty())
    {
        say(texts::removed, MessageIcon::information);
        return 0;
    }
    juce::String text = texts::removedExcept;
    for (const auto& f : leftBehind)
        text << "\n" << f.getFullPathName();
    say(text, MessageIcon::warning);
    return 1;
}
} // namespace tavreldaw::installer
