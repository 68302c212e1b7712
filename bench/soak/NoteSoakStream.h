#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The MIDI of a long performance, as two players on MIDI channels 1 and 2
// would send it to one engine: about ten note-ons a second each (each player
// holds a key at most once, and lets go of every key it presses), the sustain
// pedal going down and up, pitch-bend gestures that return to the centre,
// the mod wheel, and now and then a burst of 500 messages (notes struck and
// released, including keys a player is holding, some of them struck again
// with no note-off but the player's own, the mod wheel, bends and the pedal,
// left as the players had them) sent at one instant, packed into a
// few milliseconds or spread over a tenth of a second. Every minute the players rest: every key
// up, both pedals up, the bends centred; the rest's last second is where no
// note may still sound. The stream ends with such a rest.
// Thread contract: plain value code, any thread.
struct NoteSoakStream
{
    struct Event
    {
        std::int64_t sample;
        juce::MidiMessage message;
    };
    // A rest: from `start` nothing is held and no pedal is down; `checkFrom`
    // to `checkTo` (samples) is the window that must be silent.
    struct Rest
    {
        std::int64_t start, checkFrom, checkTo;
    };

    std::vector<Event> events; // in sample order
    std::vector<Rest> rests;
    std::int64_t totalSamples = 0;
    int noteOns = 0, bursts = 0;
    int restruck = 0; // held keys a burst struck again without a note-off of its own

    static constexpr double restSeconds = 12.0; // longer than every source's own tail
    static constexpr double checkSeconds = 1.0;

    // The stream of `minutes` of playing at `rate`, the same for the same seed.
    static NoteSoakStream generate(double minutes, double rate, std::uint32_t seed);

    // One line per message: time in seconds, sample, MIDI channel and the
    // message as the framework describes it, with its bytes in hex.
    juce::String describe(const Event& e, double rate) const;
};
