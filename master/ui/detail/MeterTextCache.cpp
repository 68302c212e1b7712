/*
 * Renders each pair of text and colour once into an image and afterwards only blits it. Box, font
 * and pixel scale are not part of the map key, so a change of any of them has to empty the map.
 * Until setLayout has given a positive box, draw shows nothing.
 */
#include "master/ui/detail/MeterTextCache.h"

void MeterTextCache::setLayout(const juce::Font& newFont, int boxWidth, int boxHeight, float minimumHorizontalScale)
{
    if (newFont == font && boxWidth == width && boxHeight == height && minimumHorizontalScale == minimumScale)
        return;
    layouts.clear();
    font = newFont;
    width = boxWidth;
    height = boxHeight;
    minimumScale = minimumHorizontalScale;
}

void MeterTextCache::draw(juce::Graphics& g, const Text& text, juce::Colour colour, juce::Point<int> boxPosition)
{
    if (text[0] == 0 || width <= 0 || height <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale != pixelScale)
    {
        layouts.clear();
        pixelScale = scale;
    }
    // The key compares all 16 bytes, including those after the terminator, so texts need a
    // zero-filled tail as meterText gives them.
    const auto key = std::make_pair(text, colour.getARGB());
    auto found = layouts.find(key);
    if (found == layouts.end())
    {
        juce::Image image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt((float) width * scale)),
                          juce::jmax(1, juce::roundToInt((float) height * scale)), true);
        {
            juce::Graphics m(image);
            // Scales by the rounded image size: a 50 by 15 box at 1.25 becomes 63 by 19 pixels,
            // and the box still fills the image exactly.
            m.addTransform(juce::AffineTransform::scale((float) image.getWidth() / (float) width,
                                                        (float) image.getHeight() / (float) height));
            m.setColour(colour);
            m.setFont(font);
            m.drawFittedText(juce::String::fromUTF8(text.data()), { 0, 0, width, height }, juce::Justification::centred,
                             1, minimumScale);
        }
        found = layouts.emplace(key, std::move(image)).first;
    }
    const auto& image = found->second;
    g.setOpacity(1.0f);
    if (image.getWidth() == width && image.getHeight() == height)
        g.drawImageAt(image, boxPosition.x, boxPosition.y);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale((float) width / (float) image.getWidth(),
                                                                   (float) height / (float) image.getHeight())
                                          .translated((float) boxPosition.x, (float) boxPosition.y));
}
