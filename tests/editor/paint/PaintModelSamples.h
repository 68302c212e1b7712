/*
 * Builds an EditorPaintModel from nothing but a size, a view and a strip count. sampleModel first
 * sets the state of every channel, then cuts the content rectangle into areas, handing the rest to
 * layoutStrip and layoutMasterColumn for the mixer or to layoutFocus for the focus views. The
 * state has to come first, because layoutStrip reads whether a strip is occupied. An area that a
 * layout does not set stays at its default, and the tests rely on this to tell which parts a view
 * has.
 */
#pragma once

#include "editor/paint/ChannelPaintRules.h"
#include "editor/paint/EditorPaintModel.h"
#include "ui/skin/TavrelLiveSkin.h"

// Paint models of a whole editor at a given size, built in code with the
// editor's breakpoints and a plain version of its strip and focus geometry, so
// tests, screenshots and benchmarks paint something shaped like the real
// editor without needing one.
namespace paintsamples
{
using editorpaint::ChannelFacts;
using editorpaint::EditorPaintModel;
using juce::Rectangle;

enum class View { mixer, focusChannel, focusMaster };

// A service set: two empty channels among the first eight, one muted, one
// soloed, one switched off, one with a user colour.
inline ChannelFacts sampleFacts (int c)
{
    // Indexed directly by channel, so the table must have an entry for each of kNumChannels. An
    // empty name stands for a channel without a sound.
    static const char* names[] = { "Grand Piano", "B3 Organ", "Strings Ensemble", "", "Saw Lead",
                                    "Warm Pad", "", "Bell Tree", "Ambient Wash", "Choir", "", "", "", "" };
    ChannelFacts f;
    f.soundName = names[c];
    if (c == 8)
        f.colourIndex = 7;
    return f;
}

inline void setChannelState (EditorPaintModel& m, int c)
{
    auto& s = m.strips[(size_t) c];
    const auto facts = sampleFacts (c);
    s.occupied = editorpaint::isOccupied (facts);
    s.showsSound = s.occupied;
    s.accent = editorpaint::channelAccentColour (facts);
    s.chipName = editorpaint::focusChipName (facts);
    s.chipNumber = c + 1;
    // These fixed channels are what the tests address by index: 2 is muted, 4 soloed and 5
    // switched off.
    s.muted = c == 2;
    s.soloed = c == 4;
    s.powerOn = c != 5;
}

inline void layoutStrip (EditorPaintModel& m, int c, Rectangle<int> cell, bool wide, int editorHeight)
{
    auto& s = m.strips[(size_t) c];
    s.bounds = wide ? Rectangle<int> (cell.getX() + 2, cell.getY(), cell.getWidth() - 4, cell.getHeight())
                    : Rectangle<int> (cell.getX() + 5, cell.getY(), cell.getWidth() - 10, cell.getHeight());
    const auto card = s.bounds;
    auto inner = card.reduced (wide ? 11 : 10);
    // An empty strip gets only its card and the add button, 16 below the middle of the card. Its
    // knob, footer and power areas stay unset.
    if (! s.occupied)
    {
        s.addButton = { card.getX() + 10, card.getY() + card.getHeight() / 2 + 16, card.getWidth() - 20, 40 };
        return;
    }
    if (wide)
    {
        s.powerButton = { inner.getRight() - 41, inner.getY() + 4, 40, 24 };
        // A card 704 high gives (704 - 280) / 7 = 60, limited to 36. Below a card height of 430
        // there is no footer, yet the knobs still keep q + 10 clear beneath them.
        const int q = juce::jlimit (28, 36, (card.getHeight() - 280) / 7);
        if (card.getHeight() >= 430)
        {
            s.footerArea = inner.removeFromBottom (q);
            s.separatorLines[2] = s.footerArea.getY() - 4;
        }
        // Adds up the rows above the first line. In a 720 high editor the middle term is (720 -
        // 420) / 3 = 100, limited to 74, so the line is 150 below the inner top edge.
        s.separatorLines[0] = inner.getY() + 2 + 28 + 5 + juce::jlimit (24, 74, (editorHeight - 420) / 3) + 4 + 36 + 1;
        s.knobArea = inner.withTrimmedBottom (q + 10).removeFromBottom (92);
        s.separatorLines[1] = s.knobArea.getY() - 20;
        return;
    }
    inner.removeFromTop (4 + 18 + 4);
    auto glyphRow = inner.removeFromTop (32);
    s.powerButton = glyphRow.removeFromRight (35).withSizeKeepingCentre (33, 26);
    glyphRow.removeFromLeft (32);
    s.nameLabel = glyphRow;
    inner.removeFromTop (7 + 28 + 4);
    s.midiGroupArea = inner.removeFromTop (13 + 24 + 3 + 24 + 3 + 24);
    inner.removeFromTop (6);
    // The faders get what is left after the rows below them, but at least 90. At 800 x 500 only
    // 230 remain, so 230 - 214 = 16 is raised to 90 and the knob area at the end shrinks from 92
    // to 53.
    auto faders = inner.removeFromTop (juce::jlimit (90, 210, inner.getHeight() - 14 - 200));
    s.gainLabel = faders.removeFromBottom (20);
    inner.removeFromTop (14);
    s.effectsGroupArea = inner.removeFromTop (24 + 34);
    inner.removeFromTop (15);
    s.knobArea = inner.removeFromTop (juce::jmin (92, inner.getHeight()));
}

inline void layoutMasterColumn (EditorPaintModel& m, Rectangle<int> cell, bool wide, bool tall)
{
    m.masterPanelArea = { cell.getX() + 5, cell.getY(), cell.getWidth() - 10, cell.getHeight() };
    auto inner = m.masterPanelArea.reduced (wide ? 8 : 10);
    if (! tall)
    {
        // The rows above the divider add up to 116. In this short form the three section areas
        // stay empty, which also keeps sampleModel from setting a master fader mark.
        inner.removeFromTop (3 + 16 + 2 + 10 + 2 + 20 + 2 + 20 + 2 + 18 + 2 + 16 + 3);
        m.masterDividerArea = inner.removeFromTop (1);
        return;
    }
    if (wide)
    {
        // Cut from the bottom up, so the bus section takes whatever height is left: 688 - 180 - 8
        // - 99 - 8 = 393 at 1280 x 720.
        m.masterFxArea = inner.removeFromBottom (180);
        inner.removeFromBottom (8);
        m.liveUtilityArea = inner.removeFromBottom (99);
        inner.removeFromBottom (8);
        m.masterBusArea = inner;
        return;
    }
    inner.removeFromTop (32);
    m.masterFxArea = inner.removeFromTop (110);
    inner.removeFromTop (8);
    m.masterBusArea = inner.removeFromTop (juce::jmax (198, inner.getHeight() / 2));
    inner.removeFromTop (8);
    m.liveUtilityArea = inner;
}

inline void layoutFocus (EditorPaintModel& m, Rectangle<int> area, View view)
{
    const int n = editorpaint::kNumChannels;
    auto row = area.removeFromTop (juce::jmin (area.getHeight(), juce::jlimit (48, 56, area.getHeight() / 7)));
    // One chip per channel plus the master chip, with a 3 px gap after each channel. The division
    // rounds down, and the master chip takes the leftover pixels because it is given the rest of
    // the row.
    const int tab = juce::jmax (1, (area.getWidth() - 3 * n) / (n + 1));
    for (int c = 0; c < n; ++c)
    {
        m.strips[(size_t) c].chipArea = row.removeFromLeft (juce::jmin (row.getWidth(), tab));
        row.removeFromLeft (juce::jmin (3, row.getWidth()));
    }
    m.masterChipArea = row;
    area.removeFromTop (6);
    auto card = area;
    // With enough room the card is at most 1000 x 600 and centred. Otherwise it fills the whole
    // area.
    if (area.getWidth() >= 900 && area.getHeight() >= 600)
        card = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), 1000), 600);

    if (view == View::focusMaster)
    {
        m.masterShown = true;
        m.masterPanelArea = card;
        auto col = card.reduced (16, 12);
        col.removeFromTop (4 + 32 + 6);
        m.masterFxArea = col.removeFromTop (48 + 6 + 48);
        col.removeFromTop (11);
        m.masterDividerArea = col.removeFromTop (1);
        col.removeFromTop (11);
        m.masterBusArea = col.removeFromTop (56);
        col.removeFromTop (14);
        // removeFromTop gives no more than is left, so at 800 x 500 this section gets 121 of its
        // 166.
        m.liveUtilityArea = col.removeFromTop (54 + 8 + 48 + 8 + 48);
        return;
    }
    // Only the selected strip gets a card here, so selectedChannel must be set before this call.
    auto& s = m.strips[(size_t) m.selectedChannel];
    s.bounds = card;
    auto col = card.reduced (16, 12);
    s.powerButton = col.removeFromTop (48).removeFromRight (64);
    col.removeFromTop (4 + 48 + 8);
    col.removeFromBottom (48 + 8);
    // On the 1000 wide card 38 % of 968 is 367, limited to 360, which leaves 598 for the knobs
    // after the gap of 10.
    auto faders = col.removeFromLeft (juce::jlimit (190, 360, col.getWidth() * 38 / 100));
    s.gainLabel = faders.removeFromBottom (16);
    s.fader = { true, false, faders.withTrimmedRight (faders.getWidth() * 2 / 3), faders.getHeight() * 0.3f };
    col.removeFromLeft (10);
    s.knobArea = col;
}

