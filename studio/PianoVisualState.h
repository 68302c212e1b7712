#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// What the MIDI paths tell the on-screen keyboards: keys held, notes still
// sounding under the sustain pedal, sustain state and strike counts.
// Lock-free: every word is changed with one atomic read-modify-write (or a
// plain atomic store for the bulk clears), so writers on the audio or MIDI
// thread never wait for a painter. Readers may see words of one update out of
// order and only compare with what they saw last.
// Threads: writers on the MIDI input thread, the audio thread and the message
// thread; readers on the message thread and the render thread. No locks.
class PianoVisualState
{
public:
    // Bit (c - 1) stands for MIDI channel c (1..16).
    std::array<std::atomic<uint32_t>, 128> heldChannels {};
    std::array<std::atomic<uint32_t>, 128> soundingChannels {};
    std::atomic<uint32_t> sustainChannels { 0 };
    std::array<std::atomic<uint32_t>, 128> noteOnCounts {};
    std::atomic<uint8_t> pedalDown { 0 };
    std::atomic<uint8_t> globalSustain { 0 };

    PianoVisualState() noexcept;

    // Records one message on its own channel (see the .cpp for the rules).
    void noteEvent(const juce::MidiMessage& m) noexcept;
    // The form used while an engine is present: the pedal acts on all channels.
    void pedalEvent(const juce::MidiMessage& m, bool invertPedal) noexcept;
    // Makes sustainChannels follow pedalDown/globalSustain; returns 255 when
    // sustain is shown on, else 0.
    int updateSustainIndicator() noexcept;

    // Clears held and sounding notes, the sustain mask and the pedal (plain
    // atomic stores; strike counts are kept so readers still see new strikes).
    void clearNotes() noexcept;

    bool isKeyDown(int note) const noexcept;
    bool isSounding(int note) const noexcept;
    bool isSustainShown() const noexcept { return sustainChannels.load(std::memory_order_relaxed) != 0; }
};

// A zeroed instance behind a shared pointer.
std::shared_ptr<PianoVisualState> makePianoVisualState();
