// The host graph's MIDI input node hands a block's MIDI to the nodes behind
// it exactly as the framework's own node does: the same messages, bytes and
// sample positions, those outside the block left out, and in pieces when
// the block is longer than the graph was prepared for. Both graphs play the
// same block into a node that keeps what it was given; the framework's graph
// is the reference.
#include "main/MidiFedGraph.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int frames = 128;

struct KeptMidi : tavreltest::StubProcessor
{
    KeptMidi() : tavreltest::StubProcessor(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    bool acceptsMidi() const override { return true; }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override { kept.push_back(midi); }
    std::vector<juce::MidiBuffer> kept; // one for each block (or piece) played
};

// What a node behind the graph's MIDI input node is given for `midi`, played
// in one block of `frames` by a graph prepared for `prepared`.
template <typename Graph>
std::vector<juce::MidiBuffer> givenBehind(Graph& graph, std::unique_ptr<juce::AudioProcessor> input,
                                          const juce::MidiBuffer& midi, int prepared)
{
    auto keptOwned = std::make_unique<KeptMidi>();
    auto* kept = keptOwned.get();
    const auto in = graph.addNode(std::move(input))->nodeID;
    const auto to = graph.addNode(std::move(keptOwned))->nodeID;
    const int midiChannel = juce::AudioProcessorGraph::midiChannelIndex;
    EXPECT_TRUE(graph.addConnection({ { in, midiChannel }, { to, midiChannel } }));
    graph.setPlayConfigDetails(0, 2, 48000.0, prepared);
    graph.prepareToPlay(48000.0, prepared);
    juce::AudioBuffer<float> audio(2, frames);
    audio.clear();
    juce::MidiBuffer played(midi);
    graph.processBlock(audio, played);
    graph.releaseResources();
    return kept->kept;
}
} // namespace

TEST(MidiFedGraph, ItsMidiInputNodeGivesWhatTheFrameworksGives)
{
    const juce::uint8 sysex[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7 };
    const struct
    {
        const char* name;
        std::vector<std::pair<juce::MidiMessage, int>> events;
    } rows[] = {
        { "no MIDI", {} },
        { "a chord and the pedal", { { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
                                      { juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0 },
                                      { juce::MidiMessage::controllerEvent(1, 64, 127), 37 } } },
        { "messages before and after the block",
          { { juce::MidiMessage::noteOn(1, 40, (juce::uint8) 90), -5 },
            { juce::MidiMessage::noteOn(1, 41, (juce::uint8) 90), 0 },
            { juce::MidiMessage::programChange(2, 3), 64 },
            { juce::MidiMessage(sysex, (int) sizeof sysex), 100 },
            { juce::MidiMessage::noteOff(1, 41), frames - 1 },
            { juce::MidiMessage::noteOff(1, 40), frames },
            { juce::MidiMessage::controllerEvent(1, 1, 9), frames + 50 } } },
        { "only after the block", { { juce::MidiMessage::noteOn(1, 70, (juce::uint8) 90), frames } } },
    };
    std::vector<std::pair<juce::MidiMessage, int>> burst;
    for (int i = 0; i < 1500; ++i)
        burst.push_back({ i % 2 == 0 ? juce::MidiMessage::noteOn(1, 36 + i % 61, (juce::uint8) 80)
                                     : juce::MidiMessage::noteOff(1, 36 + (i * 5) % 61),
                          i * frames / 1500 });
    auto cases = std::vector<std::pair<std::string, std::vector<std::pair<juce::MidiMessage, int>>>>();
    for (const auto& row : rows)
        cases.push_back({ row.name, row.events });
    cases.push_back({ "a burst of 1,500 messages", burst });

    for (const auto& [name, events] : cases)
        for (const int prepared : { frames, frames / 2, 48 })
        {
            juce::MidiBuffer midi;
            for (const auto& [m, p] : events)
                midi.addEvent(m, p);
            using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
            juce::AudioProcessorGraph framework;
            const auto expected = givenBehind(framework, std::make_unique<IO>(IO::midiInputNode), midi, prepared);
            MidiBlockQueue queue;
            MidiFedGraph ours(queue);
            const auto given = givenBehind(ours, std::make_unique<MidiFedGraph::MidiInputNode>(), midi, prepared);

            const auto label = name + ", prepared for " + std::to_string(prepared);
            EXPECT_EQ(expected.size(), prepared == frames ? 1u : prepared == frames / 2 ? 2u : 3u) << label;
            ASSERT_EQ(given.size(), expected.size()) << label;
            for (size_t piece = 0; piece < expected.size(); ++piece)
            {
                EXPECT_EQ(given[piece].getNumEvents(), expected[piece].getNumEvents()) << label << " piece " << piece;
                ASSERT_EQ(given[piece].data.size(), expected[piece].data.size()) << label << " piece " << piece;
                EXPECT_EQ(std::memcmp(given[piece].data.begin(), expected[piece].data.begin(),
                                      (size_t) expected[piece].data.size()),
                          0)
                    << label << " piece " << piece;
            }
        }
}
