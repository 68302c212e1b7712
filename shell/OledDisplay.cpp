/*
 * Draws a dark rounded panel whose content depends on its height, and keeps the chord text in it
 * up to date by polling. MeterFrames calls tick(), which reads the provider, stores a changed text
 * and asks for a repaint; paint() then draws the stored text without calling the provider.
 * chordChipBounds() decides where the chord goes, and an empty result means that it is not drawn.
 * setStatus() is a separate path that stores header data and repaints on a difference.
 */
#include "shell/OledDisplay.h"

#include "master/ui/detail/MeterShowing.h"

namespace
{
const juce::Colour amber(0xffffb648);

juce::Font boldFont(float size, float kerning = 0.0f)
{
    return juce::Font(size, juce::Font::bold).withExtraKerningFactor(kerning);
}

// Width of the whole line as laid out in this font, whitespace included.
float textWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}
} // namespace

OledDisplay::OledDisplay()
{
    setName("OledDisplay");
    setInterceptsMouseClicks(false, false);
    frames = std::make_unique<MeterFrames>(*this, [this] { return tick(); });
}

OledDisplay::~OledDisplay()
{
    // The frame callback captures this, so it is removed before the other members are destroyed.
    frames.reset();
}

bool OledDisplay::tick()
{
    if (getLocalBounds().isEmpty() || chordTextProvider == nullptr || !meterShowing::isShowing(*this))
        return false;
    auto text = chordTextProvider();
    // An unchanged text needs no repaint, but a held chord still returns true to keep the fast
    // polling rate. A chord that has just ended is a change, so it returns true once more and
    // false from the next read on.
    if (text == chordText)
        return text.isNotEmpty();
    chordText = std::move(text);
    repaint();
    return true;
}

juce::Rectangle<float> OledDisplay::chordChipBounds(juce::Rectangle<int> bounds, const juce::String& text)
{
    if (text.isEmpty())
        return {};
    // One pixel less than the bounds, the same measure that paint() uses, so the chip lines up
    // with the columns drawn there.
    const float W = (float) juce::jmax(0, bounds.getWidth() - 1), H = (float) juce::jmax(0, bounds.getHeight() - 1);
    const float x = (float) bounds.getX(), y = (float) bounds.getY();
    if (bounds.getHeight() >= 90)
    {
        const float K = W - 36.0f, innerBottom = y + H - 12.0f;
        // The chip may use the left 48 % of the inner width less a 22 px gap to the "CANAIS"
        // column. At 400 x 100, K = 363 and the limit is 174.24 - 22 = 152.24 px.
        const float columnWidth = 0.48f * K - 22.0f;
        const float top = y + 12.0f + 10.0f;
        if (innerBottom - top < 26.0f || columnWidth <= 0.0f)
            return {};
        const float width = juce::jmin(textWidth(boldFont(19.0f), text) + 26.0f, columnWidth);
        const float height = juce::jmin(26.0f, innerBottom - (top + 6.0f));
        return { x + 18.0f, top + 6.0f, width, height };
    }
    // Heights from 40 to 89 show the caption without a chord.
    if (bounds.getHeight() >= 40)
        return {};
    const float K = juce::jmax(0.0f, W - 16.0f);
    if (K <= 90.0f)
        return {};
    const float height = juce::jmin(juce::jmax(0.0f, H - 6.0f), 18.0f);
    const float width = juce::jmin(textWidth(boldFont(12.0f), text) + 18.0f, 76.0f);
    // Right-aligned, 8 px inside W, and centred vertically. At 200 x 30 with 30 px of text, K =
    // 183, the chip is 48 x 18 and lies at x = 143, y = 5.5.
    return { x + 8.0f + K - width, y + (H - height) * 0.5f, width, height };
}

void OledDisplay::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff0d0d0f));
    g.fillRoundedRectangle(b.reduced(0.5f), 18.0f);
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.drawRoundedRectangle(b.reduced(1.0f), 18.0f, 1.5f);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawRoundedRectangle(b.reduced(2.0f), 17.0f, 1.0f);

    const float W = (float) juce::jmax(0, getWidth() - 1), H = (float) juce::jmax(0, getHeight() - 1);
    const auto chip = chordChipBounds(getLocalBounds(), chordText);
    if (getHeight() >= 90)
    {
        const float K = W - 36.0f, innerHeight = H - 24.0f;
        const juce::Rectangle<float> right(18.0f + 0.48f * K, 12.0f, 0.52f * K, innerHeight);
        const float captionHeight = juce::jmin(innerHeight, 11.0f);
        g.setColour(juce::Colours::white.withAlpha(0.38f));
        g.setFont(boldFont(9.0f, 0.14f));
        g.drawText("CANAIS", right.withHeight(captionHeight), juce::Justification::centredLeft, false);
        g.setColour(juce::Colours::white.withAlpha(0.16f));
        g.fillRect(right.getX(), right.getY() + captionHeight + 2.0f, right.getWidth(), 1.0f);
        if (!chip.isEmpty())
        {
            g.setColour(amber.withAlpha(0.13f));
            g.fillRoundedRectangle(chip, 6.0f);
            g.setColour(amber.withAlpha(0.45f));
            g.drawRoundedRectangle(chip.reduced(0.5f), 6.0f, 1.0f);
            g.setColour(amber);
            g.setFont(boldFont(19.0f));
            g.drawFittedText(chordText, chip.toNearestInt(), juce::Justification::centred, 1);
        }
        return;
    }
    if (getHeight() >= 40)
    {
        const float K = W - 24.0f, innerHeight = H - 6.0f;
        const juce::Rectangle<float> right(12.0f + K - 0.34f * K, 3.0f, 0.34f * K, innerHeight);
        const float captionHeight = juce::jmin(innerHeight, 7.0f);
        g.setColour(juce::Colours::white.withAlpha(0.38f));
        g.setFont(boldFont(7.5f, 0.14f));
        g.drawText("CANAIS", right.withHeight(captionHeight), juce::Justification::centredLeft, false);
        g.setColour(juce::Colours::white.withAlpha(0.16f));
        g.fillRect(right.getX(), right.getY() + captionHeight + 1.0f, right.getWidth(), 1.0f);
        return;
    }
    if (!chip.isEmpty())
    {
        g.setColour(amber.withAlpha(0.12f));
        g.fillRoundedRectangle(chip, 3.0f);
        g.setColour(amber);
        g.setFont(boldFont(12.0f));
        g.drawFittedText(chordText, chip.toNearestInt(), juce::Justification::centred, 1);
    }
}

bool OledDisplay::setStatus(const juce::String& newTitle, const juce::String& newSubtitle,
                            const std::vector<OledStripItem>& newItems)
{
    // The sizes are compared first, and the loop stops as soon as same is false, so newItems is
    // not indexed past its end.
    bool same = newTitle == title && newSubtitle == subtitle && newItems.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i)
        same = items[i].sameAs(newItems[i]);
    // The old items stay stored when nothing differs enough, so slow level changes add up: from a
    // stored -10.00 dB, -10.04 is skipped and -10.08 is then taken.
    if (same)
        return false;
    title = newTitle;
    subtitle = newSubtitle;
    items = newItems;
    // Counts accepted status changes; chord repaints from tick() are not included.
    ++repaints;
    repaint();
    return true;
}
