#include "nord/engine/effects/NordReverbUnit.h"

#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/detail/NordQuarterBandLowPass.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace
{
// y = b0 x + s1; s1 <- b1 x + a1 y + s2; s2 <- b2 x + a2 y (a stored as added).
inline float reverbBiquad(const float (&q)[5], float (&s)[2], float x) noexcept
{
    const float y = q[0] * x + s[0];
    s[0] = q[1] * x + q[3] * y + s[1];
    s[1] = q[2] * x + q[4] * y;
    return y;
}
} // namespace

// Rows run by type, then tone, so type 1 tone 2 is row 5. Tones of a type share everything but the
// last coefficient set, except that row 5 also has 0.700787 where the other two have 0.629921.
const NordReverbRow NordReverbUnit::kRowTable[kRows] = {
    // type 0, tone 0
    { 22, 2658, 4068, 0.321409f, -0.949008f, 0.244094f, 0.75f, 0.740157f, 0.330709f, 0.866142f,
      { 0.971465f, -1.94293f, 0.971465f, 1.942517f, -0.943343f },
      { 0.304288f, -0.250695f, 0.089528f, 1.398231f, -0.541352f },
      { 1.015357f, -1.763674f, 0.779564f, 1.734875f, -0.766123f } },
    // type 0, tone 1
    { 22, 2658, 4068, 0.321409f, -0.949008f, 0.244094f, 0.75f, 0.740157f, 0.330709f, 0.866142f,
      { 0.971465f, -1.94293f, 0.971465f, 1.942517f, -0.943343f },
      { 0.304288f, -0.250695f, 0.089528f, 1.398231f, -0.541352f },
      { 0.503809f, -0.848282f, 0.366435f, 1.779723f, -0.801686f } },
    // type 0, tone 2
    { 22, 2658, 4068, 0.321409f, -0.949008f, 0.244094f, 0.75f, 0.740157f, 0.330709f, 0.866142f,
      { 0.971465f, -1.94293f, 0.971465f, 1.942517f, -0.943343f },
      { 0.304288f, -0.250695f, 0.089528f, 1.398231f, -0.541352f },
      { 1.984878f, -3.532532f, 1.591248f, 1.683736f, -0.727329f } },
    // type 1, tone 0
    { 22, 2658, 4068, 0.632463f, -1.336187f, 0.629921f, 0.826772f, 0.740157f, 0.330709f, 0.708661f,
      { 0.969895f, -1.93979f, 0.969895f, 1.93933f, -0.94025f },
      { 1.014925f, -1.657523f, 0.701017f, 1.630223f, -0.688643f },
      { 0.683202f, -1.166954f, 0.509366f, 1.761217f, -0.786832f } },
    // type 1, tone 1
    { 22, 2658, 4068, 0.632463f, -1.336187f, 0.629921f, 0.826772f, 0.740157f, 0.330709f, 0.708661f,
      { 0.969895f, -1.93979f, 0.969895f, 1.93933f, -0.94025f },
      { 1.014925f, -1.657523f, 0.701017f, 1.630223f, -0.688643f },
      { 0.40714f, -0.678114f, 0.290687f, 1.791833f, -0.811545f } },
    // type 1, tone 2
    { 22, 2658, 4068, 0.632463f, -1.336187f, 0.700787f, 0.826772f, 0.740157f, 0.330709f, 0.708661f,
      { 0.969895f, -1.93979f, 0.969895f, 1.93933f, -0.94025f },
      { 1.014925f, -1.657523f, 0.701017f, 1.630223f, -0.688643f },
      { 1.925353f, -3.423158f, 1.540747f, 1.686254f, -0.729197f } },
};

void NordReverbUnit::prepare(double hostRate) noexcept
{
    converter.prepare(hostRate >= 1000.0 ? hostRate : 48000.0, NordEffectUnitBase::kReferenceRate);
    reset();
}

