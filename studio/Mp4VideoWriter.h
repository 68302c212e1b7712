#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tavrel::media
{
class H264FileEncoder;
class EncoderSession;
} // namespace tavrel::media

namespace tavrelstudio
{
// Whether MP4 recording can work here: the media libraries, opened at run
// time, hold every entry point the studio calls, and the H.264 and AAC
// encoders and the MPEG-4 container are present. Any thread.
bool isMp4RecordingAvailable();
// The studio's status where recording is not available: the panel's notice,
// then the system's own refusal naming what is missing; empty where it is.
juce::String mp4RecordingUnavailableStatus();

// Converts a 32-bit ARGB image of even width and height into NV12 with the
// BT.709 limited-range integer formulas: the Y plane (width bytes per row)
// followed by the interleaved U,V plane at half height. `out` is resized to
// width × height × 3 / 2.
void imageToNv12(const juce::Image& image, std::vector<uint8_t>& out);

// Encodes still images, each with its own time stamp, into an H.264 (Baseline)
// video in an MPEG-4 container. Each frame lasts until the next one, so the
// video keeps real time whatever the rate at which frames arrive.
// Threads: every operation on the thread that created the writer; calls from
// any other thread are refused.
class Mp4VideoWriter
{
public:
    static std::unique_ptr<Mp4VideoWriter> create();
    ~Mp4VideoWriter();

    juce::Result open(const juce::File& file, int width, int height);
    juce::Result writeFrame(const juce::Image& frame, double seconds);
    juce::Result finish(double durationSeconds);

    // Bit rate for a frame width: 6 Mbit/s up to 1280 wide, else 12 Mbit/s.
    static int bitRateForWidth(int width) noexcept;
    // Seconds that fit a 100-ns count: finite, not negative, below 922337203684.
    static bool isValidSeconds(double seconds) noexcept;

    // Wall time spent converting and encoding frames so far (benchmarks).
    double getEncodeSeconds() const noexcept { return encodeSeconds; }

private:
    Mp4VideoWriter();
    juce::Result sendPending(int64_t duration);

    std::unique_ptr<tavrel::media::EncoderSession> session;
    std::unique_ptr<tavrel::media::H264FileEncoder> encoder;
    std::vector<uint8_t> pendingFrame;
    std::vector<uint8_t> spareFrame;
    bool hasPending = false;
    int width = 0;
    int height = 0;
    int64_t lastSampleTime = -1;
    double encodeSeconds = 0.0;
};
} // namespace tavrelstudio
