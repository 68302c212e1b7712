/*
 * Holds the oscillator's lists of groups and waves and answers lookups by kind, group and wave:
 * counts, names, table keys, levels, FM ratios and start-phase modes. Kind 0 has no groups, 1 is
 * analog, 2 harmonic FM, 3 inharmonic FM and 4 the wave tables. The functions only read constant
 * data, and out-of-range indices are clamped or given a fixed fallback, so callers need not check
 * them first.
 */
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"

#include <algorithm>
#include <cmath>

namespace
{
struct CatalogueAnalogGroup
{
    const char* name;
    // Only the first count entries of waves and levels are filled; the remaining names are null,
    // so a wave index must be clamped to count before it is used.
    int count;
    const char* waves[9];
    float levels[9];
};

const CatalogueAnalogGroup catalogueAnalogGroups[8] = {
    { "Pure",
      7,
      { "Sine", "Triangle", "Saw", "Square", "Pulse 33", "Pulse 10", "White Noise" },
      { 0.2485f, 0.2489f, 0.2477f, 0.1737f, 0.1987f, 0.2469f, 0.2485f } },
    { "Sub Osc", 3, { "Square Saw", "Pulse Saw", "Sine Saw" }, { 0.2477f, 0.2477f, 0.2477f } },
    { "Sync",
      9,
      { "Sine", "Triangle", "Saw", "Square", "Pulse 33", "Pulse 10", "Chop Saw 1", "Chop Saw 2", "Chop Square" },
      { 0.25f, 0.25f, 0.2477f, 0.175f, 0.2f, 0.25f, 0.25f, 0.25f, 0.25f } },
    { "Shape",
      5,
      { "Triangle", "Saw", "Square", "Half Sine", "Parabolic" },
      { 0.249f, 0.2479f, 0.1737f, 0.4968f, 0.2488f } },
    { "Shape Sine",
      7,
      { "Saw", "Square", "Pulse", "Squeeze", "Fold", "ESaw", "ESquare" },
      { 0.249f, 0.2486f, 0.2489f, 0.2488f, 0.2482f, 0.2486f, 0.2488f } },
    { "Multi",
      6,
      { "Saw", "Saw 8ve", "Saw 5th", "Saw 5th+", "Saw 8ve 8ve+", "Saw 8ve 5th+" },
      { 0.2477f, 0.2477f, 0.2477f, 0.2477f, 0.2477f, 0.2477f } },
    { "Super",
      5,
      { "Saw", "Square", "Organ", "Saw Bright", "Square Bright" },
      { 0.2477f, 0.2481f, 0.25f, 0.25f, 0.25f } },
    { "Misc", 3, { "Pink Noise", "Red Noise", "Bell" }, { 0.25f, 0.25f, 0.25f } },
};

// A group is a run of size entries in catalogueWaves beginning at start. The runs follow each
// other without gaps and add up to 46 entries, so adding or moving a wave means adjusting these
// numbers too.
struct CatalogueWaveGroup
{
    const char* name;
    int start, size;
};

const CatalogueWaveGroup catalogueWaveGroups[5] = {
    { "Bells/Tines", 0, 6 }, { "Acoustic", 6, 6 }, { "Digital", 12, 14 }, { "Organ", 26, 10 }, { "Keys", 36, 10 },
};

struct CatalogueWave
{
    // name is the text for display, while key is the lookup string and may differ from it, as in
    // "Tubular Bells" and "TubBells".
    const char* name;
    const char* key;
};

const CatalogueWave catalogueWaves[NordSynth::kWaveTableCount] = {
    { "Bell", "Bell" },
    { "Bar 1", "Bar1" },
    { "Bar 2", "Bar2" },
    { "Tines", "Tines" },
    { "Marimba", "Marimba" },
    { "Tubular Bells", "TubBells" },
    { "Flute 1", "Flute1" },
    { "Flute 2", "Flute2" },
    { "Clarinet 1", "Clarinet1" },
    { "Clarinet 2", "Clarinet2" },
    { "Alto Sax", "AltoSax" },
    { "Tenor Sax", "TenorSax" },
    { "2nd Spectra", "2nd-spectra" },
    { "3rd Spectra", "3rd-spectra" },
    { "4th Spectra", "4th-spectra" },
    { "5th Spectra", "5th-spectra" },
    { "6th Spectra", "6th-spectra" },
    { "7th Spectra", "7th-spectra" },
    { "8th Spectra", "8th-spectra" },
    { "Saw Random", "SawRandom" },
    { "Saw Bright", "SawBright" },
    { "Saw NoFund", "SawNoFund" },
    { "Square Bright", "SqrBright" },
    { "Ice 1", "Ice1" },
    { "Ice 2", "Ice2" },
    { "Triplets", "Triplets" },
    { "Second", "Second" },
    { "Third", "Third" },
    { "Velmora", "Velmora" },
    { "Blues", "Blues" },
    { "Gospel", "Gospel" },
    { "Tavrel", "Tavrel" },
    { "Squabble", "Squabble" },
    { "Full Organ", "FullOrgan" },
    { "Full Organ+", "FullOrganPlus" },
    { "Principal", "Principal" },
    { "EPiano 1", "EPiano1" },
    { "EPiano 2", "EPiano2" },
    { "EPiano 3", "EPiano3" },
    { "DX 1", "DX1" },
    { "DX 2", "DX2" },
    { "Full Tines", "FullTines" },
    { "AcPiano", "AcPiano" },
    { "Clavinet 1", "Clav1" },
    { "Clavinet 2", "Clav2" },
    { "Clavinet 3", "Clav3" },
};

int catalogueClampWave(int wave, int count) noexcept
{
    // An empty group gives an upper bound of 0 rather than -1, since std::clamp is undefined when
    // its bounds are reversed.
    return std::clamp(wave, 0, std::max(count - 1, 0));
}

// Start-phase mode words: the group's default and up to five listed waves.
struct CataloguePhaseModes
{
    uint16_t fallback;
    // Only the first listed entries of waves and modes count. The zeros filling the rest must not
    // be searched, because 0 is a real wave index.
    int listed;
    int waves[5];
    uint16_t modes[5];
};

const CataloguePhaseModes catalogueHarmonicModes[5] = {
    { 0x2000, 3, { 0, 1, 2 }, { 0x285, 0x85, 0x105 } },
    { 0x409, 3, { 0, 1, 2 }, { 0x1E8D, 0x88D, 0x50D } },
    { 0x2000, 5, { 2, 3, 4, 5, 6 }, { 0x18D, 0x88D, 0x8D, 0x118D, 0x20D } },
    { 0x409, 3, { 0, 1, 2 }, { 0x1E8D, 0x88D, 0x50D } },
    { 0xC09, 3, { 0, 1, 2 }, { 0x1AFF, 0x4AF, 0x91F } },
};

// Waves here are semitone steps offset by 12, so 0, 12 and 24 are the ratios 0.5, 1 and 2.
const CataloguePhaseModes catalogueInharmonicModes[5] = {
    { 0x2000, 2, { 0, 12 }, { 0x85, 0x105 } },  { 0x409, 2, { 0, 12 }, { 0x88D, 0x50D } },
    { 0x2000, 2, { 12, 24 }, { 0x18D, 0x8D } }, { 0x409, 2, { 0, 12 }, { 0x88D, 0x50D } },
    { 0xC09, 2, { 0, 12 }, { 0x4AF, 0x91F } },
};
} // namespace

