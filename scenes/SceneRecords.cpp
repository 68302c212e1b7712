#include "scenes/SceneRecords.h"

bool SceneSetlist::removeAt(int position)
{
    if (position < 0 || position >= size)
        return false;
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
    return text.trim().substring(0, maxChars);
}

bool isScenePageName(const juce::String& text)
{
    return text.length() == 64 && text.containsOnly("0123456789abcdefABCDEF");
}
