#include "master/ui/detail/MeterBackdrop.h"

void MeterBackdrop::clear()
{
    for (auto& image : images)
        image = {};
    cachedWidth = cachedHeight = 0;
}

void MeterBackdrop::blit(juce::Graphics& g, const juce::Image& image, int width, int height)
{
    // Images are drawn at the current colour's opacity, which is whatever the
    // parent painted last.
    g.setOpacity(1.0f);
    if (image.getWidth() == width && image.getHeight() == height)
        g.drawImageAt(image, 0, 0);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale((float) width / (float) image.getWidth(),
                                                                   (float) height / (float) image.getHeight()));
}
