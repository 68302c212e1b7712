/*
 * Turns a send bus into reverb in place: pre-delay and early reflections, four allpass diffusers,
 * then eight feedback lines whose output is damped in three bands, mixed by a matrix and written
 * back together with the new input. prepare() sizes the lines and fills one table of lengths and
 * gains per preset, and must run before process() gives sound. process() reads its own copies of
 * those tables, slotA and slotB, so a preset change can blend between them while the tail rings,
 * with fadeState moving from idle through debounce to fading. The other preset values reach the
 * sample loop through smoothers. The SSE2 and plain branches do the same arithmetic, so a change
 * to one belongs in both.
 */
#include "engine/dsp/TavrelReverb.h"
#include "platform/SilenceSkipping.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double kTwoPiD = 6.283185307179586476925286766559;

// Offsets behind the pre-delay. The last one, 78.1 ms, has to stay under the 0.09 s that
// computePositions keeps free at the end of the pre-delay line.
constexpr float kEarlyTapMs[6] = { 11.3f, 17.9f, 27.1f, 39.7f, 56.3f, 78.1f };
constexpr float kEarlyGain[6] = { 0.34f, -0.24f, 0.2f, 0.16f, -0.12f, 0.09f };
constexpr float kDiffuserMsL[4] = { 4.37f, 7.13f, 10.73f, 15.17f };
constexpr float kDiffuserMsR[4] = { 5.11f, 8.29f, 12.41f, 16.79f };
// Signs with which mid and side enter the eight lines. Their products sum to zero, so the two
// patterns are orthogonal and mid and side stay distinct in the network.
constexpr float kSignA[8] = { 1.f, -1.f, 1.f, 1.f, -1.f, 1.f, -1.f, -1.f };
constexpr float kSignB[8] = { 1.f, 1.f, -1.f, 1.f, -1.f, -1.f, 1.f, -1.f };
constexpr float kLfoMult[4] = { 0.73f, 0.89f, 1.14f, 1.37f };
constexpr float kLfoStart[4] = { -2.31f, -0.73f, 0.91f, 2.47f };

// The JUCE approximations hold between -pi and pi, so callers wrap or bound the argument first.
float fastSin(float x) noexcept { return juce::dsp::FastMathApproximations::sin(x); }
float fastCos(float x) noexcept { return juce::dsp::FastMathApproximations::cos(x); }

// Infinity gives the neutral 0.5 as NaN does, not the end of the range; the finite test has to
// come first because clamping does not remove a NaN.
float sanitise(float v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.5f; }

bool isPrime(int n) noexcept
{
    if (n < 2)
        return false;
    if (n < 4)
        return true;
    if (n % 2 == 0)
        return false;
    for (int d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}
} // namespace

TavrelReverb::TavrelReverb()
{
    init();
}

void TavrelReverb::init() noexcept
{
    // The controls go back to their defaults here too, so a caller that wants to keep its settings
    // must write them again afterwards.
    presetIndex.store(1, std::memory_order_relaxed);
    decay.store(0.5f, std::memory_order_relaxed);
    preDelay.store(0.5f, std::memory_order_relaxed);
    tone.store(0.5f, std::memory_order_relaxed);
    modulation.store(0.5f, std::memory_order_relaxed);
    hold.store(false, std::memory_order_relaxed);
    fs = 48000.0;
    prepared = false;
    awake = false;
    parameterPreset = 1;
    // No preset has index -1, so this stands for nothing selected until prepare() picks one.
    active = -1;
    pendingPreset = 1;
    fadeState = 0;
    countdown = 0;
    mix = 1.0f;
    env = 0.0f;
    silentCount = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        lfoPhase[k] = kLfoStart[k];
        rotCos[k] = 1.0f;
        rotSin[k] = 0.0f;
    }
}

TavrelReverb::Controls TavrelReverb::sanitisedControls(float d, float p, float t, float m) noexcept
{
    return { sanitise(d), sanitise(p), sanitise(t), sanitise(m) };
}

int TavrelReverb::nearestPrime(int start) noexcept
{
    // The distance k grows until a prime turns up. From 1810, neither 1810 nor 1809 is prime but
    // 1811 is, so 1811 is returned; from 6, the lower neighbour 5 wins over 7.
    for (int k = 0;; ++k)
    {
        const int lower = start - k;
        if (lower >= 3 && isPrime(lower))
            return lower;
        if (isPrime(start + k))
            return start + k;
    }
}

