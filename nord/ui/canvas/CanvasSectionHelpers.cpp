// The section helpers the panel's edits share: focus, layer switches and
// levels, octave, organ model, vibrato/chorus, percussion and piano type.
#include "nord/ui/canvas/ButtonEditContext.h"

namespace tavreldaw::nord
{
namespace canvassections_detail
{
// The seven section layers in the order organ A, organ B, piano A, piano B,
// synth A, synth B, synth C.
int layerSlot(int section, int layer) noexcept
{
    // The layer is clamped in each branch, so the result stays within 0 to 6 for any input. A
    // section other than 0 or 1 counts as synth: section 2 with layer 5 gives 4 + 2 = 6.
    if (section == 0)
        return juce::jlimit(0, 1, layer);
    if (section == 1)
        return 2 + juce::jlimit(0, 1, layer);
    return 4 + juce::jlimit(0, 2, layer);
}

const char* const pianoTypeNames[6] = { "GRAND", "UPRIGHT", "ELECTRIC", "CLAV", "DIGITAL", "MISC" };
const char* const organModelNames[6] = { "B3", "VOX", "FARFISA", "PIPE 1", "PIPE 2", "B3 BASS" };

// The vibrato/chorus settings each organ model offers, with the setting value
// the session keeps for each (the VOX keeps half of it, the FARFISA four).
struct VibratoChoice
{
    const char* name;
    // Compared by value, not by table position: setting 3 is C2 in the tonewheel table but V4 in
    // the FARFISA one.
    int setting;
};
const VibratoChoice tonewheelVibrato[] = {
    { "V1", 0 }, { "C1", 1 }, { "V2", 2 }, { "C2", 3 }, { "V3", 4 }, { "C3", 5 }
};
const VibratoChoice voxVibrato[] = { { "V1", 0 }, { "V2", 2 }, { "V3", 4 } };
const VibratoChoice farfisaVibrato[] = { { "V1", 0 }, { "V2", 1 }, { "V3", 2 }, { "V4", 3 } };

// The count must match the length of the table returned with it, since callers index by it. Models
// other than 1 and 2 share the tonewheel table.
std::pair<const VibratoChoice*, int> vibratoChoices(int model) noexcept
{
    if (model == 1)
        return { voxVibrato, 3 };
    if (model == 2)
        return { farfisaVibrato, 4 };
    return { tonewheelVibrato, 6 };
}
} // namespace canvassections_detail

// An unchanged section returns early, so the listener hears about real changes only.
void NordPanelCanvas::setSectionFocus(int section)
{
    section = juce::jlimit(0, 2, section);
    if (section == sectionFocus)
        return;
    sectionFocus = section;
    if (onSectionFocus)
        onSectionFocus((SectionFocus) section);
    repaint();
}

// With a processor the switch is made there and the cached flag is refreshed afterwards; without
// one the cached flag itself is flipped.
void NordPanelCanvas::toggleSectionOn(int section, int layer)
{
    section = juce::jlimit(0, 2, section);
    const int slot = canvassections_detail::layerSlot(section, layer);
    // Recovers the clamped layer from the slot: piano layer 5 gives slot 3, and 3 - 2 is layer 1.
    layer = slot - canvassections_detail::layerSlot(section, 0);
    if (processor != nullptr)
        processor->handleNordPanelButton(channel, section, layer);
    else
        layerOn[(size_t) slot] = !layerOn[(size_t) slot];
    if (onSectionsEdited)
        onSectionsEdited();
    // Must come before the readout, because this call refreshes layerOn from the processor and the
    // text below depends on it.
    setSectionLevel(section, layer, layerLevel[(size_t) slot]);
    showReadout(sectionName(section, layer) + (layerOn[(size_t) slot] ? ": ON" : ": OFF"));
    notifyPanelEdited();
}

// Updates the cached flag and level shown on the panel; it does not write a level to the
// processor.
void NordPanelCanvas::setSectionLevel(int section, int layer, int level)
{
    section = juce::jlimit(0, 2, section);
    const int slot = canvassections_detail::layerSlot(section, layer);
    layer = slot - canvassections_detail::layerSlot(section, 0);
    if (processor != nullptr)
        layerOn[(size_t) slot] = processor->isNordSectionActive(channel, section, layer);
    // An active layer takes the processor's level and ignores the argument. Otherwise the argument
    // is clamped and kept, so a layer switched off by toggleSectionOn retains its last level.
    layerLevel[(size_t) slot] = processor != nullptr && layerOn[(size_t) slot]
                                    ? juce::jlimit(0, 127, processor->getNordSectionLevel(channel, section, layer))
                                    : juce::jlimit(0, 127, level);
}

void NordPanelCanvas::shiftOctave(int section, int delta)
{
    section = juce::jlimit(0, 2, section);
    const int layer = layerIndexOf(section);
    // The cached shift is held per section, not per layer, so the selected layer's own value from
    // the program takes precedence when there is one.
    int base = octaveShift[(size_t) section];
    if (const auto* p = canvasSessionProgram(*this))
        base = section == 0   ? p->organ.layers[(size_t) juce::jlimit(0, 1, layer)].octaveShift
               : section == 1 ? p->piano.layers[(size_t) juce::jlimit(0, 1, layer)].octaveShift
                              : p->synth.layers[(size_t) juce::jlimit(0, 2, layer)].octaveShift;
    // The sum is clamped, not the step: a base of 3 with a delta of 2 stops at 4.
    const int value = juce::jlimit(-4, 4, base + delta);
    if (processor != nullptr)
    {
        processor->ensureNordSession(channel);
        // Looked up again after ensureNordSession, so a program that was absent at the first
        // lookup can still receive the edit.
        if (auto* p = canvasSessionProgram(*this))
        {
            if (section == 0)
                p->organ.layers[(size_t) juce::jlimit(0, 1, layer)].octaveShift = value;
            else if (section == 1)
                p->piano.layers[(size_t) juce::jlimit(0, 1, layer)].octaveShift = value;
            else
                p->synth.layers[(size_t) juce::jlimit(0, 2, layer)].octaveShift = value;
            // Runs after the shift is stored, so the routing is applied with the new value in
            // place.
            processor->applyNordSectionRouting();
        }
    }
    octaveShift[(size_t) section] = value;
    showReadout("OITAVA: " + juce::String(value > 0 ? "+" : "") + juce::String(value));
    notifyPanelEdited();
}

void NordPanelCanvas::setOrganModel(int slot)
{
    // The slot also indexes the six model names, so it has to be clamped before use.
    slot = juce::jlimit(0, 5, slot);
    if (processor != nullptr)
        processor->setNordOrganModel(channel, organLayer, slot);
    // The vibrato mode is left as it is, though the new model may not offer it; cycleVibratoChorus
    // copes with that.
    organModel = slot;
    showReadout("ORGAN MODEL: " + juce::String(canvassections_detail::organModelNames[slot]));
    notifyPanelEdited();
}

// Steps through OFF and the current model's settings as one ring. On the VOX with setting 2, the
// position is 2, a forward step gives 3, and that selects V3 with setting 4.
void NordPanelCanvas::cycleVibratoChorus(int direction)
{
    const auto [choices, count] = canvassections_detail::vibratoChoices(organModel);
    // Position 0 is OFF, 1..count the model's settings.
    int position = 0;
    if (vibratoChorusOn)
    {
        // Starts at the first setting in case the current mode is not in this model's table, such
        // as mode 5 on the VOX.
        position = 1;
        for (int i = 0; i < count; ++i)
            if (choices[i].setting == vibratoChorusMode)
                position = i + 1;
    }
    // A direction of 0 counts as forward. The extra position is OFF.
    position = cycleStep(position, direction < 0 ? -1 : 1, count + 1);
    const bool on = position > 0;
    // Going to OFF keeps the last mode, since position 0 has no table entry to read.
    const int mode = on ? choices[position - 1].setting : vibratoChorusMode;
    if (auto ops = canvasSessionOps(*this))
        ops->setNordOrganParam(channel, organLayer, on, mode);
    vibratoChorusOn = on;
    vibratoChorusMode = mode;
    showReadout(on ? "VIB/CHORUS: " + juce::String(choices[position - 1].name) : juce::String("VIB/CHORUS: OFF"));
    notifyPanelEdited();
}

// The four flags are sent and cached as a set, so a caller changing one must pass the current
// values of the other three.
void NordPanelCanvas::setPercussion(bool on, bool third, bool fast, bool soft, const juce::String& text)
{
    if (processor != nullptr)
        processor->setNordOrganPercussion(channel, organLayer, on, third, fast, soft);
    percussionOn = on;
    percussionThird = third;
    percussionFast = fast;
    percussionSoft = soft;
    showReadout(text);
    notifyPanelEdited();
}

void NordPanelCanvas::selectPianoType(int type)
{
    type = juce::jlimit(0, 5, type);
    if (auto ops = canvasSessionOps(*this))
    {
        // The cached type changes only when the session operation reports success.
        if (ops->setNordSectionParams(channel, pianoLayer, type, 0, -1))
            pianoType = type;
    }
    showReadout("PIANO: " + juce::String(canvassections_detail::pianoTypeNames[type]));
    notifyPanelEdited();
}

// Both arguments end up clamped, so out-of-range values still give a valid name.
juce::String NordPanelCanvas::sectionName(int section, int layer)
{
    static const char* const names[7] = { "ORGAN A", "ORGAN B", "PIANO A", "PIANO B", "SYNTH A", "SYNTH B", "SYNTH C" };
    return names[canvassections_detail::layerSlot(juce::jlimit(0, 2, section), layer)];
}

int NordPanelCanvas::layerIndexOf(int section) const
{
    return section == 0 ? organLayer : section == 1 ? pianoLayer : synthLayer;
}
} // namespace tavreldaw::nord
