#include "pads/synth/PadSynthVoiceBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void PadSynthVoiceBank::prepare(double rate)
{
    sampleRate = rate;
    for (auto& v : voices)
        v.resetToIdle();
    std::fill(std::begin(bends), std::end(bends), 0.0f);
    std::fill(std::begin(sustain), std::end(sustain), false);
    // Falls by 60 dB in 5 ms: a stolen voice's last output fades without a click.
    tailDecay = (float) std::exp(std::log(0.001) / std::max(0.005 * rate, 1.0));
}

void PadSynthVoiceBank::startNote(int note, int channel, float velocity, bool toggle)
{
    if (toggle)
        for (auto& v : voices)
            if (v.active && v.note == note && v.channel == channel && (v.held || v.sustained))
            {
                // A second press of a sounding note ends it.
                v.held = v.sustained = false;
                v.release();
                return;
            }

    PadSynthVoice* chosen = nullptr;
    for (auto& v : voices)
        if (!v.active)
        {
            chosen = &v;
            break;
        }
    float tailL = 0.0f, tailR = 0.0f;
    if (chosen == nullptr)
    {
        // All busy: steal the oldest start; its last output carries on as a tail.
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.startStamp < chosen->startStamp)
                chosen = &v;
        tailL = chosen->lastLeft;
        tailR = chosen->lastRight;
    }
    auto& v = *chosen;
    v.resetToIdle();
    v.active = v.held = true;
    v.note = note;
    v.channel = channel;
    v.velocity = velocity;
    v.startStamp = ++noteStarts;
    v.noiseState = ((std::uint32_t) channel * 97u + (std::uint32_t) note * 65537u + noteStarts) ^ 0x9E3779B9u;
    v.tailLeft = tailL;
    v.tailRight = tailR;
    for (auto& l : v.layers)
    {
        l.ampStage = l.modStage = 1;
        l.ampLevel = l.modLevel = 0.0f;
    }
}

void PadSynthVoiceBank::noteOff(int note, int channel)
{
    // The key ends on its MIDI channel, however often it was struck: every voice
    // it holds lets go (a re-struck key stacks voices, and none may outlive the
    // key's last release).
    for (auto& v : voices)
        if (v.active && v.held && v.note == note && v.channel == channel)
        {
            v.held = false;
            if (sustain[channel - 1])
                v.sustained = true;
            else
                v.release();
        }
}

void PadSynthVoiceBank::sustainPedal(int channel, int value)
{
    sustain[channel - 1] = value >= 64;
    if (value > 63)
        return;
    for (auto& v : voices)
        if (v.active && v.channel == channel && v.sustained && !v.held)
        {
            v.sustained = false;
            v.release();
        }
}

void PadSynthVoiceBank::allNotesOff(int channel, bool immediate)
{
    sustain[channel - 1] = false;
    for (auto& v : voices)
        if (v.active && v.channel == channel)
        {
            v.held = v.sustained = false;
            if (immediate)
                v.resetToIdle();
            else
                v.release();
        }
}

void PadSynthVoiceBank::pitchBend(int channel, int data1, int data2)
{
    bends[channel - 1] = (float) (data2 * 128 + data1) * 4.0f / 16383.0f - 2.0f;
}

void PadSynthVoiceBank::updatePitches(const PadSynthSettings& s, int channel)
{
    for (auto& v : voices)
        if (v.active && (channel == 0 || v.channel == channel))
            padsynth::updatePitch(v, s, bends[v.channel - 1], sampleRate);
}

void PadSynthVoiceBank::render(const PadSynthSettings& s, float& left, float& right)
{
    for (auto& v : voices)
        if (v.active)
            padsynth::renderVoiceSample(v, s, rates, tailDecay, left, right);
}

bool PadSynthVoiceBank::anyActive() const
{
    return std::any_of(std::begin(voices), std::end(voices), [](const PadSynthVoice& v) { return v.active; });
}
