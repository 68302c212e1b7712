/*
 * Chooses where a pad sample loops and, if needed, rewrites the samples before the loop end so
 * that the jump back is smooth. Loop points from the file are used when they are long enough;
 * otherwise a steady region is found by level and its ends are moved to where the waveforms match
 * best. The same score guides that search and sets the gain of the final crossfade. Loop ends are
 * exclusive throughout, and the buffer is changed only in the crossfade, after the search is over.
 */
#include "pads/PadLoopPoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
int roundHalfAway(double x) { return (int) std::lround(x); }

// A valid score beats an invalid one, and a near tie keeps the earlier candidate, so rounding
// noise does not move a loop point.
bool better(const PadLoopScore& candidate, const PadLoopScore& best)
{
    return candidate.valid && (!best.valid || candidate.score > best.score + 1.0e-8);
}

// Moments of one signal over the windows before the loop start (a) and the loop end (b).
struct Moments
{
    // Sums, sums of squares and the cross product are enough to derive energies and covariance
    // later without a second pass over the samples.
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    void add(double a, double b)
    {
        sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
    }
};
} // namespace

std::pair<int, int> readWavLoopPoints(const juce::StringPairArray& metadata, int n)
{
    if (metadata.getValue("NumSampleLoops", "0").getIntValue() <= 0)
        return { -1, -1 };
    const auto start = metadata.getValue("Loop0Start", "-1").getLargeIntValue();
    const auto end = metadata.getValue("Loop0End", "-1").getLargeIntValue();
    // Values stay 64-bit until they have been checked and clipped against n, so a huge number in
    // the file cannot overflow an int.
    if (start < 0 || start >= end || start >= n)
        return { -1, -1 };
    // The file's loop end is inclusive; ours is exclusive.
    const int loopStart = (int) std::min<juce::int64>(n - 1, start);
    // A file loop of 1000..4999 becomes 1000..5000, cut to n if the sample is shorter. The result
    // holds at least one sample.
    juce::int64 loopEnd = end + 1;
    loopEnd = std::max<juce::int64>(loopEnd, loopStart + 1);
    loopEnd = std::min<juce::int64>(loopEnd, n);
    return { loopStart, (int) loopEnd };
}

std::pair<int, int> findStableLoopRegion(const juce::AudioBuffer<float>& buffer, double rate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // Levels are measured in 50 ms windows, 2400 samples at 48 kHz. With seven windows or fewer
    // the whole sample is returned as the region.
    const int w = std::max(1, (int) (rate * 0.05));
    const int windows = n / w;
    if (windows <= 7)
        return { 0, n };
    std::vector<double> levels((size_t) windows);
    for (int j = 0; j < windows; ++j)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = buffer.getReadPointer(c, j * w);
            for (int i = 0; i < w; ++i)
                sum += (double) x[i] * x[i];
        }
        levels[(size_t) j] = std::sqrt(sum / w / std::max(1, channels));
    }
    // The reference level is the median of the second half, so a slow attack at the beginning does
    // not pull it down.
    std::vector<double> later(levels.begin() + windows / 2, levels.end());
    const auto middle = later.begin() + (std::ptrdiff_t) (later.size() / 2);
    std::nth_element(later.begin(), middle, later.end());
    const double median = *middle;
    if (median <= 0.0)
        return { 0, n };
    const double threshold = 0.85 * median;

    // Drops the quiet windows at the end, such as a fade-out. If none is dropped, the end is n,
    // which keeps the samples after the last full window.
    int kept = windows;
    while (kept > 0 && levels[(size_t) kept - 1] < threshold)
        --kept;
    const int end = kept < windows ? kept * w : n;

    // Walking backwards, the last window whose steady run reaches 40 windows is
    // the first window of the earliest run of at least two seconds.
    int steady = 0, first = -1;
    for (int j = kept - 1; j >= 0; --j)
    {
        steady = levels[(size_t) j] >= threshold ? steady + 1 : 0;
        if (steady >= 40)
            first = j;
    }
    // Starts one second into the steady run, which lasts about two, so the start stays inside it.
    // At 48 kHz a run from window 10 gives 24000 + 48000 = 72000. Without a run, or with one from
    // window 0, the start is 0.
    const int start = first > 0 ? first * w + (int) rate : 0;
    return { start, end };
}

