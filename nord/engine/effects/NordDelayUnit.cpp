/*
 * Runs a stereo delay loop one frame at a time. Inputs and returns are mixed into two sends by a
 * gliding matrix, pass the selected effect, wait in a short send ring, go through the filters,
 * loop gain and saturator, and are written to the line; the delayed read feeds the output and,
 * through the return ring, later sends. setParameters writes targets, controlStepUpdate moves the
 * smoothed values toward them once per control tick, and process takes its matrix gains and loop
 * poles from those. prepare must come first because it sizes the memories.
 */
#include "nord/engine/effects/NordDelayUnit.h"

#include "nord/engine/effects/NordCompactSample.h"
#include "nord/engine/effects/detail/NordCentredCurve.h"
#include "nord/engine/effects/detail/NordDelaySaturationTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Feedback filter poles by effect and filter mode, designed at the reference
// rate: high-pass and low-pass at feedback 0, then at feedback 127.
struct DelayPoles
{
    float high0, low0, high127, low127;
};

constexpr DelayPoles kDelayFlat { 0.99928f, -0.2474f, 0.99928f, -0.2474f };
constexpr DelayPoles kDelayLow { 0.99928f, -0.89692f, 0.99928f, -0.86479f };
constexpr DelayPoles kDelayHigh { 0.98741f, -0.2474f, 0.99099f, -0.2474f };
constexpr DelayPoles kDelayBand { 0.98741f, -0.89692f, 0.99279f, -0.86479f };

// The effect's own voicing replaces the high-pass pole in the modes without a
// high-pass (0, 1) and the low-pass pole in the modes without a low-pass (0, 2).
DelayPoles delayPoles(int effect, int mode) noexcept
{
    static constexpr DelayPoles byMode[4] = { kDelayFlat, kDelayLow, kDelayHigh, kDelayBand };
    DelayPoles p = byMode[mode];
    const bool ownHigh = mode == 0 || mode == 1, ownLow = mode == 0 || mode == 2;
    auto voice = [&](float high, float low) {
        if (ownHigh)
            p.high0 = p.high127 = high;
        if (ownLow)
            p.low0 = p.low127 = low;
    };
    switch (effect)
    {
    case 1:
    case 2:
        voice(0.99783f, -0.56457f);
        break;
    case 5:
    case 6:
        voice(0.99783f, -0.69068f);
        if (effect == 6)
            p.high127 = 0.99099f;
        break;
    case 10:
        if (ownLow)
        {
            p.low0 = -0.54095f;
            p.low127 = -0.45076f;
        }
        break;
    default:
        break;
    }
    return p;
}

// Smallest power of two not below n, capped at 2^26, so that ring positions can wrap with a bit
// mask. At 48 kHz the delay line asks for 73024 frames and gets 131072.
int delayPowerOfTwoAtLeast(double n) noexcept
{
    int size = 1;
    while ((double) size < n && size < (1 << 26))
        size <<= 1;
    return size;
}

// Returns false once a step no longer changes the value. Rounding can stop the glide slightly
// short of the target, so the result reports "no change" rather than equality with the target.
bool delaySmoothToward(float& value, float target, float k) noexcept
{
    const float next = (value - target) * k + target;
    const bool changed = next != value;
    value = next;
    return changed;
}

constexpr int kDiffuserTimes[NordDelayDiffuser::kLines] = { 228, 556, 440, 344, 244, 576, 428, 320 };
} // namespace

void NordFlamDelay::prepare(double rate)
{
    const int size = std::max(256, delayPowerOfTwoAtLeast(8.0 + 7182.0 * rate / NordEffectUnitBase::kReferenceRate));
    ring.assign((size_t) size, 0);
    mask = size - 1;
    writeIndex = 0;
}

void NordFlamDelay::setEffect(int effectNumber, double rate) noexcept
{
    const double t = effectNumber == 8 ? 7182.0 : 3590.0;
    // The delay stays within 1..mask: 0 would read back the sample just written, and more than
    // mask would wrap onto newer samples. At 48 kHz effect 8 gives 3971.
    delay = std::max(std::min((int) std::lround(t * rate / NordEffectUnitBase::kReferenceRate), mask), 1);
}

void NordFlamDelay::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0);
    writeIndex = 0;
}

float NordFlamDelay::process(float x) noexcept
{
    ring[(size_t) writeIndex] = encodeCompactSample(x);
    const float out = decodeCompactSample(ring[(size_t) ((writeIndex - delay) & mask)]);
    writeIndex = (writeIndex + 1) & mask;
    return out;
}

