/*
 * Turns a few drawn points into a 128-entry velocity lookup and back to text, and also holds the
 * fixed response curves and the preset list. Text goes through parse to normalize, and install
 * passes the normalized points to toTable, then stores points and table together in a
 * DrawnVelocityCurve. The table code relies on what normalize guarantees: at least two points,
 * strictly rising inputs, first input 1 and last input 127.
 */
#include "engine/VelocityCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Starts as the identity, so lookup returns the velocity unchanged before any install; the stored
// points are still empty then.
DrawnVelocityCurve::DrawnVelocityCurve() noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].store((uint8_t) i);
}

// Checks nothing: the caller must pass normalized points and the table made from them.
void DrawnVelocityCurve::install(const VelocityCurvePoints& normalizedPoints, const VelocityTable& table) noexcept
{
    curve = normalizedPoints;
    // Relaxed order is enough for single entries, but a lookup during this loop may meet new
    // values at low velocities and old ones higher up.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].store(table[i], std::memory_order_relaxed);
}

namespace tavrel::engine::velocity
{
VelocityCurvePoints defaultPoints() noexcept
{
    VelocityCurvePoints p;
    p.add(1, 1);
    p.add(127, 127);
    return p;
}

VelocityCurvePoints normalize(VelocityCurvePoints p) noexcept
{
    // The count is a public field, so it is clamped before it is used as an index.
    const int n = juce::jlimit(0, VelocityCurvePoints::maxPoints, (int) p.count);
    std::array<std::array<int32_t, 2>, VelocityCurvePoints::maxPoints> pts {};
    for (int i = 0; i < n; ++i)
        pts[(size_t) i] = { juce::jlimit(1, 127, (int) p.points[(size_t) i][0]),
                            juce::jlimit(1, 127, (int) p.points[(size_t) i][1]) };
    // The sort is stable so that, among points with the same input, the one given first survives
    // the loop below: 64:30,64:90 keeps 64:30.
    std::stable_sort(pts.begin(), pts.begin() + n, [](const auto& a, const auto& b) { return a[0] < b[0]; });

    VelocityCurvePoints out;
    for (int i = 0; i < n; ++i)
        if (out.count == 0 || out.points[(size_t) out.count - 1][0] != pts[(size_t) i][0])
            out.add(pts[(size_t) i][0], pts[(size_t) i][1]);

    // One distinct input cannot form a segment, so empty or single-point sets become the straight
    // line.
    if (out.count < 2)
        return defaultPoints();
    // Stretching the ends makes the curve cover every velocity: 20:30,100:90 becomes 1:30,127:90.
    // The outputs stay, and the inputs still rise strictly.
    out.points[0][0] = 1;
    out.points[(size_t) out.count - 1][0] = 127;
    return out;
}

namespace
{
// Reads an optional white space, an optional sign and at least one digit.
bool readInt(const juce::juce_wchar*& s, const juce::juce_wchar* end, int64_t& value)
{
    while (s < end && juce::CharacterFunctions::isWhitespace(*s))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = (*s++ == '-');
    const auto* start = s;
    int64_t v = 0;
    while (s < end && *s >= '0' && *s <= '9')
    {
        // Saturates instead of overflowing, while still consuming all the digits of an overlong
        // number.
        v = std::min<int64_t>(v * 10 + (*s - '0'), 1000000000);
        ++s;
    }
    if (s == start)
        return false;
    value = negative ? -v : v;
    return true;
}
} // namespace

VelocityCurvePoints parse(const juce::String& text)
{
    // Read up to the cap only: a damaged stored text may be of any length.
    const juce::Array<juce::juce_wchar> chars = [&] {
        juce::Array<juce::juce_wchar> a;
        auto t = text.getCharPointer();
        for (int i = 0; i < VelocityCurvePoints::maxTextLength && !t.isEmpty(); ++i, ++t)
            a.add(*t);
        return a;
    }();
    const auto* s = chars.begin();
    const auto* end = chars.end();

    VelocityCurvePoints read;
    while (s < end && read.count < VelocityCurvePoints::maxPoints)
    {
        int64_t x = 0, y = 0;
        // Any malformed pair discards the whole text, not just that pair. White space is accepted
        // before a number but not after it, so "1 :1" fails.
        if (!readInt(s, end, x) || s >= end || *s != ':')
            return defaultPoints();
        ++s;
        if (!readInt(s, end, y) || (s < end && *s != ','))
            return defaultPoints();
        // Clamping first makes the narrowing to 32 bits lossless; normalize then brings the values
        // into 1..127.
        read.add((int32_t) juce::jlimit<int64_t>(0, 1000, x), (int32_t) juce::jlimit<int64_t>(0, 1000, y));
        if (s < end)
            ++s; // the ","
    }
    return normalize(read);
}

juce::String format(const VelocityCurvePoints& p)
{
    juce::String out;
    const int n = juce::jlimit(0, VelocityCurvePoints::maxPoints, (int) p.count);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            out << ",";
        out << juce::String(p.points[(size_t) i][0]) << ":" << juce::String(p.points[(size_t) i][1]);
    }
    return out;
}

