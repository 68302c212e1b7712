#pragma once

#include "engine/sf2/SoundFontZone.h"

#include <cstdint>
#include <cstring>

namespace tavrelsf2
{
// The factors over a count of samples, slope^count, last made for a few
// exponential slopes and counts. Voices of one zone decay and release with one
// slope, and a block split at its events gives all of them the same odd counts
// (a burst's short renders, a note-on within a block): one power serves them
// all. An entry holds what the power function gave for the same slope bits and
// count. Thread: the synthesizer's thread.
struct SoundFontFactorMemo
{
    struct Entry
    {
        uint32_t slopeBits = 0;
        float count = -1; // no count is negative: empty
        float factor = 1;
    };
    static constexpr int size = 256;
    Entry entries[size];

    // Inline, the power function apart: every voice asks at a count it has not
    // met before.
    float factorFor(float slope, float count) noexcept
    {
        uint32_t bits = 0, countBits = 0;
        std::memcpy(&bits, &slope, sizeof bits);
        std::memcpy(&countBits, &count, sizeof countBits);
        static_assert((size & (size - 1)) == 0, "the hash's top bits pick the place");
        const uint64_t h = (uint64_t(bits) << 32 | countBits) * 0x9E3779B97F4A7C15ull;
        auto& e = entries[(h >> 56) & (size - 1)];
        if (!(e.slopeBits == bits && e.count == count))
        {
            e.slopeBits = bits;
            e.count = count;
            e.factor = powerOf(slope, count);
        }
        return e.factor;
    }
    static float powerOf(float slope, float count) noexcept;
};

// Delay-attack-hold-decay-sustain-release envelope of one voice. The volume
// envelope decays and releases exponentially (-80 dB over the segment time);
// the modulation envelope is linear. Thread: the synthesizer's thread.
struct SoundFontEnvelope
{
    enum Segment : uint8_t
    {
        none = 0,
        delay = 1,
        attack = 2,
        hold = 3,
        decay = 4,
        sustain = 5,
        release = 6,
        done = 7
    };
    enum Flags : uint8_t
    {
        exponential = 1,
        volume = 2
    };

    uint8_t segment = none;
    uint8_t flags = 0;
    uint16_t velocity = 0;
    float level = 0, slope = 0;
    int32_t samplesLeft = 0;
    SoundFontEnvelopeParams params;
    // An exponential segment's factor over `count` samples, slope^count, kept
    // for the slope and count it was made for: every control step but a block's
    // last has the same count.
    float factorSlope = 0, factorCount = 0, factor = 1;
    // The per-sample factor of an exponential segment of `expSamples` samples,
    // kept for that length: a voice released again and again (stolen in a
    // burst, struck again) has the same release time each time.
    int32_t expSamples = 0;
    float expSlope = 1;
    float slopeFor(int32_t samples, float perSample) noexcept;

    // Starts the envelope for key and velocity (0..127).
    void setup(const SoundFontEnvelopeParams& p, int key, int vel, bool isVolume, float rate);
    // Whether setup gives one envelope for every key and velocity, but for the
    // velocity it keeps: no time scales by key, and a modulation envelope has
    // no attack (the one time that follows velocity).
    static bool startsAlike(const SoundFontEnvelopeParams& p, bool isVolume) noexcept
    {
        return p.keyToHold == 0.0f && p.keyToDecay == 0.0f && (isVolume || p.attack == 0.0f);
    }
    // Starts as `started` did (set up for the same parameters, kind and rate),
    // for velocity `vel`: what setup gives where startsAlike.
    void startAs(const SoundFontEnvelope& started, int vel) noexcept
    {
        params = started.params;
        velocity = static_cast<uint16_t>(vel < 0 ? 0 : (vel > 127 ? 127 : vel));
        flags = started.flags;
        segment = started.segment;
        level = started.level;
        slope = started.slope;
        samplesLeft = started.samplesLeft;
    }
    // Leaves `from` and enters the next segment; segments shorter than one
    // sample fall through.
    void nextSegment(uint8_t from, float rate);
    // Advances by `count` samples. Inline: every voice takes it at every
    // control step, and in a burst's short renders the call was a good part
    // of it.
    void advance(int count, float rate)
    {
        advanceMaking(count, rate, [this](float n) { makeFactor(n); });
    }
    // The same, an exponential segment's factor for a new count or slope
    // taken from the memo.
    void advance(int count, float rate, SoundFontFactorMemo& memo)
    {
        advanceMaking(count, rate, [this, &memo](float n) {
            factorSlope = slope;
            factorCount = n;
            factor = memo.factorFor(slope, n);
        });
    }
    // advance, with `make(n)` setting the factor of an exponential segment
    // for a count or slope it was not made for.
    template <typename MakeFactor>
    void advanceMaking(int count, float rate, MakeFactor make)
    {
        if ((flags & exponential) != 0)
        {
            const float n = static_cast<float>(count);
            if (!(slope == factorSlope && n == factorCount))
                make(n);
            level *= factor;
        }
        else
            level += slope * static_cast<float>(count);
        samplesLeft -= count;
        if (samplesLeft <= 0)
            nextSegment(segment, rate);
    }
    // slope^n, for the slope and n it is made for.
    void makeFactor(float n) noexcept;
    // Enters release from the current level.
    void startRelease(float rate) { nextSegment(sustain, rate); }
    // What startRelease gives for a release of `samples` samples (one at
    // least), `factor` being the per-sample factor of an exponential release
    // that long, as a volume envelope's startRelease made it: for the quick
    // release that silences every voice at once, whose length and factor are
    // the same for all of them (made once, not per voice).
    void startReleaseOf(int32_t samples, float factor) noexcept
    {
        samplesLeft = samples;
        segment = release;
        if ((flags & volume) != 0)
        {
            flags |= exponential;
            expSamples = samples;
            expSlope = factor;
            slope = factor;
        }
        else
        {
            flags &= static_cast<uint8_t>(~exponential);
            slope = -level / static_cast<float>(samples);
        }
    }
};
} // namespace tavrelsf2