namespace NordSynth
{
int oscillatorGroupCount(int kind) noexcept
{
    // Kinds other than 0 and 1, unknown ones included, report five groups.
    return kind == 1 ? 8 : kind == 0 ? 0 : 5;
}

int analogWaveCount(int group) noexcept
{
    return group >= 0 && group < 8 ? catalogueAnalogGroups[group].count : 1;
}

int waveGroupStart(int group) noexcept
{
    return catalogueWaveGroups[std::clamp(group, 0, 4)].start;
}

int waveGroupSize(int group) noexcept
{
    return catalogueWaveGroups[std::clamp(group, 0, 4)].size;
}

int oscillatorWaveCount(int kind, int group) noexcept
{
    switch (kind)
    {
        case 1: return analogWaveCount(group);
        // Ratio 0.5 followed by the whole ratios 1 to 24.
        case 2: return 25;
        // Semitones from -12 to 48.
        case 3: return 61;
        case 4: return waveGroupSize(group);
        default: return 0;
    }
}

const char* analogGroupName(int group) noexcept
{
    return group >= 0 && group < 8 ? catalogueAnalogGroups[group].name : "Analog";
}

const char* waveGroupName(int group) noexcept
{
    return catalogueWaveGroups[std::clamp(group, 0, 4)].name;
}

std::string analogOscillatorName(int group, int wave)
{
    if (group < 0 || group >= 8)
        return "Analog";
    const auto& g = catalogueAnalogGroups[group];
    return std::string(g.name) + " " + g.waves[catalogueClampWave(wave, g.count)];
}

int waveTableIndex(int group, int wave) noexcept
{
    // Group 2 starts at 12, so its wave 3 is table 15, "5th Spectra". Clamping within the group
    // keeps a large wave number from running into the next one.
    return waveGroupStart(group) + catalogueClampWave(wave, waveGroupSize(group));
}

std::string waveDisplayName(int table)
{
    return catalogueWaves[std::clamp(table, 0, kWaveTableCount - 1)].name;
}

const char* waveTableKey(int table) noexcept
{
    return catalogueWaves[std::clamp(table, 0, kWaveTableCount - 1)].key;
}

std::string getOscillatorDisplayName(int kind, int group, int wave)
{
    const int groups = oscillatorGroupCount(kind);
    // Must come before the clamp below, whose upper bound would be -1 for a kind without groups.
    if (groups <= 0)
        return {};
    const int g = std::clamp(group, 0, groups - 1);
    const int w = catalogueClampWave(wave, oscillatorWaveCount(kind, g));
    const std::string letter(1, (char) ('A' + g));
    switch (kind)
    {
        case 1: return analogOscillatorName(g, w);
        // Wave 0 is shown as its ratio 0.5; the others show their index, which is also their
        // ratio.
        case 2: return "Harmonic " + letter + "  " + (w == 0 ? std::string("0.5") : std::to_string(w));
        case 3: return "Inharmonic " + letter + "  " + std::to_string(w - 12);
        case 4: return std::string(waveGroupName(g)) + "  " + catalogueWaves[waveTableIndex(g, w)].name;
        default: return {};
    }
}

float oscillatorLevel(int kind, int group, int wave) noexcept
{
    if (kind == 0)
        return 0.49134156f;
    // Only analog waves have individual levels; other kinds and unknown analog groups share 0.25.
    if (kind != 1 || group < 0 || group >= 8)
        return 0.25f;
    const auto& g = catalogueAnalogGroups[group];
    return g.levels[catalogueClampWave(wave, g.count)];
}

double fmModulatorRatio(int kind, int wave) noexcept
{
    // Twelve waves make an octave and wave 12 is ratio 1: wave 19 is seven semitones up, about
    // 1.498.
    if (kind == 3)
        return std::exp2((std::clamp(wave, 0, 60) - 12) / 12.0);
    const int w = std::clamp(wave, 0, 24);
    return w == 0 ? 0.5 : (double) w;
}

uint16_t fmPhaseMode(int kind, int group, int wave) noexcept
{
    // Any kind but 3 uses the harmonic table and its wave range.
    const bool inharmonic = kind == 3;
    const int g = group < 0 ? 0 : group > 4 ? 4 : group;
    const CataloguePhaseModes& modes = inharmonic ? catalogueInharmonicModes[g] : catalogueHarmonicModes[g];
    const int w = std::clamp(wave, 0, inharmonic ? 60 : 24);
    // The search uses the clamped wave, so an inharmonic wave above 60 is looked up as 60. For
    // inharmonic group 2, wave 24 finds 0x8D, while wave 13 is not listed and gets the group's
    // fallback 0x2000.
    for (int i = 0; i < modes.listed; ++i)
        if (modes.waves[i] == w)
            return modes.modes[i];
    return modes.fallback;
}
} // namespace NordSynth
