#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"

NordLookAndFeel::NordLookAndFeel() {}

void NordLookAndFeel::drawIcon (juce::Graphics&, const juce::String&, juce::Rectangle<float>, bool) {}

void NordLookAndFeel::drawSaveIcon (juce::Graphics&, juce::Button&, bool, bool) {}

juce::Typeface::Ptr NordLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    return LookAndFeel_V4::getTypefaceForFont (f);
}

static bool walkDesktopShell (const juce::Component* c, bool fallback)
{
    static const juce::Identifier key ("tavrelDesktopShell");
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (p->getProperties().contains (key))
            return static_cast<bool> (p->getProperties()[key]);
    return fallback;
}

bool isDesktopShell (const juce::Component* c) { return walkDesktopShell (c, true); }
bool isDesktopShellComponent (const juce::Component* c) { return walkDesktopShell (c, false); }
