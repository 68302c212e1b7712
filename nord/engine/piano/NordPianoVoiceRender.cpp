// The sounding half of NordPianoVoiceSet: per-voice rendering at the internal
// rate, the release envelopes, the stroke-pair cross-fades and the output
// stage that brings the mix to the host rate.
#include "nord/engine/piano/NordPianoVoiceSet.h"

#include "nord/engine/piano/NordPianoTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace PT = NordPianoTables;

// Six-tap interpolation of a history at a Q31 row, as a float sample.
float interpolateHistory(const int32_t* row, const int* history) noexcept
{
    // A Q31 coefficient times a frame value exceeds 32 bits, so the sum is kept in 64.
    int64_t sum = 0;
    for (int j = 0; j < 6; ++j)
        sum += (int64_t) row[j] * history[j];
    // Adds half a unit to round, drops the 31 coefficient bits, then removes the frame's 12
    // fractional bits. A history of constant 4096 read with row 0 gives 1.0, although that row's
    // tap is slightly below one.
    return (float) ((sum + (int64_t(1) << 30)) >> 31) * (1.0f / 4096.0f);
}

bool historiesEqual(const int* a, const int* b) noexcept
{
    return std::memcmp(a, b, 6 * sizeof(int)) == 0;
}
} // namespace

// Zeroes the last output along with the flag, so an ended voice does not keep a stale sample
// value.
void NordPianoVoiceSet::endVoice(NordPianoVoice& v) noexcept
{
    v.active = false;
    v.lastLeft = v.lastRight = 0.0f;
}

// Chooses the release envelope; it does not change the gain itself. renderVoice applies it per
// tick as gain = factor * gain + slope, while the factor evolves as scale * factor + offset. The
// cases below set only the terms they need.
void NordPianoVoiceSet::releaseVoice(NordPianoVoice& v, int pedalLevel) noexcept
{
    // Neutral values: with these the release gain holds still. They also wipe the shape left by an
    // earlier release.
    v.releaseFactorScale = 1.0f;
    v.releaseFactorOffset = 0.0f;
    v.releaseFactor = 1.0f;
    v.releaseSlope = 0.0f;
    if (bank == nullptr)
    {
        v.released = true;
        // Without a file the gain falls by a factor of e in 1085.06 ticks, which is 50 ms at the
        // tick rate.
        v.releaseFactor = (float) std::exp(-1.0 / 1085.05859375);
        return;
    }
    const NordPianoBank& b = *bank;
    const bool alternative = params.softRelease && b.hasAlternativeRelease();
    int e;
    // The stroke's own index is used only when the file has an alternative release and the
    // selected mode is 0; otherwise the key's index applies.
    if (b.hasAlternativeRelease() && b.releaseMode(params.softRelease) == 0)
        e = params.softRelease ? v.releaseIndexSoft : v.releaseIndex;
    else
        e = b.keyReleaseIndex(std::clamp(v.key, 0, 127));
    // Release indices come from the file: every table below clamps them.
    e = std::clamp(e, 0, 255);
    const int m = b.releaseMode(alternative);
    // Shapes: 0 exponential, 1 linear, 2 damper curve, 3 no release envelope. Modes other than 0,
    // 2 and 255 are taken as linear.
    const int c = m == 0 ? 0 : m == 2 ? 2 : m == 255 ? 3 : 1;

    if (pedalLevel == 1 && (c == 0 || c == 2))
    {
        // A half-pressed pedal lengthens the release by raising the index: 15 steps make it about
        // 5.6 times longer. For resonant strokes the amount follows the pair mode, and mode 0 adds
        // nothing. releaseFactor clamps the sum at 100.
        const int off = v.isResonantStroke ? PT::halfPedalOffset(v.pairMode) : 15;
        v.releaseFactor = (float) PT::releaseFactor(e + off);
        v.released = true;
        return;
    }
    switch (c)
    {
    case 0:
        v.releaseFactor = (float) PT::releaseFactor(e);
        break;
    case 1:
    {
        // Converts the duration to ticks: index 20 is 10000 us, so 100 * 2205 / 1000 = 220 ticks
        // after truncation.
        const int64_t ticks = std::max<int64_t>(1, (PT::releaseTimeUs(e) / 100) * 2205 / 1000);
        v.releaseSlope = -v.releaseGain / (float) ticks;
        // Kept so that renderVoice can scale the slope by start / current decay gain. That makes
        // the product of both gains fall in a straight line even though the stroke itself keeps
        // decaying.
        v.releaseDecayGainAtStart = v.decayGain;
        break;
    }
    case 2:
        // The damper tables have 50 entries. A higher index mutes the voice instead: the zero
        // factor is picked up at the end of the first tick and clears the gain on the second.
        if (e > 49)
            v.releaseFactor = 0.0f;
        else
        {
            v.releaseFactorScale = (float) PT::damperScale(e);
            v.releaseFactorOffset = (float) -PT::damperOffset(e);
        }
        break;
    // Mode 255 keeps the neutral values, so the voice is marked as released but sounds on with its
    // natural decay.
    default: break;
    }
    v.released = true;
}

