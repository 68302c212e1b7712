#pragma once

#include "engine/stageorgan/StageOrganEngineBase.h"
#include "engine/stageorgan/StageOrganPitch.h"

#include <array>
#include <cstdint>

// The tonewheel model ("B3", and "B3 Bass" from the first two drawbars): 104
// wheels from 12 master phases, four manuals of busbar sums (upper, percussion,
// bass A, bass B), single-trigger percussion, contact clicks, a scanner
// vibrato/chorus and a soft-clipping pre-amplifier, computed at the engine rate
// (two samples per step) and converted to the host rate.
// Thread contract: prepare with processing suspended (or before it is
// published); every other call on the audio thread, allocation-free.
class StageB3Engine : public StageOrganEngineBase<StageB3Engine, 1>
{
public:
    static constexpr std::int32_t kPitchCentre = tavrel::stageorgan::kPitchCentreWheel;
    static constexpr int kWheels = 104;

    void reset() noexcept;

    void applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept;
    void setPitchFactor(std::int32_t factor) noexcept
    {
        pitchFactor = factor;
        incrementsDirty = true;
    }
    void keyDown(int key) noexcept;
    void keyUp(int key) noexcept;
    void allKeysUp() noexcept;
    bool holdsKey() const noexcept;

    // For tests and the panel: settings as last applied.
    bool bassMode() const noexcept { return bass; }
    bool percussionOn() const noexcept { return percOn; }
    int keysDown(int manual) const noexcept { return manuals[(size_t) manual].count; }
    int wheelUse(int wheel) const noexcept { return wheelUseCount[(size_t) wheel]; }
    float percussionEnvelope() const noexcept { return percEnv; }

    // One engine step: two samples per output channel (the converter of the
    // base calls it).
    void step(float (&out)[1][2]) noexcept;

private:
    struct Manual
    {
        int type = 0, drawbarCount = 9;
        std::array<int, 9> levels {};
        std::array<bool, 128> down {};
        int count = 0;
        std::array<std::int32_t, kWheels> direct {};
    };
    struct Click
    {
        std::int64_t start = 0;
        int manual = -1, key = -1, contact = -1;
        float amount = 0.0f, env = 0.0f, decay = 0.0f;
        int wheel = 0;
        bool active = false;
    };

    void pressKey(int manual, int key, int delay) noexcept;
    void releaseKey(int manual, int key) noexcept;
    void rebuild(int manual) noexcept;
    void scheduleClick(int manual, int key, int contact, int wheel, float amount, int delay, bool release) noexcept;
    float engineSample(const std::array<float, kWheels>& wheel) noexcept;

    std::array<Manual, 4> manuals {};
    std::array<std::uint32_t, 12> masterPhase {}, masterInc {};
    std::array<int, kWheels> wheelUseCount {};
    std::array<float, kWheels> upperGain {}, percGain {}, bassAGain {}, bassBGain {};
    std::array<Click, 20> clicks {};
    std::int64_t eventClock = 100000;
    int stepCounter = 0, contactOrder = 0, pressVariant = 0, releaseVariant = 0;
    std::int32_t pitchFactor = kPitchCentre;
    bool incrementsDirty = true;
    bool bass = false, percOn = false, percThird = false, percFast = false, percSoft = false;
    bool firstApply = true;
    float percEnv = 0.0f, percDecay = 0.99999f, percOffset = -2.2888e-05f, percLevel = 0.34804f, upperLevel = 1.0f;
    // Scanner vibrato/chorus.
    int scannerDepth = 3;
    bool chorus = true, vibratoOn = false;
    float scanLevel = 0.0f, dryLevel = 1.0f;
    std::array<float, 64> scanLine {};
    int scanWrite = 0;
    std::uint32_t scanPhase = 0;
    // Output stage.
    float lowpass = 0.0f, preamp = 0.0f;
    std::uint32_t noise = 22222u;
    std::array<int, 9> applied {};
};
