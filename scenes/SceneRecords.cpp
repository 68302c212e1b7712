/*
 * Implements the setlist edits and the text and number limits that scene records keep, all on
 * plain values without touching files or the engine.
 */
#include "scenes/SceneRecords.h"

bool SceneSetlist::removeAt(int position)
{
    if (position < 0 || position >= size)
        return false;
    // Closes the gap by moving later entries down. With pos 3, removing position 1 gives pos 2;
    // removing the current entry keeps pos, which then names the next entry, or the new last one
    // at the end.
    for (int i = position; i + 1 < size; ++i)
        scenes[(size_t) i] = scenes[(size_t) i + 1];
    --size;
    if (size <= 0)
    {
        size = 0;
        pos = -1;
    }
    else if (position < pos)
        --pos;
    else if (position == pos && pos >= size)
        pos = size - 1;
    return true;
}

int SceneSetlist::firstPositionOf(int slot) const
{
    for (int i = 0; i < size; ++i)
        if (scenes[(size_t) i] == slot)
            return i;
    return -1;
}

juce::String limitSceneText(const juce::String& text, int maxChars)
{
    // Trimming comes first, so leading blanks do not use up the character limit.
    return text.trim().substring(0, maxChars);
}

void takeSceneDetails(SceneSlot& slot, const SceneSlot& details)
{
    slot.song = limitSceneText(details.song, 56);
    slot.name = limitSceneText(details.name, 42);
    slot.key = limitSceneText(details.key, 8);
    slot.meter = limitSceneText(details.meter, 8);
    slot.section = limitSceneText(details.section, 28);
    if (slot.key.isEmpty())
        slot.key = "C";
    if (slot.meter.isEmpty())
        slot.meter = "4/4";
    if (slot.section.isEmpty())
        slot.section = "Cena";
    slot.bpm = juce::jlimit(30.0, 300.0, details.bpm);
    slot.duration = juce::jlimit(0.0, 86400.0, details.duration);
    slot.transition = juce::jlimit(0.0, 15.0, details.transition);
}

bool isScenePageName(const juce::String& text)
{
    // The length is tested too, since containsOnly() alone accepts an empty text.
    return text.length() == 64 && text.containsOnly("0123456789abcdefABCDEF");
}