void TavrelReverb::prepare(double sampleRate, int maxBlockSize)
{
    // Stays false until the last line, so if an allocation below throws, process() goes on
    // clearing the bus instead of running on half-sized lines.
    prepared = false;
    // A NaN or infinite rate falls back to 48000.
    fs = std::isfinite(sampleRate) ? std::max(sampleRate, 8000.0) : 48000.0;
    const int m = std::max(maxBlockSize, 64) + 8;

    // 0.3 s has to hold the pre-delay and, behind it, the early taps.
    preDelayLine.setSize(static_cast<int>(std::ceil(0.3 * fs)) + m);
    for (size_t k = 0; k < 4; ++k)
    {
        // At 55 ms the longest diffuser, 16.79 ms, fits up to a size factor of about 3.2;
        // computePositions clamps anything beyond.
        diffusers[k].setSize(static_cast<int>(std::ceil(0.055 * fs)) + m);
    }
    // The table lengths are not clamped to this size, so the longest line, 97.1 ms times the
    // preset size, has to fit: 180 ms covers sizes up to about 1.85.
    lines.setSize(static_cast<int>(std::ceil(0.18 * fs)) + m);

    octaveShifter.prepare(fs, 1.9899023, 72.0);
    fifthShifter.prepare(fs, 1.498307, 86.0);

    for (size_t s = 0; s < 2; ++s)
    {
        // One-pole coefficients from a cutoff in Hz. A high-pass keeps R = exp(-2 pi fc / fs),
        // about 0.988 for 95 Hz at 48 kHz; a low-pass moves by c = 1 - exp(-2 pi fc / fs) per
        // sample.
        dc[s].R = static_cast<float>(std::exp(-kTwoPiD * 95.0 / fs));
        shimmerHp[s].R = static_cast<float>(std::exp(-kTwoPiD * 430.0 / fs));
        shimmerLp[s].c = static_cast<float>(1.0 - std::exp(-kTwoPiD * 9200.0 / fs));
        toneLp[s].c = static_cast<float>(1.0 - std::exp(-kTwoPiD * 14500.0 / fs));
    }
    toneCoef = toneLp[0].c;
    c350 = static_cast<float>(1.0 - std::exp(-kTwoPiD * 350.0 / fs));
    c3200 = static_cast<float>(1.0 - std::exp(-kTwoPiD * 3200.0 / fs));
    // Time constants of 8 ms up and 420 ms down: after 8 ms the follower has covered about 63 % of
    // an upward step, so ducking starts fast and lets go slowly.
    envAttack = static_cast<float>(1.0 - std::exp(-1.0 / (0.008 * fs)));
    envRelease = static_cast<float>(1.0 - std::exp(-1.0 / (0.42 * fs)));

    preDelaySm.reset(fs, 0.4);
    sizeSm.reset(fs, 0.65);
    rateSm.reset(fs, 0.8);
    depthSm.reset(fs, 0.65);
    diffusionSm.reset(fs, 0.55);
    earlySm.reset(fs, 0.45);
    lateSm.reset(fs, 0.45);
    octaveSm.reset(fs, 0.8);
    fifthSm.reset(fs, 0.8);
    shimmerFbSm.reset(fs, 0.9);
    duckSm.reset(fs, 0.45);
    widthSm.reset(fs, 0.45);
    outputSm.reset(fs, 0.45);
    holdSm.reset(fs, 0.08);

    // The debounce is 25 ms, 1200 samples at 48 kHz, and the crossfade below 120 ms, 5760 samples.
    // The lower bound of 1 keeps the division for mixStep valid.
    pendingLength = std::max(1, static_cast<int>(std::lround(0.025 * fs)));
    mixStep = 1.0f / static_cast<float>(std::max(1L, std::lround(0.12 * fs)));
    // Read before the tables are built, since updateDecayGains() works from applied and not from
    // the atomics.
    applied = sanitisedControls(decay.load(std::memory_order_relaxed), preDelay.load(std::memory_order_relaxed),
                                tone.load(std::memory_order_relaxed), modulation.load(std::memory_order_relaxed));

    for (size_t p = 0; p < kNumReverbPresets; ++p)
        for (size_t j = 0; j < 8; ++j)
        {
            // With size 1 at 48 kHz the second line wants 37.7 ms = 1809.6, rounded to 1810, and
            // gets the prime 1811. Different primes share no factor, so the echoes of two lines
            // seldom fall together.
            const long target = std::lroundf(kBaseLineMs[j] * kReverbPresets[p].size * static_cast<float>(fs) * 0.001f);
            tables[p].lengths[j] = nearestPrime(static_cast<int>(std::max(target, 3L)));
        }
    // Needs the lengths just stored: a gain depends on how long its line is.
    updateDecayGains();

    // Jumps rather than ramps, so a hold already set at this point applies from the first sample.
    holdSm.setCurrentAndTargetValue(hold.load(std::memory_order_relaxed) ? 1.0f : 0.0f);
    // At exactly 0.5 the 14500 Hz coefficient set above stays in use.
    if (applied.tone != 0.5f)
        updateToneFilter();

    active = -1;
    // Has to precede reset(), which takes slotA and active as the settled state and copies them to
    // slotB and pendingPreset.
    selectPreset(presetIndex.load(std::memory_order_relaxed), true);
    reset();
    prepared = true;
}

// Leaves the lengths alone: changing them in a sounding slot would make its read positions jump.
void TavrelReverb::copyGains(NetworkTable& dst, const NetworkTable& src) noexcept
{
    dst.lowGain = src.lowGain;
    dst.midGain = src.midGain;
    dst.highGain = src.highGain;
}

// Recomputes the gains of all presets, not just the sounding one, so a later preset change finds
// its table up to date. Slots hold copies, so the caller has to refresh them with copyGains() or
// selectPreset().
void TavrelReverb::updateDecayGains() noexcept
{
    // Decay scales the times from a quarter at 0, through 1 at 0.5, to four times at 1.
    const float a = std::pow(4.0f, (applied.decay - 0.5f) * 2.0f);
    // Tone scales the high band's time alone: 0.5 at 0, 1 at 0.5 and 1.6 at 1.
    const float c = applied.tone < 0.5f ? applied.tone + 0.5f : (applied.tone - 0.5f) * 1.2f + 1.0f;
    for (size_t p = 0; p < kNumReverbPresets; ++p)
    {
        const auto& row = kReverbPresets[p];
        // Shimmer feedback adds energy to the loop, so the line gains give some up: a feedback of
        // 1 lowers them by 30 %.
        const float f = 1.0f - 0.3f * row.feedback;
        const float tLow = std::max(0.4f, row.lowTime * 0.96f * a);
        const float tMid = std::max(0.4f, row.midTime * 1.185f * a);
        const float tHigh = std::max(0.4f, row.highTime * 0.84f * a * c);
        // A band falls by 60 dB in t seconds, so one pass of d seconds multiplies it by
        // 0.001^(d/t): 50 ms in a 2 s decay gives about 0.84. The 0.993 ceiling keeps each pass
        // lossy, however long the decay.
        auto gain = [f](float d, float t) { return std::clamp(std::pow(0.001f, d / t) * f, 0.0f, 0.993f); };
        for (size_t j = 0; j < 8; ++j)
        {
            const float d = static_cast<float>(tables[p].lengths[j] / fs);
            tables[p].lowGain[j] = gain(d, tLow);
            tables[p].midGain[j] = gain(d, tMid);
            tables[p].highGain[j] = gain(d, tHigh);
        }
    }
}

