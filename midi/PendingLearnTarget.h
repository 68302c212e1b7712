#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The parameter that learn waits to bind to the next control moved. Slot -2
// is none; -1 the master, -3 the continuous pad, -4 the pad synth, 0..3 a
// graph slot (with insert 0..57 for one of the instrument engine's insert
// plug-ins). The engine generation is the engine-binding generation at
// selection, so a target whose plug-in was replaced since is refused.
// Thread: guarded by the map lock wherever it is shared.
struct PendingLearnTarget
{
    int slot = -2;
    int parameterIndex = -1;
    int insert = -1;
    std::uint64_t engineGeneration = 0;
    bool identityUnique = false;
    juce::String displayName, parameterId, nodeId;

    bool isSet() const noexcept { return slot != -2; }
    void clear() { *this = PendingLearnTarget {}; }
};
