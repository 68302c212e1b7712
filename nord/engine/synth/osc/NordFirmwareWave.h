#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One single-cycle wave of the stage keyboard's operating-system wave set, as
// the firmware wave reader stores it: 128 band-limited versions (slot 0 has the
// fewest partials, each further slot serves notes an eighth of an octave
// lower) laid out in one block of 16-bit samples.
struct NordFirmwareWave
{
    struct Slot
    {
        uint32_t start = 0;  // samples from the beginning of `samples`
        uint32_t length = 0; // samples of one cycle
    };

    std::string name; // the key the synth looks the wave up by (exact match)
    int32_t octaveShift = 0;
    std::array<Slot, 128> slots {};
    std::vector<int16_t> samples;
};

namespace NordSynth
{
// The eight-tap kernel reads up to seven samples past a slot's cycle.
inline constexpr uint32_t kWaveSlotGuard = 7;

// The samples of slot `slot` of `wave` when the slot is playable: a cycle of
// at least one sample whose start + length + 7 lies inside the data. Null
// otherwise (a damaged or hostile list must not make the audio thread read
// past the data). Thread contract: any thread; reads only.
const int16_t* validWaveSlot(const NordFirmwareWave& wave, int slot, uint32_t& length) noexcept;

// Publishes a new process-wide firmware wave list. The list is kept alive for
// the rest of the process (the audio thread reads it without a lock) and a
// later list replaces it for new lookups only. Thread contract: any thread
// but the audio thread (it allocates); publications are serialised.
void publishFirmwareWaves(std::vector<NordFirmwareWave> waves);

// The list last published, or null before the first. Thread contract: any
// thread; lock-free.
const std::vector<NordFirmwareWave>* firmwareWaves() noexcept;
} // namespace NordSynth