void NordDelayDiffuser::prepare(double rate)
{
    int total = 0;
    for (int k = 0; k < kLines; ++k)
    {
        length[k] = std::max(1, (int) std::lround(2.0 * kDiffuserTimes[k] * rate / NordEffectUnitBase::kReferenceRate));
        offset[k] = total;
        total += length[k];
    }
    memory.assign((size_t) total, 0);
    reset();
}

void NordDelayDiffuser::setEffect(int effectNumber) noexcept
{
    dry = effectNumber == 9 ? 0.707f : 0.0f;
    wet = effectNumber == 9 ? 0.707f : 1.0f;
}

void NordDelayDiffuser::reset() noexcept
{
    std::fill(memory.begin(), memory.end(), 0);
    std::fill(std::begin(position), std::end(position), 0);
}

void NordDelayDiffuser::process(float& left, float& right) noexcept
{
    float* sides[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        const float input = *sides[c];
        float x = input;
        for (int k = c * 4; k < c * 4 + 4; ++k)
        {
            std::uint16_t& w = memory[(size_t) (offset[k] + position[k])];
            // Each line has one slot for both read and write, so the old word has to be decoded
            // before it is overwritten, and the delay equals length[k].
            const float y = decodeCompactSample(w) + 0.7f * x;
            w = encodeCompactSample(x - 0.7f * y);
            position[k] = position[k] + 1 == length[k] ? 0 : position[k] + 1;
            x = y;
        }
        *sides[c] = dry * input + wet * x;
    }
}

NordDelayUnit::NordDelayUnit()
{
    target[gL] = target[gR] = smoothed[gL] = smoothed[gR] = 1.0f;
    target[dry] = smoothed[dry] = 1.0f;
    target[highPole] = smoothed[highPole] = 0.99927f;
    target[lowPole] = smoothed[lowPole] = -0.24740f;
}

float NordDelayUnit::saturate(float v) noexcept
{
    return nordReadCentredCurve(kNordDelaySaturation, v, 0.99993f);
}

void NordDelayUnit::prepare(double rate)
{
    NordEffectUnitBase::prepare(rate);
    atReferenceRateFlag = atReferenceRate();
    halfTick = std::max(controlDecimation / 2, 1);
    lineLength = std::max(1024, delayPowerOfTwoAtLeast(64.0 + std::trunc(1.52 * sampleRate)));
    // When this returns false, writeIndex and lineWrapped keep their values, so that the reset at
    // the end knows how much to clear.
    if (tavrelplatform::pages::resizeZeroed(line, (size_t) lineLength * 2))
    {
        writeIndex = 0; // a fresh line is clear
        lineWrapped = false;
    }
    levelSmoothing = smoothingFor(0.9998f);
    peakDecay = atReferenceRateFlag ? 0.9998f
                                    : (float) std::pow(0.9998, halfTick * kReferenceRate / (2.0 * sampleRate));
    // A time that cannot occur forces delaySamples to be worked out again for the new rate and
    // line length, even if the time itself is unchanged.
    lastTime = -1.0f;
    const float t = time, m = mix, f = feedback;
    const int e = effect;
    effect = -1; // applies the effect's settings again
    setParameters(t, m, f, pingPong, filterMode, analog, e);
    // setParameters has already called flam.setEffect, but against the old mask; once the ring has
    // its new size the delay is set again.
    flam.prepare(sampleRate);
    flam.setEffect(effect, sampleRate);
    diffuser.prepare(sampleRate);
    diffuser.setEffect(effect);
    reset();
}

