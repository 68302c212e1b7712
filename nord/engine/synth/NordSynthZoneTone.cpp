/*
 * Builds and runs the tone filter of a sample zone: a chain of one-poles, an optional biquad and
 * an optional fixed pair of sections. evaluateToneCurve turns key-dependent settings into gains
 * and filter values, buildToneSettings blends them by velocity, and setupZoneTone converts the
 * result from kToneRate to the playing rate. setupZoneTone has to run before process, which relies
 * on its coefficients and cleared memory.
 */
#include "nord/engine/synth/NordSynthZoneTone.h"

#include "nord/engine/synth/detail/NordSynthDesignedTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The two fixed sections of the zone tone at the internal rate: b0, b1, b2, a1, a2.
constexpr double kZoneFixedSections[2][5] { { 2.5118864, -2.7430809, 0.47152123, -0.72276151, -0.056043241 },
                                            { 2.5118864, -4.9881849, 2.4763403, -1.9749207, 0.9749732 } };
// Gain in front of the fixed sections by key (index (q >> 2) + 32).
constexpr float kZoneFixedGain[65] {
    0.95376f, 0.92539f, 0.89621f, 0.8669f,  0.83811f, 0.81044f, 0.78435f, 0.76012f, 0.73788f, 0.7176f,  0.69909f,
    0.68208f, 0.66623f, 0.65116f, 0.6365f,  0.62189f, 0.60703f, 0.59168f, 0.57572f, 0.55912f, 0.54197f, 0.52445f,
    0.50684f, 0.48944f, 0.47257f, 0.45652f, 0.44149f, 0.42762f, 0.41495f, 0.40342f, 0.39293f, 0.38331f, 0.37434f,
    0.36582f, 0.35753f, 0.34926f, 0.34085f, 0.33217f, 0.32314f, 0.31375f, 0.30405f, 0.29415f, 0.28421f, 0.27441f,
    0.26491f, 0.25587f, 0.24742f, 0.23962f, 0.23248f, 0.22599f, 0.22006f, 0.2146f,  0.20946f, 0.20453f, 0.19965f,
    0.19469f, 0.18951f, 0.184f,   0.17807f, 0.17169f, 0.16485f, 0.1576f,  0.15007f, 0.14245f, 0.14245f
};

uint32_t zoneFloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float zoneBitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Transposed direct form II with coefficients b0, b1, b2, a1, a2 and a0 taken as 1. z holds the
// two values carried to the next sample, so each channel and section needs its own pair.
float zoneSectionStep(float* z, const float* c, float x)
{
    const float y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
}
} // namespace

void NordSynthZoneTone::clear() noexcept
{
    std::memset(onePole, 0, sizeof onePole);
    std::memset(state, 0, sizeof state);
}

// Each stage feeds the next. The tunable section uses state 0 and the fixed pair states 1 and 2,
// so leaving one out never shifts another's memory.
float NordSynthZoneTone::process(int channel, float x) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        onePole[channel][j] += (x - onePole[channel][j]) * amount[j];
        x = onePole[channel][j];
    }
    if (sectionOn)
        x = zoneSectionStep(state[channel][0], section, x);
    if (fixedOn)
    {
        x = zoneSectionStep(state[channel][1], fixed[0], x * fixedGain);
        x = zoneSectionStep(state[channel][2], fixed[1], x);
    }
    return x;
}

