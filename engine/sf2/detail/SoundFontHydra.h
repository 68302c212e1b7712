#pragma once

#include <cstdint>
#include <vector>

namespace tavrelsf2::detail
{
// The nine "pdta" tables of a bank as read from the file (only the fields the
// builder uses are kept; modulators are kept whole but never applied).
struct HydraPresetHeader
{
    char name[20];
    uint16_t preset, bank, bagIndex;
};
struct HydraBag
{
    uint16_t genIndex, modIndex;
};
struct HydraModulator
{
    uint16_t src, dest, amount, amountSrc, transform;
};
struct HydraGenerator
{
    uint16_t op, amount;
};
struct HydraInstrument
{
    char name[20];
    uint16_t bagIndex;
};
struct HydraSampleHeader
{
    char name[20];
    uint32_t start, end, loopStart, loopEnd, sampleRate;
    uint8_t originalPitch;
    int8_t pitchCorrection;
    uint16_t link, type;
};

struct Hydra
{
    std::vector<HydraPresetHeader> phdr;
    std::vector<HydraBag> pbag;
    std::vector<HydraModulator> pmod;
    std::vector<HydraGenerator> pgen;
    std::vector<HydraInstrument> inst;
    std::vector<HydraBag> ibag;
    std::vector<HydraModulator> imod;
    std::vector<HydraGenerator> igen;
    std::vector<HydraSampleHeader> shdr;
    bool found[9] = {};

    bool allTablesFound() const noexcept
    {
        for (bool b : found)
            if (!b)
                return false;
        return true;
    }
};
} // namespace tavrelsf2::detail
