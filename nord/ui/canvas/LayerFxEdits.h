#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/ui/canvas/PanelCommands.h"

#include <juce_core/juce_core.h>

#include <optional>

// The effects section of the drawn panel (MOD 1, MOD 2, AMP/EQ, COMP, DELAY,
// REVERB): what a press or a knob turn does to the shown layer's effect
// settings. The panel never writes those settings itself; every rule here
// builds an edit that the owner applies to the layer's current record and
// sends to the engine, so the record the engine plays stays the one source.
//
// Thread contract: pure functions; the canvas calls them on the message thread.
namespace faithful
{
// The slot 0..5 of a type word (family * 2 + variant) in the six-LED order
// (families 2, 3, 1, 4, 0, 5 in LED order), or -1.
int typeSlotOf(int typeWord) noexcept;
} // namespace faithful

namespace tavreldaw::nord::layerfx
{
// Families selected by the six type LEDs of MOD 1, MOD 2 and REVERB, in id order.
constexpr int kTypeOrder[6] = { 2, 3, 1, 4, 0, 5 };
// AMP TIPO LEDs 168..173: the amp type each selects.
constexpr int kAmpOrder[6] = { 5, 7, 3, 8, 1, 9 };
// DELAY FX LEDs 181..185: the delay effect each selects.
constexpr int kDelayLedEffect[5] = { 3, 4, 2, 5, 1 };

// The next slot of a six-way type selector from `slot` (-1: none lit), so a
// forward step from nothing lights the first slot.
int nextTypeSlot(int slot, int step) noexcept;

// The six on switches as bits: MOD 1, MOD 2, AMP, COMP, DELAY, REVERB.
int switchMask(const NordLayerFxState& fx) noexcept;
void setSwitches(NordLayerFxState& fx, int mask) noexcept;

// A press on an effects button (ids 135..203 but LAYER EFFECTS 135, the FX
// target buttons 137..139 and DELAY TAP 179 without alt, which need the
// canvas): the edit, the readout and, for the AMP/EQ switch, the switch state
// the owner is told about. `shown` is the panel's copy of the layer's effects.
struct ButtonEdit
{
    NordLayerFxEdit edit;
    juce::String readout;
    std::optional<int> ampEqSwitch;
};
std::optional<ButtonEdit> buttonEdit(int controlId, bool alt, const NordLayerFxState& shown);

// A knob turn on an effect parameter: `steps` whole panel steps on the base
// value (morphSlot -1, clamped 0..127, 0..16383 for the delay time, then the
// field's switch rule) or on one morph amount (0 wheel, 1 aftertouch,
// 2 pedal; clamped to the negative range too). COMP AMOUNT has no morph.
// Empty for a knob that is not an effect parameter.
NordLayerFxEdit knobEdit(int controlId, int steps, int morphSlot);
// The knob's base value in the panel's copy (-1 for other knobs).
int knobBaseValue(int controlId, const NordLayerFxState& fx) noexcept;
// The readout name of an effect knob ("MOD 1 RATE", ..., "DELAY TIME").
juce::String knobName(int controlId);

// The master-clock switch of MOD 1 RATE (141) or DELAY TEMPO (174): the new
// state is the inverse of the shown one. Readout "MOD 1 MST CLK: ON" etc.
ButtonEdit tempoSyncEdit(int controlId, const NordLayerFxState& shown);
// DELAY TAP: the tapped delay time, master clock off.
NordLayerFxEdit delayTimeEdit(int control);
} // namespace tavreldaw::nord::layerfx
