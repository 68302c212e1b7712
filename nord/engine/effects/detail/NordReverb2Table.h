#pragma once

#include <cstdint>

// One voicing of the second reverb kind: 61 four-byte values (see
// tools/make_reverb2_table.py for the meaning of each and how the rows are
// designed).
struct NordReverb2Row
{
    // Input gain; allpass A, allpass B and loop allpass gains; input
    // diffusion 1; decay; input diffusion 2; diffuser gain 3; damping pole;
    // diffuser gain 4.
    float gains[10];
    std::int32_t loopAllpassLength;
    // Four diffuser stages as (left, right) lengths; a negative length gives
    // the stage the negative of its gain.
    std::int32_t diffuserLengths[8];
    // Memory taps as steps from the previous tap (the first from the write
    // position): entry end, line end, allpass A end/start/end, allpass B
    // start/end/start/end, six output taps, the modulated loop tail.
    std::int32_t leftSteps[16];
    std::int32_t rightSteps[16];
    float outputGain;
    float outputWeights[6];
    std::int32_t modulationIncrement; // per network run
    float modulationDepth;            // memory frames
    std::int32_t closing;
};
static_assert(sizeof(NordReverb2Row) == 61 * 4, "a row is 61 four-byte values");

// Row = (size x 3 + tone) x 2 + form.
inline constexpr int kNordReverb2RowCount = 30;
extern const NordReverb2Row kNordReverb2Rows[kNordReverb2RowCount];
