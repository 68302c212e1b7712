/*
 * Compares each argument whole in an else-if chain that only ever turns flags on, so order and
 * repeats make no difference and an empty argument changes nothing.
 */
#include "installer/InstallerSwitches.h"

namespace tavreldaw::installer
{
InstallerSwitches parseInstallerSwitches(const juce::StringArray& arguments)
{
    InstallerSwitches switches;
    for (const auto& argument : arguments)
    {
        if (argument.equalsIgnoreCase("/SILENT"))
            switches.silent = true;
        else if (argument.equalsIgnoreCase("/RELAUNCH"))
            switches.relaunch = true;
        else if (argument.equalsIgnoreCase("/UNINSTALL"))
            switches.uninstall = true;
    }
    return switches;
}
} // namespace tavreldaw::installer
