#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <functional>

namespace tavreldaw::nord
{
// A panel command the canvas asks its owner (the editor overlay) to carry out,
// with an int value. The codes are the button edits' own.
enum class PanelCmd : int
{
    None = 0, // the button edits fill in the command set
};

// A knob the owner maps to its own controls: 0 EQ BASS, 1 EQ MID, 2 EQ MID FREQ,
// 3 EQ TREBLE, 4 GLIDE.
enum class PanelKnob : int
{
    EqBass = 0,
    EqMid = 1,
    EqMidFreq = 2,
    EqTreble = 3,
    Glide = 4,
};

// A layer-effect edit: changes the current layer's effect settings in place.
using NordLayerFxEdit = std::function<void(NordLayerFxState&)>;
} // namespace tavreldaw::nord