namespace NordSynth
{
double resampleOnePole(double pole, double rate) noexcept
{
    if (!(pole > 0.0))
        return 0.0;
    const double p = std::min(pole, 0.999999);
    const double c = (p * p + 1.0 - 2.0 * (1.0 - p) * (1.0 - p)) / (2.0 * std::max(p, 1e-9));
    if (c > -1.0 && c < 1.0)
    {
        const double w = std::acos(c) * kToneRate / rate;
        if (w < 3.0)
        {
            const double d = 2.0 - std::cos(w);
            return d - std::sqrt(d * d - 1.0);
        }
    }
    // Reached when the filter has no half-power point, as with p = 0.1 where c = -3.05, or when it
    // would land near or above half the new rate. The power keeps the decay time instead.
    return std::pow(p, kToneRate / rate);
}

std::complex<double> complexPower(std::complex<double> z, double e) noexcept
{
    if (std::abs(z) < 1e-12)
        return 0.0;
    // A fractional power of a negative real root would be complex with no conjugate partner, so
    // such a root stays where it is.
    if (std::abs(z.imag()) < 1e-12 && z.real() < 0.0)
        return z;
    if (z.imag() != 0.0)
        return std::exp(e * std::complex<double>(std::log(std::abs(z)), std::arg(z)));
    return std::pow(z.real(), e);
}

double biquadMagnitude(double b0, double b1, double b2, double a1, double a2, double omega) noexcept
{
    const std::complex<double> z1 = std::polar(1.0, -omega), z2 = z1 * z1;
    const std::complex<double> num = b0 + b1 * z1 + b2 * z2;
    const std::complex<double> den = 1.0 + a1 * z1 + a2 * z2;
    const double d = std::abs(den);
    return d > 0.0 ? std::abs(num) / d : HUGE_VAL;
}

// Moves a biquad to another rate by raising its poles and zeros to exponent, then matches its gain
// at referenceHz. On false, result is untouched and the caller must choose a fallback.
bool resampleBiquad(double b0, double b1, double b2, double a1, double a2, double exponent, double referenceHz,
                    double rate, float* result) noexcept
{
    if (std::abs(b0) < 1e-12)
        return false;
    const auto roots = [](double p, double q, std::complex<double>& r1, std::complex<double>& r2) {
        const std::complex<double> s = std::sqrt(std::complex<double>(p * p / 4.0 - q, 0.0));
        r1 = -p / 2.0 + s;
        r2 = -p / 2.0 - s;
    };
    std::complex<double> p1, p2, z1, z2;
    roots(a1, a2, p1, p2);
    roots(b1 / b0, b2 / b0, z1, z2);
    p1 = complexPower(p1, exponent);
    p2 = complexPower(p2, exponent);
    z1 = complexPower(z1, exponent);
    z2 = complexPower(z2, exponent);
    const double na1 = -(p1.real() + p2.real()), na2 = (p1 * p2).real();
    const double c1 = -(z1.real() + z2.real()), c2 = (z1 * z2).real();
    const double j = biquadMagnitude(b0, b1, b2, a1, a2, 2.0 * M_PI * referenceHz / kToneRate);
    const double k = biquadMagnitude(1.0, c1, c2, na1, na2, 2.0 * M_PI * referenceHz / rate);
    if (!(k > 1e-12) || !std::isfinite(j))
        return false;
    // Both magnitudes are positive, so the sign is taken back from b0.
    const double m = b0 < 0.0 ? -j / k : j / k;
    result[0] = (float) m;
    result[1] = (float) (m * c1);
    result[2] = (float) (m * c2);
    result[3] = (float) na1;
    result[4] = (float) na2;
    return true;
}

// Packs a gain as an 11-bit mantissa below a 4-bit exponent with bias 7. A gain of 1.5 gives frexp
// 0.75 and e = 1, hence mantissa 1024, exponent 7 and code 0x3C00. Zero, negative and NaN gains
// give 0.
uint16_t gainToCode(float gain) noexcept
{
    if (!(gain > 0.0f))
        return 0;
    int e = 0;
    const double m = std::frexp((double) gain, &e);
    int mantissa = (int) std::nearbyint((2.0 * m - 1.0) * 2048.0);
    int exponent = e + 6;
    // Rounding can fill the mantissa completely; the carry then goes into the exponent.
    if (mantissa >= 2048)
    {
        exponent += 1;
        mantissa = 0;
    }
    exponent = std::clamp(exponent, 0, 15);
    return (uint16_t) ((exponent << 11) | mantissa);
}

float codeToGain(uint16_t code) noexcept
{
    if ((code & 0x7FFF) == 0)
        return 0.0f;
    const float v = std::ldexp(1.0f + (float) (code & 0x7FF) / 2048.0f, ((code >> 11) & 15) - 7);
    return (code & 0x8000) ? -v : v;
}

// Gives the one-pole amount whose half-power point lies at the key's frequency: -4 stands for 440
// Hz, 8 for 880 Hz. Above 52 the amount rises in a straight line to 1 at 64, where the filter
// passes everything.
float toneGain(int keyByte) noexcept
{
    const auto amountAt = [](int b) {
        const double f = 440.0 * std::exp2((b + 4) / 12.0);
        const double d = 2.0 - std::cos(2.0 * M_PI * f / kToneRate);
        return 1.0 - (d - std::sqrt(d * d - 1.0));
    };
    const int b = std::clamp(keyByte, -64, 64);
    if (b <= 52)
        return (float) amountAt(b);
    const double top = amountAt(52);
    return (float) (top + (1.0 - top) * (b - 52) / 12.0);
}

NordSynthToneCurve evaluateToneCurve(const NordSynthToneCurveSettings& s, int q) noexcept
{
    NordSynthToneCurve curve;
    const double low = std::max(s.frequency[0], 1), centre = std::max(s.frequency[1], 1),
                 high = std::max(s.frequency[2], 1);
    // Geometric interpolation that reaches low at q = -24 and high at q = 24: centre 1000 and high
    // 4000 give 2000 at q = 12. Beyond that range the frequency keeps moving while the gains stay
    // at their end values.
    const double f = centre * std::pow(q < 0 ? centre / low : high / centre, q / 24.0);
    const int qc = std::clamp(q, -24, 24);
    const auto gainCode = [&](const int32_t* g) {
        // Gains are in tenths of a decibel: 60 at the centre and 120 at the top give 9 dB at q =
        // 12. The floor is -20 dB.
        const double x = g[1] / 10.0 + qc / 24.0 * (q < 0 ? g[1] / 10.0 - g[0] / 10.0 : g[2] / 10.0 - g[1] / 10.0);
        return gainToCode((float) std::pow(10.0, std::max(x, -20.0) / 20.0));
    };
    curve.codeA = gainCode(s.gainA);
    curve.codeB = gainCode(s.gainB);
    const double h = std::log(std::clamp(f, 65.0, 8000.0) / 65.0) * 167.0 / std::log(8000.0 / 65.0);
    // Stopping at 166 keeps the following row readable; at 8000 Hz, m is 166 and w is 1.
    const int m = std::clamp((int) h, 0, 166);
    const float w = (float) (h - m);
    const int type = std::clamp(s.curveType, 0, 2);
    const float* v0 = &kNordSynthToneCurveValues[(type * kNordSynthToneCurvePoints + m) * 4];
    const uint16_t* c0 = &kNordSynthToneCurveCodes[(type * kNordSynthToneCurvePoints + m) * 2];
    for (int i = 0; i < 4; ++i)
        curve.y[i] = v0[i] + (v0[i + 4] - v0[i]) * w;
    // Codes are decoded before blending, because a code is not proportional to its gain.
    curve.levelA = codeToGain(c0[0]) + (codeToGain(c0[2]) - codeToGain(c0[0])) * w;
    curve.levelB = codeToGain(c0[1]) + (codeToGain(c0[3]) - codeToGain(c0[1])) * w;
    return curve;
}

NordSynthToneSettings buildToneSettings(int flags, int a, const NordSynthToneCurve& curve, int v,
                                        bool velocityOn) noexcept
{
    NordSynthToneSettings s;
    // c is velocity as a 31-bit fraction: 64 gives 2^30, one half. With a = 20, b becomes 20 + 22
    // = 42. Velocity 127, or velocity switched off, gives almost 1.
    const int64_t c = (velocityOn && v < 127) ? (int64_t) std::max(v, 0) << 24 : 2147483647;
    const int b = std::clamp((int) (a + (((int64_t) (64 - a) * c) >> 31)), -64, 64);
    s.keyByte = b;
    const float g = toneGain(b);
    if (flags & 1)
    {
        s.filterAmount = g;
        s.filterShape = g - 2.0f;
        s.twoPole = 1.0f;
        s.lowGain = 0.0f;
    }
    if (flags & 2)
        s.firstAmount = g;
    if (flags & 4)
        s.secondAmount = g;
    if (flags & 8)
    {
        const int64_t h = zoneFloatBits(codeToGain(curve.codeA)), l = zoneFloatBits(codeToGain(curve.codeB));
        // Blends the bit patterns of the two gains, which is close to blending their logarithms.
        // Gains 1 and 4 at c = 2^30 give 2, so o is 1. Positive o boosts the band and negative o
        // cuts it, each with its own curve values.
        const float o = zoneBitsFloat((uint32_t) (h + ((l * c) >> 31) - ((h * c) >> 31))) - 1.0f;
        s.lowGain = 1.0f;
        if (o >= 0.0f)
        {
            s.bandGain = o * curve.levelB;
            s.filterAmount = curve.y[0];
            s.filterShape = curve.y[2];
        }
        else
        {
            s.bandGain = o * curve.levelA;
            s.filterAmount = curve.y[1];
            s.filterShape = curve.y[3];
        }
    }
    return s;
}

void setupZoneTone(NordSynthZoneTone& tone, const NordSynthToneSettings& s, double rate, bool fixedOn, int q) noexcept
{
    tone.count = 0;
    const double r = std::max(rate, 8000.0);
    const double exponent = kToneRate / r;
    const auto addOnePole = [&](float amount) {
        tone.amount[tone.count++] = (float) (1.0 - resampleOnePole(1.0 - std::clamp((double) amount, 1e-6, 1.0), r));
    };
    // An amount of 1 would pass the signal unchanged, so it gets no stage.
    if (s.firstAmount < 1.0f)
        addOnePole(s.firstAmount);
    if (s.secondAmount < 1.0f)
        addOnePole(s.secondAmount);
    tone.sectionOn = false;
    if (s.twoPole != 0.0f && s.filterAmount < 1.0f)
    {
        addOnePole(s.filterAmount);
        addOnePole(s.filterAmount);
    }
    else if (s.bandGain != 0.0f)
    {
        const double g = s.filterAmount, k = s.filterShape, band = s.bandGain, low = s.lowGain;
        // Adds a band term with a zero at 0 Hz to the low gain. The response at 0 Hz is therefore
        // low itself, which makes 0 a fitting reference for the conversion.
        const double u = g * g - k * g - 2.0, v = k * g + 1.0;
        tone.sectionOn =
            resampleBiquad(band * g + low, u * low - band * g, v * low, u, v, exponent, 0.0, r, tone.section);
    }
    tone.fixedOn = fixedOn;
    tone.fixedGain = 1.0f;
    if (fixedOn)
    {
        // Four steps of q share one entry: q = 5 gives index 33.
        tone.fixedGain = kZoneFixedGain[std::clamp((q >> 2) + 32, 0, 64)];
        for (int i = 0; i < 2; ++i)
        {
            const double* c = kZoneFixedSections[i];
            // If the conversion fails, the sections keep their coefficients for kToneRate.
            if (!resampleBiquad(c[0], c[1], c[2], c[3], c[4], exponent, 1000.0, r, tone.fixed[i]))
                for (int j = 0; j < 5; ++j)
                    tone.fixed[i][j] = (float) c[j];
        }
    }
    tone.clear();
    // When nothing is active, process would return its input unchanged.
    tone.active = tone.count > 0 || tone.sectionOn || tone.fixedOn;
}
} // namespace NordSynth
