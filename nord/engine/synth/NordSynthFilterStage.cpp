/*
 * Runs one voice's filter frame by frame, redesigning coefficients as rarely as the sound allows.
 * start sets the envelope rate, so it must come before setupEnvelope, whose times are converted
 * with that rate. process then steps the envelope, decides whether the inputs changed enough for
 * update, and applies brightness, filter and output clamp in that order. Two caches limit the
 * work: one holds the raw inputs last seen, the other the design last given to the filter.
 */
#include "nord/engine/synth/NordSynthFilterStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VoiceFilterSettings nordSanitiseFilterSettings(VoiceFilterSettings s) noexcept
{
    s.type = std::clamp(s.type, 0, 5);
    s.keyTrack = std::clamp(s.keyTrack, 0, 3);
    s.drive = std::clamp(s.drive, 0, 3);
    // std::clamp passes NaN through, so finiteness is tested first.
    s.cutoff = std::isfinite(s.cutoff) ? std::clamp(s.cutoff, 13.97f, 32000.0f) : 18000.0f;
    s.resonance = (!std::isfinite(s.resonance) || s.resonance < 0.0f) ? 0.0f : std::min(s.resonance, 1.0f);
    s.envAmount = std::isfinite(s.envAmount) ? std::clamp(s.envAmount, -1.0f, 1.0f) : 0.0f;
    s.envAttack = std::isfinite(s.envAttack) ? std::clamp(s.envAttack, 0.0005f, 45.0f) : 0.001f;
    s.envDecay = std::isfinite(s.envDecay) ? std::clamp(s.envDecay, 0.001f, 45.0f) : 45.0f;
    s.envRelease = std::isfinite(s.envRelease) ? std::clamp(s.envRelease, 0.003f, 45.0f) : 0.55f;
    return s;
}

void NordSynthFilterStage::start(double rate) noexcept
{
    double r = std::max(rate, 8000.0);
    if (r != filterRate)
    {
        filter.prepare(r);
        filterRate = r;
        // A new rate makes the old coefficients wrong, so the design cache is invalidated to force
        // a redesign.
        dType = -1;
        dCutoff = -1.0f;
    }
    resetFilterState();
    brightCoefficient = (float) (1.0 - std::exp(-16336.282 / r));
    envelope.rate = r;
    envelope.value = 0.0f;
}

void NordSynthFilterStage::resetFilterState() noexcept
{
    filter.clearState();
    brightState[0] = brightState[1] = 0.0f;
    countdown = 0;
    // These values lie outside the sanitised ranges, so the next processed frame sees a change and
    // calls update. The design cache is kept, which avoids an identical redesign.
    cType = cKeyTrack = cKey = cVelocity = cDrive = -1;
    cCutoff = cResonance = -1.0f;
    cEnvAmount = cEnvValue = 2.0f;
    cVelocityFlag = cOn = 0;
}

void NordSynthFilterStage::setupEnvelope(const VoiceFilterSettings& s) noexcept
{
    // A decay at the top of its range means hold: sustain is 1, so the envelope stays open after
    // the attack until release. Shorter decays fall to 0.
    const bool hold = s.envDecay >= 44.95f;
    envelope.compute(s.envAttack, hold ? 0.0f : s.envDecay, hold ? 1.0f : 0.0f, s.envRelease);
}

