#include "library/DesktopUpdate.h"

#include <juce_events/juce_events.h>

namespace TavrelDAWDesktopUpdate
{
void runUpdateGate(std::function<void(int)> completion)
{
    if (! completion)
        return;
    // Nothing to check: finish on the message thread, as a real check would.
    if (! juce::MessageManager::callAsync([completion] { completion(0); }))
        completion(0);
}
} // namespace TavrelDAWDesktopUpdate
