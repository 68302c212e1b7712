/*
 * Shapes one voice's tone sample by sample with a brightness boost, optional drive and a resonant
 * filter whose cutoff follows envelope, key and velocity. start prepares a voice and has to run
 * first, as it sets the rates that the coefficients depend on; release moves the envelope into its
 * last phase. processSample steps the envelope, refreshes coefficients when their inputs have
 * changed, and then filters either through the shared filter object or through up to two
 * state-variable stages held here. The cached inputs link these steps: reset sets them to
 * impossible values, so the next sample that is filtered recomputes everything.
 */
#include "engine/voice/VoiceTone.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr float kMinCutoff = VoiceFilterSettings::minimumCutoff;

// Staying below half the sample rate keeps the tangent in designSvfStage finite and positive. At
// 48 kHz the limit is 22800 Hz, at 96 kHz it is 32000.
float highLimit(double rate) noexcept { return (float) juce::jlimit(40.0, 32000.0, 0.475 * rate); }
} // namespace

// Attack is linear, decay and release are exponential. Since exp(-4.605) is about 0.01, a release
// of 0.1 s at 48 kHz falls to 1% in 4800 samples. A time of zero counts as one sample, which
// avoids dividing by zero.
void VoiceEnvelope::compute(float attack, float decay, float sustainLevel, float release) noexcept
{
    attackIncrement = (float) (1.0 / juce::jmax(attack * rate, 1.0));
    decayCoefficient = (float) std::exp(-4.605 / juce::jmax(decay * rate, 1.0));
    releaseCoefficient = (float) std::exp(-4.605 / juce::jmax(release * rate, 1.0));
    sustain = juce::jlimit(0.0f, 1.0f, sustainLevel);
}

void VoiceEnvelope::computeFrom(const VoiceFilterSettings& s) noexcept
{
    // Decay settings from 44.95 up mean hold: the envelope stays at 1 until release. Below that it
    // decays to zero, even while the note is held.
    if (s.envDecay >= 44.95f)
        compute(s.envAttack, 0.0f, 1.0f, s.envRelease);
    else
        compute(s.envAttack, s.envDecay, 0.0f, s.envRelease);
}

// States are 1 attack, 2 decay, 3 sustain, 4 release and 0 finished; 0 and 3 just return the held
// value. Release scales the current value, so leaving a half-finished attack causes no jump.
float VoiceEnvelope::step() noexcept
{
    switch (state)
    {
        case 1:
            value += attackIncrement;
            if (value >= 1.0f)
            {
                value = 1.0f;
                state = 2;
            }
            break;
        case 2:
            value = (value - sustain) * decayCoefficient + sustain;
            if (value - sustain < 1e-4f)
            {
                value = sustain;
                state = sustain > 0.0f ? 3 : 0;
            }
            break;
        case 4:
            value *= releaseCoefficient;
            if (value < 1e-4f)
            {
                value = 0.0f;
                state = 0;
            }
            break;
        default:
            break;
    }
    return value;
}

// Coefficients of a trapezoidal state-variable filter, with k as the damping. The floor on k stops
// the resonance from growing without bound. At 12000 Hz and a 48 kHz rate g is 1, so with k =
// 1.414 all three a values are about 0.293.
void designSvfStage(float f, float d, double rate, float& a1, float& a2, float& a3, float& k) noexcept
{
    const float fp = f < kMinCutoff ? kMinCutoff : juce::jmin(f, highLimit(rate));
    const float g = std::tan(3.1415927f * fp / (float) rate);
    k = juce::jmax(d, 0.055f);
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = g * a1;
    a3 = g * a2;
}

void VoiceDspState::start(double engineRate, const VoiceFilterSettings& s) noexcept
{
    const double r = juce::jmax(engineRate, 8000.0);
    if (filterRate != r)
    {
        filter.prepare(r);
        filterRate = r;
        // No real cutoff is negative, so this forces a new shared filter design for the new rate.
        sCutoff = -1.0f;
    }
    rate = r;
    reset();
    // 16336.28 is 2 pi times 2600, which makes this a one-pole low-pass at 2600 Hz. At 48 kHz the
    // coefficient is about 0.288.
    brightCoefficient = (float) (1.0 - std::exp(-16336.2822 / r));
    // The rate must be set before computeFrom, which turns seconds into samples with it.
    envelope.rate = r;
    envelope.value = 0.0f;
    envelope.computeFrom(s);
    envelope.state = 1;
}

void VoiceDspState::release(const VoiceFilterSettings& s) noexcept
{
    envelope.computeFrom(s);
    // An envelope that has already finished stays finished.
    if (envelope.state != 0)
        envelope.state = 4;
}

// Clears the signal history and the cached inputs but leaves the envelope running, so it can also
// be used in the middle of a note. The stage coefficients stay as they are until the next update.
void VoiceDspState::reset() noexcept
{
    for (auto& stage : ic)
        for (auto& side : stage)
            side[0] = side[1] = 0.0f;
    brightState[0] = brightState[1] = 0.0f;
    filter.clearState();
    cachedDrive = -1;
    countdown = 0;
    cType = cKeyTrack = -1;
    cResonance = cCutoff = -1.0f;
    cEnvAmount = cEnvValue = 2.0f;
    cKey = cVelocity = cBrightVelocity = -1;
    cVelocityFlag = 0;
    brightAmount = 0.0f;
}

