#pragma once

// Stand-in for the stems player's place in the device callback: it will mix
// the playing stems and the click into the output. Until stem playback exists
// it prepares nothing and adds nothing.
// Threads: prepare/release at device start and stop; mixInto on the audio thread.
class StemsPlaybackStage
{
public:
    void prepare(double /*sampleRate*/, int /*bufferSize*/) noexcept {}
    void release() noexcept {}
    void mixInto(float* const* /*outputs*/, int /*numOutputs*/, int /*numSamples*/) noexcept {}
};
