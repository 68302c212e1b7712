#pragma once

#include "engine/SampleStreamer.h"
#include "library/TimbreProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace tavrel::voice
{

// One key/velocity zone of a channel's loaded sample set: a preloaded head of
// audio (the whole sample when it is not streamed), its pitch and ranges, and the
// streamed remainder. The sample-set builder fills it; the sample voices read it.
// Thread contract: built on a library-pool thread, published to the audio thread
// inside the channel's zone list (processing suspended), never changed while a
// voice plays it, and freed off the audio thread once no voice refers to it.
struct Zone
{
    juce::AudioBuffer<float> buffer;   // 1 or 2 channels; the head, or the whole sample
    juce::String name;                 // file name with extension
    TimbreProfile profile;             // gain and detune read by every voice start
    double sampleRate = 44100.0;       // the file's rate
    int rootKey = 60;                  // MIDI key of the recorded pitch
    int lowKey = 0, highKey = 127;     // inclusive
    int lowVelocity = 0, highVelocity = 127; // inclusive
    int loopStart = 0, loopEnd = 0, loopCrossfade = 0; // frames
    bool loopEnabled = false;
    float levelDb = -100.0f;
    float velocityCentre = 64.0f;      // (lowVelocity + highVelocity) x 0.5
    float lowEdgeGainDb = 0.0f;        // -6..0 dB at the low edge, relative to the centre
    float highEdgeGainDb = 0.0f;       // 0..6 dB at the high edge
    bool rootFromName = false;
    std::shared_ptr<SampleStreamer::Source> source; // the file for streaming
    int length = 0;                    // playable frames of the whole sample
    bool streamed = false;             // length exceeds the preloaded head

    int numChannels() const noexcept { return buffer.getNumChannels(); }
    int frameCount() const noexcept { return buffer.getNumSamples(); }
};

// A channel's sample set: owned zones in build order.
using ZoneList = std::vector<std::unique_ptr<Zone>>;

} // namespace tavrel::voice
