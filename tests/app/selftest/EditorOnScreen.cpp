/*
 * Turns the program's printed text into an EditorOnScreen by scanning for the newest layout line
 * and cutting its space-separated key=value fields into numbers and rectangles.
 */
#include "EditorOnScreen.h"

#include "MainLayoutOnScreen.h"

namespace editoronscreen
{
namespace
{
juce::String field(const juce::String& line, const char* key)
{
    // The leading space makes the key match as a whole word; a missing key gives an empty string,
    // and the line's last value runs to its end.
    return line.fromFirstOccurrenceOf(juce::String(" ") + key + "=", false, false)
        .upToFirstOccurrenceOf(" ", false, false);
}

juce::Rectangle<int> rectField(const juce::String& line, const char* key)
{
    juce::StringArray parts;
    parts.addTokens(field(line, key), ",", {});
    // "10,20,300,40" becomes x 10, y 20, width 300, height 40; any other count gives an empty
    // rectangle.
    if (parts.size() != 4)
        return {};
    return { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
}
} // namespace

EditorOnScreen lastEditorLayout(const juce::String& output)
{
    EditorOnScreen e;
    juce::StringArray lines;
    lines.addLines(output);
    for (int i = lines.size(); --i >= 0;)
    {
        const auto& line = lines[i];
        if (!line.contains("TIMBRES_LAYOUT: origin="))
            continue;
        const auto origin = field(line, "origin");
        e.origin = { origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                     origin.fromFirstOccurrenceOf(",", false, false).getIntValue() };
        const auto size = field(line, "size");
        e.width = size.upToFirstOccurrenceOf("x", false, false).getIntValue();
        e.height = size.fromFirstOccurrenceOf("x", false, false).getIntValue();
        e.view = field(line, "view");
        // Without its key this becomes 0, not the default -1.
        e.first = field(line, "first").getIntValue();
        e.strips = field(line, "strips").getIntValue();
        e.card = rectField(line, "card");
        e.next = rectField(line, "next");
        e.focus = rectField(line, "focus");
        e.master = rectField(line, "master");
        // The scale comes from the main layout's own report, held to at least 0.5.
        e.scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
        e.valid = true;
        break;
    }
    return e;
}
} // namespace editoronscreen
