#pragma once

#include <array>
#include <cstdint>

// One drive setting of the voice filter: shaper or linear gain, the gain into
// it and the gain after it. Constant data.
struct DriveSetting
{
    uint8_t shaperOn;
    float driveGain;
    float outputFactor;
};

// State-variable types and through (row 0 is clean: 0.5 x 2.0 = unity).
inline constexpr std::array<DriveSetting, 4> normalDriveSet{ {
    { 0, 0.5f, 2.0f }, { 1, 0.85f, 1.0f }, { 1, 1.8f, 0.6f }, { 1, 3.0f, 0.4f } } };

// Ladder: always through its output shaper.
inline constexpr std::array<DriveSetting, 4> ladderDriveSet{ {
    { 1, 0.9f, 0.46f }, { 1, 1.5f, 0.28f }, { 1, 2.5f, 0.2f }, { 1, 4.0f, 0.16f } } };