void NordDelayUnit::setParameters(float timeSeconds, float mixValue, float feedbackValue, bool pingPongOn, int mode,
                                  bool analogOn, int effectNumber) noexcept
{
    mix = nordClampPanelValue(mixValue);
    feedback = nordClampPanelValue(feedbackValue);
    pingPong = pingPongOn;
    analog = analogOn;
    filterMode = std::clamp(mode, 0, 3);
    const int newEffect = std::clamp(effectNumber, 0, 10);
    if (newEffect != effect)
    {
        effect = newEffect;
        // Memories are cleared on a change of effect so that sound left from an earlier use is not
        // heard; repeating the same effect leaves them running.
        if (effect == 7 || effect == 8)
        {
            if (!flam.ring.empty())
                flam.reset();
            flam.setEffect(effect, sampleRate);
        }
        if (effect == 9 || effect == 10)
        {
            diffuser.reset();
            diffuser.setEffect(effect);
        }
    }
    time = std::isfinite(timeSeconds) ? std::clamp(timeSeconds, 0.0f, 10.0f) : 0.0f;

    // Input gain and dry gain each move over one half of the range, squared: mix 32 gives h 0.25
    // and dry 1, mix 96 gives h 1 and dry 0.25, and 127 leaves dry at about 0.00024.
    const float h = mix < 64.0f ? (mix / 64.0f) * (mix / 64.0f) : 1.0f;
    target[dry] = mix > 64.0f ? ((128.0f - mix) / 64.0f) * ((128.0f - mix) / 64.0f) : 1.0f;
    const float f = feedback / 127.0f;
    if (pingPong)
    {
        // Only the left line gets input, as half the mono sum. The left return reaches the right
        // line at full gain and the right return comes back scaled by f, so feedback 0 still gives
        // one repeat on each side.
        target[gL] = target[gR] = 0.0f;
        target[mL] = h / 2.0f;
        target[mR] = 0.0f;
        target[fLL] = target[fRR] = 0.0f;
        target[fRL] = 1.0f; // the left return feeds the right line
        target[fLR] = f;    // the right return feeds the left line
    }
    else
    {
        target[gL] = target[gR] = h;
        target[mL] = target[mR] = 0.0f;
        target[fLL] = target[fRR] = f;
        target[fLR] = target[fRL] = 0.0f;
    }
    target[saturation] = analog ? 1.0f : 0.0f;
    const DelayPoles p = delayPoles(effect, filterMode);
    target[highPole] = warpAllpassCoefficient(p.high0 - (p.high0 - p.high127) * f);
    // The low-pass pole is stored with its sign reversed, so it is negated before and after the
    // warp. Both poles move linearly with feedback between their two design values.
    target[lowPole] = -warpAllpassCoefficient(-(p.low0 - (p.low0 - p.low127) * f));
    if (!analog)
    {
        outputPole = 0.0f;
        outputScale1 = 1.0f;
        outputScale2 = 0.0f;
    }
    else if (atReferenceRateFlag)
    {
        outputPole = 0.6949608f;
        outputScale1 = outputScale2 = 0.1525196f;
    }
    else
    {
        outputPole = warpAllpassCoefficient(0.6949608f);
        outputScale1 = outputScale2 = (1.0f - outputPole) / 2.0f;
    }
    if (time != lastTime)
    {
        lastTime = time;
        // The send and return rings add their own delay, which is taken off here to keep the
        // repeats at the set time: 0.5 s at 48 kHz gives 24000 - 1 - 2 = 23997. The lower bound of
        // 1 keeps the read off the frame just written.
        delaySamples = (std::int32_t) std::clamp(std::lround((double) time * sampleRate) - (long) halfTick
                                                     - (long) controlDecimation,
                                                 1L, (long) lineLength - 1);
    }
    settled = false;
}

void NordDelayUnit::reset() noexcept
{
    // The rest of the line is still zero, and a channel that never ran the
    // delay has not even touched its pages.
    const auto written = lineWrapped ? line.size() : std::min(line.size(), (size_t) writeIndex * 2);
    // The count comes from writeIndex and lineWrapped, so both may be reset only after it is
    // taken.
    std::fill(line.begin(), line.begin() + (std::ptrdiff_t) written, 0);
    lineWrapped = false;
    for (auto& f : sendRing)
        f[0] = f[1] = 0.0f;
    for (auto& f : returnRing)
        f[0] = f[1] = 0.0f;
    for (auto& c : channels)
        c = Channel {};
    std::copy(std::begin(target), std::end(target), std::begin(smoothed));
    highScale = (smoothed[highPole] + 1.0f) / 2.0f;
    lowScale = (smoothed[lowPole] + 1.0f) / 2.0f;
    loopGainLeft = loopGainRight = 1.0f;
    std::fill(std::begin(peaks), std::end(peaks), 0.0f);
    writeIndex = 0;
    tickPosition = 0;
    settled = false;
    flam.reset();
    diffuser.reset();
}

void NordDelayUnit::controlStepUpdate() noexcept
{
    // Loop-level control: the loop's level follows the send's, so the filters
    // in the loop do not change how long the repeats last.
    const float s = std::min(std::max(peaks[0], peaks[1]), 1.0f);
    const float l = std::max(peaks[2], peaks[3]);
    // The floor of 0.01 on both sides gives a ratio of 1 in silence. A send peak of 0.5 against a
    // loop peak of 0.4 gives 1.25, which the gains approach with a time constant of about 5000
    // nominal ticks, or 0.23 s.
    const float ratio = std::max(s, 0.01f) / std::max(l, 0.01f);
    const float e = levelSmoothing;
    loopGainLeft = std::clamp(loopGainLeft * e + ratio * (1.0f - e), 0.25f, 1.5f);
    loopGainRight = std::clamp(loopGainRight * e + ratio * (1.0f - e), 0.25f, 1.5f);
    // A NaN or infinite input leaves the recursions unusable: start them again.
    for (auto& c : channels)
        if (!std::isfinite(c.highState + c.lowState + c.outputState))
            c = Channel {};
    if (!std::isfinite(loopGainLeft + loopGainRight))
        loopGainLeft = loopGainRight = 1.0f;
    // The loop gain and the state check above run on every tick; only the matrix glide can rest,
    // until setParameters or reset clears settled.
    if (settled)
        return;
    bool changed = false;
    // Every entry has to take its step, hence |= and not a short-circuiting ||.
    for (int k = 0; k < kMatrixSize; ++k)
        changed |= delaySmoothToward(smoothed[k], target[k], smoothing);
    highScale = (smoothed[highPole] + 1.0f) / 2.0f;
    lowScale = (smoothed[lowPole] + 1.0f) / 2.0f;
    settled = !changed;
}