// Compares the w samples before the start with the w before the end: if they are alike, playback
// can jump from one place to the other. Identical windows that are not constant score 1. The
// result stays invalid when a window does not fit or has no energy.
PadLoopScore scoreLoopMatch(const juce::AudioBuffer<float>& buffer, int start, int end, int w)
{
    PadLoopScore result;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (w < 8 || start < w || end < w || start >= end || end > n || channels < 1)
        return result;

    const bool stereo = channels >= 2;
    const int signals = stereo ? 4 : 1;
    Moments m[4];
    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getReadPointer(stereo ? 1 : 0);
    for (int i = 0; i < w; ++i)
    {
        const double la = left[start - w + i], lb = left[end - w + i];
        m[0].add(la, lb);
        if (stereo)
        {
            const double ra = right[start - w + i], rb = right[end - w + i];
            m[1].add(ra, rb);
            // Mid and side are scored as well, because a mismatch in the stereo image can hide
            // behind well-matched left and right channels.
            m[2].add((la + ra) * 0.5, (lb + rb) * 0.5);
            m[3].add((la - ra) * 0.5, (lb - rb) * 0.5);
        }
    }
    double energyA[4] {}, energyB[4] {}, covariance[4] {}, correlation[4] {};
    for (int s = 0; s < signals; ++s)
    {
        // Removing the mean keeps a constant offset from counting as likeness, and max absorbs a
        // slightly negative rounding result.
        energyA[s] = std::max(0.0, m[s].saa - m[s].sa * m[s].sa / w);
        energyB[s] = std::max(0.0, m[s].sbb - m[s].sb * m[s].sb / w);
        covariance[s] = m[s].sab - m[s].sa * m[s].sb / w;
        const double root = std::sqrt(energyA[s] * energyB[s]);
        correlation[s] = root > 1.0e-15 ? std::clamp(covariance[s] / root, -1.0, 1.0) : 0.0;
    }
    const double ea = stereo ? energyA[0] + energyA[1] : energyA[0];
    const double eb = stereo ? energyB[0] + energyB[1] : energyB[0];
    const double v = stereo ? covariance[0] + covariance[1] : covariance[0];
    const double root = std::sqrt(ea * eb);
    if (root <= 1.0e-15)
        return result;
    const double overall = std::clamp(v / root, -1.0, 1.0);
    double lowest = overall;
    for (int s = 0; s < signals; ++s)
        if (std::min(energyA[s], energyB[s]) > 0.005 * std::min(ea, eb))
            lowest = std::min(lowest, correlation[s]);
    // Half the log of an energy ratio is the log of the amplitude ratio. Twice the amplitude gives
    // 0.69 and costs about 0.083 of the score.
    const double level = std::min(2.0, std::abs(0.5 * std::log((ea + 1e-20) / (eb + 1e-20))));
    // Measures how far the left/right ratio changes between the windows; a pad that leans equally
    // to one side in both costs nothing.
    const double balance = stereo ? std::min(2.0, std::abs(0.5 * std::log((energyB[0] + 1e-20) / (energyB[1] + 1e-20))
                                                           - 0.5 * std::log((energyA[0] + 1e-20) / (energyA[1] + 1e-20))))
                                  : 0.0;
    result.score = 0.75 * overall + 0.25 * lowest - 0.12 * level - 0.05 * balance;
    result.overall = (float) overall;
    result.lowest = (float) lowest;
    result.valid = true;
    return result;
}

// Alternates between the ends: start against the old end, end against the new start, then start
// again against the new end. The start is sought up to 2 s later and the end up to 1.5 s earlier,
// and minimumLength limits both. After a stop, start and end may already have moved, so the caller
// must discard them.
PadLoopScore refineLoopPoints(const juce::AudioBuffer<float>& buffer, double rate, int minimumLength, int& start, int& end,
                              const PadLoopStop& shouldStop)
{
    const int w = std::max(32, roundHalfAway(rate * 0.12));
    // At 48 kHz this is 69 samples, so the coarse pass scores about 1400 positions over 2 s before
    // the fine pass.
    const int step = std::max(1, roundHalfAway(rate / 700.0));
    const int s0 = start, e0 = end;
    bool stopped = false;
    // Coarse steps over lo..hi, then every sample within one step of the best;
    // the initial position stands unless a candidate beats it.
    auto search = [&](int initial, int lo, int hi, auto scoreAt) {
        auto best = scoreAt(initial);
        int bestPosition = initial;
        auto consider = [&](int p) {
            // Asked before each candidate, since each score reads a whole window and a full search
            // takes many of them.
            if (shouldStop && shouldStop())
                stopped = true;
            else if (const auto c = scoreAt(p); better(c, best))
                best = c, bestPosition = p;
        };
        for (int p = lo; p <= hi && !stopped; p += step)
            consider(p);
        const int coarse = bestPosition;
        for (int p = std::max(lo, coarse - step); p <= std::min(hi, coarse + step) && !stopped; ++p)
            consider(p);
        return bestPosition;
    };
    auto searchStart = [&](int against) {
        const int hi = std::min(s0 + (int) (2.0 * rate), against - minimumLength);
        // A start with fewer than w samples before it cannot be scored, so a region beginning at 0
        // keeps its start.
        if (s0 >= w && hi >= s0)
            start = search(s0, s0, hi, [&](int p) { return scoreLoopMatch(buffer, p, against, w); });
    };

    searchStart(e0);
    const int lo = std::max(e0 - (int) (1.5 * rate), start + minimumLength);
    if (!stopped && e0 >= lo)
        end = search(e0, lo, e0, [&](int q) { return scoreLoopMatch(buffer, start, q, w); });
    if (!stopped)
        searchStart(end);
    if (stopped)
        return {};
    return scoreLoopMatch(buffer, start, end, w);
}

