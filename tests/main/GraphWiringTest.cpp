/*
 * Runs GraphWiring::rebuild on a graph of simple processors and compares the resulting connections
 * with the expected signal path. Audio goes from slot 0 through the filled effect slots to master,
 * brevox and the device output, with pad and padSynth joining at master; each node that takes MIDI
 * gets a MIDI input node of its own. A test fills nodes.slots, calls rebuild, then reads its
 * result, the edges and the collected log lines. Failure cases also check which edge is named and
 * whether the earlier wiring returns.
 */
#include "main/GraphWiring.h"

#include "TestProcessors.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using maintest::ChannelProcessor;
using Graph = juce::AudioProcessorGraph;
using NodeID = Graph::NodeID;
using IO = Graph::AudioGraphIOProcessor;

namespace
{
// One connection of one channel, so a stereo link is two of these. MIDI links use the graph's MIDI
// channel index for both sc and dc.
struct Edge
{
    NodeID from;
    int sc;
    NodeID to;
    int dc;
    // All four fields take part, because a std::set treats entries that compare equal as one and
    // would otherwise swallow the second channel of a link.
    bool operator<(const Edge& o) const
    {
        return std::tie(from.uid, sc, to.uid, dc) < std::tie(o.from.uid, o.sc, o.to.uid, o.dc);
    }
};

class WiringFixture : public ::testing::Test
{
protected:
    Graph graph;
    GraphWiring::Nodes nodes;
    juce::StringArray logLines;
    // The callback writes to logLines, which is declared earlier so that it is built before this
    // member and destroyed after it.
    GraphWiring wiring { [this](const juce::String& s) { logLines.add(s); } };

    NodeID add(std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode(std::move(p))->nodeID; }
    // The flag says whether the processor accepts MIDI, which decides if rebuild gives it a feed.
    NodeID addProc(int ins, int outs, bool midi = false) { return add(std::make_unique<ChannelProcessor>(ins, outs, midi)); }

    void SetUp() override
    {
        nodes.audioInput = add(std::make_unique<IO>(IO::audioInputNode));
        nodes.audioOutput = add(std::make_unique<IO>(IO::audioOutputNode));
        for (auto& input : nodes.midiInputs)
            input = add(std::make_unique<IO>(IO::midiInputNode));
        nodes.master = addProc(2, 2);
        nodes.brevox = addProc(2, 2);
        nodes.pad = addProc(0, 2);
        nodes.padSynth = addProc(0, 2, true);
        // Sets the channel counts that the device nodes offer. The tests for devices lacking
        // inputs or outputs repeat both calls with other counts before they rebuild.
        graph.setPlayConfigDetails(2, 2, 48000.0, 128); // the device: 2 in, 2 out
        graph.prepareToPlay(48000.0, 128);
    }

    std::set<Edge> edges() const
    {
        std::set<Edge> out;
        for (const auto& c : graph.getConnections())
            out.insert({ c.source.nodeID, c.source.channelIndex, c.destination.nodeID, c.destination.channelIndex });
        return out;
    }
    bool has(NodeID a, int sc, NodeID b, int dc) const { return edges().count({ a, sc, b, dc }) == 1; }
    // Looks at the first channel only; tests that care about the second channel or about folding
    // use has() with explicit channels.
    bool hasAudio(NodeID a, NodeID b) const { return has(a, 0, b, 0); }
    bool hasMidi(NodeID a, NodeID b) const { return has(a, Graph::midiChannelIndex, b, Graph::midiChannelIndex); }
    // Whether any MIDI input node feeds `b`.
    bool fedMidi(NodeID b) const
    {
        for (const auto input : nodes.midiInputs)
            if (hasMidi(input, b))
                return true;
        return false;
    }
    NodeID feed(int index) const { return nodes.midiInputs[(size_t) index]; }
};
} // namespace

TEST_F(WiringFixture, EmptyEffectsGoStraightToMaster)
{
    nodes.slots[0] = addProc(0, 2, true);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(has(nodes.slots[0], 0, nodes.master, 0));
    EXPECT_TRUE(has(nodes.slots[0], 1, nodes.master, 1));
    EXPECT_TRUE(hasAudio(nodes.master, nodes.brevox));
    EXPECT_TRUE(has(nodes.brevox, 1, nodes.audioOutput, 1));
    EXPECT_TRUE(hasAudio(nodes.pad, nodes.master));
    EXPECT_TRUE(hasAudio(nodes.padSynth, nodes.master));
    EXPECT_TRUE(hasMidi(feed(GraphWiring::instrumentFeed), nodes.slots[0]));
    EXPECT_TRUE(hasMidi(feed(GraphWiring::padSynthFeed), nodes.padSynth));
    EXPECT_FALSE(fedMidi(nodes.pad));
    EXPECT_FALSE(hasAudio(nodes.audioInput, nodes.master)); // input off
    // Five stereo links (slot 0, pad and padSynth to master, master to brevox, brevox to the
    // output) and two MIDI links make 12. The exact total also rules out any edge not named above.
    EXPECT_EQ(edges().size(), 2u * 5u + 2u);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.joinIntoString("\n");
}

