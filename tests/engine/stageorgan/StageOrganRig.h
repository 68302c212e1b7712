#pragma once

#include "engine/stageorgan/StageOrganBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// A stage organ on channel 0 of a bank, played block by block as the render
// loop plays it: the organ MIDI of each block goes to the channel's renderer.
namespace stageorgantest
{
struct Rendered
{
    std::vector<float> left, right;
    std::vector<bool> produced; // per block
};

inline tavreldaw::nord::Stage4OrganSection sectionFor(int model, std::array<int, 9> drawbars)
{
    tavreldaw::nord::Stage4OrganSection s;
    s.layers[0].model = model;
    s.layers[0].drawbars = drawbars;
    s.layers[0].vibratoOn = 0;
    s.layers[0].percussionOn = 0;
    return s;
}

struct StageRig
{
    explicit StageRig(double r = 48000.0, int block = 256) : rate(r), blockSize(block)
    {
        bank.prepare(rate);
        buffer.setSize(2, blockSize);
    }
    StageOrganChannel& channel() { return bank.channel(0); }
    void apply(const tavreldaw::nord::Stage4OrganSection& s, bool force = false) { bank.apply(0, s, 0, force); }

    // Renders `blocks` blocks; events[i] are added to block i (if any).
    Rendered play(int blocks, const std::vector<juce::MidiBuffer>& events = {}, bool rotary = false)
    {
        Rendered r;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            const juce::MidiBuffer& m = b < (int) events.size() ? events[(size_t) b] : empty;
            r.produced.push_back(channel().render(buffer, m, blockSize, rotary));
            r.left.insert(r.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
            r.right.insert(r.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + blockSize);
        }
        return r;
    }
    int blocksFor(double seconds) const { return (int) (seconds * rate / blockSize); }

    double rate;
    int blockSize;
    StageOrganBank bank;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer empty;
};

inline juce::MidiBuffer noteOn(int key, int pos = 0)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), pos);
    return m;
}
inline juce::MidiBuffer event(const juce::MidiMessage& msg, int pos = 0)
{
    juce::MidiBuffer m;
    m.addEvent(msg, pos);
    return m;
}
} // namespace stageorgantest
