/*
 * Draws a still picture of the rotary state in the largest centred square that fits inside an 8
 * pixel margin. The setters store a value and ask for a repaint only if it differs, so they can be
 * called on every refresh at little cost. Painting derives everything from the speed mode and the
 * two levels; no timer runs here.
 */
#include "organ/ui/TavrelOrganRotaryVisualizer.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

#include <cmath>

namespace tavreldaw::organ
{
TavrelOrganRotaryVisualizer::TavrelOrganRotaryVisualizer()
{
    setTitle("Rotary cabinet motion");
    setDescription("Static reduced-motion visualisation of horn and drum speed");
    setInterceptsMouseClicks(false, false);
}

void TavrelOrganRotaryVisualizer::setSpeedMode(int mode)
{
    if (mode == speedMode)
        return;
    speedMode = mode;
    repaint();
}

void TavrelOrganRotaryVisualizer::setHornAndDrum(float h, float d)
{
    // Clamping comes before the comparison, so a repeated 1.4 equals the stored 1.0 and causes no
    // repaint.
    h = juce::jlimit(0.0f, 1.0f, h);
    d = juce::jlimit(0.0f, 1.0f, d);
    if (h == horn && d == drum)
        return;
    horn = h;
    drum = d;
    repaint();
}

juce::String TavrelOrganRotaryVisualizer::modeName(int mode)
{
    switch (mode)
    {
        case 1: return "SLOW";
        case 2: return "FAST";
        case 3: return "BRAKE";
        // Any other mode reads as STOP, in line with paint, which gives such a mode the shortest
        // arcs and an unturned rotor.
        default: return "STOP";
    }
}

juce::String TavrelOrganRotaryVisualizer::figuresText() const
{
    // The levels 0.68 and 0.61 give "H 68  D 61".
    return "H " + juce::String((int) std::lround(100.0f * horn)) + "  D "
           + juce::String((int) std::lround(100.0f * drum));
}

void TavrelOrganRotaryVisualizer::paint(juce::Graphics& g)
{
    const float cw = juce::jmax(0.0f, (float) getWidth() - 16.0f), ch = juce::jmax(0.0f, (float) getHeight() - 16.0f);
    // In a 200 x 120 component the free area is 184 x 104, so size is 104, dx is 48 and dy is 8.
    // Below 16 pixels the size stays at 0 instead of going negative.
    const float size = juce::jmin(cw, ch), dx = 8.0f + cw / 2.0f - size / 2.0f, dy = 8.0f + ch / 2.0f - size / 2.0f;
    const juce::Rectangle<float> dial(dx, dy, size, size);
    g.setColour(juce::Colour(palette::well));
    g.fillEllipse(dial);
    g.setColour(juce::Colour(palette::outline));
    g.drawEllipse(dial, 1.5f);
    const bool fast = speedMode == 2;
    const auto colour = juce::Colour(fast ? palette::red : palette::gold);
    // Sets both the length and the opacity of the arcs. The sweep is (level + 0.65) pi: about 297
    // degrees for FAST, 216 for SLOW, 167 for BRAKE and 131 for STOP.
    const float level = fast ? 1.0f : speedMode == 1 ? 0.55f : speedMode == 3 ? 0.28f : 0.08f;
    const auto c = dial.getCentre();
    for (int i = 0; i < 3; ++i)
    {
        // The rings are inset by 10, 21 and 32 pixels, so a size of 104 gives radii 42, 31 and 20;
        // the lower limit of 0 keeps a small dial from getting a negative radius.
        const float t = 10.0f + 11.0f * (float) i, r = juce::jmax(0.0f, size - 2.0f * t) / 2.0f;
        // Path arcs measure angles clockwise from the top, so the first ring starts at the left,
        // and each further ring starts about 30 degrees later.
        const float from = -juce::MathConstants<float>::halfPi + 0.52f * (float) i;
        juce::Path arc;
        arc.addCentredArc(c.x, c.y, r, r, 0.0f, from, from + (level + 0.65f) * juce::MathConstants<float>::pi, true);
        g.setColour(colour.withAlpha(0.32f + 0.2f * level));
        g.strokePath(arc, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    const float u = juce::jmax(0.0f, 0.4f * size);
    const auto rotor = juce::Rectangle<float>(u, u).withCentre(c);
    g.setColour(juce::Colour(palette::body));
    g.fillEllipse(rotor);
    g.setColour(colour);
    g.drawEllipse(rotor, 2.0f);
    const float w = fast ? 0.8f : speedMode == 1 ? 0.35f : 0.0f;
    g.setColour(juce::Colour(palette::secondary).withAlpha(0.8f));
    for (int j = 0; j < 3; ++j)
    {
        // Three blades 120 degrees apart, turned by w to suggest motion. These angles start at the
        // right, unlike those of the arcs, because they go straight into cos and sin. A length of
        // 0.45 u ends inside the rotor's radius of 0.5 u.
        const float B = (float) j * juce::MathConstants<float>::twoPi / 3.0f + w;
        g.drawLine(c.x, c.y, c.x + std::cos(B) * 0.45f * u, c.y + std::sin(B) * 0.45f * u, juce::jmax(0.08f * u, 3.0f));
    }
    g.setColour(juce::Colour(palette::primary));
    g.setFont(juce::Font(12.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
    g.drawText(
        modeName(speedMode),
        juce::Rectangle<float>(dx, dy + size - juce::jmin(size, 28.0f), size, juce::jmin(size, 28.0f)).toNearestInt(),
        juce::Justification::centred, true);
    g.setColour(juce::Colour(palette::secondary));
    g.setFont(juce::Font(9.5f));
    g.drawText(figuresText(), juce::Rectangle<float>(dx, dy, size, juce::jmin(size, 24.0f)).toNearestInt(),
               juce::Justification::centred, true);
}
} // namespace tavreldaw::organ