void TavrelReverb::updateToneFilter() noexcept
{
    const double t = applied.tone;
    // Exponential sweep in two halves that meet at 14500 Hz: 2000 Hz at 0, about 5385 Hz at 0.25
    // and 20000 Hz at 1. The cap at 0.45 fs below keeps the cutoff under Nyquist at low rates.
    const double fc = t < 0.5 ? 2000.0 * std::pow(7.25, 2.0 * t) : 14500.0 * std::pow(20000.0 / 14500.0, 2.0 * (t - 0.5));
    toneCoef = static_cast<float>(1.0 - std::exp(-kTwoPiD * std::min(0.45 * fs, fc) / fs));
    toneLp[0].c = toneCoef;
    toneLp[1].c = toneCoef;
}

// Combines a preset row with the applied controls and sends the result to the smoothers. It
// touches neither the tables nor the slots, so process() can also call it for a control change
// without starting a fade.
void TavrelReverb::applyPresetParameters(int preset, bool immediate) noexcept
{
    parameterPreset = juce::jlimit(0, kNumReverbPresets - 1, preset);
    const auto& row = kReverbPresets[static_cast<size_t>(parameterPreset)];

    // The lower half scales the preset's time and the upper half adds up to 140 ms. With a 20 ms
    // preset, 0.25 gives 10 ms and 0.75 gives 90 ms.
    const float pd = applied.preDelay;
    float ms = row.preDelayMs;
    if (pd < 0.5f)
        ms = 2.0f * pd * row.preDelayMs;
    else if (pd > 0.5f)
        ms = (pd - 0.5f) * 2.0f * 140.0f + row.preDelayMs;

    // Below 0.5 the depth shrinks and the rate stays; above it both rise, the rate up to 1.5
    // times. A preset with rate 0 uses 0.12 Hz there, as there would be nothing to scale.
    const float mod = applied.modulation;
    float rate = row.rateHz;
    if (mod > 0.5f)
        rate = (mod - 0.5f + 1.0f) * (row.rateHz != 0.0f ? row.rateHz : 0.12f);
    float depth = row.depthDegrees;
    if (mod < 0.5f)
        depth = 2.0f * mod * row.depthDegrees;
    else if (mod > 0.5f)
    {
        // A preset depth of 4 degrees at modulation 0.75 has h = 0.5 and becomes 1.5 * 4 + 1.25 =
        // 7.25 degrees. The added term gives movement even to a preset whose depth is 0.
        const float h = (mod - 0.5f) * 2.0f;
        depth = (h + 1.0f) * row.depthDegrees + 2.5f * h;
    }
    depth *= juce::MathConstants<float>::pi / 180.0f;

    auto set = [immediate](Smoother& s, float target) {
        if (immediate)
            s.setCurrentAndTargetValue(target);
        else
            s.setTargetValue(target);
    };
    set(preDelaySm, static_cast<float>(fs) * ms * 0.001f);
    set(sizeSm, row.size);
    set(rateSm, rate);
    set(depthSm, depth);
    set(diffusionSm, row.diffusion);
    set(earlySm, row.early);
    set(lateSm, row.late);
    set(octaveSm, row.octave);
    set(fifthSm, row.fifth);
    set(shimmerFbSm, row.feedback);
    set(duckSm, row.duck);
    set(widthSm, row.width);
    set(outputSm, row.output);
}

// Immediate selection settles both slots at once and suits a network with no audible tail.
// Otherwise slotB gets the new table and the fade starts at mix 0, while active keeps naming the
// old preset until process() finishes the fade.
void TavrelReverb::selectPreset(int preset, bool immediate) noexcept
{
    const int p = juce::jlimit(0, kNumReverbPresets - 1, preset);
    applyPresetParameters(p, immediate);
    if (immediate)
    {
        // A copy, so that updateDecayGains() can rewrite the tables without altering a slot that
        // is fading out.
        slotA = tables[static_cast<size_t>(p)];
        slotB = slotA;
        active = p;
        mix = 1.0f;
        fadeState = 0;
    }
    else
    {
        slotB = tables[static_cast<size_t>(p)];
        mix = 0.0f;
        fadeState = 2;
    }
    pendingPreset = p;
}

// Moves four slow oscillators by one block and turns them into the rotations used in the feedback
// matrix. The values hold for the whole block, so they are taken at its middle, while the stored
// phase advances to its end.
void TavrelReverb::updateModulation(float rateHz, float depthRadians, int numSamples) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        const float inc = static_cast<float>(kTwoPiD * rateHz * kLfoMult[k] * numSamples / fs);
        float midpoint = lfoPhase[k] + inc * 0.5f;
        float next = lfoPhase[k] + inc;
        // Wraps into the range fastSin accepts. Just the upper end is handled, so rates must not
        // be negative.
        while (midpoint > juce::MathConstants<float>::pi)
            midpoint -= 2.0f * juce::MathConstants<float>::pi;
        while (next > juce::MathConstants<float>::pi)
            next -= 2.0f * juce::MathConstants<float>::pi;
        lfoPhase[k] = next;
        // Half the rotation angle, used below as the tangent of the half angle. The two quotients
        // then satisfy cos^2 + sin^2 = 1 for any t, so the rotation adds no energy to the loop: t
        // = 0.1 gives 0.980 and 0.198.
        const float t = fastSin(midpoint) * depthRadians * 0.5f;
        const float t2 = t * t;
        rotCos[k] = (1.0f - t2) / (1.0f + t2);
        rotSin[k] = 2.0f * t / (1.0f + t2);
    }
}

