/*
 * Lays the graph's connections again as one transaction. The current edges are copied and removed,
 * then audio edges are added along the signal path (instrument and device input into the effects,
 * on to master, brevox and the output), followed by MIDI edges from separate feeds. The edge
 * helpers share one ok flag, which only a failed required edge clears; optional failures are just
 * logged. If the flag ends false, the copied edges are put back. Both outcomes end in the same
 * synchronous render rebuild, so the edits before it stay deferred.
 */
#include "main/GraphWiring.h"

namespace
{
using Graph = juce::AudioProcessorGraph;
constexpr int midiChannel = Graph::midiChannelIndex;

juce::String flag(bool b)
{
    return b ? "1" : "0";
}

bool nodeExists(const Graph& graph, Graph::NodeID id)
{
    // An id whose node has left the graph counts as absent, just like the empty id.
    return id != Graph::NodeID() && graph.getNodeForId(id) != nullptr;
}

// The graph offers no public "rebuild now" call: every edit here is made with
// the deferred update kind and this one synchronous no-op edit (no connection
// we make is illegal) rebuilds the render sequence once, on the message thread.
void rebuildRenderSequenceNow(Graph& graph)
{
    graph.removeIllegalConnections(Graph::UpdateKind::sync);
}
} // namespace

GraphWiring::GraphWiring(LogSink log) : sink(std::move(log))
{
}

void GraphWiring::log(const juce::String& line) const
{
    if (sink)
        sink(line);
    else
        juce::Logger::writeToLog(line);
}

// Joins two nodes by at most two channels. The result tells whether this edge was fully made; ok
// is cleared only for a required edge and never set back to true, so one flag can collect many
// calls.
bool GraphWiring::audioEdge(Graph& graph, NodeID from, NodeID to, const char* name, bool required, bool& ok)
{
    auto* src = graph.getNodeForId(from);
    auto* dst = graph.getNodeForId(to);
    if (from == NodeID() || to == NodeID() || src == nullptr || dst == nullptr)
    {
        log(juce::String("AUDIO_GRAPH node_missing edge=") + name + " required=" + flag(required));
        if (required)
            ok = false;
        return false;
    }

    const int outs = src->getProcessor()->getTotalNumOutputChannels();
    const int ins = dst->getProcessor()->getTotalNumInputChannels();
    if (outs < 1 || ins < 1)
    {
        log(juce::String("AUDIO_GRAPH incompatible_io edge=") + name + " outputs=" + juce::String(outs)
            + " inputs=" + juce::String(ins) + " required=" + flag(required));
        if (required)
            ok = false;
        return false;
    }

    auto connect = [&](int s, int d) {
        if (graph.addConnection({ { from, s }, { to, d } }, UpdateKind::async))
            return true;
        log(juce::String("AUDIO_GRAPH connection_failed edge=") + name + " source_channel=" + juce::String(s)
            + " destination_channel=" + juce::String(d) + " required=" + flag(required));
        if (required)
            ok = false;
        return false;
    };

    // One output into several inputs sends channel 0 to inputs 0 and 1; several outputs into one
    // input send 0 and 1 to input 0, where the graph sums them; otherwise 0-0 and 1-1 are paired.
    // connect stands before made in each &&, so the second channel is tried and logged even when
    // the first failed.
    bool made = connect(0, 0);
    if (outs == 1 && ins > 1)
        made = connect(0, 1) && made;
    else if (outs >= 2 && ins == 1)
        made = connect(1, 0) && made;
    else if (outs >= 2 && ins >= 2)
        made = connect(1, 1) && made;
    return made;
}

