/*
 * Runs a mono or stereo signal through a nonlinear amplifier chain: input shaping with
 * level-dependent gain reduction, oversampled tanh saturation, then DC removal, tone filtering and
 * limiting. Successful preparation must come before processing, which otherwise leaves the buffers
 * untouched. Configuration changes set smoother targets, and processing moves the smoothers
 * towards them chunk by chunk. Within a chunk, input shaping finishes for every frame before
 * saturation starts, and output follows last, so the buffers can be overwritten in place. Filter
 * and envelope states carry over between chunks and calls, and the vector paths repeat the scalar
 * arithmetic in the same order.
 */
#include "organ/engine/OrganAmplifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavreldaw::organ
{
namespace
{
// Constants of one amplifier type, combined with the user's settings in prepare and deriveTargets.
// baseDb applies even at zero drive, while driveDb is scaled by the drive setting. Row 2 at full
// drive and zero intensity gives 5 + 23 = 28 dB, a gain of about 25.
struct TypeRow
{
    float baseDb, driveDb, bias, sag, cutoffHz, curve, output;
};
constexpr TypeRow types[4] = {
    { 0.0f, 14, 0.045f, 0.15f, 13200, 1.02f, 0.98f },
    { 2.5f, 18, 0.095f, 0.38f, 10200, 1.18f, 0.92f },
    { 5.0f, 23, 0.145f, 0.52f, 8200, 1.34f, 0.88f },
    { 2.0f, 16, 0.075f, 0.31f, 9400, 1.12f, 0.94f },
};

// Types 0, 2 and 3 pick their own row. Type 1 and every value above 3 pick row 1, so the index
// stays inside the table for any byte.
const TypeRow& rowOf(std::uint8_t type) noexcept { return types[type == 0 || type == 2 || type == 3 ? type : 1]; }

// e^x for x in [-18, 0]: Cody-Waite reduction by ln 2 and a degree-6
// polynomial, within 2 ulp of the library's expf, and exact at 0. Plain
// arithmetic, so saturate4 can do the same four at a time.
inline float expNonPositive(float x) noexcept
{
    // ln 2 is split into a short high part and a small correction. The high part has few
    // significant bits, so n * ln2High is exact for the small n used here and the reduction keeps
    // its precision.
    constexpr float log2e = 1.44269504088896341f, ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
    constexpr float roundMagic = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer
    // n is the whole number of powers of two and r the small rest. For x = -2, n = round(-2.885) =
    // -3 and r = -2 + 3 x 0.6931 = 0.0794. This relies on the additions being done in the written
    // order; algebraic simplification would remove the rounding.
    const float n = (x * log2e + roundMagic) - roundMagic;
    const float r = (x - n * ln2High) - n * ln2Low;
    const float p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                     + 1.6666665459e-1f) * r + 5.0000001201e-1f;
    const float y = p * (r * r) + r + 1.0f;
    // Builds 2^n directly as a float's exponent field. At the lower limit x = -18, n is -26 and
    // the field 101, still a normal number; a much lower x would push it below 1 and break the
    // result. For x = -2 the scale is 1/8, giving 1.0827 / 8 = 0.1353.
    const std::int32_t bits = ((std::int32_t) n + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return y * scale;
}

// tanh through one exp: the library's tanhf goes through expm1f and was a
// fifth of the organ's time at three calls per oversampled step. Absolute
// error below 1e-7; odd, so tanh(0) stays exactly 0.
inline float saturate(float x) noexcept
{
    // Works on the magnitude and restores the sign at the end, which is what makes the function
    // odd. Limiting the magnitude to 9 keeps the exponent within the [-18, 0] that expNonPositive
    // accepts. For x = 1, e = 0.1353 and the result is 0.8647 / 1.1353 = 0.7616.
    const float ax = std::fabs(x);
    const float e = expNonPositive(-2.0f * (ax > 9.0f ? 9.0f : ax));
    return std::copysign(ax > 9.0f ? 1.0f : (1.0f - e) / (1.0f + e), x);
}

// Four at a time (the oversampled steps of both channels) in one vector
// pass: the same operations in the same order as saturate(), lane by lane,
// so both give the same bits.
inline void saturate4(float* x) noexcept
{
#if defined(__SSE2__)
    // Unaligned load and store, so any four consecutive floats will do, whatever their address.
    const __m128 v = _mm_loadu_ps(x);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 ax = _mm_andnot_ps(signMask, v);
    const __m128 nine = _mm_set1_ps(9.0f);
    // Marks the lanes beyond 9. They are still computed with the clamped magnitude, then replaced
    // by exactly 1 in the final selection, where saturate() uses a conditional.
    const __m128 big = _mm_cmpgt_ps(ax, nine);
    const __m128 a = _mm_mul_ps(_mm_set1_ps(-2.0f), _mm_min_ps(ax, nine));
    const __m128 magic = _mm_set1_ps(12582912.0f);
    const __m128 n = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(1.44269504088896341f)), magic), magic);
    // Multiply and subtract stay separate and in the order of expNonPositive. Regrouping them here
    // alone could change the last bits and make the two versions disagree.
    const __m128 r = _mm_sub_ps(_mm_sub_ps(a, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))), _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.9875691500e-4f), r), _mm_set1_ps(1.3981999507e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(8.3334519073e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(4.1665795894e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.6666665459e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(5.0000001201e-1f));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, _mm_mul_ps(r, r)), r), one);
    // Truncation is enough for the conversion because n is already a whole number.
    const __m128i bits = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    const __m128 e = _mm_mul_ps(y, _mm_castsi128_ps(bits));
    const __m128 q = _mm_div_ps(_mm_sub_ps(one, e), _mm_add_ps(one, e));
    const __m128 t = _mm_or_ps(_mm_and_ps(big, one), _mm_andnot_ps(big, q));
    _mm_storeu_ps(x, _mm_or_ps(t, _mm_and_ps(signMask, v)));
