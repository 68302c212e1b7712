#pragma once

#include "engine/voice/TranspositionMemory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

class OrganMidiRemap;

// Builds one block of MIDI for a channel's hosted instrument from the engine's
// block MIDI: the channel's MIDI channel filter and key range, notes transposed
// with their transposition remembered until their note off, the sustain state
// kept in step with the instrument (resent when unknown), resets deferred to one
// position and merged, and notes left sounding without a key cleared at the end
// of the block.
// Thread contract: audio thread only; allocation-free while the output buffer's
// reserved storage suffices.
class HostedInstrumentMidi
{
public:
    explicit HostedInstrumentMidi(TranspositionMemory& memory) noexcept : memory(memory) {}

    // What the render loop knows of the channel and the block.
    struct Block
    {
        int channel = 0;
        int numSamples = 0;
        int transpose = 0;             // 12 x oct + gtransp + transp of the channel itself
        bool globalSustain = false;    // gsus >= 0.5
        bool pedal = false;            // the engine's sustain pedal at the start of the block
        bool pendingReset = false;     // the channel's pending MIDI reset (taken this block)
        bool pitchCentre = false;      // the channel's pitch-centre request (taken this block)
        int midiChannelFilter = 0;     // 0 = any, 1..16
        int lowKey = 0, highKey = 127;
        // The held-key preview of the whole block (see preview()).
        bool pedalAtEnd = false;
        bool anyKeyHeldAtEnd = true;
    };

    // The engine fields the hosted path keeps across blocks.
    struct ChannelState
    {
        int lastSustainSent = -1; // 1 on, 0 off, -1 unknown
        int activeNotes = 0;
    };

    // A block's events read once from its buffer, for every channel that walks
    // them: a burst brings thousands, and each organ channel walks them all.
    // Kept only when every event is of three bytes (nearly every block), which
    // then need no size read or check; positions, bytes and order as the
    // buffer holds them.
    class ThreeByteEvents
    {
    public:
        struct Event
        {
            std::int32_t samplePosition = 0;
            juce::uint8 data[3] {};
        };
        struct Range
        {
            const Event *first, *last;
            const Event* begin() const noexcept { return first; }
            const Event* end() const noexcept { return last; }
        };
        // Allocates room for `capacity` events (not on the audio thread).
        void prepare(int capacity);
        // Takes the events of `midi`, for a block of `numSamples`: each at its
        // position as the rules take it, within the block (0 .. numSamples - 1,
        // or 0). False, and none kept, when one is not of three bytes or there
        // are more than the room prepared.
        bool read(const juce::MidiBuffer& midi, int numSamples) noexcept;
        // Whether the positions were read for a block of `numSamples`.
        bool readFor(int numSamples) const noexcept { return std::max(numSamples - 1, 0) == lastPosition; }
        // A controller that neither these rules nor the organ's list act on
        // (not the pedal or a reset, not volume or expression) is only counted
        // by an organ channel: a burst's modulation, a quarter of its events.
        // The events without those, in the same order, and how many there
        // were on MIDI channel m (1..16), or on all for 0.
        Range uncounted() const noexcept { return { rest.get(), rest.get() + restCount }; }
        int countedControllers(int m) const noexcept { return m == 0 ? count - restCount : counted[(std::size_t) ((m - 1) & 15)]; }
        Range all() const noexcept { return { begin(), end() }; }
        const Event* begin() const noexcept { return events.get(); }
        const Event* end() const noexcept { return events.get() + count; }
        int size() const noexcept { return count; }

    private:
        std::unique_ptr<Event[]> events, rest;
        int room = 0, count = 0, restCount = 0, lastPosition = 0;
        std::array<int, 16> counted {};
    };

    // Writes the block's MIDI for the instrument into `out` (cleared first).
    // Returns true when the engine must resynchronise its MIDI at the next block
    // (a refused note on, or notes found stuck).
    bool build(const juce::MidiBuffer& in, juce::MidiBuffer& out, const Block& block, ChannelState& state) noexcept;
    // The same, each event handed to the organ's remap as it is written instead
    // of to a buffer, for a block without a pending reset (whose events all
    // come in order).
    bool build(const juce::MidiBuffer& in, OrganMidiRemap& out, const Block& block, ChannelState& state) noexcept;
    // The same from the block's events read beforehand.
    bool build(const ThreeByteEvents& in, OrganMidiRemap& out, const Block& block, ChannelState& state) noexcept;

    // The keys held and the pedal at the end of the block, walking the block's MIDI
    // over a copy of the held-key counts (128 keys x 16 MIDI channels).
    struct Preview
    {
        bool pedal = false;
        bool anyKeyHeld = false;
    };
    static Preview preview(const std::array<std::array<std::uint8_t, 16>, 128>& heldCounts, bool pedalAtStart,
                           const juce::MidiBuffer& midi) noexcept;
    // Whether any key's count on any MIDI channel is above 0.
    static bool anyHeld(const std::array<std::array<std::uint8_t, 16>, 128>& counts) noexcept;

    // Controller 64 (127 or 0) on MIDI channels 1..16, in ascending order.
    static void sendSustain(juce::MidiBuffer& out, bool on, int position) noexcept;
    // The pedal (64), all sound off (120), reset controllers (121) and all
    // notes off (123): taken from every MIDI channel, whatever the channel's
    // filter, and written again by these rules for all 16.
    static constexpr bool isResetController(int cc) noexcept { return cc == 64 || cc == 120 || cc == 121 || cc == 123; }

private:
    TranspositionMemory& memory;
};
