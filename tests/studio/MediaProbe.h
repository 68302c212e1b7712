#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What FFmpeg's own command-line tools (Debian's ffmpeg package) say about a
// file: an independent reading of what the studio wrote.
namespace mediaprobe
{
inline juce::String run(const juce::StringArray& args, int timeoutMs = 60000,
                        int streams = juce::ChildProcess::wantStdOut)
{
    juce::ChildProcess child;
    if (!child.start(args, streams))
        return {};
    auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish(timeoutMs);
    return out;
}

// ffprobe's JSON for the file's streams and format.
inline juce::var probe(const juce::File& file)
{
    return juce::JSON::parse(
        run({ "ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file.getFullPathName() }));
}

inline juce::var streamOfType(const juce::var& probed, const juce::String& type)
{
    if (auto* streams = probed["streams"].getArray())
        for (auto& s : *streams)
            if (s["codec_type"].toString() == type)
                return s;
    return {};
}

inline int countStreams(const juce::var& probed)
{
    auto* streams = probed["streams"].getArray();
    return streams != nullptr ? streams->size() : 0;
}

// The audio decoded by ffmpeg as interleaved stereo floats at 48 kHz.
inline std::vector<float> decodeAudio(const juce::File& file, const juce::File& scratch)
{
    scratch.deleteFile();
    run({ "ffmpeg", "-v", "error", "-nostdin", "-i", file.getFullPathName(), "-vn", "-f", "f32le", "-ac", "2", "-ar",
          "48000", "-y", scratch.getFullPathName() });
    juce::MemoryBlock data;
    scratch.loadFileAsData(data);
    std::vector<float> samples(data.getSize() / sizeof(float));
    std::memcpy(samples.data(), data.getData(), samples.size() * sizeof(float));
    return samples;
}

// Number of video frames ffprobe counts by decoding.
inline int countVideoFrames(const juce::File& file)
{
    auto out = run({ "ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=nb_read_frames", "-of", "csv=p=0", file.getFullPathName() });
    return out.trim().getIntValue();
}
// The frame rate the H.264 stream's own timing header names (time_scale over
// two ticks per frame), as FFmpeg's header tracer reads it; 0 when it names
// none. Unlike ffprobe's r_frame_rate, which guesses from the time stamps of
// the first frames, this does not depend on how steadily the frames came.
inline double nominalVideoRate(const juce::File& file)
{
    const auto trace = run({ "ffmpeg", "-v", "trace", "-nostdin", "-i", file.getFullPathName(), "-map", "0:v:0",
                             "-frames:v", "1", "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-" },
                           60000, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    auto field = [&](const char* name) {
        for (auto& line : juce::StringArray::fromLines(trace))
            if (line.contains(juce::String(" ") + name + " "))
                return line.fromLastOccurrenceOf("=", false, false).trim().getLargeIntValue();
        return (juce::int64) 0;
    };
    const auto ticks = field("num_units_in_tick");
    return ticks > 0 ? (double) field("time_scale") / (2.0 * (double) ticks) : 0.0;
}

// A rate ffprobe gives as a fraction ("30/1", "30000/1001"); 0 when it is none.
inline double fractionValue(const juce::String& fraction)
{
    const auto below = fraction.fromFirstOccurrenceOf("/", false, false).getDoubleValue();
    return fraction.contains("/") && below > 0.0 ? fraction.upToFirstOccurrenceOf("/", false, false).getDoubleValue() / below
                                                : 0.0;
}
} // namespace mediaprobe
