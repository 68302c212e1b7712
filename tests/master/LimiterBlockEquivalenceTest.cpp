/*
 * Generates each signal once per combination of rate and block size, runs it through MasterLimiter
 * in blocks and through ReferenceLimiter a frame at a time, and compares samples, gain and safety
 * event count. In the reference, a frame is guarded, measured by detect, turned into a required
 * gain, held by a windowed minimum and smoothed. The resulting gain is applied to the frame
 * leaving the delay line, not to the one just measured. That delay lets the gain come down before
 * the peak is output.
 */
#include "master/MasterLimiter.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

// The limiter estimates its peaks a block at a time with vector kernels. This
// checks it against the plain sample-by-sample form of the same limiter, kept
// here in its most direct shape (scalar sums in tap order, a deque for the
// windowed minimum): the two may differ by float rounding only.
namespace
{
// 4x over-sampling filter of the broadcast loudness recommendation, phase by
// tap (tap k applies to the sample k steps back).
constexpr double shortKernel[4][12] = {
    {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
     0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
    {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
     0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
    {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
     0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
    {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
     0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750}};

// The branch supplies the limit 1 where the division would be 0 / 0. The kernel offsets below are
// odd multiples of 1/8, so they never land on it.
double sinc(double x)
{
    return std::abs(x) < 1.0e-12 ? 1.0 : std::sin(tavreltest::kPi * x) / (tavreltest::kPi * x);
}

class ReferenceLimiter
{
public:
    explicit ReferenceLimiter(double rate)
    {
        rate = std::max(rate, 8000.0);
        // At 48 kHz this is 144 samples. The floor of 74 keeps lookahead - 72, the cap on the
        // attack below, at 2 or more for low rates.
        lookahead = std::max(74, (int) std::ceil(rate * 0.003));
        const int a = (int) std::ceil(rate * 0.0008);
        // The 144-tap kernel is centred about 72 samples back, so a peak between samples is seen
        // that late. The ramp must fit in what remains of the lookahead: at 48 kHz it takes 39
        // samples of the 72 available.
        attack = a < 1 ? 1 : std::min(a, lookahead - 72);
        // One-pole release with a 0.12 s time constant, which is 5760 samples at 48 kHz.
        releaseCoeff = 1.0f - std::exp(-1.0f / ((float) rate * 0.12f));
        double largest = 0.0;
        for (int p = 0; p < 4; ++p)
        {
            double absSum = 0.0;
            for (int j = 0; j < 144; ++j)
            {
                // Distance of tap j from the interpolated point. The four phases fall at 1/8, 3/8,
                // 5/8 and 7/8 between two samples, and the second sinc factor tapers the first
                // over 72 samples.
                const double b = 71.5 - j + 0.125 + 0.25 * p;
                longKernel[p][j] = (float) (sinc(b) * sinc(b / 72.0));
                absSum += std::abs((double) longKernel[p][j]);
            }
            largest = std::max(largest, absSum);
        }
        // The greatest sum of absolute taps in either kernel bounds how far interpolation can
        // raise a sample peak. 2.0228271 is that sum for phases 1 and 2 of shortKernel.
        normBound = std::max(2.0228271f, (float) largest);
        delay.assign((size_t) lookahead, {0.0f, 0.0f});
        history[0].assign(144, 0.0f);
        history[1].assign(144, 0.0f);
    }

    void process(float& l, float& r)
    {
        bool replaced = false;
        auto guard = [&replaced](float x) {
            if (!std::isfinite(x))
                return replaced = true, 0.0f;
            if (std::abs(x) > 64.0f)
                return replaced = true, std::copysign(64.0f, x);
            return x;
        };
        l = guard(l);
        r = guard(r);
        // Counts frames, not samples: two replaced channels add one event.
        safetyEvents += replaced ? 1 : 0;

        const float ceiling = MasterLimiter::detectionCeiling;
        const float peak = detect(l, r, ceiling);
        const float required = peak <= ceiling ? 1.0f : std::clamp(ceiling / peak, 0.0f, 1.0f);

        // The minimum must outlast both the delay and the detector's lag, or the gain could
        // recover before the peak has left. At 48 kHz it spans 216 frames.
        const std::uint64_t window = (std::uint64_t) lookahead + 72;
        while (!minimum.empty() && counter >= minimum.front().second + window)
            minimum.pop_front();
        // Keeps the gains rising from front to back, so the front is the window's minimum. Equal
        // values are dropped as well, which leaves the newest and longest-lived one.
        while (!minimum.empty() && minimum.back().first >= required)
            minimum.pop_back();
        minimum.emplace_back(required, counter);
        const float u = minimum.front().first;

        // Only a minimum below the current target starts a ramp; a repeated one does not restart
        // it.
        if (u < targetGain - 1.0e-7f)
        {
            targetGain = u;
            rampRemaining = attack;
            rampStep = (u - gain) / (float) attack;
        }
        if (rampRemaining > 0)
        {
            gain += rampStep;
            // Ends on the target exactly, whether the steps run out or rounding gets there early.
            if (--rampRemaining == 0 || !(targetGain < gain))
                gain = targetGain, rampRemaining = 0, rampStep = 0.0f;
        }
        else
        {
            // Catches dips too small to have started a ramp.
            gain = std::min(gain, u);
            if (u > gain)
            {
                gain += (u - gain) * releaseCoeff;
                // The exponential approach only creeps towards u, so the last 1.0e-6 is closed in
                // one go.
                if (u - gain < 1.0e-6f)
                    gain = u;
            }
            targetGain = u;
        }

        // Read before the slot is overwritten: it holds the frame from lookahead calls ago.
        const auto delayed = delay[(size_t) writePos];
        delay[(size_t) writePos] = {l, r};
        writePos = (writePos + 1) % lookahead;
        float outL = gain * delayed.first, outR = gain * delayed.second;
        const float m = std::max(std::abs(outL), std::abs(outR));
        const float safety = MasterLimiter::safetyCeiling;
        if (m > safety)
        {
            // One factor for both channels keeps their balance, and the clamp absorbs rounding in
            // the product. The cut stays in gain and cancels the ramp, so the next frame continues
            // from the lower value.
            const float k = safety / m;
            outL = std::clamp(outL * k, -safety, safety);
            outR = std::clamp(outR * k, -safety, safety);
            gain *= k;
            targetGain = std::min(gain, targetGain);
            rampStep = 0.0f;
            rampRemaining = 0;
            ++safetyEvents;
        }
        l = outL;
        r = outR;
        ++counter;
    }

    float gain = 1.0f;
    std::uint64_t safetyEvents = 0;

private:
    int lookahead = 0, attack = 0, writePos = 0, rampRemaining = 0;
    float releaseCoeff = 0.0f, normBound = 0.0f, targetGain = 1.0f, rampStep = 0.0f;
    float longKernel[4][144]{};
    std::vector<std::pair<float, float>> delay;
    std::vector<float> history[2]; // newest first
    int overGate[2] = {0, 0};
    std::deque<std::pair<float, std::uint64_t>> minimum;
    std::uint64_t counter = 0;

    float detect(float l, float r, float ceiling)
    {
        // If no sample in the history exceeds the gate, no kernel sum can exceed gate x normBound
        // = ceiling. The required gain is then 1 unless a raw sample is over, and the sums can be
        // skipped.
        const float gate = ceiling / normBound;
        const float in[2] = {l, r};
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& h = history[ch];
            // The oldest sample leaves the count before it leaves the history. This relies on the
            // same ceiling in every call, since it was counted against the gate of its own time.
            if (std::abs(h.back()) > gate && overGate[ch] > 0)
                --overGate[ch];
            h.pop_back();
            h.insert(h.begin(), in[ch]);
            if (std::abs(in[ch]) > gate)
                ++overGate[ch];
        }
        float result = std::max(std::abs(l), std::abs(r));
        if (overGate[0] == 0 && overGate[1] == 0)
            return result;
        for (const auto& h : history)
            for (int p = 0; p < 4; ++p)
            {
                float shortSum = 0.0f, longSum = 0.0f;
                for (int k = 0; k < 12; ++k)
                    shortSum += (float) shortKernel[p][k] * h[(size_t) k];
                for (int j = 0; j < 144; ++j)
                    longSum += longKernel[p][j] * h[(size_t) j];
                result = std::max({result, std::abs(shortSum), std::abs(longSum)});
            }
        return result;
    }
};

struct SignalCase
{
    const char* name;
    float (*gen)(int i, int ch, juce::Random& rng);
};

// The sine is sampled 45 degrees off its crests: its samples reach only 0.672 while the wave peaks
// at 0.95, so it exercises the interpolated peaks.
const SignalCase signals[] = {
    {"hot noise", [](int, int, juce::Random& rng) { return (rng.nextFloat() * 2.0f - 1.0f) * 2.0f; }},
    {"quarter-rate sine between the samples",
     [](int i, int, juce::Random&) { return (float) (0.95 * std::sin(tavreltest::kPi / 2.0 * i + tavreltest::kPi / 4.0)); }},
    {"bursts over a quiet tone",
     [](int i, int ch, juce::Random& rng) {
         const float tone = 0.2f * (float) std::sin(0.031 * i + ch);
         // Bursts fill samples 700 to 1399, 2800 to 3499 and so on, leaving 1400 quiet samples for
         // the release.
         return (i / 700) % 3 == 1 ? tone + (rng.nextFloat() - 0.5f) * 3.0f : tone;
     }},
    {"spikes, clipping and non-finite input",
     [](int i, int ch, juce::Random&) {
         // The guard turns this frame into 0 and 64, which is one safety event.
         if (i % 997 == 0)
             return ch == 0 ? std::numeric_limits<float>::quiet_NaN() : 100.0f;
         return i % 251 == 0 ? 1.0f : 0.1f * (float) std::sin(0.002 * i);
     }},
};

using Kernel = MasterLimiter::TruePeakDetector::Kernel;

class LimiterBlockEquivalence : public ::testing::TestWithParam<Kernel>
{
};
} // namespace

TEST_P(LimiterBlockEquivalence, SameOutputAsTheSampleBySampleForm)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& signal : signals)
            for (int block : {1, 37, 128, 1000})
            {
                SCOPED_TRACE(testing::Message() << signal.name << ", " << rate << " Hz, block " << block);
                MasterLimiter lim;
                lim.prepare(rate);
                if (!lim.useDetectorKernel(GetParam()))
                    GTEST_SKIP() << "the processor lacks AVX2 with fused multiply-add";
                ReferenceLimiter ref(rate);
                juce::Random rng(11);
                juce::AudioBuffer<float> buf(2, block);
                const int total = 12000;
                // A few units in the last place of the output: the sums are
                // added in another order (and fused where the processor can).
                const float tolerance = 1.0e-5f;
                float worst = 0.0f, loudest = 0.0f;
                for (int start = 0; start < total; start += block)
                {
                    const int n = std::min(block, total - start);
                    // The last block may be short: with 37 samples a block, 12 remain.
                    buf.setSize(2, n, false, false, true);
                    // Frame by frame, then channel, so the random draws and thus the input are the
                    // same for every block size.
                    for (int i = 0; i < n; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            buf.setSample(ch, i, signal.gen(start + i, ch, rng));
                    // The input is copied and run through the reference first, because lim.process
                    // overwrites buf.
                    std::vector<std::pair<float, float>> expected((size_t) n);
                    for (int i = 0; i < n; ++i)
                    {
                        expected[(size_t) i] = {buf.getSample(0, i), buf.getSample(1, i)};
                        ref.process(expected[(size_t) i].first, expected[(size_t) i].second);
                    }
                    lim.process(buf);
                    for (int i = 0; i < n; ++i)
                    {
                        worst = std::max({worst, std::abs(buf.getSample(0, i) - expected[(size_t) i].first),
                                          std::abs(buf.getSample(1, i) - expected[(size_t) i].second)});
                        loudest = std::max({loudest, std::abs(buf.getSample(0, i)), std::abs(buf.getSample(1, i))});
                    }
                    // Checked after each block, so a drift in gain is reported near where it
                    // starts.
                    ASSERT_NEAR(lim.getCurrentGain(), ref.gain, tolerance) << "after sample " << start + n;
                }
                EXPECT_LE(worst, tolerance);
                EXPECT_EQ(lim.getSafetyEventCount(), ref.safetyEvents);
                EXPECT_GT(loudest, 0.05f); // the signal went through
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LimiterBlockEquivalence, ::testing::Values(Kernel::portable, Kernel::avx2),
                         [](const auto& info) { return info.param == Kernel::avx2 ? "Avx2" : "Portable"; });
