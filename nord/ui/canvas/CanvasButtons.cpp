// The panel's button presses: the dispatcher and the few edits only the
// buttons make. The handlers live in PanelButtonEdits (organ, piano, program
// area) and SynthButtonEdits.
#include "engine/TimbresProcessor.h"
#include "nord/ui/canvas/ButtonEditContext.h"
#include "nord/ui/canvas/PanelButtonEdits.h"
#include "nord/ui/canvas/SynthButtonEdits.h"

namespace tavreldaw::nord
{
// Records the control first, even when no edit follows, because the message box and the program
// display use lastControl to decide where and how to show the readout. The repaint is also
// unconditional.
void NordPanelCanvas::handleControl(int controlId, juce::ModifierKeys modifiers)
{
    lastControl = controlId;
    ButtonPress press;
    press.id = controlId;
    // The right button sets both alt and a backward step; Shift with the left button sets alt but
    // keeps dir at 1.
    press.rightButton = modifiers.isRightButtonDown();
    press.alt = press.rightButton || modifiers.isShiftDown();
    press.dir = press.rightButton ? -1 : 1;
    // The range test must come before the table lookup, since the id is the index. Continuous
    // controls are skipped because this path only handles presses.
    if (controlId > 0 && controlId < faithful::controlCount
        && !faithful::isContinuous(faithful::controlTable()[(size_t) controlId].kind))
    {
        // The synth edits see the press only when the panel edits return false, so one press is
        // never handled twice.
        if (!PanelButtonEdits(*this).handle(press))
            SynthButtonEdits(*this).handle(press);
    }
    repaint();
}

// A secondary press is turned into a right-button press, so it also steps selectors backwards,
// unlike Shift.
void NordPanelCanvas::handleControl(int controlId, bool secondary)
{
    handleControl(controlId,
                  secondary ? juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier) : juce::ModifierKeys());
}

void NordPanelCanvas::selectOrganPreset(bool alt)
{
    setDrawbarPresetSync(alt);
}

// With an engine the session's flag counts, and the panel's own copy is used only without one.
// Layers outside 0 to 1 are clamped.
bool NordPanelCanvas::organPresetFlag(int layer) const
{
    const auto l = (size_t) juce::jlimit(0, 1, layer);
    if (processor == nullptr)
        return organPresetOn[l];
    return processor->stageSession().values().organPreset[l].load(std::memory_order_relaxed);
}

std::uint32_t NordPanelCanvas::sectionSoloMask() const
{
    return processor != nullptr ? processor->stageSession().values().sectionSoloMask.load(std::memory_order_relaxed)
                                : 0u;
}

// Sync always turns the preset on; a plain press toggles it. The flag goes to both the panel's
// copy and the session, so organPresetFlag gives the new state with or without an engine.
void NordPanelCanvas::setDrawbarPresetSync(bool sync)
{
    setFocusedSection(0);
    const int layer = juce::jlimit(0, 1, organLayer);
    // Without a program there is no preset to show: a plain press leaves the
    // drawbars live.
    const bool on = sync || (programLoaded() && !organPresetFlag(layer));
    organPresetOn[(size_t) layer] = on;
    if (processor != nullptr)
    {
        processor->stageSession().values().organPreset[(size_t) layer].store(on, std::memory_order_relaxed);
        processor->sendChangeMessage();
    }
    if (sync)
        showReadout("SYNC: PRESET = DRAWBARS");
    else
        showReadout(on ? "PRESET: ON" : "PRESET: OFF (DRAWBAR LIVE)");
    notifyPanelEdited();
}

void NordPanelCanvas::soloSection(int mode)
{
    toggleSolo(mode);
}

void NordPanelCanvas::toggleSolo(int mode)
{
    mode = juce::jlimit(1, 2, mode);
    // Pressing the same mode while a solo is live clears it. Pressing the other mode falls through
    // and replaces the mask.
    if (sectionSoloMask() != 0 && mode == soloSectionMode)
    {
        if (processor != nullptr)
            processor->stageSession().values().sectionSoloMask.store(0, std::memory_order_relaxed);
        soloSectionMode = 0;
        showReadout("SOLO: OFF");
        return;
    }
    static const char* const sectionNames[3] = { "ORGAN", "PIANO", "SYNTH" };
    // Slots run organ 0-1, piano 2-3, synth 4-6; they index the session's channel table.
    static constexpr int firstSlot[3] = { 0, 2, 4 }, slotCount[3] = { 2, 2, 3 };
    const int section = juce::jlimit(0, 2, sectionFocus);
    const int selected = layerIndexOf(section);
    std::uint32_t mask = 0;
    if (processor != nullptr && processor->stageSession().isActive())
    {
        const auto& channels = processor->stageSession().record().sectionChannel;
        for (int l = 0; l < slotCount[section]; ++l)
        {
            const int c = channels[(size_t) (firstSlot[section] + l)];
            // Mode 1 takes the selected layer, mode 2 the whole section. Piano slots on channels 3
            // and 5 in mode 2 give 8 + 32 = 40. A channel out of range adds no bit, which also
            // keeps the shift valid.
            if ((mode == 2 || l == selected) && c >= 0 && c < NordSessionValues::kChannels)
                mask |= 1u << c;
        }
    }
    if (processor != nullptr)
        processor->stageSession().values().sectionSoloMask.store(mask, std::memory_order_relaxed);
    soloSectionMode = mode;
    if (mode == 1)
        showReadout("SOLO: " + sectionName(section, selected));
    else
        showReadout("SECTION SOLO: " + juce::String(sectionNames[section]));
}

// Points into the live session record, so use it at once and do not store it. It is null without
// an active session, and callers must test for that.
const Stage4SynthLayer* NordPanelCanvas::currentSynthRecord() const
{
    if (processor == nullptr || !processor->stageSession().isActive())
        return nullptr;
    return &processor->stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
}
} // namespace tavreldaw::nord
