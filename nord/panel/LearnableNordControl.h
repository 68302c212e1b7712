#pragma once

#include <cstdint>

// Which stage-keyboard panel commands a MIDI control may be bound to. A command
// is role × 1000 + parameter number (1..3999); the parameter number names a
// control through the pair table, and the role must suit that control:
//   role 0 (1..999):      a pressed control, neither a step dial nor continuous;
//   role 1 (1000..1999):  the button form of a control with a label;
//   role 2, 3 (2000..):   a step dial, one step down or up.
// Learn, the map readers and the action checks all ask this one test, so a
// command refused by one is refused by all.
//
// Thread contract: the answers are built once from the constant tables on the
// first call (thread-safe static initialisation); afterwards any thread,
// including the MIDI thread, asks without a lock or an allocation.
namespace faithful
{
struct NordControlCommand
{
    std::int32_t parameterNumber = 0;
    std::int32_t controlId = 0;
    int section = 0; // 1..4: role + 1
};

bool isLearnableNordControl(int argument, NordControlCommand* out = nullptr) noexcept;

// Builds the answers now (called at start-up so the MIDI thread never builds them).
void prepareLearnableNordControls() noexcept;
} // namespace faithful
