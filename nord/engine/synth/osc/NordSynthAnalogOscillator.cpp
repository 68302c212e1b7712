/*
 * Computes one voice's analog waveforms straight from phase. nextAnalogSample repairs the voice's
 * state, clamps its inputs, fills one AnaFrame, hands it to the function of the selected group and
 * then advances the main phase; the stacked groups 5 and 6 leave before the frame is built. The
 * noise state, DC blocker, second phase and cached ratios live in the voice, so its samples must
 * be computed in order, one call per sample.
 */
#include "nord/engine/synth/osc/NordSynthAnalogOscillator.h"

#include "nord/engine/synth/osc/NordSynthStackOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double anaPi = 3.14159265358979323846;
constexpr double anaTwoPi = 2.0 * anaPi;
// fi divides by half of this, 43402.34375, which is why fade() can hold 20 kHz as 0.4608082 and a
// 10 kHz span as 0.2304041.
constexpr double anaInternalRate = 86804.6875;

inline double anaFrac(double x) noexcept
{
    return x - std::floor(x);
}

// Into [-1, 1).
inline double anaWrap(double x) noexcept
{
    return x - 2.0 * std::floor((x + 1.0) * 0.5);
}

// A step of sign(x) softened over |x| < 1 / k.
inline double anaSoft(double x, double k) noexcept
{
    // The quadratic reaches 1 with zero slope at |x| = 1 / k, so the step joins its plateaus
    // without a corner. With k = 2, x = 0.25 gives m = 0.5 and a result of 0.75.
    const double m = 1.0 - std::min(std::abs(x) * k, 1.0);
    const double s = 1.0 - m * m;
    return x > 0.0 ? s : x < 0.0 ? -s : 0.0;
}

inline double anaCube(double x) noexcept
{
    return x * x * x;
}

// Per-sample terms every group shares.
struct AnaFrame
{
    // p is the main phase in [0, 1), a the cycles per sample (0 to 0.5) and c the control (0 to
    // 1). w = 2a is one sample's travel of q = 2p - 1, held above zero because it is used as a
    // divisor. fi is the fundamental divided by 43402.34375 Hz.
    double p, a, c, w, q, fi;

    // Weight of a partial at r times the fundamental: 1 below 10 kHz, 0 above
    // 20 kHz (relative to the internal rate), linear between.
    double fade(double r) const noexcept { return std::clamp((0.4608082 - r * fi) / 0.2304041, 0.0, 1.0); }

    // A square of r times the fundamental between 0 and 2, edges softened over
    // about one output sample.
    double softSquare(double r, double offset) const noexcept
    {
        const double s = r * p;
        const double fs = anaFrac(s);
        double d = 2.0 * fs;
        if (fs >= 0.5)
            d -= 2.0;
        d += offset;
        const double x = std::abs(anaWrap(d)) - 0.5;
        // The lower limit of 2 keeps the softened zone within 0.5 of the edge, so the plateaus are
        // still reached at high pitch.
        const double k = std::max(0.5 / (r * w), 2.0);
        return 1.0 + fade(r) * anaSoft(x, k);
    }
};

double anaDcBlock(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, double x) noexcept
{
    // A constant input cancels in x - dcIn, leaving the last output times noisePole. The voice
    // holds a single dcIn/dcOut pair, so a waveform may pass through here once per sample at most.
    const double y = set.noisePole * v.dcOut + x - v.dcIn;
    v.dcIn = x;
    v.dcOut = y;
    return y;
}

inline double anaNoise(NordSynthOscillatorVoice& v) noexcept
{
    // The multiplier is one above a multiple of four and the increment is odd, so the state runs
    // through all 2^32 values and no seed, zero included, gets stuck. Read as signed, it scales to
    // [-1, 1).
    v.noise = v.noise * 1664525u + 1013904223u;
    return (double) (int32_t) v.noise * (1.0 / 2147483648.0);
}

// 16^(x / 127) for the control last seen; recomputed only when it changes.
double anaRatio(double& cachedControl, double& cachedRatio, double control, double steps) noexcept
{
    // Written as a negated equality so that a NaN in the cache also forces a fresh computation.
    // The cache is keyed by control alone, so each cache pair must be used with one formula for
    // steps.
    if (!(control == cachedControl))
    {
        cachedControl = control;
        cachedRatio = std::pow(16.0, steps / 127.0);
    }
    return cachedRatio;
}

double anaSyncRatio(NordSynthOscillatorVoice& v, double c) noexcept
{
    return anaRatio(v.cachedControl, v.cachedRatio, c, std::min(127.0, 128.0 * c));
}

