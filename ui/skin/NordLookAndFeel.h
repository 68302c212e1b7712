#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program-wide dark skin. Every widget is drawn through it unless a
// component carries another look and feel; styles are chosen by component
// identifiers and a few component properties, never by widget subclasses.
// Thread contract: message thread only (paint and layout code).
class NordLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NordLookAndFeel();
    ~NordLookAndFeel() override = default;

    // Draws the named vector icon into area in the context's current colour.
    static void drawIcon (juce::Graphics& g, const juce::String& name,
                          juce::Rectangle<float> area, bool active);

    // Draws icon and label of a desktop header button (after its background).
    void drawSaveIcon (juce::Graphics& g, juce::Button& button, bool down, bool active);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordLookAndFeel)
};

// Walks from c up through its parents to the first component carrying the
// property tavrelDesktopShell; its value decides. None: true.
bool isDesktopShell (const juce::Component* c);
// The same walk; none carrying the property: false.
bool isDesktopShellComponent (const juce::Component* c);
