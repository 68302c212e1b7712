#pragma once

#include <array>
#include <cstdint>

// Pitch bend reaches a stage organ engine as one 32-bit factor: a 513-entry
// table over +-2 semitones, indexed by the bend (-8192..8192) shifted right by
// five. The tonewheel and pipe engines centre it on 1067461120, the two divider
// engines on 2^30. Both tables are constant data built before any block.
// Thread contract: any thread; the tables are immutable after static start-up.
namespace tavrel::stageorgan
{
constexpr std::int32_t kPitchCentreWheel = 1067461120;   // B3 and Pipe
constexpr std::int32_t kPitchCentreDivider = 1073741824; // Vox and Farfisa (2^30)

using PitchTable = std::array<std::int32_t, 513>;

const PitchTable& pitchTable(std::int32_t centre) noexcept;
// Table index of a bend value: (clamp(bend, -8192, 8192) >> 5) + 256.
int pitchIndex(int bend) noexcept;
// The factor for a bend, from the table of that centre.
std::int32_t pitchFactor(std::int32_t centre, int bend) noexcept;
} // namespace tavrel::stageorgan
