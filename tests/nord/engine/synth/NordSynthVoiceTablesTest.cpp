/*
 * Checks the designed number tables of the synth and the logic that picks sample layers for a
 * note. The table tests compare chosen rows with fixed values, then walk neighbouring entries to
 * check that the curve between them rises as intended. The chooser tests fill a
 * NordSynthLayerTable by hand and pass in a memory byte, which chooseSampleLayers updates on each
 * call to keep its place in a cycle. That byte therefore has to be reset whenever a test wants to
 * start a new cycle.
 */
#include "nord/engine/synth/NordSynthLayerChooser.h"
#include "nord/engine/synth/detail/NordSynthDesignedTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Independent decoding of a tone gain code: sign, 4-bit exponent, 11-bit mantissa.
double decodeToneCode(uint16_t code)
{
    // The sign bit is masked off, so 0x0000 and 0x8000 both decode to 0. Without this test they
    // would come out as 2^-7 and -2^-7, because of the implied leading 1.
    if ((code & 0x7FFF) == 0)
        return 0.0;
    // The exponent is stored with 7 added. 0x3800 has exponent 7 and mantissa 0, which gives 1.0;
    // 0x3C00 adds 1024 / 2048 and gives 1.5.
    const double v = std::ldexp(1.0 + (code & 0x7FF) / 2048.0, ((code >> 11) & 15) - 7);
    return (code & 0x8000) ? -v : v;
}

const float* toneRow(int type, int point)
{
    // The table is flat: all points of type 0, then type 1, then type 2, with four floats y0 to y3
    // per point. With N points per type, type 1 point 2 starts at (N + 2) x 4.
    return &kNordSynthToneCurveValues[(type * kNordSynthToneCurvePoints + point) * 4];
}

const uint16_t* toneCodes(int type, int point)
{
    // Same order as the float rows but with two codes per point, so the factor is 2.
    return &kNordSynthToneCurveCodes[(type * kNordSynthToneCurvePoints + point) * 2];
}
} // namespace

TEST(NordSynthVoiceTables, LfoDepthKeepsItsVoicedRowsAndGrowsSteadily)
{
    const std::pair<int, float> rows[] { { 0, 0.0f },   { 4, 0.00845f }, { 8, 0.0478f }, { 16, 0.27042f },
                                         { 20, 0.5f },  { 27, 1.0f },    { 36, 2.0f },   { 47, 4.0f },
                                         { 55, 6.0f },  { 62, 8.0f },    { 73, 12.0f },  { 82, 16.0f },
                                         { 96, 24.0f }, { 109, 33.0f },  { 127, 48.0f } };
    for (const auto& [i, v] : rows)
        EXPECT_FLOAT_EQ(kNordSynthLfoDepth[i], v) << i;
    for (int i = 1; i < kNordSynthLfoDepthSize; ++i)
        EXPECT_GT(kNordSynthLfoDepth[i], kNordSynthLfoDepth[i - 1]) << i;
    // Twelve steps of 0.25 lead from 4.0 at entry 47 to 7.0 at entry 59, passing the fixed 6.0 at
    // 55.
    for (int i = 48; i <= 59; ++i)
        EXPECT_NEAR(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1], 0.25f, 1e-5f) << i;
    // Nine steps of a third go on from 7.0 to 10.0 at entry 68, passing the fixed 8.0 at 62.
    for (int i = 60; i <= 68; ++i)
        EXPECT_NEAR(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1], 1.0f / 3.0f, 1e-5f) << i;
    // The wide tolerance is needed because the fixed rows do not lie on an exact 0.5 slope: from
    // 12.0 at entry 73 to 16.0 at 82 the average step is 4 / 9 = 0.444.
    for (int i = 74; i <= 88; ++i)
        EXPECT_NEAR(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1], 0.5f, 0.06f) << i;
    for (int i = 89; i <= 127; ++i)
    {
        EXPECT_GE(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1], 0.5f) << i;
        EXPECT_LE(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1], 1.0f) << i;
    }
    // Slow growth below 20: each step's rise grows.
    for (int i = 2; i <= 16; ++i)
        EXPECT_GE(kNordSynthLfoDepth[i] - kNordSynthLfoDepth[i - 1],
                  0.5f * (kNordSynthLfoDepth[i - 1] - kNordSynthLfoDepth[i - 2]))
            << i;
}

TEST(NordSynthVoiceTables, ModulationDepthKeepsItsVoicedRowsAndRises)
{
    const std::pair<int, float> rows[] { { 0, 0.0f },     { 8, 0.001f },    { 20, 0.01042f }, { 36, 0.04167f },
                                         { 42, 0.0625f }, { 47, 0.08333f }, { 55, 0.125f },   { 60, 0.15278f } };
    for (const auto& [i, v] : rows)
        EXPECT_FLOAT_EQ(kNordSynthModDepth[i], v) << i;
    // Strictly greater, so two equal neighbours fail as well as a drop.
    for (int i = 1; i < kNordSynthModDepthSize; ++i)
        EXPECT_GT(kNordSynthModDepth[i], kNordSynthModDepth[i - 1]) << i;
    EXPECT_NEAR(kNordSynthModDepth[60] * 48.0f, 7.33f, 0.01f); // about 7.3 semitones at full amount
}

