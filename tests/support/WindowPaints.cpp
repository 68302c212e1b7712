// The framework's X window system is declared only when this switch is on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/WindowPaints.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreltest
{
bool flushWindowPaints(juce::Component& window, int timeoutMs)
{
    auto* peer = window.getPeer();
    // Looks the X window system up without starting it: where none exists there is nothing to
    // flush, and the answer is false.
    auto* x = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || x == nullptr)
        return false;
    const auto handle = (::Window) peer->getNativeHandle();
    const bool taken = pumpUntil(
        [&] {
            x->processPendingPaintsForWindow(handle);
            return x->getNumPaintsPendingForWindow(handle) == 0;
        },
        timeoutMs);
    // The queued repaints can go out now that nothing is pending; after a timeout they are left
    // queued.
    if (taken)
        peer->performAnyPendingRepaintsNow();
    return taken;
}

bool holdFocus(juce::Component& window, int timeoutMs)
{
    return pumpUntil(
        [&] {
            // Fetched again on each try, because messages run between tries and the window may
            // gain or lose its peer meanwhile.
            auto* peer = window.getPeer();
            if (peer == nullptr)
                return false;
            peer->grabFocus();
            return peer->isFocused();
        },
        timeoutMs);
}
} // namespace tavreltest
