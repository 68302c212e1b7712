#pragma once

#include <cstdint>
#include <utility>

// The keyboard's split points and zones: up to three points, each on or off,
// at one of eleven positions with a crossfade of 0, 6 or 12 semitones; a layer
// picks one of eleven zone choices saying in which of the (up to four) zones
// it plays. A layer keeps its split settings packed in one 32-bit word.
// Thread contract: pure functions, any thread.
struct NordSplitSettings
{
    uint8_t enabled = 0;
    uint8_t point1On = 0, point2On = 0, point3On = 0;
    int32_t point1 = 2, point2 = 4, point3 = 6;
    int32_t fade1 = 0, fade2 = 0, fade3 = 0;
};

// A layer's packed word before any split is set: split off, points at 2, 4, 6,
// no fades, zone choice 5 (the whole keyboard).
constexpr uint32_t kNordDefaultSplitWord = 0x01406420u;

int splitPointToNote(int32_t position) noexcept;
int splitFadeToSemitones(int32_t fadeCode) noexcept;
int lookupSplitTable(int32_t row, int32_t zoneChoice) noexcept;
uint32_t packSplitWord(const NordSplitSettings& settings, int32_t zoneChoice) noexcept;
// The settings and zone choice (0..15, the lookups clamp it) of a packed word.
NordSplitSettings unpackSplitWord(uint32_t word, int32_t& zoneChoice) noexcept;
// Inclusive key range (low, high); (0, -1) when the layer plays nowhere.
std::pair<int, int> computeSplitRange(const NordSplitSettings& settings, int32_t zoneChoice) noexcept;
// Amplitude 0..1 of a layer at a key, with equal-power crossfades at the points.
float splitZoneGain(const NordSplitSettings& settings, int32_t zoneChoice, int32_t key) noexcept;
