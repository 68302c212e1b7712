#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the main window goes: its client area fills the display's work area
// (or the TAVRELDAW_QA_WINDOW size, "WIDTHxHEIGHT", centred in it), with a
// minimum size of 960 x 600 or the client area, whichever is smaller.
// Pure computation; thread: any.
struct MainWindowGeometry
{
    juce::Rectangle<int> work;   // whole-pixel work area
    juce::Rectangle<int> client; // the window's client bounds
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool qaTitle = false;        // the QA variable was non-empty

    // The largest whole-pixel rectangle inside a display's user area.
    static juce::Rectangle<int> wholePixelWorkArea(juce::Rectangle<double> userArea);

    static MainWindowGeometry compute(juce::Rectangle<int> work, juce::BorderSize<int> frame, const juce::String& qaValue);

    // "WINDOW: outer=WxH client=WxH workArea=WxH" for the client size the window really got.
    static juce::String logLine(juce::BorderSize<int> frame, int clientWidth, int clientHeight, juce::Rectangle<int> work);
};

// Scale of the content: max(1, min(height / 672, width / 1280)); the content
// is laid out at (ceil(width / scale), ceil(height / scale)) and magnified.
struct ContentScale
{
    float scale = 1.0f;
    juce::Rectangle<int> bounds;
    static ContentScale forHolder(int width, int height);
};

// Holds one content component, laid out at its logical size and magnified so
// that a layout designed for 1280 x 672 keeps its proportions on large screens.
// Thread: message thread only.
class ScaledContentHolder : public juce::Component
{
public:
    ScaledContentHolder() = default;
    // Adds the content as the only visible child (not owned).
    void setContent(juce::Component& contentToHold);
    void resized() override;

private:
    juce::Component* content = nullptr;
};
