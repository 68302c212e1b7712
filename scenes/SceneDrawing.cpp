/*
 * Builds the texts and small shapes that show a scene. The text helpers turn slot and channel data
 * into strings and keep no state, with sceneSoundSummary building on hasSound and keyName. The
 * drawing functions paint straight into the given Graphics and leave its colour and font changed,
 * so a caller sets its own afterwards.
 */
#include "scenes/SceneDrawing.h"

#include "scenes/SceneViewScale.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

namespace scenedraw
{
using sceneview::atLeast;

juce::String twoDigits(int index)
{
    return juce::String(index + 1).paddedLeft('0', 2);
}

juce::String keyName(int padKey)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamping keeps the lookup inside the table, but it also turns -1 into "C", so callers have
    // to test for "no key" first.
    return names[juce::jlimit(0, 11, padKey)];
}

juce::String sceneTitle(const SceneSlot& slot, int index)
{
    if (slot.song.isNotEmpty())
        return slot.song;
    if (slot.name.isNotEmpty())
        return slot.name;
    return "Cena " + juce::String(index + 1);
}

bool hasSound(const SceneChannelState& channel)
{
    // The timbre is not trimmed, so a name made only of spaces still counts as a sound.
    return channel.on && channel.timbre.isNotEmpty();
}

juce::StringArray sceneSoundSummary(const SceneSlot& slot)
{
    juce::StringArray out;
    for (const auto& channel : slot.channels)
        if (hasSound(channel))
            out.add(channel.timbre);
    // Needed because keyName would show a missing key as "C".
    if (slot.padKey >= 0)
        out.add("Pad " + keyName(slot.padKey));
    return out;
}

juce::String levelText(float vol)
{
    const double linear = 1.5 * (double) vol;
    // A stored volume of 1.0 gives 1.5 linear, shown as 3.5 dB. At 0.0001 or below the logarithm
    // is skipped, which avoids log10 of zero, and -1000 leads to the infinity text; anything above
    // that is louder than -80 dB.
    const double db = linear > 0.0001 ? 20.0 * std::log10(linear) : -1000.0;
    if (db < -90.0)
        return juce::String::fromUTF8("-\xe2\x88\x9e dB");
    return juce::String(db, 1) + " dB";
}

juce::Rectangle<float> drawSceneChip(juce::Graphics& g, juce::Point<float> anchor, const juce::String& text,
                                     const juce::Font& font, juce::Colour colour, float u, bool filled)
{
    const float h = (float) atLeast(18, 26, u);
    const float w = measureTextWidth(font, text) + 2.0f * (float) atLeast(6, 11, u);
    // Placed leftwards from the anchor: at (200, 50) with w 60 and h 20 the pill covers x 140 to
    // 200 and y 40 to 60.
    const juce::Rectangle<float> r(anchor.x - w, anchor.y - h / 2.0f, w, h);
    if (filled)
    {
        g.setColour(colour);
        g.fillRoundedRectangle(r, h / 2.0f);
    }
    else
    {
        g.setColour(colour.withAlpha(0.14f));
        g.fillRoundedRectangle(r, h / 2.0f);
        g.setColour(colour.withAlpha(0.55f));
        // Half a pixel inwards keeps the 1 pixel outline within the pill's rectangle.
        g.drawRoundedRectangle(r.reduced(0.5f), h / 2.0f, 1.0f);
    }
    g.setColour(filled ? juce::Colours::white : colour);
    g.setFont(font);
    g.drawText(text, r, juce::Justification::centred, false);
    return r;
}

void drawFieldLabel(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, const juce::Font& font,
                    int labelHeight)
{
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(font);
    // Lies outside r: with r at y 100 and a labelHeight of 14 it covers 86 to 100, so the caller
    // must leave that room free.
    g.drawText(text, juce::Rectangle<int>(r.getX(), r.getY() - labelHeight, r.getWidth(), labelHeight),
               juce::Justification::centredLeft, true);
}

void drawLiveBanner(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, juce::Colour colour, float u)
{
    const auto rf = r.toFloat();
    const float radius = rf.getHeight() / 2.0f;
    g.setColour(colour.withAlpha(0.14f));
    g.fillRoundedRectangle(rf, radius);
    g.setColour(colour.withAlpha(0.55f));
    g.drawRoundedRectangle(rf.reduced(0.5f), radius, 1.0f);

    const float d = (float) atLeast(8, 12, u);
    const float cx = rf.getX() + (float) atLeast(8, 16, u) + d / 2.0f;
    const float cy = rf.getCentreY();
    g.setColour(colour.withAlpha(0.3f));
    // The glow has twice the dot's diameter and is drawn first so that the dot stays on top.
    g.fillEllipse(cx - d, cy - d, 2.0f * d, 2.0f * d);
    g.setColour(colour);
    g.fillEllipse(cx - d / 2.0f, cy - d / 2.0f, d, d);

    // Measured from the edge of the dot, not of its glow.
    const int textX = (int) std::lround(cx + d / 2.0f) + atLeast(5, 10, u);
    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(TavrelLiveSkin::font(1, sceneview::sizeAtLeast(12.0f, 20, u)));
    g.drawFittedText(text, juce::Rectangle<int>(textX, r.getY(), juce::jmax(0, r.getRight() - textX), r.getHeight()),
                     juce::Justification::centredLeft, 1, 0.8f);
}
} // namespace scenedraw