// Modulation is summed in octaves around key 60. With full tracking, key 72 doubles the cutoff;
// the middle settings give a third or two thirds of that.
float VoiceDspState::modulatedCutoff(float f, const VoiceFilterSettings& s, int key, int vel, float env, double rate) noexcept
{
    static constexpr float track[4] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    const float tf = track[juce::jlimit(0, 3, s.keyTrack)];
    const float e = juce::jlimit(0.0f, 1.0f, env);
    float octaves;
    if (s.sharedFilter)
    {
        const int v = juce::jmax(vel, 0);
        // Here velocity 64 halves the envelope depth and 127 gives all of it. The other branch
        // runs from 0.18 at velocity 1 to 1.0 at 127.
        const float scale = s.velocity && v < 127 ? (float) v / 128.0f : 1.0f;
        octaves = s.envAmount * 127.0f * e * scale / 12.0f;
    }
    else
    {
        const float scale = s.velocity ? ((float) ((vel > 0 ? juce::jmin(vel, 127) : 1) - 1) * 0.82f / 126.0f + 0.18f) : 1.0f;
        octaves = s.envAmount * 7.0f * e * scale;
    }
    const float result = f * std::exp2(octaves + (float) (juce::jlimit(0, 127, key) - 60) / 12.0f * tf);
    return juce::jlimit(kMinCutoff, highLimit(rate), result);
}

void VoiceDspState::updateCoefficients(const VoiceFilterSettings& s, int key, int vel, float env) noexcept
{
    VoiceFilterSettings t = s;
    t.cutoff = std::isfinite(s.cutoff) ? juce::jlimit(kMinCutoff, 32000.0f, s.cutoff) : 18000.0f;
    t.envAmount = std::isfinite(s.envAmount) ? juce::jlimit(-1.0f, 1.0f, s.envAmount) : 0.0f;
    const float m = modulatedCutoff(t.cutoff, t, key, vel, env, rate);
    const float r = juce::jlimit(0.0f, 1.0f, s.resonance);
    if (s.sharedFilter)
    {
        // Different inputs can lead to the same modulated cutoff, so the design is redone only if
        // one of its actual arguments changed.
        if (s.type != sType || s.drive != sDrive || m != sCutoff || r != sResonance)
        {
            filter.design(s.type, m, r, s.drive);
            sType = s.type;
            sDrive = s.drive;
            sCutoff = m;
            sResonance = r;
        }
        cachedDrive = s.drive;
        cachedOn = s.on;
    }
    else if (s.type == 3)
    {
        // For type 3, resonance sets the high-pass cutoff instead of the damping. The 0 to 127
        // scale is read in semitones with 60 at 440 Hz, so a resonance of 0.5 gives 63.5 and about
        // 539 Hz. The outer ranges are bent to start at the minimum cutoff and to pass through
        // 16000 Hz at 120.
        const float v = 127.0f * r;
        const float f1 = 440.0f * std::exp2((1.0f - 60.0f) / 12.0f);
        const float f115 = 440.0f * std::exp2(55.0f / 12.0f);
        float h = kMinCutoff;
        if (v > 0.0f && v < 1.0f)
            h = (f1 - kMinCutoff) * v + kMinCutoff;
        else if (v >= 1.0f && v <= 115.0f)
            h = 440.0f * std::exp2((v - 60.0f) / 12.0f);
        else if (v > 115.0f && v <= 120.0f)
            h = f115 * std::pow(16000.0f / f115, (v - 115.0f) / 5.0f);
        else if (v > 120.0f)
            h = 16000.0f * std::exp2((v - 120.0f) / 7.0f);
        h = modulatedCutoff(h, t, key, vel, env, rate);
        designSvfStage(h, 1.4142135f, rate, a1[0], a2[0], a3[0], k[0]);
        designSvfStage(m, 1.4142135f, rate, a1[1], a2[1], a3[1], k[1]);
    }
    else if (s.type == 1 || s.type == 2 || s.type == 5)
    {
        // At zero resonance the two dampings form a fourth-order Butterworth filter. At full
        // resonance they drop to 1.05 and 0.085.
        designSvfStage(m, juce::jmax(1.847759f - 0.79775906f * r, 0.055f), rate, a1[0], a2[0], a3[0], k[0]);
        designSvfStage(m, juce::jmax(0.76536685f - 0.6803669f * r, 0.055f), rate, a1[1], a2[1], a3[1], k[1]);
    }
    else
    {
        designSvfStage(m, juce::jmax(1.4142135f - 1.3492136f * r, 0.065f), rate, a1[0], a2[0], a3[0], k[0]);
        // Types 0 and 4 use stage 0 only, but an unlisted type runs both stages in processSample,
        // so the second needs matching coefficients.
        a1[1] = a1[0];
        a2[1] = a2[0];
        a3[1] = a3[0];
        k[1] = k[0];
    }
    // The raw settings are stored, not the limited copies, because processSample compares against
    // the raw ones.
    cType = s.type;
    cResonance = s.resonance;
    cCutoff = s.cutoff;
    cKeyTrack = s.keyTrack;
    cEnvAmount = s.envAmount;
    cEnvValue = env;
    cKey = key;
    cVelocity = vel;
    cVelocityFlag = s.velocity;
}

