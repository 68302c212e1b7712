#pragma once

#include "ui/skin/NordLookAndFeel.h"

// The plug-in manager's skin: button texts inset and sized for the manager
// (sidebar tabs a little smaller), a tab text holding five spaces drawn as its
// label on the left and its count in a narrow column on the right, and the
// combo boxes' text placed for the manager's slimmer arrow.
// Thread: message thread.
class PluginManagerLookAndFeel : public NordLookAndFeel
{
public:
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    // "Label     12" -> ("Label", "12"); false when the text holds no five spaces.
    static bool splitTabText(const juce::String& text, juce::String& label, juce::String& count);
};
