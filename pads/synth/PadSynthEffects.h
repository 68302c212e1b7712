#pragma once

#include "pads/synth/PadSynthSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The synth pad's effects on channels 0 and 1 of a block, in this order: a
// chorus combined with a ping-pong delay, a three-band tone control and the
// framework's reverb, with settings derived from the mix, macro and XY values
// of the block's snapshot.
// Thread contract: audio thread only (prepare, release and the block; the
// lines are sized only in prepare, so processing never allocates).
class PadSynthEffects
{
public:
    PadSynthEffects();

    // Sizes and zeroes the lines, resets the reverb at `sampleRate` and sets it from `s`.
    void prepare(double sampleRate, const PadSynthSettings& s);
    // Empties the lines (chorus and delay then pass the signal unchanged) and resets the reverb.
    void release();
    // Zeroes the lines (their sizes stay), the tone states and the reverb: the
    // next note after a long silence starts from clean effects.
    void clear();

    void processChorusDelay(juce::AudioBuffer<float>& buffer, const PadSynthSettings& s);
    void processTone(juce::AudioBuffer<float>& buffer, const PadSynthSettings& s);
    void updateReverb(const PadSynthSettings& s);
    void processReverb(juce::AudioBuffer<float>& buffer);

    const juce::Reverb::Parameters& reverbParameters() const { return reverb.getParameters(); }
    int chorusLineSize() const { return (int) chorusL.size(); }
    int delayLineSize() const { return (int) delayL.size(); }

private:
    double sampleRate = 44100.0;
    std::vector<float> chorusL, chorusR, delayL, delayR;
    int chorusWrite = 0, delayWrite = 0;
    float chorusPhase = 0.0f; // radians
    // Per channel: one-pole low-pass states at 180, 260, 2200 and 4800 Hz.
    float toneState[2][4] {};
    juce::Reverb reverb;
};
