/*
 * Paints the header's audio button in one of four looks, working out at paint time which look
 * applies, so a changed property, ID or parent needs no more than a repaint. paintButton picks the
 * look and either hands the drawing to the look and feel or draws it here. The pill look takes its
 * geometry from pillLayout, a static function that does no drawing, and paintPill then fills the
 * places it returns.
 */
#include "app/audio/AudioMidiButton.h"

#include "app/audio/detail/SpeakerGlyph.h"
#include "ui/skin/NordLookAndFeel.h"

namespace
{
const juce::Colour accent(0xffff5a6e);

// A small keyboard outline with two key lines and three black keys.
void drawKeyboard(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour.withMultipliedAlpha(0.9f));
    g.drawRoundedRectangle(box.reduced(0.5f), 1.5f, 1.0f);
    // A box 18 wide has thirds of 6, so the key lines fall at 6 and 12 from its left edge and run
    // over the lower half.
    const auto third = box.getWidth() / 3.0f;
    for (int i = 1; i < 3; ++i)
        g.drawVerticalLine(juce::roundToInt(box.getX() + third * (float) i), box.getY() + box.getHeight() * 0.5f,
                           box.getBottom());
    g.setColour(colour.withMultipliedAlpha(0.95f));
    for (int i = 0; i < 3; ++i)
        g.fillRect(juce::Rectangle<float>(box.getX() + third * ((float) i + 0.7f), box.getY(), third * 0.6f,
                                          box.getHeight() * 0.55f));
}
} // namespace

AudioMidiButton::AudioMidiButton(const juce::String& name) : AudioMidiButtonBase(name) {}

AudioMidiButton::Look AudioMidiButton::currentLook() const
{
    // The skin property is tested first and wins over the component ID; a property that was not
    // set reads as an empty string and falls through.
    if (getProperties()["tavrelSkin"].toString() == "rail")
        return Look::rail;
    if (getComponentID() == "headerNav")
        return isDesktopShellComponent(this) ? Look::desktopHeader : Look::headerTab;
    return Look::pill;
}

void AudioMidiButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const bool active = isActive();
    auto& lf = getLookAndFeel();
    switch (currentLook())
    {
        case Look::rail:
            lf.drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted, down);
            lf.drawButtonText(g, *this, highlighted, down);
            return;
        case Look::desktopHeader:
            lf.drawButtonBackground(g, *this, active ? juce::Colour(0xffd92b40) : juce::Colours::transparentBlack,
                                    highlighted, down);
            // The icon needs the application's own look and feel; under another one the desktop
            // header gets its background alone.
            if (auto* skin = dynamic_cast<NordLookAndFeel*>(&lf))
                skin->drawSaveIcon(g, *this, down, active);
            return;
        case Look::headerTab: paintHeaderTab(g, highlighted, down, active); return;
        case Look::pill: paintPill(g, highlighted, down, active); return;
    }
}

void AudioMidiButton::paintHeaderTab(juce::Graphics& g, bool highlighted, bool down, bool active)
{
    const auto bounds = getLocalBounds().toFloat();
    if (down)
        g.fillAll(juce::Colours::white.withAlpha(0.06f));
    else if (highlighted)
        g.fillAll(juce::Colours::white.withAlpha(0.032f));

    g.setColour(juce::Colours::white.withAlpha(0.055f));
    // The lower limit of 8 stops the separator from running upwards: at a height of 12 it would
    // end at 4, and instead it has no length.
    g.drawVerticalLine(getWidth() - 1, 8.0f, juce::jmax(8.0f, bounds.getHeight() - 8.0f));

    const auto colour = active ? accent : juce::Colours::white.withAlpha(0.78f);
    const juce::Font font(11.0f, juce::Font::bold);
    const auto text = getLabel().toUpperCase();
    const float textWidth = (float) font.getStringWidthFloat(text);
    // The 20 is the 14 px glyph plus a 6 px gap. With a width of 100 and text 50 wide the pair
    // takes 70, so the glyph starts at 15 and the text at 35.
    const float pairWidth = 20.0f + textWidth;
    const float left = juce::jmax(0.0f, (bounds.getWidth() - pairWidth) * 0.5f);
    g.setColour(colour);
    devicenames::drawSpeakerGlyph(g, { left, bounds.getCentreY() - 7.0f, 14.0f, 14.0f });
    g.setFont(font);
    g.drawText(text,
               juce::Rectangle<float>(left + 20.0f, 0.0f, juce::jmax(0.0f, bounds.getWidth() - left - 20.0f),
                                      bounds.getHeight()),
               juce::Justification::centredLeft, false);

    if (active)
    {
        g.setColour(accent.withAlpha(0.9f));
        g.fillRect(juce::Rectangle<float>(12.0f, bounds.getHeight() - 4.0f, juce::jmax(0.0f, bounds.getWidth() - 24.0f),
                                          2.0f));
    }
}

