#pragma once

#include "engine/stageorgan/StageDeferredQueues.h"
#include "engine/stageorgan/StageDividerVoice.h"
#include "engine/stageorgan/StageOrganEngineBase.h"
#include "engine/stageorgan/StageOrganPitch.h"

#include <array>
#include <cstdint>

// The "Vox" model: 96 tone generators (eight octaves of twelve) sounded by 20
// ranks per key, their levels set by seven drawbars and the ninth choosing the
// tone balance; generator level changes reach the sound through the deferred
// queues. Mono, at the engine rate, converted to the host rate.
// Thread contract: prepare with processing suspended (or before it is
// published); every other call on the audio thread, allocation-free.
class StageVoxEngine : public StageOrganEngineBase<StageVoxEngine, 1>
{
public:
    static constexpr std::int32_t kPitchCentre = tavrel::stageorgan::kPitchCentreDivider;
    static constexpr int kGenerators = 96, kRanks = 20, kMaxPending = 32;

    // The generator that rank `rank` of key `key` sounds (folded into 0..95).
    static int generatorOf(int key, int rank) noexcept;
    static int rankOffset(int rank) noexcept;

    void reset() noexcept;

    void applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept;
    void setPitchFactor(std::int32_t factor) noexcept { masters.setPitchFactor(factor); }
    void keyDown(int key) noexcept;
    void keyUp(int key) noexcept;
    void allKeysUp() noexcept;
    bool holdsKey() const noexcept { return keysDown > 0; }
    int heldKeyCount() const noexcept { return keysDown; }

    std::int32_t generatorLevel(int g) const noexcept { return level[(size_t) g]; }
    std::int32_t generatorTarget(int g) const noexcept { return computeLevel(g); }
    int generatorUse(int g) const noexcept { return use[(size_t) g]; }
    int queuedWrites() const noexcept { return queues.totalPending(); }
    std::int32_t vibratoDepth() const noexcept { return depthWord; }

    // One engine step: two samples per output channel (the converter of the
    // base calls it).
    void step(float (&out)[1][2]) noexcept;

private:
    std::int32_t computeLevel(int g) const noexcept;
    void changeKey(int key, bool down) noexcept;
    void distribute(int key, bool down) noexcept;

    tavrel::stageorgan::StageDeferredQueues queues;
    tavrel::stageorgan::StageDividerMasters masters;
    std::array<bool, 128> down {};
    std::array<std::int32_t, 128> keyLevel {};
    int keysDown = 0;
    std::array<std::array<std::uint8_t, kRanks>, kGenerators> rankUse {};
    std::array<int, kGenerators> use {};
    std::array<std::int64_t, kGenerators> summed {};
    std::array<std::int32_t, kGenerators> level {};
    struct Pending
    {
        int generator = 0;
        std::int32_t value = 0;
    };
    std::array<Pending, kMaxPending> pending {};
    int pendingCount = 0;
    std::array<std::int32_t, kRanks> rankLevel {};
    std::array<int, 9> drawbar {};
    float balanceFiltered = 1.0f, balanceDirect = 0.0f; // targets
    float mixFiltered = 1.0f, mixDirect = 0.0f;         // moving gains
    std::int32_t depthWord = 0;
    // Tone filter: a first-order low-pass, then two second-order sections.
    float onePole = 0.0f;
    std::array<float, 4> biquadState {};
};
