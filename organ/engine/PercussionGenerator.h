/*
 * Runs one gain envelope for the whole keyboard and multiplies it onto a signal the caller
 * supplies. prepare validates the settings and turns the decay and release times into per-sample
 * factors; until it has succeeded, key events are ignored. keyPress and keyRelease track the held
 * keys and choose the state, and tick advances the envelope by one sample per call until it falls
 * back to idle.
 */
#pragma once

#include "organ/engine/OrganCoefficients.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// The decaying second- or third-harmonic "ping" of the upper manual. Single
// trigger unless RETRIGGER: a new ping needs every upper key released first.
struct PercussionConfig
{
    bool third = true, slow = false, normal = true, retrigger = false;
    float attackMs = 0.55f;    // 0.02 .. 20
    float fastDecayMs = 230;   // 20 .. 5000
    float slowDecayMs = 820;   // 20 .. 8000, above fastDecayMs
    float releaseMs = 32;      // 1 .. 1000
    float normalLevel = 0.36f; // 0 .. 1
    float softLevel = 0.18f;   // 0 .. normalLevel
};

// Thread contract: prepare and reset while the engine is out of rendering;
// everything else on the audio thread. No allocation.
class PercussionGenerator
{
public:
    enum State : std::uint8_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        release = 3
    };

    bool prepare(double sr, const PercussionConfig& c) noexcept
    {
        // All checks come before the first store, so a refused call leaves the earlier setup in
        // place.
        if (!std::isfinite(sr) || sr < 8000.0 || sr > 384000.0 || !coeff::within(c.attackMs, 0.02f, 20) || !coeff::within(c.fastDecayMs, 20, 5000)
            || !coeff::within(c.slowDecayMs, 20, 8000) || !(c.slowDecayMs > c.fastDecayMs) || !coeff::within(c.releaseMs, 1, 1000)
            || !coeff::within(c.normalLevel, 0, 1) || !coeff::within(c.softLevel, 0, 1) || c.softLevel > c.normalLevel)
            return false;
        sampleRate = sr;
        config = c;
        decayFactor = coeff::decayMultiplier(sr, c.slow ? c.slowDecayMs : c.fastDecayMs);
        releaseFactor = coeff::decayMultiplier(sr, c.releaseMs);
        ready = true;
        reset();
        return true;
    }

    void reset() noexcept
    {
        state = idle;
        note = -1;
        level = peak = attackStep = 0.0f;
        keyHeld.fill(false);
        heldCount = 0;
    }

    void setThird(bool f) noexcept { config.third = f; }
    void setNormal(bool f) noexcept { config.normal = f; }
    void setRetrigger(bool f) noexcept { config.retrigger = f; }
    // Also changes a ping that is already decaying, since tick reads decayFactor at each sample.
    void setSlow(bool f) noexcept
    {
        config.slow = f;
        decayFactor = coeff::decayMultiplier(sampleRate, f ? config.slowDecayMs : config.fastDecayMs);
    }

    bool keyPress(int key, int velocity) noexcept
    {
        if (!ready || velocity <= 0 || key < 0 || key > 127)
            return false;
        // Read before this key is counted, so the first key down finds none. A repeated press of a
        // held key finds itself here and counts as another.
        const bool othersHeld = heldCount > 0;
        if (!keyHeld[(std::size_t) key])
        {
            keyHeld[(std::size_t) key] = true;
            ++heldCount;
        }
        // The key is already recorded as held, so although it starts no ping it must also be
        // released before the next one.
        if (!config.retrigger && othersHeld)
            return false;
        note = key;
        level = 0.0f;
        // Latched for the whole ping: a later setNormal affects only the next one. Velocity does
        // not scale it.
        peak = config.normal ? config.normalLevel : config.softLevel;
        // At 0.55 ms and 48000 Hz the ramp is 26.4 samples, so a peak of 0.36 gives steps of about
        // 0.0136 and is reached on the 27th tick. An attack shorter than one sample takes one
        // tick.
        attackStep = peak / (float) std::fmax(config.attackMs * sampleRate / 1000.0, 1.0);
        state = attack;
        return true;
    }

    void keyRelease(int key) noexcept
    {
        if (!ready || key < 0 || key > 127 || !keyHeld[(std::size_t) key])
            return;
        keyHeld[(std::size_t) key] = false;
        --heldCount;
        // Only the key that started the ping ends it early; the level carries on from wherever
        // attack or decay had brought it.
        if (key == note && state != idle)
            state = release;
    }

    // Unlike reset, this lets a sounding ping fade out through its release.
    void clearKeys() noexcept
    {
        keyHeld.fill(false);
        heldCount = 0;
        if (state != idle)
            state = release;
    }

    float tick(float x) noexcept
    {
        switch (state)
        {
            case idle:
                level = 0.0f;
                break;
            case attack:
                level += attackStep;
                if (level >= peak)
                {
                    level = peak;
                    state = decay;
                }
                break;
            case decay:
            case release:
                level *= state == decay ? decayFactor : releaseFactor;
                // Multiplication alone would leave a very long tail, so this floor ends the ping
                // and gives up its note. A peak of 0 gets here on the second tick.
                if (level < 0.000001f)
                {
                    state = idle;
                    level = 0.0f;
                    note = -1;
                }
                break;
        }
        return x * level;
    }

    int currentNote() const noexcept { return note; }
    bool isActive() const noexcept { return state != idle; }
    int harmonicSlot() const noexcept { return config.third ? 4 : 3; }
    State currentState() const noexcept { return state; }
    float currentLevel() const noexcept { return level; }

private:
    PercussionConfig config;
    std::array<bool, 128> keyHeld {};
    std::uint64_t heldCount = 0;
    State state = idle;
    int note = -1;
    float level = 0, peak = 0, attackStep = 0, decayFactor = 0, releaseFactor = 0;
    double sampleRate = 48000.0;
    bool ready = false;
};
} // namespace tavreldaw::organ
