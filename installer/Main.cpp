// TavrelDAW-Setup: installs, updates and removes TavrelDAW for the current user.
#include "installer/Installer.h"

#include "platform/OutsideText.h"
#include "platform/SetupSystem.h"

#include <cstring>

int main(int argc, char* argv[])
{
    using namespace tavreldaw::installer;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        // An argument that is not UTF-8 text is no switch of ours; it is kept
        // as an empty argument so the others keep their places.
        arguments.add(tavrel::text::fromOutsideBytes(argv[i], std::strlen(argv[i]), 65536).value_or(juce::String()));
    const auto switches = parseInstallerSwitches(arguments);

    const auto paths = currentInstallerPaths();
    const InstallerPayload payload(paths.ownFile);
    ConsoleMessages console;
    DesktopMessages desktop;
    InstallerMessages& messages = hasDesktop() ? static_cast<InstallerMessages&>(desktop) : console;

    Installer installer(paths, payload, switches, messages);
    return switches.uninstall ? installer.uninstallApplication() : installer.installApplication();
}
