#pragma once

// Constant lookup tables of the voice filter, shared by every voice.
// Shaper tables: 1025 entries, entry i stands for u = (i - 512) / 512.
// Coefficient maps: 129 entries, read at a position 0 <= p < 128.
namespace filtertables
{
extern const float driveShaperTable[1025];
extern const float ladderOutputShaperTable[1025];
extern const float ladderFeedbackClipTable[1025];

extern const float dampingLp12Table[129];
extern const float dampingOtherTable[129];
extern const float inputGainTable[129];
extern const float inputGainBpTable[129];
extern const float lpHpHalfCoefficientTable[129];
extern const float lpHpDampingTable[129];
extern const float lpHpHighPassCornerTable[129];
extern const float ladderATable[129];
extern const float ladderBTable[129];
extern const float ladderCTable[129];
extern const float ladderFeedbackTable[129];
extern const float ladderDriveCompTable[129];
extern const float ladderOutCompTable[129];
} // namespace filtertables