bool GraphWiring::rebuild(Graph& graph, const Nodes& nodes, bool inputEnabled, int overrideSlot, NodeID overrideNode)
{
    // This copy serves twice: the loop can remove connections while walking it, and a rollback
    // adds them back from it.
    const auto snapshot = graph.getConnections();
    for (const auto& c : snapshot)
        graph.removeConnection(c, UpdateKind::async);

    auto slots = nodes.slots;
    if (overrideSlot >= 0 && overrideSlot < 4)
        slots[(size_t) overrideSlot] = overrideNode;

    std::vector<NodeID> effects;
    for (size_t i = 1; i < 4; ++i)
        if (slots[i] != NodeID())
            effects.push_back(slots[i]);
    // Empty slots are skipped: with slots 1 and 3 filled, the chain runs slot 1, slot 3, master,
    // and head is slot 1. Without effects, head is the master itself.
    const NodeID head = effects.empty() ? nodes.master : effects.front();

    bool ok = true;
    if (slots[0] != NodeID())
        audioEdge(graph, slots[0], head, "timbres_to_chain", true, ok);

    if (inputEnabled)
    {
        const auto* in = graph.getNodeForId(nodes.audioInput);
        // With no input node or no input channels the edge becomes optional: the problem is logged
        // but the rebuild can still succeed.
        const bool inputRequired = in != nullptr && in->getProcessor()->getTotalNumOutputChannels() >= 1;
        audioEdge(graph, nodes.audioInput, head, "device_input_to_chain", inputRequired, ok);
    }

    for (size_t i = 0; i + 1 < effects.size(); ++i)
        audioEdge(graph, effects[i], effects[i + 1], "effect_to_effect", true, ok);
    if (!effects.empty())
        audioEdge(graph, effects.back(), nodes.master, "effect_to_master", true, ok);

    if (nodeExists(graph, nodes.pad))
        audioEdge(graph, nodes.pad, nodes.master, "pad_to_master", true, ok);
    if (nodeExists(graph, nodes.padSynth))
        audioEdge(graph, nodes.padSynth, nodes.master, "pad_synth_to_master", true, ok);

    audioEdge(graph, nodes.master, nodes.brevox, "master_to_brevox", true, ok);
    {
        const auto* out = graph.getNodeForId(nodes.audioOutput);
        const bool outputRequired = out != nullptr && out->getProcessor()->getTotalNumInputChannels() >= 1;
        audioEdge(graph, nodes.brevox, nodes.audioOutput, "brevox_to_device_output", outputRequired, ok);
    }

    auto midiEdge = [&](int feed, NodeID target, const char* name, bool required) {
        if (!graph.addConnection({ { nodes.midiInputs[(size_t) feed], midiChannel }, { target, midiChannel } },
                                 UpdateKind::async))
        {
            log(juce::String("AUDIO_GRAPH connection_failed edge=") + name + " required=" + flag(required));
            if (required)
                ok = false;
        }
    };
    if (slots[0] != NodeID())
        midiEdge(instrumentFeed, slots[0], "midi_to_instrument", true);
    if (nodeExists(graph, nodes.padSynth))
        midiEdge(padSynthFeed, nodes.padSynth, "midi_to_pad_synth", true);

    for (size_t i = 1; i < 4; ++i)
    {
        auto* node = slots[i] != NodeID() ? graph.getNodeForId(slots[i]) : nullptr;
        // Effect slots 1, 2 and 3 use feeds 2, 3 and 4. An effect that takes no MIDI gets no edge.
        if (node != nullptr && node->getProcessor()->acceptsMidi())
            midiEdge(firstEffectFeed + (int) i - 1, slots[i], "midi_to_effect", false);
    }

    if (!ok)
    {
        // The partly built edges must go first, since adding a connection that already exists
        // returns false and would make the restore look failed.
        for (const auto& c : graph.getConnections())
            graph.removeConnection(c, UpdateKind::async);
        bool restored = true;
        for (const auto& c : snapshot)
            restored = graph.addConnection(c, UpdateKind::async) && restored;
        log(juce::String("AUDIO_GRAPH transaction_rollback restored=") + flag(restored));
    }

    rebuildRenderSequenceNow(graph);
    return ok;
}