#else
    for (int i = 0; i < 4; ++i)
        x[i] = saturate(x[i]);
#endif
}

// The two channels of a frame side by side (the other two lanes at +0, which
// every stage keeps finite): each lane does the scalar stage's operations in
// the same order on its own channel, so the bits are the scalar ones.
using Pair = float __attribute__((vector_size(16)));
using PairMask = std::int32_t __attribute__((vector_size(16)));

inline Pair pairOf(float a, float b) noexcept { return Pair { a, b, 0.0f, 0.0f }; }
// Picks whole lanes by bits, so m must hold all ones or all zeros in each lane, as vector
// comparisons produce. A discarded lane may hold infinity or NaN without affecting the result.
inline Pair selectPair(PairMask m, Pair a, Pair b) noexcept { return (Pair) ((m & (PairMask) a) | (~m & (PairMask) b)); }
inline Pair magnitudeOf(Pair x) noexcept { return (Pair) ((PairMask) x & 0x7fffffff); }
// x where finite, else +0.
inline Pair finiteOrZero(Pair x) noexcept
{
    // The comparison is false for both infinity and NaN, which gives a zero mask and clears that
    // lane.
    return (Pair) ((PairMask) x & (magnitudeOf(x) < std::numeric_limits<float>::infinity()));
}
} // namespace

// Starts from a copy, so the fields not listed here pass through unchanged. An unknown type is
// resolved later by rowOf.
AmplifierConfig OrganAmplifier::sanitise(const AmplifierConfig& c) noexcept
{
    AmplifierConfig s = c;
    s.drive = coeff::limited(c.drive, 0, 1, 0.28f);
    s.transformer = coeff::limited(c.transformer, 0, 1, 0.35f);
    s.age = coeff::limited(c.age, 0, 1, 0.28f);
    s.lowCut = coeff::limited(c.lowCut, 0, 1, 0.24f);
    s.tone = coeff::limited(c.tone, 0, 1, 0.55f);
    s.presence = coeff::limited(c.presence, 0, 1, 0.42f);
    s.body = coeff::limited(c.body, 0, 1, 0.62f);
    s.intensity = coeff::limited(c.intensity, 0, 1, 0.0f);
    s.outputLevel = coeff::limited(c.outputLevel, 0, 1.5f, 0.92f);
    return s;
}

