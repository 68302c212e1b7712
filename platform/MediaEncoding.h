#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// The studio's video and audio encoding, over FFmpeg's libraries: H.264
// (Baseline, through libx264) from NV12 frames into an MPEG-4 file, and the
// final MPEG-4 file made from the intermediate video's packets, copied as they
// are, beside an AAC track encoded from 16-bit stereo PCM. Times are in 100-ns
// units throughout. Every call returns 0 or a negative library error code.
// Threads: an object is used by one thread at a time (the session checks).
namespace tavrel::media
{
// True when FFmpeg's libraries (opened at run time, see detail/FfmpegApi.h)
// hold every entry point this layer calls, and the H.264 and AAC encoders and
// the MPEG-4 muxer are present. Checked once per process; any thread. Nothing
// else of this layer may be used while it is false.
bool isH264AacMp4Available();

// The refusal for a system where isH264AacMp4Available() is false, naming the
// first missing library, entry point or encoder; empty where all are present.
juce::String describeUnavailableEncoding();

// The text for a failed call: prefix, " (FFmpeg ", the code, ")", then ": "
// and the library's text, or "." when it has none. Always a failed result.
juce::Result describeMediaError(const juce::String& prefix, int errorCode);

// A generic failure code for conditions found by our own checks.
int invalidDataError() noexcept;

// Remembers the creating thread; check() refuses other threads and a system
// without the encoders.
class EncoderSession
{
public:
    EncoderSession();
    juce::Result check() const;

private:
    juce::Thread::ThreadID owner;
    bool available;
};

// H.264 Baseline in an MPEG-4 container (whatever the file's extension), BT.709
// limited range, 30 frames/s nominal with each frame's own time and duration.
// The file is fragmented (a key frame and a fragment every nominal second), so
// what was encoded before a crash stays readable.
class H264FileEncoder
{
public:
    ~H264FileEncoder();
    static int create(const juce::File& file, int width, int height, int bitRate,
                      std::unique_ptr<H264FileEncoder>& out);
    // One NV12 frame (width × height × 3 / 2 bytes).
    int encode(const uint8_t* nv12, int64_t time, int64_t duration);
    // Drains the encoder and writes the file's index. Called once.
    int finish();

    struct State;

private:
    explicit H264FileEncoder(std::unique_ptr<State>);
    std::unique_ptr<State> state;
};

// The export's writer: the first video stream of an MPEG-4 source copied
// packet by packet, plus (optionally) a 48 kHz stereo AAC track at 192 kbit/s.
class Mp4AudioMuxer
{
public:
    ~Mp4AudioMuxer();
    // Opens the source and its first video stream; fails with
    // invalidDataError() when that stream is not H.264. `openStage` tells
    // which step failed: 0 reading the source, 1 writing the output.
    static int create(const juce::File& source, const juce::File& output, bool withAudio,
                      std::unique_ptr<Mp4AudioMuxer>& out);
    // Reads the next video packet into the pending slot. `ended` is set at the
    // end of the stream; a packet at or after `endTime` is dropped and ends it.
    int readVideo(int64_t endTime, bool& ended);
    bool hasPendingVideo() const noexcept;
    int64_t pendingVideoTime() const noexcept;
    int writePendingVideo();
    // n frames of interleaved stereo 16-bit PCM starting at audio frame p.
    int writeAudio(const int16_t* interleaved, int n, int64_t p);
    // Drains the AAC encoder and writes the file's index.
    int finish();

    struct State;

private:
    explicit Mp4AudioMuxer(std::unique_ptr<State>);
    std::unique_ptr<State> state;
};
} // namespace tavrel::media
