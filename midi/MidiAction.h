#pragma once

#include <cstdint>

// A mapped performance action packed in 64 bits: kind in the low half,
// argument in the high half. Kind 0 is "nothing".
struct MidiAction
{
    enum Kind : int
    {
        none = 0,
        padTone = 1,
        padStop = 2,
        scene = 3,
        panic = 4,
        nextScene = 5,
        previousScene = 6,
        padSynthProgram = 7,
        tapTempo = 8,
        sustain = 9,
        padSynthSwitch = 10,
        nordControl = 11,
        toggle = 12
    };

    std::uint64_t packed = 0xffffffff00000000ull; // kind 0, argument -1

    static MidiAction make(int kind, int argument) noexcept
    {
        MidiAction a;
        a.packed = (std::uint64_t) (std::uint32_t) kind | ((std::uint64_t) (std::uint32_t) argument << 32);
        return a;
    }
    static MidiAction nothing() noexcept { return make(0, -1); }

    int kind() const noexcept { return (int) (std::uint32_t) (packed & 0xffffffffu); }
    int argument() const noexcept { return (int) (std::uint32_t) (packed >> 32); }
    bool operator==(const MidiAction& o) const noexcept { return packed == o.packed; }
    bool operator!=(const MidiAction& o) const noexcept { return packed != o.packed; }
};

// Kind 1..12 with its argument in range (kinds without an argument need -1):
// 1: 0..11; 3: 0..9; 7: 0..15; 11: 1..3999 not a multiple of 1000;
// 12: 0..15, 100, 101 or 200..257; 2, 4, 5, 6, 8, 9, 10: exactly -1.
bool isValidMapAction(int kind, int argument) noexcept;

// Arguments of the toggle kind that a learn host accepts: 0..13, 100, 101, 200..257.
bool isValidToggleActionArgument(int argument) noexcept;
