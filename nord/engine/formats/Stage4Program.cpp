/*
 * Answers which layers sound in the active panel and applies effects sharing to a decoded program.
 * Sharing overwrites the sections' effects records in place, so each selection starts again from
 * the snapshot taken at parsing.
 */
#include "nord/engine/formats/Stage4Program.h"

#include "nord/engine/formats/Stage4LayerFx.h"

namespace tavreldaw::nord
{
namespace
{
// layer counts from 0, and one out of range is reported as off. Any activePanel other than 1 means
// panel A.
template <typename Section>
bool layerActive(const Section& section, int layer, int activePanel)
{
    if (layer < 0 || layer >= (int) section.layers.size())
        return false;
    const auto& l = section.layers[(size_t) layer];
    return activePanel == 1 ? (section.sectionOnPanelB != 0 && l.onPanelB != 0)
                            : (section.sectionOnPanelA != 0 && l.onPanelA != 0);
}

// The first layer on in the active panel, layer 1 when none is.
template <typename Section>
const NordLayerFxState& firstOnLayerFx(const Section& section, int activePanel)
{
    for (const auto& l : section.layers)
        if ((activePanel == 1 ? l.onPanelB : l.onPanelA) != 0)
            return l.fx;
    return section.layers[0].fx;
}
} // namespace

// The order must match fxSnapshot, which is indexed alongside. The pointers lead into this object,
// not into copies of it.
std::array<NordLayerFxState*, 6> Stage4Program::fxRecords() noexcept
{
    return { &organ.fx, &piano.layers[0].fx, &piano.layers[1].fx, &synth.layers[0].fx, &synth.layers[1].fx, &synth.layers[2].fx };
}

void Stage4Program::selectActivePanel()
{
    // Without this, groups shared by an earlier selection would remain. It also discards changes
    // made to the records but not to the snapshot.
    const auto records = fxRecords();
    if (fxSnapshotValid)
        for (size_t i = 0; i < records.size(); ++i)
            *records[i] = fxSnapshot[i];
    if (shareFxGroup[0] == 0 && shareFxGroup[1] == 0 && shareFxGroup[2] == 0)
        return;
    // Any source other than 1 or 2 means the organ. With source 2, panel B and onPanelB 0, 1, 1,
    // the second synth layer supplies the effects.
    const NordLayerFxState source = sharedFxSource == 1   ? firstOnLayerFx(piano, activePanel)
                                    : sharedFxSource == 2 ? firstOnLayerFx(synth, activePanel)
                                                          : organ.fx;
    for (auto* target : records)
        copySharedFxGroups(shareFxGroup, source, *target);
}

bool Stage4Program::isOrganLayerActive(int layer) const noexcept { return layerActive(organ, layer, activePanel); }
bool Stage4Program::isPianoLayerActive(int layer) const noexcept { return layerActive(piano, layer, activePanel); }
bool Stage4Program::isSynthLayerActive(int layer) const noexcept { return layerActive(synth, layer, activePanel); }
} // namespace tavreldaw::nord
