#pragma once

#include <cstdint>

namespace tavrelsf2
{
// Per-MIDI-channel controls of a synthesizer. Bit 14 of dataEntry is the
// sustain pedal. Thread: the synthesizer's thread.
struct SoundFontChannel
{
    uint16_t presetIndex = 0;
    uint16_t bank = 0;
    uint16_t pitchWheel = 8192;
    uint16_t midiPan = 8192;
    uint16_t midiVolume = 16383;
    uint16_t midiExpression = 16383;
    int16_t midiRpn = -1;
    uint16_t dataEntry = 0;
    float panOffset = 0;
    float gainDb = 0;
    float pitchRange = 2;
    float tuning = 0;
    // A wheel move not yet given to the playing voices (they take it before
    // they next render: of a burst of bends between two renders only the last
    // one moves them).
    bool pitchMovePending = false;

    static constexpr uint16_t pedalBit = 0x4000;
    bool pedalDown() const noexcept { return (dataEntry & pedalBit) != 0; }
    float pitchShift() const noexcept
    {
        return pitchWheel == 8192 ? tuning
                                  : static_cast<float>(pitchWheel) / 16383.0f * pitchRange * 2.0f - pitchRange + tuning;
    }
};
} // namespace tavrelsf2
