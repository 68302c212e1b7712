#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// Tally of the note and sustain events that the MIDI input path received. The
// host owns one: its MIDI input handler records every incoming message, and the
// engines it creates compare it with what actually reached them to repair lost
// releases.
// Thread contract: written on the MIDI input thread (record), read on the audio
// thread; every field is an atomic.
struct MidiInputTally
{
    std::atomic<std::uint32_t> inputGeneration { 0 };
    std::atomic<std::uint32_t> lastInputTime { 0 };
    std::array<std::atomic<std::uint32_t>, 2048> inputNoteOn {};
    std::array<std::atomic<std::uint32_t>, 2048> inputNoteOff {};
    std::atomic<std::uint32_t> inputPedalCount { 0 };
    std::atomic<std::int32_t> lastInputPedal { -1 };

    // Counts one received message (note-on, note-off, or controller 64) stamped with
    // the millisecond clock `nowMs`.
    void record(const juce::MidiMessage& m, std::uint32_t nowMs) noexcept
    {
        const int ch = m.getChannel();
        if (ch < 1 || ch > 16)
            return;
        if (m.isNoteOn(false) && m.getVelocity() > 0)
            inputNoteOn[(size_t) ((ch - 1) * 128 + m.getNoteNumber())].fetch_add(1);
        else if (m.isNoteOff(true))
            inputNoteOff[(size_t) ((ch - 1) * 128 + m.getNoteNumber())].fetch_add(1);
        else if (m.isController() && m.getControllerNumber() == 64)
        {
            inputPedalCount.fetch_add(1);
            lastInputPedal.store(ch * 256 + m.getControllerValue());
        }
        else
            return;
        lastInputTime.store(nowMs);
        inputGeneration.fetch_add(1);
    }

    void record(const juce::MidiMessage& m) noexcept { record(m, juce::Time::getMillisecondCounter()); }
};
