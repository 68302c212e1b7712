#pragma once

#include <array>
#include <cstdint>

// The renderer's memory of one channel between blocks: the word's change count
// it last applied, the release tail, the pitch bend received and applied, the
// sustain pedal and the keys it holds back.
// Thread contract: audio thread, or with processing suspended (prepare).
struct StageOrganChannelState
{
    static constexpr std::int32_t kBendUnapplied = INT32_MIN; // 0x80000000: apply again

    std::int32_t lastChangeCount = -1; // -1: the word is applied again
    int tail = 0;                      // host samples left of the release tail
    int lastBend = 0;                  // -8192..8191
    std::int32_t appliedBend = 0;
    bool pedalDown = false;
    std::array<bool, 128> sustained {};

    void reset() noexcept
    {
        lastChangeCount = -1;
        tail = 0;
        lastBend = 0;
        appliedBend = 0;
        pedalDown = false;
        sustained.fill(false);
    }
};
