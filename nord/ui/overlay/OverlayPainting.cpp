// What the overlay draws itself: background, top bar, canvas frame and the
// Studio view's cards and captions (the children paint on top).
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0b0c10));
}

void Overlay::paintStudioCard(juce::Graphics&, juce::Rectangle<int>, const juce::String&, const juce::String&, int) {}

void Overlay::paintKnobCaption(juce::Graphics&, juce::Rectangle<int>, const juce::String&, const juce::String&, bool) {}

void Overlay::paintArtworkTile(juce::Graphics&, juce::Rectangle<int>, const juce::String&, int) {}

void Overlay::paintRowLabel(juce::Graphics&, juce::Rectangle<int>, const juce::String&) {}

juce::String Overlay::voiceText() const
{
    return {};
}
} // namespace tavreldaw::nord