// Moves each main stroke and its resonant partner to the balance that belongs to the new pedal
// class. It first matches their loudness through pairGain, then derives two target levels and
// ramps towards them.
void NordPianoVoiceSet::crossFadePairs(int newClass, int oldClass) noexcept
{
    if (bank == nullptr)
        return;
    const NordPianoBank& b = *bank;
    const bool alternative = params.softRelease && b.hasAlternativeRelease();
    auto level = [this](const NordPianoVoice& x) { return levelEstimate(x, false); };
    auto balance = [&](NordPianoVoice& x, const NordPianoVoice& y) {
        // A main stroke is balanced once and then keeps its gain; a resonant one is matched again
        // on each call.
        if (!x.isResonantStroke && x.pairBalanced)
            return;
        // Closes two thirds of the level gap, limited to -12..+6 dB. If y is 9 dB louder than x, x
        // is raised by 6 dB, on top of y's own gain.
        const int d = std::clamp(2 * (level(y) - level(x)) / 3, -12, 6);
        x.pairGain = (float) std::pow(10.0, d / 20.0) * y.pairGain;
        x.pairBalanced = !x.isResonantStroke;
    };
    // Ramps in two straight halves meeting at 70 % of the span above the lower level. A rise
    // therefore covers most of its way in the first half, and a fall most of its way in the
    // second.
    auto setRamp = [](NordPianoVoice& x, float target, int ms) {
        const float current = x.pairLevel;
        x.rampTarget = target;
        x.rampMin = std::min(target, current);
        x.rampMax = std::max(target, current);
        if (target == current)
        {
            // Already at the target: clearing both counts stops a ramp that may still be running.
            x.rampFirstCount = x.rampSecondCount = 0;
            return;
        }
        const int h1 = ms / 2, h2 = ms - h1;
        // 700 ms gives 350 * 44.1 = 15435 samples per half; at least one sample keeps the division
        // below valid.
        x.rampFirstCount = std::max((int) std::lround(44.1 * h1), 1);
        x.rampSecondCount = std::max((int) std::lround(44.1 * h2), 1);
        const float mid = target > current ? current + 0.7f * (target - current) : target + 0.7f * (current - target);
        x.rampStep = (mid - current) / (float) x.rampFirstCount;
    };
    for (auto& v : voices)
    {
        if (!v.active || v.isReleaseStroke || v.isResonantStroke || v.partnerIndex < 0 || v.partnerIndex >= kVoices)
            continue;
        NordPianoVoice& s = voices[v.partnerIndex];
        // The partner's slot may have been reused for another note since; the serial number tells
        // the two apart.
        if (!s.active || s.serial != v.partnerSerial)
            continue;
        const double a = std::pow(10.0, level(v) / 20.0) * v.pairLevel;
        const double bb = std::pow(10.0, level(s) / 20.0) * s.pairLevel;
        // The order matters, as the second call reads the pairGain that the first may just have
        // written. The louder stroke goes first.
        if (a >= bb)
        {
            balance(v, s);
            balance(s, v);
        }
        else
        {
            balance(s, v);
            balance(v, s);
        }
        const int p = std::clamp(v.key, 0, 127);
        // The resonance position is a byte of the file: clamp it before it
        // indexes the pair curve.
        const int q = std::clamp(b.resonancePosition(p), 0, 100);
        float tv, ts;
        if (newClass == 2)
        {
            // Opposite ends of the curve: at q = 35 the main stroke gets about 0.763 and the
            // resonant one about 0.412, each times its own gain.
            tv = (float) PT::pairCurve(100 - q) * v.pairGain;
            ts = (float) PT::pairCurve(q) * s.pairGain;
        }
        else if (newClass == 1)
        {
            tv = v.pairGain;
            // About -20.4 dB, so the resonant stroke stays only faintly present.
            ts = 0.095367431640625f * s.pairGain;
        }
        else
        {
            tv = v.pairGain;
            ts = 0.0f;
        }
        // Stored before the skip below, because releaseVoice reads it later for the half-pedal
        // offset even when no ramp is started.
        v.pairMode = s.pairMode = (uint8_t) newClass;
        if (!(v.pedalAtRelease > 2 || b.releaseMode(alternative) == 255))
            continue;
        // Moving to a higher class takes 700 ms at any key; otherwise the time depends on the key,
        // from 500 ms in the bass to 100 ms in the treble.
        const int ms = newClass > oldClass ? 700 : PT::pedalRampMs(p);
        setRamp(v, tv, ms);
        setRamp(s, ts, ms);
    }
}

