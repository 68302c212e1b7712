#include "nord/ui/canvas/PedalPlacement.h"

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
namespace pedalplacement
{
juce::Rectangle<int> fitPedalBox(juce::Rectangle<int>, int)
{
    return {};
}
juce::Rectangle<int> defaultArea(juce::Rectangle<int>, const PanelLayout&)
{
    return {};
}
std::vector<PedalRegion> candidateRegions(juce::Rectangle<int>, const PanelLayout&)
{
    return {};
}
PedalBoxes defaultBoxes(juce::Rectangle<int>, bool, bool)
{
    return {};
}
bool tooSmallForDefault(juce::Rectangle<int>)
{
    return false;
}
PedalBoxes searchPlacement(const std::vector<PedalRegion>&, juce::Rectangle<int>, int, bool, bool)
{
    return {};
}
} // namespace pedalplacement

juce::Rectangle<int> NordStage4FaithfulCanvas<TimbresProcessor>::pedalArea() const
{
    return pedalplacement::defaultArea(getLocalBounds(), computeLayout()) + getPosition();
}

std::vector<PedalRegion> NordStage4FaithfulCanvas<TimbresProcessor>::pedalRegions() const
{
    auto regions = pedalplacement::candidateRegions(getLocalBounds(), computeLayout());
    for (auto& r : regions)
        r.area += getPosition();
    return regions;
}
} // namespace tavreldaw::nord
