/*
 * Paints a rounded button face and, on top of it, a keyboard icon sized as a fraction of the
 * button, with minimum margins for tiny buttons.
 */
#include "editor/zones/ZoneEditButton.h"

void ZoneEditButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    // Pressed wins over hovered, so a held button stays in its brightest fill.
    g.setColour(juce::Colour(down ? 0xff262630 : highlighted ? 0xff21212a : 0xff1c1c23));
    g.fillRoundedRectangle(b.reduced(1.0f), 4.0f);
    g.setColour(juce::Colours::white.withAlpha(highlighted ? 0.16f : 0.07f));
    g.drawRoundedRectangle(b.reduced(0.5f), 4.0f, 0.8f);

    // A small keyboard: the outline, two white-key lines and three black keys.
    const auto icon = b.reduced(juce::jmax(0.2f * b.getWidth(), 3.0f), juce::jmax(0.28f * b.getHeight(), 4.0f));
    // Being disabled dims the icon but leaves the face as it is.
    g.setColour(juce::Colours::white.withAlpha(isEnabled() ? 0.86f : 0.35f));
    g.drawRoundedRectangle(icon, 1.4f, 1.0f);
    // Subtracting half the line width centres it on its fraction.
    for (const float at : { 0.33f, 0.66f })
        g.fillRect(icon.getX() + at * icon.getWidth() - 0.4f, icon.getY(), 0.8f, icon.getHeight());
    for (const float at : { 0.22f, 0.5f, 0.78f })
        g.fillRect(icon.getX() + at * icon.getWidth() - 0.9f, icon.getY(), 1.8f, 0.55f * icon.getHeight());
}