// Adds n samples of one voice to the mix buffers, which must hold at least n, and needs a bank to
// be set. Each sample is output first; then the pair ramp, the power estimate, the release and the
// decay advance, and finally the reading position moves on. The voice may end itself partway,
// leaving the rest of the block without its sound.
void NordPianoVoiceSet::renderVoice(NordPianoVoice& v, int n, double bendRatio) noexcept
{
    const int32_t(*table)[6] = PT::interpolationTable();
    const double step = v.step * bendRatio;
    const NordPianoBank& b = *bank;
    // With equal channels one interpolation serves both. The flag can only drop to false within a
    // block and is worked out again on the next call.
    bool mono = historiesEqual(v.historyLeft, v.historyRight);
    for (int i = 0; i < n; ++i)
    {
        const int32_t* row = table[(int) (v.phase * 256.0) & 255];
        const float l = interpolateHistory(row, v.historyLeft);
        const float r = mono ? l : interpolateHistory(row, v.historyRight);
        const float g = (float) v.decayGain * v.strokeGain * v.releaseGain * v.splitGain * v.pairLevel;
        v.lastLeft = g * l * v.panLeft;
        v.lastRight = g * r * v.panRight;
        mixLeft[(size_t) i] += v.lastLeft;
        mixRight[(size_t) i] += v.lastRight;

        if (v.rampFirstCount > 0 || v.rampSecondCount > 0)
        {
            v.pairLevel = std::clamp(v.pairLevel + v.rampStep, v.rampMin, v.rampMax);
            if (v.rampFirstCount > 0)
            {
                // The second step is computed from the level actually reached, so rounding in the
                // first half does not carry over.
                if (--v.rampFirstCount == 0)
                    v.rampStep = (v.rampTarget - v.pairLevel) / (float) std::max(v.rampSecondCount, 1);
            }
            else if (--v.rampSecondCount == 0)
            {
                // Lands exactly on the target, whatever error the additions have gathered.
                v.pairLevel = v.rampTarget;
                v.rampStep = 0.0f;
            }
        }

        const float dg = (float) v.decayGain * v.strokeGain;
        // A running mean square of the stroke before the release, pan and pair gains, so the
        // estimate follows the stroke's own level and not its fade-out.
        v.power += ((l * l + r * r) / 2.0f * dg * dg - v.power) * powerCoefficient;

        if (v.released)
        {
            v.tickAccumulator += tickStep;
            while (v.tickAccumulator >= 1.0f)
            {
                v.tickAccumulator -= 1.0f;
                const float s = v.releaseSlope == 0.0f
                                  ? 0.0f
                                  : (float) (v.releaseDecayGainAtStart / std::max(v.decayGain, 1e-30)) * v.releaseSlope;
                // Uses the factor from the previous tick; the new one is computed next and takes
                // effect a tick later. The floor at zero stops the linear shape from going
                // negative.
                v.releaseGain = std::max(v.releaseFactorUsed * v.releaseGain + s, 0.0f);
                v.releaseFactor = std::max(v.releaseFactorScale * v.releaseFactor + v.releaseFactorOffset, 0.0f);
                v.releaseFactorUsed = v.releaseFactor;
            }
            // 1e-5 is -100 dB, taken as silence; the slot becomes free.
            if (v.releaseGain < 1e-5f)
            {
                endVoice(v);
                return;
            }
        }

        v.decayGain *= v.inDecay ? v.decayFactor : v.preDecayFactor;

        v.phase += step;
        // The whole part is the number of frames to read, the rest is the new fraction: 0.75 + 1.5
        // = 2.25 reads two frames and leaves 0.25. A low pitch may read none.
        const int k = (int) v.phase;
        v.phase -= k;
        for (int f = 0; f < k; ++f)
        {
            int left = 0, right = 0;
            const bool got = b.decodeNextFrame(v.cursor, left, right);
            // Only a stroke that has ended stops the voice; a missing frame without that flag is
            // replaced by silence and the voice goes on.
            if (!got && v.cursor.ended)
            {
                endVoice(v);
                return;
            }
            if (!got)
                left = right = 0;
            // Switches from the pre-decay to the loop decay on entering the loop or reaching the
            // sustain point, and does not switch back here.
            if (v.decayEnabled && !v.inDecay && (v.cursor.inLoop || v.cursor.position >= v.sustainPoint))
                v.inDecay = true;
            std::memmove(v.historyLeft, v.historyLeft + 1, 5 * sizeof(int));
            std::memmove(v.historyRight, v.historyRight + 1, 5 * sizeof(int));
            v.historyLeft[5] = left;
            v.historyRight[5] = right;
            mono = mono && left == right;
        }
        if (v.decayGain < 1e-5)
        {
            endVoice(v);
            return;
        }
    }
}

