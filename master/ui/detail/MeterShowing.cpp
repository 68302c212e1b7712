/*
 * Walks from a meter up to its top-level component, giving up at the first invisible one, and only
 * then asks whether the window is minimised. That answer comes from a four-entry table keyed by
 * peer, which the meters of one window share.
 */
#include "master/ui/detail/MeterShowing.h"

#include <array>

namespace meterShowing
{
namespace
{
struct WindowState
{
    const juce::ComponentPeer* peer = nullptr;
    juce::uint32 askedAt = 0;
    bool minimised = false;
};

bool isMinimised(const juce::ComponentPeer& peer)
{
    // A few windows carry meters (main window, instrument editor); the oldest
    // entry makes room for a new one.
    static std::array<WindowState, 4> windows {};
    const auto now = juce::Time::getMillisecondCounter();
    WindowState* slot = &windows[0];
    for (auto& w : windows)
    {
        if (w.peer == &peer)
        {
            slot = &w;
            break;
        }
        if (w.askedAt < slot->askedAt)
            slot = &w;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: asked at 4294967200 and
    // read at 104, the age is 200 ms, so the stored answer still stands.
    if (slot->peer != &peer || now - slot->askedAt >= minimisedRecheckMs)
    {
        slot->peer = &peer;
        slot->askedAt = now;
        slot->minimised = peer.isMinimised();
    }
    return slot->minimised;
}
} // namespace

bool isShowing(const juce::Component& meter)
{
    const juce::Component* c = &meter;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    if (!c->isVisible())
        return false;
    const auto* peer = c->getPeer();
    return peer != nullptr && !isMinimised(*peer);
}
} // namespace meterShowing
