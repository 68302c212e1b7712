#pragma once

#include "engine/ChannelCount.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the stage-keyboard session hands the render loop: whether it is active
// (gains-valid) with the channels bound to it, which of them have their
// section switched on, and the clock the synth layers of the session follow.
// Word-sized values written one at a time: a block may see a mix of old and
// new values, never a torn one.
// Thread contract: written on the message thread (the engine's session
// methods), read on the audio thread and the layer workers.
struct NordSessionValues
{
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    std::atomic<bool> gainsValid { false };
    std::atomic<std::uint32_t> gainMask { 0 };
    std::array<std::atomic<bool>, kChannels> sectionEnabled {};
    // The session's main channel (its carrier) and each channel's session
    // gain: the carrier's volume as it was when the session started for the
    // carrier, 1.0 for every other channel and without a session.
    std::atomic<int> gainChannel { 0 };
    std::array<std::atomic<float>, kChannels> sessionGain {};
    // Beats per minute (read clamped to 30..300), clock mode (0 phase only,
    // 1 restart on the first key unless near the last key-up phase, 2 always
    // restart) and the channels whose synth layer follows the clock.
    std::atomic<int> tempo { 120 };
    std::atomic<int> clockMode { 0 };
    std::atomic<std::uint32_t> tempoSyncMask { 0 };
    // The program's rotary speaker for layers whose amp is the rotary type:
    // speed (bits 0-7: 0 stop, 64 slow, 127 fast), drive (8-15), stop mode
    // (16-19) and the close microphone (bit 20); slow with no drive until a
    // program sets it. And whether the channels' level ramp and rotary run
    // before their reverb (the program's third panel-effect switch).
    std::atomic<std::uint32_t> rotaryWord { 64 };
    std::atomic<bool> rotaryEffects { false };
    // The panel's section solo (bit per channel): while not empty only the
    // session channels in it sound. The panel writes it; a session that
    // starts or is restored clears it.
    std::atomic<std::uint32_t> sectionSoloMask { 0 };
    // Each organ layer's PRESET switch as the panel set it: on, the
    // drawbars show the layer's preset rather than live drawbar edits.
    std::array<std::atomic<bool>, 2> organPreset {};

    NordSessionValues()
    {
        for (auto& e : sectionEnabled)
            e.store(true, std::memory_order_relaxed);
        for (auto& g : sessionGain)
            g.store(1.0f, std::memory_order_relaxed);
        for (auto& f : organPreset)
            f.store(false, std::memory_order_relaxed);
    }
    bool isActive() const noexcept { return gainsValid.load(std::memory_order_relaxed); }
    // The session's channels while it is active, else none.
    std::uint32_t activeMask() const noexcept { return isActive() ? gainMask.load(std::memory_order_relaxed) : 0u; }
};
