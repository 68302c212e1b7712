#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The rendered audio goes into the WAV file block by block as it is made, so a
// render of any length holds one block in memory rather than the whole output
// (30 s of stereo floats are 11 MB). The file is 24-bit stereo at the render's
// rate; its header gets its final sizes when the writer closes.
// Thread contract: one thread, the caller's.
class WavBlockWriter
{
public:
    // Creates (replacing) the file. False with `error` set when it cannot be written.
    bool open(const juce::File& file, double sampleRate, juce::String& error);
    // Appends the first `numSamples` of the buffer's two channels. False once a
    // write has failed; the first failure is kept for close().
    bool write(const juce::AudioBuffer<float>& block, int numSamples);
    // Finishes the file. False with `error` set when any write failed.
    bool close(juce::String& error);

private:
    juce::File target;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool failed = false;
};
