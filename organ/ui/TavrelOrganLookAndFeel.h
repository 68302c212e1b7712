#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// The organ editor's fixed palette.
namespace palette
{
constexpr juce::uint32 page = 0xff0e1014, card = 0xff171b21, cardAccent = 0xff1d222a, well = 0xff12151a,
                       body = 0xff252b34, outline = 0xff343b47, muted = 0xff4a5260, mutedText = 0xff737b87,
                       secondary = 0xffa8afb9, primary = 0xfff5f6f8, red = 0xffea1747, redPressed = 0xffc80e38,
                       amber = 0xffd99234, gold = 0xfff2b654, focus = 0xfff7d08a, green = 0xff55c878;
}

// Alpha of a control that does not apply to the organ's family.
constexpr float kUnavailableAlpha = 0.38f;

// The editor's dark look, independent of the program-wide skin. Message thread.
class TavrelOrganLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavrelOrganLookAndFeel();
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int w, int h, float pos, float start, float end,
                          juce::Slider&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int w, int h, float pos, float minPos, float maxPos,
                          juce::Slider::SliderStyle, juce::Slider&) override;
};

// A rounded outline in the keyboard-focus colour around `area` reduced by 1.5.
void drawOrganFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

// Whether a tap that just ended on `c` is the end of a finger scroll of the
// enclosing viewport (and must be ignored).
bool isTouchScrollInProgress(const juce::Component& c);

// Enabled at alpha 1, or disabled at alpha 0.38; a control losing its
// availability hands the keyboard focus to `focusHome` first.
void setOrganAvailable(juce::Component& c, bool available, juce::Component* focusHome = nullptr);
} // namespace tavreldaw::organ
