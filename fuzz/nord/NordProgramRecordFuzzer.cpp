// Decodes a program, edits members of the record with values taken from the
// input (legal and illegal alike), stores it with the store writer and checks
// that the result is a program of the same layout, that it decodes, and that
// storing the same record again changes nothing.
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4ProgramWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord program record fuzzer: %s\n", what);
    std::abort();
}

// Values near the edges of every field width, and a few far outside.
std::int32_t pick(std::mt19937& g)
{
    static const std::int32_t edges[] = { 0, 1, -1, 2, 5, 6, 7, 8, 12, 15, 16, 30, 31, 60, 63, 64, 120, 127, 128, 255,
                                          256, 16383, 16384, -127, -128, -16383, -200, 200, 0x7FFFFFFF, (std::int32_t) 0x80000000 };
    return (g() & 1) ? edges[g() % (sizeof(edges) / sizeof(edges[0]))] : (std::int32_t) g();
}

void editMorph(NordMorphAmounts& m, std::mt19937& g) { m[(int) (g() % 3)] = pick(g); }

void editFx(NordLayerFxState& fx, std::mt19937& g)
{
    auto v = fx.toValues();
    v[g() % v.size()] = pick(g);
    fx.fromValues(v);
}

void edit(Stage4Program& p, std::mt19937& g)
{
    const auto l2 = (size_t) (g() % 2), l3 = (size_t) (g() % 3);
    switch (g() % 24)
    {
        case 0: p.tempo = pick(g); break;
        case 1: p.transpose = pick(g); break;
        case 2: p.activePanel = pick(g); break;
        case 3: p.shareFxGroup[l3] = (std::uint8_t) pick(g); break;
        case 4: p.splitPoint[l3] = pick(g); break;
        case 5: p.organ.layers[l2].drawbars[g() % 9] = pick(g); break;
        case 6: editMorph(p.organ.layers[l2].drawbarMorph[g() % 9], g); break;
        case 7: p.organ.layers[l2].onPanelA = (std::uint8_t) pick(g); break;
        case 8: editMorph(p.organ.layers[l2].levelMorph, g); break;
        case 9: p.organ.vibratoModeB3 = pick(g); break;
        case 10: editFx(p.organ.fx, g); break;
        case 11: p.piano.layers[l2].voicing = pick(g); break;
        case 12: p.piano.layers[l2].pianoType = pick(g); break;
        case 13: p.piano.layers[l2].timbre = pick(g); break;
        case 14: p.piano.layers[l2].pianoId = (std::uint32_t) pick(g); break;
        case 15: editFx(p.piano.layers[l2].fx, g); break;
        case 16: p.synth.layers[l3].oscKind = pick(g); break;
        case 17: p.synth.layers[l3].oscGroup = pick(g); break;
        case 18: p.synth.layers[l3].oscWave = pick(g); break;
        case 19: p.synth.layers[l3].vibratoDelay = pick(g); break;
        case 20: p.synth.layers[l3].pan = pick(g); break;
        case 21: editMorph(p.synth.layers[l3].modEnvAmountMorph, g); break;
        case 22: editFx(p.synth.layers[l3].fx, g); break;
        default: p.synth.layers[l3].kbZone = pick(g); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes choose the edits; the rest is the stored file.
    std::uint32_t seed = 0;
    std::memcpy(&seed, data, 4);
    const std::vector<std::uint8_t> stored(data + 4, data + size);
    auto program = parseStage4Container(stored.data(), stored.size(), {});
    if (!program.ok)
        return 0;
    std::mt19937 g(seed);
    const int edits = 1 + (int) (g() % 8);
    for (int i = 0; i < edits; ++i)
        edit(program, g);
    if ((g() & 3) == 0)
        program.selectActivePanel();

    const auto patched = patchStage4ProgramRecord(program, stored);
    if (patched.empty())
        return 0;
    if (patched.size() != stored.size() || std::memcmp(patched.data(), stored.data(), 24) != 0)
        fail("the header or the length changed");
    juce::String error;
    const auto again = parseStage4Container(patched.data(), patched.size(), {}, &error);
    if (!again.ok || again.blockCount != program.blockCount || again.parsedEnd != program.parsedEnd)
        fail("the stored program does not decode with the same layout");
    if (patchStage4ProgramRecord(again, patched) != patched)
        fail("storing the decoded result again changed it");
    return 0;
}
