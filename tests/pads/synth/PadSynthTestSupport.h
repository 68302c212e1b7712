#pragma once

#include "pads/PadSynthProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace padsynthtest
{
// Sets a parameter by id to a value in its own units, with host notification.
inline void setReal(PadSynthProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterSet().find(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

inline float realValue(PadSynthProcessor& p, const juce::String& id)
{
    auto* param = p.getParameterSet().find(id);
    return param->convertFrom0to1(param->getValue());
}

// Chorus, delay, reverb and tone switched off: the voices' own sound.
inline void dryOutput(PadSynthProcessor& p)
{
    for (const char* id : { "padChorusEnabled", "padDelayEnabled", "padReverbEnabled", "padEqEnabled" })
        setReal(p, id, 0.0f);
}

// Drives the processor block by block, as the graph does, and keeps its output.
struct Driver
{
    explicit Driver(PadSynthProcessor& processor, double rate = 48000.0, int blockSize = 256)
        : p(processor), sampleRate(rate), block(blockSize), buffer(2, blockSize)
    {
        midi.ensureSize(8192);
        p.prepareToPlay(rate, blockSize);
    }

    // One block with the given MIDI (positions inside the block).
    void run(const juce::MidiBuffer& events)
    {
        buffer.setSize(2, block, false, false, true);
        midi = events;
        p.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
    }
    void run() { run(juce::MidiBuffer()); }
    void runSeconds(double seconds)
    {
        for (int i = 0, n = (int) (seconds * sampleRate / block); i < n; ++i)
            run();
    }
    void send(const juce::MidiMessage& m)
    {
        juce::MidiBuffer b;
        b.addEvent(m, 0);
        run(b);
    }

    PadSynthProcessor& p;
    double sampleRate;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> left, right;
};

inline int activeVoices(const PadSynthProcessor& p)
{
    int n = 0;
    for (int i = 0; i < PadSynthVoiceBank::numVoices; ++i)
        n += p.getVoiceBank().voice(i).active ? 1 : 0;
    return n;
}

inline const PadSynthVoice* findVoice(const PadSynthProcessor& p, int note, int channel = 1)
{
    for (int i = 0; i < PadSynthVoiceBank::numVoices; ++i)
        if (const auto& v = p.getVoiceBank().voice(i); v.active && v.note == note && v.channel == channel)
            return &v;
    return nullptr;
}

inline bool releasing(const PadSynthVoice& v)
{
    for (const auto& l : v.layers)
        if (l.ampStage != 4)
            return false;
    return true;
}
} // namespace padsynthtest