double anaPure(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const AnaFrame& f, int wave) noexcept
{
    using namespace NordSynth;
    switch (wave)
    {
        case 0: return std::sin(anaTwoPi * f.p);
        // For q in 0..1 the two parabolas are (q - 1)^2 and q^2, and their difference 1 - 2q is a
        // straight line: the falling side of the triangle.
        case 1: return smoothedParabola(f.q, f.w) - smoothedParabola(anaWrap(f.q + 1.0), f.w);
        case 3: return polyBlepPulse(f.p, f.a, 0.5);
        case 4: return polyBlepPulse(f.p, f.a, 0.33);
        case 5: return polyBlepPulse(f.p, f.a, 0.1);
        case 6: return anaNoise(v) * set.noiseScale;
        default: return polyBlepSaw(f.p, f.a);
    }
}

double anaSubOsc(NordSynthOscillatorVoice& v, const AnaFrame& f, int wave) noexcept
{
    using namespace NordSynth;
    // The saw's phase is derived from this slower phase, twice or four times per cycle, so saw and
    // sub stay locked. The main phase is not read here.
    const double s = v.secondPhase;
    double step, sub, z, g;
    if (wave == 1)
    {
        step = f.a / 4.0;
        // The quarter-cycle shift puts the pulse's rising edge at s = 0.25, where the saw wraps as
        // well.
        sub = polyBlepPulse(s < 0.25 ? s + 0.75 : s - 0.25, f.a / 4.0, 0.25);
        z = anaFrac(4.0 * s);
        g = 1.0 - 0.15 * f.c;
    }
    else if (wave == 2)
    {
        step = f.a / 2.0;
        sub = std::sin(anaTwoPi * s);
        z = anaFrac(2.0 * s);
        g = 1.0;
    }
    else
    {
        step = f.a / 2.0;
        sub = polyBlepPulse(s, f.a / 2.0, 0.5);
        z = anaFrac(2.0 * s);
        g = 1.0 - 0.3 * f.c;
    }
    const double out = (-f.c * sub - (1.0 - f.c) * polyBlepSaw(z, f.a)) * g;
    v.secondPhase = anaFrac(s + step);
    return out;
}

double anaSync(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const AnaFrame& f, int wave) noexcept
{
    using namespace NordSynth;
    const double F = anaSyncRatio(v, f.c);
    // m equals the soft step's half width 1 / k, so the window is 0 at the master reset and 1 from
    // a distance of 2m on. With a = 0.01, m is 0.04 and the window opens fully at p = 0.04, four
    // samples after the reset.
    const double m = std::min(2.0 * f.w, 0.5);
    const double window =
        0.5 + 0.5 * anaSoft(std::abs(f.p < 0.5 ? 2.0 * f.p : 2.0 * f.p - 2.0) - m, std::max(0.5 / f.w, 2.0));
    // Zero at both ends of the master cycle, which hides the slave's jump at the reset.
    const double hann = 0.5 + 0.5 * std::cos(anaPi * f.q);
    const double offset = (1.0 - 0.5 * m / (1.0 - m)) * 0.5;
    switch (wave)
    {
        case 0:
        {
            const double den = (1.0 - F * F) * anaTwoPi * F;
            // b is the mean of the windowed cosine, and subtracting the cosine from it centres the
            // output. At F = 1, where the control is 0, the quotient becomes 0 / 0 and its limit
            // is 0.25.
            const double b = std::abs(den) < 1e-9 ? 0.25 : std::sin(anaPi * F) / den;
            return (b - std::cos(anaPi * F * f.q) * hann) * f.fade(F);
        }
        case 1:
        {
            const double x = anaWrap(F * f.q);
            const double tri = smoothedParabola(x, F * f.w) - smoothedParabola(anaWrap(x + 1.0), F * f.w);
            return anaDcBlock(set, v, tri * hann * f.fade(F));
        }
        case 3:
        case 4:
        case 5:
        {
            const double Y = wave == 3 ? 0.5 : wave == 4 ? 2.0 / 3.0 : 0.9;
            const double t = 2.0 * Y - 1.0;
            // As the slave nears 10.85 kHz, u falls to 0 and pulls the pulse towards a square, so
            // it does not become too narrow to render. For wave 5, t is 0.8; with F * fi = 0.1, u
            // is 0.6 and the pulse is high for 20% of the cycle instead of 10%. The final division
            // rescales the level for the changed width.
            const double u = std::max(1.0 - 4.0 * F * f.fi, 0.0);
            const double tp = std::clamp(t, -u, u);
            const double D = 2.0 * anaFrac(F * f.p) + Y;
            const double e = std::abs(anaWrap(D)) - (tp + 1.0) * 0.5;
            const double o = anaSoft(e, std::max(0.5 / (F * f.w), 2.0));
            const double x =
                (1.0 - std::abs(t)) * (1.0 - (1.0 - o) * window + tp) * f.fade(F) / std::max(1.0 - std::abs(tp), 1e-9);
            return anaDcBlock(set, v, x);
        }
        case 6: return f.softSquare(F, 0.0) * window * (1.0 - f.p) - offset;
        case 7: return 0.5 * f.softSquare(2.0 * F, 0.0) * f.softSquare(F / 2.0, 0.5) * window * (1.0 - f.p) - offset;
        case 8:
        {
            // Needs its own cache pair: anaSyncRatio has already stored this control with other
            // steps, so sharing it would return F.
            const double G = anaRatio(v.cachedControl2, v.cachedRatio2, f.c, 96.0 * f.c);
            const double e = 2.0 * anaFrac(f.p - 2.0 * f.a) + 0.5;
            const double t = std::abs(anaWrap(e)) - 0.5;
            return f.softSquare(2.0 * G, 0.0) * (0.5 + 0.5 * anaSoft(t, std::max(0.5 / f.w, 2.0))) - 0.5;
        }
        default:
        {
            const double fr = anaFrac(F * f.p);
            // At the reset the slave falls from frac(F) to 0, so the correction is scaled to that
            // height: for F = 2.25 it is a quarter of a full edge. The 0.47 limit keeps the two
            // halves of the slave's own correction from overlapping.
            return (2.0 * fr - 1.0 - polyBlepResidual(fr, std::min(F * f.a, 0.47))
                    - polyBlepResidual(f.p, f.a) * anaFrac(F))
                   * f.fade(F);
        }
    }
}

