/*
 * Checks how LearnTargetResolver turns a slot and an insert number into a processor and its id,
 * against a graph built from plain fields. FakeGraph answers the lookups and keeps the set of
 * processors being listened to, so a test can swap an insert and see what the resolver makes of
 * it. Insert ids come from records made by bindChannelEngineForLearn and hold for one value of
 * engineBindingGeneration in MidiMapState, so the binding test binds before it asks and binds
 * again after raising that count. PinningGraph adds a pin count to show that acquireTarget and
 * releaseTarget balance.
 */
#include "MidiTestSupport.h"
#include "midi/LearnTargetResolver.h"

#include <gtest/gtest.h>

#include <set>

using namespace miditest;

namespace
{
struct FakeGraph : LearnTargetSource
{
    TestProcessor master, pad, slot1, insertA, insertB;
    juce::AudioProcessor* inserts[58] {};
    std::set<juce::AudioProcessor*> listened;
    juce::AudioProcessor* masterProcessor() override { return &master; }
    juce::AudioProcessor* padProcessor() override { return &pad; }
    juce::AudioProcessor* slotProcessor(int slot) override { return slot == 1 ? &slot1 : nullptr; }
    juce::String slotNodeId(int slot) override { return slot == 1 ? "internal:timbres" : juce::String(); }
    juce::AudioProcessor* engineInsert(int slot, int insert, juce::String& id) override
    {
        if (slot != 1 || inserts[insert] == nullptr)
            return nullptr;
        id = "hosted:v2:" + juce::String(insert);
        return inserts[insert];
    }
    void listenTo(juce::AudioProcessor* p) override { listened.insert(p); }
    void stopListeningTo(juce::AudioProcessor* p) override { listened.erase(p); }
};
} // namespace

TEST(LearnTargets, ResolvesFixedProcessorsSlotsAndInserts)
{
    MidiMapState state;
    FakeGraph graph;
    LearnTargetResolver r(state, graph);
    juce::String id;
    EXPECT_EQ(r.resolveLearnTarget(-1, -1, id), &graph.master);
    EXPECT_EQ(id, "internal:v1:master");
    EXPECT_EQ(r.resolveLearnTarget(-3, -1, id), &graph.pad);
    EXPECT_EQ(id, "internal:v1:pad-continuous");
    EXPECT_EQ(r.resolveLearnTarget(-4, -1, id), nullptr);
    EXPECT_EQ(r.resolveLearnTarget(1, -1, id), &graph.slot1);
    EXPECT_EQ(id, "internal:timbres");
    EXPECT_EQ(r.resolveLearnTarget(5, -1, id), nullptr);
    // The failed lookup clears the id left by the call before, so a caller can't take it for this
    // slot's.
    EXPECT_TRUE(id.isEmpty());
    graph.inserts[7] = &graph.insertA;
    EXPECT_EQ(r.resolveLearnTarget(1, 7, id), &graph.insertA);
    EXPECT_EQ(id, "hosted:v2:7");
    // Inserts run from 0 to 57, so 58 is the first number past the end and must give null.
    EXPECT_EQ(r.resolveLearnTarget(1, 58, id), nullptr);
}

TEST(LearnTargets, BindingRecordsFollowTheEngineGeneration)
{
    MidiMapState state;
    FakeGraph graph;
    LearnTargetResolver r(state, graph);
    graph.inserts[3] = &graph.insertA;
    r.bindChannelEngineForLearn(1);
    EXPECT_EQ(r.getLearnTargetProcessorId(1, 3), "hosted:v2:3");
    EXPECT_EQ(r.getLearnTargetProcessorId(1, 3, &graph.insertA), "hosted:v2:3");
    // The optional third argument names the processor the caller expects there; another one gives
    // an empty id.
    EXPECT_TRUE(r.getLearnTargetProcessorId(1, 3, &graph.insertB).isEmpty());
    EXPECT_EQ(graph.listened.count(&graph.insertA), 1u);
    std::uint64_t g = 0;
    EXPECT_TRUE(r.findLearnProcessor(&graph.insertA, &g));
    EXPECT_EQ(g, state.engineBindingGeneration.load());
    EXPECT_TRUE(r.findLearnProcessor(&graph.slot1));
    EXPECT_FALSE(r.findLearnProcessor(&graph.insertB));

    state.engineBindingGeneration.fetch_add(1); // an insert was replaced
    // insertA still sits in place 3 of the graph; the raised generation alone makes the record
    // stale.
    EXPECT_TRUE(r.getLearnTargetProcessorId(1, 3).isEmpty());

    graph.inserts[3] = &graph.insertB;
    // Binding again moves the listening from insertA to insertB.
    r.bindChannelEngineForLearn(1);
    EXPECT_EQ(graph.listened.count(&graph.insertA), 0u);
    EXPECT_EQ(graph.listened.count(&graph.insertB), 1u);
    r.unbindLearnParameter(&graph.slot1, 3, &graph.insertB);
    EXPECT_FALSE(r.findLearnProcessor(&graph.insertB));
    EXPECT_TRUE(graph.listened.empty());
    EXPECT_TRUE(r.getLearnTargetProcessorId(1, 3).isEmpty());
}

TEST(LearnTargets, SlotIdIsEmptyForAProcessorThatLeftTheSlot)
{
    MidiMapState state;
    FakeGraph graph;
    LearnTargetResolver r(state, graph);
    EXPECT_EQ(r.getLearnTargetProcessorId(1, -1, &graph.slot1), "internal:timbres");
    EXPECT_TRUE(r.getLearnTargetProcessorId(1, -1, &graph.insertA).isEmpty());
    // -4 has an id though the first test finds no processor for it.
    EXPECT_EQ(r.getLearnTargetProcessorId(-4, -1), "internal:v1:pad-synth");
}

namespace
{
struct PinningGraph : FakeGraph
{
    int pins = 0;
    juce::AudioProcessor* acquireEngineInsert(int slot, int insert) override
    {
        juce::String id;
        auto* p = engineInsert(slot, insert, id);
        // A null result takes no pin, so only a non-null one is to be released.
        pins += p != nullptr ? 1 : 0;
        return p;
    }
    void releaseEngineInsert(int, int, juce::AudioProcessor*) override { --pins; }
};
} // namespace

TEST(LearnTargets, AcquiredInsertIsPinnedUntilReleased)
{
    MidiMapState state;
    PinningGraph graph;
    LearnTargetResolver r(state, graph);
    graph.inserts[0] = &graph.insertA;
    r.bindChannelEngineForLearn(1);
    juce::String id;
    auto* p = r.acquireTarget(1, 0, id);
    EXPECT_EQ(p, &graph.insertA);
    EXPECT_EQ(id, "hosted:v2:0");
    EXPECT_EQ(graph.pins, 1);
    r.releaseTarget(1, 0, p);
    EXPECT_EQ(graph.pins, 0);
}
