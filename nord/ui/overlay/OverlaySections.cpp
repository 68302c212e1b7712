// Choosing the Studio section and layer, and the three group faders: one
// fader per group that moves all of its sounding layers together while
// keeping their relative levels. The weights are frozen during a drag, so a
// layer that reaches 0 comes back in proportion when the fader rises again.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/layer/NordLayerInstance.h"

#include <cmath>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
constexpr int kFirstSlot[3] = { 0, 2, 4 };
// Layers per group, indexed 0 organ, 1 piano, 2 synth. The weight and snapshot arrays still
// reserve three entries for each group, so a layer's entry is group * 3 + layer.
constexpr int kLayerCount[3] = { 2, 2, 3 };
// Weights at or below this count as zero. The smallest nonzero weight is 1 / 127, about 0.008, so
// no layer with a real level falls under it.
constexpr float kNoWeight = 0.0005f;

bool validGroup(int group) noexcept
{
    return group >= 0 && group <= 2;
}

// Organ and piano have two layers, so a higher index reads as level 0; a synth index is clamped
// instead.
int programLevel(const Stage4Program& p, int group, int layer)
{
    if (group == 0)
        return layer <= 1 ? p.organ.layers[(size_t) layer].level : 0;
    if (group == 1)
        return layer <= 1 ? p.piano.layers[(size_t) layer].level : 0;
    return p.synth.layers[(size_t) juce::jlimit(0, 2, layer)].level;
}

// True when the layer's level morph holds a nonzero amount; an organ or piano index above 1 has
// none.
bool programLevelMorphs(const Stage4Program& p, int group, int layer)
{
    const NordMorphAmounts* morph = nullptr;
    if (group == 0 && layer <= 1)
        morph = &p.organ.layers[(size_t) layer].levelMorph;
    else if (group == 1 && layer <= 1)
        morph = &p.piano.layers[(size_t) layer].levelMorph;
    else if (group == 2)
        morph = &p.synth.layers[(size_t) juce::jlimit(0, 2, layer)].levelMorph;
    return morph != nullptr && !morph->isZero();
}
} // namespace

// Drops the weights and snapshots of all three groups, so the next computeLayerWeights() measures
// the layers afresh. A level of -1 means that none was recorded.
void Overlay::resetSectionSlots()
{
    for (size_t g = 0; g < 3; ++g)
        weightsValid[g] = false;
    layerLevelSnapshot.fill(-1);
    layerActiveSnapshot.fill(false);
}

// An index outside the active section's layers changes no selection, but the canvas copies and the
// refresh below still run.
void Overlay::selectLayer(int k)
{
    int group = -1, count = 0;
    int* selected = nullptr;
    if (activeSection == sectionOrgan)
        group = 0, count = 2, selected = &organLayer;
    else if (activeSection == sectionPiano)
        group = 1, count = 2, selected = &pianoLayer;
    else if (activeSection == sectionSynth)
        group = 2, count = 3, selected = &synthLayer;
    if (selected != nullptr && k >= 0 && k < count)
    {
        // The selected layer again switches it on or off, so a double click
        // mutes or re-activates it.
        if (*selected == k)
        {
            // The press can change which layers sound, and weights measured before it would then
            // describe the wrong set.
            resetSectionSlots();
            processor.stageSession().panel().handleNordPanelButton(channel, group, k);
        }
        *selected = k;
    }
    canvas.organLayer = juce::jlimit(0, 1, organLayer);
    canvas.pianoLayer = juce::jlimit(0, 1, pianoLayer);
    canvas.synthLayer = juce::jlimit(0, 2, synthLayer);
    refresh();
    if (onProgramLoaded)
        onProgramLoaded();
}

// Asks the session's program first, then the channel that resolves for this layer, then the pad.
// The first source that can decide wins.
bool Overlay::layerSounding(int group, int layer) const
{
    const auto& session = processor.stageSession();
    if (session.isActive())
    {
        const auto& record = session.record();
        const auto& p = record.program;
        const bool active = group == 0   ? p.isOrganLayerActive(layer)
                            : group == 1 ? p.isPianoLayerActive(layer)
                                         : p.isSynthLayerActive(layer);
        if (active)
            return true;
        const int slot = NordSession::sectionSlot(group, layer);
        // The program owns this layer, through exclusive mode or a bound channel, so its inactive
        // state is final. Otherwise the channel below may still make it sound.
        if (record.exclusive || (slot >= 0 && record.sectionChannel[(size_t) slot] >= 0))
            return false;
    }
    const int c = processor.stageSession().resolveNordPanelChannel(channel, group, layer);
    if (c >= 0 && c < 14)
    {
        // A missing `on` parameter counts as on and a missing `mute` as not muted.
        const auto& params = processor.channelParameters(c);
        const bool on = params.on == nullptr || params.on->get();
        const bool muted = params.mute != nullptr && params.mute->get();
        return on && !muted;
    }
    if (processor.stageSession().isNordSectionOnPad(channel, group, layer))
    {
        const auto& pads = session.getPadHostCallbacks();
        return pads.padActive && pads.padActive();
    }
    return false;
}

