/*
 * Runs the effect stages in place on a block, each as its own call with its own state that carries
 * over to the next block. The chorus and delay stage reads and writes four circular lines through
 * two shared write positions, the tone stage keeps four filter states per channel, and the reverb
 * state lives in juce::Reverb. prepare must run before the chorus and delay can sound, because
 * they pass the block through while their lines are empty. processReverb uses whatever
 * updateReverb or prepare set last.
 */
#include "pads/synth/PadSynthEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kToneHz[4] = { 180.0f, 260.0f, 2200.0f, 4800.0f };

// Linear interpolation at a fractional position, wrapped into the line.
float readLine(const std::vector<float>& line, double position)
{
    const auto size = (double) line.size();
    // The line must not be empty, or the wrap would never end. In a line of 4, position -0.25
    // becomes 3.75 and blends line[3] with line[0], weighted 0.25 to 0.75.
    while (position < 0.0f)
        position += size;
    while (position >= size)
        position -= size;
    auto i = (std::size_t) position;
    const float frac = (float) (position - (double) i);
    if (i >= line.size()) // rounding at the very end of the line
        i = 0;
    const float a = line[i];
    return a + (line[(i + 1) % line.size()] - a) * frac;
}

float dbToGain(float db)
{
    return db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}
} // namespace

PadSynthEffects::PadSynthEffects()
{
    // The framework's defaults until the first prepare (room 0.5, damping 0.5,
    // wet 0.33, dry 0.4, width 1, no freeze) at 44100 Hz.
    reverb.setSampleRate(44100.0);
}

void PadSynthEffects::prepare(double rate, const PadSynthSettings& s)
{
    sampleRate = rate;
    // At 48 kHz this gives 3840 samples for the chorus and 120000 for the delay. The longest taps
    // are 22 ms and about 1.22 s (1.2 s times 1.013), so a tap cannot overtake the write position.
    chorusL.assign((std::size_t) std::max((int) std::ceil(0.08 * rate), 256), 0.0f);
    chorusR.assign(chorusL.size(), 0.0f);
    delayL.assign((std::size_t) std::max((int) std::ceil(2.5 * rate), 512), 0.0f);
    delayR.assign(delayL.size(), 0.0f);
    chorusWrite = delayWrite = 0;
    chorusPhase = 0.0f;
    reverb.setSampleRate(rate);
    reverb.reset();
    std::fill(&toneState[0][0], &toneState[0][0] + 8, 0.0f);
    updateReverb(s);
}

void PadSynthEffects::release()
{
    chorusL.clear();
    chorusR.clear();
    delayL.clear();
    delayR.clear();
    chorusL.shrink_to_fit();
    chorusR.shrink_to_fit();
    delayL.shrink_to_fit();
    delayR.shrink_to_fit();
    reverb.reset();
}

// Write positions and the chorus phase stay as they are: with every line at zero, where writing
// resumes makes no difference.
void PadSynthEffects::clear()
{
    for (auto* line : { &chorusL, &chorusR, &delayL, &delayR })
        std::fill(line->begin(), line->end(), 0.0f);
    std::fill(&toneState[0][0], &toneState[0][0] + 8, 0.0f);
    reverb.reset();
}

