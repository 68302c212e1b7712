#pragma once

#include "remote/RemoteControl.h"

#include <array>
#include <atomic>
#include <vector>

namespace tavreltest
{
// The program's side of the remote control as plain values and counters. The
// remote reads and changes it on the message thread (or under the
// message-manager lock), as in the program.
struct FakeRemoteProgram
{
    std::array<RemoteControl::Scene, 10> scenes {};
    int active = -1;
    std::vector<int> order;
    int position = -1;
    bool safeMode = false, playing = false, click = false;
    int panics = 0, safePianos = 0, starts = 0, stops = 0;
    std::atomic<int> clickCalls { 0 };
    std::vector<int> recalled;
    juce::StringArray logLines;

    RemoteControl::Context context()
    {
        RemoteControl::Context c;
        c.isSafeMode = [this] { return safeMode; };
        c.isPlaybackRunning = [this] { return playing; };
        c.isClickOn = [this] { return click; };
        c.setClickOn = [this](bool on) {
            click = on;
            ++clickCalls;
        };
        c.activeSceneIndex = [this] { return active; };
        c.scene = [this](int i) { return scenes[(size_t) i]; };
        c.sceneOrder = [this] { return RemoteControl::SceneOrder { order, position }; };
        c.stopPadsAndRecentre = [this] { ++panics; };
        c.loadSafePiano = [this] { ++safePianos; };
        c.startPlayback = [this] {
            ++starts;
            playing = true;
        };
        c.stopPlaybackStems = [this] {
            ++stops;
            playing = false;
        };
        c.recallSceneShortcut = [this](int i) {
            recalled.push_back(i);
            active = i;
        };
        c.log = [this](const juce::String& line) { logLines.add(line); };
        return c;
    }

    // Fills scene `index` with a song.
    void fill(int index, const juce::String& song, double bpm = 120.0)
    {
        auto& s = scenes[(size_t) index];
        s.filled = true;
        s.song = song;
        s.section = "Verso";
        s.key = "D";
        s.bpm = bpm;
    }
};
} // namespace tavreltest