TEST(NordSynthVoiceTables, ToneCurveKeepsItsGivenRowsAndRunsSmoothly)
{
    struct Row
    {
        int type, point;
        float v[6];
    };
    // The first four numbers of each row are y0 to y3; the last two are the gains that the point's
    // two codes must decode to.
    const Row rows[] {
        { 0, 0, { 0.0094f, 0.00927f, -0.68614f, -3.76704f, 3.75879f, 0.67822f } },
        { 0, 83, { 0.10095f, 0.08813f, -0.67706f, -3.2895f, 3.28125f, 0.66846f } },
        { 0, 167, { 0.90371f, 0.51351f, -0.59144f, -1.65468f, 1.60352f, 0.50171f } },
        { 1, 0, { 0.0094f, 0.00933f, -0.34365f, -1.94399f, 1.94922f, 0.34924f } },
        { 1, 167, { 0.99265f, 0.654f, -0.3281f, -1.0815f, 1.05225f, 0.28406f } },
        { 2, 0, { 0.0094f, 0.00937f, -0.17196f, -1.00887f, 1.01855f, 0.18182f } },
        { 2, 167, { 1.04034f, 0.78733f, -0.17311f, -0.67369f, 0.65991f, 0.15509f } },
    };
    for (const auto& r : rows)
    {
        const float* y = toneRow(r.type, r.point);
        // The tolerance is relative to the size of the value. It needs std::abs because y2 and y3
        // are negative, and a negative tolerance could not be met.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(y[c], r.v[c], std::abs(r.v[c]) * 1e-5f) << r.type << "/" << r.point << " y" << c;
        for (int c = 0; c < 2; ++c) // the codes hold 11 mantissa bits
            EXPECT_NEAR(decodeToneCode(toneCodes(r.type, r.point)[c]), r.v[4 + c], r.v[4 + c] / 2048.0)
                << r.type << "/" << r.point;
    }
    const float damping[3] { -0.69f, -0.34f, -0.17f };
    for (int type = 0; type < 3; ++type)
        for (int p = 1; p < kNordSynthToneCurvePoints; ++p)
        {
            const float* a = toneRow(type, p - 1);
            const float* b = toneRow(type, p);
            EXPECT_GT(b[0], a[0]); // frequency coefficient rises with the point's frequency
            EXPECT_GT(b[1], a[1]);
            EXPECT_LE(b[1], b[0]);                  // y1 stays below y0 toward 8000 Hz
            EXPECT_GT(b[3], a[3]);                  // y3 falls in magnitude
            EXPECT_NEAR(b[2], damping[type], 0.1f); // y2 nearly constant per type
            // Low points: close to 2 sin(pi f / 43402.34375).
            if (p < 20)
            {
                // The points are spaced by equal ratios from 65 Hz at point 0 to 8000 Hz at point
                // 167, about 2.9 percent apart. The check below thus covers roughly 67 Hz to 112
                // Hz, at point 19.
                const double f = 65.0 * std::pow(8000.0 / 65.0, p / 167.0);
                EXPECT_NEAR(b[0], 2.0 * std::sin(M_PI * f / 43402.34375), 0.01 * b[0]) << type << "/" << p;
            }
        }
}

