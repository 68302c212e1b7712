#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds small SoundFont 2 files in memory from the documented RIFF layout:
// RIFF "sfbk" { LIST "INFO" { ifil }, LIST "sdta" { smpl [sm24] }, LIST "pdta"
// { phdr pbag pmod pgen inst ibag imod igen shdr } }, each table closed by its
// terminal record.
namespace sf2test
{
struct Gen
{
    uint16_t op;
    uint16_t amount;
};
inline Gen range(uint16_t op, int lo, int hi) { return { op, static_cast<uint16_t>(lo | (hi << 8)) }; }
inline Gen amount(uint16_t op, int value) { return { op, static_cast<uint16_t>(static_cast<int16_t>(value)) }; }

struct Zone
{
    std::vector<Gen> gens;
};

struct Preset
{
    std::string name;
    uint16_t number = 0;
    uint16_t bank = 0;
    std::vector<Zone> zones;
};

struct Instrument
{
    std::string name;
    std::vector<Zone> zones;
};

struct Sample
{
    std::string name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
    uint8_t pitch = 60;
    int8_t correction = 0;
    uint16_t type = 1;
};

struct Bank
{
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::vector<int16_t> data;

    uint16_t ifilMajor = 2;
    bool withInfo = true;
    bool withPmod = true;
    bool withImod = true;
    bool withSm24 = false;
    bool extraPdtaChunk = false;
    bool extraTopChunk = false;

    std::vector<uint8_t> build() const;
};

// A bank with one preset ("Sine", bank 0 number 0) playing a looped sine of
// `hz` sampled at `rate`, root key `root`, loop of whole periods. Extra
// instrument generators go before the sample generator.
Bank sineBank(double hz = 440.0, uint32_t rate = 44000, int root = 69, std::vector<Gen> extra = {},
              int loopMode = 1);
} // namespace sf2test
