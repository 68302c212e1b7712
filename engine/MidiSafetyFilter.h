#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tavrel::engine::detail
{
class StagedMidiWriter;
}

// The engine's MIDI safety pass: rewrites each block's MIDI before the render loop
// so that a live performance keeps no stuck bends or hanging notes. A pitch wheel
// left off-centre when a channel's last note ends (pedal up) is centred just before
// that channel's next note; all-sound-off and all-notes-off arriving together are
// merged into one ordered burst preceded by a full pitch-wheel reset.
// Thread contract: process on the audio thread; reset while processing is
// suspended or on the audio thread.
class MidiSafetyFilter
{
public:
    struct ChannelRecord
    {
        std::array<std::uint8_t, 128> heldCount {};
        int heldNotes = 0;
        int pitchWheel = 8192;
        bool sustain = false;
        bool pending = false;
    };

    void reset() noexcept;
    void requestPitchWheelCentre() noexcept { pendingCentre = true; }
    bool isPitchWheelCentrePending() const noexcept { return pendingCentre; }

    // Rewrites `input` into `output` (cleared first). pedal: 0 or 1 sets the
    // sustain latch, a negative value leaves it.
    void process(const juce::MidiBuffer& input, juce::MidiBuffer& output, bool globalSustainOn, int pedal) noexcept;

    const ChannelRecord& channel(int index) const noexcept { return records[(size_t) juce::jlimit(0, 15, index)]; }
    bool sustainFlag() const noexcept { return latch; }

private:
    void flushGroup(tavrel::engine::detail::StagedMidiWriter& out, bool globalSustain) noexcept;
    void markPending(int ch, int time) noexcept;

    std::array<ChannelRecord, 16> records {};
    bool latch = false;
    bool pendingCentre = false;

    // Per-block working state.
    std::array<bool, 16> pendingSetThisBlock {};
    std::array<int, 16> pendingTime {};
    std::uint16_t soundOffMask = 0, notesOffMask = 0;
    bool groupOpen = false;
    int groupTime = 0;
};
