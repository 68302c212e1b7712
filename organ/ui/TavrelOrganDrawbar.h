#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// One harmonic drawbar 0..8. A drag is relative: the whole travel is S pixels
// (getDragSensitivity) and moving up raises the value. Message thread.
class TavrelOrganDrawbar : public juce::Slider
{
public:
    TavrelOrganDrawbar(int index, const juce::String& footage);

    // The drag sensitivity S of a drawbar `height` pixels high.
    static int dragSensitivityFor(int height) noexcept;
    // The value a drag reaches: from `startValue` (0..8), the mouse moved from
    // `downY` to `currentY` over a travel of `sensitivity` pixels.
    static int dragValue(double startValue, float downY, float currentY, int sensitivity) noexcept;

    int getDragSensitivity() const noexcept { return dragSensitivityFor(getHeight()); }
    void setIndicators(bool marked, bool pickup);
    bool isMarked() const noexcept { return marked; }
    bool showsPickup() const noexcept { return pickup; }
    const juce::String& getFootage() const noexcept { return footage; }
    juce::String getTextFromValue(double value) override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    const int index;
    const juce::String footage;
    bool marked = false, pickup = false;
    double valueAtDown = 0.0;
    float yAtDown = 0.0f;
};
} // namespace tavreldaw::organ
