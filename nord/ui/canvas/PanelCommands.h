#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <functional>

namespace tavreldaw::nord
{
// A panel command the canvas asks its owner (the editor overlay) to carry out,
// with an int value (given after each code). The owner keeps these settings
// itself, so the panel only asks.
enum class PanelCmd : int
{
    PianoTimbre = 0,       // new timbre 0..5
    PianoTouch = 1,        // new touch 0..2 (LIGHT, NORMAL, HEAVY)
    PianoDynComp = 2,      // new dynamic compression 0..3
    PianoUnison = 3,       // new piano unison 0..3
    ToggleStringRes = 4,   // 0
    ToggleSoftRelease = 5, // 0
    TogglePedalNoise = 6,  // 0
    ToggleFilter = 7,      // 0
    OscPitchMenu = 8,      // 0
    FilterType = 9,        // new filter type 0..5
    SynthMode = 10,        // mode 0..3
    WaveformStep = 11,     // -1 or +1
    SynthVoice = 12,       // 0..2
    SynthVibrato = 13,     // 0..5
    SynthUnison = 14,      // 0..3
    SampleEditor = 15,     // 0
    AmpEqSwitch = 16,      // new AMP/EQ switch state 0/1
    SampleBrowser = 17,    // 0
    ListPage = 18,         // -1 or +1
    Exit = 19,             // 0
    LibraryAction = 20,    // section * 2 + (1 for the alternative press)
    ListStep = 21,         // step within the open program list
    ListPick = 22,         // entry 0..7 of the open list's page
    ListExit = 23,         // 1 plain press, 0 alternative press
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