// Empties the signal memory and puts the reverb to sleep. Slots, fade state and smoothers are left
// as they are; reset() settles the slots and the fade, and process() does so when it selects a
// preset while asleep.
void TavrelReverb::clearState() noexcept
{
    preDelayLine.clear();
    for (auto& l : diffusers)
        l.clear();
    lines.clear();
    for (size_t s = 0; s < 2; ++s)
    {
        dc[s].x1 = dc[s].y1 = 0.0f;
        shimmerHp[s].x1 = shimmerHp[s].y1 = 0.0f;
        shimmerLp[s].s = 0.0f;
        toneLp[s].s = 0.0f;
    }
    splitLow.fill(0.0f);
    splitMid.fill(0.0f);
    octaveShifter.clear();
    fifthShifter.clear();
    env = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        lfoPhase[k] = kLfoStart[k];
    silentCount = 0;
    awake = false;
}

// An unfinished preset change is dropped in favour of the active preset. If presetIndex still asks
// for another one, the next process() selects it at once, because the network is asleep by then.
void TavrelReverb::reset() noexcept
{
    clearState();
    slotB = slotA;
    pendingPreset = active;
    fadeState = 0;
    countdown = 0;
    mix = 1.0f;
}

void TavrelReverb::process(juce::AudioBuffer<float>& bus) noexcept
{
    // A decaying tail ends in denormal numbers, which are slow on many processors.
    juce::ScopedNoDenormals noDenormals;
    const int numChannels = bus.getNumChannels();
    const int numSamples = bus.getNumSamples();
    if (!prepared || numChannels <= 0 || numSamples <= 0)
    {
        bus.clear();
        return;
    }

    // 1. Preset requests.
    const int requested = juce::jlimit(0, kNumReverbPresets - 1, static_cast<int>(presetIndex.load(std::memory_order_relaxed)));
    if (!awake)
    {
        // Nothing is ringing, so the change needs no fade. The fadeState test catches a change
        // that was still waiting or fading when the tail fell silent.
        if (requested != active || fadeState != 0)
            selectPreset(requested, true);
    }
    else if (fadeState == 0)
    {
        if (requested != active)
        {
            pendingPreset = requested;
            countdown = pendingLength;
            fadeState = 1;
        }
    }
    else if (fadeState == 1)
    {
        // Going back to the active preset during the wait cancels the change, with nothing heard.
        if (requested == active)
        {
            fadeState = 0;
            pendingPreset = active;
        }
        else if (requested != pendingPreset)
        {
            // Another choice restarts the full wait, so stepping quickly through several presets
            // ends in one fade, to the last.
            pendingPreset = requested;
            countdown = pendingLength;
        }
    }
    else if (requested == active && requested != pendingPreset)
    {
        // Turns a running fade round without a jump. At mix 0.3 the old slot weighs 0.7; after the
        // swap it is slotB, and mix 0.7 gives it the same weight. A request for a third preset is
        // not taken up here and waits until the fade has ended.
        std::swap(slotA, slotB);
        mix = 1.0f - mix;
        pendingPreset = active;
        applyPresetParameters(active, false);
    }

    // 2. Hold and controls.
    const bool holdOn = hold.load(std::memory_order_relaxed);
    holdSm.setTargetValue(holdOn ? 1.0f : 0.0f);

    const Controls now = sanitisedControls(decay.load(std::memory_order_relaxed), preDelay.load(std::memory_order_relaxed),
                                           tone.load(std::memory_order_relaxed), modulation.load(std::memory_order_relaxed));
    if (!(now == applied))
    {
        const Controls before = applied;
        applied = now;
        if (now.decay != before.decay || now.tone != before.tone)
        {
            updateDecayGains();
            // During a fade slotB carries the preset that stays, so it gets the new gains and
            // slotA fades out with its old ones. Otherwise slotA sounds alone and slotB is kept
            // equal to it.
            if (fadeState == 2)
                copyGains(slotB, tables[static_cast<size_t>(pendingPreset)]);
            else
            {
                copyGains(slotA, tables[static_cast<size_t>(active)]);
                copyGains(slotB, tables[static_cast<size_t>(active)]);
            }
            updateToneFilter();
        }
        // Uses parameterPreset rather than active, since during a fade the smoothers already head
        // for the new preset.
        if (now.preDelay != before.preDelay || now.modulation != before.modulation)
            applyPresetParameters(parameterPreset, !awake);
    }

    // 3. Input level; a silent bus costs only this scan while asleep. A bus
    // still marked clear holds zeros: its peak is 0 without a scan, and it
    // stays marked clear (asking for its write pointers would unmark it and
    // cost a clearing again).
    const bool untouched = tavrelplatform::SilenceSkipping::isOn() && bus.hasBeenCleared();
    float inPeak = 0.0f;
    for (int ch = 0; ch < std::min(numChannels, 2) && !untouched; ++ch)
    {
        const float* d = bus.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float a = std::abs(d[i]);
            // A NaN compares false here, so it cannot wake the reverb.
            if (a > inPeak)
                inPeak = a;
        }
    }
    if (inPeak > 1e-7f)
    {
        // The threshold of 1e-7 is -140 dBFS; input above it also restarts the count towards
        // sleep.
        awake = true;
        silentCount = 0;
    }
    else if (!awake)
    {
        if (!untouched)
            bus.clear();
        return;
    }
    float* left = bus.getWritePointer(0);
    float* right = numChannels > 1 ? bus.getWritePointer(1) : nullptr;

    // 4. Modulation, once per block.
    const float rate = rateSm.getNextValue();
    rateSm.skip(numSamples - 1);
    const float depth = depthSm.getNextValue();
    depthSm.skip(numSamples - 1);
    updateModulation(rate, depth, numSamples);

    // 5. Read positions.
    const bool isStatic = fadeState == 0 && !preDelaySm.isSmoothing() && !sizeSm.isSmoothing();
    const float fsF = static_cast<float>(fs);
    const float preLen = static_cast<float>(preDelayLine.length());
    const float diffLen = static_cast<float>(diffusers[0].length());
    float prePos = 1.0f;
    float tapPos[6] = {};
    float diffPosL[4] = {}, diffPosR[4] = {};
    // The positions split for reading, kept for the block while they hold still.
    ReverbDelayLine::Tap preTap, earlyTap[6], diffTapL[4], diffTapR[4];
    auto computePositions = [&](float P, float S) {
        // Holds back room for the taps behind the pre-delay: at 48 kHz the reserve is 4324 samples
        // and the last tap lies 3748.8 samples further on.
        const float d = P < 1.0f ? 1.0f : std::min(preLen - 0.09f * fsF - 4.0f, P);
        prePos = std::clamp(d, 1.0f, preLen - 3.0f);
        for (int j = 0; j < 6; ++j)
            tapPos[j] = std::clamp(fsF * kEarlyTapMs[j] * 0.001f + d, 1.0f, preLen - 3.0f);
        for (int k = 0; k < 4; ++k)
        {
            // The diffusers grow with the smoothed preset size: at size 1 and 48 kHz the first
            // left one reads 209.76 samples back.
            diffPosL[k] = std::clamp(S * kDiffuserMsL[k] * fsF * 0.001f, 1.0f, diffLen - 3.0f);
            diffPosR[k] = std::clamp(S * kDiffuserMsR[k] * fsF * 0.001f, 1.0f, diffLen - 3.0f);
        }
        preTap = ReverbDelayLine::tapAt(prePos);
        for (int j = 0; j < 6; ++j)
            earlyTap[j] = ReverbDelayLine::tapAt(tapPos[j]);
        for (int k = 0; k < 4; ++k)
        {
            diffTapL[k] = ReverbDelayLine::tapAt(diffPosL[k]);
            diffTapR[k] = ReverbDelayLine::tapAt(diffPosR[k]);
        }
    };
    if (isStatic)
        computePositions(preDelaySm.getCurrentValue(), sizeSm.getCurrentValue());

    float outPeak = 0.0f;
