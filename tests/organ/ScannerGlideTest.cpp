// The scanner vibrato against a plain rule that steps every one of its eight
// glides at every sample. The scanner takes glides that have come to rest as
// constants for a block (a glide at its target, or at the last float short of
// it, steps to where it is), which must not change one bit of its output, its
// phase or its lines: through mode changes that set the glides moving, their
// settling, silence and signal, noise, mono and stereo, and blocks of every
// size, each sample is the rule's, bit for bit.
#include "organ/engine/FractionalDelayLine.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/ParameterSmoother.h"
#include "organ/engine/ScannerVibrato.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
// The scanner's rule, sample by sample, every glide stepped every sample.
struct ReferenceScanner
{
    struct Row
    {
        float depth, share;
    };
    // The first number scales the sweep depth, the second the wet share. Rows 1 to 3 can be fully
    // wet; rows 4 to 6 keep part of the dry signal. The mode indexes this table unchecked, so it
    // must stay within 0 to 6.
    static constexpr Row modes[7] = { { 0, 0 }, { 0.34f, 1 }, { 0.67f, 1 }, { 1.04f, 1 }, { 0.38f, 0.38f }, { 0.72f, 0.49f }, { 1.08f, 0.61f } };
    float taps[18];
    double sr = 48000.0, startPhase = 0.137, phase = 0.0, baseDelay = 0.0;
    std::uint32_t seed = 0, noiseState = 1;
    ScannerConfig config;
    FractionalDelayLine leftLine, rightLine;
    ParameterSmoother rate, depth, mix, spread, age, noise, gain, tone;
    float lowL1 = 0, lowL2 = 0, lowR1 = 0, lowR2 = 0;
    // Counts consecutive samples for which both lines were fed exactly zero. Once it reaches the
    // line size, nothing but zeros is left in either line.
    std::uint64_t zeroWrites = 0;

    explicit ReferenceScanner(const ScannerSettings& s)
    {
        for (int k = 0; k < 18; ++k)
            taps[k] = (float) std::sin(coeff::twoPi * k / 18.0);
        sr = s.sampleRate;
        seed = s.seed != 0 ? s.seed : OrganRandom::tag32("SCAN");
        startPhase = coeff::wrapUnit(s.startPhase);
        rate.configure(sr, 45, 0);
        depth.configure(sr, 32, 0);
        mix.configure(sr, 28, 0);
        spread.configure(sr, 45, 0);
        age.configure(sr, 65, 0);
        noise.configure(sr, 90, 0);
        gain.configure(sr, 24, 1);
        tone.configure(sr, 65, coeff::onePoleCoefficient(sr, 14500));
        baseDelay = 0.00415 * sr;
        // The targets must be set before the snap below, so that every glide starts at rest on the
        // value the default config asks for.
        update();
        for (auto* sm : { &rate, &depth, &mix, &spread, &age, &noise, &gain, &tone })
            sm->snap(sm->target);
        leftLine.clear();
        rightLine.clear();
        // Freshly cleared lines count as a full length of zero writes, which lets the very first
        // block qualify as silent.
        zeroWrites = FractionalDelayLine::size;
        phase = startPhase;
        noiseState = seed;
    }

    void configure(const ScannerConfig& c)
    {
        config = c; // the cases keep every field in range
        update();
    }