// Takes the level from the program under the same ownership test as layerSounding(), else from the
// session's section level. Both are clamped to 0..127.
int Overlay::layerLevel(int group, int layer) const
{
    const auto& session = processor.stageSession();
    if (session.isActive())
    {
        const auto& record = session.record();
        const int slot = NordSession::sectionSlot(group, layer);
        if (record.exclusive || (slot >= 0 && record.sectionChannel[(size_t) slot] >= 0))
            return juce::jlimit(0, 127, programLevel(record.program, group, layer));
    }
    return juce::jlimit(0, 127, processor.stageSession().getNordSectionLevel(channel, group, layer));
}

// Only a layer the program owns can report a morph, and a bound layer instance can veto it with
// levelMorphOff.
bool Overlay::layerHasLevelMorph(int group, int layer) const
{
    const auto& session = processor.stageSession();
    if (!session.isActive())
        return false;
    const auto& record = session.record();
    const int slot = NordSession::sectionSlot(group, layer);
    const int bound = slot >= 0 ? record.sectionChannel[(size_t) slot] : -1;
    if (!record.exclusive && bound < 0)
        return false;
    if (bound >= 0)
        if (const auto* instance = processor.nordLayers().layer(bound);
            instance != nullptr && instance->getSettings().levelMorphOff != 0)
            return false;
    return programLevelMorphs(record.program, group, layer);
}

// Gives each sounding layer its level divided by the loudest one: levels 100 and 50 become weights
// 1.0 and 0.5. Valid weights are kept until a layer changes outside the fader.
void Overlay::computeLayerWeights(int group)
{
    if (!validGroup(group))
        return;
    const auto g = (size_t) group;
    const int n = kLayerCount[group];
    const int w0 = group * 3;
    // Outside a drag, a changed sounding state or a level that differs from the snapshot makes the
    // weights stale. During a drag this check is skipped, so rounding of small levels cannot shift
    // the proportions.
    if (weightsValid[g] && !groupDragging[g])
        for (int i = 0; i < n; ++i)
        {
            const bool active = layerSounding(group, i);
            const int snap = layerLevelSnapshot[(size_t) (w0 + i)];
            if (active != layerActiveSnapshot[(size_t) (w0 + i)]
                || (active && snap >= 0 && snap != layerLevel(group, i)))
            {
                weightsValid[g] = false;
                break;
            }
        }
    if (weightsValid[g])
        return;

    std::array<bool, 3> sounding {};
    std::array<int, 3> level {};
    int maximum = 0;
    bool any = false;
    for (int i = 0; i < n; ++i)
    {
        sounding[(size_t) i] = layerSounding(group, i);
        if (!sounding[(size_t) i])
            continue;
        any = true;
        level[(size_t) i] = layerLevel(group, i);
        maximum = std::max(maximum, level[(size_t) i]);
    }
    // With nothing sounding the weights stay invalid, and setGroupLevel() falls back to the
    // selected layer.
    if (!any)
        return;
    for (int i = 0; i < 3; ++i)
    {
        float w = 0.0f;
        if (i < n && sounding[(size_t) i])
        {
            // With every sounding layer at 0 there is no ratio to take, so they share the fader
            // equally, except those with a level morph, which get 0 and are left alone.
            if (maximum < 1)
                w = layerHasLevelMorph(group, i) ? 0.0f : 1.0f;
            else
                w = juce::jlimit(0.0f, 1.0f, (float) level[(size_t) i] / (float) maximum);
        }
        layerWeights[(size_t) (w0 + i)] = w;
    }
    weightsValid[g] = true;
}