#if defined(__SSE2__)
    // The band filters live in registers during the loop and go back to splitLow and splitMid
    // after it.
    __m128 lowLo = _mm_loadu_ps(splitLow.data()), lowHi = _mm_loadu_ps(splitLow.data() + 4);
    __m128 midLo = _mm_loadu_ps(splitMid.data()), midHi = _mm_loadu_ps(splitMid.data() + 4);
    const __m128 c350v = _mm_set1_ps(c350), c3200v = _mm_set1_ps(c3200);
    const __m128 rotC = _mm_loadu_ps(rotCos.data()), rotS = _mm_loadu_ps(rotSin.data());
    // XOR with -0.0 flips the sign of a lane, XOR with 0.0 leaves it.
    const __m128 oddLanes = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f), upperLanes = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    const __m128 signALo = _mm_loadu_ps(kSignA), signAHi = _mm_loadu_ps(kSignA + 4);
    const __m128 signBLo = _mm_loadu_ps(kSignB), signBHi = _mm_loadu_ps(kSignB + 4);
    // The low lane takes the gains in order and the next lane in reverse, so the two sides hear
    // the same taps at different levels.
    __m128 earlyGains[6];
    for (int j = 0; j < 6; ++j)
        earlyGains[j] = _mm_setr_ps(kEarlyGain[j], kEarlyGain[5 - j], 0.0f, 0.0f);
#else
    float f[8];
#endif
    for (int i = 0; i < numSamples; ++i)
    {
        // Input, DC blocker, hold mute, envelope.
        float in[2] = { left[i], right != nullptr ? right[i] : left[i] };
        for (size_t s = 0; s < 2; ++s)
        {
            // A single NaN or infinity would otherwise stay in the recursive filters and the
            // feedback lines for good.
            float x = std::isfinite(in[s]) ? in[s] : 0.0f;
            float y = (x + dc[s].y1 - dc[s].x1) * dc[s].R;
            if (!std::isfinite(y))
                y = 0.0f;
            dc[s].x1 = x;
            dc[s].y1 = y;
            in[s] = y;
        }
        const float h = holdSm.getNextValue();
        if (h > 0.0f)
        {
            // Hold shuts out new input; with almost no loss in the loop it would pile up.
            in[0] *= 1.0f - h;
            in[1] *= 1.0f - h;
        }
        // Measured after the hold mute, so ducking lets go while the tail is frozen.
        const float e = std::max(std::abs(in[0]), std::abs(in[1]));
        env += (e - env) * (e > env ? envAttack : envRelease);

        if (!isStatic)
            computePositions(preDelaySm.getNextValue(), sizeSm.getNextValue());

        // Pre-delay and early reflections.
#if defined(__SSE2__)
        const __m128 pd = preDelayLine.readPair(preTap);
        // Both sums at once, erA in the low lane and erB in the next, each
        // adding its products in the plain loop's order.
        __m128 er = _mm_setzero_ps();
        for (int j = 0; j < 6; j += 2)
        {
            const __m128 even = preDelayLine.readPair(earlyTap[j]);
            er = _mm_add_ps(er, _mm_mul_ps(earlyGains[j], even));
            const __m128 odd = preDelayLine.readPair(earlyTap[j + 1]);
            // Odd taps have left and right swapped, so the reflections alternate between the
            // sides.
            er = _mm_add_ps(er, _mm_mul_ps(earlyGains[j + 1], _mm_shuffle_ps(odd, odd, _MM_SHUFFLE(3, 2, 0, 1))));
        }
        const float erA = _mm_cvtss_f32(er);
        const float erB = _mm_cvtss_f32(_mm_shuffle_ps(er, er, _MM_SHUFFLE(3, 2, 0, 1)));
#else
        float pdL, pdR;
        preDelayLine.read(preTap, pdL, pdR);
        float erA = 0.0f, erB = 0.0f;
        for (int j = 0; j < 6; ++j)
        {
            float l, r;
            preDelayLine.read(earlyTap[j], l, r);
            const bool even = (j & 1) == 0;
            erA += kEarlyGain[j] * (even ? l : r);
            erB += kEarlyGain[5 - j] * (even ? r : l);
        }
#endif
        // Written after the reads, so no tap can return the current sample.
        preDelayLine.write(in[0], in[1]);

        // Diffusion.
        const float D = diffusionSm.getNextValue();
        // Staying below 1 keeps the allpass loops stable.
        const float c = D < 0.2f ? 0.2f : std::min(0.9f, D);
#if defined(__SSE2__)
        // Left in the low lane, right in the next, as in the plain loop below.
        const __m128 cv = _mm_set1_ps(c);
        // Each side gets a little of the opposite side's early sum.
        __m128 u = _mm_add_ps(pd, _mm_mul_ps(_mm_set1_ps(0.08f), _mm_shuffle_ps(er, er, _MM_SHUFFLE(3, 2, 0, 1))));
        for (size_t k = 0; k < 4; ++k)
        {
            // Allpass step: v = delayed - c * u goes on to the next stage and u + c * v into the
            // line. It spreads a sound in time without changing the balance of its spectrum.
            const __m128 v = _mm_sub_ps(diffusers[k].readPair(diffTapL[k], diffTapR[k]), _mm_mul_ps(cv, u));
            diffusers[k].writePair(_mm_add_ps(u, _mm_mul_ps(cv, v)));
            u = v;
        }
        const float dL = _mm_cvtss_f32(u);
        const float dR = _mm_cvtss_f32(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 2, 0, 1)));
