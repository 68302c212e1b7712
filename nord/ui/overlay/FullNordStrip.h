#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The navigation strip of Full Nord mode: a thin row over the drawn panel
// whose buttons are placed by priority, so the ones a player needs on stage
// (PANIC, leaving the mode, the program) stay while the window narrows and the
// others drop out in a fixed order. A pure function of the overlay's size and
// a few facts about the program around it, so a table of widths checks it.
//
// Thread contract: message thread (findButtonById walks components); the plan
// itself has no state.
namespace tavreldaw::nord::fullnordstrip
{
enum Item : int
{
    mesa = 0,
    panic,
    release,
    learn,
    cam,
    pedalBar,
    reverb,
    pad,
    pedalsLabel,
    fullNord,
    viewWhole,
    prev,
    programs,
    next,
    itemCount
};

struct Facts
{
    juce::Rectangle<int> bounds; // the overlay's local bounds
    float uiScale = 1.0f;        // the application's UI scale factor
    bool learnHost = false;      // an ancestor runs MIDI learn
    bool camTarget = false;      // the main window's TavrelCam button was found
    bool padEngine = false;      // the host has the continuous-pad engine
};

struct Plan
{
    juce::Rectangle<int> strip;  // the strip (the overlay's top-bar rectangle)
    juce::Rectangle<int> canvas; // the drawn panel under it
    juce::Rectangle<int> logo;   // where the logo is painted
    std::array<juce::Rectangle<int>, itemCount> bounds {};
    std::array<bool, itemCount> shown {};
    // "Reverb" stands for both pedals (it reads "Pedais"): "Pad" found no room.
    bool pedalsCombined = false;
};

// 30 px; below a UI scale of 1, 36 / scale rounded; never more than the height.
int stripHeight(float uiScale, int boundsHeight);
Plan plan(const Facts& facts);
// The left room the canvas keeps for the pedals in the two-row layout, from its
// default pedal area's height: (height / 2 - 18) / 1.45 + 35, within 200..300.
float twoRowPedalReserve(juce::Rectangle<int> pedalArea);

// Depth-first from `root` through the children in order: the first component
// whose ID is `identifier` ends its branch, as a button (or nothing when it is
// not one); `overlay` and null entries are skipped without descending.
juce::Button* findButtonById(juce::Component* root, const juce::Component* overlay, const juce::String& identifier);
} // namespace tavreldaw::nord::fullnordstrip
