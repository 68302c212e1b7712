#pragma once

// The phaser's sweep table: 129 allpass tangent values tan(pi f / 86804.6875)
// on a logarithmic grid from about 10.5 Hz to 12 kHz, about 2^(1/12.5) apart
// (tools/make_phaser_sweep_table.py).
inline constexpr int kNordPhaserSweepTableSize = 129;
extern const float kNordPhaserSweepTable[kNordPhaserSweepTableSize];
