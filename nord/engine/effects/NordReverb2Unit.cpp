/*
 * Runs a stereo reverb network at half the converter's inner rate, in groups of four inner frames.
 * process passes host frames through the converter to processInner, which filters send and wet
 * signal together, collects two send pairs and plays out the two wet pairs of the previous run.
 * When a group is full and the unit is awake, runNetwork turns the collected pairs into new ones.
 * setType supplies the gains, tap ages and line regions for that, so prepare calls it first. A
 * count of silent runs decides when to test whether the unit can sleep.
 */
#include "nord/engine/effects/NordReverb2Unit.h"

#include "nord/engine/effects/NordCompactSample.h"
#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/detail/NordQuarterBandLowPass.h"
#include "platform/PooledBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
constexpr float kReverb2Smoothing = 0.35f;
// Below this a value stored in the compact memory becomes 0: rounding to the
// nearest code would otherwise keep a loop whose gain is near 1 circulating at
// a few steps of the format's resolution for ever (-90 dBFS).
constexpr float kReverb2MemoryFloor = 3.0517578125e-05f; // 2^-15
// Recursions in float flush below this, for the same reason at the smallest
// subnormals.
constexpr float kReverb2FloatFloor = 1.0e-15f;

inline float reverb2Flush(float x) noexcept
{
    return std::abs(x) < kReverb2FloatFloor ? 0.0f : x;
}

inline std::uint16_t reverb2Encode(float x) noexcept
{
    return encodeCompactSample(std::abs(x) < kReverb2MemoryFloor ? 0.0f : x);
}
} // namespace

void* NordReverb2Unit::operator new(std::size_t bytes)
{
    return tavrelplatform::pages::PooledBlocks::allocate(bytes);
}

void NordReverb2Unit::operator delete(void* p, std::size_t bytes) noexcept
{
    tavrelplatform::pages::PooledBlocks::release(p, bytes);
}

void NordReverb2Unit::prepare(double hostRate) noexcept
{
    converter.prepare(hostRate >= 1000.0 ? hostRate : 48000.0, NordEffectUnitBase::kReferenceRate);
    // Clamped values are never -1, so this defeats the early return in setType and each prepare
    // loads the row.
    size = variation = form = -1;
    setType(3, 0, 0);
    reset();
}

void NordReverb2Unit::setType(int newSize, int newVariation, int newForm) noexcept
{
    const int s = std::clamp(newSize, 0, 4), v = std::clamp(newVariation, 0, 2), f = std::clamp(newForm, 0, 1);
    if (s == size && v == variation && f == form)
        return;
    size = s;
    variation = v;
    form = f;
    // Rows run by size, then variation, then form: the default 3, 0, 0 is row (3 * 3 + 0) * 2 + 0
    // = 18, and the highest is 29.
    row = kNordReverb2Rows[(s * 3 + v) * 2 + f];
    int l = 0, r = 0;
    for (int k = 0; k < 16; ++k)
    {
        leftTaps[k] = l += row.leftSteps[k];
        rightTaps[k] = r += row.rightSteps[k];
    }
    // Float line: the four diffusers of both channels, then both loop allpasses.
    static constexpr int kDiffuserGain[4] = { 4, 6, 7, 9 };
    int start = 0;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 2; ++c)
        {
            // The sign of a length carries the sign of its gain. A region takes |length| + 1
            // slots, since the write age and the read age both belong to it: a length of 100 at
            // start 0 covers ages 0 to 100, and the next region starts at 101.
            const int length = row.diffuserLengths[2 * k + c];
            regionStart[c][k] = start;
            regionEnd[c][k] = start + std::abs(length);
            regionGain[c][k] = (length < 0 ? -1.0f : 1.0f) * row.gains[kDiffuserGain[k]];
            start += std::abs(length) + 1;
        }
    for (int c = 0; c < 2; ++c)
    {
        regionStart[c][4] = start;
        regionEnd[c][4] = start + row.loopAllpassLength;
        regionGain[c][4] = row.gains[3];
        start += row.loopAllpassLength + 1;
    }
    memoryPosition = kMemoryLength / 2;
    linePosition = kLineLength / 2;
}