    // Moves only the targets. The current values follow one step per sample in process, so a
    // change of config sets the glides moving from wherever they stand.
    void update()
    {
        const float i = config.intensity;
        const float a = coeff::clamp01(config.age + 0.12f * i);
        const Row& row = modes[config.mode];
        const float baseDepthMs = config.variant == 1 ? 1.12f : 0.88f;
        const float baseRate = config.variant == 1 ? 6.82f : 6.48f;
        rate.setTargetIfFinite((1.0f - 0.045f * i) * baseRate * config.rateScale);
        // The depth is in samples: mode 3, variant 0, at 48 kHz with depthScale 1 and no intensity
        // gives 1.04 * 0.88 * 0.001 * 48000, about 43.9, swinging around a base delay of 199.2.
        depth.setTargetIfFinite((float) (row.depth * baseDepthMs * config.depthScale * (1.0f + 0.1f * i) * 0.001 * sr));
        spread.setTargetIfFinite((0.038f + 0.024f * i) * config.spread);
        mix.setTargetIfFinite(coeff::clamp01((1.0f - 0.06f * i) * row.share * config.mix));
        age.setTargetIfFinite(a);
        noise.setTargetIfFinite((0.00018f + 0.00008f * a) * config.noise);
        gain.setTargetIfFinite(config.outputGain);
        // Age and variant 1 both lower the cutoff: age 0.4 with intensity 0.5 gives a = 0.46, so
        // variant 1 lands at 15800 - 2806 - 900 = 12094 Hz.
        tone.setTargetIfFinite(coeff::onePoleCoefficient(sr, 15800.0 - 6100.0 * a - (config.variant == 1 ? 900.0 : 0.0)));
    }

    // Crossfades the two taps around phase p. For p = 0.25, x is 4.5, so taps 4 and 5 weigh the
    // same; for p = 0.99, tap 17 fades into tap 0 through the modulo.
    float scanRead(const FractionalDelayLine& line, double p, float d) const
    {
        const double x = 18.0 * p;
        const int k = (int) x;
        const float f = (float) (x - k);
        const int t0 = k % 18, t1 = (k + 1) % 18;
        const float y1 = line.read(taps[t1] * d + baseDelay);
        const float y0 = line.read(taps[t0] * d + baseDelay);
        constexpr float halfPi = 1.5707963267948966f;
        const float s1 = coeff::sinSeries(f * halfPi), s0 = coeff::sinSeries((1.0f - f) * halfPi);
        // The sine weights add up to about 1.41 halfway between taps and 1 on a tap, so dividing
        // by their sum keeps the level even across the sweep.
        return (y1 * s1 + y0 * s0) / (s1 + s0 + 1e-12f);
    }

