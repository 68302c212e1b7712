/*
 * Draws the start-up window by hand: the setters store the status text and the progress and ask
 * for a repaint, and paint() lays out its rows from the top down. createLogo() renders the logo
 * once into an image, which paint() then only clips and draws. A close request is handed to
 * onCloseRequest, and nothing more is done about it here.
 */
#include "app/SplashWindow.h"

// The false keeps the base class from putting the window on the desktop, so its size and flags are
// settled before addToDesktop() creates the native window.
SplashWindow::SplashWindow() : juce::TopLevelWindow("TavrelDAW", false)
{
    logo = createLogo(280);
    setOpaque(true);
    centreWithSize(460, 400);
    // Set before the window exists: on X11 changing "always on top" of a
    // shown window destroys it and makes a new one, and a close request the
    // first one received in the meantime was lost with it.
    setAlwaysOnTop(true);
    setDropShadowEnabled(true);
    addToDesktop();
    setVisible(true);
}

void SplashWindow::setStatusText(const juce::String& text)
{
    statusText = text;
    repaint();
}

void SplashWindow::setProgress(float newProgress)
{
    progress = newProgress;
    repaint();
}

// Every measure is a fraction of size, so the proportions hold at other sizes. At 280 a white key
// is 39.2 wide and a gap 11.2, which makes a group 140 wide starting at x = 70.
juce::Image SplashWindow::createLogo(int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto area = juce::Rectangle<float>(0.0f, 0.0f, (float) size, (float) size);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffff5a6e), area.getTopLeft(), juce::Colour(0xff8c1526),
                                           area.getBottomRight(), false));
    g.fillEllipse(area);
    // Three keys of a keyboard, the mark of a player's instrument.
    g.setColour(juce::Colours::white.withAlpha(0.92f));
    const float keyW = (float) size * 0.14f, gap = (float) size * 0.04f;
    const float total = keyW * 3.0f + gap * 2.0f;
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle((float) size * 0.5f - total * 0.5f + (float) i * (keyW + gap), (float) size * 0.28f, keyW,
                               (float) size * 0.44f, keyW * 0.2f);
    g.setColour(juce::Colour(0xff0c0d10));
    const float blackW = keyW * 0.6f;
    // Each black key is centred on the gap between two white ones: at 280 the first gap runs from
    // 109.2 to 120.4, and the key's centre is 114.8.
    for (int i = 0; i < 2; ++i)
        g.fillRoundedRectangle((float) size * 0.5f - total * 0.5f + keyW - blackW * 0.5f + gap * 0.5f
                                   + (float) i * (keyW + gap),
                               (float) size * 0.28f, blackW, (float) size * 0.26f, blackW * 0.2f);
    return image;
}

void SplashWindow::userTriedToCloseWindow()
{
    if (onCloseRequest)
        onCloseRequest();
}

void SplashWindow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xff0c0d10));

    auto remaining = juce::Rectangle<int>(0, 0, w, h);
    // Takes a row off the top, clamped to what is left, so rows that do not fit shrink to nothing.
    // The rows cut below add up to 382 of the 400 px.
    auto cut = [&remaining](int rowHeight) { return remaining.removeFromTop(juce::jmin(rowHeight, remaining.getHeight())); };

    const auto logoRow = cut(296);
    if (logo.isValid())
    {
        const auto square = juce::Rectangle<float>((float) (w - 280) / 2.0f, (float) logoRow.getY() + 8.0f, 280.0f, 280.0f);
        juce::Graphics::ScopedSaveState state(g);
        juce::Path circle;
        circle.addEllipse(square);
        g.reduceClipRegion(circle);
        g.drawImage(logo, square, juce::RectanglePlacement::centred);
    }

    const auto statusRow = cut(24);
    g.setColour(juce::Colours::white.withAlpha(0.55f));
    g.setFont(13.0f);
    g.drawText(statusText, statusRow, juce::Justification::centred, true);

    const auto progressRow = cut(16);
    const int barWidth = juce::roundToInt(0.62 * w);
    const auto bar = juce::Rectangle<float>((float) (w - barWidth) / 2.0f, (float) progressRow.getCentreY() - 2.0f,
                                            (float) barWidth, 4.0f);
    g.setColour(juce::Colours::white.withAlpha(0.09f));
    g.fillRoundedRectangle(bar, 2.0f);
    // At 460 px wide the bar is 285, so the initial progress of 0.04 fills 11.4 px. A negative
    // progress counts as none.
    const float fill = juce::jmax(0.0f, (float) barWidth * progress);
    if (fill > 2.0f)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd92b40), bar.getX(), 0.0f, juce::Colour(0xffff5a6e),
                                               bar.getX() + fill, 0.0f, false));
        g.fillRoundedRectangle(bar.withWidth(fill), 2.0f);
    }

    cut(12);
    g.setColour(juce::Colours::white.withAlpha(0.42f));
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    g.drawText("TavrelDAW", cut(18), juce::Justification::centred, true);
    g.setColour(juce::Colours::white.withAlpha(0.26f));
    g.setFont(11.0f);
    g.drawText("Workstation ao vivo para tecladistas de louvor", cut(16), juce::Justification::centred, true);
}
