/*
 * Works out which channel strips are shown, how far paging may go and where a press on an empty
 * strip counts. Listing and redirecting share one membership test, so the channels left out of the
 * strips are exactly those redirected to the main channel.
 */
#include "editor/navigation/ChannelPaging.h"

#include "engine/ChannelCount.h"

#include <cmath>

namespace channelpaging
{
namespace
{
constexpr int numChannels = tavrel::engine::kNumChannels;

bool isSessionMember(int channel, bool active, int main, unsigned mask)
{
    // The range check comes before the shift, which is undefined for a negative channel.
    return active && channel >= 0 && channel < numChannels && channel != main && (mask & (1u << channel)) != 0;
}
} // namespace

std::vector<int> visibleChannelOrder(bool active, int main, unsigned mask)
{
    std::vector<int> order;
    order.reserve(numChannels);
    for (int c = 0; c < numChannels; ++c)
        if (!isSessionMember(c, active, main, mask))
            order.push_back(c);
    return order;
}

int redirectToSessionMain(int channel, bool active, int main, unsigned mask)
{
    return isSessionMember(channel, active, main, mask) ? main : channel;
}

int clampFirstVisible(int first, int n, int visible)
{
    if (visible <= 0)
        return 0;
    // With 14 channels and 8 strips the first index stays within 0 to 6.
    return juce::jlimit(0, juce::jmax(0, juce::jmax(1, n) - visible), first);
}

int wheelStep(float dx, float dy)
{
    const float delta = std::abs(dx) > std::abs(dy) ? dx : dy;
    if (std::abs(delta) < minimumWheelDelta)
        return 0;
    return delta > 0.0f ? -1 : 1;
}

bool hitsAddGlyph(juce::Point<int> press, juce::Point<int> target)
{
    return juce::Rectangle<int>(target.x - 34, target.y - 34, 68, 68).contains(press);
}

juce::Point<int> addGlyphTarget(juce::Point<int> glyphCentre, juce::Rectangle<int> addButton)
{
    // A centre of exactly (0, 0) counts as not set.
    if (glyphCentre != juce::Point<int>())
        return glyphCentre;
    return { addButton.getCentreX(), addButton.getY() - 42 };
}
} // namespace channelpaging