    void process(float* left, float* right, std::uint64_t n)
    {
        // A null right pointer, or one equal to left, means mono: the right line is then fed from
        // the left input, and only left is written.
        const bool stereo = right != nullptr && right != left;
        // Decided once per block, and only when the mix has arrived at zero as well as being aimed
        // there. After a switch to mode 0 the wet path therefore keeps running until the fade has
        // ended.
        const bool bypass = config.mode == 0 && std::fabs(mix.current) < 0.000001f && std::fabs(mix.target) < 0.000001f;
        // A block is silent only if nothing can still sound: empty lines, filters at exactly zero,
        // and noise both at and aimed at zero. One non-zero input sample then rules it out for the
        // whole block.
        bool silent = zeroWrites >= FractionalDelayLine::size && lowL1 == 0.0f && lowL2 == 0.0f && lowR1 == 0.0f && lowR2 == 0.0f
                      && noise.current == 0.0f && noise.target == 0.0f;
        for (std::uint64_t j = 0; silent && j < n; ++j)
            silent = left[j] == 0.0f && (!stereo || right[j] == 0.0f);
        for (std::uint64_t j = 0; j < n; ++j)
        {
            if (silent)
            {
                // Glides and phase advance through silence too, so the next signal meets the
                // scanner where it would have turned to. No noise is drawn, as none would be at
                // level zero.
                tone.step();
                noise.step();
                const float r = rate.step();
                depth.step();
                spread.step();
                mix.step();
                age.step();
                gain.step();
                if (!bypass)
                {
                    left[j] = 0.0f;
                    if (stereo)
                        right[j] = 0.0f;
                }
                phase += r / sr;
                if (phase >= 1.0)
                    phase -= std::floor(phase);
                continue;
            }
            // Non-finite input becomes zero before the filters, which feed back on themselves and
            // would otherwise hold a NaN for good.
            const float L = std::isfinite(left[j]) ? left[j] : 0.0f;
            const float R = stereo ? (std::isfinite(right[j]) ? right[j] : 0.0f) : L;
            const float c = tone.step();
            lowL1 += (L - lowL1) * c;
            lowL2 += (lowL1 - lowL2) * c;
            lowR1 += (R - lowR1) * c;
            lowR2 += (lowR1 - lowR2) * c;
            const float nz = noise.step();
            float g = 0.0f, h = 0.0f;
            if (nz > 1e-10f || noise.target > 1e-10f)
            {
                // Both channels draw from one state, left first, so the order and the condition
                // decide every later noise value.
                g = OrganRandom::nextNoise32(noiseState);
                h = OrganRandom::nextNoise32(noiseState);
            }
            const float toLeft = lowL2 + g * nz, toRight = lowR2 + h * nz;
            // The lines are written before they are read, and in bypass as well, so they already
            // hold recent signal when a wet mode returns.
            leftLine.write(toLeft);
            rightLine.write(toRight);
            zeroWrites = toLeft == 0.0f && toRight == 0.0f ? zeroWrites + 1 : 0;
            const float r = rate.step();
            const float d = depth.step();
            const float sp = spread.step();
            const float B = coeff::clamp01(mix.step());
            const float ag = age.step();
            const float gn = gain.step();
            if (!bypass)
            {
                // The channels read half the spread to either side of the phase. With phase 0.01
                // and spread 0.038 the left falls at -0.009, which has to wrap to 0.991.
                const double pL = coeff::wrapUnit(phase - sp * 0.5), pR = coeff::wrapUnit(phase + sp * 0.5);
                const float wL = scanRead(leftLine, pL, d), wR = scanRead(rightLine, pR, d);
                // The cubic term rounds off peaks with age. The right channel adds its two terms
                // in the other order, which changes no bit; regrouping the products could.
                const float outL = ((wL - 0.055f * ag * wL * wL * wL) * B + (1.0f - B) * L) * gn;
                const float outR = ((1.0f - B) * R + B * (wR - 0.055f * ag * wR * wR * wR)) * gn;
                left[j] = std::isfinite(outL) ? outL : 0.0f;
                if (stereo)
                    right[j] = std::isfinite(outR) ? outR : 0.0f;
            }
            phase += r / sr;
            if (phase >= 1.0)
                phase -= std::floor(phase);
        }
        // A silent block wrote nothing, and the lines hold only zeros, so moving the index by n
        // leaves them as n zero writes would have.
        if (silent)
        {
            leftLine.writeIndex = (leftLine.writeIndex + n) & FractionalDelayLine::mask;
            rightLine.writeIndex = (rightLine.writeIndex + n) & FractionalDelayLine::mask;
        }
    }
};

struct GlideCase
{
    const char* name;
    double rate;
    std::uint64_t block;
    bool stereo;
    float noise;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const GlideCase& c, std::ostream* os) { *os << c.name; }

class ScannerGlides : public testing::TestWithParam<GlideCase>
{
};


