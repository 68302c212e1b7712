#pragma once

#include <array>
#include <cstdint>

class PianoVisualState;

namespace tavrelstudio
{
// How far each of the 88 keys is down, moved toward its target each rendered
// frame: down at 45 per second, up at 20 per second (exponential approach). A
// fresh strike (a changed note-on count) keeps the key down for at least
// 0.055 s, so a tap between two frames still shows.
// Thread: the OpenGL render thread only (reads PianoVisualState lock-free).
struct KeyAnimation
{
    static constexpr int keys = 88;
    static constexpr int firstNote = 21;
    static constexpr float strikeSeconds = 0.055f;
    static constexpr float downRate = 45.0f;
    static constexpr float upRate = 20.0f;

    std::array<float, keys> keyPress {};
    std::array<float, keys> strikeHold {};
    std::array<uint32_t, keys> seenNoteOnCount {};

    // Entering keyboard mode: keys as held now, no strikes replayed.
    void enter(const PianoVisualState& piano) noexcept;
    // One step of dt seconds (clamped to 0.001..0.1); returns true while
    // something still moves (a strike held or a key away from its target).
    bool step(const PianoVisualState& piano, double dtSeconds) noexcept;
};
} // namespace tavrelstudio
