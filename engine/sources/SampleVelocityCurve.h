#pragma once

#include "engine/voice/Zone.h"

#include <array>

// The velocity gain table of a sample set: when the set has velocity layers, the
// recorded layers already differ by their measured level, and the table supplies the
// rest of a 38 dB range (never less than 8 dB) between the softest and the loudest
// velocity. Without layers, the default square-law table.
// Thread: message thread (a loader builds it before the audio thread sees the set).
struct SampleVelocityCurve
{
    static void defaultTable(std::array<float, 128>& table) noexcept;
    static void compute(const tavrel::voice::ZoneList& zones, std::array<float, 128>& table);
};
