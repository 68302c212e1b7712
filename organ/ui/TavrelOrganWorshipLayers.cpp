/*
 * Draws five tiles in a row and lights those whose threshold the intensity has reached. The only
 * changing state is that one number, clamped to 0..1 and repainted on change; the lit test is a
 * static function that can be used without a component.
 */
#include "organ/ui/TavrelOrganWorshipLayers.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"
#include "organ/ui/detail/RowLayout.h"

namespace tavreldaw::organ
{
namespace
{
const char* const kNames[5] = { "ORGAN", "PAD", "AIR", "STRINGS", "SHIMMER" };
// Matched to kNames by index. At 0.42 ORGAN and PAD are lit, at 0.55 AIR and STRINGS join
// together, and SHIMMER needs 0.8. ORGAN is lit even at 0.
constexpr float kThresholds[5] = { 0.0f, 0.25f, 0.55f, 0.55f, 0.8f };
} // namespace

TavrelOrganWorshipLayers::TavrelOrganWorshipLayers()
{
    setTitle("Worship layers");
    setDescription("Organ, pad, air, strings and shimmer intensity");
    setInterceptsMouseClicks(false, false);
}

void TavrelOrganWorshipLayers::setIntensity(float x)
{
    x = juce::jlimit(0.0f, 1.0f, x);
    if (x == intensity)
        return;
    intensity = x;
    repaint();
}

bool TavrelOrganWorshipLayers::isTileLit(int tile, float x) noexcept
{
    // The index check comes first so that an outside tile counts as unlit and never reads past the
    // table.
    return tile >= 0 && tile < 5 && x >= kThresholds[tile];
}

void TavrelOrganWorshipLayers::paint(juce::Graphics& g)
{
    const auto tiles = detail::layOutRow(getLocalBounds(), 5, 4);
    for (int i = 0; i < 5; ++i)
    {
        const auto t = tiles[(size_t) i].toFloat();
        const bool lit = isTileLit(i, intensity);
        g.setColour(lit ? juce::Colour(palette::amber).withAlpha(0.36f) : juce::Colour(palette::body));
        g.fillRoundedRectangle(t, 6.0f);
        const auto ink = juce::Colour(lit ? palette::gold : palette::mutedText);
        g.setColour(ink);
        g.drawRoundedRectangle(t.getX() + 0.5f, t.getY() + 0.5f, t.getWidth() - 1.0f, t.getHeight() - 1.0f, 6.0f, 1.0f);
        // The text follows the tile width within limits: 80 pixels gives 8.8, while 50 would give
        // 5.5 and is raised to 7.
        g.setFont(juce::Font(juce::jlimit(7.0f, 10.0f, 0.11f * t.getWidth()), juce::Font::bold)
                      .withExtraKerningFactor(0.13f));
        g.drawFittedText(kNames[i], tiles[(size_t) i].reduced(3), juce::Justification::centred, 1);
    }
}
} // namespace tavreldaw::organ
