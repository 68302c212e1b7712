#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// A static picture of the rotary cabinet: speed arcs, rotor, mode name and the
// horn and drum levels. Repainted only when its inputs change. Message thread.
class TavrelOrganRotaryVisualizer : public juce::Component
{
public:
    TavrelOrganRotaryVisualizer();
    void setSpeedMode(int mode);
    void setHornAndDrum(float horn, float drum);
    int getSpeedMode() const noexcept { return speedMode; }
    static juce::String modeName(int mode);
    juce::String figuresText() const;
    void paint(juce::Graphics&) override;

private:
    int speedMode = 1;
    float horn = 0.68f, drum = 0.61f;
};
} // namespace tavreldaw::organ