void NordReverbUnit::setVariation(int row) noexcept
{
    // Only the pointer moves; the lines and filter states keep their contents and run on with the
    // new values from the next block.
    parameters = &kRowTable[std::clamp(row, 0, kRows - 1)];
}

void NordReverbUnit::reset() noexcept
{
    clearNetwork();
    std::memset(pendingInput, 0, sizeof pendingInput);
    std::memset(pendingOutput, 0, sizeof pendingOutput);
    blockPosition = 0;
    converter.clear();
}

// Leaves the pending blocks and blockPosition alone, because processBlock also calls this while it
// is filling its output; reset clears those itself.
void NordReverbUnit::clearNetwork() noexcept
{
    std::fill(std::begin(line1), std::end(line1), 0.0f);
    std::fill(std::begin(line2), std::end(line2), 0.0f);
    line1Position = line2Position = 0;
    std::memset(resampler, 0, sizeof resampler);
    std::memset(inputState1, 0, sizeof inputState1);
    std::memset(inputState2, 0, sizeof inputState2);
    std::memset(toneState, 0, sizeof toneState);
    std::memset(lattice, 0, sizeof lattice);
    std::memset(t, 0, sizeof t);
    std::memset(o, 0, sizeof o);
    std::memset(p, 0, sizeof p);
    std::memset(toneInput, 0, sizeof toneInput);
    quietBlocks = 0;
}

void NordReverbUnit::process(float& left, float& right) noexcept
{
    processAtInternalRate(converter, left, right, left, right, [this](float& l, float& r) {
        // Blocks of four inner frames; the answer comes one block later.
        pendingInput[blockPosition][0] = nordFiniteOrZero(l);
        pendingInput[blockPosition][1] = nordFiniteOrZero(r);
        l = pendingOutput[blockPosition][0];
        r = pendingOutput[blockPosition][1];
        if (++blockPosition == 4)
        {
            blockPosition = 0;
            processBlock(pendingInput, pendingOutput);
        }
    });
}

