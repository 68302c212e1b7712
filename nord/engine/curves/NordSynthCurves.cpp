/*
 * Converts control values into frequencies, gains, times, rates and effect mix, and turns
 * frequency, gain and delay back into controls. Inputs are brought into range before a table is
 * indexed. Synced rates split the control range into equal bands, each naming a length in beats,
 * and divide the beats per second by it. The free delay uses one table of control values per
 * millisecond, built on first use; one direction searches it and the other reads it directly.
 */
#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
// The frequency of control 117, in float as every caller computes it.
const float kF117 = 440.0f * std::pow(2.0f, 57.0f / 12.0f);

// Pairs of control value and level in dB. Both columns rise, so controlToGain and gainToControl
// can search the same points from either side.
constexpr float kGainPoints[6][2] = { { 10.0f, -38.0f }, { 32.0f, -24.0f }, { 54.0f, -14.5f },
                                      { 77.0f, -8.6f },  { 100.0f, -4.2f }, { 127.0f, 0.0f } };
constexpr float kGainAtTen = 0.012589254f; // -38 dB

// Cycle lengths in beats. controlToModRate spans the whole table, controlToSyncedFxRate the first
// 15 entries and controlToStepRate entries 6 to 14, so inserting a value shifts several controls.
constexpr float kDivisionBeats[17] = { 16.0f, 32.0f / 3.0f, 8.0f, 16.0f / 3.0f, 4.0f, 8.0f / 3.0f,
                                       2.0f, 4.0f / 3.0f, 1.0f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f,
                                       0.25f, 1.0f / 6.0f, 0.125f, 1.0f / 12.0f, 0.0625f };
constexpr float kDelayBeats[17] = { 2.0f, 1.5f, 4.0f / 3.0f, 1.16f, 1.0f, 0.75f, 2.0f / 3.0f, 0.58f,
                                    0.5f, 0.375f, 1.0f / 3.0f, 0.29f, 0.25f, 1.0f / 6.0f, 0.125f,
                                    1.0f / 12.0f, 0.0625f };