bool OrganAmplifier::prepare(const AmplifierSettings& s, const AmplifierConfig& c) noexcept
{
    // Cleared first, so a rejected call leaves process() returning at once even if an earlier
    // prepare had succeeded.
    ready = false;
    // The finite test is needed in its own right: NaN fails both range comparisons and would
    // otherwise get through.
    if (!std::isfinite(s.sampleRate) || s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maximumBlock == 0)
        return false;
    settings = s;
    // Any factor other than 2, 4 or 8 becomes 1. The largest, 8 with two channels, makes 16 steps
    // per frame, which is the size the work arrays in processAs are built for.
    factor = s.oversampling == 2 || s.oversampling == 4 || s.oversampling == 8 ? s.oversampling : 1;
    config = sanitise(c);
    const double sr = s.sampleRate;
    lowCutCoefficient = coeff::onePoleCoefficient(sr, 72);
    splitCoefficient = coeff::onePoleCoefficient(sr, 920);
    envelopeAttack = coeff::timeCoefficient(sr, 7);
    envelopeRelease = coeff::timeCoefficient(sr, 145);
    bodyCoefficient = coeff::onePoleCoefficient(sr, 145);
    // Pole of the DC blocker in outputStage, for a corner near 11 Hz. At 48 kHz it is about
    // 0.99856.
    dcPole = (float) std::exp(-coeff::twoPi * 11.0 / sr);
    const double fsr = factor * sr;
    // Coefficient of the two anti-alias poles, which run at the oversampled rate. With a factor of
    // at least 1, 0.43 of the base rate is the smaller cutoff: at 48 kHz and factor 2 it is 20640
    // Hz and the coefficient is about 0.741.
    oversampledCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * std::min(0.45 * fsr, 0.43 * sr) / fsr));
    const TypeRow& row = rowOf(config.type);
    inputGain.configure(sr, 24, (float) std::pow(10.0, (row.driveDb * config.drive + row.baseDb) / 20.0));
    bias.configure(sr, 35, row.bias * config.transformer);
    sag.configure(sr, 55, row.sag * config.age);
    lowCut.configure(sr, 48, config.lowCut);
    tone.configure(sr, 42, config.tone);
    presence.configure(sr, 42, config.presence);
    body.configure(sr, 65, config.body);
    toneCoefficient.configure(sr, 70, coeff::onePoleCoefficient(sr, row.cutoffHz));
    outputGain.configure(sr, 35, row.output * config.outputLevel);
    curve.configure(sr, 45, row.curve);
    ready = true;
    reset();
    // Intensity and gain compensation enter the targets only here, so the smoothers are snapped
    // afterwards. Snapping earlier would make the first block glide away from the plainer values
    // given to configure above.
    deriveTargets();
    for (auto* sm : { &inputGain, &bias, &sag, &lowCut, &tone, &presence, &body, &toneCoefficient, &outputGain, &curve })
        sm->snap(sm->target);
    return true;
}

// Clears the signal history and the peak but leaves the smoothers and the configuration alone.
void OrganAmplifier::reset() noexcept
{
    channels[0] = channels[1] = ChannelState {};
    peak = 0.0f;
    // NaN equals nothing, so the first set of values taken afterwards recomputes both bias
    // saturations.
    saturatedBias = std::numeric_limits<float>::quiet_NaN();
}

// Moves targets only; the audible change happens gradually in process(). Before a successful
// prepare the configuration is merely stored, and prepare then replaces it with its own argument.
void OrganAmplifier::configure(const AmplifierConfig& c) noexcept
{
    config = sanitise(c);
    if (ready)
        deriveTargets();
}