double anaShape(const AnaFrame& f, int wave) noexcept
{
    using namespace NordSynth;
    const double fi5 = 5.5 * f.fi;
    switch (wave)
    {
        case 0:
        {
            // The corners lie 1 - G apart, so the difference peaks at 1 - G * G; dividing by that
            // holds the peak at 1 while the slopes become uneven.
            const double G = std::max(1.0 - 1.5 * f.fi, 0.0) * f.c;
            return (smoothedParabola(f.q, f.w) - smoothedParabola(anaWrap(2.0 * f.p - G), f.w))
                   / std::max(1.0 - G * G, 1e-9);
        }
        case 2: return polyBlepPulse(f.p, f.a, (1.0 - std::min(std::max(1.0 - fi5, 0.0), f.c)) * 0.5);
        case 3:
        {
            // At increment 0 the division yields infinity, and the control's term then sets k. The
            // cosine arch fills |q| < 1 / k and averages (2 / pi) / k, which the return adds back;
            // the cubes round its two corners.
            const double k = std::min(std::max(1.0 / fi5, 2.0), 14.0 * f.c * f.c + 2.0);
            const double i1 = 1.0 - std::min(std::abs(anaWrap(f.q - 1.0 / k)) / (2.0 * f.w), 1.0);
            const double i2 = 1.0 - std::min(std::abs(anaWrap(f.q + 1.0 / k)) / (2.0 * f.w), 1.0);
            return (2.0 / anaPi) / k - std::cos(std::clamp(k * f.q, -1.0, 1.0) * anaPi * 0.5)
                   - (anaCube(i1) + anaCube(i2)) * k * (anaPi / 6.0) * f.w;
        }
        case 4:
            return (smoothedParabola(anaWrap(f.q - f.c), f.w) + smoothedParabola(f.q, f.w)
                    + (f.w * f.w - 1.0) * 2.0 / 3.0)
                   * 2.0 / (2.0 - 2.0 * f.c + 0.5 * f.c * f.c);
        default:
        {
            // At control 1 the second saw is half a cycle away, and the pair becomes a saw one
            // octave up.
            double p2 = f.p + f.c * 0.5;
            if (p2 >= 1.0)
                p2 -= 1.0;
            return (polyBlepSaw(f.p, f.a) + polyBlepSaw(p2, f.a)) * 0.5;
        }
    }
}