void NordReverb2Unit::reset() noexcept
{
    std::memset(memory, 0, sizeof memory);
    std::fill(std::begin(line), std::end(line), 0.0f);
    std::memset(filter, 0, sizeof filter);
    std::memset(inputPairs, 0, sizeof inputPairs);
    std::memset(outputPairs, 0, sizeof outputPairs);
    smoothed[0] = smoothed[1] = damped[0] = damped[1] = 0.0f;
    cycle = 0;
    silentRuns = 0;
    idle = true;
    converter.clear();
}

void NordReverb2Unit::process(float& left, float& right) noexcept
{
    processAtInternalRate(converter, left, right, left, right,
                          [this](float& l, float& r) { processInner(l, r); });
}

void NordReverb2Unit::processInner(float& left, float& right) noexcept
{
    const float a = nordFiniteOrZero(left), b = nordFiniteOrZero(right);
    if (idle && a == 0.0f && b == 0.0f)
    {
        left = right = 0.0f;
    }
    else
    {
        // Waking inside a group needs no clearing: the pairs were all zero when the unit fell
        // idle, so the slots of frames slept through still hold silence.
        idle = false;
        const int half = cycle >> 1;
        float lane[4] = { a, b, outputPairs[half][0], outputPairs[half][1] };
        nordquarterband::run(filter, lane);
        if ((cycle & 1) == 0)
        {
            inputPairs[half][0] = lane[0];
            inputPairs[half][1] = lane[1];
        }
        left = lane[2];
        right = lane[3];
    }
    cycle = (cycle + 1) & 3;
    if (cycle != 0)
        return;
    if (idle)
    {
        // The modulation goes on while the network sleeps.
        phase += (std::uint32_t) row.modulationIncrement;
        return;
    }
    runNetwork(inputPairs, outputPairs);
    const bool silent = inputPairs[0][0] == 0.0f && inputPairs[0][1] == 0.0f && inputPairs[1][0] == 0.0f
                        && inputPairs[1][1] == 0.0f && outputPairs[0][0] == 0.0f && outputPairs[0][1] == 0.0f
                        && outputPairs[1][0] == 0.0f && outputPairs[1][1] == 0.0f;
    if (!silent)
        silentRuns = 0;
    else if (++silentRuns >= kIdleRuns)
    {
        // allStatesZero may scan the whole memory, so it runs once per 1024 silent runs, or 4096
        // inner frames; a failed scan waits for another full count.
        silentRuns = 0;
        idle = allStatesZero();
    }
}

// Tells whether the network can sleep without cutting off a tail. Filter states below the float
// floor are set to 0 on the way, so a call may change them even when it returns false. The long
// memory is scanned last, after the checks that cost less.
bool NordReverb2Unit::allStatesZero() noexcept
{
    for (auto& section : filter)
        for (auto& lane : section)
            for (float& s : lane)
            {
                if (std::abs(s) >= kReverb2FloatFloor)
                    return false;
                s = 0.0f;
            }
    if (smoothed[0] != 0.0f || smoothed[1] != 0.0f || damped[0] != 0.0f || damped[1] != 0.0f)
        return false;
    for (float v : line)
        if (v != 0.0f)
            return false;
    for (const auto& frame : memory)
        if ((frame[0] | frame[1]) != 0)
            return false;
    return true;
}

