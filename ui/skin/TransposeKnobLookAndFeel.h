#pragma once

#include "ui/skin/NordLookAndFeel.h"

// Look of the global transpose knob: a flat knob with the signed semitone count
// inside the desktop shell, a 3-D knob ringed by 25 LED dots with an LED-style
// readout elsewhere. Only the rotary drawing differs from the dark skin.
// Thread contract: message thread only.
class TransposeKnobLookAndFeel : public NordLookAndFeel
{
public:
    TransposeKnobLookAndFeel() = default;
    ~TransposeKnobLookAndFeel() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
};

// The LED-style semitone readout drawn over the 3-D knob.
void drawTransposeReadout (juce::Graphics& g, juce::Rectangle<float> area, juce::Slider& slider, float radius);
