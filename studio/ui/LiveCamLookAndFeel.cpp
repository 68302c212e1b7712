/*
 * Paints a dark skin for buttons, toggles, combo boxes, popup rows and sliders, plus a segmented
 * level meter. JUCE calls the draw overrides during painting, and they take their state from the
 * component passed in: enabled, toggled, focused, its component ID and its properties. A button is
 * painted in two passes, first the background and then the text with an optional icon, so both
 * must agree on insets and on how a disabled button fades. The meter turns a linear level into
 * decibels once and derives its bars, colours and readout from that value.
 */
#include "studio/ui/LiveCamLookAndFeel.h"

#include <cmath>

namespace tavrelstudio
{
namespace
{
const juce::Colour skinAccent(0xffd92b40);
const juce::Colour skinPanel(0xff1c1c24);
const juce::Colour skinOutline(0xff2b2b36);
const juce::Colour skinText(0xfff5f3f4);
const juce::Colour skinSecondary(0xffa3a1ad);

// The component ID alone marks the record button. A button whose ID differs gets the ordinary
// panel colour and an outline.
bool isRecordButton(const juce::Component& c)
{
    return c.getComponentID() == "liveCamRecord";
}
} // namespace

LiveCamLookAndFeel::LiveCamLookAndFeel()
{
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff24242e));
    setColour(juce::ComboBox::textColourId, skinText);
    setColour(juce::ComboBox::outlineColourId, skinOutline);
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff21212a));
    setColour(juce::PopupMenu::textColourId, skinText);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff4b2735));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour(juce::Slider::textBoxTextColourId, skinText);
    setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::textColourId, skinText);
    setColour(juce::TextEditor::highlightColourId, skinAccent.withAlpha(0.35f));
}

juce::Colour LiveCamLookAndFeel::buttonBaseColour(const juce::Button& b)
{
    // Tested before the toggle state, so the record button keeps the accent colour whether it is
    // on or off.
    if (isRecordButton(b))
        return skinAccent;
    return b.getToggleState() ? juce::Colour(0xff2a1219) : skinPanel;
}

// The background colour JUCE passes in is ignored, so setting a button's own colour has no effect
// here. Hover and press add up: a button that is both is first brightened, then darkened. The fade
// for a disabled button comes last and scales whatever colour resulted.
void LiveCamLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                              bool down)
{
    // 1. Base colour.
    auto c = buttonBaseColour(b);
    if (highlighted)
        c = c.brighter(0.08f);
    if (down)
        c = c.darker(0.15f);
    c = c.withMultipliedAlpha(b.isEnabled() ? 1.0f : 0.35f);

    // 2. Body.
    const auto r = b.getLocalBounds().toFloat().reduced(0.6f);
    g.setColour(c);
    g.fillRoundedRectangle(r, 6.0f);

    // 3. Outline (never on the record button).
    if (!isRecordButton(b))
    {
        auto o = b.getToggleState() ? skinAccent.withAlpha(0.45f) : skinOutline;
        g.setColour(o.withMultipliedAlpha(b.isEnabled() ? 1.0f : 0.4f));
        // A 1 px stroke reaches 0.5 px to each side of its path, so the 0.6 px inset of the body
        // keeps the whole outline inside the component.
        g.drawRoundedRectangle(r, 6.0f, 1.0f);
    }

    // 4. Focus ring.
    if (b.hasKeyboardFocus(false))
    {
        // The ring sits 2 px further in than the body's edge, so it stays visible beside the
        // outline. It is not faded for disabled buttons.
        g.setColour(skinText.withAlpha(0.6f));
        g.drawRoundedRectangle(b.getLocalBounds().toFloat().reduced(2.6f), 7.0f, 1.0f);
    }
}

juce::Font LiveCamLookAndFeel::getTextButtonFont(juce::TextButton& b, int buttonHeight)
{
    // Either condition gives the small font: a height of 39 yields 12.5, and 40 yields 14 unless
    // the property is present, whatever its value.
    const bool small = buttonHeight < 40 || b.getProperties().contains("tavrelCamTouch");
    return juce::Font(small ? 12.5f : 14.0f, juce::Font::bold);
}

