/*
 * Filters a stereo signal in place through a cascade of biquads and blends between two cascades
 * when the setting changes. A new selection either redesigns the active set at once, if no audio
 * has run since the last reset, or is designed into the other set and faded in. A change that
 * arrives during a fade is only marked and is designed when that fade ends. The sample loop
 * advances the fade and swaps the sets, so selection and processing share state without a lock and
 * must not run concurrently. The rate has to be prepared first, since the equaliser sections
 * depend on it.
 */
#include "nord/engine/piano/NordPianoToneFilter.h"

#include "nord/engine/piano/detail/NordPianoTonePresets.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

using Section = NordPianoToneFilter::Section;

// Keeps the corner below half the sample rate, so sin(w0) stays positive and the designs below
// stay stable. At 48000 Hz the ceiling is 21840 Hz. The bounds need fs to be at least about 44 Hz.
double limitFrequency(double f, double fs) noexcept
{
    return std::clamp(f, 20.0, 0.455 * fs);
}

// Divides by a0 once here, so the per-sample recurrence needs no division.
Section normalise(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// gainA is the square root of the shelf's linear gain, 10^(dB/40), not the gain itself; q is
// floored so that zero cannot divide.
Section shelf(bool high, double fs, double f, double q, double gainA) noexcept
{
    const double w0 = 2.0 * kPi * limitFrequency(f, fs) / fs;
    const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.1));
    const double c = std::cos(w0), A = gainA, sa = 2.0 * std::sqrt(A) * alpha;
    if (!high)
        return normalise(A * ((A + 1) - (A - 1) * c + sa), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - sa),
                         (A + 1) + (A - 1) * c + sa, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sa);
    return normalise(A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sa),
                     (A + 1) - (A - 1) * c + sa, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa);
}

// Unlike shelf, this takes decibels directly; the gain at f is A squared, so 2.4 dB gives A =
// 1.148 and a peak of 1.318.
Section peaking(double fs, double f, double q, double db) noexcept
{
    const double w0 = 2.0 * kPi * limitFrequency(f, fs) / fs;
    const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.1));
    const double A = std::pow(10.0, db / 40.0), c = std::cos(w0);
    return normalise(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

Section highPass(double fs, double f, double q) noexcept
{
    const double w0 = 2.0 * kPi * limitFrequency(f, fs) / fs;
    const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.15));
    const double c = std::cos(w0);
    // The three numerator terms add up to zero, so a constant input is removed completely.
    return normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Linear up to 0.7, then bends towards a limit of 0.975. The slope is 1 on both sides of the knee,
// so there is no corner: an input of 1.0 comes out near 0.919.
double softClip(double y) noexcept
{
    const double a = std::abs(y);
    if (a <= 0.7)
        return y;
    return std::copysign(0.7 + 0.275 * std::tanh((a - 0.7) / 0.275), y);
}
} // namespace

int NordPianoToneFilter::effectivePreset(int type, bool electric, bool clav, int clavPreset) noexcept
{
    if (clav)
    {
        // An explicit clavinet preset wins over the type; zero means that the type decides.
        if (clavPreset != 0)
            return clavPreset;
        switch (type)
        {
        case 1: return 1;
        case 2: return 2;
        case 3: return 8;
        case 4: return 12;
        case 5: return 15;
        default: return 0;
        }
    }
    // Types 1 to 3 have separate acoustic and electric presets; types 4 and 5 use the same one for
    // both.
    switch (type)
    {
    case 1: return electric ? 19 : 16;
    case 2: return electric ? 20 : 17;
    case 3: return electric ? 21 : 18;
    case 4: return 22;
    case 5: return 23;
    default: return 0;
    }
}

int NordPianoToneFilter::designSections(double fs, int type, bool electric, bool clav, int eq, int clavPreset,
                                        Section* out) noexcept
{
    int count = 0;
    // Clears the whole array to pass-through sections, so out must have room for kMaxSections
    // entries, however few are used.
    for (int i = 0; i < kMaxSections; ++i)
        out[i] = Section {};
    if (clav)
    {
        switch (std::clamp(eq, 0, 3))
        {
        case 1:
            out[count++] = shelf(false, fs, 240.0, 0.85, std::pow(10.0, 2.8 / 40.0));
            // The exponent -0.045 is -1.8 / 40, so this shelf lowers the treble by 1.8 dB.
            out[count++] = shelf(true, fs, 5200.0, 0.8, std::pow(10.0, -0.045));
            break;
        case 2:
            out[count++] = shelf(false, fs, 280.0, 0.9, std::pow(10.0, -4.2 / 40.0));
            out[count++] = peaking(fs, 2250.0, 0.95, 2.4);
            break;
        case 3:
            out[count++] = highPass(fs, 255.0, 0.72);
            out[count++] = peaking(fs, 1750.0, 1.05, 3.2);
            break;
        default: break;
        }
    }
    // A clavinet preset arrives here unchecked, so it is clamped before it indexes the preset
    // table.
    const int preset = std::clamp(effectivePreset(type, electric, clav, clavPreset), 0, 24);
    const NordPianoTonePresets::Preset& p = NordPianoTonePresets::kPresets[preset];
    // The equaliser may already have used two places; preset sections that no longer fit into the
    // 14 are dropped.
    for (int i = 0; i < p.count && count < kMaxSections; ++i)
    {
        const NordPianoTonePresets::Section& s = p.sections[i];
        // The presets store feedback terms that are added, while run subtracts a1 and a2, hence
        // the sign change.
        out[count++] = { s.b0, s.b1, s.b2, -s.c1, -s.c2 };
    }
    return count;
}

