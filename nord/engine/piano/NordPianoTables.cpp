/*
 * Holds the constant curves that turn velocity, key, preset and release index into gains, times
 * and filter coefficients for the piano voices. Most are stored arrays; the interpolation rows and
 * the release shapes are computed on the first call that needs them and only read afterwards. The
 * scalar accessors clamp their index, or return 0 for a preset outside 16..25, so an out-of-range
 * byte cannot read past a table. The damper scale and offset belong together: they are two halves
 * of one recurrence and must be read with the same index.
 */
#include "nord/engine/piano/NordPianoTables.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
// A higher touch row needs more force for the same index: velocity 64 gives 68, 78 and 88 in rows
// 0, 1 and 2. Row 0 reaches the hardest index, 0, at velocity 116, row 2 only at 127.
constexpr uint8_t kVelocityRows[3][128] = {
    { 200, 200, 183, 180, 178, 175, 173, 170, 168, 166, 163, 162, 159, 156, 154, 153, 151, 148, 146, 144, 142, 140, 138, 137, 134, 132, 131, 129, 127, 125, 124, 121, 119, 118, 116, 115, 113, 111, 109, 107, 105, 104, 102, 100, 99, 97, 95, 94, 92, 91, 89, 87, 86, 84, 83, 81, 80, 78, 76, 75, 74, 72, 70, 69, 68, 66, 65, 63, 62, 60, 59, 58, 56, 55, 53, 52, 50, 49, 48, 46, 45, 44, 42, 41, 39, 38, 37, 36, 34, 33, 32, 30, 29, 28, 27, 25, 24, 23, 21, 20, 19, 18, 16, 15, 14, 13, 11, 10, 9, 8, 7, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 200, 200, 200, 196, 194, 191, 189, 186, 184, 181, 178, 177, 174, 172, 169, 168, 165, 163, 161, 159, 157, 155, 153, 151, 148, 146, 144, 143, 140, 139, 137, 135, 132, 131, 129, 127, 125, 123, 122, 120, 118, 116, 114, 113, 111, 109, 107, 106, 104, 102, 101, 99, 97, 96, 94, 92, 91, 89, 87, 86, 84, 83, 81, 80, 78, 77, 75, 74, 72, 71, 69, 68, 66, 65, 63, 62, 60, 59, 57, 56, 54, 53, 51, 50, 49, 47, 46, 45, 43, 42, 40, 39, 38, 36, 35, 34, 32, 31, 30, 28, 27, 26, 24, 23, 22, 20, 19, 18, 17, 15, 14, 13, 11, 10, 9, 8, 7, 5, 4, 3, 2, 0, 0, 0, 0, 0, 0, 0 },
    { 200, 200, 200, 200, 200, 200, 200, 200, 198, 195, 192, 190, 188, 185, 182, 181, 179, 176, 174, 172, 169, 167, 165, 163, 160, 158, 157, 155, 152, 151, 149, 147, 144, 143, 140, 139, 137, 135, 133, 131, 129, 127, 125, 124, 122, 120, 118, 116, 115, 113, 111, 109, 108, 106, 104, 103, 101, 99, 98, 96, 94, 93, 91, 89, 88, 86, 85, 83, 81, 80, 78, 77, 75, 74, 72, 71, 69, 68, 66, 65, 63, 62, 60, 59, 57, 56, 54, 53, 51, 50, 49, 47, 46, 44, 43, 42, 40, 39, 38, 36, 35, 33, 32, 31, 29, 28, 27, 25, 24, 23, 21, 20, 19, 18, 16, 15, 14, 12, 11, 10, 8, 7, 6, 5, 3, 2, 1, 0 },
};

// Indexed by preset - 16, so the 19 belongs to preset 24.
constexpr uint8_t kBoost[10] = { 8, 7, 6, 5, 3, 2, 1, 0, 19, 0 };
constexpr int kDynComp[4][2] = { { 19, 0 }, { 38, 5 }, { 57, 10 }, { 76, 15 } };
constexpr int8_t kLevelDb[32] = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3,
                                  3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5 };
