#pragma once

#include <juce_core/juce_core.h>

// The installer's three switches, read once at start from its arguments.
// Each switch is one whole argument, compared without regard to letter case:
// the argument list keeps paths apart from switches, so a path that happens
// to hold "/silent" or "/uninstall" (a folder of that name) never turns a
// switch on. Other arguments are ignored.
namespace tavreldaw::installer
{
struct InstallerSwitches
{
    bool silent = false;    // "/SILENT": no message box at all
    bool relaunch = false;  // "/RELAUNCH": start the installed program after a successful install
    bool uninstall = false; // "/UNINSTALL": remove instead of install
};

InstallerSwitches parseInstallerSwitches(const juce::StringArray& arguments);
} // namespace tavreldaw::installer