// The whole model of an editor of width x height in the given view, with
// stripCount strips side by side in the mixer.
inline EditorPaintModel sampleModel (int width, int height, View view, int stripCount = 8)
{
    EditorPaintModel m;
    m.localBounds = { 0, 0, width, height };
    const bool wide = width >= 860 && height >= 380;
    const bool focus = view != View::mixer;
    m.focusLayoutActive = focus;
    m.wideMixerLayout = wide && ! focus;
    m.selectedChannel = 0;
    for (int c = 0; c < editorpaint::kNumChannels; ++c)
        setChannelState (m, c);
    // Set whatever the strip count is. With four strips the soloed channel is off screen, but the
    // visible ones still count as beside a solo.
    m.anySoloActive = true;

    auto content = m.localBounds.reduced (wide ? 8 : 12);
    if (! wide)
    {
        auto header = content.removeFromTop (26);
        header.removeFromLeft (180);
        header.removeFromRight ((focus ? 136 : 112) + 8);
        m.status.labelBounds = header;
        m.status.textWidth = measureTextWidth (juce::Font (13.0f), "Pronto para tocar");
        content.removeFromTop (6);
    }
    if (focus)
    {
        layoutFocus (m, content, view);
        return m;
    }

    const int masterWidth = juce::jlimit (232, 292, juce::roundToInt (content.getWidth() * 0.239));
    // At 1280 wide the master takes 292 and eight strips get 972 / 8 = 121 each. The 4 px lost to
    // rounding go to the master column, which receives the rest.
    const int stripWidth = juce::jmax (1, (content.getWidth() - masterWidth) / stripCount);
    auto rest = content;
    for (int c = 0; c < stripCount; ++c)
        layoutStrip (m, c, rest.removeFromLeft (stripWidth), wide, height);
    layoutMasterColumn (m, rest, wide, height >= 360);
    if (! m.masterBusArea.isEmpty())
    {
        const auto bus = m.masterBusArea.reduced (8, 30);
        m.masterFaderMark = { true, false, bus.withWidth (bus.getWidth() / 2), bus.getHeight() * 0.25f };
    }
    return m;
}
} // namespace paintsamples