#else
        float uL = pdL + 0.08f * erB;
        float uR = pdR + 0.08f * erA;
        for (size_t k = 0; k < 4; ++k)
        {
            float rL, rR;
            diffusers[k].read(diffTapL[k], diffTapR[k], rL, rR);
            const float vL = rL - c * uL;
            const float vR = rR - c * uR;
            diffusers[k].write(uL + c * vL, uR + c * vR);
            uL = vL;
            uR = vR;
        }
        const float dL = uL, dR = uR;
#endif

        // Feedback lines with three-band decay.
        const bool fading = fadeState == 2;
        float fadeSin = 0.0f, fadeCos = 1.0f;
        if (fading)
        {
            // The audible mix uses sine and cosine weights, 0.707 each at the middle, because the
            // two read positions carry largely unrelated signals and linear weights would dip in
            // level.
            fadeSin = fastSin(mix * juce::MathConstants<float>::pi * 0.5f);
            fadeCos = fastCos(mix * juce::MathConstants<float>::pi * 0.5f);
        }
#if defined(__SSE2__)
        // The eight lines side by side, four to a register: each lane does the
        // per-line arithmetic of the plain loop below, in the same order.
        alignas(16) float y[8];
        __m128 fLo, fHi;
        {
            alignas(16) float xa[8];
            lines.readEach(slotA.lengths.data(), xa);
            const __m128 xLo = _mm_load_ps(xa), xHi = _mm_load_ps(xa + 4);
            __m128 xmLo = xLo, xmHi = xHi;
            __m128 gLLo = _mm_loadu_ps(slotA.lowGain.data()), gLHi = _mm_loadu_ps(slotA.lowGain.data() + 4);
            __m128 gMLo = _mm_loadu_ps(slotA.midGain.data()), gMHi = _mm_loadu_ps(slotA.midGain.data() + 4);
            __m128 gHLo = _mm_loadu_ps(slotA.highGain.data()), gHHi = _mm_loadu_ps(slotA.highGain.data() + 4);
            if (fading)
            {
                alignas(16) float na[8];
                lines.readEach(slotB.lengths.data(), na);
                const __m128 nLo = _mm_load_ps(na), nHi = _mm_load_ps(na + 4);
                const __m128 m = _mm_set1_ps(mix);
                // The signal fed back is mixed linearly instead: the weights sum to 1, so the
                // blend is never larger than the larger of the two reads. Sine and cosine could
                // raise the loop gain up to 1.41 times.
                xmLo = _mm_add_ps(xLo, _mm_mul_ps(_mm_sub_ps(nLo, xLo), m));
                xmHi = _mm_add_ps(xHi, _mm_mul_ps(_mm_sub_ps(nHi, xHi), m));
                const __m128 fs4 = _mm_set1_ps(fadeSin), fc4 = _mm_set1_ps(fadeCos);
                _mm_store_ps(y, _mm_add_ps(_mm_mul_ps(nLo, fs4), _mm_mul_ps(xLo, fc4)));
                _mm_store_ps(y + 4, _mm_add_ps(_mm_mul_ps(nHi, fs4), _mm_mul_ps(xHi, fc4)));
                auto toward = [m](__m128 g, const float* target) { return _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(target), g), m)); };
                gLLo = toward(gLLo, slotB.lowGain.data());
                gLHi = toward(gLHi, slotB.lowGain.data() + 4);
                gMLo = toward(gMLo, slotB.midGain.data());
                gMHi = toward(gMHi, slotB.midGain.data() + 4);
                gHLo = toward(gHLo, slotB.highGain.data());
                gHHi = toward(gHHi, slotB.highGain.data() + 4);
            }
            else
            {
                _mm_store_ps(y, xLo);
                _mm_store_ps(y + 4, xHi);
            }
            if (h > 0.0f)
            {
                // Hold pulls the gains of all three bands towards 0.9999, just below lossless: a
                // gain of 0.9 at h = 0.5 becomes 0.94995.
                const __m128 hv = _mm_set1_ps(h), ceiling = _mm_set1_ps(0.9999f);
                auto held = [hv, ceiling](__m128 g) { return _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(ceiling, g), hv)); };
                gLLo = held(gLLo);
                gLHi = held(gLHi);
                gMLo = held(gMLo);
                gMHi = held(gMHi);
                gHLo = held(gHLo);
                gHHi = held(gHHi);
            }
            // Two low-passes on the same input make three bands: low, mid - low and x - mid. They
            // add up to x again, so equal gains, as in a full hold, leave the spectrum unchanged.
            lowLo = _mm_add_ps(lowLo, _mm_mul_ps(_mm_sub_ps(xmLo, lowLo), c350v));
            lowHi = _mm_add_ps(lowHi, _mm_mul_ps(_mm_sub_ps(xmHi, lowHi), c350v));
            midLo = _mm_add_ps(midLo, _mm_mul_ps(_mm_sub_ps(xmLo, midLo), c3200v));
            midHi = _mm_add_ps(midHi, _mm_mul_ps(_mm_sub_ps(xmHi, midHi), c3200v));
            fLo = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lowLo, gLLo), _mm_mul_ps(_mm_sub_ps(midLo, lowLo), gMLo)),
                             _mm_mul_ps(_mm_sub_ps(xmLo, midLo), gHLo));
            fHi = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lowHi, gLHi), _mm_mul_ps(_mm_sub_ps(midHi, lowHi), gMHi)),
                             _mm_mul_ps(_mm_sub_ps(xmHi, midHi), gHHi));
        }