// Adds all voices and fading remnants to the outputs at the internal rate, in chunks that fit the
// mix buffers. The result says whether anything sounded during the call, including a voice that
// ended within it.
bool NordPianoVoiceSet::renderVoices(float* outL, float* outR, int frames) noexcept
{
    if (frames <= 0)
        return false;
    const int capacity = std::min(maxBlock, (int) mixLeft.size());
    if (capacity <= 0)
        return false;
    // On the first call level and pitch jump to their targets, so that the first note does not
    // glide in.
    if (!levelInitialised)
        levelSmoothed = params.level;
    if (!pitchInitialised)
        pitchSmoothed = pitchTarget;
    levelInitialised = pitchInitialised = true;

    bool anyActive = false;
    int done = 0;
    while (done < frames)
    {
        const int rem = frames - done;
        int n;
        if (std::abs(pitchTarget - pitchSmoothed) > 1e-4f)
        {
            // The bend is constant within a chunk, so a moving pitch is rendered in pieces of at
            // most 64 samples.
            n = std::min({ rem, capacity, 64 });
            // The closed form of n single smoothing steps, so the glide speed does not depend on
            // the chunk size.
            pitchSmoothed = pitchTarget - (pitchTarget - pitchSmoothed) * std::pow(1.0f - levelCoefficient, (float) n);
        }
        else
        {
            pitchSmoothed = pitchTarget;
            n = std::min(rem, capacity);
        }
        const double bend = std::abs(pitchSmoothed) <= 1e-5f ? 1.0 : std::exp2(pitchSmoothed / 12.0);

        std::fill_n(mixLeft.begin(), n, 0.0f);
        std::fill_n(mixRight.begin(), n, 0.0f);
        bool active = false;
        for (auto& s : fadeSlots)
        {
            if (!s.active)
                continue;
            active = true;
            const int len = std::max(s.length, 1);
            for (int i = 0; i < n && s.position < len; ++i)
            {
                // Fades a held sample value linearly to zero: with a length of 4 the weights are
                // 0.75, 0.5, 0.25 and 0, which avoids a click.
                const float w = (float) (len - s.position - 1) / (float) len;
                mixLeft[(size_t) i] += w * s.left;
                mixRight[(size_t) i] += w * s.right;
                ++s.position;
            }
            if (s.position >= len)
                s.active = false;
        }
        for (auto& v : voices)
            if (v.active)
            {
                active = true;
                renderVoice(v, n, bend);
            }

        // The level keeps moving towards its target during silence too, so the next note starts at
        // the current setting. The tone filter runs only while something sounds.
        const float level = params.level;
        if (active)
        {
            tone.process(mixLeft.data(), mixRight.data(), n);
            for (int i = 0; i < n; ++i)
            {
                levelSmoothed += (level - levelSmoothed) * levelCoefficient;
                outL[done + i] += levelSmoothed * mixLeft[(size_t) i];
                outR[done + i] += levelSmoothed * mixRight[(size_t) i];
            }
        }
        else if (std::abs(level - levelSmoothed) > 1e-6f)
            for (int i = 0; i < n; ++i)
                levelSmoothed += (level - levelSmoothed) * levelCoefficient;
        anyActive = anyActive || active;
        done += n;
    }
    // Counts internal samples, whether or not anything was active.
    sampleClock += (uint64_t) frames;
    return anyActive;
}

