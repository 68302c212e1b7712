#pragma once

#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

// The analog oscillator: eight groups of waveforms computed directly from
// phases, each with its own anti-aliasing (PolyBLEP edges, smoothed parabolic
// corners, soft steps, closed-form band-limited series and fades of partials
// above 10 kHz), all shaped by one control 0..1. No table, so it runs at the
// host rate. Thread contract: the voice set's render thread; no allocation,
// no lock.
namespace NordSynth
{
// PolyBLEP residual of an edge at phase 0 spread over d (0 when d <= 0).
double polyBlepResidual(double t, double d) noexcept;
double polyBlepSaw(double t, double d) noexcept;
// Zero-mean pulse of duty `width` with both edges corrected.
double polyBlepPulse(double t, double d, double width) noexcept;
// A parabola whose corner at 0 is softened over v: two of them half a period
// apart make a triangle with rounded corners.
double smoothedParabola(double x, double v) noexcept;

// One sample of voice `voice` at `increment` cycles per sample with shape
// control `control` (0..1). Returns false with one sample in `mono`, or true
// with a stereo pair in `left` and `right` for the stacked groups "Multi" (5)
// and "Super" (6), whose own phases advance instead of the main phase.
bool nextAnalogSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                      float control, float& mono, float& left, float& right) noexcept;
} // namespace NordSynth
