#pragma once

#include "engine/sf2/SoundFontZone.h"

#include <cstdint>

namespace tavrelsf2
{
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

    // Starts the envelope for key and velocity (0..127).
    void setup(const SoundFontEnvelopeParams& p, int key, int vel, bool isVolume, float rate);
    // Leaves `from` and enters the next segment; segments shorter than one
    // sample fall through.
    void nextSegment(uint8_t from, float rate);
    // Advances by `count` samples.
    void advance(int count, float rate);
    // Enters release from the current level.
    void startRelease(float rate) { nextSegment(sustain, rate); }
};
} // namespace tavrelsf2
