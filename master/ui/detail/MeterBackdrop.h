#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The parts of a meter that change only with its size, the display's pixel
// scale or a few on/off states (frame, badge, empty bars, fixed labels),
// painted once per state into an image and then blitted on every frame, so a
// frame repaint neither builds paths, gradients and strings nor lays out text.
//
// Thread contract: message thread only (the owning meter's paint).
class MeterBackdrop
{
public:
    static constexpr int maxStates = 4;

    // Draws the image of `state` (0..maxStates-1) for a component of the given
    // size at the context's origin. When the size or the context's pixel scale
    // changed, every state's image is dropped; a state without an image is
    // painted first by paintLayer(Graphics&, state), in component coordinates.
    template <typename PaintLayer>
    void draw(juce::Graphics& g, int width, int height, int state, PaintLayer&& paintLayer)
    {
        if (width <= 0 || height <= 0)
            return;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (width != cachedWidth || height != cachedHeight || scale != cachedScale)
        {
            clear();
            cachedWidth = width;
            cachedHeight = height;
            cachedScale = scale;
        }
        auto& image = images[(size_t) juce::jlimit(0, maxStates - 1, state)];
        if (image.isNull())
        {
            image = juce::Image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt((float) width * scale)),
                                juce::jmax(1, juce::roundToInt((float) height * scale)), true);
            juce::Graphics layer(image);
            layer.addTransform(juce::AffineTransform::scale((float) image.getWidth() / (float) width,
                                                            (float) image.getHeight() / (float) height));
            paintLayer(layer, state);
        }
        blit(g, image, width, height);
    }

    void clear();

private:
    static void blit(juce::Graphics& g, const juce::Image& image, int width, int height);

    std::array<juce::Image, maxStates> images;
    int cachedWidth = 0, cachedHeight = 0;
    float cachedScale = 0.0f;
};
