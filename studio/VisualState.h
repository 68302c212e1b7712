#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tavrelstudio
{
// The studio's picture settings, the latest camera image and main-window
// snapshot, and the short queue of finished video frames between the 3-D view
// (one writer, the render thread) and the recorder (one reader).
// Threads: the camera thread writes cameraFrame under cameraLock, the message
// thread writes dawFrame under dawLock; the frame queue is one-writer,
// one-reader through frameFifo; every other field is atomic.
struct VisualState
{
    static constexpr int queueSize = 4;

    struct Frame
    {
        juce::Image image;
        double timeMs = 0.0; // millisecond-counter time of the capture
    };

    std::atomic<int32_t> frameWidth { 1920 };
    juce::CriticalSection cameraLock;
    juce::Image cameraFrame;
    std::atomic<uint64_t> cameraFrameCount { 0 };
    juce::CriticalSection dawLock;
    juce::Image dawFrame;
    std::atomic<uint64_t> dawFrameCount { 0 };
    std::atomic<bool> recording { false };
    std::atomic<bool> cameraOn { false };
    std::atomic<bool> keyboardMode { false };
    std::atomic<int32_t> cameraOnRight { 1 };
    std::atomic<float> faceSize { 0.18f };
    std::atomic<bool> mirror { true };
    juce::AbstractFifo frameFifo { queueSize };
    std::array<Frame, queueSize> frames;
    std::atomic<uint64_t> droppedFrames { 0 };

    // Writer side: queues a frame while recording is set; a full queue drops
    // it and counts it. Returns true when queued.
    bool pushFrame(const juce::Image& image, double timeMs);
    // Reader side: takes the oldest queued frame (the slot gives up its image).
    bool popFrame(Frame& out);
    // Reader side: drops every queued frame.
    void discardFrames();
    // Height of a video frame for the current width (width × 9 / 16).
    int frameHeight() const noexcept { return frameWidth.load() * 9 / 16; }
};

std::shared_ptr<VisualState> makeVisualState();
} // namespace tavrelstudio
