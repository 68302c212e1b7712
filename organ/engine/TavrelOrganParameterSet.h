#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tavreldaw::organ
{
// One row of the organ's constant parameter table.
struct OrganParameterDescriptor
{
    enum Kind : std::uint8_t
    {
        continuous = 0,
        toggle = 1,
        choice = 2
    };

    std::uint16_t index;
    const char* id;
    const char* label;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    float step; // only rounds switch and choice kinds
    float glideMs;
    Kind kind;
};

inline constexpr std::uint16_t kNumOrganParameters = 66;

// Free functions on the descriptor table (no set needed).
// Thread contract: pure; any thread.
const OrganParameterDescriptor& descriptor(std::uint16_t index) noexcept; // index >= 66 gives row 0
float clamp(std::uint16_t index, float value) noexcept;
float normalize(std::uint16_t index, float value) noexcept;
float denormalize(std::uint16_t index, float x) noexcept;

// The 66 float parameters of an organ, each clamped against the table on
// every write, and one change counter that tells readers something changed.
// Thread contract: set, setNormalized, get and getChangeCounter from any
// thread at any time, lock-free (one exchange and at most one increment per
// write). resetToDefaults and snapshot are not atomic as a whole: readers
// take the counter before their snapshot, so a write that lands during it is
// seen again at the next block.
class TavrelOrganParameterSet
{
public:
    TavrelOrganParameterSet() noexcept;

    void resetToDefaults() noexcept;
    void set(std::uint16_t index, float value) noexcept;
    float setNormalized(std::uint16_t index, float x) noexcept;
    float get(std::uint16_t index) const noexcept;
    float getNormalized(std::uint16_t index) const noexcept;
    void snapshot(std::array<float, kNumOrganParameters>& out) const noexcept;
    std::uint32_t getChangeCounter() const noexcept { return changeCounter.value.load(); }

private:
    void store(std::uint16_t index, float v) noexcept;

    struct alignas(64) Slot
    {
        std::atomic<float> value { 0.0f };
    };
    struct alignas(64) Counter
    {
        std::atomic<std::uint32_t> value { 1 };
    };
    std::array<Slot, kNumOrganParameters> slots;
    Counter changeCounter;
};
} // namespace tavreldaw::organ
