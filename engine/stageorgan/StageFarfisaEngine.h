#pragma once

#include "engine/stageorgan/StageDeferredQueues.h"
#include "engine/stageorgan/StageDividerVoice.h"
#include "engine/stageorgan/StageOrganEngineBase.h"
#include "engine/stageorgan/StageOrganPitch.h"

#include <array>
#include <cstdint>

// The "Farfisa" model: a divider organ whose nine drawbars are on/off tabs (on
// from position 4), voiced by tab combinations (filters and mixer gains per
// combination, not one gain per tab), with a vibrato of its own and key
// changes reaching the tone generator through the deferred queues. Mono, at
// the engine rate, converted to the host rate.
// Thread contract: prepare with processing suspended (or before it is
// published); every other call on the audio thread, allocation-free.
class StageFarfisaEngine : public StageOrganEngineBase<StageFarfisaEngine, 1>
{
public:
    static constexpr std::int32_t kPitchCentre = tavrel::stageorgan::kPitchCentreDivider;
    static constexpr int kTabs = 9, kGroups = 4;

    // Bit n-1 set when drawbar n is at 4 or more.
    static int tabMaskOf(const std::array<int, 9>& drawbars) noexcept;

    void reset() noexcept;

    void applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept;
    void setPitchFactor(std::int32_t factor) noexcept { masters.setPitchFactor(factor); }
    void keyDown(int key) noexcept;
    void keyUp(int key) noexcept;
    void allKeysUp() noexcept;
    bool holdsKey() const noexcept { return keysDown > 0; }
    int heldKeyCount() const noexcept { return keysDown; }

    int tabMask() const noexcept { return tabs; }
    std::uint32_t vibratoRate() const noexcept { return rateWord; }
    std::int32_t vibratoDepth() const noexcept { return depthWord; }
    std::int32_t soundingLevel(int key) const noexcept { return voiceLevel[(size_t) key]; }

    // One engine step: two samples per output channel (the converter of the
    // base calls it).
    void step(float (&out)[1][2]) noexcept;

private:
    void reassign(int key) noexcept;

    tavrel::stageorgan::StageDeferredQueues queues;
    tavrel::stageorgan::StageDividerMasters masters;
    std::array<bool, 128> down {};
    std::array<std::int32_t, 128> keyLevel {};   // the key's level word
    std::array<std::int32_t, 128> voiceLevel {}; // what the tone generator plays (through the queues)
    int keysDown = 0;
    int tabs = 0;
    std::uint32_t rateWord = 989440;
    std::int32_t depthWord = 0;
    // Voicing per tab group (16', 8', 4' and mutation): filter coefficient and
    // gain per tab, stored from the combination table and smoothed per step.
    std::array<float, kGroups> filterTarget {}, filterCoeff {}, filterState {};
    std::array<float, kTabs> tabGain {};
    float outputLevel = 0.0f;
};
