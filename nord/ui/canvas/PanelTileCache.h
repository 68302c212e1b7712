#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace tavreldaw::nord
{
struct PanelStrip;

// The cache of rendered static panel art: four strips (a band of the panel at
// one scale, region and vertical squeeze), each cut into images 1024 device
// pixels wide so that no single image grows with the window. A tile is rendered
// the first time it becomes visible and afterwards only blitted; nothing but the
// size, scale or layout selects another strip, because the static art does not
// depend on the panel's state. The strips are the canvas's own members; this
// class only works on them. Message thread only.
class PanelTileCache
{
public:
    static constexpr int tileWidthPx = 1024;
    static constexpr juce::uint32 idleFreeMs = 15000;

    using Strips = std::array<PanelStrip, 4>;
    // Draws the static art in design units for a region (0 full art, 1 control band).
    using StaticPainter = std::function<void(juce::Graphics&, int region)>;
    using Clock = std::function<juce::uint32()>;

    explicit PanelTileCache(Strips& strips, Clock clock = {});

    // The strip for these keys: a match refreshes its use time; otherwise an empty
    // strip, or else the least recently used one, is re-keyed, sized and emptied.
    PanelStrip& acquire(float scale, float yTop, float yBottom, std::uint8_t region, float vScale);

    // Draws the band yTop..yBottom of the picture placed at P (component pixels),
    // rendering only the missing tiles that intersect the clip.
    void paintBand(juce::Graphics& g, juce::Rectangle<float> picture, float yTop, float yBottom, std::uint8_t region,
                   float vScale, float deviceScale, const StaticPainter& painter);

    // Frees the images of every strip not used for more than 15 s; the strip
    // keeps its keys and renders again when it is next drawn. Returns how many
    // strips lost images.
    int freeIdle();

    // Number of tile images currently held (for tests and benchmarks).
    int imageCount() const;

    juce::uint32 now() const;

private:
    Strips& strips;
    Clock clock;
};
} // namespace tavreldaw::nord
