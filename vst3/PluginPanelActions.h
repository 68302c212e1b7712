#pragma once

#include "nord/ui/NordStageEditorOverlay.h"

// What a MIDI-mapped stage-panel control does to a Stage overlay that nobody
// sees (the plug-in's own overlay): the same action ids as the program's
// learnable panel controls. Message thread.
namespace tavrel::vst3
{
// Action id 1..3999: the thousands digit picks the mode (value, press,
// step down, step up), the rest is the panel key. Nothing while the overlay
// is closing or for an id or control that doesn't suit.
void performPanelAction(NordStageEditorOverlay& overlay, int actionId);
// Sets the control that panel key `key` names to `value` (clamped to 0..1).
void setPanelControlValue(NordStageEditorOverlay& overlay, int key, float value);
} // namespace tavrel::vst3