TEST(NordSynthLayerChooser, PlainBanksAndRoundRobinsFollowTheirCycles)
{
    NordSynthLayerTable t;
    // Passed by reference: the caller keeps the cycle position between strikes and the chooser
    // moves it on.
    uint8_t memory = 0;
    auto c = NordSynth::chooseSampleLayers(t, 60, 0, 0, memory);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.layer[0], 0);
    EXPECT_FLOAT_EQ(c.firstGain[0], 1.3f);
    EXPECT_FLOAT_EQ(c.secondGain[0], 1.3f);
    EXPECT_FLOAT_EQ(c.detune[0], 0.0f);

    // Unison 3 on a plain bank at note 20: two voices of layer 0, +-3.90625 cents.
    memory = 0;
    c = NordSynth::chooseSampleLayers(t, 20, 3, 0, memory);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.layer[0], 0);
    EXPECT_EQ(c.layer[1], 0);
    // The squares are 0.13 and 0.87 and add up to 1, so the pair keeps constant power. The second
    // voice has the larger value as its first gain, mirroring the first voice.
    EXPECT_FLOAT_EQ(c.firstGain[0], 0.360555f);
    EXPECT_FLOAT_EQ(c.secondGain[0], 0.932738f);
    EXPECT_FLOAT_EQ(c.firstGain[1], 0.932738f);
    EXPECT_FLOAT_EQ(c.detune[0], 3.90625f);
    EXPECT_FLOAT_EQ(c.detune[1], -3.90625f);

    // Per-note typing, alternate class 1, repeated strike: a cycle of 3 (positions 1, 2, 1, 2).
    t.layered = 1;
    t.highestLayeredNote = 127;
    t.perNoteTyping = 1;
    t.alternateClass[60] = 1;
    memory = 0;
    std::vector<int> layers;
    // The memory byte runs 1, 2, 1, 2: repeated strikes wrap to position 1, not 0. Positions 1 and
    // 2 give layers 0 and 1.
    for (int i = 0; i < 4; ++i)
        layers.push_back(NordSynth::chooseSampleLayers(t, 60, 0, 3, memory).layer[0]);
    EXPECT_EQ(layers, (std::vector<int> { 0, 1, 0, 1 })); // sets 2 and 3
    // Alternate class 2: a cycle of 38 plays 1..37 and then 1 again.
    t.alternateClass[60] = 2;
    memory = 0;
    // Of the 38 positions 0 to 37, repeated strikes skip 0, so 37 calls reach the end and the next
    // returns to 1.
    for (int i = 1; i <= 37; ++i)
    {
        NordSynth::chooseSampleLayers(t, 60, 0, 2, memory);
        EXPECT_EQ(memory, i);
    }
    NordSynth::chooseSampleLayers(t, 60, 0, 2, memory);
    EXPECT_EQ(memory, 1);
}

TEST(NordSynthLayerChooser, HostileClassBytesAreClampedBeforeTheyIndexATable)
{
    NordSynthLayerTable t;
    t.layered = 1;
    t.highestLayeredNote = 255;
    // Three different gains in row 2 make it visible if the oversized class byte led to another
    // row or column.
    t.unisonGains[2][0] = 0.5f;
    t.unisonGains[2][1] = 0.7f;
    t.unisonGains[2][2] = 0.9f;
    // Copied after the shared settings and before the class bytes, so the two tables differ just
    // in those bytes: 200 against 2 here, and 255 against 3 in the loop.
    NordSynthLayerTable top = t;
    t.layerClass[60] = 200;
    top.layerClass[60] = 2;
    for (const int unison : { 0, 1, 3 })
        for (const uint8_t typing : { 0, 1 })
        {
            t.perNoteTyping = top.perNoteTyping = typing;
            t.alternateClass[60] = 255;
            top.alternateClass[60] = 3;
            // Each table has its own memory starting at 0; a shared byte would put the second call
            // one strike further on.
            uint8_t m1 = 0, m2 = 0;
            const auto a = NordSynth::chooseSampleLayers(t, 60, unison, 3, m1);
            const auto b = NordSynth::chooseSampleLayers(top, 60, unison, 3, m2);
            EXPECT_EQ(a.count, b.count) << unison << "/" << (int) typing;
            for (int i = 0; i < a.count; ++i)
            {
                EXPECT_EQ(a.layer[i], b.layer[i]);
                EXPECT_FLOAT_EQ(a.firstGain[i], b.firstGain[i]);
            }
            EXPECT_EQ(m1, m2);
        }
    // Out-of-range note, unison and repetition class act as their nearest valid values.
    uint8_t m1 = 0, m2 = 0;
    // Note 300 acts as 127, unison 9 as 3 and repetition class 7 as 3.
    const auto a = NordSynth::chooseSampleLayers(top, 300, 9, 7, m1);
    const auto b = NordSynth::chooseSampleLayers(top, 127, 3, 3, m2);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(m1, m2);
    // A memory byte beyond its cycle restarts the cycle.
    uint8_t big = 250;
    NordSynth::chooseSampleLayers(top, 60, 0, 0, big);
    EXPECT_EQ(big, 0);
}

TEST(NordSynthLayerChooser, AlternativeNotesAreReadByLayerOneOrTwoOnly)
{
    NordSynthLayerTable t;
    t.alternateNote[60][0] = 62;
    t.alternateNote[60][1] = 200;
    // Layer 1 reads the first stored byte and layer 2 the second, so the layer number is one more
    // than the index.
    EXPECT_EQ(NordSynth::alternativeNote(t, 60, 1), 62);
    EXPECT_EQ(NordSynth::alternativeNote(t, 60, 2), 127); // stored 128 and above: the top key
    // Any other layer gives back the played key. Using -1 or 1000 as an index would read outside
    // the key's two entries.
    for (const int layer : { 0, 3, -1, 1000 })
        EXPECT_EQ(NordSynth::alternativeNote(t, 60, layer), 60) << layer;
    // The key is limited to 0 to 127 before the lookup, so 128 reads the row of 127 and -4 the row
    // of 0. Neither row was filled in here, and the result is the limited key itself.
    EXPECT_EQ(NordSynth::alternativeNote(t, 128, 1), 127);
    EXPECT_EQ(NordSynth::alternativeNote(t, -4, 1), 0);
}
