/*
 * A positive tavrelU wins; otherwise the tighter of height and width decides, so 1496 by 900 gives
 * 1.0 before the clamp.
 */
#include "scenes/SceneViewScale.h"

float sceneUiScale(const juce::Component& c)
{
    const auto& v = c.getProperties()[juce::Identifier("tavrelU")];
    if (!v.isVoid())
    {
        const double u = (double) v;
        if (u > 0.0)
            return (float) u;
    }
    const float byHeight = (float) c.getHeight() / 900.0f;
    const float byWidth = (float) (c.getWidth() + 104) / 1600.0f;
    return juce::jlimit(0.44f, 1.4f, juce::jmin(byHeight, byWidth));
}
