/*
 * Sizes a pill-shaped message to its text, shows it and hides it again from a timer.
 * showScaledNotice() stores the text and font height that paint() reads later; a new call replaces
 * the message on screen and restarts its time.
 */
#include "shell/NoticeBanner.h"

#include <cmath>

NoticeBanner::NoticeBanner()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

void NoticeBanner::showScaledNotice(const juce::String& text, juce::Rectangle<int> area, float scale)
{
    scale = juce::jlimit(0.44f, 1.4f, scale);
    const int height = juce::jlimit(30, 46, (int) std::lround(46.0f * scale));
    fontHeight = juce::jlimit(13.0f, 19.0f, 19.0f * scale);
    shownText = "Aviso: " + text;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(juce::Font(fontHeight, juce::Font::bold), shownText, 0.0f, 0.0f);
    const int textWidth = (int) std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth());
    // The height + 12 leaves room for the rounded ends: 200 px of text at height 46 gives 258 px,
    // and paint() takes 23 px off each side, leaving 212 for the text.
    const int width = juce::jmax(40, juce::jmin(textWidth + height + 12, area.getWidth() - 16));

    setBounds(area.getCentreX() - width / 2, area.getY(), width, height);
    setVisible(true);
    toFront(false);
    repaint();
    startTimer(visibleMs);
}

void NoticeBanner::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    const float radius = r.getHeight() * 0.5f;
    g.setColour(juce::Colour(0xf01f190f));
    g.fillRoundedRectangle(r, radius);
    g.setColour(juce::Colour(0xff5c4a1f));
    g.drawRoundedRectangle(r, radius, 1.0f);
    g.setColour(juce::Colour(0xfff4f1ea));
    g.setFont(juce::Font(fontHeight, juce::Font::bold));
    g.drawFittedText(shownText, getLocalBounds().reduced(getHeight() / 2, 0), juce::Justification::centred, 1, 0.8f);
}

void NoticeBanner::timerCallback()
{
    // JUCE timers repeat, so the callback stops the timer after one showing.
    stopTimer();
    setVisible(false);
}