// Peak of each preset's velocity row (1/256 dB).
constexpr int kVelocityPeaks[10] = { -1536, 0, 1024, 0, 512, 512, 512, 512, 512, 0 };

// Key rows: straight segments through a few (key, value) points per preset;
// only the shapes and peaks of these rows are fixed, the points in between
// are our own choice.
struct KeyPoint
{
    // Keys must rise within a row and start at 0, because voicingKeyRow takes the first segment
    // whose end is at or above the key. Values are in 1/256 dB, so 1536 is 6 dB.
    int key, value;
};
constexpr KeyPoint kKeyRow16[] = { { 0, 1536 }, { 127, 1536 } };
constexpr KeyPoint kKeyRowZero[] = { { 0, 0 }, { 127, 0 } };
constexpr KeyPoint kKeyRow17[] = { { 0, 0 }, { 5, 0 }, { 77, 960 }, { 127, 3 } };
constexpr KeyPoint kKeyRow18[] = { { 0, 0 }, { 45, 0 }, { 112, 639 }, { 127, 480 } };
constexpr KeyPoint kKeyRow20[] = { { 0, 0 }, { 16, 0 }, { 95, 1919 }, { 127, 1500 } };
constexpr KeyPoint kKeyRow21[] = { { 0, 0 }, { 16, 0 }, { 113, 2566 }, { 127, 2300 } };
constexpr KeyPoint kKeyRow22[] = { { 0, 0 }, { 82, 0 }, { 121, 3644 }, { 127, 3644 } };
// Two separate humps: up to 1690 around key 40, back to zero from 50 to 90, then a climb to 4001
// (about 15.6 dB) at key 125.
constexpr KeyPoint kKeyRow23[] = { { 0, 0 }, { 30, 0 }, { 40, 1690 }, { 50, 0 }, { 90, 0 }, { 125, 4001 }, { 127, 4001 } };
constexpr KeyPoint kKeyRow24[] = { { 0, 0 }, { 30, 0 }, { 40, 1400 }, { 50, 0 }, { 90, 0 }, { 123, 3981 }, { 127, 3981 } };

// A non-owning view of one row; the point arrays are static, so the pointer stays valid for the
// whole run.
struct KeyRow
{
    const KeyPoint* points;
    int count;
};
// Deduces the point count from the array, so adding a point to a row cannot leave a stale count
// behind.
template <int N>
constexpr KeyRow row(const KeyPoint (&p)[N])
{
    return { p, N };
}
// Ordered by preset - 16; presets 19 and 25 share the flat zero row.
constexpr KeyRow kKeyRows[10] = { row(kKeyRow16), row(kKeyRow17), row(kKeyRow18), row(kKeyRowZero), row(kKeyRow20),
                                  row(kKeyRow21), row(kKeyRow22), row(kKeyRow23), row(kKeyRow24), row(kKeyRowZero) };

constexpr int32_t kDamperScale[50] = {
    10586947, 10334939, 9949451, 9804376, 9575806, 9404642, 9273692, 9168981, 9048408, 8957223,
    8864945, 8811175, 8742020, 8689986, 8649609, 8612326, 8578702, 8549393, 8527129, 8505594,
    8487551, 8472468, 8459160, 8448370, 8438994, 8430643, 8423736, 8418041, 8413196, 8409018,
    8405581, 8402635, 8400211, 8398156, 8396473, 8395062, 8393883, 8392913, 8392123, 8391469,
    8390930, 8390489, 8390130, 8389838, 8389600, 8389407, 8389252, 8389125, 8389023, 8388941
};
constexpr int32_t kDamperOffset[50] = {
    2210496, 1957095, 1569475, 1423597, 1193764, 1021653, 889979, 784689, 663449, 571760,
    478971, 424904, 355367, 303044, 262444, 224955, 191146, 161674, 139288, 117633,
    99490, 84324, 70942, 60092, 50665, 42268, 35323, 29596, 24724, 20523,
    17067, 14104, 11667, 9601, 7909, 6490, 5304, 4328, 3535, 2877,
    2335, 1891, 1531, 1237, 998, 804, 647, 520, 417, 335
};
// Added to a release index, where 20 steps mean ten times the duration: 28 stretches the release
// about 25 times, 25 about 18 times.
constexpr int kHalfPedalOffsets[3] = { 0, 28, 25 };
// Every tenth entry of the pair curve (Q21); the entries between are linear.
constexpr int32_t kPairCurveTenths[11] = { 0, 220662, 464069, 727644, 1001086, 1265743,
                                           1501607, 1697789, 1856120, 1985880, 2097152 };

