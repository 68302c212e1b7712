#pragma once

// Stem files for the stems tests: reference WAVs written here with clicks at
// known samples, and the command-line tools (sox, ffmpeg) that turn them into
// other formats.
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace stemfiles
{
inline bool runTool(const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (!p.start(args, juce::ChildProcess::wantStdErr))
        return false;
    p.readAllProcessOutput();
    return p.waitForProcessToFinish(60000) && p.getExitCode() == 0;
}

inline bool toolExists(const char* name)
{
    return juce::File("/usr/bin").getChildFile(name).existsAsFile();
}

// A 24-bit WAV of silence with a short click (0.3, 0.6, 0.3, peak on the
// given sample) at each position, on every channel.
inline bool writeClickWav(const juce::File& file, double rate, int channels, int length, const std::vector<int>& clicks)
{
    juce::AudioBuffer<float> b(channels, length);
    b.clear();
    for (int at : clicks)
        for (int c = 0; c < channels; ++c)
        {
            b.setSample(c, at - 1, 0.3f);
            b.setSample(c, at, 0.6f);
            b.setSample(c, at + 1, 0.3f);
        }
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned) channels, 24, {}, 0));
    return w != nullptr && w->writeFromAudioSampleBuffer(b, 0, length);
}

// The sample of largest magnitude in [from, to).
inline int peakIndex(const float* x, int size, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, size);
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}
} // namespace stemfiles
