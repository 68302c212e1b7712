#pragma once

#include "main/AudioPageLink.h"

// The header button that opens and closes the audio page. It draws one of four
// looks chosen by what the window layout sets on it: "rail" (property
// tavrelSkin), the desktop header (id "headerNav" inside the desktop shell),
// the header tab (id "headerNav") or the pill (anything else). Active (page
// open) shows in the accent colour.
// Thread: message thread only.
class AudioMidiButton : public AudioMidiButtonBase
{
public:
    enum class Look
    {
        rail,
        desktopHeader,
        headerTab,
        pill
    };

    explicit AudioMidiButton(const juce::String& name);

    // Where the pill look puts its parts: the status light, the speaker, the
    // keyboard glyph (empty for the label "Áudio" or below 90 px) and the label
    // (empty when 10 px or less remain).
    struct PillLayout
    {
        juce::Point<float> lightCentre;
        float lightRadius = 0.0f;
        juce::Rectangle<float> speaker, keyboard, label;
    };
    static PillLayout pillLayout(float width, float height, const juce::String& label, bool down);

    Look currentLook() const;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    void paintHeaderTab(juce::Graphics& g, bool highlighted, bool down, bool active);
    void paintPill(juce::Graphics& g, bool highlighted, bool down, bool active);
};