void VoiceDspState::processSample(float& left, float& right, const VoiceFilterSettings& s, int key, int vel) noexcept
{
    // The envelope advances even when nothing is filtered, so switching the filter on during a
    // note finds it at the right point.
    const float env = envelope.step();
    if (!s.on && !s.bright)
        return;
    // A new type or a clear resonance change takes effect at once. Other changes wait for the
    // countdown and so cost at most one update per 8 samples.
    const bool changed = s.type != cType || std::abs(s.resonance - cResonance) > 0.001f;
    if (--countdown < 1)
    {
        const bool same = !changed && s.cutoff == cCutoff && s.resonance == cResonance && s.keyTrack == cKeyTrack
                          && s.envAmount == cEnvAmount && s.velocity == cVelocityFlag && key == cKey && vel == cVelocity
                          && (!s.sharedFilter || (s.drive == cachedDrive && s.on == cachedOn))
                          && (s.envAmount == 0.0f || env == cEnvValue);
        if (!same)
            updateCoefficients(s, key, vel, env);
        countdown = 8;
    }
    else if (changed)
    {
        updateCoefficients(s, key, vel, env);
        countdown = 8;
    }
    if (s.bright && vel != cBrightVelocity)
    {
        cBrightVelocity = vel;
        // The boost grows with velocity, from 0.28 at 1 to 0.66 at 127.
        brightAmount = (float) (juce::jlimit(1, 127, vel) - 1) * 0.38f / 126.0f + 0.28f;
    }

    float* x[2] = { &left, &right };
    if (s.sharedFilter && s.on)
    {
        if (s.bright)
            for (int side = 0; side < 2; ++side)
            {
                // brightState follows the low end, so the difference from the input is the treble,
                // and a share of it is added back.
                brightState[side] += (*x[side] - brightState[side]) * brightCoefficient;
                *x[side] += (*x[side] - brightState[side]) * brightAmount;
            }
        // The comparison is bitwise, so only truly identical sides take the cheaper mono route.
        if (filter.lanesLinked && std::memcmp(&left, &right, sizeof(float)) == 0)
        {
            filter.processMono(left);
            right = left;
        }
        else
            filter.processStereo(left, right);
        // A non-finite value would circulate in the recursive state for good, so the history is
        // cleared and this sample is muted.
        if (!std::isfinite(left) || !std::isfinite(right))
        {
            reset();
            left = right = 0.0f;
            return;
        }
        left = juce::jlimit(-8.0f, 8.0f, left);
        right = juce::jlimit(-8.0f, 8.0f, right);
        return;
    }

    static constexpr float p[4] = { 0.0f, 1.8f, 3.4f, 6.4f };
    // Each q is 1 / tanh(p), so a driven input of 1.0 still comes out at 1.0. Both tables have
    // four entries, so drive must lie between 0 and 3.
    static constexpr float q[4] = { 1.0f, 1.056198f, 1.002229f, 1.000006f };
    for (int side = 0; side < 2; ++side)
    {
        float v = *x[side];
        if (s.bright)
        {
            brightState[side] += (v - brightState[side]) * brightCoefficient;
            v += (v - brightState[side]) * brightAmount;
        }
        if (s.on)
        {
            if (s.drive > 0)
                v = std::tanh(v * p[s.drive]) * q[s.drive];
            // One filter step yields band, low and high outputs together from the two stored
            // integrator values, then updates those for the next sample.
            auto stage = [this, side](int st, float in, float& band, float& low, float& high) {
                float& i1 = ic[st][side][0];
                float& i2 = ic[st][side][1];
                band = a1[st] * i1 + a2[st] * (in - i2);
                low = i2 + a2[st] * i1 + a3[st] * (in - i2);
                i1 = 2.0f * band - i1;
                i2 = 2.0f * low - i2;
                high = in - k[st] * band - low;
            };
            float band, low, high, band2, low2, high2;
            stage(0, v, band, low, high);
            switch (s.type)
            {
                case 0: v = low; break;
                case 1: stage(1, low, band2, low2, high2); v = low2; break;
                case 2: stage(1, std::tanh(1.12f * low), band2, low2, high2); v = 0.12f * low + 0.88f * low2; break;
                case 3: stage(1, high, band2, low2, high2); v = low2; break;
                // Multiplying by the damping evens out the band-pass peak, which would otherwise
                // grow as resonance lowers k.
                case 4: v = k[0] * band * (1.0f + 0.25f * s.resonance); break;
                default: stage(1, high, band2, low2, high2); v = high2; break;
            }
            if (!std::isfinite(v))
            {
                reset();
                v = 0.0f;
            }
            else
                v = juce::jlimit(-8.0f, 8.0f, v);
        }
        *x[side] = v;
    }
}
