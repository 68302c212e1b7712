#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// Lays the whole edge set of the main graph down again from the current nodes,
// as one transaction: every edge has a name and a required flag; a failed
// required edge puts back the edges that were there before. Every problem is
// logged with an "AUDIO_GRAPH" line. Nothing else adds or removes connections.
// Thread: message thread only. The render sequence is rebuilt once at the end,
// so the audio thread sees the old wiring or the new one, never half of it.
class GraphWiring
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;
    using LogSink = std::function<void(const juce::String&)>;

    // Each node that may take MIDI has a MIDI input node of its own (the
    // framework copies, allocating, a buffer that feeds several nodes): the
    // instrument slot's, the pad synth's, then those of effect slots 1 to 3.
    static constexpr int instrumentFeed = 0, padSynthFeed = 1, firstEffectFeed = 2, numMidiFeeds = 5;

    struct Nodes
    {
        NodeID audioInput, audioOutput, master, pad, padSynth, brevox;
        std::array<NodeID, numMidiFeeds> midiInputs {};
        std::array<NodeID, 4> slots {};
    };

    explicit GraphWiring(LogSink log = {});

    // overrideSlot -1: the slots as given; 0..3: as if that slot held overrideNode
    // (an empty NodeID meaning empty). True when every required edge was made.
    bool rebuild(juce::AudioProcessorGraph& graph, const Nodes& nodes, bool inputEnabled, int overrideSlot = -1,
                 NodeID overrideNode = {});

private:
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
    bool audioEdge(juce::AudioProcessorGraph& graph, NodeID from, NodeID to, const char* name, bool required, bool& ok);
    void log(const juce::String& line) const;

    LogSink sink;
};
