// The overlay's refresh, panel model and channel bindings: the engine's state
// mirrored into the widgets, the display texts and the canvas's model.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::refresh() {}

void Overlay::setLayerButtonState(juce::Button&, int, bool, bool, bool) {}

juce::String Overlay::slotLabel() const
{
    return {};
}

juce::String Overlay::formatFrequency(double)
{
    return {};
}

juce::String Overlay::midiNoteName(int)
{
    return {};
}

bool Overlay::isChannelSounding(int, int) const
{
    return false;
}

int Overlay::pianoLayerChannel() const
{
    return -1;
}

int Overlay::synthLayerChannel() const
{
    return -1;
}

std::pair<int, int> Overlay::targetSection() const
{
    return { 1, pianoLayer };
}

NordLayerFxState Overlay::targetFxState()
{
    return {};
}

void Overlay::stepEffectType(int, int) {}

void Overlay::chooseInitialSection() {}

void Overlay::rebindChannelAttachments(int, int) {}
} // namespace tavreldaw::nord
