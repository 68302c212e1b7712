#pragma once

#include <cstdint>

// Three signed morph amounts of one value, in the order of the morph sources:
// modulation wheel (CC1), aftertouch, control pedal (CC11). Panel steps.
struct NordMorphAmounts
{
    std::int32_t wheel = 0, aftertouch = 0, pedal = 0;

    std::int32_t& operator[](int i) noexcept { return i == 0 ? wheel : (i == 1 ? aftertouch : pedal); }
    std::int32_t operator[](int i) const noexcept { return i == 0 ? wheel : (i == 1 ? aftertouch : pedal); }
    bool isZero() const noexcept { return wheel == 0 && aftertouch == 0 && pedal == 0; }
    bool operator==(const NordMorphAmounts& o) const noexcept
    {
        return wheel == o.wheel && aftertouch == o.aftertouch && pedal == o.pedal;
    }
    bool operator!=(const NordMorphAmounts& o) const noexcept { return !(*this == o); }
};
