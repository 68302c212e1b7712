/*
 * Keeps a linear undo list: push adds a step after the current position, while stepBack and
 * stepForward move the position and return a pointer into the list, valid only until the next
 * push.
 */
#include "scenes/SceneHistory.h"

#include "scenes/SceneXml.h"

juce::String SceneHistory::serialise(const SceneSlots& slots, const SceneSetlist& setlist)
{
    juce::XmlElement e("HISTORY");
    for (int i = 0; i < kSceneSlots; ++i)
        writeSceneXml(e, slots[(size_t) i], i);
    writeSetlistXml(e, setlist);
    return e.toString();
}

bool SceneHistory::push(const SceneSlots& slots, const SceneSetlist& setlist, int active, int prepared)
{
    if (restoring)
        return false;
    auto text = serialise(slots, setlist);
    if (position >= 0 && position < (int) steps.size() && steps[(size_t) position].text == text)
        return false;
    // Drops the steps ahead, so a new edit ends redo. A 51st step then pushes out the oldest,
    // leaving position at 49.
    steps.resize((size_t) (position + 1));
    steps.push_back({ slots, setlist, active, prepared, std::move(text) });
    if ((int) steps.size() > maxSteps)
        steps.erase(steps.begin());
    position = (int) steps.size() - 1;
    return true;
}

const SceneHistoryStep* SceneHistory::stepBack()
{
    if (position <= 0 || position >= (int) steps.size())
        return nullptr;
    return &steps[(size_t) --position];
}

const SceneHistoryStep* SceneHistory::stepForward()
{
    if (position < 0 || position + 1 >= (int) steps.size())
        return nullptr;
    return &steps[(size_t) ++position];
}
