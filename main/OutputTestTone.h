#pragma once

#include <atomic>

// The output test tone of the audio settings page: a one-second 440 Hz sine at
// half scale with a 100 ms fade-in and a 250 ms fade-out, restarted cleanly
// (after a 5 ms ramp) when requested again while it sounds.
// Threads: request() from any thread; prepare/release while the device is not
// calling back; addTo() on the audio thread only.
class OutputTestTone
{
public:
    enum Request { none = 0, play = 1, stop = 2 };

    OutputTestTone() noexcept { prepare(44100.0); }

    void request(int r) noexcept { pendingRequest.store(r); }
    void prepare(double sampleRate) noexcept;
    void release() noexcept;
    void addTo(float* const* outputs, int numOutputs, int numSamples) noexcept;

    bool isPlaying() const noexcept { return playing; }
    int getLengthSamples() const noexcept { return length; }
    int getFadeInSamples() const noexcept { return fadeIn; }
    int getFadeOutSamples() const noexcept { return fadeOut; }
    int getStopRampSamples() const noexcept { return stopRamp; }

private:
    void startFresh() noexcept;

    std::atomic<int> pendingRequest { 0 };
    double sampleRate = 44100.0;
    double phaseIncrement = 0.0;
    double phase = 0.0;
    int length = 44100, fadeIn = 4410, fadeOut = 11025, stopRamp = 221;
    int position = 0;
    int stopRampRemaining = 0;
    bool playing = false;
    bool restartPending = false;
};
