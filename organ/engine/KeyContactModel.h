#pragma once

#include "organ/engine/DrawbarMap.h"
#include "organ/engine/KeySet.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// Contact timing of one manual's keys: each key switches its nine drawbar
// busbars with staggered, jittered contacts that bounce as they close, so the
// 8' speaks first on a press and the 1' lets go first on a release.
struct ContactConfig
{
    float makeSpreadMs = 1.65f;   // 0 .. 12
    float breakSpreadMs = 1.1f;   // 0 .. 12
    float attackMs = 0.42f;       // 0.02 .. 20
    float releaseMs = 0.72f;      // 0.02 .. 30
    float jitterMs = 0.16f;       // 0 .. 4
    float bounceAmount = 0.055f;  // 0 .. 0.35
    float bounceDecayMs = 2.8f;   // 0.1 .. 30
    float bounceFrequency = 920;  // 40 .. 8000 and below 0.45 x rate
};

// Fraction of the spread after which each drawbar's contact moves.
inline constexpr std::array<float, kNumDrawbars> kMakeProfile { 0.78f, 0.91f, 0.0f, 0.13f, 0.27f, 0.39f, 0.53f, 0.66f, 1.0f };
inline constexpr std::array<float, kNumDrawbars> kBreakProfile { 0.88f, 1.0f, 0.74f, 0.57f, 0.42f, 0.29f, 0.18f, 0.08f, 0.0f };

// Thread contract: prepare and reset while the engine is out of rendering;
// everything else on the audio thread. No allocation.
class KeyContactModel
{
public:
    struct Contact
    {
        float level = 0, output = 0, bounce = 0, bouncePhase = 0;
        // sin and cos of bouncePhase, turned by the increment each sample: a
        // bouncing contact needs the sine at every sample, and after a burst
        // of keys the library sine of every contact of every key was a
        // tenth of the whole block.
        float bounceSin = 0, bounceCos = 1;
        std::uint32_t delay = 0;
        std::uint32_t bounceSteps = 0; // times the bounce has decayed since the key's event
        bool closed = false;
    };
    struct Key
    {
        std::array<Contact, kNumDrawbars> contacts {};
        std::uint32_t eventCounter = 0;
        std::uint8_t velocity = 0;
        bool down = false;
        bool settled = false; // every contact at rest at its target: nothing to advance
        // Samples left until a key whose contacts are all home and only
        // bouncing is at rest (held) or done (released); 0 = not counting.
        std::uint32_t quiet = 0;
    };

    bool prepare(double sr, std::uint64_t newSeed, const ContactConfig& c) noexcept
    {
        if (!std::isfinite(sr) || sr <= 0.0 || !coeff::within(c.makeSpreadMs, 0, 12) || !coeff::within(c.breakSpreadMs, 0, 12)
            || !coeff::within(c.attackMs, 0.02f, 20) || !coeff::within(c.releaseMs, 0.02f, 30) || !coeff::within(c.jitterMs, 0, 4)
            || !coeff::within(c.bounceAmount, 0, 0.35f) || !coeff::within(c.bounceDecayMs, 0.1f, 30) || !coeff::within(c.bounceFrequency, 40, 8000)
            || !(c.bounceFrequency < 0.45 * sr))
            return false;
        sampleRate = sr;
        seed = newSeed;
        config = c;
        attackCoefficient = coefficientFor(c.attackMs);
        releaseCoefficient = coefficientFor(c.releaseMs);
        bounceDecay = coeff::decayMultiplier(sr, c.bounceDecayMs);
        bounceIncrement = (float) (coeff::twoPi * c.bounceFrequency / sr);
        // Every bounce starts at 1 and decays by the same factor, so how many
        // decays take it down to the threshold is known now, for every
        // contact (at most about 160 000 at the longest decay and highest rate).
        bounceLife = 0;
        for (float b = 1.0f; b > bounceThreshold && bounceLife < 0xFFFFFFu; b *= bounceDecay)
            ++bounceLife;
        turnSin = (float) std::sin((double) bounceIncrement);
        turnCos = (float) std::cos((double) bounceIncrement);
        ready = true;
        reset();
        return true;
    }

    void reset() noexcept
    {
        for (auto& k : keys)
            k = Key {};
        active.clear();
    }

