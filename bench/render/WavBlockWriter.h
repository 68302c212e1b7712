#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The rendered audio goes into the WAV file as it is made, so a render of any
// length holds a few thousand frames in memory rather than the whole output
// (30 s of stereo floats are 11 MB). The file is 24-bit stereo at the render's
// rate; its header gets its final sizes when the writer closes.
//
// Blocks are gathered into runs of `runFrames` before they reach the format
// writer: each of its calls makes and clears 16 KB of scratch, which for
// blocks of 128 frames cost more than the conversion itself. The bytes written
// are the same (every sample is converted on its own).
// Thread contract: one thread, the caller's.
class WavBlockWriter
{
public:
    // The frames gathered before a write: what the format writer converts in
    // one pass of its scratch for two channels.
    static constexpr int runFrames = 2048;

    // Creates (replacing) the file. False with `error` set when it cannot be written.
    bool open(const juce::File& file, double sampleRate, juce::String& error);
    // Appends the first `numSamples` of the buffer's two channels. False once a
    // write has failed; the first failure is kept for close().
    bool write(const juce::AudioBuffer<float>& block, int numSamples);
    // Writes what is gathered and finishes the file. False with `error` set
    // when any write failed.
    bool close(juce::String& error);

private:
    juce::File target;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioBuffer<float> run { 2, runFrames };
    int gathered = 0;
    bool failed = false;

    bool flush();
};
