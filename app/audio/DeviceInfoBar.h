#pragma once

#include "main/AudioPageLink.h"

// The header's device status: which MIDI keyboard and which audio output are
// in use, whether each is connected, the MIDI map count and, in the rail form,
// the latency. Four forms chosen by the owner's flags: one MIDI row, two rows
// (keyboard and audio), the desktop bar (two halves) and the rail bar (three
// sections). A click (left button, no drag, released inside) runs the click
// handler, which toggles the audio page. It has no children.
// Thread: message thread only.
class DeviceInfoBar : public DeviceStatusView
{
public:
    enum class Form
    {
        singleMidiRow,
        twoRows,
        desktopBar,
        railBar
    };

    DeviceInfoBar();

    Form currentForm() const;
    void refreshStatusText() override;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // " MAPA" for one map, " MAPAS" for more, after the count.
    static juce::String mapCountText(int count);

private:
    void paintRowSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                         const juce::String& value, bool connected, bool keyboardIcon, bool activity, int valueLines);
    void paintDesktopSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                             const juce::String& value, bool connected, bool isAudio, bool activity, int mapCount,
                             bool clickable);
    void paintRailSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                          const juce::String& value, bool active, const juce::String& icon, bool emphasised,
                          int mapCount);
};
