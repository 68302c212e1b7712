// No heap allocation on the engine's audio path after warm-up: 10,000 blocks with
// MIDI bursts, reset requests, stuck-note reconciliation and NaN blocks, counted
// by the allocation probe (it replaces the global allocation functions in this
// binary). Only allocations made by the measuring thread inside the measured loop count.
#include "engine/voice/SampleChannelRenderer.h"
#include "engine/TimbresProcessor.h"
#include "tests/engine/EngineTestSupport.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>


namespace
{
// The stand-in renderer, plus a NaN written into chosen blocks.
class NanRenderer : public SampleChannelRenderer
{
public:
    std::atomic<bool> poison { false };
    void renderChannels(juce::AudioBuffer<float>& out, const ChannelRenderContext& ctx) noexcept override
    {
        SampleChannelRenderer::renderChannels(out, ctx);
        if (poison.exchange(false))
            out.setSample(1, ctx.numSamples / 2, std::numeric_limits<float>::quiet_NaN());
    }
};

struct Scenario
{
    std::shared_ptr<MidiInputTally> tally = std::make_shared<MidiInputTally>(); // the host's MIDI input tally
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>(tally);
    NanRenderer* renderer = nullptr;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
    juce::Random rng { 42 };
    std::uint32_t inputTime = 0;

    Scenario()
    {
        auto r = std::make_unique<NanRenderer>();
        renderer = r.get();
        engine->setChannelRenderer(std::move(r));
        for (int c = 0; c < 6; ++c)
            enginetest::installSineZone(*engine, c, 220.0 * (c + 1));
        tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 1.0f);
        tavrel::engine::setParameterValue(engine->globalParameters().rvbreturn, 0.5f);
        tavrel::engine::setParameterValue(engine->channelParameters(0).rvb, 0.4f);
        engine->keyboardResponse().setKeyboardResponse(0);
        engine->prepareToPlay(48000.0, 64);
        midi.ensureSize(65536);
    }

    ~Scenario() { engine->releaseResources(); }

    void block(int i)
    {
        midi.clear();
        const int kind = i % 40;
        if (kind == 0)
        {
            // A burst of 256 events.
            for (int k = 0; k < 128; ++k)
            {
                const int note = 36 + rng.nextInt(48);
                midi.addEvent(juce::MidiMessage::noteOn(1 + rng.nextInt(4), note, (juce::uint8) (1 + rng.nextInt(126))), rng.nextInt(64));
                midi.addEvent(juce::MidiMessage::noteOff(1 + rng.nextInt(4), note), rng.nextInt(64));
            }
        }
        else if (kind == 5)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, (i / 40) % 2 ? 127 : 0), 0);
        else if (kind == 10)
            engine->getMidiPrePass().requestAllChannelsReset();
        else if (kind == 15)
            engine->getMidiPrePass().requestChannelReset(i % 14);
        else if (kind == 20)
        {
            // A release lost on the way in: the input saw it, the engine did not.
            const auto note = juce::MidiMessage::noteOn(2, 40 + (i % 30), (juce::uint8) 80);
            tally->record(note, inputTime);
            tally->record(juce::MidiMessage::noteOff(2, 40 + (i % 30)), inputTime);
            midi.addEvent(note, 0);
        }
        else if (kind == 30)
            renderer->poison.store(true);
        else if (kind == 35)
            tavrel::engine::setParameterValue(engine->globalParameters().pedinv, (i / 40) % 2 ? 1.0f : 0.0f);
        engine->processBlock(buffer, midi);
    }
};
} // namespace

TEST(AudioPathAllocation, NoHeapAllocationAfterWarmUp)
{
    Scenario s;
    // Inputs are quiet long enough for reconciliation to act in the measured loop.
    s.inputTime = juce::Time::getMillisecondCounter() - 10000;
    for (int i = 0; i < 400; ++i)
        s.block(i);

    const auto invalidBefore = s.engine->getInvalidBlockCount();
    const auto repairedBefore = s.engine->getReconciler().repairedNoteOffs.load();
    long allocations = 0;
    {
        tavreltest::AllocationProbe probe;
        for (int i = 0; i < 10000; ++i)
            s.block(i);
        allocations = probe.count();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(s.engine->getInvalidBlockCount() - invalidBefore, 250u); // every NaN block counted once
    EXPECT_GT(s.engine->getReconciler().repairedNoteOffs.load(), repairedBefore);
}

// The counter itself works: an allocation made while counting is seen.
TEST(AudioPathAllocation, CounterSeesAnAllocation)
{
    long allocations = 0;
    {
        tavreltest::AllocationProbe probe;
        auto* p = new int(5);
        allocations = probe.count();
        delete p;
    }
    EXPECT_EQ(allocations, 1);
}