    void keyDown(int key, int velocity) noexcept
    {
        if (!ready || key < 0 || key > 127)
            return;
        active.add(key);
        Key& k = keys[(std::size_t) key];
        k.down = true;
        k.settled = false;
        k.quiet = 0;
        ++k.eventCounter;
        k.velocity = (std::uint8_t) (velocity < 1 ? 1 : velocity > 127 ? 127 : velocity);
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            Contact& ct = k.contacts[(std::size_t) c];
            ct.closed = true;
            ct.delay = contactDelay(key, c, k.eventCounter, true);
            ct.bounce = 1.0f;
            ct.bounceSteps = 0;
            ct.bouncePhase = (float) (coeff::twoPi * OrganRandom::unit53(OrganRandom::mix64(
                                 ((std::uint64_t) (c + 1) << 17) ^ k.eventCounter ^ ((std::uint64_t) (key + 1) << 33) ^ seed)));
            startBounce(ct);
        }
    }

    void keyUp(int key) noexcept
    {
        if (!ready || key < 0 || key > 127 || !keys[(std::size_t) key].down)
            return;
        Key& k = keys[(std::size_t) key];
        ++k.eventCounter;
        k.down = false;
        k.settled = false;
        k.quiet = 0;
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            Contact& ct = k.contacts[(std::size_t) c];
            ct.closed = false;
            ct.delay = contactDelay(key, c, k.eventCounter, false);
            ct.bounce = 1.0f;
            ct.bounceSteps = 0;
            ct.bouncePhase = (float) (coeff::twoPi * OrganRandom::unit53(OrganRandom::mix64(
                                 k.eventCounter ^ seed ^ ((std::uint64_t) (c + 1) << 15) ^ ((std::uint64_t) (key + 1) << 31)
                                 ^ 0xA0761D6478BD642Full)));
            startBounce(ct);
        }
    }

    void allKeysUp() noexcept
    {
        for (int key = 0; key < 128; ++key)
            if (keys[(std::size_t) key].down)
                keyUp(key);
    }

    // 0 or below keeps the configured time.
    void setAttackRelease(float attackMs, float releaseMs) noexcept
    {
        if (!ready)
            return;
        const float a = std::isfinite(attackMs) && attackMs > 0 ? std::fmin(std::fmax(attackMs, 0.02f), 2000.0f) : config.attackMs;
        const float r = std::isfinite(releaseMs) && releaseMs > 0 ? std::fmin(std::fmax(releaseMs, 0.02f), 12000.0f) : config.releaseMs;
        attackCoefficient = coefficientFor(a);
        releaseCoefficient = coefficientFor(r);
    }

    // One sample of every key whose contacts are moving.
    void advance() noexcept
    {
        constexpr float eps = bounceThreshold;
        // Held in locals: the contacts are written through references the
        // compiler cannot tell apart from these members, and would otherwise
        // load each again for every contact of every key.
        const float attack = attackCoefficient, release = releaseCoefficient, decay = bounceDecay;
        const float amount = config.bounceAmount, tc = turnCos, ts = turnSin;
        const bool bounces = amount > 0.0f;
        for (std::uint64_t p = active.count; p-- > 0;)
        {
            const int key = active.list[p];
            Key& k = keys[(std::size_t) key];
            if (k.settled && k.down)
                continue; // a held key whose contacts have all closed stays as it is
            if (k.quiet > 0)
            {
                // Every contact home, only the bounces dying away: nothing
                // moves until the count ends, where the last bounce has died.
                if (--k.quiet > 0)
                    continue;
                if (k.down)
                {
                    for (auto& ct : k.contacts)
                        ct.bounce = 0.0f;
                    k.settled = true;
                }
                else
                    retire(k, p);
                continue;
            }
            bool alive = k.down;
            bool atRest = true, home = true;
            for (auto& ct : k.contacts)
            {
                if (ct.delay > 0)
                {
                    --ct.delay;
                    alive = alive || ct.level > eps;
                    atRest = home = false;
                    continue;
                }
                const float target = ct.closed ? 1.0f : 0.0f;
                if (ct.bounce == 0.0f && ct.level == target)
                {
                    ct.output = target;
                    alive = alive || target > eps;
                    continue;
                }
                atRest = false;
                if (ct.level == target)
                {
                    // Home, with the bounce still dying away: the bounce is
                    // scaled by the distance left to travel, now 0, so the
                    // output is the target exactly. Only the bounce's size is
                    // followed (it decides when the key is at rest); its sine
                    // is set afresh by the next press or release before it is
                    // read again.
                    if (ct.bounce > eps && bounces)
                    {
                        ct.bounce *= decay;
                        ++ct.bounceSteps;
                    }
                    else
                        ct.bounce = 0.0f;
                    ct.output = target;
                    alive = alive || target > eps || ct.bounce > eps;
                    continue;
                }
                const float from = ct.level;
                ct.level += (target - ct.level) * (ct.closed ? attack : release);
                // A step too small to move the level any more ends the travel:
                // near 1 the float steps are coarse, and at a high rate or a
                // long attack the level would otherwise stop short of the
                // target for good (at 96 kHz 0.9999988, a slow attack 0.997)
                // and the key would never come to rest.
                const bool stalled = ct.level == from;
                const float side = ct.closed ? 1.0f - ct.level : ct.level;
                float b = 0.0f;
                if (ct.bounce > eps && bounces)
                {
                    ct.bounce *= decay;
                    ++ct.bounceSteps;
                    // sin of the bounce's phase by turning the pair: within a
                    // few parts in a million of the library sine over a
                    // bounce's life, far below what the bounce's size can
                    // show. The phase itself is only the pair's start.
                    const float turnedSin = ct.bounceSin * tc + ct.bounceCos * ts;
                    ct.bounceCos = ct.bounceCos * tc - ct.bounceSin * ts;
                    ct.bounceSin = turnedSin;
                    b = turnedSin * ct.bounce * amount * side;
                }
                else
                    ct.bounce = 0.0f;
                // Clamped to 0 .. 1 without the library's fmax and fmin calls
                // (a NaN comes out as 0, as it does through them).
                const float moved = ct.level + b;
                ct.output = moved > 0.0f ? (moved < 1.0f ? moved : 1.0f) : 0.0f;
                if (std::fabs(target - ct.level) < eps || stalled)
                    ct.level = ct.output = target;
                home = home && ct.level == target;
                alive = alive || ct.output > eps || ct.bounce > eps;
            }
            k.settled = atRest;
            if (!alive)
                retire(k, p);
            else if (home && !atRest)
                k.quiet = quietSamples(k);
        }
    }

    float contactOutput(int key, int c) const noexcept
    {
        if (key < 0 || key > 127 || c < 0 || c >= kNumDrawbars)
            return 0.0f;
        return keys[(std::size_t) key].contacts[(std::size_t) c].output;
    }

    // Samples before a contact moves: the profile's share of the spread plus
    // a seeded jitter.
    std::uint32_t contactDelay(int key, int c, std::uint32_t counter, bool make) const noexcept
    {
        const float spread = make ? config.makeSpreadMs : config.breakSpreadMs;
        const std::uint64_t K = make ? 0xE7037ED1A0B428DBull : 0x8EBC6AF09C88C6E3ull;
        const std::uint64_t z = OrganRandom::mix64(((std::uint64_t) (key + 1) << 36) ^ K ^ ((std::uint64_t) (c + 1) << 20) ^ seed ^ counter);
        const double ms = OrganRandom::signed53(z) * config.jitterMs
                          + (double) (make ? kMakeProfile : kBreakProfile)[(std::size_t) c] * spread;
        const double samples = std::floor(std::fmax(ms, 0.0) * 0.001 * sampleRate + 0.5);
        return samples >= 4294967295.0 ? 0xFFFFFFFFu : (std::uint32_t) samples;
    }

    bool isActive(int key) const noexcept { return active.contains(key); }
    const Key& keyRecord(int key) const noexcept { return keys[(std::size_t) (key & 127)]; }
    std::uint64_t activeCount() const noexcept { return active.count; }

