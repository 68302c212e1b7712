/*
 * Interpolates source frames for a voice and, when it reads faster than one source frame per
 * output sample, low-passes them first. prepareDecimator turns the increment into filter
 * coefficients, so it has to run again after the increment changes. readDecimated then filters
 * frames in order up to two past the position, keeps the latest in a ring and interpolates between
 * them.
 */
#include "engine/voice/SampleVoice.h"

#include <cmath>

namespace tavrel::voice
{
namespace
{
// The cubic passes through y0 at t = 0 and y1 at t = 1, with slopes there of half the difference
// between each point's neighbours.
inline float hermite(float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float c = 0.5f * (y1 - ym1);
    const float a = 0.5f * (y2 - y0) + 2.0f * (y0 - y1) + c;
    const float b = a + (y0 - y1) + c;
    return ((a * t - b) * t + c) * t + y0;
}
} // namespace

float hermite4(const float* data, int i, float t) noexcept
{
    return hermite(data[i - 1], data[i], data[i + 1], data[i + 2], t);
}

float hermite4Clamped(const float* data, int i, float t, int length) noexcept
{
    const int last = length - 1;
    // i itself must already lie in 0..last; only its neighbours are clamped. With length 4 and i =
    // 3 the taps are 2, 3, 3, 3.
    const int im1 = i - 1 < 0 ? 0 : i - 1;
    const int i1 = i + 1 < last ? i + 1 : last;
    const int i2 = i + 2 < last ? i + 2 : last;
    return hermite(data[im1], data[i], data[i1], data[i2], t);
}

} // namespace tavrel::voice

void SampleVoice::prepareDecimator() noexcept
{
    resetDecimator(0);
    if (!std::isfinite(increment) || increment <= 1.000000001)
    {
        decimating = 0;
        return;
    }
    decimating = 1;
    // Twice the section Q values of an 8th-order Butterworth low-pass.
    static constexpr double d[4] = { 1.0195911582083184, 1.2026897738700906, 1.7999524462728311, 5.125830895483013 };
    // Cutoff in cycles per source frame: increment 2 gives 0.225, which is 0.45 of the output
    // rate.
    const double fc = juce::jlimit(1e-6, 0.45, 0.45 / increment);
    const double w = juce::MathConstants<double>::twoPi * fc;
    const double cw = std::cos(w), sw = std::sin(w);
    for (int s = 0; s < 4; ++s)
    {
        const double alpha = sw / d[s];
        const double a0 = 1.0 + alpha;
        auto& sec = sections[(size_t) s];
        sec.b0 = (float) ((1.0 - cw) * 0.5 / a0);
        sec.b1 = (float) ((1.0 - cw) / a0);
        sec.b2 = sec.b0;
        sec.a1 = (float) (-2.0 * cw / a0);
        sec.a2 = (float) ((1.0 - alpha) / a0);
    }
}

void SampleVoice::resetDecimator(int frame) noexcept
{
    for (auto& side : sectionState)
        for (auto& st : side)
            st = { 0.0f, 0.0f };
    for (auto& side : ring)
        side.fill(0.0f);
    // Frame numbers looked up later are never below 0, so -1 marks an empty slot.
    ringTag.fill(-1);
    decimatorNext = decimatorBase = frame > 0 ? frame : 0;
}

void SampleVoice::readDecimated(const float* left, const float* right, int base, int limit, int length, bool mono,
                                float& outLeft, float& outRight) noexcept
{
    outLeft = outRight = 0.0f;
    if (limit <= 0 || length <= 0)
        return;
    const int i = (int) std::floor(position);
    const int jump = juce::jmax(2 * (int) std::ceil(increment) + 4, 64);
    // After a long skip, restart 32 frames early so the filter can settle, rather than filter
    // everything in between. The threshold is 64 at increment 2 and 84 at 40, so ordinary steps do
    // not trigger it.
    if (decimatorNext < base || jump < i - decimatorNext)
        resetDecimator(juce::jmax(base, i - 32));
    const int until = juce::jmin(i + 2, length - 1);
    while (decimatorNext <= until)
    {
        const int idx = juce::jlimit(0, limit - 1, decimatorNext - base);
        float v[2] = { left[idx], mono ? 0.0f : right[idx] };
        for (int side = 0; side < (mono ? 1 : 2); ++side)
        {
            float x = v[side];
            for (int s = 0; s < 4; ++s)
            {
                const auto& c = sections[(size_t) s];
                auto& st = sectionState[(size_t) side][(size_t) s];
                const float y = c.b0 * x + st[0];
                st[0] = c.b1 * x - c.a1 * y + st[1];
                st[1] = c.b2 * x - c.a2 * y;
                x = y;
            }
            v[side] = x;
        }
        const int slot = decimatorNext & 7;
        ring[0][(size_t) slot] = v[0];
        ring[1][(size_t) slot] = mono ? v[0] : v[1];
        ringTag[(size_t) slot] = decimatorNext;
        ++decimatorNext;
    }
    const float t = (float) (position - i);
    float taps[2][4];
    for (int k = 0; k < 4; ++k)
    {
        // Nothing was filtered before decimatorBase, so its frame is repeated: at i = 0 with base
        // 0 the taps read frames 0, 0, 1, 2.
        const int frame = juce::jmax(i - 1 + k, decimatorBase);
        const int slot = frame & 7;
        const bool hit = ringTag[(size_t) slot] == frame;
        taps[0][k] = hit ? ring[0][(size_t) slot] : 0.0f;
        taps[1][k] = hit ? ring[1][(size_t) slot] : 0.0f;
    }
    // Offset by one because hermite4 also reads data[-1].
    outLeft = tavrel::voice::hermite4(taps[0] + 1, 0, t);
    outRight = tavrel::voice::hermite4(taps[1] + 1, 0, t);
}
