// The hosted-instrument MIDI translation and the preview player per 128-frame
// block at 48 kHz: a busy block (32 notes on and off, pedal, a wheel sweep) for
// one channel, and a playing preview mixed into the output. A block lasts
// 2.67 ms, so 2.7 us is a thousandth of it.
#include "engine/voice/HostedInstrumentMidi.h"
#include "engine/voice/SamplePreviewPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void BM_HostedInstrumentMidiBusyBlock(benchmark::State& state)
{
    TranspositionMemory memory;
    HostedInstrumentMidi midi(memory);
    juce::MidiBuffer in, out;
    out.ensureSize(8192);
    for (int k = 0; k < 32; ++k)
    {
        in.addEvent(juce::MidiMessage::noteOn(1 + k % 3, 40 + k, (juce::uint8) 90), k * 2);
        in.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + k * 100), k * 2 + 1);
        in.addEvent(juce::MidiMessage::noteOff(1 + k % 3, 40 + k), k * 2 + 60);
    }
    in.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 30);
    in.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 120);
    HostedInstrumentMidi::Block b;
    b.numSamples = kBlock;
    b.transpose = 3;
    HostedInstrumentMidi::ChannelState st;
    for (auto _ : state)
    {
        midi.build(in, out, b, st);
        benchmark::DoNotOptimize(out.data.getRawDataPointer());
    }
}
BENCHMARK(BM_HostedInstrumentMidiBusyBlock);

void BM_PreviewPlayerBlock(benchmark::State& state)
{
    TimbreAudition::State s;
    s.buffer.setSize(2, 441000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 441000; ++i)
            s.buffer.setSample(ch, i, 0.5f * std::sin(0.0628f * (float) i));
    s.sourceRate = 44100.0;
    s.level = 0.0630957f;
    juce::AudioBuffer<float> out(2, kBlock);
    for (auto _ : state)
    {
        if (!s.playing || s.position > 400000.0)
        {
            s.playing = true;
            s.position = 0.0;
        }
        out.clear();
        SamplePreviewPlayer::mixInto(s, out, kRate);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
BENCHMARK(BM_PreviewPlayerBlock);
} // namespace
