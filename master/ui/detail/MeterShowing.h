#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a meter is on screen, for its timer, as juce::Component::isShowing
// tells it but cheap enough for 45 ticks a second: the visibility of the
// meter and its parents is read on every call; whether their window is
// minimised (a round trip to the X server, with heap allocations in the X
// client library, on every isShowing) is asked at most every
// minimisedRecheckMs per window and shared by all the meters of that window.
//
// Thread contract: message thread only.
namespace meterShowing
{
constexpr juce::uint32 minimisedRecheckMs = 500;

bool isShowing(const juce::Component& meter);
} // namespace meterShowing