float NordSynthFilterStage::modulatedCutoff(const VoiceFilterSettings& s, int key, int velocity, float env,
                                            double rate) noexcept
{
    static constexpr float kKeyTrack[4] { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    const float m = (s.velocity != 0 && velocity < 127) ? velocity / 128.0f : 1.0f;
    // Key tracking pivots on key 60: with full tracking, key 72 adds one octave and turns 1000 Hz
    // into 2000 Hz. With velocity enabled, 64 halves the envelope's depth.
    const float octaves = s.envAmount * 127.0f * env * m / 12.0f
                          + (std::clamp(key, 0, 127) - 60) / 12.0f * kKeyTrack[std::clamp(s.keyTrack, 0, 3)];
    // Keeps the cutoff below half the sample rate; at 48000 Hz the limit is 22800 Hz.
    const float top = std::clamp((float) (rate * 0.475), 40.0f, 32000.0f);
    return std::clamp(s.cutoff * std::exp2(octaves), 13.97f, top);
}

void NordSynthFilterStage::update(const VoiceFilterSettings& s, int key, int velocity, float env) noexcept
{
    ++updates;
    cType = s.type;
    cCutoff = s.cutoff;
    cResonance = s.resonance;
    cKeyTrack = s.keyTrack;
    cEnvAmount = s.envAmount;
    cVelocityFlag = s.velocity;
    cKey = key;
    cVelocity = velocity;
    cDrive = s.drive;
    cOn = s.on;
    cEnvValue = env;
    const float cutoff = modulatedCutoff(s, key, velocity, env, filterRate > 0.0 ? filterRate : 48000.0);
    // Changed inputs can still give the same cutoff, for example while the envelope pushes it
    // against the upper limit, and then no redesign is needed.
    if (s.type != dType || s.drive != dDrive || cutoff != dCutoff || s.resonance != dResonance)
    {
        filter.design(s.type, cutoff, s.resonance, s.drive);
        dType = s.type;
        dDrive = s.drive;
        dCutoff = cutoff;
        dResonance = s.resonance;
    }
}

void NordSynthFilterStage::process(float& left, float& right, const VoiceFilterSettings& s, int key,
                                   int velocity) noexcept
{
    // Steps even when the filter is off, so the envelope is at the right point if it is switched
    // on during the note.
    const float env = envelope.step();
    if (s.on == 0 && s.bright == 0)
        return;

    const bool jump = s.type != cType || std::abs(s.resonance - cResonance) > 0.001f;
    // After being set to 8, the counter reaches 0 on the eighth following frame, where slower
    // changes are checked. A jump in type or resonance does not wait.
    --countdown;
    if (countdown > 0)
    {
        if (jump)
        {
            update(s, key, velocity, env);
            countdown = 8;
        }
    }
    else
    {
        const bool changed = jump || s.cutoff != cCutoff || s.resonance != cResonance || s.keyTrack != cKeyTrack
                             || s.envAmount != cEnvAmount || s.velocity != cVelocityFlag || key != cKey
                             || velocity != cVelocity || s.drive != cDrive || s.on != cOn
                             || (s.envAmount != 0.0f && env != cEnvValue);
        if (changed)
            update(s, key, velocity, env);
        countdown = 8;
    }

    if (s.bright != 0)
    {
        if (velocity != brightVelocity)
        {
            // Maps velocity 1 to 0.28 and 127 to 0.66; velocity 0 counts as 1.
            brightAmount = (std::clamp(velocity, 1, 127) - 1) * 0.38f / 126.0f + 0.28f;
            brightVelocity = velocity;
        }
        // A one-pole low-pass tracks each channel, and adding back the input's difference from it
        // lifts the highs.
        brightState[0] += (left - brightState[0]) * brightCoefficient;
        brightState[1] += (right - brightState[1]) * brightCoefficient;
        left += (left - brightState[0]) * brightAmount;
        right += (right - brightState[1]) * brightAmount;
    }
    if (s.on != 0)
    {
        // The mono path needs linked filter lanes and bit-identical inputs; +0 and -0 therefore go
        // through the stereo path.
        if (filter.lanesLinked && std::memcmp(&left, &right, sizeof(float)) == 0)
        {
            filter.processMono(left);
            right = left;
        }
        else
        {
            filter.processStereo(left, right);
        }
    }
    if (!std::isfinite(left) || !std::isfinite(right))
    {
        // Without the reset, a NaN or infinity in the filter's feedback state could spoil the
        // following frames as well.
        resetFilterState();
        left = right = 0.0f;
        return;
    }
    left = std::clamp(left, -8.0f, 8.0f);
    right = std::clamp(right, -8.0f, 8.0f);
}
