/*
 * Paints a picture from code and shares it through JUCE's image cache: a lookup by a fixed key
 * comes first, and a miss draws the image, stores it under that key and returns it.
 */
#include "studio/ui/StudioLogo.h"

namespace tavrelstudio
{
juce::Image studioLogo()
{
    constexpr juce::int64 cacheKey = 0x7461767263616d31; // fixed key of this picture in the image cache
    if (auto cached = juce::ImageCache::getFromHashCode(cacheKey); cached.isValid())
        return cached;

    constexpr int size = 640;
    juce::Image logo(juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g(logo);
        const auto disc = juce::Rectangle<float>(0.0f, 0.0f, (float) size, (float) size);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a1620), 0.0f, 0.0f, juce::Colour(0xff0e0f14),
                                               (float) size, (float) size, false));
        g.fillEllipse(disc);
        // The brand mark: five rounded bars of relative heights 0.45, 0.85,
        // 0.65, 1.0 and 0.55 standing on one line.
        const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };
        const float barWidth = 52.0f, gap = 22.0f, tallest = 300.0f;
        // Five bars and four gaps take 5 * 52 + 4 * 22 = 348 pixels, so the row starts at (640 -
        // 348) / 2 = 146. The base line lies at 320 + 150 = 470.
        const float left = ((float) size - (5.0f * barWidth + 4.0f * gap)) / 2.0f;
        const float base = (float) size / 2.0f + tallest / 2.0f;
        g.setColour(juce::Colour(0xffff5a6e));
        for (int i = 0; i < 5; ++i)
        {
            const float h = heights[i] * tallest;
            g.fillRoundedRectangle(left + (float) i * (barWidth + gap), base - h, barWidth, h, barWidth / 2.0f);
        }
    }
    // A juce::Image refers to shared pixels, so drawing into the returned image would also change
    // the cached one.
    juce::ImageCache::addImageToCache(logo, cacheKey);
    return logo;
}
} // namespace tavrelstudio