TEST_F(WiringFixture, EffectsInSlotsOneAndThreeSkipTheEmptySlot)
{
    nodes.slots[0] = addProc(0, 2, true);
    nodes.slots[1] = addProc(2, 2);
    nodes.slots[3] = addProc(2, 2, true);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(hasAudio(nodes.slots[0], nodes.slots[1]));
    EXPECT_TRUE(hasAudio(nodes.slots[1], nodes.slots[3]));
    EXPECT_TRUE(hasAudio(nodes.slots[3], nodes.master));
    // The dry path must be gone, or the engine would be heard both directly and through the
    // effects.
    EXPECT_FALSE(hasAudio(nodes.slots[0], nodes.master));
    // Effect feeds start at slot 1, so slot 3 uses offset 3 - 1 = 2. The number follows the slot's
    // position, not how many effects are loaded.
    EXPECT_TRUE(hasMidi(feed(GraphWiring::firstEffectFeed + 2), nodes.slots[3])); // accepts MIDI
    EXPECT_FALSE(fedMidi(nodes.slots[1]));                                        // does not
}

// The framework copies (allocating, on the audio thread) a MIDI buffer that
// feeds more than one node: every node that takes MIDI has its own source.
TEST_F(WiringFixture, NoMidiInputFeedsTwoNodes)
{
    nodes.slots[0] = addProc(0, 2, true);
    nodes.slots[1] = addProc(2, 2, true);
    nodes.slots[2] = addProc(2, 2, true);
    nodes.slots[3] = addProc(2, 2, true);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    // Counted from both ends: fedFrom has the MIDI edges arriving at each node, feeding those
    // leaving each source.
    std::map<juce::uint32, int> fedFrom, feeding;
    for (const auto& e : edges())
        if (e.sc == Graph::midiChannelIndex)
        {
            ++fedFrom[e.to.uid];
            ++feeding[e.from.uid];
        }
    for (const auto taker : { nodes.slots[0], nodes.slots[1], nodes.slots[2], nodes.slots[3], nodes.padSynth })
        EXPECT_EQ(fedFrom[taker.uid], 1) << taker.uid;
    // Five takers need five sources; a shared source would make this smaller even though every
    // taker still had its one edge.
    EXPECT_EQ(feeding.size(), 5u);
    for (const auto& [from, count] : feeding)
        EXPECT_EQ(count, 1) << from;
}

TEST_F(WiringFixture, EmptyInstrumentSlotStillWiresPads)
{
    // Slot 0 holds the default NodeID here, which counts as empty and not as an error, unlike an
    // id that the graph cannot find.
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(hasAudio(nodes.pad, nodes.master));
    EXPECT_TRUE(hasAudio(nodes.master, nodes.brevox));
    for (const auto& e : edges())
        EXPECT_NE(e.to, NodeID()); // no dangling edge
}

TEST_F(WiringFixture, MonoAndStereoFolding)
{
    nodes.slots[0] = addProc(0, 2, true);
    nodes.slots[1] = addProc(1, 1); // mono effect after the stereo engine
    nodes.slots[2] = addProc(2, 2); // stereo effect after a mono one
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(has(nodes.slots[0], 0, nodes.slots[1], 0));
    // Both engine channels go into the single input, where the graph adds them, so the right side
    // is not lost.
    EXPECT_TRUE(has(nodes.slots[0], 1, nodes.slots[1], 0));
    EXPECT_TRUE(has(nodes.slots[1], 0, nodes.slots[2], 0));
    // The single output feeds both inputs, which keeps the signal in the centre instead of on the
    // left only.
    EXPECT_TRUE(has(nodes.slots[1], 0, nodes.slots[2], 1));
}

TEST_F(WiringFixture, MoreThanTwoChannelsWiredOnFirstTwoOnly)
{
    nodes.slots[0] = addProc(0, 6, true);
    nodes.slots[1] = addProc(6, 6);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    int count = 0;
    for (const auto& e : edges())
        if (e.from == nodes.slots[0])
        {
            ++count;
            EXPECT_LT(e.sc, 2);
            EXPECT_LT(e.dc, 2);
        }
    // One edge for each of the first two channels; the other four of the six stay unconnected
    // although both ends have them.
    EXPECT_EQ(count, 2);
}

