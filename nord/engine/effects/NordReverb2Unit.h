#pragma once

#include "nord/engine/effects/NordFractionalDelay.h"
#include "nord/engine/effects/detail/NordReverb2Table.h"

#include <cstddef>
#include <cstdint>

// The reverb of types 2..11: five sizes (BOOTH, ROOM, STAGE, HALL,
// CATHEDRAL), three tones and two forms, one voicing row each. It runs at
// 86804.6875 Hz inside the internal-rate wrapper and halves that again: a
// sixth-order low-pass decimates the send by two, the network runs on two
// samples at a time once every four inner samples, and the same filter
// interpolates its answer. The network is two cross-coupled, slowly modulated
// allpass-and-delay loops sharing one long memory of 16-bit compact samples
// (left and right lanes of each frame) and a short float line for the
// diffusers. After 1024 silent network runs with every state exactly zero the
// unit goes idle and costs nothing until the send is non-zero again.
// Input is the reverb send, output the wet signal only.
// Thread contract: prepare on the preparing thread; everything else on the
// audio thread of the chain. Nothing allocates: the memories are part of the object.
struct NordReverb2Unit
{
    static constexpr int kMemoryLength = 20480;
    static constexpr int kLineLength = 3140 + 2;
    static constexpr int kIdleRuns = 1024;

    NordFractionalDelay converter;
    std::uint16_t memory[kMemoryLength][2] {};
    float line[kLineLength] {};
    int memoryPosition = kMemoryLength / 2, linePosition = kLineLength / 2;

    // The resampler: three low-pass sections on four lanes (send left, send
    // right, wet left, wet right), two states each.
    float filter[3][4][2] {};
    int cycle = 0;
    float inputPairs[2][2] {};
    float outputPairs[2][2] {};

    int size = -1, variation = -1, form = -1;
    NordReverb2Row row {};
    // The row's diffuser and loop allpass regions in the float line:
    // [channel][stage] write and read ages and gain (stage 4: loop allpass).
    int regionStart[2][5] {}, regionEnd[2][5] {};
    float regionGain[2][5] {};
    int leftTaps[16] {}, rightTaps[16] {};

    // Network state per channel.
    float smoothed[2] {}, damped[2] {};
    std::uint32_t phase = 0;

    bool idle = true;
    int silentRuns = 0;

    // Every channel's chain has one, made together: they share large pages.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p, std::size_t bytes) noexcept;

    // Host rate; the core runs at 86804.6875 Hz.
    void prepare(double hostRate) noexcept;
    // Size 0..4, tone 0..2, form 0/1 (clamped). Nothing happens when all three
    // are unchanged; otherwise the row's values are taken and the positions
    // start again, and the memory keeps its contents (no click).
    void setType(int newSize, int newVariation, int newForm) noexcept;
    void reset() noexcept;
    // One host frame of send in, one host frame of wet signal out, in place.
    void process(float& left, float& right) noexcept;
    // One inner frame in, one out.
    void processInner(float& left, float& right) noexcept;
    // One network run: two (left, right) pairs in, two out.
    void runNetwork(const float in[2][2], float out[2][2]) noexcept;

private:
    bool allStatesZero() noexcept;
};
