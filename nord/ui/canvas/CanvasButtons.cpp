// The panel's button presses: the dispatcher and the few edits only the
// buttons make. The handlers live in PanelButtonEdits (organ, piano, program
// area) and SynthButtonEdits.
#include "nord/ui/canvas/ButtonEditContext.h"
#include "nord/ui/canvas/PanelButtonEdits.h"
#include "nord/ui/canvas/SynthButtonEdits.h"

namespace tavreldaw::nord
{
void NordPanelCanvas::handleControl(int controlId, juce::ModifierKeys modifiers)
{
    lastControl = controlId;
    ButtonPress press;
    press.id = controlId;
    press.rightButton = modifiers.isRightButtonDown();
    press.alt = press.rightButton || modifiers.isShiftDown();
    press.dir = press.rightButton ? -1 : 1;
    if (controlId > 0 && controlId < faithful::controlCount
        && !faithful::isContinuous(faithful::controlTable()[(size_t) controlId].kind))
    {
        if (!PanelButtonEdits(*this).handle(press))
            SynthButtonEdits(*this).handle(press);
    }
    repaint();
}

void NordPanelCanvas::handleControl(int controlId, bool secondary)
{
    handleControl(controlId,
                  secondary ? juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier) : juce::ModifierKeys());
}

void NordPanelCanvas::selectOrganPreset(bool alt)
{
    auto& preset = organPresetOn[(size_t) juce::jlimit(0, 1, organLayer)];
    if (alt)
    {
        preset = true;
        showReadout("SYNC: PRESET = DRAWBARS");
    }
    else
    {
        preset = !preset;
        showReadout(preset ? "PRESET: ON" : "PRESET: OFF (DRAWBAR LIVE)");
    }
    notifyPanelEdited();
}

void NordPanelCanvas::soloSection(int mode)
{
    soloSectionMode = soloSectionMode == mode ? 0 : juce::jlimit(0, 2, mode);
    static const char* const sectionNames[3] = { "ORGAN", "PIANO", "SYNTH" };
    const int section = juce::jlimit(0, 2, sectionFocus);
    if (soloSectionMode == 0)
        showReadout("SOLO: OFF");
    else if (soloSectionMode == 1)
        showReadout("SOLO: " + sectionName(section, layerIndexOf(section)));
    else
        showReadout("SECTION SOLO: " + juce::String(sectionNames[section]));
    notifyPanelEdited();
}

const Stage4SynthLayer* NordPanelCanvas::currentSynthRecord() const
{
    if (processor == nullptr || !processor->getNordSession().isActive())
        return nullptr;
    return &processor->getNordSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
}
} // namespace tavreldaw::nord