// Six-tap windowed sinc (Kaiser, beta 5, over the six taps), each row
// normalised to unity gain and stored as 24-bit values shifted into Q31.
struct InterpolationTable
{
    int32_t rows[256][6] {};

    InterpolationTable() noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        const double i0 = juce::dsp::SpecialFunctions::besselI0(5.0);
        for (int r = 0; r < 256; ++r)
        {
            const double f = r / 256.0;
            double w[6], sum = 0.0;
            for (int j = 0; j < 6; ++j)
            {
                // Distance of tap j from the wanted point, in frames. Fraction 0 falls on tap 2
                // and the fraction grows towards tap 3, so the result lies between the third and
                // fourth of the six history frames.
                const double t = (double) j - 2.0 - f;
                // At t = 0 the quotient would be 0/0; the limit of the sinc there is 1.
                const double sinc = std::abs(t) < 1e-12 ? 1.0 : std::sin(pi * t) / (pi * t);
                const double u = t / 3.0;
                const double window = juce::dsp::SpecialFunctions::besselI0(5.0 * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0;
                w[j] = sinc * window;
                sum += w[j];
            }
            for (int j = 0; j < 6; ++j)
            {
                // Row 0 has a single tap of exactly 1.0, which would be 8388608 and overflow int32
                // once multiplied by 256. The cap makes it 8388607 * 256 = 2147483392.
                const double q23 = std::min(std::nearbyint(w[j] / sum * 8388608.0), 8388607.0);
                rows[r][j] = (int32_t) q23 * 256;
            }
        }
    }
};

struct ReleaseTables
{
    double factors[101] {};
    int64_t timesUs[101] {};

    ReleaseTables() noexcept
    {
        for (int i = 0; i <= 100; ++i)
        {
            // Twenty steps per decade: index 0 is 1 ms, 20 is 10 ms and 100 is 100 s.
            const double ms = std::pow(10.0, i / 20.0);
            // Per-tick factor that brings the gain down to 1/100 (-40 dB) after 22.05 * ms ticks,
            // rounded down to the Q23 grid. Index 20 takes 220.5 ticks, a factor of about 0.9793.
            factors[i] = std::floor(8388608.0 * std::exp(-std::log(100.0) / (22.05 * ms))) / 8388608.0;
            timesUs[i] = 100 * (int64_t) std::nearbyint(10.0 * ms);
        }
    }
};

const ReleaseTables& releaseTables() noexcept
{
    static const ReleaseTables t;
    return t;
}
} // namespace