#else
        float y[8];
        for (size_t j = 0; j < 8; ++j)
        {
            const float x = lines.readInteger(static_cast<int>(j), slotA.lengths[j]);
            float xm = x;
            float gL = slotA.lowGain[j], gM = slotA.midGain[j], gH = slotA.highGain[j];
            if (fading)
            {
                const float n = lines.readInteger(static_cast<int>(j), slotB.lengths[j]);
                xm = x + (n - x) * mix;
                y[j] = n * fadeSin + x * fadeCos;
                gL += (slotB.lowGain[j] - gL) * mix;
                gM += (slotB.midGain[j] - gM) * mix;
                gH += (slotB.highGain[j] - gH) * mix;
            }
            else
                y[j] = x;
            if (h > 0.0f)
            {
                gL += (0.9999f - gL) * h;
                gM += (0.9999f - gM) * h;
                gH += (0.9999f - gH) * h;
            }
            splitLow[j] += (xm - splitLow[j]) * c350;
            splitMid[j] += (xm - splitMid[j]) * c3200;
            f[j] = splitLow[j] * gL + (splitMid[j] - splitLow[j]) * gM + (xm - splitMid[j]) * gH;
        }

#endif

        // Taken from the lines before damping, with different signs per side so that left and
        // right differ.
        const float wetL = 0.25f * (y[0] - y[1] + y[2] + y[3] - y[4] + y[5] + y[6] - y[7]);
        const float wetR = 0.25f * (-y[0] + y[1] + y[2] - y[3] + y[4] + y[5] - y[6] - y[7]);

        // Shimmer.
        const float oct = octaveSm.getNextValue();
        const float fifth = fifthSm.getNextValue();
        float octL = 0.0f, octR = 0.0f, fifL = 0.0f, fifR = 0.0f;
        // At a level near zero the shifter is not run, which saves its cost and leaves its state
        // where it was.
        if (oct > 1e-5f)
            octaveShifter.process(wetL, wetR, octL, octR);
        if (fifth > 1e-5f)
            fifthShifter.process(wetL, wetR, fifL, fifR);
        float sh[2] = { oct * octL + fifth * fifL, oct * octR + fifth * fifR };
        for (size_t s = 0; s < 2; ++s)
        {
            const float x = sh[s];
            // These filters run even when both shifters are off, so the shimmer dies away smoothly
            // instead of being cut.
            const float hp = (x + shimmerHp[s].y1 - shimmerHp[s].x1) * shimmerHp[s].R;
            shimmerHp[s].x1 = x;
            shimmerHp[s].y1 = hp;
            shimmerLp[s].s += (hp - shimmerLp[s].s) * shimmerLp[s].c;
            sh[s] = shimmerLp[s].s;
        }

        const float M = (dL + dR) * 0.5f;
        const float Sd = (dL - dR) * 0.5f;
        // Goes to 0 with hold, since shimmer fed into a loop that loses almost nothing would build
        // up.
        const float fbg = (1.0f - h) * shimmerFbSm.getNextValue() * 0.25f;
#if defined(__SSE2__)
        {
            // Hadamard stages as a + b and a - b per pair: the second of a pair
            // takes (-b) + a, which IEEE addition makes the same bits as a - b.
            fLo = _mm_add_ps(_mm_xor_ps(fLo, oddLanes), _mm_shuffle_ps(fLo, fLo, _MM_SHUFFLE(2, 3, 0, 1)));
            fHi = _mm_add_ps(_mm_xor_ps(fHi, oddLanes), _mm_shuffle_ps(fHi, fHi, _MM_SHUFFLE(2, 3, 0, 1)));
            fLo = _mm_add_ps(_mm_xor_ps(fLo, upperLanes), _mm_shuffle_ps(fLo, fLo, _MM_SHUFFLE(1, 0, 3, 2)));
            fHi = _mm_add_ps(_mm_xor_ps(fHi, upperLanes), _mm_shuffle_ps(fHi, fHi, _MM_SHUFFLE(1, 0, 3, 2)));
            // The last stage pairs line j with line j + 4, so a whole register is added and
            // subtracted without a shuffle.
            const __m128 a = _mm_add_ps(fLo, fHi), b4 = _mm_sub_ps(fLo, fHi);
            // Rotations of the pairs (0,5), (1,7), (2,4), (3,6).
            const __m128 b = _mm_shuffle_ps(b4, b4, _MM_SHUFFLE(2, 0, 3, 1));
            fLo = _mm_sub_ps(_mm_mul_ps(rotC, a), _mm_mul_ps(rotS, b));
            const __m128 rb = _mm_add_ps(_mm_mul_ps(rotS, a), _mm_mul_ps(rotC, b));
            fHi = _mm_shuffle_ps(rb, rb, _MM_SHUFFLE(1, 3, 0, 2));

            // Injection.
            const __m128 Mv = _mm_set1_ps(M), Sv = _mm_set1_ps(Sd), fbv = _mm_set1_ps(fbg);
            const __m128 s0 = _mm_set1_ps(sh[0]), s1 = _mm_set1_ps(sh[1]);
            // 0.35355339 is 1 / sqrt(8), which makes the eight-way matrix energy preserving. The
            // decay then rests on the band gains alone.
            const __m128 dryScale = _mm_set1_ps(0.235f), fbScale = _mm_set1_ps(0.35355339f);
            const __m128 lo3 = _mm_set1_ps(-3.0f), hi3 = _mm_set1_ps(3.0f);
            const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
            const __m128 signBit = _mm_set1_ps(-0.0f);
            auto inject = [&](__m128 fv, __m128 sA, __m128 sB) {
                const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dryScale, _mm_add_ps(_mm_mul_ps(Mv, sA), _mm_mul_ps(Sv, sB))),
                                                       _mm_mul_ps(fbScale, fv)),
                                            _mm_mul_ps(fbv, _mm_add_ps(_mm_mul_ps(s1, sA), _mm_mul_ps(s0, sB))));
                // Non-finite (|v| not below infinity, NaN included) writes 0.
                const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(signBit, v), inf);
                // The limit of 3 bounds what can recirculate, and a zero lets the network recover
                // from a bad value within one pass.
                return _mm_and_ps(finite, _mm_min_ps(_mm_max_ps(v, lo3), hi3));
            };
            alignas(16) float w[8];
            _mm_store_ps(w, inject(fLo, signALo, signBLo));
            _mm_store_ps(w + 4, inject(fHi, signAHi, signBHi));
            lines.write(w);
        }
