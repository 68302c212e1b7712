#pragma once

#include "engine/stageorgan/StageOrganEngineBase.h"
#include "engine/stageorgan/StageOrganPitch.h"

#include <array>
#include <cstdint>

// The pipe models ("Pipe 1", "Pipe 2"): 92 pipes of two oscillators each whose
// levels follow the keys held and the nine drawbars used as stops, mixed to
// stereo by four gains chosen by the vibrato and rotary switches, computed at
// the engine rate and converted to the host rate in stereo.
// Thread contract: prepare with processing suspended (or before it is
// published); every other call on the audio thread, allocation-free.
class StagePipeEngine : public StageOrganEngineBase<StagePipeEngine, 2>
{
public:
    static constexpr std::int32_t kPitchCentre = tavrel::stageorgan::kPitchCentreWheel;
    static constexpr int kPipes = 92;

    // The targets of the four output gains for a vibrato and rotary switch:
    // left from first oscillators, right from second, left from second, right
    // from first.
    static std::array<float, 4> mixRow(bool vibrato, bool rotary) noexcept;
    // The pipe that key `key` sounds on stop `stop` (always 0..91).
    static int pipeOf(int key, int stop) noexcept;

    void reset() noexcept;

    void applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept;
    // The render loop's rotary switch (rotary amount above 0.001).
    void setRotary(bool on) noexcept;
    bool rotary() const noexcept { return rotaryOn; }
    void setPitchFactor(std::int32_t factor) noexcept
    {
        pitchFactor = factor;
        incrementsDirty = true;
    }
    void keyDown(int key) noexcept;
    void keyUp(int key) noexcept;
    void allKeysUp() noexcept;
    bool holdsKey() const noexcept { return keysDown > 0; }

    const std::array<float, 4>& mixTargets() const noexcept { return gainTarget; }
    bool pipe2() const noexcept { return isPipe2; }
    float pipeTarget(int pipe) const noexcept { return target[(size_t) pipe]; }
    float pipeLevel(int pipe) const noexcept { return level[(size_t) pipe]; }

    // One engine step: two samples per output channel (the converter of the
    // base calls it).
    void step(float (&out)[2][2]) noexcept;

private:
    void loadIncrements() noexcept;
    void retarget(float rate) noexcept;

    std::array<std::uint32_t, 2 * kPipes> baseInc {}, doubledInc {}, phase {}, phaseOffset {};
    std::array<float, kPipes> target {}, level {}, rate {}, complement {};
    std::array<int, 9> stopLevel {};
    std::array<bool, 128> down {};
    int keysDown = 0;
    std::array<std::int32_t, kPipes> amount {};
    bool isPipe2 = false, vibratoOn = false, rotaryOn = false, incrementsDirty = true;
    int column = 0;
    std::int32_t pitchFactor = kPitchCentre;
    std::array<float, 4> gainTarget {}, gain {};
    float gainCoeff = 0.01f, gainKeep = 0.99f;
    float masterTarget = 0.9999999f, master = 0.0f, masterKeep = 0.99f;
};
