// Where the two on-screen pedals stand in Full Nord mode, and the pad pedal's
// link to the engine's continuous pad.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::placePedals() {}

bool Overlay::searchPedalPlacement(bool, bool, juce::Rectangle<int>&, juce::Rectangle<int>&)
{
    return false;
}

bool Overlay::hasPadEngine() const
{
    return processor.getHost()->hasContinuousPad();
}

void Overlay::wirePadPedal() {}
} // namespace tavreldaw::nord
