#pragma once

#include "engine/ControllerDisplayState.h"
#include "engine/MidiInputTally.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class PianoVisualState;

// Repairs notes and pedals whose release was lost between the controller and the
// engine: compares the process-wide input tally with what reached the engine and,
// once the input has been quiet for 250 ms, injects the missing note-offs or the
// missing pedal release.
// Thread contract: everything but construction runs on the audio thread; the
// tally is read with atomic loads. No allocation (the MIDI buffer is reserved).
class StuckNoteReconciler
{
public:
    static constexpr int kPairs = 2048;
    static constexpr int kMaxQueued = 64;
    static constexpr int kMaxCopies = 4;
    static constexpr std::uint32_t kQuietMs = 250;

    explicit StuckNoteReconciler(const MidiInputTally& tally) noexcept;

    // Counts the host's MIDI of a block; returns whether a note message was seen.
    bool countHostMidi(const juce::MidiBuffer& host) noexcept;

    struct Context
    {
        std::uint32_t nowMs = 0;
        bool pedalInverted = false;
        bool engineSustainHeld = false;
        PianoVisualState* visual = nullptr;
        ControllerDisplayState* display = nullptr;
    };

    // Injects the repairs into `working` at sample position 0.
    void reconcile(juce::MidiBuffer& working, const Context& ctx) noexcept;

    // Tallies, readable by tests and diagnostics (audio thread writes).
    std::array<std::int32_t, kPairs> engineNoteOn {};
    std::array<std::int32_t, kPairs> engineNoteOff {};
    std::array<std::int32_t, kPairs> snapshotNoteOn {};
    std::array<std::int32_t, kPairs> snapshotNoteOff {};
    std::uint32_t reconciledGeneration = 0;
    std::int32_t enginePedalCount = 0;
    std::int32_t handledPedalDeficit = 0;
    std::atomic<std::uint32_t> repairedNoteOffs { 0 };
    std::atomic<std::uint32_t> repairedPedals { 0 };

private:
    const MidiInputTally& tally;
    std::array<std::int16_t, kMaxQueued> queuedPair {};
    std::array<std::int8_t, kMaxQueued> queuedCount {};
};