// Draws in the colour currently set on the graphics context, so the caller must choose it first.
// An unknown name draws nothing. "record" and "stop" are fixed 11 px shapes around the centre,
// while the others also measure from the edges of the rectangle, which drawButtonText makes 17 px
// square.
void LiveCamLookAndFeel::drawButtonIcon(juce::Graphics& g, const juce::String& icon, juce::Rectangle<float> r)
{
    const auto c = r.getCentre();
    if (icon == "camera")
    {
        // With a rectangle 17 px wide starting at 0, the body ends at 10.64 and the lens runs from
        // 11.64, where it is narrow, to 17.
        const juce::Rectangle<float> body(r.getX(), c.y - 6.0f, 10.64f, 12.0f);
        g.drawRoundedRectangle(body, 2.5f, 1.0f);
        juce::Path lens;
        lens.startNewSubPath(r.getRight(), c.y - 4.5f);
        lens.lineTo(body.getRight() + 1.0f, c.y - 1.5f);
        lens.lineTo(body.getRight() + 1.0f, c.y + 1.5f);
        lens.lineTo(r.getRight(), c.y + 4.5f);
        lens.closeSubPath();
        g.strokePath(lens, juce::PathStrokeType(1.4f));
    }
    else if (icon == "record")
    {
        g.fillEllipse(juce::Rectangle<float>(11.0f, 11.0f).withCentre(c));
    }
    else if (icon == "stop")
    {
        g.fillRoundedRectangle(juce::Rectangle<float>(11.0f, 11.0f).withCentre(c), 2.0f);
    }
    else if (icon == "back")
    {
        juce::Path p;
        p.startNewSubPath(r.getX() + 3.0f, c.y);
        p.lineTo(r.getRight() - 2.0f, c.y);
        p.startNewSubPath(r.getX() + 8.0f, c.y - 5.0f);
        p.lineTo(r.getX() + 3.0f, c.y);
        p.lineTo(r.getX() + 8.0f, c.y + 5.0f);
        g.strokePath(p, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (icon == "play")
    {
        juce::Path p;
        p.addTriangle(r.getX() + 4.0f, r.getY() + 2.5f, r.getX() + 4.0f, r.getBottom() - 2.5f, r.getRight() - 2.0f,
                      c.y);
        g.fillPath(p);
    }
}

void LiveCamLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    // 1. Font and colour.
    g.setFont(getTextButtonFont(b, b.getHeight()));
    g.setColour(skinText.withMultipliedAlpha(b.isEnabled() ? 1.0f : 0.32f));

    // 2. Text area.
    auto area = b.getLocalBounds().toFloat();
    area = { area.getX() + 12.0f, area.getY() + 3.0f, area.getWidth() - 24.0f, area.getHeight() - 6.0f };

    // 3. Icon at the left.
    const auto icon = b.getProperties()["liveCamIcon"].toString();
    if (icon.isNotEmpty())
    {
        // For a 100 px wide button the text area starts at 12 and is 76 wide: the cell takes 19,
        // the icon is centred at 21.5, and the text begins at 12 + 19 + 8 = 39.
        const float cell = std::min(19.0f, area.getWidth());
        const auto iconArea =
            juce::Rectangle<float>(17.0f, 17.0f).withCentre({ area.getX() + cell / 2.0f, area.getCentreY() });
        drawButtonIcon(g, icon, iconArea);
        area.removeFromLeft(cell + 8.0f);
    }

    // 4. One line, shrinking to at most 0.85.
    g.drawFittedText(b.getButtonText(), area.toNearestInt(),
                     icon.isNotEmpty() ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.85f);
}

void LiveCamLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    const bool on = b.getToggleState();
    const float cy = (float) b.getHeight() / 2.0f;
    g.setColour(on ? skinAccent : skinOutline);
    // The radius of 8 is half the 16 px height, which makes the ends round. The 10 px knob spans 3
    // to 13 when off and 15 to 25 when on.
    g.fillRoundedRectangle({ 0.0f, cy - 8.0f, 29.0f, 16.0f }, 8.0f);
    g.setColour(skinText);
    g.fillEllipse({ on ? 15.0f : 3.0f, cy - 5.0f, 10.0f, 10.0f });
    g.setFont(juce::Font(12.0f));
    // The label starts 8 px after the 29 px switch. The lower bound of 0 avoids a negative width
    // on a component narrower than 37 px.
    g.drawText(b.getButtonText(), juce::Rectangle<int>(37, 0, std::max(0, b.getWidth() - 37), b.getHeight()),
               juce::Justification::centredLeft, true);
}

void LiveCamLookAndFeel::getIdealPopupMenuItemSize(const juce::String& itemText, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    // The standard height can raise a row but never lower it: a standard of 20 gives 34, or 44
    // with touch set, and a standard of 50 gives 50. Separators have already returned with their
    // own fixed size.
    idealHeight = std::max(standardMenuItemHeight, touch ? 44 : 34);
    idealWidth = getPopupMenuFont().getStringWidth(itemText) + 100;
}

void LiveCamLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const float a = box.isEnabled() ? 1.0f : 0.4f;
    const auto r = juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height).reduced(0.5f);
    g.setColour(skinPanel.withMultipliedAlpha(a));
    g.fillRoundedRectangle(r, 6.0f);
    // Passing true also counts focus held by a child, such as the box's text label.
    g.setColour(box.hasKeyboardFocus(true) ? skinAccent : skinOutline);
    g.drawRoundedRectangle(r, 6.0f, 1.0f);
    juce::Path chevron;
    const float w = (float) width, h = (float) height;
    // The chevron spans from 19 to 11 px before the right edge. positionComboBoxText ends the
    // label 25 px before that edge, so changing one means checking the other.
    chevron.startNewSubPath(w - 19.0f, h / 2.0f - 2.0f);
    chevron.lineTo(w - 15.0f, h / 2.0f + 2.0f);
    chevron.lineTo(w - 11.0f, h / 2.0f - 2.0f);
    g.setColour(skinSecondary.withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.35f));
    g.strokePath(chevron, juce::PathStrokeType(1.4f));
}

