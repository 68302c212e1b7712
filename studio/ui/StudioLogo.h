#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrelstudio
{
// The studio's square product logo (640 x 640): the brand's five accent bars
// on a dark disc. Drawn by our own vector code once and kept in the
// framework's image cache.
// Thread: message thread (the 3-D view keeps its own reference for the
// render thread).
juce::Image studioLogo();
} // namespace tavrelstudio