private:
    static constexpr float bounceThreshold = 0.000001f;

    void retire(Key& k, std::uint64_t position) noexcept
    {
        k.contacts = {};
        k.settled = false;
        k.quiet = 0;
        active.removeAt(position);
    }

    // For a key whose contacts are all home with some bounce still dying:
    // the samples, from the next one, until the sample that finds it at rest
    // (held: every contact has set its bounce to 0 the sample before) or that
    // retires it (released: the last bounce decays to the threshold). Each
    // bounce is the fixed sequence from 1 after `bounceSteps` decays, so
    // this is counted from `bounceLife`; the key then needs no look until
    // then, and everything it does on the way leaves its outputs as they are.
    std::uint32_t quietSamples(const Key& k) const noexcept
    {
        std::uint32_t longest = 0;
        for (const auto& ct : k.contacts)
        {
            std::uint32_t left = 0;
            if (ct.bounce > bounceThreshold && config.bounceAmount > 0.0f)
                left = bounceLife - ct.bounceSteps + (k.down ? 1u : 0u); // decays, then the sample setting 0
            else if (ct.bounce != 0.0f && k.down)
                left = 1; // the sample setting 0
            longest = left > longest ? left : longest;
        }
        return k.down ? longest + 1 : (longest > 0 ? longest : 1);
    }

    static void startBounce(Contact& ct) noexcept
    {
        ct.bounceSin = (float) std::sin((double) ct.bouncePhase);
        ct.bounceCos = (float) std::cos((double) ct.bouncePhase);
    }
    float coefficientFor(float ms) const noexcept { return (float) (1.0 - std::exp(-1.0 / (ms * sampleRate / 1000.0))); }

    std::array<Key, 128> keys {};
    KeySet active;
    ContactConfig config;
    float attackCoefficient = 1, releaseCoefficient = 1, bounceDecay = 0, bounceIncrement = 0;
    float turnSin = 0, turnCos = 1; // sin and cos of bounceIncrement
    std::uint32_t bounceLife = 0;   // decays that take a bounce from 1 to the threshold
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