void PadSynthEffects::processChorusDelay(juce::AudioBuffer<float>& buffer, const PadSynthSettings& s)
{
    if (chorusL.empty() || delayL.empty() || buffer.getNumChannels() < 2)
        return;
    const float sr = (float) sampleRate;
    // Default settings give (0.5 * 0.8 + 0.55) * 0.2 = 0.19. The cap of 0.78 always leaves some
    // unchorused signal. A disabled chorus only sets c to 0; its lines are still fed, so switching
    // it on finds current audio.
    const float c =
        juce::jlimit(0.0f, 0.78f, (s.padMacroAmbience * 0.8f + 0.55f) * (s.padChorusEnabled ? s.padChorusMix : 0.0f));
    const float e = juce::jlimit(0.0f, 0.82f,
                                 (s.padMacroDelay * 1.45f + 0.2f) * (s.padDelayEnabled ? s.padDelayMix : 0.0f)
                                     * (s.padXYY * 0.65f + 0.65f));
    const float dL = sr * s.padDelayTime;
    // The right echo comes slightly later than the left: 0.42 s at 48 kHz is 20160 samples on the
    // left and about 20422 on the right.
    const float dR = dL * 1.013f;
    const float feedback = s.padDelayFeedback;
    const int chorusSize = (int) chorusL.size(), delaySize = (int) delayL.size();
    auto* outL = buffer.getWritePointer(0);
    auto* outR = buffer.getWritePointer(1);
    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        const float x = outL[j], y = outR[j];
        const double w = chorusWrite, v = delayWrite;
        // a. chorus taps, 12..21 ms and 14..22 ms
        const float cL = readLine(chorusL, w - ((std::sin(chorusPhase) * 0.5f + 0.5f) * 0.009f + 0.012f) * sr);
        const float cR = readLine(chorusR, w - ((std::sin(chorusPhase + 1.9f) * 0.5f + 0.5f) * 0.008f + 0.014f) * sr);
        // b.
        chorusL[(std::size_t) chorusWrite] = x;
        chorusR[(std::size_t) chorusWrite] = y;
        chorusWrite = (chorusWrite + 1) % chorusSize;
        // c. 0.17 Hz
        chorusPhase += 1.0681416f / sr;
        if (chorusPhase >= (float) kTwoPi)
            chorusPhase -= (float) kTwoPi;
        // d. echo taps
        const float eL = readLine(delayL, v - dL);
        const float eR = readLine(delayR, v - dR);
        // e. chorused signal
        const float jL = x + (cL - x) * c;
        const float jR = y + (cR - y) * c;
        // f. each side's echo feeds the other side: a ping-pong delay
        delayL[(std::size_t) delayWrite] = eR * feedback + jL;
        delayR[(std::size_t) delayWrite] = eL * feedback + jR;
        delayWrite = (delayWrite + 1) % delaySize;
        // g.
        outL[j] = jL + e * eL;
        outR[j] = jR + e * eR;
    }
}

void PadSynthEffects::processTone(juce::AudioBuffer<float>& buffer, const PadSynthSettings& s)
{
    if (!s.padEqEnabled)
        return;
    // A one-pole low-pass per band edge, with the exact coefficient
    // 1 - exp(-2 pi f / sr); at 0 dB on all bands the output is the input.
    const float low = dbToGain(s.padToneLow), mid = dbToGain(s.padToneMid), high = dbToGain(s.padToneHigh);
    float a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = 1.0f - (float) std::exp(-kTwoPi * kToneHz[k] / sampleRate);
    for (int ch = 0; ch < std::min(buffer.getNumChannels(), 2); ++ch)
    {
        auto* p = toneState[ch];
        auto* x = buffer.getWritePointer(ch);
        for (int j = 0; j < buffer.getNumSamples(); ++j)
        {
            const float in = x[j];
            for (int k = 0; k < 4; ++k)
                p[k] += (in - p[k]) * a[k];
            // Each band adds only its gain's distance from 1: below 180 Hz, 260 to 2200 Hz and
            // above 4800 Hz. For a steady input of 1.0 all states settle at 1.0, so +6 dB on the
            // low band gives 1 + 0.995 = 1.995.
            x[j] = in + (low - 1.0f) * p[0] + (mid - 1.0f) * (p[2] - p[1]) + (high - 1.0f) * (in - p[3]);
        }
    }
}

void PadSynthEffects::updateReverb(const PadSynthSettings& s)
{
    const float a = s.padReverbEnabled ? s.padReverbMix : 0.0f;
    // Default settings give 0.965 * 0.38 * 0.964 = 0.35, hence a room size of 0.63 and a wet level
    // of 0.17. A disabled reverb gives 0, so no wet signal.
    const float amount = juce::jlimit(0.0f, 1.0f, (s.padMacroReverb * 1.3f + 0.25f) * a * (s.padXYY * 0.55f + 0.7f));
    juce::Reverb::Parameters p;
    p.roomSize = amount * 0.51f + 0.45f;
    p.damping = 0.72f - s.padXYX * 0.44f;
    p.wetLevel = juce::jlimit(0.0f, 0.48f, amount * 0.48f);
    p.dryLevel = 1.0f;
    p.width = 0.92f;
    p.freezeMode = 0.0f;
    reverb.setParameters(p);
}

void PadSynthEffects::processReverb(juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 2)
        reverb.processStereo(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
    else if (buffer.getNumChannels() == 1)
        reverb.processMono(buffer.getWritePointer(0), buffer.getNumSamples());
}
