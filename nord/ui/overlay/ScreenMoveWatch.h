#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavreldaw::nord
{
// Calls `onMoved` when a component moves inside its window without changing
// size: a parent moved it, or the page that holds it was scrolled. A size
// change is left out, since the component's own layout runs then anyway.
// Thread: message thread only.
class ScreenMoveWatch : public juce::ComponentMovementWatcher
{
public:
    ScreenMoveWatch(juce::Component& watched, std::function<void()> moved)
        : juce::ComponentMovementWatcher(&watched), onMoved(std::move(moved))
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized(bool wasMoved, bool wasResized) override
    {
        if (wasMoved && !wasResized && onMoved)
            onMoved();
    }
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

private:
    std::function<void()> onMoved;
};
} // namespace tavreldaw::nord
