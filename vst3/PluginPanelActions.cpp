#include "vst3/PluginPanelActions.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <cmath>

namespace tavrel::vst3
{
void performPanelAction(NordStageEditorOverlay& overlay, int actionId)
{
    if (overlay.closing || actionId < 1 || actionId > 3999)
        return;
    const auto target = faithful::targetFromCode(actionId);
    if (!target.has_value())
        return;
    auto& canvas = overlay.getCanvas();
    const int control = target->controlId;
    if (target->variant == faithful::TargetVariant::StepDown || target->variant == faithful::TargetVariant::StepUp)
    {
        canvas.stepDial(control, target->variant == faithful::TargetVariant::StepUp ? 1 : -1);
        return;
    }
    if (control <= 0 || control == faithful::Keyboard || control >= faithful::controlCount)
        return;
    const bool secondary = target->variant == faithful::TargetVariant::Secondary;
    const auto kind = (int) faithful::controlTable()[(size_t) control].kind;
    if (kind < 6 || kind > 10)
    {
        canvas.handleControl(control, secondary);
        canvas.repaint();
    }
    else if (secondary)
        canvas.forwardControl(control);
}

void setPanelControlValue(NordStageEditorOverlay& overlay, int key, float value)
{
    if (overlay.closing)
        return;
    const float v = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
    for (const auto& pair : faithful::controlParameterPairs())
        if (pair.parameterNumber == key)
        {
            if (pair.controlId != 0)
                overlay.getCanvas().setSectionKnob(pair.controlId, v);
            return;
        }
}
} // namespace tavrel::vst3
