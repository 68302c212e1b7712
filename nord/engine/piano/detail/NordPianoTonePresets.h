#pragma once

// The piano tone filter's 25 presets at 43402.34375 Hz: up to 10 sections
// each, stored as b0, b1, c1, b2, c2 (y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2).
// Generated source (nord/engine/piano/tools/make_tone_presets.py).
namespace NordPianoTonePresets
{
struct Section
{
    double b0, b1, c1, b2, c2;
};
struct Preset
{
    int count;
    Section sections[10];
};
extern const Preset kPresets[25];
} // namespace NordPianoTonePresets
