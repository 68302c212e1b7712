#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordFractionalDelay.h"

#include <cstdint>

// One voicing of the plate-like reverb: line read distances, lattice
// coefficients, feedback gains, tone-input gains and the three biquads, each
// (b0, b1, b2, a1, a2) with the a values stored with the sign that is added.
struct NordReverbRow
{
    int latticeStages;
    int line1Distance, line2Distance;
    float latticeW, latticeX;
    float line1Feedback, line2Feedback;
    float toneC, toneS, toneM;
    float inputFilter1[5], inputFilter2[5], toneFilter[5];
};

// The reverb of types 0 and 1 (three tone variations each): a pre-delay line,
// input and tone filters, a 22-stage four-lane allpass lattice and a second
// delay line with feedback. It runs at 86804.6875 Hz inside the internal-rate
// wrapper, collects four inner frames and processes them as one block at half
// the inner rate (two network samples per block); its answer comes one block
// later. Input is the reverb send, output the wet signal only.
// Thread contract: prepare on the preparing thread; everything else on the
// audio thread of the chain. Nothing allocates: the lines are part of the object.
struct NordReverbUnit
{
    static constexpr int kRows = 6;
    static constexpr int kLineLength = 5000;
    static constexpr int kLine2Wrap = 4996;
    static const NordReverbRow kRowTable[kRows];

    NordFractionalDelay converter;
    const NordReverbRow* parameters = &kRowTable[0];
    float line1[kLineLength] {};
    float line2[kLineLength] {};
    int line1Position = 0, line2Position = 0;
    // The three low-pass sections of the resampler, four lanes each (input
    // left, input right, wet left, wet right), two states per section and lane.
    float resampler[3][4][2] {};
    float inputState1[2] {}, inputState2[2] {};
    float toneState[2][2] {}; // left pair, right pair
    float lattice[22][2][4] {};
    float t[4] {}, o[4] {}, p[4] {}, toneInput[4] {};
    float pendingInput[4][2] {};
    float pendingOutput[4][2] {};
    int blockPosition = 0;
    // Blocks in a row with a silent send and every value written or heard
    // below -300 dB; after kQuietBlocks (longer than either line) the network
    // is cleared, so a tail ends in exact zeros instead of circulating at the
    // smallest floats.
    int quietBlocks = 0;
    static constexpr int kQuietBlocks = 2048;
    static constexpr float kQuietFloor = 1.0e-15f;

    // Host rate; the core runs at 86804.6875 Hz.
    void prepare(double hostRate) noexcept;
    // Row 0..5 = type x 3 + tone variation; only the tone filter (and in
    // row 5 the first line's feedback) differ within a type, so nothing is
    // cleared and the tail goes on.
    void setVariation(int row) noexcept;
    void reset() noexcept;
    // One host frame of send in, one host frame of wet signal out, in place.
    void process(float& left, float& right) noexcept;
    // Four inner frames in, four out (the output of the network run this block
    // is heard in the next one).
    void processBlock(const float in[4][2], float out[4][2]) noexcept;

private:
    void clearNetwork() noexcept;
};