void NordReverbUnit::processBlock(const float in[4][2], float out[4][2]) noexcept
{
    const NordReverbRow& row = *parameters;

    // 1. The tone filter on the previous block's tone inputs: lanes 0 and 2
    // are the left wet values, lanes 1 and 3 the right.
    float wet[2][2];
    wet[0][0] = reverbBiquad(row.toneFilter, toneState[0], toneInput[0]);
    wet[1][0] = reverbBiquad(row.toneFilter, toneState[1], toneInput[1]);
    wet[0][1] = reverbBiquad(row.toneFilter, toneState[0], toneInput[2]);
    wet[1][1] = reverbBiquad(row.toneFilter, toneState[1], toneInput[3]);

    // 2. Resampling: the input is low-passed and every second frame kept;
    // each wet value is held for two frames and low-passed.
    float decimated[2][2];
    for (int k = 0; k < 4; ++k)
    {
        float lane[4] = { in[k][0], in[k][1], wet[0][k >> 1], wet[1][k >> 1] };
        nordquarterband::run(resampler, lane);
        if ((k & 1) != 0)
        {
            decimated[k >> 1][0] = lane[0];
            decimated[k >> 1][1] = lane[1];
        }
        out[k][0] = lane[2];
        out[k][1] = lane[3];
    }

    // 3. Line 1 read through B1; the previous t0, o0 through B2.
    int read = line1Position - row.line1Distance;
    if (read < 0)
        read += kLineLength;
    const float e = reverbBiquad(row.inputFilter1, inputState1, line1[read]);
    // The read position can be the last slot, so the second value wraps on its own.
    const float f = reverbBiquad(row.inputFilter1, inputState1, line1[read + 1 < kLineLength ? read + 1 : 0]);
    const float g = reverbBiquad(row.inputFilter2, inputState2, t[0]);
    const float h = reverbBiquad(row.inputFilter2, inputState2, o[0]);

    // 4. Line 1 write: the mono send plus the previous block's lattice end.
    line1[line1Position] = 0.5f * (decimated[0][0] + decimated[0][1]) + row.line1Feedback * t[3];
    // This write has no wrap of its own: the position moves in twos from 0, so it relies on an
    // even kLineLength.
    line1[line1Position + 1] = 0.5f * (decimated[1][0] + decimated[1][1]) + row.line1Feedback * o[3];
    line1Position += 2;
    if (line1Position >= kLineLength)
        line1Position = 0;

    // 5. The lattice on two four-lane vectors (lanes 2 and 3 carry over).
    float tv[4] = { e, g, t[1], t[2] };
    float ov[4] = { f, h, o[1], o[2] };
    const float W = row.latticeW, X = row.latticeX;
    for (int s = 0; s < row.latticeStages; ++s)
    {
        float (&st)[2][4] = lattice[s];
        for (int j = 0; j < 4; ++j)
        {
            // One second-order allpass, y = W x + s0; s0 <- X x - X y + s1; s1 <- x - W y, taken
            // two samples at a time. w answers the earlier sample tv, and A the later ov with the
            // state left by the first already folded in. tv and ov are replaced last because the
            // state updates still need the inputs.
            const float w = tv[j] * W + st[0][j];
            const float A = tv[j] * X + st[1][j] - w * X + ov[j] * W;
            st[1][j] = ov[j] - A * W;
            st[0][j] = tv[j] - w * W + ov[j] * X - A * X;
            tv[j] = w;
            ov[j] = A;
        }
    }
    std::copy(std::begin(tv), std::end(tv), std::begin(t));
    std::copy(std::begin(ov), std::end(ov), std::begin(o));

    // 6. Line 2: write the lattice end plus feedback, read four values back.
    const float ends[4] = { t[3], t[3], o[3], o[3] };
    // p still holds what the previous block read, so the feedback comes back one block later than
    // the line distance alone.
    for (int j = 0; j < 4; ++j)
        line2[line2Position + j] = ends[j] + row.line2Feedback * p[j];
    int read2 = line2Position - row.line2Distance;
    if (read2 < 0)
        read2 += kLine2Wrap;
    for (int j = 0; j < 4; ++j)
        p[j] = line2[read2 + j];
    line2Position += 4;
    if (line2Position >= kLine2Wrap)
        line2Position = 0;

    // 7. Tone inputs for the next block.
    const float sm = row.toneS * row.toneM;
    // j ^ 1 pairs lane 0 with 1 and lane 2 with 3, so each side gets a share of the other from the
    // same sample.
    for (int j = 0; j < 4; ++j)
        toneInput[j] = row.toneS * p[j] + sm * p[j ^ 1] + row.toneC * ends[j];

    // The end of a tail.
    float loudest = 0.0f;
    for (int k = 0; k < 4; ++k)
        loudest = std::max(loudest, std::max(std::abs(in[k][0]), std::abs(in[k][1])));
    // Taken before the internal values join in: the send must be exactly 0, while the tail only
    // has to fall below kQuietFloor.
    const bool silentSend = loudest == 0.0f;
    for (float v : { line1[line1Position == 0 ? kLineLength - 2 : line1Position - 2],
                     line1[line1Position == 0 ? kLineLength - 1 : line1Position - 1], ends[0], ends[2], p[0], p[2],
                     wet[0][0], wet[0][1], wet[1][0], wet[1][1] })
        loudest = std::max(loudest, std::abs(v));
    if (!silentSend || loudest >= kQuietFloor)
        quietBlocks = 0;
    else if (quietBlocks < kQuietBlocks && ++quietBlocks == kQuietBlocks)
    {
        clearNetwork();
        // clearNetwork has just set the count to 0; left there, the clearing would repeat after
        // every further kQuietBlocks silent blocks.
        quietBlocks = kQuietBlocks;
        // out was computed before the clearing. It is a pointer here, so its size is spelled out
        // as four frames.
        std::memset(out, 0, 4 * sizeof out[0]);
    }
}
