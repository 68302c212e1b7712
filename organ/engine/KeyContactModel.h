#pragma once

#include "organ/engine/DrawbarMap.h"
#include "organ/engine/KeySet.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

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

// Eight lanes pass between the model's own helpers by value, which the
// compiler warns would be passed differently with and without AVX: every one
// is inlined into the model's stepping, and none is called across builds.
// The compiler gives the warning where it finishes the inline functions, at
// the end of each file that includes this one, so it is quieted from here on
// and not only within this header.
#if defined(__GNUC__) // and clang
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The lane helpers are always inlined: eight lanes by value, out of line,
// would pass through memory in a build without AVX.
#define CONTACT_LANE_HELPER __attribute__((always_inline)) inline

namespace contactlanes
{
// Four and eight lanes of floats, their masks and their counts.
typedef float Floats4 __attribute__((vector_size(16)));
typedef std::int32_t Masks4 __attribute__((vector_size(16)));
typedef std::uint32_t Counts4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef std::int32_t Masks8 __attribute__((vector_size(32)));
typedef std::uint32_t Counts8 __attribute__((vector_size(32)));
template <typename F>
struct LanesOf;
template <>
struct LanesOf<Floats4>
{
    using Masks = Masks4;
    using Counts = Counts4;
    static constexpr int width = 4;
};
template <>
struct LanesOf<Floats8>
{
    using Masks = Masks8;
    using Counts = Counts8;
    static constexpr int width = 8;
};
// The eight bits of a byte spread over a word, bit i of the byte the lowest
// bit of the word's byte i.
inline constexpr std::array<std::uint64_t, 256> kBitsToBytes = [] {
    std::array<std::uint64_t, 256> t {};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            t[(std::size_t) b] |= (std::uint64_t) ((b >> i) & 1) << (8 * i);
    return t;
}();
} // namespace contactlanes

// (float) sin and (float) cos of a bounce's start phase (a float in 0 .. 2 pi,
// widened to double), the bits the library's double functions rounded to
// float give (KeyContactModel.cpp). Out of line, as the library's call was:
// the stepping it is called from keeps its registers for the lanes.
void sinCosOfPhase(float phase, float& sinOut, float& cosOut) noexcept;

