#include "library/services/StartupCheckThread.h"

namespace TavrelDAWServices
{
// Stand-in until the installed-library detection is built: it reports that
// nothing is installed, so the start-up window offers the starter packs
// unless the user has already chosen (the behaviour before the check ran).
bool scanInstalledLibraries()
{
    return false;
}
} // namespace TavrelDAWServices