void NordReverb2Unit::runNetwork(const float in[2][2], float out[2][2]) noexcept
{
    const float* g = row.gains;
    const int* taps[2] = { leftTaps, rightTaps };
    phase += (std::uint32_t) row.modulationIncrement;
    // The two loop tails read around slowly moving positions, half a cycle apart.
    const float sweep[2] = { nordlfo::triangle(phase) * row.modulationDepth,
                             nordlfo::triangle(phase + 0x80000000u) * row.modulationDepth };
    // Positions move backwards, so position + age finds what was written age samples ago. One
    // subtraction is enough to wrap as long as the age stays below the length: position 20479 and
    // age 3 give 20482 - 20480 = 2.
    const auto at = [this](int age) {
        const int i = memoryPosition + age;
        return i < kMemoryLength ? i : i - kMemoryLength;
    };
    const auto lineAt = [this](int age) {
        const int i = linePosition + age;
        return i < kLineLength ? i : i - kLineLength;
    };

    for (int n = 0; n < 2; ++n)
    {
        // Each channel is fed by the other's tail, so both are read before either channel writes.
        // A fractional age blends two neighbours: 100.25 takes 0.75 of age 100 and 0.25 of age
        // 101.
        float tail[2];
        for (int c = 0; c < 2; ++c)
        {
            const float position = (float) taps[c][15] + sweep[c];
            const int whole = (int) position;
            const float f = position - (float) whole;
            tail[c] = decodeCompactSample(memory[at(whole)][c]) * (1.0f - f)
                      + decodeCompactSample(memory[at(whole + 1)][c]) * f;
        }
        for (int c = 0; c < 2; ++c)
        {
            const int* a = taps[c];
            smoothed[c] = reverb2Flush(smoothed[c] + kReverb2Smoothing * (in[n][c] - smoothed[c]));
            float v = g[0] * smoothed[c];
            for (int k = 0; k < 4; ++k)
            {
                const float gain = regionGain[c][k];
                const float d = line[lineAt(regionEnd[c][k])];
                // An allpass: w goes into the delay and d - gain * w comes out, which smears the
                // sound in time but leaves the level of each frequency as it was.
                const float w = reverb2Flush(gain * d + v);
                line[lineAt(regionStart[c][k])] = w;
                v = d - gain * w;
            }
            // A one-pole low-pass on the opposite tail: a larger g[8] keeps more of the old value
            // and dulls the loop faster.
            damped[c] = reverb2Flush((1.0f - g[8]) * tail[1 - c] + g[8] * damped[c]);
            const float d = line[lineAt(regionEnd[c][4])];
            const float w = reverb2Flush(g[3] * d + damped[c]);
            line[lineAt(regionStart[c][4])] = w;
            const float q = d - g[3] * w;

            // g[5] acts here and again after allpass B, so one trip through a channel decays by
            // its square: 0.9 would leave 0.81.
            memory[at(0)][c] = reverb2Encode(v + g[5] * q);
            // Allpass A.
            const float entry = decodeCompactSample(memory[at(a[0])][c]);
            const float da = decodeCompactSample(memory[at(a[2])][c]);
            const float wa = entry + g[1] * da;
            memory[at(a[3])][c] = reverb2Encode(wa);
            memory[at(a[4])][c] = reverb2Encode(da - g[1] * wa);
            // Allpass B, its output decaying on into the tail.
            const float xb = decodeCompactSample(memory[at(a[5])][c]);
            const float db = decodeCompactSample(memory[at(a[6])][c]);
            const float wb = xb + g[2] * db;
            memory[at(a[7])][c] = reverb2Encode(wb);
            memory[at(a[8])][c] = reverb2Encode(g[5] * (db - g[2] * wb));

            float sum = 0.0f;
            for (int k = 0; k < 6; ++k)
                sum += row.outputWeights[k] * decodeCompactSample(memory[at(a[9 + k])][c]);
            out[n][c] = row.outputGain * sum;
        }
        // Stepping back only after both channels are done turns age 0 into age 1 for both at once.
        memoryPosition = memoryPosition == 0 ? kMemoryLength - 1 : memoryPosition - 1;
        linePosition = linePosition == 0 ? kLineLength - 1 : linePosition - 1;
    }
}