void NordDelayUnit::process(float& left, float& right, const NordDelaySendEffect& sendEffect) noexcept
{
    if (tickPosition == 0)
        controlStepUpdate();
    if (tickPosition == 0 || tickPosition == halfTick)
        for (auto& p : peaks)
            p *= peakDecay;
    // The return slots are reused in each half of the tick: with controlDecimation 4, r runs 0, 1,
    // 0, 1 and a return comes back 2 samples after it was stored.
    const int r = tickPosition < halfTick ? tickPosition : tickPosition - halfTick;
    const float a = returnRing[r][0], b = returnRing[r][1];
    // A NaN or infinite input would stay in the delay line and its filters.
    const float L = nordFiniteOrZero(left), R = nordFiniteOrZero(right), mono = L + R;
    float sL = smoothed[gL] * L + smoothed[mL] * mono + smoothed[fLL] * a + smoothed[fLR] * b;
    float sR = smoothed[gR] * R + smoothed[mR] * mono + smoothed[fRL] * a + smoothed[fRR] * b;
    // Written so that NaN does not reach the meters.
    peaks[0] = std::abs(sL) > peaks[0] ? std::abs(sL) : peaks[0];
    peaks[1] = std::abs(sR) > peaks[1] ? std::abs(sR) : peaks[1];
    // The sends already contain the returns, so each repeat passes through the effect again. The
    // send meters were updated before it, so a level change made by the effect also shows in the
    // ratio used by controlStepUpdate.
    if (effect >= 1 && effect <= 6)
    {
        if (sendEffect.apply != nullptr)
            sendEffect.apply(sendEffect.owner, effect, sL, sR);
    }
    else if (effect == 7 || effect == 8)
        sL = flam.process(sL);
    else if (effect >= 9)
        diffuser.process(sL, sR);
    // The send ring delays the sends by one control tick.
    float u[2] = { sendRing[tickPosition][0], sendRing[tickPosition][1] };
    sendRing[tickPosition][0] = sL;
    sendRing[tickPosition][1] = sR;

    const float hp = smoothed[highPole], lp = smoothed[lowPole], sigma = smoothed[saturation];
    const float loopGain[2] = { loopGainLeft, loopGainRight };
    float d[2];
    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[c];
        const float e = u[c] * highScale;
        const float y = e + ch.highState;
        ch.highState = hp * y - e;
        const float e2 = y * lowScale;
        float z = e2 + ch.lowState;
        ch.lowState = e2 - lp * z;
        peaks[2 + c] = std::abs(z) > peaks[2 + c] ? std::abs(z) : peaks[2 + c];
        z *= loopGain[c];
        // sigma glides, so switching analog cross-fades between the linear and the saturated path;
        // the table is read only while its share matters.
        if (sigma > 1e-8f)
        {
            const float v = 0.3f * z;
            z = sigma * 3.5650623f * saturate(v) + (1.0f - sigma) * z;
        }
        line[(size_t) (writeIndex * 2 + c)] = encodeCompactSample(z);
        d[c] = decodeCompactSample(line[(size_t) (((writeIndex - delaySamples) & (lineLength - 1)) * 2 + c)]);
    }
    const float input[2] = { L, R };
    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[c];
        const float y = d[c] * outputScale1 + ch.outputState;
        ch.outputState = y * outputPole + d[c] * outputScale2;
        out[c] = smoothed[dry] * input[c] + y;
    }
    left = out[0];
    right = out[1];
    // The raw line output goes back, not y, so the output filter colours what is heard but does
    // not darken the repeats further on each pass.
    returnRing[r][0] = d[0];
    returnRing[r][1] = d[1];
    writeIndex = (writeIndex + 1) & (lineLength - 1);
    lineWrapped = lineWrapped || writeIndex == 0;
    tickPosition = tickPosition + 1 == controlDecimation ? 0 : tickPosition + 1;
}
