/*
 * Turns a layer's split points, fades and zone choice into the keys it covers and its loudness at
 * each key. The points that are on pick a table row and the zone choice picks a column; the entry
 * found there is a mask of zones from which both the key range and the gain are worked out. The
 * packed word carries the settings and the choice in its low 26 bits. Nothing is kept between
 * calls.
 */
#include "nord/engine/layer/NordSplitZones.h"

#include <algorithm>
#include <cmath>

namespace
{
// Zone masks (bit z: the layer plays in zone z) by which points are on
// (point1 + 2 point2 + 4 point3) and zone choice.
constexpr uint8_t kZoneTable[8][11] = {
    { 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15 },
    { 1, 1, 1, 1, 1, 15, 14, 14, 14, 14, 14 },
    { 3, 3, 3, 3, 3, 15, 12, 12, 12, 12, 12 },
    { 1, 2, 3, 3, 3, 15, 14, 14, 14, 2, 12 },
    { 7, 7, 7, 7, 7, 15, 8, 8, 8, 8, 8 },
    { 1, 6, 7, 7, 7, 15, 14, 6, 14, 6, 8 },
    { 3, 4, 7, 7, 7, 15, 12, 12, 12, 4, 8 },
    { 1, 2, 3, 6, 7, 15, 14, 6, 12, 4, 8 },
};

// Points 1 and 3 on, with point 2 off, give row 1 + 4 = 5.
int rowOf(const NordSplitSettings& s) noexcept
{
    return (s.point1On ? 1 : 0) + (s.point2On ? 2 : 0) + (s.point3On ? 4 : 0);
}
} // namespace

// Two positions make an octave, with the odd one five semitones above the even one: position 3
// gives 36 + 12 + 5 = 53, and the ends 0 and 10 give 36 and 96.
int splitPointToNote(int32_t p) noexcept
{
    p = std::clamp(p, 0, 10);
    return 36 + 12 * (p / 2) + 5 * (p % 2);
}

int splitFadeToSemitones(int32_t code) noexcept
{
    return code < 1 ? 0 : code == 1 ? 6 : 12;
}

int lookupSplitTable(int32_t row, int32_t choice) noexcept
{
    return kZoneTable[std::clamp(row, 0, 7)][std::clamp(choice, 0, 10)];
}

// Values are clamped before they are shifted, so a negative or oversized one cannot spill into its
// neighbour's bits. A point up to 15 survives packing, and splitPointToNote later reads anything
// above 10 as 10.
uint32_t packSplitWord(const NordSplitSettings& s, int32_t choice) noexcept
{
    auto bit = [](uint8_t b) { return b != 0 ? 1u : 0u; };
    auto field = [](int32_t v, int32_t hi) { return (uint32_t) std::clamp(v, 0, hi); };
    return bit(s.enabled) | bit(s.point1On) << 1 | bit(s.point2On) << 2 | bit(s.point3On) << 3
         | field(s.point1, 15) << 4 | field(s.point2, 15) << 8 | field(s.point3, 15) << 12
         | field(s.fade1, 3) << 16 | field(s.fade2, 3) << 18 | field(s.fade3, 3) << 20
         | field(choice, 10) << 22;
}

NordSplitSettings unpackSplitWord(uint32_t w, int32_t& choice) noexcept
{
    NordSplitSettings s;
    s.enabled = w & 1u;
    s.point1On = (w >> 1) & 1u;
    s.point2On = (w >> 2) & 1u;
    s.point3On = (w >> 3) & 1u;
    s.point1 = (int32_t) ((w >> 4) & 15u);
    s.point2 = (int32_t) ((w >> 8) & 15u);
    s.point3 = (int32_t) ((w >> 12) & 15u);
    s.fade1 = (int32_t) ((w >> 16) & 3u);
    s.fade2 = (int32_t) ((w >> 18) & 3u);
    s.fade3 = (int32_t) ((w >> 20) & 3u);
    choice = (int32_t) ((w >> 22) & 15u);
    return s;
}

