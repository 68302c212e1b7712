#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Stand-in for the engine's 16-channel MIDI safety pass of the voice-rendering
// subsystem: copies the MIDI through, sends a pitch-wheel centre on every channel
// when a request is pending, and tracks held notes and the pitch wheel per channel.
// Thread contract: process on the audio thread; reset while processing is
// suspended or on the audio thread.
class MidiSafetyFilter
{
public:
    struct ChannelRecord
    {
        int pitchWheel = 8192;
        int heldNotes = 0;
    };

    void reset() noexcept;
    void requestPitchWheelCentre() noexcept { pendingCentre = true; }
    bool isPitchWheelCentrePending() const noexcept { return pendingCentre; }

    void process(const juce::MidiBuffer& input, juce::MidiBuffer& output, bool globalSustainOn, int sustainMirror) noexcept;

    const ChannelRecord& channel(int index) const noexcept { return records[(size_t) juce::jlimit(0, 15, index)]; }
    bool sustainFlag() const noexcept { return storedSustain; }

private:
    std::array<ChannelRecord, 16> records {};
    bool storedSustain = false;
    bool pendingCentre = false;
    bool lastSustainState = false;
};
