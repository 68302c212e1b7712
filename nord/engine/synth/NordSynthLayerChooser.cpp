/*
 * Chooses which one to three recorded layers a note plays, with two gains and a detune for each.
 * chooseSampleLayers reduces the note's table entries and the unison setting to a mode, the mode
 * and repetition class to a cycle, and the cycle position to an entry of kLayerSets. The caller
 * keeps that position in memory between notes, so repeated notes can move through different
 * layers. Inputs are clamped before they index the tables.
 */
#include "nord/engine/synth/NordSynthLayerChooser.h"

#include <algorithm>
#include <cmath>

namespace
{
// Mode by layer class (class + 3 × unison kind) and by alternate class.
constexpr int kLayerModeByClass[9] { 0, 1, 2, 3, 4, 5, 0, 0, 6 };
constexpr int kLayerModeByAlternate[4] { 0, 7, 8, 0 };

// base is the first entry in kLayerSets and length the number of entries from there. A nonzero
// flag picks t instead of w as the detune of a pair on layered tables.
struct LayerCycle
{
    int base, flag, length;
};
// Per mode 0..10: the cycle for repetition classes 0/1 and for 2/3.
constexpr LayerCycle kLayerCycles[11][2] {
    { { 0, 0, 1 }, { 0, 0, 1 } },    { { 1, 1, 1 }, { 1, 1, 1 } },    { { 4, 2, 1 }, { 4, 2, 1 } },
    { { 42, 0, 1 }, { 42, 0, 1 } },  { { 43, 1, 1 }, { 43, 1, 1 } },  { { 44, 2, 1 }, { 44, 2, 1 } },
    { { 82, 2, 1 }, { 82, 2, 1 } },  { { 1, 1, 1 }, { 1, 1, 3 } },    { { 4, 2, 1 }, { 4, 2, 38 } },
    { { 82, 2, 1 }, { 82, 2, 38 } }, { { 44, 2, 1 }, { 44, 2, 38 } },
};

struct LayerSet
{
    int count;
    int layers[3];
};
// Grouped to match the cycles: 4 to 41 are single layers, 44 to 81 pairs and 82 to 119 mixed pairs
// and triples, 38 entries in each group. A new group or a changed length must be reflected in
// kLayerCycles.
constexpr LayerSet kLayerSets[120] {
    { 1, { 0 } },       { 1, { 0 } },       { 1, { 0 } },       { 1, { 1 } },       { 1, { 0 } },
    { 1, { 0 } },       { 1, { 1 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 1 } },
    { 1, { 0 } },       { 1, { 2 } },       { 1, { 1 } },       { 1, { 2 } },       { 1, { 0 } },
    { 1, { 1 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 0 } },       { 1, { 2 } },
    { 1, { 1 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 0 } },       { 1, { 2 } },
    { 1, { 1 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 1 } },       { 1, { 2 } },
    { 1, { 1 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 1 } },       { 1, { 2 } },
    { 1, { 1 } },       { 1, { 2 } },       { 1, { 0 } },       { 1, { 2 } },       { 1, { 1 } },
    { 1, { 2 } },       { 1, { 1 } },       { 2, { 0, 0 } },    { 2, { 0, 1 } },    { 2, { 0, 1 } },
    { 2, { 0, 1 } },    { 2, { 0, 2 } },    { 2, { 0, 1 } },    { 2, { 1, 2 } },    { 2, { 0, 2 } },
    { 2, { 0, 1 } },    { 2, { 0, 2 } },    { 2, { 0, 1 } },    { 2, { 1, 2 } },    { 2, { 0, 2 } },
    { 2, { 1, 2 } },    { 2, { 0, 1 } },    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 2, { 0, 1 } },
    { 2, { 0, 2 } },    { 2, { 0, 1 } },    { 2, { 1, 2 } },    { 2, { 0, 1 } },    { 2, { 1, 2 } },
    { 2, { 0, 1 } },    { 2, { 1, 2 } },    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 2, { 0, 2 } },
    { 2, { 1, 2 } },    { 2, { 0, 1 } },    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 2, { 0, 1 } },
    { 2, { 1, 2 } },    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 2, { 0, 2 } },    { 2, { 1, 2 } },
    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 3, { 0, 1, 2 } }, { 3, { 0, 1, 2 } }, { 2, { 0, 1 } },
    { 3, { 1, 0, 2 } }, { 2, { 0, 2 } },    { 2, { 0, 0 } },    { 2, { 0, 0 } },    { 2, { 1, 2 } },
    { 3, { 0, 2, 1 } }, { 2, { 0, 2 } },    { 2, { 0, 1 } },    { 2, { 0, 0 } },    { 3, { 2, 1, 0 } },
    { 2, { 1, 0 } },    { 3, { 1, 0, 2 } }, { 2, { 0, 0 } },    { 2, { 1, 2 } },    { 2, { 0, 1 } },
    { 2, { 0, 2 } },    { 2, { 0, 0 } },    { 2, { 0, 0 } },    { 2, { 1, 0 } },    { 3, { 1, 2, 0 } },
    { 2, { 0, 2 } },    { 2, { 1, 2 } },    { 2, { 0, 0 } },    { 3, { 0, 1, 2 } }, { 2, { 1, 0 } },
    { 2, { 0, 2 } },    { 3, { 1, 0, 2 } }, { 2, { 0, 1 } },    { 2, { 0, 0 } },    { 3, { 2, 0, 1 } },
    { 2, { 0, 0 } },    { 2, { 1, 2 } },    { 3, { 0, 2, 1 } }, { 2, { 1, 0 } },    { 2, { 0, 1 } },
};
} // namespace

