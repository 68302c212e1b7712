/*
 * Turns a driver's raw name into display text by plain string cutting, with no state kept between
 * calls. prettyDeviceName isolates the bracketed part, then strips suffixes and a number, while
 * shortMidiName looks for known families before it falls back to a length cut. Both test for
 * Launchkey early and return from that branch.
 */
#include "app/audio/DeviceDisplayNames.h"

namespace devicenames
{
namespace
{
// The part before the first occurrence of marker (case ignored), trimmed;
// the whole name when the marker is absent.
juce::String beforeFirst(const juce::String& name, const char* marker)
{
    const auto at = name.indexOfIgnoreCase(marker);
    return at < 0 ? name : name.substring(0, at).trim();
}

bool endsWithDigitsOnly(const juce::String& tail)
{
    return tail.isNotEmpty() && tail.containsOnly("0123456789");
}
} // namespace

juce::String prettyDeviceName(const juce::String& rawName)
{
    auto name = rawName;
    // Cuts from the first "(" to the last ")", so nested brackets survive: "Out (Abc (2))" gives
    // "Abc (2)".
    if (name.contains("(") && name.contains(")"))
        name = name.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
    name = name.trim();

    const auto launchkey = name.indexOfIgnoreCase("Launchkey");
    if (launchkey >= 0)
    {
        name = name.substring(launchkey);
        if (name.containsIgnoreCase(" Output Port"))
            name = beforeFirst(name, " Output Port");
        else if (name.containsIgnoreCase(" Input Port"))
            name = beforeFirst(name, " Input Port");
        return name.trim();
    }

    name = beforeFirst(name, " Output Port");
    name = beforeFirst(name, " Input Port");

    // Trimming after each cut exposes the next suffix: "Abc USB ASIO" loses " ASIO" first, then "
    // USB".
    for (const char* suffix : { " ASIO", " USB ASIO", " (ASIO)", " MIDI", " USB", " Audio" })
        while (name.endsWithIgnoreCase(suffix))
            name = name.dropLastCharacters(juce::String(suffix).length()).trim();

    const auto lastSpace = name.lastIndexOfChar(' ');
    // The test lastSpace > 0 keeps a name that is all digits.
    if (lastSpace > 0 && endsWithDigitsOnly(name.substring(lastSpace + 1)))
        name = name.substring(0, lastSpace).trim();
    return name;
}

juce::String shortMidiName(const juce::String& name)
{
    if (name.containsIgnoreCase("Automated CC"))
        return "Automated CC";
    const auto launchkey = name.indexOfIgnoreCase("Launchkey");
    if (launchkey >= 0)
    {
        const auto rest = name.substring(launchkey);
        const auto gap = rest.indexOf("  ");
        return gap < 0 ? rest : rest.substring(0, gap);
    }
    if (name.containsIgnoreCase("loopMIDI"))
        return "loopMIDI";
    // Sixteen characters stay whole; seventeen become fifteen plus the ellipsis.
    if (name.length() > 16)
        return name.substring(0, 15) + juce::String::fromUTF8("…");
    return name;
}
} // namespace devicenames