VelocityTable toTable(const VelocityCurvePoints& raw) noexcept
{
    const auto p = normalize(raw);
    // Index of the last point and also the number of segments, at least 1 after normalize.
    const int n = p.count - 1;
    std::array<double, VelocityCurvePoints::maxPoints> x {}, y {}, s {}, m {};
    for (int i = 0; i <= n; ++i)
    {
        x[(size_t) i] = p.points[(size_t) i][0];
        y[(size_t) i] = p.points[(size_t) i][1];
    }
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (y[(size_t) i + 1] - y[(size_t) i]) / (x[(size_t) i + 1] - x[(size_t) i]);
    // The end tangents take the slope of their only segment. With 1:1,127:127 both are 1, which
    // gives table[k] = k.
    m[0] = s[0];
    m[(size_t) n] = s[(size_t) n - 1];
    for (int i = 1; i < n; ++i)
    {
        const double s0 = s[(size_t) i - 1], s1 = s[(size_t) i];
        // A peak, valley or flat neighbour gets a level tangent, which prevents overshoot and
        // keeps zero slopes out of the divisions below.
        if (s0 * s1 <= 0.0)
        {
            m[(size_t) i] = 0.0;
            continue;
        }
        const double h0 = x[(size_t) i] - x[(size_t) i - 1], h1 = x[(size_t) i + 1] - x[(size_t) i];
        const double w1 = 2.0 * h0 + h1, w2 = 2.0 * h1 + h0;
        // A weighted harmonic mean leans towards the flatter side, keeping the curve monotone. For
        // 1:1,64:100,127:127 the slopes 1.571 and 0.429 give about 0.673, where a plain average
        // would give 1.
        m[(size_t) i] = (w1 + w2) / (w1 / s1 + w2 / s0);
    }

    VelocityTable table {};
    table[0] = 0;
    for (int k = 1; k <= 127; ++k)
    {
        // Picks the first segment whose right end reaches k, so a velocity on a point has t = 1
        // and yields exactly that point's output.
        int j = n - 1;
        for (int q = 0; q < n; ++q)
            if (x[(size_t) q + 1] >= k)
            {
                j = q;
                break;
            }
        const double h = x[(size_t) j + 1] - x[(size_t) j];
        const double t = (k - x[(size_t) j]) / h;
        const double t2 = t * t, t3 = t2 * t;
        const double v = y[(size_t) j] * (2 * t3 - 3 * t2 + 1) + h * m[(size_t) j] * (t3 - 2 * t2 + t)
                       + y[(size_t) j + 1] * (3 * t2 - 2 * t3) + h * m[(size_t) j + 1] * (t3 - t2);
        // The lower limit of 1 matters because a MIDI note-on with velocity 0 means note-off; only
        // entry 0 holds 0.
        table[(size_t) k] = (uint8_t) juce::jlimit(1, 127, (int) std::round(v)); // std::round: halves away from zero
    }
    return table;
}

void install(DrawnVelocityCurve& curve, const VelocityCurvePoints& points) noexcept
{
    // Normalizing here keeps the stored points in step with the table; toTable normalizes again,
    // which changes nothing.
    const auto normalized = normalize(points);
    curve.install(normalized, toTable(normalized));
}

int applyFixedCurve(int mode, int v) noexcept
{
    // Exponents below 1 lift soft playing and those above 1 lower it: 64 becomes 93 with 0.45 and
    // 42 with 1.6.
    auto shaped = [v](float exponent) {
        const float x = juce::jlimit(0.0f, 1.0f, (float) v / 127.0f);
        const float r = std::nearbyint(127.0f * std::pow(x, exponent)); // ties to even
        return juce::jlimit(1, 127, (int) r);
    };
    switch (mode)
    {
        case 0: return shaped(0.45f);
        case 1: return shaped(0.65f);
        case 3: return shaped(1.6f);
        case 4: return 100;
        // Mode 2 and unknown modes, including -1, pass the value through without clamping.
        default: return v;
    }
}

const std::array<KeyboardResponsePreset, kNumKeyboardResponsePresets>& keyboardResponsePresets() noexcept
{
    // A row sets either mode or shape and leaves the other at -1; the last row has both at -1
    // because it stands for the user's own points.
    static const std::array<KeyboardResponsePreset, kNumKeyboardResponsePresets> presets { {
        { "Natural", "o teclado como ele é, nada muda.", 2, -1 },
        { "Leve", "soa cheio com menos força. Para teclas pesadas, de martelo.", 1, -1 },
        { "Muito leve", "soa cheio com bem pouca força.", 0, -1 },
        { "Pesada", "pede mais força. Para teclado leve, que dispara forte em qualquer toque.", 3, -1 },
        { "Fixa", "todo toque sai igual. Bom para órgão e pad.", 4, -1 },
        { "Equilibrada", "quase todo toque sai no meio; só o bem forte chega ao máximo.", -1, 0 },
        { "Compressor", "fica baixo e só cresce no toque forte.", -1, 1 },
        { "Delicada 1", "volume baixo na maior parte do toque.", -1, 2 },
        { "Delicada 2", "ainda mais baixo antes de crescer.", -1, 3 },
        { "Sem extremos", "corta o muito fraco e o muito forte.", -1, 4 },
        { "Minha curva", "a que você desenhou. Arraste os pontos para mudar.", -1, -1 },
    } };
    return presets;
}
} // namespace tavrel::engine::velocity
