#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component the player plays by hand although it is none of the framework's
// controls (an on-screen pedal): it carries this property so that what looks
// for free space (the floating safety dock) treats it as a control.
// Message thread.
namespace tavrelskin
{
inline const juce::Identifier& interactiveSurfaceProperty()
{
    static const juce::Identifier id("tavrelInteractiveSurface");
    return id;
}

inline void markInteractiveSurface(juce::Component& c)
{
    c.getProperties().set(interactiveSurfaceProperty(), true);
}

inline bool isInteractiveSurface(const juce::Component& c)
{
    return (bool) c.getProperties().getWithDefault(interactiveSurfaceProperty(), false);
}
} // namespace tavrelskin