// Turns the configuration into smoother targets, with intensity raising drive, body, sag, presence
// and curve and lowering tone. It needs settings.sampleRate, hence the ready test in configure.
void OrganAmplifier::deriveTargets() noexcept
{
    const TypeRow& row = rowOf(config.type);
    const float i = config.intensity;
    // Decibels add up before the conversion to gain. Type 0 with drive 0.28 and no intensity gives
    // 3.92 dB, a gain of about 1.57.
    const float in = (float) std::pow(10.0, (row.driveDb * config.drive + row.baseDb + 1.8f * i) / 20.0);
    inputGain.setTargetIfFinite(in);
    // Gives back part of the loudness that drive adds. With non-negative drive and intensity the
    // gain is at least 1, so the root never sees less than 1. A gain of 1.57 yields 1 /
    // sqrt(1.194), about 0.915.
    const float compensation = config.gainCompensation ? 1.0f / std::sqrt((in - 1.0f) * 0.34f + 1.0f) : 1.0f;
    const float bodyMix = coeff::clamp01(config.body + 0.12f * i);
    body.setTargetIfFinite(bodyMix);
    const float toneTilt = coeff::clamp01(config.tone - 0.08f * i);
    tone.setTargetIfFinite(toneTilt);
    // Tone moves the cutoff between 0.72 and 1.20 times the row's value, and body lowers it by up
    // to 18 %. Type 0 with tone 0.55 and body 0.62 at zero intensity gives 0.984 x 0.888 x 13200,
    // about 11540 Hz.
    toneCoefficient.setTargetIfFinite(
                coeff::onePoleCoefficient(settings.sampleRate, (1.0f - 0.18f * bodyMix) * (0.48f * toneTilt + 0.72f) * row.cutoffHz));
    // Even with transformer at 0, 35 % of the row's bias remains.
    bias.setTargetIfFinite((0.65f * config.transformer + 0.35f) * row.bias);
    sag.setTargetIfFinite(row.sag * config.age + 0.055f * i);
    lowCut.setTargetIfFinite(config.lowCut);
    presence.setTargetIfFinite(coeff::clamp01(config.presence + 0.04f * i));
    outputGain.setTargetIfFinite(row.output * config.outputLevel * compensation);
    curve.setTargetIfFinite(row.curve + 0.08f * i);
}

// One base-rate sample of one channel. The stereo branch of processAs repeats this arithmetic on
// pairs, so a change here has to be made there as well to keep both paths equal.
inline float OrganAmplifier::inputStage(ChannelState& s, float x, const Values& v) noexcept
{
    if (!std::isfinite(x))
        x = 0.0f;
    // The state follows the low frequencies, and up to 42 % of it is subtracted. This makes a
    // shelf rather than a full high-pass.
    s.lowCutState += (x - s.lowCutState) * lowCutCoefficient;
    const float a = x - v.lowCut * 0.42f * s.lowCutState;
    // Splits the signal near 920 Hz. The part above is weighted from 0.82 to 1.16 by tone, and the
    // part below loses up to 13 % with lowCut.
    s.splitState += (a - s.splitState) * splitCoefficient;
    const float sg = (a - s.splitState) * (0.34f * v.tone + 0.82f) + (1.0f - 0.13f * v.lowCut) * s.splitState;
    const float e = std::fabs(sg) * v.inputGain;
    // Rises with the attack coefficient and falls with the slower release one. The current sample
    // is already included when the gain below is computed.
    s.envelope += (e - s.envelope) * (s.envelope < e ? envelopeAttack : envelopeRelease);
    // The envelope is built from magnitudes, so with non-negative sag the divisor is at least 1
    // and can only reduce the gain.
    return sg * v.inputGain / (0.52f * v.sag * s.envelope + 1.0f);
}

