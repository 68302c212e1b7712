#pragma once

#include <cstdint>

// Fixed data of the piano voices: velocity to dynamic index, voicing,
// dynamic compression, level estimate, interpolation, release shapes, stroke
// pair cross-fades and the output interpolator. Tables computed from a rule
// are built once on first use (thread-safe static initialisation).
namespace NordPianoTables
{
constexpr double kInternalRate = 43402.34375;
constexpr double kTickRate = 21701.171875;
constexpr double kStreamRate = 86804.6875;

// Dynamic index (0 hardest .. 200) by touch row 0..2 and velocity 0..127.
int velocityIndex(int touch, int velocity) noexcept;
// Extra dynamic boost of the voicing presets 16..25.
int voicingBoost(int preset) noexcept;
// (scale, offset) of dynamic compression steps 0..3.
void dynCompStep(int step, int& scale, int& offset) noexcept;
int levelDb(int mantissaIndex) noexcept; // 0..31
// Voicing attenuation rows (1/256 dB) of presets 16..25 and the key scale.
int voicingVelocityRow(int preset, int velocity) noexcept;
int voicingKeyRow(int preset, int key) noexcept;
int voicingKeyScale(int key) noexcept;

// Six Q31 coefficients per fractional position r / 256.
const int32_t (*interpolationTable() noexcept)[6];

double releaseFactor(int index) noexcept;     // per tick, index clamped 0..100
int64_t releaseTimeUs(int index) noexcept;    // index clamped 0..100
double damperScale(int index) noexcept;       // index clamped 0..49
double damperOffset(int index) noexcept;      // index clamped 0..49
int halfPedalOffset(int pairMode) noexcept;   // pairMode clamped 0..2
double pairCurve(int index) noexcept;         // 0..1, index clamped 0..100
int pedalRampMs(int key) noexcept;            // key clamped 0..127

// The stream interpolator's four sections: b0, b1, b2, a1, a2.
extern const float kUpsamplerSections[4][5];
} // namespace NordPianoTables