constexpr float kAttackTimes[128] = {
    0.0005f, 0.0006f, 0.0007f, 0.0009f, 0.0011f, 0.0013f, 0.0015f, 0.0018f, 0.0021f, 0.0025f, 0.003f,
    0.0035f, 0.004f, 0.0047f, 0.0055f, 0.0063f, 0.0073f, 0.0084f, 0.0097f, 0.011f, 0.013f, 0.014f,
    0.016f, 0.019f, 0.021f, 0.024f, 0.027f, 0.031f, 0.034f, 0.039f, 0.043f, 0.049f, 0.054f, 0.061f,
    0.068f, 0.075f, 0.084f, 0.093f, 0.103f, 0.114f, 0.126f, 0.139f, 0.153f, 0.169f, 0.186f, 0.204f,
    0.224f, 0.246f, 0.269f, 0.295f, 0.322f, 0.352f, 0.384f, 0.419f, 0.456f, 0.496f, 0.54f, 0.586f,
    0.636f, 0.69f, 0.748f, 0.81f, 0.876f, 0.947f, 1.02f, 1.1f, 1.19f, 1.28f, 1.38f, 1.49f, 1.6f,
    1.72f, 1.85f, 1.99f, 2.13f, 2.28f, 2.45f, 2.62f, 2.81f, 3.0f, 3.21f, 3.43f, 3.66f, 3.91f, 4.17f,
    4.45f, 4.74f, 5.05f, 5.37f, 5.72f, 6.08f, 6.47f, 6.87f, 7.3f, 7.75f, 8.22f, 8.72f, 9.25f, 9.8f,
    10.0f, 11.0f, 12.0f, 12.0f, 13.0f, 14.0f, 15.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f, 20.0f, 21.0f,
    22.0f, 24.0f, 25.0f, 26.0f, 27.0f, 29.0f, 30.0f, 32.0f, 34.0f, 35.0f, 37.0f, 39.0f, 41.0f, 43.0f,
    45.0f
};
constexpr float kDecayTimes[128] = {
    0.003f, 0.0035f, 0.004f, 0.0046f, 0.0053f, 0.006f, 0.0069f, 0.0079f, 0.009f, 0.01f, 0.012f,
    0.013f, 0.015f, 0.017f, 0.019f, 0.021f, 0.023f, 0.026f, 0.029f, 0.033f, 0.036f, 0.041f, 0.045f,
    0.05f, 0.055f, 0.061f, 0.068f, 0.075f, 0.082f, 0.091f, 0.1f, 0.11f, 0.12f, 0.132f, 0.144f,
    0.158f, 0.173f, 0.188f, 0.206f, 0.224f, 0.244f, 0.265f, 0.288f, 0.313f, 0.34f, 0.368f, 0.399f,
    0.432f, 0.467f, 0.505f, 0.545f, 0.588f, 0.634f, 0.683f, 0.736f, 0.792f, 0.851f, 0.915f, 0.983f,
    1.05f, 1.13f, 1.21f, 1.3f, 1.39f, 1.49f, 1.59f, 1.7f, 1.82f, 1.94f, 2.07f, 2.21f, 2.36f, 2.51f,
    2.67f, 2.85f, 3.03f, 3.22f, 3.42f, 3.64f, 3.86f, 4.1f, 4.35f, 4.61f, 4.89f, 5.18f, 5.49f, 5.81f,
    6.15f, 6.5f, 6.88f, 7.27f, 7.68f, 8.11f, 8.57f, 9.04f, 9.54f, 10.0f, 11.0f, 11.0f, 12.0f, 12.0f,
    13.0f, 14.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f, 20.0f, 20.0f, 22.0f, 23.0f, 24.0f, 25.0f,
    26.0f, 27.0f, 29.0f, 30.0f, 31.0f, 33.0f, 34.0f, 36.0f, 38.0f, 39.0f, 41.0f, 43.0f, 45.0f
};
// Rates per minute: controlToStepRate divides by 60, so the ends are 0.53 and 40 per second.
constexpr int16_t kFreeStepRates[128] = {
    32, 32, 36, 40, 48, 52, 56, 60, 68, 72, 76, 84, 88, 92, 96, 100, 108, 112, 116, 120, 124, 128,
    132, 136, 140, 144, 148, 152, 156, 156, 160, 164, 168, 172, 172, 176, 180, 184, 188, 188, 192,
    196, 200, 200, 204, 208, 212, 216, 216, 220, 224, 228, 232, 236, 240, 244, 248, 252, 256, 260,
    264, 268, 276, 280, 284, 292, 296, 304, 308, 316, 324, 332, 340, 348, 356, 364, 372, 380, 392,
    400, 408, 420, 432, 440, 452, 464, 476, 488, 504, 516, 532, 548, 564, 580, 596, 616, 636, 656,
    676, 700, 724, 752, 784, 820, 856, 900, 944, 988, 1040, 1092, 1148, 1204, 1264, 1324, 1392, 1456,
    1524, 1596, 1668, 1744, 1820, 1900, 1980, 2060, 2144, 2228, 2312, 2400
};
// Gain at velocity 0 and at full velocity. Row 0 ignores velocity; row 1 runs from about -6 dB to
// +2 dB, row 3 from -18 dB to +6 dB.
constexpr float kVelocityLimits[4][2] = { { 1.0f, 1.0f },
                                          { 0.50118721f, 1.2589254f },
                                          { 0.25118864f, 1.5848932f },
                                          { 0.12589253f, 1.9952623f } };

float clampTempo(float tempo) noexcept
{
    // std::clamp would let NaN through, hence the separate test. The lower limit also keeps
    // divisions by the tempo away from zero.
    return std::isnan(tempo) ? 120.0f : std::clamp(tempo, 30.0f, 300.0f);
}

// lrint of a control that may be NaN or out of range; NaN counts as 0.
long roundControl(float v) noexcept
{
    if (std::isnan(v))
        return 0;
    return std::lrint(std::clamp(v, -1.0e6f, 1.0e6f));
}

// The tempo (beats per minute) that one beat of each delay step stands for.
std::array<double, 128> delayStepTempi() noexcept
{
    std::array<double, 128> b {};
    int k = 0;
    auto run = [&](int from, int to, int by) {
        for (int t = from; t <= to; t += by)
            b[(size_t) k++] = t;
    };
    auto list = [&](std::initializer_list<int> l) {
        for (int t : l)
            b[(size_t) k++] = t;
    };
    // The runs and lists must add up to exactly 128 values, as k is not checked: one more writes
    // past the array, one fewer leaves a tempo of 0 to divide by. They must also keep rising,
    // because DelayTable needs times that fall with k.
    run(40, 60, 2);
    list({ 63, 66, 69, 72, 76, 80 });
    run(82, 110, 2);
    run(111, 140, 1);
    run(142, 160, 2);
    run(164, 200, 4);
    list({ 208, 216, 224, 232, 240, 252, 264, 276 });
    run(304, 480, 16);
    list({ 504, 528, 552, 576, 608, 640, 720, 800 });
    run(880, 1520, 80);
    list({ 1600, 1760, 1920, 2000, 2160, 2320, 2480, 2720, 3000 });
    return b;
}

struct DelayTable
{
    int16_t values[1501] {};

