#pragma once

#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Reading the running program's log lines ("PREFIX: key=value key=x,y,w,h ..."),
// and placing what they give on screen. Names stay qualified (`outputlines::`)
// where used: the running-program tests build in batches, where a file's own
// helpers of the same names would clash.
namespace outputlines
{
// "x,y,w,h" as a rectangle; empty for anything else.
inline juce::Rectangle<int> rect(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text, ",", {});
    if (parts.size() != 4)
        return {};
    return { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
}

// What follows the last `prefix` in the output, up to the end of its line.
inline juce::String lastLine(const juce::String& output, const juce::String& prefix)
{
    return output.fromLastOccurrenceOf(prefix, false, false).upToFirstOccurrenceOf("\n", false, false);
}

// The value of `key=` in a line, up to the next space.
inline juce::String field(const juce::String& line, const juce::String& key)
{
    return line.fromFirstOccurrenceOf(key + "=", false, false).upToFirstOccurrenceOf(" ", false, false).trim();
}

// How many times the fragment stands in the text.
inline int countOf(const juce::String& text, const juce::String& fragment)
{
    int n = 0;
    for (int i = text.indexOf(fragment); i >= 0; i = text.indexOf(i + 1, fragment))
        ++n;
    return n;
}

// Polls the condition every 50 ms until it holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        desktopinput::pause(50);
    }
    return true;
}

// The line's "origin=x,y" (on screen already).
inline juce::Point<int> originOf(const juce::String& line)
{
    const auto o = field(line, "origin");
    return { o.upToFirstOccurrenceOf(",", false, false).getIntValue(),
             o.fromFirstOccurrenceOf(",", false, false).getIntValue() };
}

// A point of a component whose top left is `origin` on screen; the main
// component's scale stretches what lies inside.
template <typename Number>
juce::Point<int> onScreen(const juce::String& output, juce::Point<int> origin, juce::Point<Number> p)
{
    const auto scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
    return origin + (p.toDouble() * scale).roundToInt();
}

// The screen centre of a strip control of channel (1..14) from the last
// "TIMBRES_STRIPS:" line ("add", "open", "chooser" or "midi"), placed by the
// last "TIMBRES_LAYOUT:" origin; (0, 0) when the strip does not show it.
inline juce::Point<int> stripControlOnScreen(const juce::String& output, int channel, const juce::String& which)
{
    juce::StringArray items;
    items.addTokens(lastLine(output, "TIMBRES_STRIPS:"), " ", {});
    juce::Rectangle<int> r;
    for (const auto& item : items)
        if (item.upToFirstOccurrenceOf(":", false, false).getIntValue() == channel)
            r = rect(
                item.fromFirstOccurrenceOf(":" + which + "=", false, false).upToFirstOccurrenceOf(":", false, false));
    if (r.isEmpty())
        return {};
    return onScreen(output, originOf(lastLine(output, "TIMBRES_LAYOUT: ")), r.getCentre());
}

// The first visible strip's add glyph on screen, from the last
// "TIMBRES_LAYOUT:" line; (0, 0) when there is none.
inline juce::Point<int> addGlyphOnScreen(const juce::String& output)
{
    const auto line = lastLine(output, "TIMBRES_LAYOUT: ");
    if (line.isEmpty())
        return {};
    const auto add = field(line, "add");
    return onScreen(output, originOf(line),
                    juce::Point<int>(add.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                                     add.fromFirstOccurrenceOf(",", false, false).getIntValue()));
}
} // namespace outputlines
