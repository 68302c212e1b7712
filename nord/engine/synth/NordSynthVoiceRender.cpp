/*
 * Renders a block of the synth's voices and adds it to the caller's two buffers. render works out
 * the block constants in blk and cuts the block into chunks at the arpeggiator's step and gate
 * edges; renderChunk fills the per-frame control, vibrato, LFO and gate arrays before any voice
 * reads them. Unison followers must run before their leader, which mixes what they left in its
 * buffer. renderVoice takes one voice from envelopes and pitch through source, filter and gain,
 * with samplePlayback as the source for recorded samples.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include "nord/engine/synth/NordSynthArpeggiator.h"
#include "nord/engine/synth/NordSynthSampleModulation.h"
#include "nord/engine/synth/detail/NordSynthDesignedTables.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "nord/engine/synth/osc/NordSynthSampleInterpolator.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// These values index smoothed, ctl and the targets array in renderChunk, whose initialiser must
// list its entries in this order.
enum SynthControl
{
    synthLevel = 0,
    synthPan,
    synthOscControl,
    synthCutoff,
    synthResonance,
    synthEnvAmount,
    synthModAmount,
    synthLfoAmount
};

// Seconds from the vibrato's start to its full depth, by delay step 1..30.
constexpr float kSynthVibratoFade[30] { 0.1743f, 0.2f,    0.227f,  0.255f,  0.284f,  0.3139f, 0.3443f, 0.3752f,
                                        0.4064f, 0.4376f, 0.469f,  0.5001f, 0.531f,  0.5612f, 0.5909f, 0.6198f,
                                        0.6478f, 0.6745f, 0.7f,    0.724f,  0.7464f, 0.7672f, 0.7859f, 0.8026f,
                                        0.817f,  0.8291f, 0.8385f, 0.8454f, 0.8491f, 0.85f };

// Has to come before a clamp, not after it: std::clamp hands a NaN straight through.
float synthFinite(float x, float fallback)
{
    return std::isfinite(x) ? x : fallback;
}

float synthTableAt(const float* table, int size, float x)
{
    x = std::clamp(synthFinite(x, 0.0f), 0.0f, (float) (size - 1));
    const int i = (int) x;
    // At the last entry both indices are the same, so the read never passes the end. For x = 2.25
    // the result is three quarters of entry 2 plus one quarter of entry 3.
    const int j = std::min(i + 1, size - 1);
    return table[i] + (table[j] - table[i]) * (x - (float) i);
}

// Equal-power pan scaled so that the centre gives 1 on both sides; x = -1 gives about 1.414 left
// and 0 right.
void synthPanGains(float x, float& left, float& right)
{
    const float theta = (std::clamp(x, -1.0f, 1.0f) + 1.0f) * (float) M_PI / 4.0f;
    left = std::cos(theta) * (float) M_SQRT2;
    right = std::sin(theta) * (float) M_SQRT2;
}
} // namespace

void NordSynthVoiceSet::render(float* left, float* right, int frames) noexcept
{
    if (frames <= 0 || left == nullptr || right == nullptr)
        return;
    const auto& p = params;
    blk.bend = p.pitchBendEnabled != 0 ? (float) p.pitchBendRange * synthFinite(pitchBend, 0.0f) : 0.0f;
    blk.lambda = NordSynth::oscillatorLevel(p.oscillatorKind, p.oscillatorGroup, p.oscillatorWave);
    oscContext.group = p.oscillatorGroup;
    oscContext.wave = p.oscillatorWave;
    oscContext.unison = p.unisonMode;
    oscContext.waveEntry = NordSynth::lookupFirmwareWave(p.oscillatorKind, p.oscillatorGroup, p.oscillatorWave);
    fmGroup = std::clamp(p.oscillatorGroup, 0, 4);
    fmRatio = NordSynth::fmModulatorRatio(p.oscillatorKind, p.oscillatorWave);
    blk.hostRunning = hostBeatsPerSample > 0.0;
    blk.lfoSynced = blk.hostRunning && p.lfoTempoSync != 0;
    blk.lfoSync = blk.lfoSynced ? syncDivision(p.lfoRate) * 0.03125 : 0.0;
    arpRestartPending = false;
    blk.lfoIncrement = std::clamp(synthFinite(p.lfoRate, 2.5f), 0.02f, 530.0f) / rate;
    blk.vibratoIncrement = std::clamp(synthFinite(p.vibratoRate, 5.6f), 0.5f, 16.0f) / rate;
    blk.stepIncrement = stepIncrement();
    // The time constant is 0.45 of half a step, shrunk by the smoothing setting. At 8 steps per
    // second it is about 0.028 s for setting 0; setting 1 gives about 0.0001 s, which the next
    // line raises to 0.0008 s.
    const double tau = 0.5 / (rate * blk.stepIncrement) * 0.45
                       * std::pow(0.004, std::clamp(synthFinite(p.arpGateSmoothing, 1.0f), 0.0f, 1.0f));
    blk.gatePole = (float) (1.0 - std::exp(-1.0 / (std::max(tau, 0.0008) * rate)));
    blk.sharedVibrato = p.lfoShared != 0 && p.vibratoMode > 0;
    int amountSteps = 0;
    blk.vibratoDelaySteps = 0;
    const int amount = std::clamp(p.vibratoAmount, 0, 50);
    switch (p.vibratoMode)
    {
        // Integer division cuts the fraction: an amount of 25 gives 63 steps, so a depth of
        // 63/128, about 0.49 semitone.
        case 1: amountSteps = amount * 127 / 50; break;
        case 2:
            amountSteps = amount * 127 / 50;
            // Counts tenths of a second, 0.72 s giving 7. The lower bound of 1 matters, because
            // renderVoice indexes the fade table with this value minus one.
            blk.vibratoDelaySteps = std::clamp((int) std::nearbyint(synthFinite(p.vibratoDelay, 0.35f) * 10.0f), 1, 30);
            break;
        case 3: amountSteps = std::clamp((int) std::nearbyint(synthFinite(modWheel, 0.0f) * 127.0f), 0, 127); break;
        case 4:
            amountSteps =
                std::clamp((int) std::nearbyint(synthFinite(aftertouch, 0.0f) * 127.0f), 0, 127) * amount / 50;
            break;
        default: break;
    }
    blk.vibratoDepth = amountSteps / 128.0f;
    // An offset of 1 lifts the LFO from -1..1 to 0..2. Wave 0 on pitch keeps 0, so it swings to
    // both sides of the note.
    blk.lfoOffset = (p.lfoDestination == 2 && p.lfoWave == 0) ? 0.0f : 1.0f;
    blk.sample.vibratoOn = blk.sharedVibrato;
    blk.sample.vibratoIncrement = blk.vibratoIncrement;
    // With a delay of 1 step the ramp needs about 0.02 s from -0.9 to -0.5, where the vibrato
    // becomes audible, and another 0.05 s to full depth. More steps stretch both times in
    // proportion.
    blk.sample.rampStep = (float) (20.000158177841797 / rate / std::max(blk.vibratoDelaySteps, 1));
    blk.sample.amountTarget = amountSteps / 127.0f;
    // Raising the per-step factor to the ratio of the two rates keeps the same time constant in
    // seconds at any sample rate; lfoPole below works the same way.
    blk.sample.amountPole = (float) (1.0 - std::pow(0.9985, 21701.171875 / rate));
    blk.sample.rate = rate;
    blk.lfoPole = (float) std::pow(0.990779, 21701.171875 / rate);

    // The first block starts on the set values, so the controls do not sweep in from whatever
    // smoothed held before.
    if (!primed)
    {
        smoothed[synthLevel] = synthFinite(p.level, 0.0f);
        smoothed[synthPan] = synthFinite(p.pan, 0.0f);
        smoothed[synthOscControl] = synthFinite(p.oscillatorControl, 0.0f);
        smoothed[synthCutoff] = effectiveFilter.cutoff;
        smoothed[synthResonance] = effectiveFilter.resonance;
        smoothed[synthEnvAmount] = effectiveFilter.envAmount;
        smoothed[synthModAmount] = synthFinite(p.modEnvAmount, 0.0f);
        smoothed[synthLfoAmount] = synthFinite(p.lfoAmount, 0.0f);
        primed = true;
    }

    int done = 0;
    while (done < frames)
    {
        int n = std::min(frames - done, kMaxChunk);
        if (p.arpOn != 0 && p.arpMode != 2 && blk.stepIncrement > 0.0)
        {
            // Ends the chunk on the frame that completes the step: at phase 0.9 with an increment
            // of 0.04 that is ceil(2.5) = 3 frames. The minimum of 1 keeps the loop moving when
            // the phase is already at the edge.
            n = std::min(n, std::max((int) std::ceil((1.0 - arpPhase) / blk.stepIncrement), 1));
            // While notes sound, the gate's end cuts the chunk as well, so that their release
            // falls on the right frame.
            if (arpSounding && arpPhase < arpGate)
                n = std::min(n, std::max((int) std::ceil((arpGate - arpPhase) / blk.stepIncrement), 1));
        }
        renderChunk(left + done, right + done, n);
        clock += (uint64_t) n;
        done += n;
    }
}

void NordSynthVoiceSet::renderChunk(float* left, float* right, int n) noexcept
{
    const auto& p = params;
    const float c = smoothing;
    const float targets[8] { synthFinite(p.level, 0.0f),
                             std::clamp(synthFinite(p.pan, 0.0f), -1.0f, 1.0f),
                             std::clamp(synthFinite(p.oscillatorControl, 0.0f), 0.0f, 1.0f),
                             effectiveFilter.cutoff,
                             effectiveFilter.resonance,
                             effectiveFilter.envAmount,
                             std::clamp(synthFinite(p.modEnvAmount, 0.0f), -1.0f, 1.0f),
                             std::clamp(synthFinite(p.lfoAmount, 0.0f), 0.0f, 1.0f) };
    // Decided once per chunk: with a steady pan, renderVoice computes the pan gains once instead
    // of on every frame.
    blk.panSteady = std::abs(targets[synthPan] - smoothed[synthPan]) <= 0.0001f;
    const bool gateMode = p.arpOn != 0 && p.arpMode == 2;

    for (int i = 0; i < n; ++i)
    {
        // 1. Smoothed controls.
        for (int k = 0; k < 8; ++k)
        {
            if (k == synthCutoff)
            {
                // Within 0.05 the cutoff snaps to its target. renderVoice compares it with the
                // filter setting for exact equality, and a value that only crept closer would keep
                // the filter in its moving branch.
                if (std::abs(targets[k] - smoothed[k]) > 0.05f)
                    smoothed[k] += (targets[k] - smoothed[k]) * c;
                else
                    smoothed[k] = targets[k];
            }
            else
            {
                smoothed[k] += (targets[k] - smoothed[k]) * c;
            }
            ctl[k][i] = smoothed[k];
        }
        // 2. Shared vibrato: a polynomial sine that is -1 at phase 0.
        vibratoPhase += blk.vibratoIncrement;
        if (vibratoPhase >= 1.0)
            vibratoPhase -= 1.0;
        if (blk.sharedVibrato)
        {
            const float y = (float) (4.0 * vibratoPhase);
            // t is a triangle from -1 at phase 0 to 1 at phase 0.5, and the odd polynomial bends
            // it into a sine; at t = 1 its coefficients add up to about 1.
            const float t = (y < 2.0f ? y : 4.0f - y) - 1.0f;
            const float t2 = t * t;
            vibratoWave[i] = t * (1.57079077f + t2 * (-0.64589107f + t2 * (0.0794308931f - t2 * 0.0043310998f)));
        }
        else
        {
            vibratoWave[i] = 0.0f;
        }
        // 3. Host position.
        if (blk.hostRunning)
            hostPosition += hostBeatsPerSample;
        // 4. Shared LFO.
        if (p.lfoShared != 0)
        {
            bool draw = false;
            if (blk.lfoSynced)
            {
                // The phase is taken from the host position and not accumulated, so the LFO stays
                // locked to the beat. A phase lower than the last one marks a new cycle and asks
                // for a new random value.
                const double x = blk.lfoSync * hostPosition;
                const double ph = x - std::floor(x);
                draw = ph < lfoPhase;
                lfoPhase = ph;
            }
            else
            {
                lfoPhase += blk.lfoIncrement;
                if (lfoPhase >= 1.0)
                {
                    lfoPhase -= 1.0;
                    draw = true;
                }
            }
            if (draw)
            {
                lfoRandomState = lfoRandomState * 196314165u + 907633515u;
                lfoRandomValue = (float) ((int32_t) lfoRandomState / 2147483648.0);
            }
            const double ph = lfoPhase;
            float wave = 0.0f;
            switch (p.lfoWave)
            {
                // The quarter-cycle shift makes the triangle start at 0, reach 1 at phase 0.25 and
                // -1 at phase 0.75.
                case 0: wave = (float) (1.0 - 4.0 * std::abs((ph + 0.25) - std::floor(ph + 0.25) - 0.5)); break;
                case 1: wave = (float) (1.0 - 2.0 * ph); break;
                case 2: wave = (float) (2.0 * ph - 1.0); break;
                case 3: wave = ph < 0.5 ? 1.0f : -1.0f; break;
                default: wave = lfoRandomValue; break;
            }
            const float x = wave + blk.lfoOffset;
            // A one-pole smoother that rounds off the jumps of the saw, square and random waves.
            // It runs after the offset is added, so readers that need the centred value must
            // subtract lfoOffset again.
            lfoSmoothed = x + (lfoSmoothed - x) * blk.lfoPole;
            lfoValue[i] = lfoSmoothed;
        }
        else
        {
            lfoValue[i] = 0.0f;
        }
        // 5. Gate gains.
        if (gateMode)
        {
            // Gate mode moves the step clock frame by frame here, while the note-playing modes
            // move it after the voices have run; the two conditions exclude each other.
            arpPhase += blk.stepIncrement;
            if (arpPhase >= 1.0)
            {
                arpPhase -= std::floor(arpPhase);
                arpStep();
            }
        }
        for (int s = 0; s < 2; ++s)
        {
            // Outside gate mode the target is 1, so after the mode is switched off the gains glide
            // back to full level.
            const float target = gateMode ? (arpPhase < arpGate ? gateTarget[s] : 0.0f) : 1.0f;
            gateGain[s] += (target - gateGain[s]) * blk.gatePole;
        }
        gateLeft[i] = gateGain[0];
        gateRight[i] = gateGain[1];
    }

    // Tails.
    for (auto& t : tails)
    {
        if (!t.active)
            continue;
        const int length = std::max(t.length, 1);
        for (int i = 0; i < n && t.position < length; ++i, ++t.position)
        {
            // The weight reaches exactly 0 on the last frame: a length of 128 starts at 127/128.
            // The position is kept in the tail, so a fade can run across several chunks.
            const float w = (float) (length - t.position - 1) / (float) length;
            left[i] += w * t.left;
            right[i] += w * t.right;
        }
        if (t.position >= length)
            t.active = false;
    }

    // Unison group buffers.
    if (!voiceBuffers.empty())
        for (int v = 0; v < kVoices; ++v)
            if (voices[(size_t) v].active && voices[(size_t) v].followerCount > 0)
                std::memset(&voiceBuffers[(size_t) v * 1024], 0, sizeof(float) * 1024);

    // Followers first (they fill their leader's buffer), then leaders and single voices.
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < kVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            // Pass 0 takes the voices that have a leader, pass 1 all the others.
            if (!voice.active || (voice.leader >= 0) != (pass == 0))
                continue;
            if (pass == 0)
            {
                const auto& lead = voices[(size_t) voice.leader];
                // A leader slot may have stopped or been given to another note. The follower then
                // ends here, since it would otherwise add its sound to a buffer that is not its
                // own group's.
                if (!lead.active || lead.noteId != voice.noteId || voiceBuffers.empty())
                {
                    voice.active = false;
                    continue;
                }
            }
            renderVoice(voice, n, left, right);
        }

    // Step clock of the note-playing arpeggiator.
    if (p.arpOn != 0 && p.arpMode != 2)
    {
        arpPhase += n * blk.stepIncrement;
        // The small tolerance makes up for rounding in the summed phase, which could otherwise
        // fall just short of the edge that the chunk was cut for. The release comes before
        // arpStep, so the old notes let go before the next step begins.
        if (arpSounding && arpPhase >= arpGate - 1e-7)
            releaseArpeggiatedVoices();
        if (arpPhase >= 0.9999999)
        {
            const double next = arpPhase + 1e-7;
            // Keeps the part of the phase that ran past the step, so that the tempo does not
            // drift.
            arpPhase = std::max(next - std::floor(next), 0.0);
            arpStep();
        }
    }
}

// Reads one frame at the current position and then moves on. A false result means that the sample
// is over, and the caller stops the voice and drops the frame.
bool NordSynthVoiceSet::samplePlayback(NordSynthVoice& v, float pitch, float& l, float& r) noexcept
{
    const NordSynthSample& s = *v.sample;
    // A loop counts only if it has a length and lies inside the sample. The sum is taken in 64
    // bits, as two large 32-bit values could wrap and pass the test.
    const bool loop = (v.zone->forcedLoop || (s.startMarker > 0 && !v.zone->unpitched)) && s.loopLength > 0
                      && (uint64_t) s.loopStart + s.loopLength <= s.frames;
    // With 0 frames the limit is -1, so an empty sample ends at once.
    if (!loop && v.samplePosition >= (double) s.frames - 1.0)
        return false;
    const float scale = blk.lambda * v.loopGain;
    NordSynthInterpolationContext read;
    read.kernel = &NordSynth::interpolationKernel();
    read.looping = loop;
    read.looped = v.looped;
    read.loopStart = (int32_t) std::min<uint32_t>(s.loopStart, INT32_MAX);
    read.loopLength = (int32_t) std::clamp<uint32_t>(s.loopLength, 1, INT32_MAX);
    read.count = (int32_t) std::min<uint32_t>(s.frames, INT32_MAX);
    const float* second = (s.channels > 1 && s.data[1] != nullptr) ? s.data[1] : s.data[0];
    l = s.data[0] != nullptr ? NordSynth::interpolate12(read, s.data[0], v.samplePosition) : 0.0f;
    // A sample with one channel reuses the left result and saves a second interpolation.
    r = second == s.data[0] ? l : second != nullptr ? NordSynth::interpolate12(read, second, v.samplePosition) : 0.0f;
    l *= scale * v.layerValue[0];
    r *= scale * v.layerValue[1];
    if (v.startFade < 1.0f)
    {
        // A curved fade-in that is steep at first, 0.5 giving 0.75. The step below completes it in
        // about 1 ms.
        const float f = 1.0f - (1.0f - v.startFade) * (1.0f - v.startFade);
        l *= f;
        r *= f;
        v.startFade = std::min(v.startFade + (float) (999.916129622 / rate), 1.0f);
    }
    if (pitch != v.lastPitchSum)
    {
        v.lastPitchSum = pitch;
        // A 44100 Hz sample played an octave above its root at 48000 Hz moves 0.91875 * 2 = 1.8375
        // frames at a time. Unpitched zones ignore the key and correct for the sample rate alone.
        v.increment = s.sampleRate / rate * (v.zone->unpitched ? 1.0 : std::exp2((pitch - v.zone->rootKey) / 12.0));
    }
    v.samplePosition += v.increment;
    if (loop)
    {
        const double end = (double) s.loopStart + s.loopLength;
        // A loop shorter than the increment can be passed more than once in a frame, and every
        // pass applies the decay.
        while (v.samplePosition >= end)
        {
            v.samplePosition -= s.loopLength;
            v.loopGain *= s.loopDecay;
            v.looped = true;
            // Written as a negation so that a NaN gain ends the voice too, as does one that has
            // decayed below 0.00001.
            if (!(v.loopGain >= 0.00001f))
                return false;
        }
    }
    return true;
}

void NordSynthVoiceSet::renderVoice(NordSynthVoice& v, int n, float* left, float* right) noexcept
{
    const auto& p = params;
    const bool sampleVoice = v.zone != nullptr && v.sample != nullptr && p.oscillatorKind == 0;
    // Leader and followers share the leader's slot of 1024 floats, left in the first 512 and right
    // in the second, so a chunk must not exceed 512 frames.
    float* buffer = (v.followerCount > 0 || v.leader >= 0)
                        ? &voiceBuffers[(size_t) (v.leader >= 0 ? v.leader : (int) (&v - voices.data())) * 1024]
                        : nullptr;
    const bool follower = v.leader >= 0;
    if (blk.panSteady)
        synthPanGains(ctl[synthPan][0] + v.panPosition, v.panLeft, v.panRight);
    // Velocity step 64 gives 0.5; the top step is handled apart because 127/128 would fall just
    // short of full depth.
    const float modDepth = (p.modEnvVelocity != 0 && v.velocityStep < 127) ? v.velocityStep / 128.0f : 1.0f;
    const float oL = blk.lfoOffset;
    const int lfoDestination = p.lfoDestination;
    const float c = smoothing;

    for (int i = 0; i < n; ++i)
    {
        // 1-2. Envelopes.
        v.amp.step();
        if (v.amp.stage == NordSynthEnvelope::idle)
        {
            v.lastLeft = v.lastRight = 0.0f;
            v.active = false;
            return;
        }
        const float modValue = v.mod.step();
        // 3. Glide.
        const float gap = v.targetPitch - v.currentPitch;
        // Moves by at most glideRate semitones per frame and lands exactly on the target, without
        // overshoot.
        v.currentPitch += std::clamp(gap, -v.glideRate, v.glideRate);
        // 4. LFO.
        const float e = ctl[synthLfoAmount][i];
        const float depth =
            lfoDestination == 2 ? synthTableAt(kNordSynthLfoDepth, kNordSynthLfoDepthSize, e * 127.0f) : 0.0f;
        float pL = 0.0f, fL = 0.0f, sL = 0.0f, a = 0.0f;
        if (p.lfoShared != 0)
        {
            const float w = lfoValue[i];
            const float lv = w - oL;
            if (lfoDestination == 2)
                pL = depth * w * (oL == 0.0f ? 1.0f : 0.5f);
            else if (lfoDestination == 1)
                fL = w * 0.5f * e * 10.666667f;
            else if (lfoDestination == 0)
                sL = w * 0.5f * e;
            a = lv * e;
        }
        else
        {
            v.lfoPhase += blk.lfoIncrement;
            if (v.lfoPhase >= 1.0)
            {
                v.lfoPhase -= 1.0;
                v.randomState = v.randomState * 1664525u + 1013904223u;
                v.lfoRandom = (float) ((v.randomState >> 8) * (1.0 / 8388608.0) - 1.0);
            }
            const double ph = v.lfoPhase;
            float lv = 0.0f;
            switch (p.lfoWave)
            {
                case 0: lv = (float) (4.0 * std::abs(ph - 0.5) - 1.0); break;
                case 1: lv = (float) (1.0 - 2.0 * ph); break;
                case 2: lv = (float) (2.0 * ph - 1.0); break;
                case 3: lv = ph < 0.5 ? 1.0f : -1.0f; break;
                default: lv = v.lfoRandom; break;
            }
            if (lfoDestination == 2)
                pL = depth * lv * 0.5f;
            else if (lfoDestination == 1)
                fL = lv * e * 3.5f;
            else if (lfoDestination == 0)
                sL = lv * e * 0.5f;
            a = lv * e;
        }
        // 5. Vibrato.
        float vib = 0.0f, ampFactor = 1.0f;
        if (p.lfoShared != 0)
        {
            if (sampleVoice)
                NordSynth::sampleModulationFrame(v.sampleMod, v.randomState, blk.sample, vib, ampFactor);
            else if (blk.sharedVibrato)
            {
                v.timeSinceStart += (float) (1.0 / rate);
                float f = 1.0f;
                if (blk.vibratoDelaySteps > 0)
                {
                    const int d = blk.vibratoDelaySteps;
                    // With 7 delay steps the vibrato starts at 0.7 s and takes 0.3443 s, the
                    // table's seventh entry, to reach full depth.
                    f = std::clamp((v.timeSinceStart - 0.1f * d) / kSynthVibratoFade[d - 1], 0.0f, 1.0f);
                }
                vib = blk.vibratoDepth * vibratoWave[i] * f;
            }
        }
        else if (p.vibratoMode >= 1)
        {
            v.timeSinceStart += (float) (1.0 / rate);
            v.vibratoPhase += v.detuneFactor * blk.vibratoIncrement;
            if (v.vibratoPhase >= 1.0)
                v.vibratoPhase -= 1.0;
            float f = 0.0f;
            if (p.vibratoMode <= 3)
            {
                // For mode 2 and a delay of 0.4 s, d is 0.8: the fade begins at 0.4 s and is
                // complete at 1.2 s. The floor of 0.05 prevents a division by zero.
                const float d = p.vibratoMode * synthFinite(p.vibratoDelay, 0.35f);
                f = std::clamp((v.timeSinceStart - 0.5f * d) / std::max(d, 0.05f), 0.0f, 1.0f);
            }
            else
            {
                f = std::clamp(p.vibratoMode == 4 ? modWheel : aftertouch, 0.0f, 1.0f);
            }
            const float wave = (float) std::sin(2.0 * M_PI * v.vibratoPhase);
            vib = synthFinite(p.vibratoDepth, 18.0f) / 100.0f * wave * f;
            if (sampleVoice)
                ampFactor = 1.0f + wave * v.sampleMod.tremoloDepth * f;
        }
        // 6. Modulation envelope.
        const float m = ctl[synthModAmount][i];
        const float envDepth = modValue * modDepth;
        float pE = 0.0f, sE = 0.0f;
        if (p.modEnvToPitch != 0)
            pE = (m < 0.0f ? -1.0f : 1.0f) * envDepth * 48.0f
                 * synthTableAt(kNordSynthModDepth, kNordSynthModDepthSize, std::abs(m) * 60.0f);
        else
            sE = m * envDepth * 0.47244096f;
        // 7-8.
        const float pitch = v.pitchOffset + v.currentPitch + blk.bend + vib + pE + pL;
        const float control = std::clamp(sE + ctl[synthOscControl][i] + sL, 0.0f, 1.0f);
        // 9. Source.
        float l = 0.0f, r = 0.0f;
        if (sampleVoice)
        {
            if (!samplePlayback(v, pitch, l, r))
            {
                v.lastLeft = v.lastRight = 0.0f;
                v.active = false;
                return;
            }
        }
        else
        {
            if (pitch != v.lastPitchSum)
            {
                v.lastPitchSum = pitch;
                const double hz = std::clamp(440.0 * std::exp2((pitch - 69.0) / 12.0), 8.0, 0.46 * rate);
                // The clamp lets a NaN pitch through, and this test turns it into 8 Hz.
                v.increment = std::isfinite(hz) ? hz / rate : 8.0 / rate;
            }
            if (oscillator != nullptr)
                l = oscillator(*this, v, v.increment, control, pitch, r) * blk.lambda;
            r *= blk.lambda;
            if (!std::isfinite(l) || !std::isfinite(r))
            {
                // The allpass states feed back into themselves, so one bad value would stay in
                // them for the rest of the note.
                std::fill(std::begin(v.fm.allpassIn), std::end(v.fm.allpassIn), 0.0f);
                std::fill(std::begin(v.fm.allpassOut), std::end(v.fm.allpassOut), 0.0f);
            }
        }
        // 10. Unison groups.
        if (follower)
        {
            buffer[i] += l * v.followerPanLeft;
            buffer[512 + i] += r * v.followerPanRight;
            // Followers stop here. Filter, amplitude and output gain are applied once, by the
            // leader, to the sum of the group.
            continue;
        }
        if (buffer != nullptr)
        {
            l = l * v.followerPanLeft + buffer[i];
            r = r * v.followerPanRight + buffer[512 + i];
        }
        if (sampleVoice)
        {
            // 11. Sample tone: clamp, modulated tone pole, zone EQ, amplitude factor.
            l = std::clamp(l, -1.6215f, 1.6215f);
            r = std::clamp(r, -1.6215f, 1.6215f);
            auto& m = v.sampleMod;
            if (m.toneModulation)
            {
                // With tonePole at 0 the factor is 1 and the input passes through unchanged.
                m.toneState[0] += (l - m.toneState[0]) * (1.0f - m.tonePole);
                m.toneState[1] += (r - m.toneState[1]) * (1.0f - m.tonePole);
                l = m.toneState[0];
                r = m.toneState[1];
            }
            if (v.zoneTone.active)
            {
                l = v.zoneTone.process(0, l);
                r = v.zoneTone.process(1, r);
            }
            l *= ampFactor;
            r *= ampFactor;
            if (!std::isfinite(l) || !std::isfinite(r))
            {
                // A broken sample value must not stay in the tone filters'
                // states, or the voice would stay silent for good.
                v.zoneTone.clear();
                m.toneState[0] = m.toneState[1] = 0.0f;
                l = r = 0.0f;
            }
        }
        // 12. Filter stage.
        const VoiceFilterSettings* settings = &effectiveFilter;
        VoiceFilterSettings s;
        // While nothing moves, the shared settings are used directly and the copy below is
        // skipped.
        const bool moving = std::abs(fL) > 0.0001f || ctl[synthCutoff][i] != effectiveFilter.cutoff
                            || std::abs(ctl[synthResonance][i] - effectiveFilter.resonance) > 0.00001f
                            || std::abs(ctl[synthEnvAmount][i] - effectiveFilter.envAmount) > 0.00001f;
        if (moving)
        {
            s = effectiveFilter;
            settings = &s;
            s.resonance = ctl[synthResonance][i];
            s.envAmount = ctl[synthEnvAmount][i];
            s.cutoff = ctl[synthCutoff][i];
            if (std::abs(fL) > 0.0001f)
            {
                // LFO modulation switches the filter on even where the settings have it off. fL
                // counts octaves, so 2 lifts a cutoff of 500 to 2000.
                s.on = 1;
                s.cutoff = std::clamp(std::exp2(fL) * s.cutoff, 13.97f, 32000.0f);
            }
        }
        // Taken from the gliding pitch alone, so bend, vibrato and LFO do not shift the key that
        // the filter receives.
        const float key = std::clamp(std::round(v.currentPitch), 0.0f, 127.0f);
        v.tone.process(l, r, *settings, (int) key, v.velocityStep);
        // 13. Amplitude.
        v.velocityGain += (v.velocityGainTarget - v.velocityGain) * c;
        // The tremolo dips from full level: with e = 0.4 the gain runs between 1 and 0.6 as the
        // LFO goes from 1 to -1.
        const float tremolo = lfoDestination == 3 ? std::clamp(1.0f - e * 0.5f + a * 0.5f, 0.0f, 1.5f) : 1.0f;
        const float g = v.velocityGain * v.amp.value * v.zoneGain * ctl[synthLevel][i] * tremolo;
        if (!blk.panSteady)
            synthPanGains(ctl[synthPan][i] + v.panPosition, v.panLeft, v.panRight);
        // 14. Output.
        const float outL = l * g * gateLeft[i] * v.panLeft;
        const float outR = r * g * gateRight[i] * v.panRight;
        // A frame that is not finite is left out of the mix, and lastLeft and lastRight keep the
        // last good output.
        if (std::isfinite(outL) && std::isfinite(outR))
        {
            v.lastLeft = outL;
            v.lastRight = outR;
            left[i] += outL;
            right[i] += outR;
        }
    }
}