TEST_P(ScannerGlides, GlidesAtRestGiveTheBitsOfEveryGlideSteppedEverySample)
{
    const GlideCase& cs = GetParam();
    ScannerSettings settings;
    settings.sampleRate = cs.rate;
    settings.maximumBlock = cs.block;
    settings.seed = 0x5CA77u;
    auto scanner = std::make_unique<ScannerVibrato>();
    ASSERT_TRUE(scanner->prepare(settings));
    auto reference = std::make_unique<ReferenceScanner>(settings);
    // Each stage long enough for the glides to settle (a few hundred ms),
    // some with signal, some silent: off, vibrato, chorus, a slower rate
    // and the other voicing, off again, vibrato once more.
    struct Stage
    {
        std::uint8_t mode, variant;
        float rateScale, mix, age, intensity;
        bool signal;
    };
    // The silent stages come both in mode 0 and in a wet mode, so glides also move and settle
    // without signal. With a noise setting above zero the noise target is never zero, and no block
    // counts as silent.
    const Stage stages[] = { { 0, 0, 1.0f, 0.0f, 0.12f, 0.0f, false }, { 0, 0, 1.0f, 0.0f, 0.12f, 0.0f, true },
                             { 3, 0, 1.0f, 1.0f, 0.12f, 0.0f, true },  { 6, 0, 1.0f, 1.0f, 0.4f, 0.5f, true },
                             { 6, 1, 0.6f, 0.7f, 0.4f, 0.5f, false }, { 2, 1, 1.4f, 1.0f, 0.9f, 1.0f, true },
                             { 0, 0, 1.0f, 0.0f, 0.12f, 0.0f, false }, { 0, 0, 1.0f, 0.0f, 0.12f, 0.0f, true },
                             { 1, 0, 1.0f, 1.0f, 0.12f, 0.0f, true } };
    const std::uint64_t stageSamples = (std::uint64_t) (0.7 * cs.rate);
    std::vector<float> l(cs.block), r(cs.block), lr(cs.block), rr(cs.block);
    std::uint64_t t = 0, differences = 0, written = 0;
    for (const Stage& st : stages)
    {
        ScannerConfig c;
        c.mode = st.mode;
        c.variant = st.variant;
        c.rateScale = st.rateScale;
        c.mix = st.mix;
        c.age = st.age;
        c.intensity = st.intensity;
        c.noise = cs.noise;
        scanner->configure(c);
        reference->configure(c);
        // Stages run in whole blocks and may overshoot: 33600 samples in blocks of 128 take 263
        // blocks, 33664 samples. The running t keeps the sines continuous across stages.
        for (std::uint64_t done = 0; done < stageSamples; done += cs.block, t += cs.block)
        {
            for (std::uint64_t j = 0; j < cs.block; ++j)
            {
                const double x = (double) (t + j) / cs.rate;
                l[j] = st.signal ? (float) (0.4 * std::sin(6.283185307179586 * 523.0 * x)) : 0.0f;
                r[j] = st.signal ? (float) (0.3 * std::sin(6.283185307179586 * 331.0 * x)) : 0.0f;
            }
            // Both scanners work in place, so each needs its own copy of the input.
            lr = l;
            rr = r;
            scanner->process(l.data(), cs.stereo ? r.data() : nullptr, cs.block);
            reference->process(lr.data(), cs.stereo ? rr.data() : nullptr, cs.block);
            for (std::uint64_t j = 0; j < cs.block; ++j)
            {
                const bool same = tavreltest::sameFloatBits(l[j], lr[j]) && (!cs.stereo || tavreltest::sameFloatBits(r[j], rr[j]));
                written += l[j] != 0.0f ? 1 : 0;
                // Every mismatch is counted, but only the first five are printed.
                if (!same && differences++ < 5)
                    ADD_FAILURE() << cs.name << ": sample " << t + j << " (mode " << (int) st.mode << "): " << l[j] << " against "
                                  << lr[j];
            }
        }
    }
    EXPECT_EQ(differences, 0u) << cs.name;
    // Equal bits alone would also pass if both sides gave nothing but zeros.
    EXPECT_GT(written, stageSamples) << cs.name; // the wet stages were heard
}

// Block 1 puts the per-block decisions at every sample, and 37 does not divide the stage length.
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ScannerGlides,
                         testing::Values(GlideCase { "stereo48kBlock128", 48000.0, 128, true, 0.0f },
                                         GlideCase { "mono48kBlock128", 48000.0, 128, false, 0.0f },
                                         GlideCase { "stereo44kBlock1", 44100.0, 1, true, 0.0f },
                                         GlideCase { "stereo96kBlock512", 96000.0, 512, true, 0.0f },
                                         GlideCase { "noisy48kBlock64", 48000.0, 64, true, 0.6f },
                                         GlideCase { "mono32kBlock37", 32000.0, 37, false, 0.0f }),
                         [](const testing::TestParamInfo<GlideCase>& info) { return std::string(info.param.name); });
} // namespace
