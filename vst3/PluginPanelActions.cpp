/*
 * Passes learned panel actions and values on to a Stage overlay, after checking the id range and
 * clamping the value.
 */
#include "vst3/PluginPanelActions.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <cmath>

namespace tavrel::vst3
{
void performPanelAction(NordStageEditorOverlay& overlay, int actionId)
{
    if (actionId >= 1 && actionId <= 3999)
        overlay.runPanelAction(actionId);
}

void setPanelControlValue(NordStageEditorOverlay& overlay, int key, float value)
{
    if (overlay.closing)
        return;
    // NaN would slip through a clamp, so non-finite input becomes 0; even infinity gives 0, not 1.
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