// Moves the group to `value` in one of three ways: no sounding layer writes the selected one, a
// single one takes the value directly, and several take it scaled by their weights.
void Overlay::setGroupLevel(int group, int value)
{
    if (!validGroup(group))
        return;
    computeLayerWeights(group);
    value = juce::jlimit(0, 127, value);
    const auto g = (size_t) group;
    const int n = kLayerCount[group];
    const int w0 = group * 3;
    auto weight = [this, w0](int i) -> float& { return layerWeights[(size_t) (w0 + i)]; };

    std::array<bool, 3> sounding {};
    std::array<int, 3> target {}, level {};
    int soundingCount = 0;
    for (int i = 0; i < n; ++i)
    {
        sounding[(size_t) i] = layerSounding(group, i);
        target[(size_t) i] = processor.stageSession().getNordSectionLevel(channel, group, i);
        level[(size_t) i] = layerLevel(group, i);
        soundingCount += sounding[(size_t) i] ? 1 : 0;
    }
    const int selected = juce::jlimit(0, n - 1, group == 0 ? organLayer : group == 1 ? pianoLayer : synthLayer);

    if (soundingCount == 0)
    {
        for (int i = 0; i < n; ++i)
            weight(i) = i == selected ? 1.0f : 0.0f;
        processor.stageSession().panel().applyNordPanelValue(channel, group, selected, value);
        // The weights set above are kept only if the write made the selected layer active;
        // otherwise the next call measures again.
        if (processor.stageSession().isNordSectionActive(channel, group, selected))
            weightsValid[g] = true;
    }
    else if (soundingCount == 1)
    {
        int l = 0;
        while (!sounding[(size_t) l])
            ++l;
        // A silent morph-driven layer at 0 is left to its morph.
        const bool keep =
            value == 0 && level[(size_t) l] == 0 && target[(size_t) l] == 0 && layerHasLevelMorph(group, l);
        if (!keep)
        {
            weight(l) = 1.0f;
            weightsValid[g] = true;
            processor.stageSession().panel().applyNordPanelValue(channel, group, l, value);
        }
    }
    else
    {
        float d = 0.0f;
        for (int i = 0; i < n; ++i)
            if (sounding[(size_t) i])
                d = std::max(d, weight(i));
        // Every sounding layer has zero weight, so scaling could never raise any of them. A
        // nonzero value goes to the selected layer, or to the first sounding one if the selected
        // layer is silent.
        if (d <= kNoWeight)
        {
            if (value != 0)
            {
                int l = selected;
                if (!sounding[(size_t) l])
                    for (l = 0; l < n && !sounding[(size_t) l]; ++l)
                    {}
                weight(l) = 1.0f;
                weightsValid[g] = true;
                processor.stageSession().panel().applyNordPanelValue(channel, group, l, value);
            }
        }
        else
            for (int i = 0; i < n; ++i)
            {
                const float f = std::min(1.0f, weight(i));
                if (!sounding[(size_t) i] || f <= kNoWeight)
                    continue;
                // Fader 80 with weights 1.0 and 0.5 writes 80 and 40. Fader 0 writes 0 to both,
                // and the stored weights bring the ratio back on the way up.
                processor.stageSession().panel().applyNordPanelValue(channel, group, i,
                                              juce::jlimit(0, 127, (int) std::lround((double) value * (double) f)));
            }
    }

    // Records what this call left behind, so that the next computeLayerWeights() does not take the
    // fader's own writes for an outside change and discard the weights.
    for (int i = 0; i < n; ++i)
    {
        const bool now = layerSounding(group, i);
        layerActiveSnapshot[(size_t) (w0 + i)] = now;
        layerLevelSnapshot[(size_t) (w0 + i)] = now ? layerLevel(group, i) : -1;
    }
    refresh();
    if (onProgramLoaded)
        onProgramLoaded();
}

void Overlay::wireSectionControls()
{
    for (size_t i = 0; i < layerButtons.size(); ++i)
        layerButtons[i].onClick = [this, i] {
            if (!closing)
                selectLayer((int) i);
        };
    for (size_t g = 0; g < groupFaders.size(); ++g)
    {
        auto& fader = groupFaders[g];
        fader.onDragStart = [this, g] {
            // The weights must be measured before the drag flag is set, because the flag turns off
            // the check for stale weights.
            computeLayerWeights((int) g);
            groupDragging[g] = true;
        };
        fader.onDragEnd = [this, g] { groupDragging[g] = false; };
        fader.onValueChange = [this, g] {
            // Values set while the controls are being updated are not edits and must not be
            // written to the layers.
            if (updatingControls || closing)
                return;
            setGroupLevel((int) g, (int) std::lround(groupFaders[g].getValue()));
        };
    }
    // The drawn panel's section buttons act as the tabs, its focus already set.
    canvas.onSectionFocus = [this](Canvas::SectionFocus focus) {
        if (closing)
            return;
        // Marks the section as picked by hand. resized() follows because the layout has to be
        // redone for the new section.
        sectionChosenByUser = true;
        activeSection = (int) focus;
        refresh();
        resized();
        repaint();
    };
    // Only takes over the selection; unlike selectLayer(), choosing the same layer again does not
    // switch it on or off.
    canvas.onLayerSelected = [this](int section, int layer) {
        if (closing)
            return;
        if (section == 0)
            organLayer = juce::jlimit(0, 1, layer);
        else if (section == 1)
            pianoLayer = juce::jlimit(0, 1, layer);
        else if (section == 2)
            synthLayer = juce::jlimit(0, 2, layer);
        refresh();
    };
}
} // namespace tavreldaw::nord
