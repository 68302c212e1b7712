#pragma once

#include "ui/skin/NordLookAndFeel.h"

namespace tavrelstudio
{
// The studio window's own dark skin, on the program-wide palette (accent
// 0xffd92b40, panel 0xff1c1c24, outline 0xff2b2b36, text 0xfff5f3f4,
// secondary 0xffa3a1ad). The record button (component ID "liveCamRecord") is
// always red; buttons with the property "liveCamIcon" carry a small icon.
// Thread: message thread.
class LiveCamLookAndFeel : public NordLookAndFeel
{
public:
    LiveCamLookAndFeel();

    // Popup-menu rows at least 44 px high when set; the application never sets it.
    bool touch = false;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // The base colour of a button before highlight and opacity.
    static juce::Colour buttonBaseColour(const juce::Button& b);
    // Draws one of the button icons ("camera", "record", "stop", "back", "play").
    static void drawButtonIcon(juce::Graphics& g, const juce::String& icon, juce::Rectangle<float> r);
};

// A segmented meter of 36 segments from -60 dB to 0 dB with the dB value at
// the right. The owner sets the level (linear amplitude) and repaints.
// Thread: message thread.
class LevelMeter : public juce::Component
{
public:
    void setLevel(float newLevel) { level = newLevel; }
    float getLevel() const noexcept { return level; }
    void paint(juce::Graphics& g) override;

    static constexpr int segments = 36;
    // The meter value in dB: at least -60; -60 for a level of 0 or less.
    static float levelDb(float level) noexcept;
    // The dB a segment stands for.
    static float segmentDb(int index) noexcept { return (float) index * 60.0f / (float) segments - 60.0f; }
    // How many segments a level lights (segments whose value is below the level).
    static int litSegments(float level) noexcept;
    // The colour of a lit segment.
    static juce::Colour segmentColour(int index) noexcept;
    // The readout text: the dB value and " dB", or "−∞ dB" for levels of 0.001 or less.
    static juce::String readout(float level);

private:
    float level = 0.0f;
};
} // namespace tavrelstudio