// Blends the samples before the start into those before the end. The last sample written equals
// the one just before start, so the jump back continues the original waveform.
void crossfadeLoopSeam(juce::AudioBuffer<float>& buffer, int start, int end, int length, float correlation)
{
    if (length <= 0 || start < length || end > buffer.getNumSamples() || end < length)
        return;
    const double rho = correlation < 0.0f ? 0.0 : std::min(0.999, (double) correlation);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer(c);
        for (int k = 0; k < length; ++k)
        {
            const double t = (double) (k + 1) / length;
            const double h = t * t * (3.0 - 2.0 * t);
            const double g = 1.0 - h;
            // Evens out the power of the blend. Halfway through, unrelated signals (rho 0) need a
            // gain of 1.41, while nearly identical ones need almost none.
            const double j = 1.0 / std::sqrt(std::max(0.5, h * h + g * g + 2.0 * rho * h * g));
            x[end - length + k] = (float) (h * j * x[start - length + k] + g * j * x[end - length + k]);
        }
    }
}

PadLoopPoints computePadLoopPoints(juce::AudioBuffer<float>& buffer, double rate, const juce::StringPairArray& metadata,
                                   const PadLoopStop& shouldStop)
{
    const int n = buffer.getNumSamples();
    PadLoopPoints result;
    result.loopEnd = std::max(n, 0);
    if (n < 1 || rate < 1000.0)
        return result;
    const int minimum = (int) (rate * 5.0);

    auto [start, end] = readWavLoopPoints(metadata, n);
    // A file loop shorter than five seconds is treated like a missing one, and the region is
    // searched for instead.
    const bool fromFile = start >= 0 && end - start >= minimum;
    if (!fromFile)
        std::tie(start, end) = findStableLoopRegion(buffer, rate);
    end = end > 0 ? std::min(n, end) : 1;
    start = std::clamp(start, 0, end - 1);
    if (end - start < minimum)
        return result; // the whole sample loops

    int crossfade = 0;
    if (fromFile)
    {
        // A loop that already joins smoothly is left untouched.
        double step = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const float* x = buffer.getReadPointer(c);
            const double inner = std::max(start + 1 < end ? std::abs(x[start + 1] - x[start]) : 0.0f,
                                          end >= 3 ? std::abs(x[end - 2] - x[end - 3]) : 0.0f);
            // A seam jump counts only beyond three times the sample steps near the loop's edges. A
            // jump of 0.02 with steps of 0.005 leaves 0.005 and gets a 20 ms crossfade; with steps
            // of 0.01 it gets none.
            step = std::max(step, std::abs(x[start] - x[end - 1]) - 3.0 * inner);
        }
        crossfade = step >= 1.0e-4 ? roundHalfAway(rate * 0.02) : 0;
    }
    else
    {
        bool stopped = false;
        // Remembers a stop once seen, so the check after the search agrees with what the search
        // was told even if the callback changes its answer.
        const PadLoopStop latched = [&] { return stopped = stopped || shouldStop(); };
        const auto refined = refineLoopPoints(buffer, rate, minimum, start, end, shouldStop ? latched : PadLoopStop {});
        if (stopped)
        {
            // Leaves before the crossfade, so the buffer is still unchanged.
            result.abandoned = true;
            return result;
        }
        // The better the weakest signal matches, the longer the crossfade: 120 ms from 0.65, 80 ms
        // from 0.3, otherwise 40 ms.
        const double seconds = refined.valid && refined.lowest >= 0.65f ? 0.12 : refined.valid && refined.lowest >= 0.3f ? 0.08 : 0.04;
        crossfade = roundHalfAway(seconds * rate);
    }

    // The crossfade needs x samples before the start, so a loop from 0 gets none. The cap at half
    // the loop keeps the rewritten tail clear of the samples it reads from.
    const int x = std::min({ crossfade, start, (end - start) / 2 });
    if (x > 15)
    {
        // Scored again over exactly the samples to be blended, because the search used a window of
        // another length.
        const auto seam = scoreLoopMatch(buffer, start, end, x);
        const float rho = seam.valid ? seam.overall : 0.0f;
        crossfadeLoopSeam(buffer, start, end, x, rho);
        result.crossfadeLength = x;
        result.seamCorrelation = rho;
    }
    result.loopStart = start;
    result.loopEnd = end;
    return result;
}