// Takes the last filtered step in oversampledB down to one output sample. The soft-limit pair loop
// in processAs repeats these steps and has to stay in agreement.
inline float OrganAmplifier::outputStage(ChannelState& s, const Values& v) noexcept
{
    // Uses the previous dcInput, so that state is replaced only afterwards; swapping the two lines
    // would cancel the input difference.
    s.dcOutput = dcPole * s.dcOutput + (s.oversampledB - s.dcInput);
    s.dcInput = s.oversampledB;
    const float z = s.dcOutput;
    s.toneA += (z - s.toneA) * v.toneCoefficient;
    s.toneB += (s.toneA - s.toneB) * v.toneCoefficient;
    // Body fades from the unfiltered signal at 0 to the twice low-passed one at 1.
    const float t = z + (s.toneB - z) * v.body;
    s.bodyState += (t - s.bodyState) * bodyCoefficient;
    // Presence is centred on 0.5: above it adds up to 9 % of the content over the tone cutoff,
    // below it takes the same away.
    float out = ((z - s.toneA) * ((v.presence - 0.5f) * 0.18f) + v.body * 0.11f * s.bodyState + t) * v.outputGain;
    if (config.softLimit)
    {
        const float m = std::fabs(out);
        if (m > 0.78f)
        {
            // Above 0.78 the curve starts with slope 1, so the knee has no corner, and it
            // approaches 0.985 without passing it. An input of 0.985 gives q = 1 and an output of
            // 0.8825.
            const float q = (m - 0.78f) / 0.205f;
            out = std::copysign(0.78f + 0.205f * q / (q + 1.0f), out);
        }
    }
    else
        out = std::clamp(out, -1.5f, 1.5f);
    // An infinite value in the soft limit turns into NaN through q / (q + 1) and ends here as
    // silence.
    return std::isfinite(out) ? out : 0.0f;
}

void OrganAmplifier::process(float* left, float* right, std::uint64_t n) noexcept
{
    if (!ready || left == nullptr || n == 0)
        return;
    // A right pointer equal to left counts as mono; otherwise the same buffer would be processed
    // twice.
    const bool stereo = right != nullptr && right != left;
    // The organs run stereo, twice (or at the top quality four times)
    // oversampled: with those counts known the compiler lays the oversampled
    // loops out flat. Every step is the same arithmetic either way.
    if (stereo && factor == 2)
        processAs<2, 2>(left, right, n);
    else if (stereo && factor == 4)
        processAs<4, 2>(left, right, n);
    else
        processAs<0, 0>(left, right, n);
}

