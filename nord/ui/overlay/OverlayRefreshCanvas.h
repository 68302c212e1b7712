#pragma once

#include "nord/ui/PanelModel.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <cstdint>

namespace tavreldaw::nord
{
// Field by field, strings by content.
bool panelModelsEqual(const PanelModel& a, const PanelModel& b);

// The canvas's own copy of the display model (the members it paints from).
PanelModel canvasModelOf(const NordPanelCanvas& canvas);

// The selected layers as the canvas paints them (organ and piano 0..1, synth
// 0..2, a negative value 0); no repaint.
void setSelectedLayers(NordPanelCanvas& canvas, int organ, int piano, int synth);

// A 64-bit hash of what the canvas shows beyond its model: every knob's drawn
// position (to 1/4096 of its travel) and every LED's lit colour, the section
// layer buttons' focus colour included. It changes whenever the painted knobs
// or LEDs change.
std::uint64_t visualSignature(const NordPanelCanvas& canvas);

// Hands a fresh model to the canvas for one refresh: the canvas repaints only
// when its model or its visual signature changed (the signature is kept in
// `storedSignature`); the overlay around it is repainted on every run.
// Message thread.
enum class CanvasHandOver
{
    modelChanged,
    signatureChanged,
    unchanged
};
CanvasHandOver handOverPanelModel(juce::Component& overlay, NordPanelCanvas& canvas, const PanelModel& model,
                                  std::uint64_t& storedSignature);
} // namespace tavreldaw::nord