double anaShapeSine(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const AnaFrame& f,
                    int wave) noexcept
{
    const double fi5 = 5.5 * f.fi;
    // The bend fades out towards 7.9 kHz, where fi5 reaches 1. At low pitch a control of 0.5 gives
    // O = 0.75 and a break point m of 0.125.
    const double O = (1.0 - (1.0 - f.c) * (1.0 - f.c)) * std::max(1.0 - fi5, 0.0);
    const double m = std::max((1.0 - O) * 0.5, 1e-9);
    const double p = f.p;
    switch (wave)
    {
        case 1:
            return std::cos(std::min((p < 0.5 ? 2.0 * p : 2.0 * p - 1.0) / std::max(1.0 - O, 1e-9), 1.0) * anaPi)
                   * (p < 0.5 ? -1.0 : 1.0);
        case 2:
        {
            const double k = std::min(std::max(1.0 / fi5, 1.0), 15.0 * f.c * f.c + 1.0);
            // The cosine dip takes 1 / k of the cycle and averages zero; the rest sits at 1, so
            // the mean is 1 - 1 / k, or 0.75 for k = 4.
            return -std::cos(anaPi * std::clamp(k * f.q, -1.0, 1.0)) - (1.0 - 1.0 / k);
        }
        case 3:
        {
            const double s = p < m ? std::sin(anaPi * p / m) : -std::sin(anaPi * (1.0 - p) / (1.0 - m));
            // h1 and h2 round the corners where the unequal half sines meet, at p = 0 and p = m. O
            // * 2 / pi cancels the mean left by their different lengths.
            const double h1 = 1.0 - std::min(std::abs(anaWrap(2.0 * p)) / (2.0 * f.w), 1.0);
            const double h2 = 1.0 - std::min(std::abs(anaWrap(O + f.q)) / (2.0 * f.w), 1.0);
            return O * anaTwoPi / std::max(1.0 - O * O, 1e-9) * (2.0 / 3.0) * f.w * (anaCube(h1) + anaCube(h2))
                   + O * 2.0 / anaPi + s;
        }
        case 4:
        {
            const double c = f.c;
            const double b = std::abs((c + 1.0) * std::sin(anaTwoPi * p) + (1.0 - c));
            const double r = 1.0 - std::min(10.0 * c, 1.0);
            const double M = std::max(1.0 - r * r, 1e-6) * f.w;
            const double L = 1.0 - std::min(b / (anaTwoPi * M), 1.0);
            // Polynomial for the mean of the folded sine: 1 at control 0 and about 4 / pi at
            // control 1. The DC blocker takes out what remains.
            const double mean = (((0.493334 * c - 1.46534) * c + 1.84717) * c - 0.601915) * c + 1.0;
            return anaDcBlock(set, v, M * (anaTwoPi / 3.0) * anaCube(L) + b - mean);
        }
        case 5:
        {
            // X stays below 1, so the denominator is at least (1 - X)^2 and cannot reach zero.
            // Near 10.7 kHz X is 0 and a plain cosine is left; K below works the same way.
            const double X = std::max(0.987 - 4.0 * f.fi, 0.0) * f.c;
            const double sn = std::sin(anaTwoPi * p);
            return std::cos(anaTwoPi * p) * (1.0 - 0.85 * X) / (1.0 + X * X + 2.0 * X * sn);
        }
        case 6:
        {
            const double K = std::max(0.98 - 8.0 * f.fi, 0.0) * f.c;
            return std::sin(anaTwoPi * p) * (1.0 - 0.7 * K) / (1.0 + K * K - 2.0 * K * std::cos(2.0 * anaTwoPi * p));
        }
        default:
        {
            const double ph = p < m ? p / (2.0 * m) : (p - m) / (2.0 * (1.0 - m)) + 0.5;
            return -std::cos(anaTwoPi * ph);
        }
    }
}

double anaMisc(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const AnaFrame& f, int wave) noexcept
{
    if (wave == 1)
    {
        const float target = (float) (anaNoise(v) * set.noiseScale);
        v.redNoise = v.redNoise + (target - v.redNoise) * (float) set.noiseSmoothing;
        return 64.0 * v.redNoise;
    }
    if (wave == 2)
    {
        const double F = anaSyncRatio(v, f.c);
        const double r = F * 0.5;
        const double e = 0.5 - 0.5 * std::cos(anaTwoPi * v.secondPhase);
        const double fr = f.fade(r);
        // Once the envelope rate passes the fade range, a constant 0.25 replaces the pulsing
        // envelope instead of letting it alias.
        const double x = std::sin(anaTwoPi * f.p) * (fr * anaCube(e) + (1.0 - fr) * 0.25) * 1.5;
        v.secondPhase = anaFrac(v.secondPhase + std::min(r * f.a, 0.25));
        return anaDcBlock(set, v, x);
    }
    // Voss-McCartney pink noise: row j changes every 2^j counter steps.
    v.pinkCounter += (uint32_t) std::max(set.oversampling, 1);
    // j counts the trailing zero bits, at most 10: counter 12 (binary 1100) gives row 2. Row 0 is
    // never stored, yet its noise value is still drawn, so each sample uses two.
    int j = 0;
    while (j < 10 && (v.pinkCounter & (1u << j)) == 0)
        ++j;
    const double first = anaNoise(v);
    if (j > 0)
        v.pinkRows[j] = (float) first;
    const double second = anaNoise(v);
    double rows = 0.0;
    for (int i = 1; i <= 10; ++i)
        rows += v.pinkRows[i];
    return anaDcBlock(set, v, (second * set.noiseScale + rows) * 0.2);
}
} // namespace

