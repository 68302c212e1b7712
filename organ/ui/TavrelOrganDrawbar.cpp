/*
 * A vertical slider with nine whole steps, 0 to 8, that replaces the stock drag and drawing with
 * its own. Pressing records the value and pointer height, and each drag event computes a fresh
 * value from that pair and sets it with a synchronous notification. Painting derives the handle
 * position and printed number from the current value, while the marked and pickup flags only add
 * indicators.
 */
#include "organ/ui/TavrelOrganDrawbar.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

#include <cmath>

namespace tavreldaw::organ
{
using juce::Colour;

TavrelOrganDrawbar::TavrelOrganDrawbar(int i, const juce::String& f) : index(i), footage(f)
{
    setSliderStyle(juce::Slider::LinearVertical);
    setRange(0.0, 8.0, 1.0);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue(true, 0.0);
    // With the wheel off and the viewport told to ignore drags that start here, scrolling a page
    // does not move the drawbar and moving the drawbar does not scroll the page.
    setScrollWheelEnabled(false);
    setViewportIgnoreDragFlag(true);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setTitle("Drawbar " + footage);
    setDescription("Harmonic drawbar " + footage + ", range zero to eight");
    setTooltip("Drawbar " + footage + " - double-click returns to zero");
}

// Pixels of travel for the full 0 to 8 range: the height less a fixed allowance, but at least 110
// so short drawbars stay controllable. A height of 300 gives 237; 150 would give 87 and is raised
// to 110.
int TavrelOrganDrawbar::dragSensitivityFor(int height) noexcept
{
    return juce::jmax(110, height - (height < 108 ? 42 : 63));
}

int TavrelOrganDrawbar::dragValue(double startValue, float downY, float currentY, int sensitivity) noexcept
{
    // Screen y grows downwards, so moving up raises the value. From 4, a move of 50 pixels up at
    // sensitivity 200 gives 0.5 + 0.25 = 0.75, which is 6. The clamp holds the result to 0 to 8,
    // and the sensitivity floor of 1 avoids dividing by zero.
    const double fraction =
        juce::jlimit(0.0, 1.0, startValue / 8.0 + (double) (downY - currentY) / (double) juce::jmax(1, sensitivity));
    return (int) std::lround(fraction * 8.0);
}

juce::String TavrelOrganDrawbar::getTextFromValue(double value)
{
    return juce::String((int) std::lround(value)) + " of 8";
}

void TavrelOrganDrawbar::setIndicators(bool m, bool p)
{
    // Unchanged flags skip the repaint, so this can be called on every refresh.
    if (m == marked && p == pickup)
        return;
    marked = m;
    pickup = p;
    repaint();
}

void TavrelOrganDrawbar::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // Alt-click zeroes the drawbar at once. mouseDrag returns while Alt is held, so a slight
    // movement during the click leaves the zero in place.
    if (e.mods.isAltDown())
    {
        setValue(0.0, juce::sendNotificationSync);
        return;
    }
    // Dragging is measured from this starting pair, not from the previous event, so rounding to
    // whole steps does not build up and slow movements still count.
    valueAtDown = getValue();
    yAtDown = e.position.y;
}

void TavrelOrganDrawbar::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || e.mods.isAltDown())
        return;
    setValue(dragValue(valueAtDown, yAtDown, e.position.y, getDragSensitivity()), juce::sendNotificationSync);
}

void TavrelOrganDrawbar::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A drawbar the organ model does not use is shown, not played.
    if (!isEnabled())
        return;
    juce::Slider::mouseDoubleClick(e);
    // When the base class has already returned to zero this changes nothing, and a slider notifies
    // only when its value changes.
    setValue(0.0, juce::sendNotificationSync);
}

