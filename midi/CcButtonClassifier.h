#pragma once

#include <cstdint>

// Tells what a controller used as a button did: nothing, a trigger, on or off.
// Learns the control's value range as it goes (lowest, highest, up to eight
// distinct values) so that buttons sending 0/127, 1/0 or a single level all
// work, and debounces events closer than 60 ms.
// Thread: owned by one CC action entry; used under the map lock.
class CcButtonClassifier
{
public:
    enum Event : int
    {
        noEvent = 0,
        trigger = 1,
        on = 2,
        off = 3
    };

    // latching 0: each press triggers once; 1: on/off follow the level.
    int classify(int latching, int value, std::uint32_t nowMs) noexcept;

    // Swallows the first message when it arrives within 2500 ms of referenceMs
    // (armed for routes restored from the map file).
    void armSuppressFirst(std::uint32_t referenceMs) noexcept
    {
        suppressFirst = true;
        suppressReference = referenceMs;
    }

    int lowest = -1;
    int highest = -1;
    int lastOn = -1;
    bool initialised = false;
    bool hasEmitted = false;
    std::uint32_t lastEmitMs = 0;
    bool suppressFirst = false;
    std::uint32_t suppressReference = 0;
    int distinct[8] {};
    int distinctCount = 0;

    static constexpr std::uint32_t debounceMs = 60;
    static constexpr std::uint32_t suppressWindowMs = 2500;
};