namespace NordSynth
{
double polyBlepResidual(double t, double d) noexcept
{
    // Also catches NaN, and keeps the divisions below away from zero.
    if (!(d > 0.0))
        return 0.0;
    if (t < d)
    {
        const double u = t / d;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - d)
    {
        const double u = (t - 1.0) / d;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

double polyBlepSaw(double t, double d) noexcept
{
    // The residual nears 1 just before the wrap and is -1 just after it, so both sides of the
    // saw's jump meet at 0.
    return 2.0 * t - 1.0 - polyBlepResidual(t, d);
}

double polyBlepPulse(double t, double d, double width) noexcept
{
    double t2 = t - width;
    if (t2 < 0.0)
        t2 += 1.0;
    // The last term removes the pulse's mean: a width of 0.1 gives levels of 1.8 and -0.2.
    return (t < width ? 1.0 : -1.0) + polyBlepResidual(t, d) - polyBlepResidual(t2, d) - (2.0 * width - 1.0);
}

double smoothedParabola(double x, double v) noexcept
{
    const double y = x < 0.0 ? x + 1.0 : x - 1.0;
    // The parabola's slope flips from 2 to -2 at x = 0 and the cubic term has the opposite slopes
    // there, so the corner becomes flat. The peak drops by 4v / 3; v must be above zero.
    return y * y - (4.0 / 3.0) * v * anaCube(1.0 - std::min(std::abs(x) / (2.0 * v), 1.0));
}

bool nextAnalogSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                      float control, float& mono, float& left, float& right) noexcept
{
    // A non-finite phase or input would stay non-finite for the voice's life.
    if (!std::isfinite(voice.mainPhase) || voice.mainPhase < 0.0 || voice.mainPhase >= 1.0)
        voice.mainPhase = 0.0;
    if (!std::isfinite(voice.secondPhase) || voice.secondPhase < 0.0 || voice.secondPhase >= 1.0)
        voice.secondPhase = 0.0;
    if (!std::isfinite(voice.dcOut) || !std::isfinite(voice.dcIn))
        voice.dcIn = voice.dcOut = 0.0;
    if (!std::isfinite(voice.redNoise))
        voice.redNoise = 0.0f;
    const double a = std::isfinite(increment) ? std::clamp(increment, 0.0, 0.5) : 0.0;
    const double c = std::isfinite(control) ? std::clamp((double) control, 0.0, 1.0) : 0.0;
    const int group = set.group;
    if (group == 5 || group == 6)
    {
        if (group == 5)
            nextMultiSample(set, voice, a, (float) c, left, right);
        else
            nextSuperSample(set, voice, a, (float) c, left, right);
        return true;
    }
    AnaFrame f;
    f.p = voice.mainPhase;
    f.a = a;
    f.c = c;
    f.w = std::max(2.0 * a, 1e-9);
    f.q = 2.0 * f.p - 1.0;
    f.fi = 2.0 * a * set.sampleRate / anaInternalRate;
    double x;
    switch (group)
    {
        case 1: x = anaSubOsc(voice, f, set.wave); break;
        case 2: x = anaSync(set, voice, f, set.wave); break;
        case 3: x = anaShape(f, set.wave); break;
        case 4: x = anaShapeSine(set, voice, f, set.wave); break;
        case 7: x = anaMisc(set, voice, f, set.wave); break;
        // Group 0 and values outside the listed groups both end up here.
        default: x = anaPure(set, voice, f, set.wave); break;
    }
    mono = std::isfinite(x) ? (float) x : 0.0f;
    // The phase advances after the sample is computed, so a new voice starts exactly at its start
    // phase.
    double p = f.p + a;
    if (p >= 1.0)
        p -= std::floor(p);
    voice.mainPhase = p;
    return false;
}
} // namespace NordSynth
