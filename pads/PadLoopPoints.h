#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Loop points of a pad WAV read from the pads library: the file's own sample
// loop when it is long enough, otherwise a steady region found by loudness and
// refined by comparing the audio just before the loop start and the loop end;
// the seam is then crossfaded in place so the wrap is inaudible.
// Thread contract: plain functions on buffers the caller owns; the pad loader
// thread calls them, once per WAV load, with no lock held.

struct PadLoopPoints
{
    int loopStart = 0;
    int loopEnd = 0;          // exclusive
    int crossfadeLength = 0;  // 0 when the seam was left untouched
    float seamCorrelation = 0.0f;
    bool abandoned = false;   // the search stopped because the caller asked it to
};

struct PadLoopScore
{
    double score = -std::numeric_limits<double>::max();
    float overall = 0.0f; // m
    float lowest = 0.0f;  // l
    bool valid = false;
};

// Asked between candidates of the loop search; true ends the search at once
// (the loader's thread is asked to exit). May be empty.
using PadLoopStop = std::function<bool()>;

PadLoopPoints computePadLoopPoints(juce::AudioBuffer<float>& buffer, double rate, const juce::StringPairArray& metadata,
                                   const PadLoopStop& shouldStop = {});
// Loop start and end from the WAV reader's metadata, both -1 when none is usable.
std::pair<int, int> readWavLoopPoints(const juce::StringPairArray& metadata, int numSamples);
std::pair<int, int> findStableLoopRegion(const juce::AudioBuffer<float>& buffer, double rate);
PadLoopScore refineLoopPoints(const juce::AudioBuffer<float>& buffer, double rate, int minimumLength, int& loopStart,
                              int& loopEnd, const PadLoopStop& shouldStop = {});
PadLoopScore scoreLoopMatch(const juce::AudioBuffer<float>& buffer, int loopStart, int loopEnd, int window);
void crossfadeLoopSeam(juce::AudioBuffer<float>& buffer, int loopStart, int loopEnd, int length, float correlation);
