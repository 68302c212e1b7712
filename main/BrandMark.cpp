#include "main/BrandMark.h"

#include <algorithm>

namespace BrandMark
{
float alphaFactor(float r, float g, float b, int x, int y, int w, int h) noexcept
{
    // 1-2. Brightness, with red kept strong even where it is dark.
    float brightness = std::clamp((std::max({ r, g, b }) - 0.08f) / 0.32f, 0.0f, 1.0f);
    if (r > 1.2f * g && r > 1.16f * b)
        brightness = std::max(brightness, std::clamp(1.18f * r, 0.0f, 1.0f));
    // 3-5. Smoothed fades at the sides, at the top and below 60 % of the height.
    const float W = (float) w, H = (float) h;
    const float horizontal = std::min((W - (float) x) / (0.18f * W), ((float) x + 1.0f) / (0.18f * W));
    const float vertical = std::min((0.6f * H - (float) y) / (0.09f * H), ((float) y + 1.0f) / (0.09f * H));
    const float t = std::clamp(std::min(horizontal, vertical), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t) * brightness;
}

juce::Image derive(const juce::Image& source)
{
    if (!source.isValid())
        return {};
    const int w = source.getWidth(), h = source.getHeight();
    juce::Image mark(juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(mark, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = in.getPixelColour(x, y);
            const float factor = alphaFactor(c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), x, y, w, h);
            // 6. The source pixel with its alpha scaled.
            out.setPixelColour(x, y, c.withMultipliedAlpha(factor));
        }
    return mark;
}
} // namespace BrandMark
