/*
 * Places the piano keys on the panel and converts between positions, key indices and MIDI notes.
 * Key edges are first computed on a flat keybed, then drawn toward or away from a vertical centre
 * line by a factor that depends on y. Outlines apply that factor going out, and the hit test
 * removes it coming in, so both must share the same formula. White and black keys are counted
 * separately from the left, each from 0.
 */
#include "nord/ui/canvas/KeybedGeometry.h"

namespace tavreldaw::nord::keybed
{
namespace keybed_detail
{
// Offsets inside one octave from C: the black keys' left white neighbour and
// their shift off that edge (the black keys are not centred on the boundaries),
// and the notes of the white and black keys.
constexpr int blackLeftWhite[5] = { 0, 1, 3, 4, 5 };
constexpr float blackShift[5] = { -2.92f, 4.12f, -4.7f, 0.43f, 5.69f };
constexpr int blackSemitone[5] = { 1, 3, 6, 8, 10 };
constexpr int whiteSemitone[7] = { 0, 2, 4, 5, 7, 9, 11 };

// The three heights whose factors the press shape uses, as measured on the panel.
constexpr float pressFactorTop = 0.9734168f;    // y 372
constexpr float pressFactorMiddle = 0.9934956f; // y 514
constexpr float pressFactorFront = 1.0060802f;  // y 603

float pulled(float x, float factor) noexcept
{
    return (x - perspectiveCentreX) * factor + perspectiveCentreX;
}
} // namespace keybed_detail

using namespace keybed_detail;

// Gives the right edge of white key n, so key n lies between edges n - 1 and n. Below 0 and above
// 50 the fixed ends of the keybed apply; between them a cubic curve gives 117.18 for n = 0.
float whiteKeyEdgeX(int n) noexcept
{
    if (n < 0)
        return 75.0f;
    if (n > 50)
        return 2099.0f;
    const float i = (float) n;
    return 0.00069f * i * i * i - 0.04656f * i * i + 39.47275f * i + 117.1782f;
}

float blackKeyCentreX(int j) noexcept
{
    // The lowest black key comes before the first full octave and so has its own position.
    if (j <= 0)
        return 119.5082f;
    const int k = (j - 1) % 5;
    const int o = (j - 1) / 5;
    // The 2 skips the two white keys below the first C. For j = 1 this is edge 2, 195.94, less
    // 2.92, which gives 193.02.
    return whiteKeyEdgeX(7 * o + blackLeftWhite[k] + 2) + blackShift[k];
}

int whiteKeyNote(int i) noexcept
{
    if (i < 0 || i >= whiteKeyCount)
        return -1;
    if (i == 0)
        return 21;
    if (i == 1)
        return 23;
    // From index 2 on, each run of seven white keys is an octave starting at C: index 8 gives 24 +
    // 11 = 35 and index 9 gives 36.
    return 24 + 12 * ((i - 2) / 7) + whiteSemitone[(i - 2) % 7];
}

int blackKeyNote(int j) noexcept
{
    if (j < 0 || j >= blackKeyCount)
        return -1;
    if (j == 0)
        return 22;
    // Five black keys to the octave: j = 6 gives 24 + 12 + 1 = 37.
    return 24 + 12 * ((j - 1) / 5) + blackSemitone[(j - 1) % 5];
}

KeyOfNote keyOfNote(int note) noexcept
{
    // Built once on first use by inverting the two note functions. Notes without a key hold the
    // same default value that out-of-range notes return.
    static const std::array<KeyOfNote, 128> byNote = [] {
        std::array<KeyOfNote, 128> m {};
        for (int i = 0; i < whiteKeyCount; ++i)
            m[(size_t) whiteKeyNote(i)] = { false, i };
        for (int j = 0; j < blackKeyCount; ++j)
            m[(size_t) blackKeyNote(j)] = { true, j };
        return m;
    }();
    if (note < 0 || note > 127)
        return {};
    return byNote[(size_t) note];
}

float perspectiveFactor(float y) noexcept
{
    // The factor is 1 at y 560, smaller above it and larger below.
    return (y - 560.0f) * 1.414e-4f + 1.0f;
}

juce::Point<float> perspective(float x, float y) noexcept
{
    return { pulled(x, perspectiveFactor(y)), y };
}

// The factor is linear in y, so the slanted sides stay straight and four corners are enough.
juce::Path whiteKeyOutline(int i, float gap, float yTop, float yBottom)
{
    const float left = whiteKeyEdgeX(i - 1) + gap;
    const float right = whiteKeyEdgeX(i) - gap;
    juce::Path p;
    p.startNewSubPath(perspective(left, yTop));
    p.lineTo(perspective(right, yTop));
    p.lineTo(perspective(right, yBottom));
    p.lineTo(perspective(left, yBottom));
    p.closeSubPath();
    return p;
}

// Builds the visible shape of a white key, narrowed above y 514 where a black neighbour covers it.
// For note 24 with no gap, the upper right edge is 193.02 - 11 = 182.02 instead of 195.94. A side
// without a black neighbour keeps its full width.
juce::Path whiteKeyPressShape(int i, float gap)
{
    const float fullLeft = whiteKeyEdgeX(i - 1) + gap;
    const float fullRight = whiteKeyEdgeX(i) - gap;
    float narrowLeft = fullLeft, narrowRight = fullRight;
    const int note = whiteKeyNote(i);
    if (note >= 0)
    {
        if (const auto below = keyOfNote(note - 1); below.black)
            narrowLeft = blackKeyCentreX(below.index) + 11.0f + gap;
        if (const auto above = keyOfNote(note + 1); above.black)
            narrowRight = blackKeyCentreX(above.index) - 11.0f - gap;
    }
    juce::Path p;
    p.startNewSubPath(pulled(narrowLeft, pressFactorTop), 372.0f);
    p.lineTo(pulled(narrowRight, pressFactorTop), 372.0f);
    p.lineTo(pulled(narrowRight, pressFactorMiddle), 514.0f);
    p.lineTo(pulled(fullRight, pressFactorMiddle), 514.0f);
    p.lineTo(pulled(fullRight, pressFactorFront), 603.0f);
    p.lineTo(pulled(fullLeft, pressFactorFront), 603.0f);
    p.lineTo(pulled(fullLeft, pressFactorMiddle), 514.0f);
    p.lineTo(pulled(narrowLeft, pressFactorMiddle), 514.0f);
    p.closeSubPath();
    return p;
}

int noteAt(juce::Point<float> p) noexcept
{
    if (p.y < 372.0f || p.y > 603.0f)
        return -1;
    const float f = perspectiveFactor(p.y);
    // Black keys are tried first because they lie over the white ones; in their height range a
    // white key is found only where no black key covers it.
    if (p.y >= 376.0f && p.y <= 514.0f)
        for (int j = 0; j < blackKeyCount; ++j)
        {
            const float c = blackKeyCentreX(j);
            if (p.x >= pulled(c - 11.0f, f) && p.x <= pulled(c + 11.0f, f))
                return blackKeyNote(j);
        }
    // Undo the perspective, then find the white key whose edges hold x.
    const float x = (p.x - perspectiveCentreX) / f + perspectiveCentreX;
    if (x < whiteKeyEdgeX(-1) || x >= whiteKeyEdgeX(whiteKeyCount - 1))
        return -1;
    // The first right edge beyond x decides, so a point exactly on an edge belongs to the key on
    // its right. At y 560, x 150 lies between 117.18 and 156.60, which is key 1, note 23.
    for (int i = 0; i < whiteKeyCount; ++i)
        if (x < whiteKeyEdgeX(i))
            return whiteKeyNote(i);
    return -1;
}

float splitPointX(int k) noexcept
{
    const int edge = splitPointWhiteKeys[(size_t) juce::jlimit(0, 10, k)];
    // Uses the factor for y 372, so the point lines up with the key edge at the back of the
    // keybed.
    return pulled(whiteKeyEdgeX(edge), pressFactorTop);
}
} // namespace tavreldaw::nord::keybed