void NordPianoToneFilter::prepare(double r) noexcept
{
    rate = r <= 8000.0 ? 48000.0 : r;
    // Five milliseconds in samples: 240 at 48000 Hz, 217 at 43402.34 Hz.
    crossFadeLength = (int) std::clamp(std::lround(0.005 * rate), 32L, 2048L);
    reset();
    // Must follow the rate assignment; reset redesigns only when a fade was under way, so the
    // active set is always designed here.
    design(sets[activeSet]);
}

void NordPianoToneFilter::reset() noexcept
{
    clearState(sets[0]);
    clearState(sets[1]);
    // During a fade the active set still holds the old setting, so it has to be brought up to the
    // latest selection before the fade is dropped.
    if (crossFading || redesignPending)
        design(sets[activeSet]);
    hasRun = crossFading = redesignPending = false;
    crossFadePosition = 0;
}

void NordPianoToneFilter::select(int type, bool electric, bool clav, int eq, int preset) noexcept
{
    // Clamped before the comparison, so that repeating an out-of-range value counts as unchanged
    // and does not start another fade.
    eq = std::clamp(eq, 0, 3);
    if (type == filterType && electric == electricFlag && clav == clavFlag && eq == eqMode && preset == clavPreset)
        return;
    filterType = type;
    electricFlag = electric;
    clavFlag = clav;
    eqMode = eq;
    clavPreset = preset;
    requestRedesign();
}

void NordPianoToneFilter::requestRedesign() noexcept
{
    crossFadeLength = (int) std::clamp(std::lround(0.005 * rate), 32L, 2048L);
    // Nothing has been heard yet, so the active set can be replaced without a blend.
    if (!hasRun)
    {
        design(sets[activeSet]);
        clearState(sets[activeSet]);
        crossFading = redesignPending = false;
        crossFadePosition = 0;
        return;
    }
    if (crossFading)
    {
        // Both sets are sounding, so neither may be overwritten. Several changes during one fade
        // collapse into a single redesign with the last values selected.
        redesignPending = true;
        return;
    }
    design(sets[1 - activeSet]);
    clearState(sets[1 - activeSet]);
    crossFading = true;
    redesignPending = false;
    crossFadePosition = 0;
}

void NordPianoToneFilter::design(Set& s) noexcept
{
    s.count = designSections(rate, filterType, electricFlag, clavFlag, eqMode, clavPreset, s.sections);
}

void NordPianoToneFilter::clearState(Set& s) noexcept
{
    for (auto& channel : s.state)
        for (auto& section : channel)
            section[0] = section[1] = 0.0;
}

// Transposed direct form II: st[0] must be updated before st[1], because it needs the previous
// st[1]. With no sections the input is returned unchanged.
double NordPianoToneFilter::run(Set& s, int channel, double x) noexcept
{
    for (int i = 0; i < s.count; ++i)
    {
        const Section& c = s.sections[i];
        double* st = s.state[channel][i];
        const double y = c.b0 * x + st[0];
        st[0] = c.b1 * x - c.a1 * y + st[1];
        st[1] = c.b2 * x - c.a2 * y;
        x = y;
    }
    return x;
}

void NordPianoToneFilter::process(float* left, float* right, int n) noexcept
{
    if (left == nullptr || right == nullptr || n <= 0)
        return;
    // Set before the early return below, so that leaving a setting with no sections also counts as
    // heard and the next change fades in.
    hasRun = true;
    if (!crossFading && !redesignPending && sets[activeSet].count == 0)
        return;
    const bool clip = filterType == 4 || filterType == 5;
    float* io[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        double y[2];
        if (!crossFading)
        {
            for (int c = 0; c < 2; ++c)
                y[c] = run(sets[activeSet], c, io[c][i]);
        }
        else
        {
            // Counting from position + 1 makes the last weight exactly 1, so the swap that follows
            // it causes no step.
            const double w = (1.0 - std::cos(kPi * (crossFadePosition + 1) / std::max(crossFadeLength, 1))) / 2.0;
            for (int c = 0; c < 2; ++c)
            {
                // Both sets get the same input, so the new one builds up its own state while it
                // fades in.
                const double ya = run(sets[activeSet], c, io[c][i]);
                const double yn = run(sets[1 - activeSet], c, io[c][i]);
                y[c] = (1.0 - w) * ya + w * yn;
            }
            if (++crossFadePosition >= crossFadeLength)
            {
                crossFading = false;
                activeSet = 1 - activeSet;
                crossFadePosition = 0;
                if (redesignPending)
                {
                    redesignPending = false;
                    // After the swap, the set that just faded out is free to take the waiting
                    // selection, and a second fade starts with the next sample.
                    design(sets[1 - activeSet]);
                    clearState(sets[1 - activeSet]);
                    crossFading = true;
                }
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            const float v = (float) (clip ? softClip(y[c]) : y[c]);
            // A NaN or infinity becomes silence instead of spreading into the mix.
            io[c][i] = std::isfinite(v) ? v : 0.0f;
        }
    }
}
