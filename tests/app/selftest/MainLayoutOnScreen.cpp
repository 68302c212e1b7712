/*
 * Recovers the layout inputs from the program's log text and maps main component points to the
 * screen with the origin and scale logged beside them.
 */
#include "MainLayoutOnScreen.h"

namespace layoutonscreen
{
juce::Point<int> ProgramLayout::toScreen(juce::Point<int> p) const
{
    // At origin (100, 50) and scale 1.5, point (10, 30) lands on (115, 95).
    return origin + (p.toDouble() * scale).roundToInt();
}

ProgramLayout lastLayout(const juce::String& output)
{
    ProgramLayout l;
    juce::StringArray lines;
    lines.addLines(output);
    // Backwards, so the newest layout line wins.
    for (int i = lines.size(); --i >= 0;)
    {
        if (!lines[i].contains("MAIN_LAYOUT: size="))
            continue;
        // A missing key gives empty text, hence 0 or false. Matching is case-sensitive, which
        // keeps "learn=" from matching inside "visualLearn=".
        auto field = [&](const char* key) {
            return lines[i].fromFirstOccurrenceOf(juce::String(key) + "=", false, false).upToFirstOccurrenceOf(" ", false, false);
        };
        const auto size = field("size");
        l.input.width = size.upToFirstOccurrenceOf("x", false, false).getIntValue();
        l.input.height = size.fromFirstOccurrenceOf("x", false, false).getIntValue();
        const auto origin = field("origin");
        l.origin = { origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                     origin.fromFirstOccurrenceOf(",", false, false).getIntValue() };
        l.scale = field("scale").getDoubleValue();
        l.input.pageShown = field("page") == "1";
        l.input.consoleShown = field("console") == "1";
        l.input.learnMode = field("learn") == "1";
        l.input.visualLearnMode = field("visualLearn") == "1";
        l.input.liveScenePanelVisible = field("live") == "1";
        l.input.singleEngine = field("single") == "1";
        l.valid = l.input.width > 0 && l.scale > 0.0;
        return l;
    }
    // No layout line found: valid is still false.
    return l;
}
} // namespace layoutonscreen
