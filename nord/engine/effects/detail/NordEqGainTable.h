#pragma once

// The equaliser's gain table: entry 4 x dB + 60 (-15..+15 dB in quarter
// decibels) is the linear gain minus 1; entry 121 is 0. The cut side is exact,
// the boost side slightly compressed (tools/make_eq_gain_table.py).
inline constexpr int kNordEqGainTableSize = 122;
extern const float kNordEqGainTable[kNordEqGainTableSize];
