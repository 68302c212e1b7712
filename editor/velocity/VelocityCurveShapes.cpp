/*
 * Supplies the ready-made velocity responses and turns a velocity table into a drawable path.
 * Fixed curves are passed on to the engine, while drawn presets come from a local table of points.
 * For drawing, buildCurvePath asks smoothedCurvePoint for 127 positions and joins them with soft
 * segments.
 */
#include "editor/velocity/VelocityCurveShapes.h"

int velocityPowerCurve(int velocity, int type)
{
    // The engine takes the type first. Both arguments are ints, so a swap would compile unnoticed.
    return tavrel::engine::velocity::applyFixedCurve(type, velocity);
}

VelocityPoints customCurvePreset(int preset)
{
    // Pairs are touch then output, with touch rising strictly from 1 to 127 in each row.
    static const std::initializer_list<std::pair<int, int>> presets[] = {
        { { 1, 1 }, { 10, 26 }, { 26, 52 }, { 96, 70 }, { 112, 104 }, { 122, 124 }, { 127, 127 } },
        { { 1, 12 }, { 13, 25 }, { 102, 36 }, { 118, 76 }, { 127, 127 } },
        { { 1, 1 }, { 7, 8 }, { 32, 9 }, { 64, 28 }, { 96, 70 }, { 118, 123 }, { 127, 127 } },
        { { 1, 1 }, { 9, 10 }, { 48, 11 }, { 76, 32 }, { 102, 74 }, { 118, 123 }, { 127, 127 } },
        { { 1, 1 }, { 7, 25 }, { 38, 33 }, { 76, 48 }, { 108, 74 }, { 119, 96 }, { 124, 124 }, { 127, 127 } },
    };
    if (preset < 0 || preset >= (int) std::size(presets))
        return tavrel::engine::velocity::defaultPoints();
    VelocityPoints p;
    for (auto [x, y] : presets[preset])
        p.add(x, y);
    return p;
}

juce::Point<float> smoothedCurvePoint(const VelocityTable& table, juce::Rectangle<float> area, int v)
{
    v = juce::jlimit(1, 127, v);
    // The window shrinks equally on both sides near the ends: v = 3 averages 1..5, v = 64 averages
    // 60..68, and v = 1 or 127 stands alone. The end points thus stay exact and no index leaves
    // 1..127.
    const int r = juce::jmin(4, v - 1, 127 - v);
    float sum = 0.0f;
    for (int k = v - r; k <= v + r; ++k)
        sum += (float) table[(size_t) k];
    const float mean = sum / (float) (2 * r + 1);
    return { area.getX() + (float) (v - 1) / 126.0f * area.getWidth(),
             area.getY() + area.getHeight() - (mean - 1.0f) / 126.0f * area.getHeight() };
}

juce::Path buildCurvePath(const VelocityTable& table, juce::Rectangle<float> area)
{
    // Indexed by velocity, so slot 0 stays unused.
    std::array<juce::Point<float>, 128> p;
    for (int v = 1; v <= 127; ++v)
        p[(size_t) v] = smoothedCurvePoint(table, area, v);
    juce::Path path;
    path.preallocateSpace(5 * 128 + 16);
    path.startNewSubPath(p[1]);
    // Table points serve as control points and the segments meet at the midpoints between them,
    // which rounds the corners. The closing line then reaches the exact end point.
    for (int v = 2; v <= 126; ++v)
    {
        const auto prev = p[(size_t) v - 1];
        path.quadraticTo(prev, (prev + p[(size_t) v]) * 0.5f);
    }
    path.lineTo(p[127]);
    return path;
}
