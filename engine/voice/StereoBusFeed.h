#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How a hosted plug-in of any main-bus layout sits on the engine's stereo
// signal. The host offers what the plug-in declares; a plug-in of one input
// channel is fed the mean of both sides (a centred signal keeps its level),
// one of two or more the left and right sides on its first two channels; a
// plug-in of one output channel is heard on both sides, one of two or more
// gives its first two. Every channel past those (side-chains, extra buses)
// starts silent each block. A plug-in with no main input (an instrument in
// an insert) is heard alone, as it plays. A plug-in with no main output
// cannot be heard at all: it is refused when it is inserted, and should its
// layout shrink to that later, its block leaves the signal as it was rather
// than silencing it.
// Thread contract: `of` and the copies on any thread (the audio thread among
// them: they read cached bus counts and copy samples, never allocating);
// `insertRefusal` on the message thread.
struct StereoBusFeed
{
    int mainInputs = 0;  // channels of the plug-in's main input bus
    int mainOutputs = 0; // channels of its main output bus
    int width = 0;       // channels its process call is handed: the larger of its totals

    static StereoBusFeed of(const juce::AudioPluginInstance& plugin) noexcept;

    // Why the plug-in cannot sit in an insert, in the player's words; empty
    // when it can.
    static juce::String insertRefusal(const juce::AudioPluginInstance& plugin);

    // Gives a signal back to be heard.
    bool isHeard() const noexcept { return mainOutputs >= 1; }
    // The plug-in runs on the stereo buffer itself: two channels in, two out, nothing more.
    bool isPlainStereo() const noexcept { return mainInputs == 2 && mainOutputs == 2 && width == 2; }

    // Fills the plug-in's buffer (at least `width` channels, n samples) from
    // the first two channels of `stereo`, the rest silent.
    void feed(const juce::AudioBuffer<float>& stereo, juce::AudioBuffer<float>& pluginBuffer, int n) const noexcept;
    // Writes what the plug-in gave back into the first two channels of `stereo`.
    void collect(const juce::AudioBuffer<float>& pluginBuffer, juce::AudioBuffer<float>& stereo, int n) const noexcept;
};
