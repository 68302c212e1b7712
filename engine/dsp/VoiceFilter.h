#pragma once

#include "engine/dsp/HalfbandAllpassSection.h"

#include <array>
#include <cstdint>

// Per-voice multimode filter with drive: six types ("LP12", "LP24", "LP M",
// "LP+HP", "BP", "HP") plus a through type, optional 2x oversampling around the
// filter step, and a table waveshaper for drive.
//
// Threads: one voice's filter is used by one thread at a time (the thread that
// renders the voice); no locks, no atomics, no allocation. The tables it reads
// are constant program-wide data. Denormal handling is the caller's (the render
// passes hold a flush-to-zero guard).
//
// The fields are public: the voice's tone stage and the tests read them.
class VoiceFilter
{
public:
    // Filter types (index of the filter type parameter).
    enum Type : int32_t
    {
        lp12 = 0,
        lp24 = 1,
        ladder = 2,
        lpPlusHp = 3,
        bandPass = 4,
        highPass = 5,
        through = 6
    };

    struct LaneState
    {
        float bp1 = 0, xPrev1 = 0, lp1 = 0, bp2 = 0, xPrev2 = 0, lp2 = 0;
        float ladderInPrev = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, feedbackPrev = 0, dcPrev = 0;
    };

    struct HalfbandState
    {
        // Upsampler: chain A = up[0] (c0), up[1] (c2); chain B = up[2] (c1), up[3] (c3).
        std::array<HalfbandAllpassSection, 4> up{};
        // Downsampler, same layout.
        std::array<HalfbandAllpassSection, 4> down{};
    };

    double sampleRate = 48000.0;
    double workingRate = 96000.0;
    bool oversampled = false;
    bool oversampleLadder = true;
    bool oversampleAll = false;
    bool shaperOn = false;
    bool lanesLinked = true;
    int32_t type = -1;
    int32_t mode = 6;
    float g = 0.0f, k = 2.0f;
    float hpG = 0.0f, hpK = 2.0f;
    float inputGain = 1.0f;
    float highPassGain = 1.0f;
    float cachedResonancePos = -1.0f;
    float ladderA = 0.0f, ladderB = 0.0f, ladderC = 0.0f;
    float feedbackAmount = 0.0f;
    float ladderDriveComp = 1.0f;
    float ladderOutComp = 1.0f;
    float linearGain = 0.5f;
    float outputGain = 2.0f;
    float feedbackScale = 0.0f;
    float shaperScale = 256.0f;
    std::array<LaneState, 2> lanes{};
    std::array<HalfbandState, 2> halfband{};

    // Host rate change: resets the state and designs LP12 at 20 kHz, no
    // resonance, no drive. Rates not above 8000 Hz (or not a number) give 8000.
    void prepare(double hostRate) noexcept;

    // Every coefficient, gain and scale from type 0..6, cutoff (Hz), resonance
    // 0..1 and drive 0..3 (out-of-range values clamped; arguments must be
    // finite). A type change clears the state and re-decides oversampling.
    void design(int32_t newType, float cutoffHz, float resonance, int32_t drive) noexcept;

    // Zeroes both lanes and the halfband state; links the lanes. Coefficients stay.
    void clearState() noexcept;

    // Copies lane 0's state onto lane 1 and clears lanesLinked.
    void unlinkLanes() noexcept;

    // Filters one sample in place on lane 0.
    void processMono(float& sample) noexcept;

    // Filters a frame in place (lane 0 left, lane 1 right). When both
    // references name the same slot, the sample passes lane 0 then lane 1.
    void processStereo(float& left, float& right) noexcept;

    // Table waveshaper: linear interpolation at v * scale entries from the centre;
    // beyond the ends gives the end values. Never reads outside the table.
    static float shaperLookup(const float* table, float value, float scale) noexcept;
    // The feedback clipper's lookup (exact end values).
    static float feedbackClipLookup(float value, float scale) noexcept;

    // The halfband pair of one lane.
    void upsample2x(int lane, float x, float& first, float& second) noexcept;
    float downsample2x(int lane, float first, float second) noexcept;

private:
    float runLane(int lane, float x) noexcept;
    float typeStep(LaneState& s, float x, int32_t stepType) noexcept;
    float driveStage(float y) const noexcept;
};