std::pair<int, int> computeSplitRange(const NordSplitSettings& s, int32_t choice) noexcept
{
    const int row = rowOf(s);
    if (s.enabled == 0 || row == 0)
        return { 0, 127 };
    const int mask = lookupSplitTable(row, choice);
    if (mask == 0)
        return { 0, -1 };
    if (mask == 15)
        return { 0, 127 };

    const bool on1 = s.point1On != 0, on2 = s.point2On != 0, on3 = s.point3On != 0;
    const int k1 = splitPointToNote(s.point1), k2 = splitPointToNote(s.point2), k3 = splitPointToNote(s.point3);
    const int h1 = on1 ? splitFadeToSemitones(s.fade1) / 2 : 0;
    const int h2 = on2 ? splitFadeToSemitones(s.fade2) / 2 : 0;
    const int h3 = on3 ? splitFadeToSemitones(s.fade3) / 2 : 0;
    // Boundaries use all stored positions, whether their points are on or not.
    const int b1 = k1, b2 = std::max(k1, k2), b3 = std::max(b2, k3);

    // A point that is off takes the edge of its neighbour, so the zones on both sides of it merge.
    // With only point 2 on at note 60 (points 1 and 2 at 48 and 60), lower becomes 0, 0, 60, 60
    // and upper 59, 59, 127, 127. The upper edges are filled from zone 2 downwards because each
    // may copy the one above.
    int lower[4], upper[4];
    lower[0] = 0;
    lower[1] = on1 ? b1 : 0;
    lower[2] = on2 ? b2 : lower[1];
    lower[3] = on3 ? b3 : lower[2];
    upper[2] = on3 ? b3 - 1 : 127;
    upper[1] = on2 ? b2 - 1 : upper[2];
    upper[0] = on1 ? b1 - 1 : upper[1];
    upper[3] = 127;

    // Half of each fade reaches past its point on either side, so neighbouring zones overlap
    // there: a 6 semitone fade at 48 lets zone 0 run up to 50 and zone 1 start at 45.
    upper[0] += h1;
    lower[1] -= h1;
    upper[1] += h2;
    lower[2] -= h2;
    upper[2] += h3;
    lower[3] -= h3;

    // Starts inside out so that the first chosen zone sets both ends.
    int low = 127, high = 0;
    for (int z = 0; z < 4; ++z)
    {
        if ((mask & (1 << z)) == 0)
            continue;
        low = std::min(low, z == 0 ? 0 : std::clamp(lower[z], 0, 127));
        high = std::max(high, z == 3 ? 127 : std::clamp(upper[z], 0, 127));
    }
    return { low, high };
}

float splitZoneGain(const NordSplitSettings& s, int32_t choice, int32_t key) noexcept
{
    const int row = rowOf(s);
    if (s.enabled == 0 || row == 0)
        return 1.0f;
    const int mask = lookupSplitTable(row, choice);
    if (mask == 15)
        return 1.0f;
    if (mask == 0)
        return 0.0f;

    struct Boundary
    {
        int note, half, zoneAbove;
    };
    Boundary list[3];
    int m = 0, running = 0;
    const uint8_t ons[3] = { s.point1On, s.point2On, s.point3On };
    const int32_t points[3] = { s.point1, s.point2, s.point3 };
    const int32_t fades[3] = { s.fade1, s.fade2, s.fade3 };
    for (int i = 0; i < 3; ++i)
    {
        if (ons[i] == 0)
            continue;
        // Keeps the boundaries in rising order: a later point stored below an earlier one is
        // lifted to it, so 72 followed by 60 becomes 72 and 72.
        running = std::max(running, splitPointToNote(points[i]));
        list[m++] = { running, splitFadeToSemitones(fades[i]) / 2, i + 1 };
    }

    double c2[3], s2[3]; // squared cos and sin of each boundary's crossfade angle
    for (int i = 0; i < m; ++i)
    {
        double t;
        // For a point at 48 with a half width of 3, key 45 gives 0, key 48 gives 0.5 and key 51
        // gives 1. Without a fade the point's own key already belongs to the zone above.
        if (list[i].half > 0)
            t = std::clamp(((double) key - (list[i].note - list[i].half)) / (2.0 * list[i].half), 0.0, 1.0);
        else
            t = key < list[i].note ? 0.0 : 1.0;
        const double a = t * 3.14159265358979323846 / 2.0;
        c2[i] = std::cos(a) * std::cos(a);
        s2[i] = std::sin(a) * std::sin(a);
    }

    // Zone 0 lies below every boundary; the zone above boundary i also lies
    // below every later boundary.
    double sum = 0.0;
    if (mask & 1)
    {
        double w = 1.0;
        for (int i = 0; i < m; ++i)
            w *= c2[i];
        sum += w;
    }
    for (int i = 0; i < m; ++i)
    {
        if ((mask & (1 << list[i].zoneAbove)) == 0)
            continue;
        double w = s2[i];
        for (int j = i + 1; j < m; ++j)
            w *= c2[j];
        sum += w;
    }
    // The weights are powers, and those of all zones together add up to 1, so the root gives the
    // amplitude. A layer in just one of two zones gets about 0.707 in the middle of the fade.
    return (float) std::sqrt(std::clamp(sum, 0.0, 1.0));
}
