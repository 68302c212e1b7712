#pragma once

#include "pads/PadLoopPoints.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reads one pad WAV of the pads library for the loader thread: at most two
// channels, at most six minutes, and at most `maxBytes` of samples in all (a
// 192 kHz file is cut shorter), in chunks so that a thread exit is seen within
// one chunk, then chooses its loop (which may rewrite the samples before the
// loop end). Running out of memory is a failed read, never an exception.
// Thread contract: the pad loader thread (or a test's), no lock held.
struct PadWavRead
{
    enum class Result
    {
        loaded,
        failed,   // missing, unreadable, empty or too big for memory
        abandoned // the caller asked to stop; nothing is to be recorded
    };

    // Six minutes of stereo at 48 kHz in floats.
    static constexpr juce::int64 defaultMaxBytes = (juce::int64) 2 * 4 * 48000 * 360;
    static constexpr int chunkSamples = 131072;

    Result result = Result::failed;
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
    PadLoopPoints loop;
};

PadWavRead readPadWav(const juce::File& file, juce::AudioFormatManager& formats, const PadLoopStop& shouldStop = {},
                      juce::int64 maxBytes = PadWavRead::defaultMaxBytes);

// A buffer of `channels` x `samples` whose storage comes from a failing
// (non-throwing) allocation: null when memory is short.
std::shared_ptr<juce::AudioBuffer<float>> makePadBuffer(int channels, int samples);