juce::Font LiveCamLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return juce::Font(12.5f);
}

void LiveCamLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(10, 1, box.getWidth() - 35, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

// The slider style and the minimum and maximum positions are ignored, so whatever arrives here is
// drawn as a horizontal bar with one thumb. sliderPos is a pixel position, not a value.
void LiveCamLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float a = slider.isEnabled() ? 1.0f : 0.28f;
    const float cy = (float) y + (float) height / 2.0f;
    // 1. Track.
    const juce::Rectangle<float> track((float) x, cy - 2.5f, (float) width, 5.0f);
    g.setColour(juce::Colour(0xff101014).withMultipliedAlpha(a));
    g.fillRoundedRectangle(track, 2.5f);
    g.setColour(skinOutline.withMultipliedAlpha(0.65f * a));
    g.drawRoundedRectangle(track, 2.5f, 1.0f);
    // 2. Filled part.
    g.setColour(skinAccent.withMultipliedAlpha(a));
    // The filled part starts at the track's left edge: with x = 10 and sliderPos = 60 it is 50 px
    // wide. The lower bound stops a position left of the track from moving that edge.
    g.fillRoundedRectangle(track.withRight(juce::jmax(track.getX(), sliderPos)), 2.5f);
    // 3. Thumb.
    g.setColour(skinAccent.withMultipliedAlpha(0.28f * a));
    g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre({ sliderPos, cy }));
    g.setColour(skinText.withMultipliedAlpha(a));
    g.fillEllipse(juce::Rectangle<float>(11.0f, 11.0f).withCentre({ sliderPos, cy }));
}

// ---------------------------------------------------------------------------

float LevelMeter::levelDb(float l) noexcept
{
    // Written as a negated comparison so that NaN also gives -60, and so that log10 never receives
    // zero or a negative number.
    if (!(l > 0.0f))
        return -60.0f;
    // Only the bottom is clamped: 0.5 gives about -6.0 and 0.0005 gives -60, while 2.0 gives about
    // +6.0.
    return std::max(-60.0f, 20.0f * std::log10(l));
}

int LevelMeter::litSegments(float l) noexcept
{
    // Segments are 60 / 36, about 1.67 dB, apart. A level of 0.5 is about -6.02 dB and lights
    // segments 0 to 32, so 33 in all. The comparison is strict, so silence at -60 lights none, and
    // a level of 1.0 lights all 36.
    const float db = levelDb(l);
    int lit = 0;
    for (int i = 0; i < segments; ++i)
        if (segmentDb(i) < db)
            ++lit;
    return lit;
}

juce::Colour LevelMeter::segmentColour(int i) noexcept
{
    // With the 36 segments this gives the accent colour to segment 35 alone (-1.67 dB), the middle
    // colour to 29 to 34, and green to 0 to 28.
    const float db = segmentDb(i);
    if (db > -3.0f)
        return skinAccent;
    if (db > -12.0f)
        return juce::Colour(0xffdab577);
    return juce::Colour(0xff3ddc84);
}

juce::String LevelMeter::readout(float l)
{
    // 0.001 is -60 dB, the bottom of the scale, so anything at or below it reads as minus
    // infinity. A level of 0.5 reads "-6.0 dB".
    if (l <= 0.001f)
        return juce::String::fromUTF8("\xe2\x88\x92\xe2\x88\x9e dB");
    return juce::String(levelDb(l), 1) + " dB";
}

void LevelMeter::paint(juce::Graphics& g)
{
    const float db = levelDb(level);
    const float areaWidth = (float) std::max(0, getWidth() - 48);
    // Each bar is 2 px narrower than its pitch, but at least 1 px. A meter 228 px wide has 180 px
    // for bars, so the pitch is 5 and each bar is 3 wide.
    const float w = std::max(1.0f, areaWidth / (float) segments - 2.0f);
    for (int i = 0; i < segments; ++i)
    {
        // This must stay the same strict comparison as in litSegments, or the painted bars and the
        // reported count would differ.
        const bool lit = segmentDb(i) < db;
        g.setColour(lit ? segmentColour(i) : skinOutline.withAlpha(0.5f));
        g.fillRoundedRectangle((float) i * areaWidth / (float) segments, 4.0f, w, 8.0f, 1.0f);
    }
    g.setColour(skinSecondary);
    g.setFont(juce::Font(10.0f));
    // The readout takes the last 44 of the 48 px kept free at the right, leaving a 4 px gap after
    // the bars.
    g.drawText(readout(level), juce::Rectangle<int>(getWidth() - 44, 0, 44, getHeight()),
               juce::Justification::centredRight, false);
}
} // namespace tavrelstudio