#else
        // Feedback matrix: unnormalised Hadamard, then four rotations.
        for (int span = 1; span < 8; span <<= 1)
            for (int b = 0; b < 8; b += span * 2)
                for (int k = b; k < b + span; ++k)
                {
                    const float a = f[k], bb = f[k + span];
                    f[k] = a + bb;
                    f[k + span] = a - bb;
                }
        static constexpr int pairs[4][2] = { { 0, 5 }, { 1, 7 }, { 2, 4 }, { 3, 6 } };
        for (size_t k = 0; k < 4; ++k)
        {
            const float a = f[pairs[k][0]], b = f[pairs[k][1]];
            // Rotates two lines into each other. Every line appears in exactly one pair, so the
            // updates in place do not disturb one another.
            f[pairs[k][0]] = rotCos[k] * a - rotSin[k] * b;
            f[pairs[k][1]] = rotSin[k] * a + rotCos[k] * b;
        }

        // Injection.
        float fed[8];
        for (size_t j = 0; j < 8; ++j)
        {
            float v = 0.235f * (M * kSignA[j] + Sd * kSignB[j]) + 0.35355339f * f[j]
                      + fbg * (sh[1] * kSignA[j] + sh[0] * kSignB[j]);
            fed[j] = std::isfinite(v) ? std::clamp(v, -3.0f, 3.0f) : 0.0f;
        }
        lines.write(fed);

#endif

        // Output: early + late + shimmer, width, tone, ducking.
        const float E = earlySm.getNextValue();
        const float W = lateSm.getNextValue();
        const float oL = E * erA + W * wetL + 0.32f * sh[0];
        const float oR = E * erB + W * wetR + 0.32f * sh[1];
        const float w = widthSm.getNextValue();
        const float mid = (oL + oR) * 0.5f;
        // Width scales the side signal: 0 gives mono, 1 no change. With oL = 0.6, oR = 0.2 and w =
        // 1.5 the outputs are 0.7 and 0.1.
        const float side = (oL - oR) * 0.5f * w;
        toneLp[0].s += (mid + side - toneLp[0].s) * toneLp[0].c;
        toneLp[1].s += (mid - side - toneLp[1].s) * toneLp[1].c;
        // Ducking reaches its full depth at an envelope of 0.3125; a duck value of 0.5 then halves
        // the output.
        const float k = std::clamp(3.2f * env, 0.0f, 1.0f);
        const float duck = duckSm.getNextValue();
        const float gain = (1.0f - duck * k) * outputSm.getNextValue();
        if (right != nullptr)
        {
            const float l = toneLp[0].s * gain, r = toneLp[1].s * gain;
            left[i] = l;
            right[i] = r;
            outPeak = std::max(outPeak, std::max(std::abs(l), std::abs(r)));
        }
        else
        {
            const float mono = (toneLp[0].s + toneLp[1].s) * 0.5f * gain;
            left[i] = mono;
            outPeak = std::max(outPeak, std::abs(mono));
        }

        // Debounce and crossfade of a preset change.
        if (fadeState == 1)
        {
            // Counted per sample, so the wait does not depend on the block size, and the fade
            // begins on the next sample.
            if (--countdown <= 0)
                selectPreset(pendingPreset, false);
        }
        else if (fadeState == 2)
        {
            mix += mixStep;
            if (mix >= 1.0f)
            {
                mix = 1.0f;
                // slotA has to take over the new table before fadeState returns to 0, because the
                // reads outside a fade use slotA alone.
                slotA = slotB;
                active = pendingPreset;
                fadeState = 0;
            }
        }
    }

#if defined(__SSE2__)
    // Kept for the next block; without this the band filters would restart from old values and
    // click.
    _mm_storeu_ps(splitLow.data(), lowLo);
    _mm_storeu_ps(splitLow.data() + 4, lowHi);
    _mm_storeu_ps(splitMid.data(), midLo);
    _mm_storeu_ps(splitMid.data() + 4, midHi);
#endif

    // Both sides have to be quiet: silent input may still have a tail, and a silent output may
    // mean the sound is still on its way through the pre-delay.
    if (inPeak <= 1e-7f && outPeak < 1e-6f)
    {
        silentCount += numSamples;
        // 0.75 s, 36000 samples at 48 kHz, is longer than the 0.3 s planned for the pre-delay
        // line, so a late first echo is not cut off.
        if (silentCount >= static_cast<int>(0.75 * fs))
        {
            // Also clears awake, so further silent blocks return early.
            clearState();
            // What is left is below -120 dBFS: hand back a clear bus.
            bus.clear();
        }
    }
    else
        silentCount = 0;
}
