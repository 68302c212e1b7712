#pragma once

#include "render/RenderArguments.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Plays a standard MIDI file through a fresh instrument engine whose channel 0
// holds the chosen source (the compact drawbar organ, which no channel plays,
// through that organ alone), block by block as an audio device would, and writes
// each block of the engine's output to a 24-bit stereo WAV as it is rendered. The MIDI plays to its last event,
// then two seconds of tail.
// Thread contract: message thread (the library load of a timbre is handed back
// there; the caller runs with the framework initialised).
class OfflineRender
{
public:
    explicit OfflineRender(const RenderArguments& arguments) : args(arguments) {}

    // True when the WAV was written; else `error` says why.
    bool run(juce::String& error);

    static constexpr double tailSeconds = 2.0;

private:
    bool readMidi(juce::MidiMessageSequence& sequence, juce::String& error) const;
    bool renderCompactOrgan(const juce::MidiMessageSequence& seq, double seconds, juce::String& error) const;
    bool renderPadSynth(const juce::MidiMessageSequence& seq, double seconds, juce::String& error) const;

    RenderArguments args;
};