namespace NordPianoTables
{
// The sections run in series, with a1 and a2 subtracted in the recurrence. Their combined gain at
// DC is 1, so the upsampler has to make up separately for the zeros it inserts.
const float kUpsamplerSections[4][5] = {
    { 0.521251678f, 0.262403071f, 0.521251678f, -0.187464997f, 0.755080521f },
    { 0.655054688f, 0.522658527f, 0.655054688f, -0.0479607992f, 0.39892295f },
    { 0.482295275f, 0.654090047f, 0.482295275f, 0.105421305f, 0.158429876f },
    { 0.218718827f, 0.417222023f, 0.218718827f, 0.207048103f, 0.0290779993f },
};

int velocityIndex(int touch, int velocity) noexcept
{
    return kVelocityRows[std::clamp(touch, 0, 2)][std::clamp(velocity, 0, 127)];
}

int voicingBoost(int preset) noexcept
{
    return preset >= 16 && preset <= 25 ? kBoost[preset - 16] : 0;
}

void dynCompStep(int step, int& scale, int& offset) noexcept
{
    // Steps outside the range take the nearest end; even step 0 yields a non-zero scale, 19.
    step = std::clamp(step, 0, 3);
    scale = kDynComp[step][0];
    offset = kDynComp[step][1];
}

int levelDb(int i) noexcept
{
    return kLevelDb[std::clamp(i, 0, 31)];
}

int voicingVelocityRow(int preset, int velocity) noexcept
{
    if (preset < 16 || preset > 25)
        return 0;
    // Zero up to velocity 39, then linear up to the preset's peak at 81 and above. Preset 18 at
    // velocity 60 gives 1024 * 21 / 42 = 512, or 2 dB.
    const double t = std::clamp((velocity - 39) / 42.0, 0.0, 1.0);
    return (int) std::nearbyint(kVelocityPeaks[preset - 16] * t);
}

int voicingKeyRow(int preset, int key) noexcept
{
    if (preset < 16 || preset > 25)
        return 0;
    key = std::clamp(key, 0, 127);
    const KeyRow& r = kKeyRows[preset - 16];
    for (int i = 1; i < r.count; ++i)
    {
        const KeyPoint a = r.points[i - 1], b = r.points[i];
        // Linear between the two points: preset 17 at key 41 lies halfway from (5, 0) to (77, 960)
        // and gives 480. The max keeps two points on the same key from dividing by zero.
        if (key <= b.key)
            return a.value + (int) std::lround((double) (b.value - a.value) * (key - a.key) / std::max(b.key - a.key, 1));
    }
    return r.points[r.count - 1].value;
}

int voicingKeyScale(int key) noexcept
{
    key = std::clamp(key, 0, 127);
    // Runs from 128 at key 0 to 256 at key 127. The scale jumps from 191 to 193 between keys 63
    // and 64, which is what lets the top key reach exactly twice the bottom one.
    return key < 64 ? key + 128 : key + 129;
}

// The row index is not checked here: callers must keep it within 0..255. The rows live until the
// program ends.
const int32_t (*interpolationTable() noexcept)[6]
{
    static const InterpolationTable t;
    return t.rows;
}

double releaseFactor(int i) noexcept
{
    return releaseTables().factors[std::clamp(i, 0, 100)];
}

int64_t releaseTimeUs(int i) noexcept
{
    return releaseTables().timesUs[std::clamp(i, 0, 100)];
}

double damperScale(int i) noexcept
{
    return kDamperScale[std::clamp(i, 0, 49)] / 8388608.0;
}

double damperOffset(int i) noexcept
{
    return kDamperOffset[std::clamp(i, 0, 49)] / 8388608.0;
}

int halfPedalOffset(int pairMode) noexcept
{
    return kHalfPedalOffsets[std::clamp(pairMode, 0, 2)];
}

double pairCurve(int i) noexcept
{
    i = std::clamp(i, 0, 100);
    // At i = 100 both ends are entry 10, so nothing is read past the array.
    const int a = i / 10, b = std::min(a + 1, 10);
    // For i = 35 this is 727644 + 273442 * 5 / 10 = 864365, about 0.412 after scaling.
    const double v = kPairCurveTenths[a] + (kPairCurveTenths[b] - kPairCurveTenths[a]) * (i - 10 * a) / 10.0;
    return std::floor(v) / 2097152.0;
}

int pedalRampMs(int key) noexcept
{
    key = std::clamp(key, 0, 127);
    if (key <= 71)
        return 500;
    if (key >= 84)
        return 100;
    // Falls by a third of 100 ms per key: key 72 gives 467 and key 83 gives 100, meeting the flat
    // part at 84.
    return (int) std::lround(500.0 - 33.33 * (key - 71));
}
} // namespace NordPianoTables