void TavrelOrganDrawbar::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The same 108 pixel limit as in dragSensitivityFor. Compact drawbars use smaller text and
    // leave out the number.
    const bool compact = H < 108;
    const float x0 = 3.0f, aw = (float) W - 6.0f;
    // y and rh track the free space: each strip below takes its height from the top, limited to
    // what is left so rh never turns negative.
    float y = 3.0f, rh = (float) H - 6.0f;
    const float lh = juce::jmin(rh, compact ? 16.0f : 22.0f);
    g.setColour(Colour(0xfff5f6f8));
    g.setFont(juce::Font(compact ? 9.0f : 11.5f, juce::Font::bold));
    g.drawFittedText(footage, juce::Rectangle<float>(x0, y, aw, lh).toNearestInt(), juce::Justification::centred, 1);
    y += lh;
    rh -= lh;
    const int value = (int) std::lround(getValue());
    if (!compact)
    {
        const float vh = juce::jmin(rh, 15.0f);
        g.setColour(Colour(0xfff2b654));
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawText(juce::String(value), juce::Rectangle<float>(x0, y, aw, vh), juce::Justification::centred);
        y += vh;
        rh -= vh;
    }
    if (pickup)
    {
        const float ph = juce::jmin(rh, compact ? 9.0f : 13.0f);
        g.setColour(Colour(0xffffb648));
        g.setFont(juce::Font(compact ? 7.0f : 8.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
        g.drawText("PICKUP", juce::Rectangle<float>(x0, y, aw, ph), juce::Justification::centred);
        y += ph;
        rh -= ph;
    }
    const float s = juce::jmax(0.22f * aw, 2.0f), fw = juce::jmax(0.0f, aw - 2.0f * s);
    // The slot is 12 to 24 pixels wide and centred. With aw at 60, s is 13.2 and fw 33.6, so tw is
    // capped at 24 and tx is 3 + 13.2 + 4.8 = 21.
    const float tw = juce::jlimit(12.0f, 24.0f, fw), tx = x0 + s + (fw - tw) / 2.0f;
    const float th = juce::jmax(0.0f, rh - 6.0f), ty = y + 3.0f;
    g.setColour(Colour(palette::well));
    g.fillRoundedRectangle(tx, ty, tw, th, 0.32f * tw);
    g.setColour(Colour(palette::outline));
    g.drawRoundedRectangle(tx, ty, tw, th, 0.32f * tw, 1.0f);
    g.setColour(Colour(palette::muted).withAlpha(0.45f));
    // Seven lines split the slot into eight equal parts, rounded to whole pixels to stay sharp.
    for (int i = 1; i <= 7; ++i)
    {
        const float ly = std::round(ty + (float) i * th / 8.0f);
        g.drawLine(tx + 3.0f, ly, tx + tw - 3.0f, ly);
    }
    const float bottom = ty + th;
    // F is the y of the handle's centre, kept 7 pixels inside both slot ends. With ty 40 and
    // bottom 200, value 0 sits at 193, 8 at 47 and 4 at 120.
    const float F = ((float) getValue() / 8.0f) * ((ty + 7.0f) - (bottom - 7.0f)) + (bottom - 7.0f);
    g.setColour(Colour(palette::amber).withAlpha(0.46f));
    g.fillRoundedRectangle(tx + 3.0f, F, tw - 6.0f, bottom - F, 3.0f);
    const float hh = compact ? 14.0f : 18.0f, hw = juce::jlimit(26.0f, 68.0f, (float) W - 9.0f);
    // Clipped to the component less a 2 pixel margin; if nothing remains, the handle is skipped.
    const auto handle = juce::Rectangle<float>(hw, hh)
                            .withCentre({ tx + tw / 2.0f, F })
                            .getIntersection(getLocalBounds().toFloat().reduced(2.0f));
    if (!handle.isEmpty())
    {
        g.setGradientFill(juce::ColourGradient(Colour(palette::gold), 0.0f, handle.getY(),
                                               Colour(palette::amber).darker(0.28f), 0.0f, handle.getBottom(), false));
        g.fillRoundedRectangle(handle, 4.0f);
        g.setColour(Colour(palette::gold).brighter(0.15f));
        g.drawRoundedRectangle(handle, 4.0f, 1.0f);
        g.setColour(Colour(palette::well).withAlpha(0.55f));
        const auto c = handle.getCentre();
        for (int k = -1; k <= 1; ++k)
            g.drawLine(c.x - 7.0f, std::round(c.y) + 3.0f * (float) k, c.x + 7.0f, std::round(c.y) + 3.0f * (float) k);
    }
    // The green frame and the focus ring are drawn last so they stay visible over the handle.
    if (marked)
    {
        g.setColour(Colour(palette::green));
        g.drawRoundedRectangle(1.5f, 1.5f, (float) W - 3.0f, (float) H - 3.0f, 6.0f, 2.0f);
    }
    if (hasKeyboardFocus(true))
        drawOrganFocusRing(g, getLocalBounds().toFloat(), 6.0f);
}
} // namespace tavreldaw::organ
