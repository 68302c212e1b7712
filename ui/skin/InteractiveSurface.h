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

// A component that draws controls, LEDs and printed headings of its own on one
// surface (the drawn stage-keyboard panel): what floats over it (the safety
// dock) asks which of its areas hold them, since no child component marks them.
// Message thread.
namespace tavrelskin
{
class DrawnControlsSurface
{
public:
    virtual ~DrawnControlsSurface() = default;
    // Whether the area (the component's own coordinates) covers a drawn
    // control, LED, legend or heading.
    virtual bool drawsControlsIn(juce::Rectangle<int> localArea) const = 0;
};
} // namespace tavrelskin
