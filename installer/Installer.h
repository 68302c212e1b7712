#pragma once

#include "installer/InstallerMessages.h"
#include "installer/InstallerPaths.h"
#include "installer/InstallerPayload.h"
#include "installer/InstallerSwitches.h"

#include <functional>

// The installer's two flows: install (or update in place) the application and
// the VST3 plug-in for the current user, and remove them again. One run does
// one flow and returns its exit code. File operations go through the platform
// layer (platform/SetupSystem.h).
// Thread: one thread; the only wait is the pause between swap tries.
namespace tavreldaw::installer
{
class Installer
{
public:
    Installer(InstallerPaths paths, const InstallerPayload& payload, InstallerSwitches switches,
              InstallerMessages& messages);

    // 0 on success (also when only the plug-in part failed), 1 when the
    // folder, the application's extraction or its swap failed.
    int installApplication();
    // 0 when everything installed is gone or the user said No; 1 when
    // something could not be removed (it is named in the final text).
    int uninstallApplication();

    // Puts the staged file in place of the target, keeping the target's old
    // content as target + ".old" until the swap succeeded.
    bool replaceFileWithBackup(const juce::File& target, const juce::File& staged);
    bool writeVst3Bundle();
    // Removes the bundle's files and folders; adds to leftBehind what is still there.
    void removeVst3Bundle(juce::Array<juce::File>& leftBehind);
    void writeUninstallEntry(const juce::File& installFolder, juce::int64 sizeKiB);

    static constexpr int swapTries = 30;
    static constexpr int swapPauseMs = 500;
    // The pause between swap tries (replaceable so that a test needs not wait).
    std::function<void(int ms)> pause = [](int ms) { juce::Thread::sleep(ms); };

private:
    void say(const juce::String& text, MessageIcon icon);

    InstallerPaths paths;
    const InstallerPayload& payload;
    InstallerSwitches switches;
    InstallerMessages& messages;
};

// The name and version the uninstall entry shows.
inline constexpr const char* productVersion = "1.6.68";
inline constexpr const char* publisherName = "Tavrel";
} // namespace tavreldaw::installer
