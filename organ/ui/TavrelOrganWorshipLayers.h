#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// Five static tiles (ORGAN, PAD, AIR, STRINGS, SHIMMER), lit by the worship
// intensity. Message thread.
class TavrelOrganWorshipLayers : public juce::Component
{
public:
    TavrelOrganWorshipLayers();
    void setIntensity(float x);
    float getIntensity() const noexcept { return intensity; }
    static bool isTileLit(int tile, float intensity) noexcept;
    void paint(juce::Graphics&) override;

private:
    float intensity = 0.42f;
};
} // namespace tavreldaw::organ