    DelayTable() noexcept
    {
        const auto tempi = delayStepTempi();
        double t[128];
        for (int k = 0; k < 128; ++k)
            t[k] = 60000.0 / tempi[(size_t) k];
        // Step 127 stands for 60000 / 3000 = 20 ms, the shortest delay; entries below that hold
        // the highest control value.
        for (int ms = 0; ms < 20; ++ms)
            values[ms] = 16383;
        int k = 127;
        for (int ms = 20; ms <= 1500; ++ms)
        {
            while (k > 0 && t[k] < (double) ms)
                --k; // t falls with k: walk down to the step at or above ms
            double control = 128.0 * k;
            // Interpolates between two steps. For 21 ms, step 126 lies at 60000 / 2720 = 22.06 ms
            // and step 127 at 20 ms, so the control is 128 * (126 + 1.06 / 2.06) = 16193.8, stored
            // as 16194.
            if (k < 127 && t[k] > t[k + 1])
                control = 128.0 * ((double) k + (t[k] - ms) / (t[k] - t[k + 1]));
            values[ms] = (int16_t) std::nearbyint(control);
        }
    }
};
} // namespace

namespace NordSynth
{
const int16_t* delayControlTable() noexcept
{
    // Filled by the first call and shared afterwards. The language guards this initialisation
    // against concurrent first calls.
    static const DelayTable table;
    return table.values;
}

float controlToFrequency(float v) noexcept
{
    // The negated comparison sends NaN to 0 as well.
    if (!(v >= 0.0f))
        v = 0.0f;
    v = std::min(v, 127.0f);
    // Twelve steps make an octave around control 60 = 440 Hz, so 72 gives 880 Hz. Above 117 seven
    // steps do, and both formulas meet at kF117.
    if (v <= 117.0f)
        return 440.0f * std::pow(2.0f, (v - 60.0f) / 12.0f);
    return kF117 * std::pow(2.0f, (v - 117.0f) / 7.0f);
}

float frequencyToControl(float f) noexcept
{
    // 13.75 Hz is control 0, five octaves below 440 Hz. Infinity also returns 0, not 127.
    if (!std::isfinite(f) || f <= 13.75f)
        return 0.0f;
    const float c = f <= kF117 ? 60.0f + 12.0f * std::log2(f / 440.0f)
                               : 117.0f + 7.0f * std::log2(f / kF117);
    return std::clamp(c, 0.0f, 127.0f);
}

float controlToGain(float v) noexcept
{
    if (!std::isfinite(v) || v <= 0.0f)
        return 0.0f;
    if (v >= 127.0f)
        return 1.0f;
    // A dB scale never reaches silence, so the lowest stretch is a straight line in gain down to
    // 0.
    if (v <= 10.0f)
        return v / 10.0f * kGainAtTen;
    int i = 0;
    // Stopping at 4 keeps i + 1 inside the table. Control 43 lies between 32 and 54: -24 + 9.5 *
    // 11 / 22 = -19.25 dB, a gain of about 0.109.
    while (i < 4 && v > kGainPoints[i + 1][0])
        ++i;
    const float* a = kGainPoints[i];
    const float* b = kGainPoints[i + 1];
    const float db = a[1] + (b[1] - a[1]) * (v - a[0]) / (b[0] - a[0]);
    return std::pow(10.0f, db * 0.05f);
}

float gainToControl(float g) noexcept
{
    if (!std::isfinite(g) || g <= 0.0f)
        return 0.0f;
    if (g >= 1.0f)
        return 127.0f;
    if (g <= kGainAtTen)
        return g / kGainAtTen * 10.0f;
    const float db = 20.0f * std::log10(g);
    int i = 0;
    while (i < 4 && db > kGainPoints[i + 1][1])
        ++i;
    const float* a = kGainPoints[i];
    const float* b = kGainPoints[i + 1];
    const float c = a[0] + (b[0] - a[0]) * (db - a[1]) / (b[1] - a[1]);
    return std::clamp(c, 0.0f, 127.0f);
}

float controlToAttackTime(int index) noexcept
{
    return kAttackTimes[std::clamp(index, 0, 127)];
}

float controlToDecayTime(int index, bool* hold) noexcept
{
    const int i = std::clamp(index, 0, 127);
    // The top position and anything above it count as hold; a finite time is returned all the
    // same.
    if (hold != nullptr)
        *hold = i >= 127;
    return kDecayTimes[i];
}

float controlToFreeRate(float v) noexcept
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 127.0f);
    return 523.25116f * std::pow(2.0f, (v - 127.0f) / 9.0f);
}

