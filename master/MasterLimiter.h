#pragma once

#include "master/detail/TruePeakDetector.h"
#include "platform/SilenceSkipping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Stereo lookahead peak limiter with inter-sample peak estimation.
// Holds the signal under the detection ceiling (-2.1 dBFS) with a smooth gain
// and guarantees, with a final per-sample safety stage, that no output sample
// exceeds the safety ceiling (-1.0 dBFS). Latency = getLookaheadSamples().
//
// Thread contract: a value type owned by one user; every call (prepare,
// process, reset, the getters) is made on that user's audio thread, or while
// it does not process (device start/stop, graph prepare/release). No locks.
// process() never allocates.
class MasterLimiter
{
public:
    using TruePeakDetector = tavrel::master::detail::TruePeakDetector;

    static constexpr float detectionCeiling = 0.78523563f; // 10^-0.105
    static constexpr float safetyCeiling = 0.89125094f;    // 10^-0.05
    static constexpr float inputLimit = 64.0f;

    // 48 kHz defaults (lookahead 144, attack 39), unprepared: silent until prepare().
    MasterLimiter();

    // Sizes and resets everything for the rate (rates below 8000 Hz act as 8000 Hz).
    // Allocates: call off the audio callback or while not processing.
    void prepare(double sampleRate);
    // Limits the first two channels in place; a mono buffer is treated as both
    // sides of a pair and only channel 0 is written. Further channels untouched.
    // Non-finite samples become 0, others are clamped to +-64; both are counted.
    void process(juce::AudioBuffer<float>& buffer) noexcept;
    // Clears all audio history and returns to unity gain.
    void reset() noexcept;

    // At rest: the last input was digital silence long enough to fill the
    // lookahead, the peak detector's history and the gain window, and the gain
    // no longer moves. Every further block of exact zeros then comes out as
    // zeros without running any stage: the state it skips is a cleared
    // history with the same gain, which makes the same output from the next
    // sound on as full processing would. Skipping follows the process-wide
    // switch when the limiter is built and can be switched off alone (for
    // comparisons).
    bool isResting() const noexcept { return resting; }
    void setSkipsSilence(bool on) noexcept { skipsSilence = on; }

    float getCurrentGain() const noexcept { return gain; }
    std::uint64_t getSafetyEventCount() const noexcept { return safetyEvents; }
    int getLookaheadSamples() const noexcept { return lookahead; }
    int getAttackSamples() const noexcept { return attackSamples; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }
    bool isPrepared() const noexcept { return !delayLeft.empty(); }
    // Overrides the peak kernel that prepare() picked for this processor
    // (the kernels agree to float rounding; tests compare them). Call after
    // prepare(); false when the processor can't run it.
    bool useDetectorKernel(TruePeakDetector::Kernel k) noexcept { return detector.useKernel(k); }

private:
    double sampleRate = 48000.0;
    int lookahead = 144;
    int attackSamples = 39;
    int writePos = 0;
    float releaseCoeff = 0.0f;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float rampStep = 0.0f;
    int rampRemaining = 0;
    std::vector<float> delayLeft, delayRight;
    TruePeakDetector detector;
    // The windowed minimum of the required gains: the last gains, the suffix
    // minima of the last closed window, where the clock stands in the open
    // window and that window's minimum so far.
    std::vector<float> requiredRing, suffixMin;
    int ringPos = 0;
    int windowPos = 0;
    float prefixMin = 1.0f;
    std::uint64_t safetyEvents = 0;
    int zeroRun = 0; // input samples in a row that were exactly zero on both sides
    bool resting = false;
    bool skipsSilence = tavrelplatform::SilenceSkipping::isOn();

    void clearHistory() noexcept;

    static float guardInput(float x, bool& replaced) noexcept;
    // Steps 4-8 for n guarded sample pairs whose required gains are known;
    // outRight may be null (a mono buffer).
    void runGain(const float* required, const float* inL, const float* inR, float* outLeft, float* outRight,
                 int n) noexcept;
};