TEST_F(WiringFixture, InputEnabledWiresDeviceInputToChainHead)
{
    nodes.slots[0] = addProc(0, 2, true);
    nodes.slots[2] = addProc(2, 2);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, true));
    // Slot 1 is empty, so the first filled effect, slot 2, is the head of the chain and takes the
    // device input beside the engine.
    EXPECT_TRUE(has(nodes.audioInput, 0, nodes.slots[2], 0));
    EXPECT_TRUE(has(nodes.audioInput, 1, nodes.slots[2], 1));
}

TEST_F(WiringFixture, InputEnabledOnDeviceWithoutInputsIsOptional)
{
    graph.setPlayConfigDetails(0, 2, 48000.0, 128);
    graph.prepareToPlay(48000.0, 128);
    nodes.slots[0] = addProc(0, 2, true);
    EXPECT_TRUE(wiring.rebuild(graph, nodes, true));
    // In the log, outputs belongs to the source and inputs to the destination: the device gives 0
    // channels, and with no effect loaded the head is master with 2. required=0 is why rebuild
    // still succeeds.
    EXPECT_TRUE(logLines.contains("AUDIO_GRAPH incompatible_io edge=device_input_to_chain outputs=0 inputs=2 required=0"))
        << logLines.joinIntoString("\n");
}

TEST_F(WiringFixture, DeviceWithoutOutputsIsOptional)
{
    graph.setPlayConfigDetails(2, 0, 48000.0, 128);
    graph.prepareToPlay(48000.0, 128);
    nodes.slots[0] = addProc(0, 2, true);
    EXPECT_TRUE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(logLines.contains("AUDIO_GRAPH incompatible_io edge=brevox_to_device_output outputs=2 inputs=0 required=0"))
        << logLines.joinIntoString("\n");
}

TEST_F(WiringFixture, InstrumentInEffectSlotRollsBack)
{
    nodes.slots[0] = addProc(0, 2, true);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    const auto before = edges();
    const auto instrument = addProc(0, 2, true);
    // The last two arguments try a node in slot 1 that the test never writes into nodes. An
    // instrument has no audio input, so the required link from slot 0 cannot be made and the whole
    // rebuild fails.
    EXPECT_FALSE(wiring.rebuild(graph, nodes, false, 1, instrument));
    EXPECT_TRUE(logLines.contains("AUDIO_GRAPH incompatible_io edge=timbres_to_chain outputs=2 inputs=0 required=1"))
        << logLines.joinIntoString("\n");
    EXPECT_TRUE(logLines.contains("AUDIO_GRAPH transaction_rollback restored=1"));
    // Equal size plus every earlier edge present means the same set, with nothing lost and nothing
    // left over from the failed attempt.
    EXPECT_EQ(edges().size(), before.size());
    for (const auto& e : before)
        EXPECT_EQ(edges().count(e), 1u);
}

TEST_F(WiringFixture, MissingNodeOnRequiredEdgeFailsAndLogs)
{
    nodes.slots[0] = addProc(0, 2, true);
    // An id that is set but unknown to the graph is not taken for an empty slot: skipping it
    // quietly would drop an effect the caller believes is there.
    nodes.slots[1] = NodeID(9999); // not in the graph
    EXPECT_FALSE(wiring.rebuild(graph, nodes, false));
    EXPECT_TRUE(logLines.contains("AUDIO_GRAPH node_missing edge=timbres_to_chain required=1"))
        << logLines.joinIntoString("\n");
}

TEST_F(WiringFixture, RenderedSignalFollowsTheWiring)
{
    // A constant source in slot 0 through an effect reaches the device output.
    nodes.slots[0] = add(std::make_unique<ChannelProcessor>(0, 2, true, 0.25f));
    nodes.slots[1] = addProc(2, 2);
    ASSERT_TRUE(wiring.rebuild(graph, nodes, false));
    juce::AudioBuffer<float> buffer(2, 128);
    // A silent input leaves slot 0 as the source of the 0.25 expected at the output.
    buffer.clear();
    juce::MidiBuffer midi;
    graph.processBlock(buffer, midi);
    EXPECT_NEAR(buffer.getSample(0, 64), 0.25f, 1e-6f);
    EXPECT_NEAR(buffer.getSample(1, 64), 0.25f, 1e-6f);
}