// The <0, 0> form serves mono and the factors 1 and 8. Two known channels also select the
// vectorised stages.
template <int knownFactor, int knownChannels>
void OrganAmplifier::processAs(float* left, float* right, std::uint64_t n) noexcept
{
    // 0 for a count taken from the settings and the buffers.
    const int oversampling = knownFactor != 0 ? knownFactor : factor;
    const int channelCount = knownChannels != 0 ? knownChannels : right != nullptr && right != left ? 2 : 1;
    float* io[2] = { left, right };
    const int steps = oversampling * channelCount; // saturated steps per frame
    const float invF = 1.0f / (float) oversampling;
    float blockPeak = 0.0f;
    // The filter states in locals for the length of the call: the output goes
    // through float pointers, which would otherwise make every state a load
    // and a store per step.
    ChannelState state[2] = { channels[0], channels[1] };
    // In chunks, stage by stage: the saturations depend on no state, so a
    // whole chunk of them runs as independent batches of four instead of
    // waiting on each other frame by frame.
    for (std::uint64_t start = 0; start < n; start += chunkFrames)
    {
        const int count = (int) std::min<std::uint64_t>(chunkFrames, n - start);
        Values values[chunkFrames];
        float d[2][chunkFrames];
        // Each smoother's value at every frame of the chunk; when all ten hold
        // their values, one set of values serves every frame (frame j reads
        // values[j & frameMask]).
        float stepped[10][chunkFrames];
        ParameterSmoother* const smoothers[10] = { &inputGain, &bias, &sag, &lowCut, &tone,
                                                   &presence, &body, &toneCoefficient, &outputGain, &curve };
        float held[10];
        bool steady = true;
        for (int k = 0; k < 10; ++k)
            steady = smoothers[k]->holdsAfterOneStep(held[k]) && steady;
        // A steady chunk writes the held values back as the current ones. Otherwise each smoother
        // fills one value per frame.
        if (steady)
            for (int k = 0; k < 10; ++k)
                smoothers[k]->current = held[k];
        else
            for (int k = 0; k < 10; ++k)
                smoothers[k]->stepInto(stepped[k], count);
        // With all bits set the mask leaves j unchanged; with 0 every frame reads values[0], the
        // only entry filled in a steady chunk.
        const int frameMask = steady ? 0 : ~0;
        // The numbers passed to valueOf must follow the order of the smoothers array above.
        const auto take = [&](Values& v, const auto& valueOf) {
            v.inputGain = valueOf(0);
            v.bias = valueOf(1);
            v.sag = valueOf(2);
            v.lowCut = valueOf(3);
            v.tone = valueOf(4);
            v.presence = valueOf(5);
            v.body = valueOf(6);
            v.toneCoefficient = valueOf(7);
            v.outputGain = valueOf(8);
            v.curve = valueOf(9);
            v.bias = std::isfinite(v.bias) ? std::clamp(v.bias, -0.24f, 0.24f) : 0.0f;
            v.curve = std::isfinite(v.curve) ? std::clamp(v.curve, 0.8f, 1.8f) : 1.0f;
            if (!(v.bias == saturatedBias)) // settles within a few hundred ms; NaN at first
            {
                saturatedBias = v.bias;
                // Through the same batch as the signal, so zero in still gives exactly zero out.
                alignas(16) float b[4] = { v.bias, -0.38f * v.bias, 0.0f, 0.0f };
                saturate4(b);
                biasSaturation = b[0];
                negativeBiasSaturation = b[1];
            }
            // Stored with each frame because the bias may change within a chunk, while the
            // saturation stage runs only after all its frames have been taken.
            v.mb = biasSaturation;
            v.nb = negativeBiasSaturation;
        };
        if (steady)
            take(values[0], [&](int k) { return held[k]; });
        if constexpr (knownChannels == 2)
        {
            // inputStage of both channels at once.
            Pair lowCutState = pairOf(state[0].lowCutState, state[1].lowCutState);
            Pair splitState = pairOf(state[0].splitState, state[1].splitState);
            Pair envelope = pairOf(state[0].envelope, state[1].envelope);
            const Pair attack = Pair {} + envelopeAttack, release = Pair {} + envelopeRelease;
            for (int j = 0; j < count; ++j)
            {
                // values[j] has to be filled before this frame reads it, and the later stages use
                // the same entry again.
                if (!steady)
                    take(values[j], [&](int k) { return stepped[k][j]; });
                const Values& v = values[j & frameMask];
                const std::uint64_t at = start + (std::uint64_t) j;
                const Pair x = finiteOrZero(pairOf(left[at], right[at]));
                lowCutState += (x - lowCutState) * lowCutCoefficient;
                const Pair a = x - v.lowCut * 0.42f * lowCutState;
                splitState += (a - splitState) * splitCoefficient;
                const Pair sg = (a - splitState) * (0.34f * v.tone + 0.82f) + (1.0f - 0.13f * v.lowCut) * splitState;
                const Pair e = magnitudeOf(sg) * v.inputGain;
                // The comparison picks attack or release for each channel separately, using the
                // envelope from before the update.
                envelope += (e - envelope) * selectPair(envelope < e, attack, release);
                const Pair out = sg * v.inputGain / (0.52f * v.sag * envelope + 1.0f);
                d[0][j] = out[0];
                d[1][j] = out[1];
            }
            for (int c = 0; c < 2; ++c)
            {
                state[c].lowCutState = lowCutState[c];
                state[c].splitState = splitState[c];
                state[c].envelope = envelope[c];
            }
        }
        else
            for (int j = 0; j < count; ++j)
            {
                if (!steady)
                    take(values[j], [&](int k) { return stepped[k][j]; });
                const Values& v = values[j & frameMask];
                for (int c = 0; c < channelCount; ++c)
                    d[c][j] = inputStage(state[c], io[c][start + (std::uint64_t) j], v);
            }

        // The oversampled steps between each frame's input and the one before.
        alignas(16) float inner[chunkFrames * 16], outer[chunkFrames * 16], y[chunkFrames * 16];
        // Rounds up to whole batches of four: one mono frame at factor 1 has total 1 and padded 4.
        // The arrays hold a multiple of 16 floats, so the padding always fits.
        const int total = count * steps, padded = (total + 3) & ~3;
        for (int j = 0; j < count; ++j)
            for (int r = 1; r <= oversampling; ++r)
                for (int c = 0; c < channelCount; ++c)
                {
                    // The first frame of a chunk continues from the last input of the previous
                    // chunk, which is why previousInput is updated only after this stage.
                    const float previous = j == 0 ? state[c].previousInput : d[c][j - 1];
                    // Linear interpolation that ends exactly on the frame's own input. At factor
                    // 4, going from 0 to 1 gives 0.25, 0.5, 0.75 and 1.
                    const float u = previous + (d[c][j] - previous) * (float) r * invF;
                    const float w = std::isfinite(u) ? std::clamp(u, -18.0f, 18.0f) : 0.0f;
                    // Ordered by frame, then step, then channel. At factor 2 in stereo, frame 3, r
                    // = 2, c = 1 lands at 3 x 4 + 2 + 1 = 15.
                    const int i = j * steps + (r - 1) * channelCount + c;
                    inner[i] = 0.58f * w - 0.38f * values[j & frameMask].bias;
                    outer[i] = w + values[j & frameMask].bias;
                }
        // The batches below read the padding too, so it needs defined values.
        for (int i = total; i < padded; ++i)
            inner[i] = outer[i] = 0.0f;
        for (int i = 0; i < padded; i += 4)
        {
            saturate4(inner + i);
            saturate4(outer + i);
        }
        for (int j = 0; j < count; ++j)
        {
            const Values& v = values[j & frameMask];
            // Subtracting the saturated bias returns each branch to zero at rest: with no signal,
            // inner equals nb and outer equals mb exactly. The curve then sets how hard the mix
            // drives the final tanh.
            for (int i = j * steps; i < (j + 1) * steps; ++i)
                y[i] = ((inner[i] - v.nb) * 0.16f + (outer[i] - v.mb) * 0.84f) * v.curve;
        }
        for (int i = total; i < padded; ++i)
            y[i] = 0.0f;
        for (int i = 0; i < padded; i += 4)
            saturate4(y + i);

        // Anti-alias filter, then the output stage, frame by frame.
        if constexpr (knownChannels == 2)
            if (config.softLimit)
            {
                // Both channels at once, as the loop below and outputStage
                // with the soft limit.
                const auto pairFrom = [&](float ChannelState::*member) { return pairOf(state[0].*member, state[1].*member); };
                const auto keep = [&](float ChannelState::*member, Pair x) {
                    state[0].*member = x[0];
                    state[1].*member = x[1];
                };
                Pair oversampledA = pairFrom(&ChannelState::oversampledA), oversampledB = pairFrom(&ChannelState::oversampledB);
                Pair dcInput = pairFrom(&ChannelState::dcInput), dcOutput = pairFrom(&ChannelState::dcOutput);
                Pair toneA = pairFrom(&ChannelState::toneA), toneB = pairFrom(&ChannelState::toneB);
                Pair bodyState = pairFrom(&ChannelState::bodyState);
                const PairMask sign = PairMask {} + std::numeric_limits<std::int32_t>::min();
                for (int j = 0; j < count; ++j)
                {
                    // Every oversampled step passes through both poles, but only the last
                    // oversampledB goes on, which brings the signal back to the base rate.
                    for (int r = 0; r < oversampling; ++r)
                    {
                        const int i = j * steps + r * 2;
                        oversampledA += (pairOf(y[i], y[i + 1]) - oversampledA) * oversampledCoefficient;
                        oversampledB += (oversampledA - oversampledB) * oversampledCoefficient;
                    }
                    const Values& v = values[j & frameMask];
                    dcOutput = dcPole * dcOutput + (oversampledB - dcInput);
                    dcInput = oversampledB;
                    const Pair z = dcOutput;
                    toneA += (z - toneA) * v.toneCoefficient;
                    toneB += (toneA - toneB) * v.toneCoefficient;
                    const Pair t = z + (toneB - z) * v.body;
                    bodyState += (t - bodyState) * bodyCoefficient;
                    Pair out = ((z - toneA) * ((v.presence - 0.5f) * 0.18f) + v.body * 0.11f * bodyState + t) * v.outputGain;
                    const Pair m = magnitudeOf(out);
                    // Computed for every lane, even below the knee. A magnitude near 0.575 brings
                    // q + 1 to zero, but the selection discards that lane.
                    const Pair q = (m - 0.78f) / 0.205f;
                    // Above the knee 0.78 and more, so its own sign bit is clear.
                    const Pair limited = 0.78f + 0.205f * q / (q + 1.0f);
                    out = selectPair(m > 0.78f, (Pair) ((PairMask) limited | ((PairMask) out & sign)), out);
                    out = finiteOrZero(out);
                    const std::uint64_t at = start + (std::uint64_t) j;
                    left[at] = out[0];
                    right[at] = out[1];
                    blockPeak = std::max(blockPeak, std::fabs(out[0]));
                    blockPeak = std::max(blockPeak, std::fabs(out[1]));
                }
                keep(&ChannelState::oversampledA, oversampledA);
                keep(&ChannelState::oversampledB, oversampledB);
                keep(&ChannelState::dcInput, dcInput);
                keep(&ChannelState::dcOutput, dcOutput);
                keep(&ChannelState::toneA, toneA);
                keep(&ChannelState::toneB, toneB);
                keep(&ChannelState::bodyState, bodyState);
                // Set once per chunk, since only the last input is needed to start the next
                // interpolation.
                state[0].previousInput = d[0][count - 1];
                state[1].previousInput = d[1][count - 1];
                // The chunk is complete here; falling through would filter and write it a second
                // time.
                continue;
            }
        // Reached by the <0, 0> form and by known stereo with the soft limit off.
        for (int j = 0; j < count; ++j)
        {
            for (int r = 0; r < oversampling; ++r)
                for (int c = 0; c < channelCount; ++c)
                {
                    ChannelState& s = state[c];
                    s.oversampledA += (y[j * steps + r * channelCount + c] - s.oversampledA) * oversampledCoefficient;
                    s.oversampledB += (s.oversampledA - s.oversampledB) * oversampledCoefficient;
                }
            for (int c = 0; c < channelCount; ++c)
            {
                state[c].previousInput = d[c][j];
                const float out = outputStage(state[c], values[j & frameMask]);
                io[c][start + (std::uint64_t) j] = out;
                blockPeak = std::max(blockPeak, std::fabs(out));
            }
        }
    }
    // In mono, channel 1 gets back the state it had at the start of the call.
    channels[0] = state[0];
    channels[1] = state[1];
    // Covers this call alone, as the larger of both channels. A call that returns early in
    // process() leaves the previous peak standing.
    peak = std::isfinite(blockPeak) ? blockPeak : 0.0f;
}
} // namespace tavreldaw::organ