// Thread contract: prepare and reset while the engine is out of rendering;
// everything else on the audio thread. No allocation.
class KeyContactModel
{
    // A key's first eight contacts are stepped together as eight lanes, in
    // two groups of four lanes or one of eight; the ninth contacts of all
    // keys are kept apart, key by key, and stepped eight keys (or four) to a
    // group, so that the ninth does not take a group of its own in every
    // key. Each operation is the same single precision operation on every
    // lane as on one contact alone, so the width of a group changes no bit;
    // where the processor has eight-lane operations (a build for AVX2) the
    // eight contacts take one where they took two, and elsewhere eight lanes
    // would be emulated four at a time.
    static constexpr int kLanes = 8;
    static constexpr int kLast = kNumDrawbars - 1; // the contact kept apart
    typedef contactlanes::Floats4 Floats;
    typedef contactlanes::Masks4 Masks;
    typedef contactlanes::Counts4 Counts;
    typedef contactlanes::Floats8 Floats8;
    typedef contactlanes::Masks8 Masks8;
    typedef contactlanes::Counts8 Counts8;

public:
    // A contact and a key as they stand: what keyRecord gives (the model
    // keeps them lane by lane, not in these records).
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
        jitterMs = (double) c.jitterMs;
        // A delay is at most the whole spread and the whole jitter, 16 ms
        // (a millisecond more for the roundings).
        delaysFitInt32 = 17.0 * 0.001 * sr + 0.5 < 2147483647.0;
        for (int i = 0; i < kNumDrawbars; ++i)
        {
            makeShareMs[i] = (double) kMakeProfile[(std::size_t) i] * (double) c.makeSpreadMs;
            breakShareMs[i] = (double) kBreakProfile[(std::size_t) i] * (double) c.breakSpreadMs;
            makeReachMs[i] = makeShareMs[i] + jitterMs;
        }
        // The contacts from the latest share of a press's spread to the earliest.
        for (int i = 0; i < kNumDrawbars; ++i)
        {
            int j = i;
            for (; j > 0 && makeShareMs[makeOrder[j - 1]] < makeShareMs[i]; --j)
                makeOrder[j] = makeOrder[j - 1];
            makeOrder[j] = i;
        }
        ready = true;
        reset();
        return true;
    }

    void reset() noexcept
    {
        for (auto& k : keys)
            k = KeyState {};
        for (int key = 0; key < 128; ++key)
            clearLast(key);
        steppingKeys[0] = steppingKeys[1] = 0;
        heldMoving[0] = heldMoving[1] = 0;
        heldQuiet[0] = heldQuiet[1] = 0;
        wakeAt = samplesToWake = ~(std::uint64_t) 0;
        mayStep = false;
        held.clear();
        released.clear();
        retiredAny = true; // every key left the sets
    }

    void keyDown(int key, int velocity) noexcept
    {
        if (!ready || key < 0 || key > 127)
            return;
        released.remove(key);
        held.add(key);
        mayStep = true;
        KeyState& k = keys[(std::size_t) key];
        k.down = true;
        k.settled = false;
        k.quietUntil = 0;
        ++k.eventCounter;
        k.velocity = (std::uint8_t) (velocity < 1 ? 1 : velocity > 127 ? 127 : velocity);
        heldQuiet[key >> 6] &= ~(1ull << (key & 63));
        heldMoving[key >> 6] |= 1ull << (key & 63);
        if (allClosed(k, key))
        {
            strikeClosed(k, key);
            return;
        }
        setOff<true>(k, key);
        markStepping(key);
    }

    void keyUp(int key) noexcept
    {
        if (!ready || key < 0 || key > 127 || !keys[(std::size_t) key].down)
            return;
        KeyState& k = keys[(std::size_t) key];
        held.remove(key);
        heldMoving[key >> 6] &= ~(1ull << (key & 63));
        heldQuiet[key >> 6] &= ~(1ull << (key & 63));
        released.add(key);
        mayStep = true;
        ++k.eventCounter;
        k.down = false;
        k.settled = false;
        k.quietUntil = 0;
        setOff<false>(k, key);
        markStepping(key);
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

    // One sample of every key whose contacts are moving, the first eight
    // contacts four lanes at a time (two groups) or, for a build with
    // eight-lane operations, all eight at once: the same bits either way.
    // Inlined where it is called, so that an engine's block built for a
    // processor of its own builds this with it.
    __attribute__((always_inline)) inline void advance() noexcept { advanceIn<false>(); }
    __attribute__((always_inline)) inline void advanceEightWide() noexcept { advanceIn<true>(); }

    template <bool eightWide>
    __attribute__((always_inline)) inline void advanceIn() noexcept
    {
        if (!mayStep)
            return; // (a manual not played, or only held at rest: not even the steps below)
        if ((heldMoving[0] | heldMoving[1] | heldQuiet[0] | heldQuiet[1] | released.count) == 0)
        {
            mayStep = false; // until the next event
            return;
        }
        // The samples are counted only here: a sample that returns above has
        // no key counting its quiet samples, which are all the count is for.
        if (--samplesToWake == 0)
            wakeQuietHeld();
        // Held in locals: the contacts are written through references the
        // compiler cannot tell apart from these members, and would otherwise
        // load each again for every contact of every key.
        const StepOf<Floats, Masks> step { splat(attackCoefficient), splat(releaseCoefficient), splat(bounceDecay), splat(config.bounceAmount),
                                           splat(turnCos), splat(turnSin), config.bounceAmount > 0.0f ? ~Masks {} : Masks {} };
        const StepOf<Floats8, Masks8> step8 { splatAs(As<Floats8> {}, attackCoefficient), splatAs(As<Floats8> {}, releaseCoefficient),
                                              splatAs(As<Floats8> {}, bounceDecay),       splatAs(As<Floats8> {}, config.bounceAmount),
                                              splatAs(As<Floats8> {}, turnCos),           splatAs(As<Floats8> {}, turnSin),
                                              config.bounceAmount > 0.0f ? ~Masks8 {} : Masks8 {} };
        // The ninth contacts of the keys that step this sample, before the
        // keys themselves: each contact's step stands alone, and each key's
        // own step below then reads what its ninth did.
        if ((steppingKeys[0] | steppingKeys[1]) != 0)
        {
            if (eightWide)
                stepLastContacts(step8);
            else
                stepLastContacts(step);
        }
        // The held keys and the released ones apart: each loop steps keys
        // of one direction, where one loop over both branched on every
        // key's direction, as hard to foresee after a burst as a coin.
        //
        // A held key whose contacts have all closed stays as it is. Under
        // the pedal most held keys are at rest, and looking at each of them
        // every sample cost more than stepping the few that move, so only
        // the held keys not settled are visited, straight from their bits:
        // a list of them built first, or the held keys' own list with the
        // settled ones passed over, took a load and a store or a test more
        // a key. Each key's step stands alone, so the order of the keys
        // changes nothing. A key leaves these bits wherever it settles, so
        // no key found here is settled, and none is asked; nor does a key
        // counting its quiet samples stay in them (see heldQuiet), so every
        // key found here steps.
        for (int word = 0; word < 2; ++word)
            for (std::uint64_t left = heldMoving[word]; left != 0; left &= left - 1)
            {
                const int key = word * 64 + __builtin_ctzll(left);
                KeyState& k = keys[(std::size_t) key];
                // (A held key never retires: it needs no place in its set.)
                stepKey<true, eightWide>(k, key, 0, step, step8);
            }
        for (std::uint64_t p = released.count; p-- > 0;)
        {
            const int key = released.list[p];
            KeyState& k = keys[(std::size_t) key];
            if (k.quietUntil != 0)
            {
                if (k.quietUntil <= samplesStepped())
                    retire(k, key, p); // the last bounce has died
                continue;
            }
            stepKey<false, eightWide>(k, key, p, step, step8);
        }
    }

    float contactOutput(int key, int c) const noexcept
    {
        if (key < 0 || key > 127 || c < 0 || c >= kNumDrawbars)
            return 0.0f;
        return c < kLanes ? keys[(std::size_t) key].output[c] : last.output[key];
    }

    // The first eight contact outputs of a key, in drawbar order, and the
    // ninth's.
    const float* contactOutputs(int key) const noexcept { return keys[(std::size_t) (key & 127)].output; }
    float lastContactOutput(int key) const noexcept { return last.output[key & 127]; }
    // Every contact of the key at rest at its target, the key held.
    bool heldAtRest(int key) const noexcept
    {
        const KeyState& k = keys[(std::size_t) (key & 127)];
        return k.settled && k.down;
    }

    // The phase contact c's bounce starts at, drawn for the key's event
    // numbered `counter`, a press (`down`) or a release.
    float startPhase(int key, int c, std::uint32_t counter, bool down) const noexcept
    {
        const std::uint64_t z = down ? OrganRandom::mix64(((std::uint64_t) (c + 1) << 17) ^ counter ^ ((std::uint64_t) (key + 1) << 33) ^ seed)
                                     : OrganRandom::mix64(counter ^ seed ^ ((std::uint64_t) (c + 1) << 15) ^ ((std::uint64_t) (key + 1) << 31)
                                                          ^ 0xA0761D6478BD642Full);
        return (float) (coeff::twoPi * OrganRandom::unit53(z));
    }

    // Samples before a contact moves: the profile's share of the spread plus
    // a seeded jitter.
    std::uint32_t contactDelay(int key, int c, std::uint32_t counter, bool make) const noexcept
    {
        return samplesOf(contactDelayMs(key, c, counter, make));
    }

    // In either set: the index a set has for a key it does not hold is -1,
    // all ones, so the AND is the other's index (one test, not a branch on
    // which set, as hard to foresee after a burst as the key's direction).
    bool isActive(int key) const noexcept
    {
        return key >= 0 && key < 128 && (held.index[(std::size_t) key] & released.index[(std::size_t) key]) >= 0;
    }
    Key keyRecord(int key) const noexcept
    {
        const KeyState& s = keys[(std::size_t) (key & 127)];
        Key k;
        // A contact as its lanes hold it (the key's own, or the ninth contacts' arrays).
        const auto read = [&](int c, const auto& from, std::size_t i) {
            Contact& ct = k.contacts[(std::size_t) c];
            ct.level = from.level[i];
            ct.output = from.output[i];
            ct.bounce = from.bounce[i];
            // Drawn for the key's latest event; a key at rest since has none.
            ct.bouncePhase = s.struck ? startPhase(key & 127, c, s.eventCounter, s.down) : 0.0f;
            // A contact still waiting has its pair made when it moves, and
            // one that does not need it (see setOff) has none: either
            // is the pair of the phase.
            const bool unmade = from.delay[i] > 0 || ((s.pairless >> c) & 1u) != 0;
            ct.bounceSin = unmade ? (float) std::sin((double) ct.bouncePhase) : from.bounceSin[i];
            ct.bounceCos = unmade ? (float) std::cos((double) ct.bouncePhase) : from.bounceCos[i];
            ct.delay = from.delay[i];
            ct.bounceSteps = from.bounceSteps[i];
            ct.closed = c < kLanes ? s.down : last.closed[(std::size_t) (key & 127)] != 0;
        };
        for (int c = 0; c < kLanes; ++c)
            read(c, s, (std::size_t) c);
        read(kLast, last, (std::size_t) (key & 127));
        k.eventCounter = s.eventCounter;
        k.velocity = s.velocity;
        k.down = s.down;
        k.settled = s.settled;
        k.quiet = quietLeft(s);
        if (s.struckClosed)
            struckClosedRecord(k, key & 127, s);
        return k;
    }
    std::uint64_t activeCount() const noexcept { return held.count + released.count; }
    // Whether a key has left the active keys (retired, or all at a reset)
    // since the last call: only then can a key stop being active without an
    // event, so the engine's voice sum looks for keys to drop only then.
    bool takeRetired() noexcept
    {
        const bool r = retiredAny;
        retiredAny = false;
        return r;
    }

private:
    static constexpr float bounceThreshold = 0.000001f;

    // A key's first eight contacts lane by lane (a lane per contact). What
    // every sample reads of a key comes first, and what a travelling
    // contact steps fills the three lines after it.
    struct alignas(64) KeyState
    {
        // The count of samples stepped at which a key counting its quiet
        // samples (see quietSamples) is at rest or done; 0 = not counting.
        std::uint64_t quietUntil = 0;
        std::uint32_t nextStart = 0;    // samples until the next waiting contact moves
        std::uint16_t pendingStart = 0; // contacts still waiting, one bit each (the ninth too)
        std::uint16_t pairless = 0;     // contacts whose pair is never read before the next event (see setOff)
        bool down = false;
        bool struck = false; // set off by an event since the key was last at rest: its contacts' phases are the event's
        bool settled = false;
        std::uint8_t velocity = 0;
        std::uint32_t eventCounter = 0;
        // Pressed with every contact already closed, and not set off since
        // (see strikeClosed): the contacts' lanes are not stepped, and what
        // keyRecord gives of them is worked out from the press.
        bool struckClosed = false;
        alignas(32) float level[kLanes] {};
        alignas(32) float output[kLanes] {};
        alignas(32) float bounce[kLanes] {};
        alignas(32) float bounceSin[kLanes] {};
        alignas(32) float bounceCos[kLanes] { 1, 1, 1, 1, 1, 1, 1, 1 };
        alignas(32) std::uint32_t bounceSteps[kLanes] {};
        alignas(32) std::uint32_t delay[kLanes] {};
        // (No lane keeps its direction: a press closes all of a key's
        // contacts and a release opens them all, so it is the key's own
        // `down`. Four lines a key, a shift from its number.)
    };
    static_assert(sizeof(KeyState) == 256, "a key's state in four lines");

    // The ninth contact of every key, a lane per key, in the same fields.
    struct LastContacts
    {
        alignas(32) float level[128] {};
        alignas(32) float output[128] {};
        alignas(32) float bounce[128] {};
        alignas(32) float bounceSin[128] {};
        alignas(32) float bounceCos[128] {};
        alignas(32) std::uint32_t bounceSteps[128] {};
        alignas(32) std::uint32_t delay[128] {};
        alignas(32) std::uint32_t closed[128] {};
    };

    CONTACT_LANE_HELPER static Floats splat(float x) noexcept { return Floats { x, x, x, x }; }
    // The helpers for four and for eight lanes; `As` names the width wanted.
    template <typename V>
    struct As
    {
    };
    CONTACT_LANE_HELPER static Floats splatAs(As<Floats>, float x) noexcept { return splat(x); }
    CONTACT_LANE_HELPER static Floats8 splatAs(As<Floats8>, float x) noexcept { return Floats8 { x, x, x, x, x, x, x, x }; }
    // The two halves of eight lanes, and both folded into four with OR.
    CONTACT_LANE_HELPER static Masks lowHalf(const Masks8& m) noexcept
    {
        Masks h;
        std::memcpy(&h, &m, sizeof h);
        return h;
    }
    CONTACT_LANE_HELPER static Masks highHalf(const Masks8& m) noexcept
    {
        Masks h;
        std::memcpy(&h, reinterpret_cast<const char*>(&m) + sizeof h, sizeof h);
        return h;
    }
    CONTACT_LANE_HELPER static Masks folded(const Masks8& m) noexcept { return lowHalf(m) | highHalf(m); }
    CONTACT_LANE_HELPER static Floats loadAs(As<Floats>, const float* p) noexcept
    {
        Floats v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    CONTACT_LANE_HELPER static Floats8 loadAs(As<Floats8>, const float* p) noexcept
    {
        Floats8 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    CONTACT_LANE_HELPER static Counts loadAs(As<Floats>, const std::uint32_t* p) noexcept
    {
        Counts v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    CONTACT_LANE_HELPER static Counts8 loadAs(As<Floats8>, const std::uint32_t* p) noexcept
    {
        Counts8 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    CONTACT_LANE_HELPER static void store(float* p, Floats v) noexcept { std::memcpy(p, &v, sizeof v); }
    CONTACT_LANE_HELPER static void store(float* p, const Floats8& v) noexcept { std::memcpy(p, &v, sizeof v); }
    CONTACT_LANE_HELPER static void store(std::uint32_t* p, Counts v) noexcept { std::memcpy(p, &v, sizeof v); }
    CONTACT_LANE_HELPER static void store(std::uint32_t* p, const Counts8& v) noexcept { std::memcpy(p, &v, sizeof v); }
    // m's lanes all ones or all zeros: a where set, b where clear.
    // Written as the vector conditional where the compiler has it: with
    // AVX that is one blend where the masking takes three operations, and
    // on lanes that are all ones or all zeros the two are the same bits.
    CONTACT_LANE_HELPER static Floats select(Masks m, Floats a, Floats b) noexcept
    {
#if defined(__AVX2__)
        // The blend reads each lane's sign bit alone: the vector conditional
        // would first compare every lane with 0 twice to make it a mask.
        return (Floats) _mm_blendv_ps((__m128) b, (__m128) a, (__m128) m);
#elif defined(__GNUC__) && !defined(__clang__)
        return m ? a : b;
#else
        return (Floats) ((m & (Masks) a) | (~m & (Masks) b));
#endif
    }
    CONTACT_LANE_HELPER static Floats8 select(const Masks8& m, const Floats8& a, const Floats8& b) noexcept
    {
#if defined(__AVX2__)
        return (Floats8) _mm256_blendv_ps((__m256) b, (__m256) a, (__m256) m);
#elif defined(__GNUC__) && !defined(__clang__)
        return m ? a : b;
#else
        return (Floats8) ((m & (Masks8) a) | (~m & (Masks8) b));
#endif
    }
    // a < b ? a : b, lane by lane, of counts.
    CONTACT_LANE_HELPER static Counts lowerCount(Counts a, Counts b) noexcept
    {
#if defined(__GNUC__) && !defined(__clang__)
        return a < b ? a : b;
#else
        const Masks m = (Masks) (a < b);
        return (Counts) ((m & (Masks) a) | (~m & (Masks) b));
#endif
    }
    CONTACT_LANE_HELPER static Floats keep(Masks m, Floats a) noexcept { return (Floats) (m & (Masks) a); }
    CONTACT_LANE_HELPER static Floats8 keep(const Masks8& m, const Floats8& a) noexcept { return (Floats8) (m & (Masks8) a); }
    // a < b ? a : b, lane by lane.
    CONTACT_LANE_HELPER static Floats lowerOf(Floats a, Floats b) noexcept
    {
#if defined(__SSE2__)
        return (Floats) _mm_min_ps((__m128) a, (__m128) b);
#else
        return select(a < b, a, b);
#endif
    }
    // minps's rule (the second where the first is not below it) on eight
    // lanes: the instruction itself in a build for AVX2.
    CONTACT_LANE_HELPER static Floats8 lowerOf(const Floats8& a, const Floats8& b) noexcept
    {
#if defined(__AVX2__)
        return (Floats8) _mm256_min_ps((__m256) a, (__m256) b);
#else
        return select(a < b, a, b);
#endif
    }
    // fabs, lane by lane: the sign bit cleared.
    CONTACT_LANE_HELPER static Floats magnitude(Floats x) noexcept { return (Floats) ((Masks) x & ~(Masks) splat(-0.0f)); }
    CONTACT_LANE_HELPER static Floats8 magnitude(const Floats8& x) noexcept
    {
        return (Floats8) ((Masks8) x & ~(Masks8) splatAs(As<Floats8> {}, -0.0f));
    }
    // Bit i set where lane i's mask is set.
    CONTACT_LANE_HELPER static int movemask(Masks m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps((__m128) m);
#else
        return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
    }
    CONTACT_LANE_HELPER static bool allLanes(Masks m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps((__m128) m) == 15;
#else
        return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
    }
    CONTACT_LANE_HELPER static bool anyLane(Masks m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps((__m128) m) != 0;
#else
        return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
    }
    CONTACT_LANE_HELPER static int movemaskOf(Masks m) noexcept { return movemask(m); }
    // Eight lanes: in a build for AVX2 (TonewheelOrganEngineAvx2.cpp) one
    // instruction takes the eight sign bits; elsewhere the halves are taken
    // four at a time.
    CONTACT_LANE_HELPER static int movemaskOf(const Masks8& m) noexcept
    {
#if defined(__AVX2__)
        return _mm256_movemask_ps((__m256) m);
#else
        return movemask(lowHalf(m)) | movemask(highHalf(m)) << 4;
#endif
    }
    // All ones in lane i where bit i of `bits` is set.
    CONTACT_LANE_HELPER static Masks laneMaskOf(As<Floats>, unsigned bits) noexcept
    {
        const std::int32_t b = (std::int32_t) bits;
        return (Masks) ((Masks { b, b, b, b } & Masks { 1, 2, 4, 8 }) != 0);
    }
    CONTACT_LANE_HELPER static Masks8 laneMaskOf(As<Floats8>, unsigned bits) noexcept
    {
        const std::int32_t b = (std::int32_t) bits;
        return (Masks8) ((Masks8 { b, b, b, b, b, b, b, b } & Masks8 { 1, 2, 4, 8, 16, 32, 64, 128 }) != 0);
    }
    // Lanes all ones or all zeros: in a build for AVX2 one test of the sign
    // bits of all eight (every one set; any set), elsewhere the two halves
    // folded into four first.
    CONTACT_LANE_HELPER static bool allLanes(const Masks8& m) noexcept
    {
#if defined(__AVX2__)
        return _mm256_testc_ps((__m256) m, (__m256) ~Masks8 {}) != 0;
#else
        return allLanes(lowHalf(m) & highHalf(m));
#endif
    }
    CONTACT_LANE_HELPER static bool anyLane(const Masks8& m) noexcept
    {
#if defined(__AVX2__)
        return _mm256_testz_ps((__m256) m, (__m256) m) == 0;
#else
        return anyLane(folded(m));
#endif
    }

    // A contact still waiting has its bounce's sine/cosine pair made only
    // when its wait ends, when the pair is first read: a burst strikes most
    // keys again long before their later contacts move. These are the
    // contacts whose wait has ended now.
    CONTACT_LANE_HELPER void startWaited(KeyState& k, int key) noexcept
    {
        // Every contact not waiting has a delay of 0, and every waiting one
        // counts down with the others: the contacts at 0 that were pending
        // are the ones starting, and the next start is the least delay left
        // above 0.
        unsigned atZero;
        const std::uint32_t least = leastDelayLessOne(k, key, atZero);
        const unsigned starting = k.pendingStart & atZero;
        for (unsigned left = starting & ~(unsigned) k.pairless; left != 0; left &= left - 1)
            startBounce(k, key, __builtin_ctz(left));
        k.pendingStart = (std::uint16_t) (k.pendingStart & ~starting);
        k.nextStart = least + 1u;
    }

    // The least of the key's nine delays less one, a 0 wrapping round to
    // the largest (so the least delay above 0, less one, or all ones where
    // every delay is 0), and the contacts whose delay is 0, a bit each:
    // four lanes at a time; in a build for AVX2 all eight at once, and the
    // least taken by halving the lanes (the least of whole numbers is the
    // same in any order).
    CONTACT_LANE_HELPER std::uint32_t leastDelayLessOne(const KeyState& k, int key, unsigned& atZeroOut) const noexcept
    {
        std::uint32_t least = last.delay[key] - 1u;
#if defined(__AVX2__)
        const __m256i delays = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.delay));
        const __m256i lessened = _mm256_sub_epi32(delays, _mm256_set1_epi32(1));
        __m128i lesser = _mm_min_epu32(_mm256_castsi256_si128(lessened), _mm256_extracti128_si256(lessened, 1));
        lesser = _mm_min_epu32(lesser, _mm_shuffle_epi32(lesser, _MM_SHUFFLE(1, 0, 3, 2)));
        lesser = _mm_min_epu32(lesser, _mm_shuffle_epi32(lesser, _MM_SHUFFLE(2, 3, 0, 1)));
        const std::uint32_t leastOfEight = (std::uint32_t) _mm_cvtsi128_si32(lesser);
        least = leastOfEight < least ? leastOfEight : least;
        const unsigned atZero = (unsigned) _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(delays, _mm256_setzero_si256())))
                                | (last.delay[key] == 0 ? 1u << kLast : 0u);
#else
        const Counts one = { 1, 1, 1, 1 };
        const Counts low = loadAs(As<Floats> {}, k.delay), high = loadAs(As<Floats> {}, k.delay + 4);
        const Counts lesser = lowerCount(low - one, high - one);
        for (int i = 0; i < 4; ++i)
            least = lesser[i] < least ? lesser[i] : least;
        const unsigned atZero = (unsigned) movemask((Masks) (low == 0u)) | (unsigned) movemask((Masks) (high == 0u)) << 4
                                | (last.delay[key] == 0 ? 1u << kLast : 0u);
#endif
        atZeroOut = atZero;
        return least;
    }

    // What every contact's step uses, each in all lanes.
    template <typename F, typename M>
    struct StepOf
    {
        F attack, release, decay, amount, turnCos, turnSin;
        M bounces; // the bounce is on
    };

    // One sample of a key whose contacts move (its ninth contact stepped
    // already): its lanes, the contacts whose wait ends, and what the key
    // does next (retires, counts its quiet samples or comes to rest).
    template <bool down, bool eightWide>
    __attribute__((always_inline)) inline void stepKey(KeyState& k, int key, std::uint64_t p, const StepOf<Floats, Masks>& step,
                                                       const StepOf<Floats8, Masks8>& step8) noexcept
    {
        // A contact still waiting is both moving and away, so a key with
        // one (after a burst, nearly every key stepped) can be neither at
        // rest nor home, and only whether it still sounds is looked at. In
        // eight lanes the two kinds of step end apart, each in its own code,
        // so that a key with no contact pending does not ask which it was.
        static_assert(kLanes == 8, "eight lanes, in one group or two");
        bool waits = false;
        if (eightWide)
        {
            Masks8 alive = {}, moves = {}, away = {};
            if ((k.pendingStart & 0xFFu) != 0)
            {
                advanceLanes<down, true>(k, 0, step8, alive, moves, away, waits);
                if (waits)
                {
                    endWaitingStep<down>(k, key, p, anyLane(alive));
                    return;
                }
            }
            else
                advanceLanes<down, false>(k, 0, step8, alive, moves, away, waits);
            endStep<down>(k, key, p, alive, moves, away);
        }
        else
        {
            Masks alive = {}, moves = {}, away = {};
            groupOfLanes<down>(k, 0, step, alive, moves, away, waits);
            groupOfLanes<down>(k, 4, step, alive, moves, away, waits);
            if (waits)
                endWaitingStep<down>(k, key, p, anyLane(alive));
            else
                endStep<down>(k, key, p, alive, moves, away);
        }
    }

    // The end of a key's step where one of its eight lanes still waits: the
    // contacts whose wait ends, and whether a released key still sounds.
    template <bool down>
    __attribute__((always_inline)) inline void endWaitingStep(KeyState& k, int key, std::uint64_t p, bool anyAlive) noexcept
    {
        // (A key stepped is never settled: its event unsettled it, and a step
        // that settles it takes it out of the keys stepped until the next.)
        if (k.pendingStart != 0 && --k.nextStart == 0)
            startWaited(k, key);
        if (!down && !(anyAlive || (lastGave[key] & kNinthAlive) != 0))
            retire(k, key, p);
    }

    // The end of a key's step where none of its eight lanes waits: whether
    // any of them (and its ninth) is still alive, moving or away decides
    // what the key does next.
    template <bool down, typename M>
    __attribute__((always_inline)) inline void endStep(KeyState& k, int key, std::uint64_t p, const M& alive, const M& moves,
                                                       const M& away) noexcept
    {
        if (k.pendingStart != 0 && --k.nextStart == 0)
            startWaited(k, key);
        const unsigned ninth = lastGave[key];
        const bool atRest = !anyLane(moves) && (ninth & kNinthMoves) == 0;
        const bool home = !anyLane(away) && (ninth & kNinthAway) == 0;
        k.settled = atRest;
        if (!down && !(anyLane(alive) || (ninth & kNinthAlive) != 0))
            retire(k, key, p);
        else if (home && !atRest)
        {
            startQuiet(k, key, quietSamples(k, key));
            stopStepping(key);
        }
        else if (down && atRest)
        {
            stopStepping(key);
            heldMoving[key >> 6] &= ~(1ull << (key & 63));
        }
    }

    // A group with no contact still waiting (none of its contacts pending a
    // start: each waiting contact is pending until the sample its wait
    // ends) skips the counting down: most groups, and nearly every one a
    // few milliseconds after the key's event.
    template <bool down, typename F, typename M>
    __attribute__((always_inline)) static inline void groupOfLanes(KeyState& k, int g, const StepOf<F, M>& q, M& alive, M& moves,
                                                                    M& away, bool& waits) noexcept
    {
        if ((k.pendingStart >> g) & ((1u << contactlanes::LanesOf<F>::width) - 1u))
            advanceLanes<down, true>(k, g, q, alive, moves, away, waits);
        else
            advanceLanes<down, false>(k, g, q, alive, moves, away, waits);
    }

    // Where a group of contacts keeps the state the travel step writes.
    struct LanesAt
    {
        float *level, *output, *bounceSin, *bounceCos;
    };

    // The travel step of contacts not waiting, lane by lane (`down` all ones
    // where a contact closes), on a group's state: the level's step towards
    // the target, the bounce's pair turned and its bend added, the output
    // clamped, and level and output snapped to the target at its end; a
    // contact that does not travel (`travel` clear) keeps level, output and
    // pair. Gives the stepped level and output of every lane.
    template <typename F, typename M>
    CONTACT_LANE_HELPER static void stepTravelling(const LanesAt& at, const StepOf<F, M>& q, const M& down, const F& level,
                                                   const F& target, const F& newBounce, const M& travel, const M& bouncing,
                                                   F& finalLevel, F& finalOutput) noexcept
    {
        const F eps = splatAs(As<F> {}, bounceThreshold), one = splatAs(As<F> {}, 1.0f);
        // A step too small to move the level any more ends the travel: near
        // 1 the float steps are coarse, and at a high rate or a long attack
        // the level would otherwise stop short of the target for good (at
        // 96 kHz 0.9999988, a slow attack 0.997) and the key would never
        // come to rest.
        const F stepped = level + (target - level) * select(down, q.attack, q.release);
        const M stalled = stepped == level;
        const F side = select(down, one - stepped, stepped);
        // sin of the bounce's phase by turning the pair: within a few parts
        // in a million of the library sine over a bounce's life, far below
        // what the bounce's size can show. The phase itself is only the
        // pair's start.
        const F sn = loadAs(As<F> {}, at.bounceSin), cs = loadAs(As<F> {}, at.bounceCos);
        const F turnedSin = sn * q.turnCos + cs * q.turnSin;
        const F turnedCos = cs * q.turnCos - sn * q.turnSin;
        const M turning = travel & bouncing;
        store(at.bounceSin, select(turning, turnedSin, sn));
        store(at.bounceCos, select(turning, turnedCos, cs));
        const F b = keep(turning, turnedSin * newBounce * q.amount * side);
        // Clamped to 0 .. 1 (a NaN comes out as 0).
        const F moved = stepped + b;
        const F clamped = keep(moved > 0.0f, lowerOf(moved, one));
        const M snap = (magnitude(target - stepped) < eps) | stalled;
        finalLevel = select(snap, target, stepped);
        finalOutput = select(snap, target, clamped);
        store(at.level, select(travel, finalLevel, level));
        // Home, with the bounce still dying away or not: the bounce is scaled
        // by the distance left to travel, now 0, so the output is the target
        // exactly, as it is already (a level reaches its target only where
        // the output is set to it too, or where a key is retired and both
        // are 0). A waiting contact keeps its output.
        store(at.output, select(travel, finalOutput, loadAs(As<F> {}, at.output)));
    }

    // One sample of a group of a key's contacts (lanes g on), each lane the
    // arithmetic of one contact done alone: a contact still waiting counts
    // down; one at rest at its target stays there; one home with its bounce
    // dying follows the bounce's size; a travelling one steps its level,
    // turns its bounce's sine and decays it. Masks choose what each lane
    // keeps, in place of a branch per contact. Every contact of a held key
    // is closing and every contact of a released one opening (a press or a
    // release sets all nine), so the direction is the key's, and only a
    // released key can stop sounding. Sets, per lane, `alive` (released:
    // the key still sounds or bounces), `moves` (not at rest) and `away`
    // (not home); or, where any contact waits, `waits`, which says the key
    // both moves and is away, and leaves `moves` and `away` as they are.
    template <bool down, bool mayWait, typename F, typename M>
    __attribute__((always_inline)) static inline void advanceLanes(KeyState& k, int g, const StepOf<F, M>& q, M& alive, M& moves,
                                                                    M& away, bool& waits) noexcept
    {
        const F one = splatAs(As<F> {}, 1.0f);
        const F level = loadAs(As<F> {}, k.level + g), bounce = loadAs(As<F> {}, k.bounce + g);
        const F target = down ? one : F {};
        if (mayWait)
        {
            const typename contactlanes::LanesOf<F>::Counts delay = loadAs(As<F> {}, k.delay + g);
            const M waiting = (M) (delay != 0u);
            if (anyLane(waiting))
            {
                waitingLanes<down>(k, g, q, level, bounce, delay, waiting, alive);
                waits = true;
                return;
            }
        }
        const M atTarget = level == target;
        // At rest at the target: the output is the target already (a contact
        // comes to rest only through a sample that set it so).
        const M going = ~((bounce == 0.0f) & atTarget); // home and bouncing, or travelling
        if (!anyLane(going))
            return; // (released, a contact at rest at 0 does not sound)
        const M bouncing = q.bounces & (bounce > splatAs(As<F> {}, bounceThreshold));
        moves |= going;
        if (!anyLane(atTarget))
        {
            if (allLanes(bouncing))
                travel<down, true>(k, g, q, level, bounce, bouncing, bouncing, alive, away);
            else
                travel<down, false>(k, g, q, level, bounce, bouncing, bouncing, alive, away);
            return;
        }
        // Some contacts home, none waiting: after a quick run of presses
        // and releases most of a key's contacts never left home, and
        // they only wait for their bounce to die while the others travel.
        if (allLanes(atTarget))
            bounceAtHome<down>(k, g, q, bounce, bouncing, alive);
        else
            travel<down, false>(k, g, q, level, bounce, bouncing, bouncing & ~atTarget, alive, away);
    }

    // advanceLanes where some of the group's contacts wait (`waiting`, their
    // counts in `delay`): the waiting ones count down, and the others step
    // as they would with none waiting. Which of them move or are away is
    // not needed: a waiting contact is both.
    template <bool down, typename F, typename M, typename C>
    __attribute__((always_inline)) static inline void waitingLanes(KeyState& k, int g, const StepOf<F, M>& q, const F& level,
                                                                    const F& bounce, const C& delay, const M& waiting,
                                                                    M& alive) noexcept
    {
        const F eps = splatAs(As<F> {}, bounceThreshold), one = splatAs(As<F> {}, 1.0f);
        const F target = down ? one : F {};
        if (allLanes(waiting))
        {
            // All of them still waiting: only the count moves.
            store(k.delay + g, delay - 1u);
            if (!down)
                alive |= level > eps;
            return;
        }
        if (!down)
            alive |= waiting & (level > eps);
        const M atTarget = level == target;
        const M going = ~(waiting | ((bounce == 0.0f) & atTarget)); // home and bouncing, or travelling
        store(k.delay + g, delay + (C) waiting); // minus one where waiting
        if (!anyLane(going))
            return;
        const M bouncing = q.bounces & (bounce > eps);
        const M travel = going & ~atTarget;

        const M decaying = going & bouncing;
        const F newBounce = (F) (((M) (bounce * q.decay) & decaying) | ((M) bounce & ~going));
        store(k.bounce + g, newBounce);
        store(k.bounceSteps + g, loadAs(As<F> {}, k.bounceSteps + g) - (C) decaying);
        if (!anyLane(travel))
        {
            // Some waiting, the rest home (a held key struck again, most
            // keys in a burst): no level, output or pair moves.
            if (!down)
                alive |= going & (newBounce > eps);
            return;
        }

        F finalLevel, finalOutput;
        stepTravelling(LanesAt { k.level + g, k.output + g, k.bounceSin + g, k.bounceCos + g }, q, down ? ~M {} : M {}, level,
                       target, newBounce, travel, bouncing, finalLevel, finalOutput);
        if (!down) // the target is 0: what still sounds or bounces
            alive |= (going & (newBounce > eps)) | (travel & (finalOutput > eps));
    }

    // advanceLanes where no contact waits: all of them travel (most of a
    // key's travel), with or without every one bouncing, or some are home,
    // with the same arithmetic and the masks that are all set left out.
    // `turning` is the bouncing contacts that travel: a contact home keeps
    // its pair. A contact home steps to where it is: its level is the
    // target, so the step adds 0 and stalls, and the snap gives the level
    // and the output the target, as they are already (a level reaches its
    // target only where the output is set to it too, or where a key is
    // retired and both are 0; and a level is never -0).
    template <bool down, bool allBouncing, typename F, typename M>
    __attribute__((always_inline)) static inline void travel(KeyState& k, int g, const StepOf<F, M>& q, const F& level,
                                                              const F& bounce, const M& bouncing, const M& turning, M& alive,
                                                              M& away) noexcept
    {
        using C = typename contactlanes::LanesOf<F>::Counts;
        const F eps = splatAs(As<F> {}, bounceThreshold), one = splatAs(As<F> {}, 1.0f);
        const F target = down ? one : F {};
        const F newBounce = allBouncing ? bounce * q.decay : keep(bouncing, bounce * q.decay);
        store(k.bounce + g, newBounce);
        store(k.bounceSteps + g, loadAs(As<F> {}, k.bounceSteps + g) - (C) bouncing);
        const F stepped = level + (target - level) * (down ? q.attack : q.release);
        const M stalled = stepped == level;
        const F side = down ? one - stepped : stepped;
        const F sn = loadAs(As<F> {}, k.bounceSin + g), cs = loadAs(As<F> {}, k.bounceCos + g);
        const F turnedSin = sn * q.turnCos + cs * q.turnSin;
        const F turnedCos = cs * q.turnCos - sn * q.turnSin;
        store(k.bounceSin + g, allBouncing ? turnedSin : select(turning, turnedSin, sn));
        store(k.bounceCos + g, allBouncing ? turnedCos : select(turning, turnedCos, cs));
        const F bent = turnedSin * newBounce * q.amount * side;
        const F moved = stepped + (allBouncing ? bent : keep(bouncing, bent));
        const F clamped = keep(moved > 0.0f, lowerOf(moved, one));
        const M snap = (magnitude(target - stepped) < eps) | stalled;
        const F finalLevel = select(snap, target, stepped);
        const F finalOutput = select(snap, target, clamped);
        store(k.level + g, finalLevel);
        store(k.output + g, finalOutput);
        away |= finalLevel != target;
        if (!down)
            alive |= (newBounce > eps) | (finalOutput > eps);
    }

    // advanceLanes where all the group's contacts are home and none waits, some
    // with a bounce dying: only the bounces decay (one at rest has a bounce
    // of 0, and stays so). Level, output and pair stay as they are.
    template <bool down, typename F, typename M>
    __attribute__((always_inline)) static inline void bounceAtHome(KeyState& k, int g, const StepOf<F, M>& q, const F& bounce,
                                                                    const M& bouncing, M& alive) noexcept
    {
        using C = typename contactlanes::LanesOf<F>::Counts;
        const F newBounce = keep(bouncing, bounce * q.decay);
        store(k.bounce + g, newBounce);
        store(k.bounceSteps + g, loadAs(As<F> {}, k.bounceSteps + g) - (C) bouncing);
        if (!down)
            alive |= newBounce > splatAs(As<F> {}, bounceThreshold);
    }

    // One sample of the ninth contacts of the keys that step, eight keys to
    // a byte of steppingKeys, a group of lanes for each byte with any key
    // (two of four lanes where eight are emulated): advanceLanes's
    // arithmetic lane by lane, each lane with its own key's direction (a
    // held key's contact closes, a released key's opens), and a lane whose
    // key does not step left as it is. What each key's contact gave goes to
    // lastGave for the key's own step.
    template <typename F, typename M>
    __attribute__((always_inline)) inline void stepLastContacts(const StepOf<F, M>& q) noexcept
    {
        constexpr int width = contactlanes::LanesOf<F>::width;
        for (int word = 0; word < 2; ++word)
            for (std::uint64_t left = steppingKeys[word]; left != 0;)
            {
                const int byte = __builtin_ctzll(left) >> 3;
                const unsigned stepping = (unsigned) (left >> (byte * 8)) & 0xFFu;
                left &= ~(0xFFull << (byte * 8));
                const int group = word * 8 + byte;
                unsigned moves = 0, away = 0, alive = 0;
                for (int half = 0; half < 8; half += width)
                    if (((stepping >> half) & ((1u << width) - 1u)) != 0)
                        lastContactLanes(group * 8 + half, stepping >> half, half, q, moves, away, alive);
                // The group's three sets, a bit a key each, as a byte a key:
                // one look for each key's step where it took three bits.
                const std::uint64_t gave = contactlanes::kBitsToBytes[moves] * kNinthMoves | contactlanes::kBitsToBytes[away] * kNinthAway
                                           | contactlanes::kBitsToBytes[alive] * kNinthAlive;
                static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte i of the word is key i of the group");
                std::memcpy(lastGave + group * 8, &gave, sizeof gave);
            }
    }

    // The ninth contacts of keys `base` on, the low bits of `stepping` the
    // keys that step; their bits of the three sets go in from bit `shift`.
    template <typename F, typename M>
    __attribute__((always_inline)) inline void lastContactLanes(int base, unsigned stepping, int shift, const StepOf<F, M>& q,
                                                                 unsigned& moves, unsigned& away, unsigned& alive) noexcept
    {
        using C = typename contactlanes::LanesOf<F>::Counts;
        const F eps = splatAs(As<F> {}, bounceThreshold), one = splatAs(As<F> {}, 1.0f);
        const M steps = laneMaskOf(As<F> {}, stepping);
        const F level = loadAs(As<F> {}, last.level + base), bounce = loadAs(As<F> {}, last.bounce + base);
        const C delay = loadAs(As<F> {}, last.delay + base);
        const M down = (M) loadAs(As<F> {}, last.closed + base);
        const F target = keep(down, one);
        const M waiting = steps & (M) (delay != 0u);
        const M atTarget = level == target;
        const M going = steps & ~(waiting | ((bounce == 0.0f) & atTarget));
        const M bouncing = q.bounces & (bounce > eps);
        store(last.delay + base, delay + (C) waiting);
        const M travel = going & ~atTarget;
        const M decaying = going & bouncing;
        const F newBounce = (F) (((M) (bounce * q.decay) & decaying) | ((M) bounce & ~going));
        store(last.bounce + base, newBounce);
        store(last.bounceSteps + base, loadAs(As<F> {}, last.bounceSteps + base) - (C) decaying);
        if (!anyLane(travel))
        {
            // None of these contacts travels: their levels, outputs and pairs stay.
            moves |= (unsigned) movemaskOf(waiting | going) << shift;
            away |= (unsigned) movemaskOf(waiting) << shift;
            alive |= (unsigned) movemaskOf((waiting & (level > eps)) | (going & (newBounce > eps))) << shift;
            return;
        }
        F finalLevel, finalOutput;
        stepTravelling(LanesAt { last.level + base, last.output + base, last.bounceSin + base, last.bounceCos + base }, q, down,
                       level, target, newBounce, travel, bouncing, finalLevel, finalOutput);
        moves |= (unsigned) movemaskOf(waiting | going) << shift;
        away |= (unsigned) movemaskOf(waiting | (travel & (finalLevel != target))) << shift;
        alive |= (unsigned) movemaskOf((waiting & (level > eps)) | (going & (newBounce > eps)) | (travel & (finalOutput > eps))) << shift;
    }

    // A contact's delay in milliseconds, before it is rounded to samples.
    double contactDelayMs(int key, int c, std::uint32_t counter, bool make) const noexcept
    {
        const std::uint64_t K = make ? 0xE7037ED1A0B428DBull : 0x8EBC6AF09C88C6E3ull;
        const std::uint64_t z = OrganRandom::mix64(((std::uint64_t) (key + 1) << 36) ^ K ^ ((std::uint64_t) (c + 1) << 20) ^ seed ^ counter);
        return OrganRandom::signed53(z) * jitterMs + (make ? makeShareMs : breakShareMs)[c];
    }

    // The nine delays of an event, as contactDelay draws them one by one:
    // what is the same for all nine (the key's and the event's bits of the
    // draw, the jitter, the rate) held in locals, where the members were
    // loaded again for each contact.
    template <bool make>
    void drawDelays(int key, std::uint32_t counter, std::uint32_t (&delays)[kNumDrawbars]) const noexcept
    {
        const std::uint64_t K = make ? 0xE7037ED1A0B428DBull : 0x8EBC6AF09C88C6E3ull;
        const std::uint64_t eventBits = ((std::uint64_t) (key + 1) << 36) ^ K ^ seed ^ counter;
        const double jitter = jitterMs, rate = sampleRate;
        const double* share = make ? makeShareMs : breakShareMs;
        int c = 0;
#if defined(__SSE2__)
        // Two contacts at a time from the draw's top bits on: the same double
        // operations on each lane, and a conversion that truncates as the
        // one to 32 bits does wherever the samples fit in 31 (see
        // delaysFitInt32; otherwise each contact is saturated alone below).
        if (delaysFitInt32)
        {
            typedef double Doubles2 __attribute__((vector_size(16)));
            typedef std::int64_t Masks2 __attribute__((vector_size(16)));
            for (; c + 1 < kNumDrawbars; c += 2)
            {
                const Doubles2 top = { (double) (OrganRandom::mix64(eventBits ^ ((std::uint64_t) (c + 1) << 20)) >> 11),
                                       (double) (OrganRandom::mix64(eventBits ^ ((std::uint64_t) (c + 2) << 20)) >> 11) };
                Doubles2 shares;
                std::memcpy(&shares, share + c, sizeof shares);
                const Doubles2 ms = (2.0 * (top * 0x1.0p-53) - 1.0) * jitter + shares;
                const Doubles2 positive = (Doubles2) ((Masks2) (ms > 0.0) & (Masks2) ms); // 0 for -0 and a NaN too
                const Doubles2 samples = positive * 0.001 * rate + 0.5;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(delays + c), _mm_cvttpd_epi32((__m128d) samples));
            }
        }
#endif
        for (; c < kNumDrawbars; ++c)
        {
            const double ms = OrganRandom::signed53(OrganRandom::mix64(eventBits ^ ((std::uint64_t) (c + 1) << 20))) * jitter + share[c];
            const double samples = (ms > 0.0 ? ms : 0.0) * 0.001 * rate + 0.5;
            delays[c] = samples >= 4294967295.0 ? 0xFFFFFFFFu : (std::uint32_t) samples;
        }
    }

    // Rounded to whole samples, none below 0: what fmax with 0 and floor
    // come to here without the library's calls (a burst makes nine of
    // these a key event): below 0 (or -0, or a NaN) gives 0.5, which is 0
    // samples either way, and from 0.5 up the conversion's truncation is
    // the floor. It never falls as the milliseconds rise.
    std::uint32_t samplesOf(double ms) const noexcept
    {
        const double samples = (ms > 0.0 ? ms : 0.0) * 0.001 * sampleRate + 0.5;
        return samples >= 4294967295.0 ? 0xFFFFFFFFu : (std::uint32_t) samples;
    }

    // The longest delay of a press's nine contacts. Only a contact whose
    // share of the spread with the whole jitter added could reach past the
    // longest found so far is drawn, the contacts taken from the latest
    // share down: the jitter's draw is below 1 in size, so no contact's
    // milliseconds reach its share plus the jitter, and a contact that
    // cannot pass the longest cannot round to more samples either. With the
    // usual spread and jitter, two of the nine are drawn.
    std::uint32_t longestMakeDelay(int key, std::uint32_t counter) const noexcept
    {
        double longest = contactDelayMs(key, makeOrder[0], counter, true);
        for (int i = 1; i < kNumDrawbars; ++i)
        {
            const int c = makeOrder[i];
            if (makeReachMs[c] <= longest)
                break;
            const double ms = contactDelayMs(key, c, counter, true);
            longest = ms > longest ? ms : longest;
        }
        return samplesOf(longest);
    }

    void retire(KeyState& k, int key, std::uint64_t position) noexcept
    {
        const std::uint32_t counter = k.eventCounter;
        const std::uint8_t velocity = k.velocity;
        const bool down = k.down;
        k = KeyState {};
        k.eventCounter = counter;
        k.velocity = velocity;
        k.down = down;
        clearLast(key);
        stopStepping(key);
        released.removeAt(position); // (only a released key retires)
        retiredAny = true;
    }

    // The ninth contact of a key as a key at rest has it.
    void clearLast(int key) noexcept
    {
        const std::size_t i = (std::size_t) key;
        last.level[i] = last.output[i] = last.bounce[i] = last.bounceSin[i] = 0.0f;
        last.bounceCos[i] = 1.0f;
        last.bounceSteps[i] = last.delay[i] = last.closed[i] = 0u;
    }

    // The key's quiet samples start counting: `samples` more of them from
    // the next sample stepped (from this one, before the sample's step),
    // the last of them the one where it is at rest (held) or done
    // (released). A held key leaves the keys stepped for the quiet ones.
    void startQuiet(KeyState& k, int key, std::uint32_t samples) noexcept
    {
        const std::uint64_t now = samplesStepped();
        k.quietUntil = now + samples;
        if (!k.down)
            return;
        heldMoving[key >> 6] &= ~(1ull << (key & 63));
        heldQuiet[key >> 6] |= 1ull << (key & 63);
        if (k.quietUntil < wakeAt)
        {
            wakeAt = k.quietUntil;
            samplesToWake = samples;
        }
    }

    // Samples the key still counts as quiet (0 where it does not count).
    std::uint32_t quietLeft(const KeyState& k) const noexcept
    {
        return k.quietUntil != 0 ? (std::uint32_t) (k.quietUntil - samplesStepped()) : 0u;
    }

    // The held keys whose quiet samples end this sample come to rest: every
    // bounce has died. wakeAt is then the least end left; it may be one
    // no key still has (a key struck again leaves its count), and finds
    // nothing to end there.
    void wakeQuietHeld() noexcept
    {
        const std::uint64_t now = wakeAt;
        std::uint64_t least = ~(std::uint64_t) 0;
        for (int word = 0; word < 2; ++word)
            for (std::uint64_t left = heldQuiet[word]; left != 0; left &= left - 1)
            {
                const int key = word * 64 + __builtin_ctzll(left);
                KeyState& k = keys[(std::size_t) key];
                if (k.quietUntil > now)
                {
                    least = k.quietUntil < least ? k.quietUntil : least;
                    continue;
                }
                for (auto& b : k.bounce)
                    b = 0.0f;
                last.bounce[key] = 0.0f;
                k.quietUntil = 0;
                k.settled = true;
                heldQuiet[word] &= ~(1ull << (key & 63));
            }
        wakeAt = least;
        samplesToWake = least - now;
    }

    // The keys whose contacts step this sample: every active key but a held
    // one at rest and one only waiting for its bounces to die (`quiet`). Kept
    // as they change, so that the ninth contacts know their keys before the
    // keys are visited.
    void markStepping(int key) noexcept { steppingKeys[key >> 6] |= 1ull << (key & 63); }
    void stopStepping(int key) noexcept { steppingKeys[key >> 6] &= ~(1ull << (key & 63)); }

    // For a key whose contacts are all home with some bounce still dying:
    // the samples, from the next one, until the sample that finds it at rest
    // (held: every contact has set its bounce to 0 the sample before) or that
    // retires it (released: the last bounce decays to the threshold). Each
    // bounce is the fixed sequence from 1 after `bounceSteps` decays, so
    // this is counted from `bounceLife`; the key then needs no look until
    // then, and everything it does on the way leaves its outputs as they are.
    std::uint32_t quietSamples(const KeyState& k, int key) const noexcept
    {
        std::uint32_t longest = 0;
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            const float bounce = c < kLanes ? k.bounce[c] : last.bounce[key];
            const std::uint32_t steps = c < kLanes ? k.bounceSteps[c] : last.bounceSteps[key];
            std::uint32_t left = 0;
            if (bounce > bounceThreshold && config.bounceAmount > 0.0f)
                left = bounceLife - steps + (k.down ? 1u : 0u); // decays, then the sample setting 0
            else if (bounce != 0.0f && k.down)
                left = 1; // the sample setting 0
            longest = left > longest ? left : longest;
        }
        return k.down ? longest + 1 : (longest > 0 ? longest : 1);
    }

    // After a press (`make`) or a release: every contact of the key sets
    // off towards closed or open after its delay, its bounce starting whole
    // (at the phase startPhase draws for the event), in the key's own lanes
    // or the ninth contacts' arrays; the pairs of the contacts that move at
    // once are made, and the others wait (see startWaited). A contact
    // already at its target (a held key struck again: in a burst, most of
    // them) never travels before the key's next event sets it off afresh,
    // since only a travelling contact moves its level, and only a travelling
    // one reads or turns its pair: it needs none, and neither its phase nor
    // the library's sine and cosine are worked out for it.
    template <bool make>
    void setOff(KeyState& k, int key) noexcept
    {
        const std::uint32_t closed = make ? ~0u : 0u;
        const float target = make ? 1.0f : 0.0f;
        k.struck = true;
        k.struckClosed = false;
        // The delays drawn one by one; the rest of the nine lanes at once:
        // which contacts wait and the least delay above 0 (0 where none
        // waits), as the step finds them when a wait ends, whole bounces, no
        // decays, and which contacts are at their target already.
        const std::size_t i = (std::size_t) key;
        std::uint32_t delays[kNumDrawbars];
        drawDelays<make>(key, k.eventCounter, delays);
        for (int c = 0; c < kLanes; ++c)
            k.delay[c] = delays[c];
        last.delay[i] = delays[kLast];
        unsigned atZero;
        const std::uint32_t least = leastDelayLessOne(k, key, atZero);
        const unsigned pending = ~atZero & ((1u << kNumDrawbars) - 1u);
        last.bounce[i] = 1.0f;
        last.bounceSteps[i] = 0;
        last.closed[i] = closed;
        store(k.bounce, splat(1.0f));
        store(k.bounce + 4, splat(1.0f));
        store(k.bounceSteps, Counts {});
        store(k.bounceSteps + 4, Counts {});
        const Floats t = splat(target);
        const unsigned pairless = (unsigned) movemask((Masks) (loadAs(As<Floats> {}, k.level) == t))
                                  | (unsigned) movemask((Masks) (loadAs(As<Floats> {}, k.level + 4) == t)) << 4
                                  | (last.level[i] == target ? 1u << kLast : 0u);
        for (unsigned left = ~(pending | pairless) & ((1u << kNumDrawbars) - 1u); left != 0; left &= left - 1)
            startBounce(k, key, __builtin_ctz(left));
        k.pendingStart = (std::uint16_t) pending;
        k.pairless = (std::uint16_t) pairless;
        k.nextStart = least + 1u;
    }

    // Every contact of the key closed, at rest or not.
    bool allClosed(const KeyState& k, int key) const noexcept
    {
        const Floats one = splat(1.0f);
        return allLanes((Masks) (loadAs(As<Floats> {}, k.level) == one) & (Masks) (loadAs(As<Floats> {}, k.level + 4) == one))
               && last.level[(std::size_t) key] == 1.0f;
    }

    // A press of a key whose contacts are all closed already (a held key
    // struck again: in a burst, nearly every press). None of its contacts
    // travels before the key's next event, so its level and output stay
    // as they are, and none needs its pair; what is left of the press is
    // when the key comes to rest. Stepped, each contact would wait out its
    // delay and then decay its bounce, and the key would start counting its
    // quiet samples on the first sample no contact waits, the longest delay
    // plus one. The contact set off last has then decayed once, so the count
    // is the decays left to the threshold and the sample setting its bounce
    // to 0 (bounceLife in all), and the sample that finds the key at rest;
    // with no bounce, every bounce is 0 by then and only that last sample is
    // left. So the key counts all of it as quiet samples from the press, its
    // lanes not stepped and its delays not even drawn but for the longest,
    // and keyRecord works the contacts out from the press (see
    // struckClosedRecord). Every later event sets every contact off afresh.
    void strikeClosed(KeyState& k, int key) noexcept
    {
        k.struck = true;
        k.struckClosed = true;
        k.pendingStart = 0;
        k.pairless = (std::uint16_t) ((1u << kNumDrawbars) - 1u);
        k.nextStart = 0;
        last.closed[(std::size_t) key] = ~0u;
        startQuiet(k, key, longestMakeDelay(key, k.eventCounter) + 2u + (config.bounceAmount > 0.0f ? bounceLife : 0u));
        stopStepping(key);
    }

    // The contacts of a key pressed with all of them closed (see
    // strikeClosed), as stepping them would have left them: each waits out
    // its delay and then decays its bounce, one decay a sample, until the
    // sample that finds it at the threshold sets it to 0, and all of them
    // stand still from the first sample none waits, the key counting its
    // quiet samples; at rest, every bounce is 0.
    void struckClosedRecord(Key& k, int key, const KeyState& s) const noexcept
    {
        std::uint32_t delays[kNumDrawbars];
        std::uint32_t longest = 0;
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            delays[c] = contactDelay(key, c, s.eventCounter, true);
            longest = delays[c] > longest ? delays[c] : longest;
        }
        const bool bounces = config.bounceAmount > 0.0f;
        const std::uint64_t total = (std::uint64_t) longest + 2u + (bounces ? bounceLife : 0u);
        const std::uint32_t quiet = quietLeft(s);
        const std::uint64_t stepped = s.settled ? total : total - quiet; // samples since the press
        const std::uint64_t moving = stepped < (std::uint64_t) longest + 1u ? stepped : (std::uint64_t) longest + 1u;
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            Contact& ct = k.contacts[(std::size_t) c];
            const std::uint64_t d = delays[c];
            ct.delay = (std::uint32_t) (d > moving ? d - moving : 0u);
            const std::uint64_t decays = moving > d ? moving - d : 0u;
            float b = 1.0f;
            if (!bounces)
                b = decays > 0 ? 0.0f : 1.0f;
            else if (decays > bounceLife)
                b = 0.0f;
            else
                for (std::uint64_t i = 0; i < decays; ++i)
                    b *= bounceDecay;
            ct.bounce = s.settled ? 0.0f : b;
            ct.bounceSteps = bounces ? (std::uint32_t) (decays < bounceLife ? decays : bounceLife) : 0u;
        }
        k.quiet = stepped < (std::uint64_t) longest + 1u ? 0u : quiet;
    }

    // Contact c's pair, from the phase of the key's latest event.
    void startBounce(KeyState& k, int key, int c) noexcept
    {
        float& sn = c < kLanes ? k.bounceSin[c] : last.bounceSin[key];
        float& cs = c < kLanes ? k.bounceCos[c] : last.bounceCos[key];
        sinCosOfPhase(startPhase(key, c, k.eventCounter, k.down), sn, cs);
    }
    float coefficientFor(float ms) const noexcept { return (float) (1.0 - std::exp(-1.0 / (ms * sampleRate / 1000.0))); }

    std::array<KeyState, 128> keys {};
    LastContacts last;
    // Set where a key steps this sample (see markStepping).
    std::uint64_t steppingKeys[2] {};
    // The held keys that step: the only held keys a sample visits.
    std::uint64_t heldMoving[2] {};
    // The held keys counting their quiet samples. Such a key does nothing
    // until its count ends, and under the pedal after a burst most of the
    // keys count at once: counting each down every sample cost more than
    // the rest of their visit. So each key keeps the sample its count ends
    // at, and only the least of those is looked for.
    std::uint64_t heldQuiet[2] {};
    // No quiet held key ends before the sample wakeAt (see wakeQuietHeld),
    // samplesToWake samples from now: the one count a sample takes down.
    std::uint64_t wakeAt = ~(std::uint64_t) 0, samplesToWake = ~(std::uint64_t) 0;
    // The samples advanced with a key to visit.
    std::uint64_t samplesStepped() const noexcept { return wakeAt - samplesToWake; }
    // Set by every key event, cleared by the first sample that finds no key
    // to visit: only an event gives a sample keys to visit, so the samples
    // of a manual not played (or only held at rest) look at this alone,
    // where they took the five words of keys to visit.
    bool mayStep = false;
    // What the ninth contact of each key that stepped gave, a bit each of
    // its byte: not at rest, not home, still sounding (released).
    static constexpr unsigned kNinthMoves = 1, kNinthAway = 2, kNinthAlive = 4;
    alignas(8) std::uint8_t lastGave[128] {};
    // The active keys (contacts moving, or held), held and released apart.
    KeySet held, released;
    ContactConfig config;
    float attackCoefficient = 1, releaseCoefficient = 1, bounceDecay = 0, bounceIncrement = 0;
    float turnSin = 0, turnCos = 1; // sin and cos of bounceIncrement
    std::uint32_t bounceLife = 0;   // decays that take a bounce from 1 to the threshold
    // Each contact's share of the spread, on a press and on a release, and
    // the jitter, in double for contactDelay (each event takes nine).
    double makeShareMs[kNumDrawbars] {}, breakShareMs[kNumDrawbars] {};
    double jitterMs = 0;
    bool delaysFitInt32 = true; // every delay's samples below 2^31 at this rate (see drawDelays)
    // Each contact's share of a press's spread with the whole jitter added,
    // past which its delay cannot reach, and the contacts from the latest
    // share down (see longestMakeDelay).
    double makeReachMs[kNumDrawbars] {};
    int makeOrder[kNumDrawbars] {};
    bool retiredAny = true;         // see takeRetired
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ

#undef CONTACT_LANE_HELPER
