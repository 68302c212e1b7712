#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tavrelstudio
{
// One recorded WAV track of a take and where it sits on the video's time line.
struct RecordedTrack
{
    juce::File file;
    double offsetSeconds = 0.0;
    float gain = 1.0f;
    float peak = 0.0f;
};

// Copies the H.264 video of `video` unchanged into the new MPEG-4 file
// `output` and adds one 48 kHz stereo AAC track mixed from `tracks` (each at
// its offset and gain, all scaled down together when their peaks could clip).
// Runs entirely on the calling thread.
juce::Result exportMp4WithAudio(const juce::File& video, const std::vector<RecordedTrack>& tracks,
                                const juce::File& output, double durationSeconds);

// Mixing rules, shared with the tests.
namespace mp4mix
{
constexpr int sampleRate = 48000;
constexpr int blockFrames = 1024;
// The common scale applied to every track: 0.98 / (sum of peak × gain) when
// that sum is above 0.98, else 1.
float headroomScale(float peakSum) noexcept;
// A mixed sample as a signed 16-bit value: not finite gives 0, else clamped to
// ±0.98 and scaled by 32767, rounded to nearest.
int16_t toPcm16(float mixed) noexcept;
// Audio frame p in 100-ns units, exact in 64 bits for long takes.
int64_t audioTime(int64_t p) noexcept;
} // namespace mp4mix
} // namespace tavrelstudio
