#pragma once

#include "engine/ChannelCount.h"
#include "engine/ControllerDisplayState.h"
#include "engine/MidiSafetyFilter.h"
#include "engine/StuckNoteReconciler.h"
#include "engine/VelocityCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class PianoVisualState;
class NordSession;

// Appends, for each MIDI channel 1..16 in turn, CC64 0, CC121 0, pitch wheel 8192,
// CC123 and CC120 at `samplePosition` (80 messages).
void appendMidiResetMessages(juce::MidiBuffer& buffer, int samplePosition);

// Bit n set when `buffer` holds a three-byte control change 120, 121 or 123 on
// MIDI channel n + 1.
std::uint16_t channelsWithResetControllers(const juce::MidiBuffer& buffer) noexcept;

// The engine's MIDI pre-pass: turns the host's and the user interface's MIDI into
// the working MIDI of one block (visual state, controller capture, reconciliation,
// velocity curve, pedal inversion, reset requests, safety filter).
// Thread contract: prepare on the message thread (allocates); pushUserInterfaceMidi
// on the message thread (single producer); everything else on the audio thread,
// lock-free and allocation-free once prepared.
class MidiPrePass
{
public:
    static constexpr int kQueueEntries = 256;
    static constexpr int kReservedBytes = 262144;

    MidiPrePass(StuckNoteReconciler& reconciler, MidiSafetyFilter& safetyFilter);

    void prepare();

    // Queues a panel message of 1..3 bytes; false when it is longer, empty or the
    // queue is full.
    bool pushUserInterfaceMidi(const std::uint8_t* data, int numBytes) noexcept;

    struct BlockInputs
    {
        bool globalSustain = false;
        bool pedalInverted = false;
        int velocityMode = 2;                      // 0..4 velcurve, 5 drawn curve
        const DrawnVelocityCurve* drawnCurve = nullptr;
        bool insidePluginHost = false;
        bool sustainHeld = false;                  // the engine's sustain mirror
        std::uint32_t nowMs = 0;
        PianoVisualState* visual = nullptr;
        ControllerDisplayState* display = nullptr;
        // The stage-keyboard session keeps the keyboard's performance controls
        // (wheel, expression pedal, bend, sustain) as morph sources.
        NordSession* session = nullptr;
    };

    // Steps up to pedal inversion: copies the host MIDI into the working buffer,
    // updates the visual state and display, drains the queue, captures CC7/CC11,
    // reconciles (when the host had no notes and the queue was empty), feeds the
    // velocity monitor, applies the velocity curve and the pedal inversion.
    void gather(const juce::MidiBuffer& host, bool hostHadNotes, const BlockInputs& in) noexcept;

    // The all-channels reset burst, ahead of the block's own messages: resets the safety
    // filter, puts the reset messages and one CC11 per channel with a captured expression.
    void appendAllChannelsReset() noexcept;

    // Runs the safety filter over the working buffer.
    void runSafetyFilter(bool globalSustain, int sustainMirror) noexcept;

    juce::MidiBuffer& working() noexcept { return workingMidi; }
    const juce::MidiBuffer& working() const noexcept { return workingMidi; }

    // Captured CC7 / CC11 per MIDI channel 1..16 (index 0..15) as value + 1, entry
    // 16 the most recent of any channel; 0 = none.
    std::array<std::atomic<std::int32_t>, 17> capturedVolume {};
    std::array<std::atomic<std::int32_t>, 17> capturedExpression {};

    // Velocity monitor: upper 24 bits a counter, lower 8 bits the last velocity.
    std::atomic<bool> velocityMonitorEnabled { false };
    std::atomic<std::uint32_t> velocityMonitorWord { 0 };
    void setVelocityMonitorEnabled(bool on) noexcept { velocityMonitorEnabled.store(on); }
    std::uint32_t getVelocityMonitorWord() const noexcept { return velocityMonitorWord.load(); }

    // Pedal memory (audio thread).
    bool lastPedalInverted = false;
    std::int8_t lastPedalValue = -1;
    int lastPedalChannel = 0;

    // Reset requests: one for all channels, one per channel (0..13; others are
    // ignored). Any thread; the next block carries them out.
    std::atomic<bool> allChannelsReset { false };
    std::array<std::atomic<bool>, tavrel::engine::kNumChannels> channelReset {};
    void requestAllChannelsReset() noexcept { allChannelsReset.store(true); }
    void requestChannelReset(int channel) noexcept
    {
        if (channel >= 0 && channel < tavrel::engine::kNumChannels)
            channelReset[(size_t) channel].store(true);
    }

    bool queueWasEmptyThisBlock() const noexcept { return queueEmpty; }

private:
    void applyVelocityCurve(int mode, const DrawnVelocityCurve* curve) noexcept;
    void applyPedalInversion(const BlockInputs& in) noexcept;

    StuckNoteReconciler& reconciler;
    MidiSafetyFilter& safety;
    juce::MidiBuffer workingMidi, scratchMidi;
    juce::AbstractFifo queueFifo { kQueueEntries };
    std::array<std::array<std::uint8_t, 4>, kQueueEntries> queue {};
    bool queueEmpty = true;
};