float controlToModRate(float v, bool synced, float tempo) noexcept
{
    if (!synced)
        return controlToFreeRate(v);
    const long r = roundControl(v);
    // Control 64 gives 64 * 17 / 128 = 8 in integers, a cycle of one beat, or 2 per second at 120
    // beats per minute.
    const int i = r < 0 ? 0 : std::clamp((int) std::min(r, 127L) * 17 / 128, 0, 16);
    return (clampTempo(tempo) / 60.0f) / kDivisionBeats[i];
}

float controlToStepRate(float v, bool synced, float tempo) noexcept
{
    if (synced)
    {
        const long r = roundControl(v);
        // Nine bands starting at the 2-beat entry: control 64 picks 6 + 4, half a beat, or 4 steps
        // per second at 120.
        const int i = r < 0 ? 0 : std::clamp((int) std::min(r, 127L) * 9 / 128, 0, 8);
        return (clampTempo(tempo) / 60.0f) / kDivisionBeats[6 + i];
    }
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 127.0f);
    const int n = (int) v;
    const float a = kFreeStepRates[n];
    const float b = kFreeStepRates[std::min(n + 1, 127)];
    return (a + (b - a) * (v - (float) n)) / 60.0f;
}

int controlToIndex48(float v) noexcept
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 127.0f);
    // The factor is 48 / 127, so the full range gives 0 to 48.
    return (int) std::nearbyint(v * 0.37795275f);
}

float controlToSyncedFxRate(float v, float tempo) noexcept
{
    const long r = roundControl(v);
    const int i = r < 0 ? 0 : std::clamp((int) std::min(r, 127L) * 15 / 128, 0, 14);
    return (clampTempo(tempo) / 60.0f) / kDivisionBeats[i];
}

float delayControlToSeconds(float v, bool synced, float tempo) noexcept
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 16383.0f);
    if (synced)
    {
        const int i = std::clamp((int) std::lrint(v) * 17 / 16384, 0, 16);
        // The limits override the beat length at extreme tempi: 2 beats at 30 beats per minute
        // would last 4 s and are held at 1.8 s.
        return std::clamp(kDelayBeats[i] / (clampTempo(tempo) / 60.0f), 0.02f, 1.8f);
    }
    const int16_t* table = delayControlTable();
    int lo = 20, hi = 1500; // the table never increases: find the first entry <= v
    // The search ends on a valid entry because table[1500] is 0 and v is at least 0.
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if ((float) table[mid] <= v)
            hi = mid;
        else
            lo = mid + 1;
    }
    float ms = (float) lo;
    // Recovers the fraction between whole milliseconds. Control 1281.5 lies between 1283 at 999 ms
    // and 1280 at 1000 ms, so the result is 1000 - 1.5 / 3 = 999.5 ms.
    if (lo > 20 && table[lo - 1] > table[lo])
        ms -= (v - (float) table[lo]) / (float) (table[lo - 1] - table[lo]);
    return ms * 0.001f;
}

float delaySecondsToControl(float s) noexcept
{
    const float ms = std::isnan(s) ? 20.0f : std::clamp(s * 1000.0f, 20.0f, 1500.0f);
    const int n = (int) ms;
    const int16_t* table = delayControlTable();
    const float a = table[n];
    const float b = table[std::min(n + 1, 1500)];
    return a + (b - a) * (ms - (float) n);
}

float fxMixFromControl(float v) noexcept
{
    if (!(v >= 0.0f))
        return 0.0f;
    v = std::min(v, 127.0f);
    // The cubic gives 0.375 at control 64 but would end near 0.992 at 127, so the last step is a
    // straight line up to 1.
    if (v <= 126.0f)
    {
        const float u = v / 128.0f;
        return u * u * (2.0f - u);
    }
    return 0.984131f + (v - 126.0f) * 0.015869021f;
}

float velocityToGain(int row, int velocity) noexcept
{
    row = std::clamp(row, 0, 3);
    uint32_t lo = 0, hi = 0;
    std::memcpy(&lo, &kVelocityLimits[row][0], 4);
    std::memcpy(&hi, &kVelocityLimits[row][1], 4);
    // Velocity 127 has its own factor because 127 << 24 stops 1/128 short of full scale; this one
    // lands exactly on the row's upper limit.
    const int64_t b = velocity >= 127 ? (int64_t) 0x7fffffff
                                      : velocity < 0 ? 0 : (int64_t) velocity << 24;
    // Blends the bit patterns of two positive floats, which roughly follow their logarithm, so the
    // gain moves almost evenly in dB. Row 1 at velocity 64 gives about 0.815, where a plain
    // average would give 0.88. The products need 64 bits.
    const uint32_t bits = (uint32_t) ((int64_t) lo + (((int64_t) hi * b) >> 31) - (((int64_t) lo * b) >> 31));
    float g = 0.0f;
    std::memcpy(&g, &bits, 4);
    return g;
}
} // namespace NordSynth
