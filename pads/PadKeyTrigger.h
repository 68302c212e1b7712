#pragma once

#include <cstdint>

// Per-key trigger settings of the continuous pad (one per key, C first). The
// pad keeps, saves and restores them; the pad panel and the MIDI map give them
// their meaning. Plain value type, message thread.
struct PadKeyTrigger
{
    std::int32_t octave = 3;        // "oitava", -2..8
    std::int32_t note = -1;         // "nota", 0..127, -1 = none
    std::int32_t computerKey = 0;   // "teclaPc", key code, 0 = none
    std::int32_t velocityMode = 0;  // "modoVel", 0..2
    std::int32_t fixedVelocity = 100; // "velFixa", 1..127
    std::int32_t triggerMode = 0;   // "disparo", 0..2
    std::int32_t panelWord = 0;     // kept by the pad panel at run time, never saved

    bool isDefault() const noexcept
    {
        const PadKeyTrigger d;
        return octave == d.octave && note == d.note && computerKey == d.computerKey && velocityMode == d.velocityMode
               && fixedVelocity == d.fixedVelocity && triggerMode == d.triggerMode && panelWord == d.panelWord;
    }
};
