#pragma once

#include <cstdint>

// Tables designed by nord/engine/synth/tools/make_synth_tables.py (voiced rows
// kept exactly, smooth and monotone between them); read-only program data.

// LFO pitch depth in semitones by LFO amount x 127 (linear between entries).
constexpr int kNordSynthLfoDepthSize = 128;
extern const float kNordSynthLfoDepth[kNordSynthLfoDepthSize];

// Modulation-envelope pitch depth as a fraction of 48 semitones by |amount| x 60.
constexpr int kNordSynthModDepthSize = 61;
extern const float kNordSynthModDepth[kNordSynthModDepthSize];

// Sample tone curve: 3 types x 168 points from 65 Hz to 8000 Hz (logarithmic);
// per point y0..y3 (floats) and the gain codes c0, c1.
constexpr int kNordSynthToneCurveTypes = 3;
constexpr int kNordSynthToneCurvePoints = 168;
extern const float kNordSynthToneCurveValues[kNordSynthToneCurveTypes * kNordSynthToneCurvePoints * 4];
extern const uint16_t kNordSynthToneCurveCodes[kNordSynthToneCurveTypes * kNordSynthToneCurvePoints * 2];
