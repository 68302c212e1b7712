// TavrelDAW-Setup: installs, updates and removes TavrelDAW for the current user.
#include "installer/Installer.h"

#include "platform/SetupSystem.h"

int main(int argc, char* argv[])
{
    using namespace tavreldaw::installer;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    const auto switches = parseInstallerSwitches(arguments);

    const auto paths = currentInstallerPaths();
    const InstallerPayload payload(paths.ownFile);
    ConsoleMessages console;
    DesktopMessages desktop;
    InstallerMessages& messages = hasDesktop() ? static_cast<InstallerMessages&>(desktop) : console;

    Installer installer(paths, payload, switches, messages);
    return switches.uninstall ? installer.uninstallApplication() : installer.installApplication();
}