// Doubles the rate by putting a zero after each sample and low-passing the result. The filter
// state carries over between calls, so consecutive blocks join without a seam. The stream buffers
// need room for 2 * frames more samples.
void NordPianoVoiceSet::upsample(int frames) noexcept
{
    for (int i = 0; i < 2 * frames; ++i)
    {
        float x[2] = { 0.0f, 0.0f };
        if ((i & 1) == 0)
        {
            // The inserted zeros halve the average; the factor 2 restores it.
            x[0] = 2.0f * internalLeft[(size_t) (i / 2)];
            x[1] = 2.0f * internalRight[(size_t) (i / 2)];
        }
        for (int c = 0; c < 2; ++c)
        {
            float y = x[c];
            for (int s = 0; s < 4; ++s)
            {
                const float* k = PT::kUpsamplerSections[s];
                float* st = upState[c][s];
                const float in = y;
                y = k[0] * in + st[0];
                st[0] = k[1] * in - k[3] * y + st[1];
                st[1] = k[2] * in - k[4] * y;
            }
            (c == 0 ? streamLeft : streamRight)[(size_t) (bufferedCount + i)] = y;
        }
    }
    bufferedCount += 2 * frames;
}

// Supplies two more stream samples when the estimate in render fell short. It restarts the buffer
// from the beginning, so it may only be called once every buffered sample has been read.
void NordPianoVoiceSet::refill() noexcept
{
    readIndex = bufferedCount = 0;
    internalLeft[0] = internalRight[0] = 0.0f;
    renderVoices(internalLeft.data(), internalRight.data(), 1);
    upsample(1);
}

// Adds the voices to the host buffers. Each block renders just enough internal frames, doubles
// their rate and resamples them to the host rate. Without a usable bank the outputs stay
// untouched.
void NordPianoVoiceSet::render(float* left, float* right, int frames) noexcept
{
    if (left == nullptr || right == nullptr || frames <= 0 || !bankUsable() || internalLength <= 0)
        return;
    int done = 0;
    while (done < frames)
    {
        const int f = std::min(maxBlock, frames - done);
        // Moves the unread samples to the front, so that upsample can append right behind them.
        if (readIndex > 0)
        {
            bufferedCount -= readIndex;
            std::memmove(streamLeft.data(), streamLeft.data() + readIndex, (size_t) bufferedCount * sizeof(float));
            std::memmove(streamRight.data(), streamRight.data() + readIndex, (size_t) bufferedCount * sizeof(float));
            readIndex = 0;
        }
        const double p = resampler.phase;
        // Each stream sample advances the phase by ratio and each output takes 1 from it. For 64
        // outputs with phase 0.25 and ratio 0.5, that is 63.75 / 0.5, rounded up to 128 samples.
        const int needed = resampler.bypass ? f : (f > p ? (int) std::ceil((f - p) / resampler.ratio) : 0);
        // Rounded up, since one internal frame yields two samples: with 128 needed and 3 buffered,
        // 63 frames are rendered. If enough is buffered this is 0, and the tail counter keeps the
        // conversion running.
        const int m = std::clamp((needed - bufferedCount + 1) / 2, 0, internalLength);
        std::fill_n(internalLeft.begin(), m, 0.0f);
        std::fill_n(internalRight.begin(), m, 0.0f);
        const bool active = renderVoices(internalLeft.data(), internalRight.data(), m);
        if (active)
            tailCounter = tailLength;
        if (tailCounter > 0)
        {
            upsample(m);
            for (int i = 0; i < f; ++i)
            {
                float l = 0.0f, r = 0.0f;
                if (resampler.bypass)
                {
                    if (readIndex >= bufferedCount)
                        refill();
                    l = streamLeft[(size_t) readIndex];
                    r = streamRight[(size_t) readIndex];
                    ++readIndex;
                }
                else
                {
                    resampler.newestTime -= 1.0;
                    // Pushes stream samples until the next one would lie at or after the current
                    // output sample.
                    while (resampler.phase < 1.0)
                    {
                        if (readIndex >= bufferedCount)
                            refill();
                        resampler.pushOutput(streamLeft[(size_t) readIndex], streamRight[(size_t) readIndex]);
                        ++readIndex;
                        // Time of the pushed sample relative to the current output, in output
                        // samples. It must be taken before the phase advances.
                        resampler.newestTime = resampler.phase - 1.0;
                        resampler.phase += resampler.ratio;
                    }
                    resampler.phase -= 1.0;
                    resampler.read(resampler.readDelayDirect, l, r);
                }
                left[done + i] += l;
                right[done + i] += r;
            }
            if (!active)
            {
                tailCounter -= f;
                // Once the tail has run out the converter is cleared, so the next note does not
                // start on old filter state.
                if (tailCounter <= 0)
                    clearConverter();
            }
        }
        done += f;
    }
}
