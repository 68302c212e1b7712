/*
 * Sizes, shows and paints a one-line message pill, then hides it when its timer fires.
 * showScaledNotice stores the message and the clamped scale first, because the font, the measured
 * width and the later paint() depend on them.
 */
#include "shell/StageToast.h"

#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

StageToast::StageToast()
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setAlwaysOnTop(true);
    setVisible(false);
}

juce::Font StageToast::toastFont() const
{
    return TavrelLiveSkin::font(1, juce::jlimit(13.0f, 19.0f, 19.0f * scale));
}

void showScaledNotice(StageToast& toast, const juce::String& message, juce::Rectangle<int> area, float scale)
{
    toast.message = message;
    toast.scale = juce::jlimit(0.44f, 1.4f, scale);
    const int height = (int) std::lround(juce::jlimit(30.0f, 46.0f, 46.0f * toast.scale));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(toast.toastFont(), message, 0.0f, 0.0f);
    const int textWidth = (int) std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth());
    // The extra height leaves half of it at each end for the round caps, the same inset paint()
    // uses. At scale 0.5 the height is 30, so a text 100 wide gives 100 + 30 + 12 = 142.
    const int width = juce::jmin(textWidth + height + 12, juce::jmax(area.getWidth() - 16, 40));
    toast.setBounds(area.getCentreX() - width / 2, area.getY(), width,
                    juce::jmin(juce::jmax(area.getHeight(), 1), height));
    toast.setDescription("Aviso: " + message);
    toast.setVisible(true);
    toast.toFront(false);
    toast.repaint();
    toast.startTimer(StageToast::visibleMs);
}

void StageToast::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    const float radius = r.getHeight() * 0.5f;
    g.setColour(juce::Colour(0xff1c1c24));
    g.fillRoundedRectangle(r, radius);
    g.setColour(juce::Colour(0xfff4b73b).withAlpha(0.75f));
    g.drawRoundedRectangle(r, radius, 1.0f);
    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(toastFont());
    // A text too wide for the inset is squeezed to no less than 75% of its width, then cut with an
    // ellipsis.
    g.drawFittedText(message, getLocalBounds().reduced(getHeight() / 2, 0), juce::Justification::centred, 1, 0.75f);
}

void StageToast::timerCallback()
{
    // A JUCE timer repeats until stopped; this makes it fire once per notice.
    stopTimer();
    setVisible(false);
}