namespace NordSynth
{
// The detune halves every 20 notes: unison 1 gives 2048 at note 20, 1024 at 40 and 512 at 60. The
// cap takes effect on low notes, as with unison 3 at note 20, where 6144 becomes 2560.
int builtInUnisonDetune(int unison, int note) noexcept
{
    const double v = std::nearbyint(unison * 2048.0 * std::pow(2.0, (20 - note) / 20.0));
    return (int) std::min(2560.0, v);
}

// Layer 0 has no table column and returns the note itself, as does a layer outside 1 to 2.
int alternativeNote(const NordSynthLayerTable& table, int note, int layer) noexcept
{
    if (note < 0 || note > 127 || layer < 1 || layer > 2)
        return std::clamp(note, 0, 127);
    return std::min<int>(table.alternateNote[note][layer - 1], 127);
}

NordSynthLayerChoice chooseSampleLayers(const NordSynthLayerTable& table, int note, int unison, int repetitionClass,
                                        uint8_t& memory) noexcept
{
    const int k = std::clamp(note, 0, 127);
    const int e = std::clamp(unison, 0, 3);
    const int r = std::clamp(repetitionClass, 0, 3);
    const bool layered = table.layered != 0;
    const bool withUnison = e != 0 && table.noUnison == 0;

    int mode = 0;
    if (table.fixedMode != 0)
    {
        // Mode 3 selects entry 42, which plays layer 0 twice for unison; mode 0 plays it once.
        mode = withUnison ? 3 : 0;
    }
    else
    {
        const bool inRange = k <= table.highestLayeredNote;
        // Unlayered tables and notes above the layered range fall back to class 0.
        const int layerClass = (layered && inRange) ? std::min<int>(table.layerClass[k], 2) : 0;
        int h = 0;
        // h selects a group of three in kLayerModeByClass. The triple kind, 2, needs class 2 and
        // the strongest unison; a class 0 note in a layered table keeps a single layer even with
        // unison.
        if (withUnison)
            h = !layered ? 1 : (layerClass == 2 && e == 3) ? 2 : layerClass != 0 ? 1 : 0;
        if (table.perNoteTyping != 0 && inRange)
        {
            // Alternate class 2 moves unison notes to modes 9 and 10, whose long cycles vary the
            // layers for repetition classes 2 and 3. Without unison, classes 1 and 2 lead to modes
            // 7 and 8.
            const int alt = std::min<int>(table.alternateClass[k], 3);
            if (h == 2)
                mode = alt == 2 ? 9 : kLayerModeByClass[layerClass + 6];
            else if (h == 1)
                mode = alt == 2 ? 10 : kLayerModeByClass[layerClass + 3];
            else
                mode = alt != 0 ? kLayerModeByAlternate[alt] : kLayerModeByClass[layerClass];
        }
        else
        {
            mode = kLayerModeByClass[layerClass + 3 * h];
        }
    }

    const LayerCycle cycle = kLayerCycles[mode][r >= 2 ? 1 : 0];
    const int next = memory + 1;
    // Length 1 stays at position 0. Longer cycles wrap to 1, so their first entry is left out:
    // length 3 runs 1, 2, 1, 2, which for mode 7 alternates layers 0 and 1. A one-entry cycle also
    // resets memory to 0.
    const int m = next < cycle.length ? next : (cycle.length > 2 ? 1 : 0);
    memory = (uint8_t) m;
    const LayerSet& set = kLayerSets[std::clamp(cycle.base + m, 0, 119)];

    NordSynthLayerChoice choice;
    choice.count = set.count;
    float g1 = layered ? 1.0f : 1.3f, g2 = g1, gc = 0.0f, t = 0.0f, w = 0.0f;
    if (withUnison)
    {
        if (layered)
        {
            g1 = table.unisonGains[e - 1][0];
            g2 = table.unisonGains[e - 1][1];
            gc = table.unisonGains[e - 1][2];
            t = table.detuneAmount[e] * 0.03814697265625f;
            // Unison 1 has its own detune amount for pairs without the flag; at higher settings w
            // equals t.
            w = e == 1 ? table.detuneAmount[0] * 0.03814697265625f : t;
        }
        else
        {
            // Unison 1 at note 60 gives 512 * 0.00152587890625 = 0.78125, applied upward to one
            // copy and downward to the other.
            t = w = builtInUnisonDetune(e, k) * 0.00152587890625f;
            // The squares of these two gains add up to 1, so the swapped pair has equal power on
            // both gain outputs.
            g1 = 0.360555f;
            g2 = 0.932738f;
        }
    }
    for (int i = 0; i < set.count; ++i)
    {
        choice.layer[i] = set.layers[i];
        if (set.count == 3)
        {
            // The first layer stays undetuned with equal gains, while the other two mirror each
            // other in gain and detune.
            const float first[3] { gc, g1, g2 }, second[3] { gc, g2, g1 }, detune[3] { 0.0f, t, -t };
            choice.firstGain[i] = first[i];
            choice.secondGain[i] = second[i];
            choice.detune[i] = detune[i];
        }
        else
        {
            choice.firstGain[i] = i == 0 ? g1 : g2;
            choice.secondGain[i] = i == 0 ? g2 : g1;
            const float d = (cycle.flag != 0 && layered) ? t : w;
            // A single layer has no partner to spread against, so it keeps its pitch.
            choice.detune[i] = set.count == 1 ? 0.0f : (i == 0 ? d : -d);
        }
    }
    return choice;
}
} // namespace NordSynth