void AudioMidiButton::paintPill(juce::Graphics& g, bool highlighted, bool down, bool active)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float r = juce::jmin(h * 0.28f, 7.0f);
    const auto body = juce::Rectangle<float>(0.0f, 0.0f, w, h);
    juce::Path shape;
    shape.addRoundedRectangle(body.reduced(0.5f), r);

    const float shadowAlpha = down ? 0.25f : (highlighted ? 0.45f : 0.35f);
    juce::DropShadow(juce::Colours::black.withAlpha(shadowAlpha), down ? 2 : 4, { 0, down ? 1 : 2 })
        .drawForPath(g, shape);

    juce::Colour top, bottom;
    // The order sets precedence: pressed beats hovered, hovered beats active. The pressed gradient
    // is the one that gets lighter downwards, which makes the pill look sunk in.
    if (down)
        top = juce::Colour(0xff12151c), bottom = juce::Colour(0xff1f2530);
    else if (highlighted)
        top = juce::Colour(0xff2b3342), bottom = juce::Colour(0xff181d27);
    else if (active)
        top = juce::Colour(0xff252c38), bottom = juce::Colour(0xff161a22);
    else
        top = juce::Colour(0xff202530), bottom = juce::Colour(0xff13161d);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillPath(shape);

    const float shineAlpha = down ? 0.08f : (highlighted ? 0.25f : (active ? 0.2f : 0.14f));
    const auto shine = juce::Rectangle<float>(1.2f, 1.2f, juce::jmax(0.0f, w - 2.4f), 1.2f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(shineAlpha), shine.getX(), shine.getY(),
                                           juce::Colours::white.withAlpha(0.0f), shine.getRight(), shine.getY(),
                                           false));
    g.fillRoundedRectangle(shine, r * 0.5f);

    // Active wins over hovered here, the reverse of the gradient above, so an open page keeps its
    // accent outline under the mouse.
    if (active)
    {
        g.setColour(accent.withAlpha(0.9f));
        g.fillRect(juce::Rectangle<float>(r * 0.5f, 0.0f, juce::jmax(0.0f, w - r), 2.0f));
        g.setColour(accent.withAlpha(0.35f));
        g.drawRoundedRectangle(body.reduced(1.5f), r, 1.0f);
        g.setColour(accent);
        g.drawRoundedRectangle(body.reduced(0.7f), r, 1.4f);
    }
    else if (highlighted)
    {
        g.setColour(juce::Colour(0xffd92b40).withAlpha(0.75f));
        g.drawRoundedRectangle(body.reduced(0.6f), r, 1.2f);
    }
    else
    {
        g.setColour(juce::Colour(0xff2b2b36).withAlpha(0.8f));
        g.drawRoundedRectangle(body.reduced(0.5f), r, 1.0f);
    }

    const auto layout = pillLayout(w, h, getLabel(), down);
    const auto light = layout.lightCentre;
    const float n = layout.lightRadius;
    if (active)
    {
        const juce::Colour green(0xff3ddc84);
        g.setColour(green.withAlpha(0.4f));
        g.fillEllipse(juce::Rectangle<float>(2.0f * (n + 2.0f), 2.0f * (n + 2.0f)).withCentre(light));
        g.setColour(green);
        g.fillEllipse(juce::Rectangle<float>(2.0f * n, 2.0f * n).withCentre(light));
        g.setColour(juce::Colours::white.withAlpha(0.75f));
        g.fillEllipse(light.x - n * 0.5f, light.y - n * 0.6f, n * 0.6f, n * 0.6f);
    }
    else
    {
        // The unlit light has a radius of 0.8 times n, so it is smaller than the lit one around
        // the same centre.
        g.setColour(juce::Colour(0xff404958));
        g.fillEllipse(juce::Rectangle<float>(1.6f * n, 1.6f * n).withCentre(light));
    }

    const auto glyphColour =
        active ? juce::Colours::white : (highlighted ? juce::Colour(0xfff0f4fa) : juce::Colour(0xffb0b9c6));
    g.setColour(glyphColour);
    devicenames::drawSpeakerGlyph(g, layout.speaker);
    if (!layout.keyboard.isEmpty())
        drawKeyboard(g, layout.keyboard, glyphColour);

    if (!layout.label.isEmpty())
    {
        g.setColour(active || highlighted ? juce::Colours::white : juce::Colour(0xffd0d8e4));
        g.setFont(juce::Font(juce::jlimit(10.0f, 13.0f, h * 0.42f), juce::Font::bold));
        g.drawFittedText(getLabel().trim(), layout.label.toNearestInt(), juce::Justification::centredLeft, 1);
    }
}

// Places the parts from left to right with x as the running edge. For 120 by 32 the corner radius
// is 7, the light has radius 3.2 at x 9.1, the 14.72 px speaker starts at 17.3, the keyboard at
// 36.02 and the label at 57.21, which leaves it 58.79 wide.
AudioMidiButton::PillLayout AudioMidiButton::pillLayout(float w, float h, const juce::String& label, bool down)
{
    PillLayout layout;
    const float r = juce::jmin(h * 0.28f, 7.0f);
    // A pressed pill moves its contents down by 1 px, through cy for the glyphs and through the
    // label's y.
    const float shift = down ? 1.0f : 0.0f;
    const float cy = h * 0.5f + shift;
    layout.lightRadius = juce::jlimit(2.2f, 3.2f, h * 0.1f);
    layout.lightCentre = { 0.7f * r + layout.lightRadius + 1.0f, cy };

    const float speaker = juce::jlimit(10.0f, 16.0f, h * 0.46f);
    float x = layout.lightCentre.x + layout.lightRadius + 5.0f;
    layout.speaker = { x, cy - speaker * 0.5f, speaker, speaker };
    x += speaker + 4.0f;

    // x advances past the keyboard when there is one, so without it the label moves left into the
    // space: at 120 by 32 it starts at 36.02. The label is trimmed before the comparison, so
    // spaces around it make no difference.
    if (label.trim() != juce::String::fromUTF8("Áudio") && w >= 90.0f)
    {
        const float kw = speaker * 1.1f, kh = speaker * 0.72f;
        layout.keyboard = { x, cy - kh * 0.5f, kw, kh };
        x += kw + 5.0f;
    }
    if (w - x - 4.0f > 10.0f)
        layout.label = { x, shift, w - x - 4.0f, h };
    return layout;
}
