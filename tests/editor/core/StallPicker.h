#pragma once

// What the stall tests do in the console around a held read: open a channel's
// picker as a player does, and read which bank a channel holds.

#include "EditorRig.h"

#include <mutex>

namespace stalltest
{
// Clicks what opens the channel's picker: "Adicionar" on an empty strip, the
// sound's chooser on one that holds a sound.
inline void openPicker(editortest::EditorWindow& w, int channel)
{
    auto& s = w.editor->strip(channel);
    if (s.addButton.isVisible())
        w.click(w.centreOf(s.addButton));
    else
        w.click(w.centreOf(s.instrumentChooser));
}

// The file name of the SoundFont bank the channel holds ("" for none).
inline juce::String bankOn(TimbresProcessor& engine, int c)
{
    auto& sources = engine.channelSources();
    std::lock_guard<std::mutex> lock(sources.soundLock());
    return juce::File(sources[(size_t) c].soundFontPath).getFileName();
}
} // namespace stalltest
