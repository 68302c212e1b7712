// Merging a section preset into a program: the preset's section (or one of its
// layers) replaces the program's, while the program's other panel keeps its
// own switches, so auditioning a preset never changes what panel B (or A)
// plays.
#include "nord/memory/NordSectionMerge.h"

#include <algorithm>

namespace tavreldaw::nord
{
namespace
{
// The active panel's switch takes the preset's panel-A choice; the other panel
// keeps the program's.
void mergeSwitchPair(std::uint8_t& a, std::uint8_t& b, std::uint8_t oldA, std::uint8_t oldB, std::uint8_t choice,
                     bool panelB)
{
    a = panelB ? oldA : choice;
    b = panelB ? choice : oldB;
}

std::uint8_t& activeSwitch(std::uint8_t& a, std::uint8_t& b, bool panelB)
{
    return panelB ? b : a;
}

template <typename Section>
int firstLayerOnInPanelA(const Section& section)
{
    for (size_t j = 0; j < section.layers.size(); ++j)
        if (section.layers[j].onPanelA != 0)
            return (int) j;
    return 0;
}

// The whole section with the switch rule applied to the section and every layer.
template <typename Section>
void mergeWholeSection(Section& target, const Section& source, bool panelB)
{
    const Section old = target;
    target = source;
    mergeSwitchPair(target.sectionOnPanelA, target.sectionOnPanelB, old.sectionOnPanelA, old.sectionOnPanelB,
                    source.sectionOnPanelA, panelB);
    for (size_t j = 0; j < target.layers.size(); ++j)
        mergeSwitchPair(target.layers[j].onPanelA, target.layers[j].onPanelB, old.layers[j].onPanelA,
                        old.layers[j].onPanelB, source.layers[j].onPanelA, panelB);
    activeSwitch(target.sectionOnPanelA, target.sectionOnPanelB, panelB) = 1;
}

// One layer replaced by the preset's first layer on in panel A; the layer
// keeps its own switches, then plays in the active panel with its section.
template <typename Section>
void mergeOneLayer(Section& target, const Section& source, int t, bool panelB)
{
    auto& layer = target.layers[(size_t) t];
    const auto keepA = layer.onPanelA, keepB = layer.onPanelB;
    layer = source.layers[(size_t) firstLayerOnInPanelA(source)];
    layer.onPanelA = keepA;
    layer.onPanelB = keepB;
    activeSwitch(layer.onPanelA, layer.onPanelB, panelB) = 1;
    activeSwitch(target.sectionOnPanelA, target.sectionOnPanelB, panelB) = 1;
}

// The effect copies of the section's layers: organ 0, piano 1..2, synth 3..5.
int firstCopy(int section)
{
    return section == 0 ? 0 : section == 1 ? 1 : 3;
}
int copyCount(int section)
{
    return section == 0 ? 1 : section == 1 ? 2 : 3;
}

const NordLayerFxState& sectionFx(const Stage4Program& p, int section, int j)
{
    if (section == 0)
        return p.organ.fx;
    if (section == 1)
        return p.piano.layers[(size_t) j].fx;
    return p.synth.layers[(size_t) j].fx;
}
} // namespace

bool mergeSectionIntoProgram(Stage4Program& program, const Stage4Program& preset, int section, int layer,
                             std::uint32_t nameHash, bool restore)
{
    if (section < 0 || section >= 3 || !preset.ok)
        return false;
    const bool panelB = program.activePanel == 1;

    if (section == 0)
    {
        if (restore)
            program.organ = preset.organ;
        else
            mergeWholeSection(program.organ, preset.organ, panelB);
    }
    else
    {
        // Piano (layers A, B) and synth (A, B, C) merge alike; the section
        // words carry each layer's preset-name hash.
        auto mergeLayered = [&](auto& target, const auto& source, auto& words, const auto& sourceWords, int lastLayer) {
            if (restore)
            {
                target = source;
                words = sourceWords;
            }
            else if (layer >= 0)
            {
                const int t = std::min(layer, lastLayer);
                mergeOneLayer(target, source, t, panelB);
                words[(size_t) t] = nameHash;
            }
            else
            {
                mergeWholeSection(target, source, panelB);
                words.fill(nameHash);
            }
        };
        if (section == 1)
            mergeLayered(program.piano, preset.piano, program.pianoSectionWord, preset.pianoSectionWord, 1);
        else
            mergeLayered(program.synth, preset.synth, program.synthSectionWord, preset.synthSectionWord, 2);
    }

    // Both places hold the merged effects, so a later panel change does not
    // bring the old section's effects back. A restore takes the saved copies
    // back as they were.
    const int first = firstCopy(section);
    for (int j = 0; j < copyCount(section); ++j)
        program.fxSnapshot[(size_t) (first + j)] = restore && preset.fxSnapshotValid
                                                       ? preset.fxSnapshot[(size_t) (first + j)]
                                                       : sectionFx(program, section, j);
    return true;
}
} // namespace tavreldaw::nord
