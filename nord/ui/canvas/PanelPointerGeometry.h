#pragma once

#include "nord/panel/PanelControlTable.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

// Where the pointer is on the drawn panel: the control under a panel point, the
// key under it, and the small geometry the press and drag rules need. Pure
// functions over the constant control table; message thread in practice, but
// safe on any thread.
namespace faithful
{
// Velocity of a key played at panel y: deeper on the key is louder (54..122).
int keyVelocityFromY(int note, float panelY) noexcept;
// The cap of a level fader at a level 0..1.
juce::Rectangle<float> faderCapBounds(int controlId, float level) noexcept;
// (section, layer) of a section level fader: 9, 10 organ A/B; 39, 40 piano A/B;
// 91, 92, 93 synth A/B/C; nothing for any other control.
std::optional<std::pair<int, int>> faderSection(int controlId) noexcept;
inline std::optional<std::pair<int, int>> knobSection(int controlId) noexcept
{
    return faderSection(controlId);
}
} // namespace faithful

namespace tavreldaw::nord::panelpointer
{
// Note name with octave ("C4" for 60).
juce::String noteName(int note);
// The key under a panel point (-1 off the keys); whiteEdge and blackCentre give
// the keybed's geometry.
int noteAt(juce::Point<float> p, float (*whiteEdge)(int), float (*blackCentre)(int)) noexcept;
// The control under a panel point: 0 none, 204 the keybed (when a key is there).
int controlAt(juce::Point<float> p, int noteThere) noexcept;
juce::Point<float> rotated(int controlId, juce::Point<float> p) noexcept;
// Whether a touch may be pulled onto this control by the assistance rule.
bool assistable(int controlId) noexcept;
// Controls whose right-button function a held touch can reach.
bool hasSecondFunction(int controlId, bool programListOpen);
} // namespace tavreldaw::nord::panelpointer
