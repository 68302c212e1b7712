// No heap allocation on the audio thread for the hosted-instrument MIDI path and
// the preview player after warm-up: MIDI bursts with transposition changes, pedal,
// refused ninth notes, stuck notes, channel resets and a playing preview.
#include "support/AllocationProbe.h"
#include "support/StubProcessor.h"
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An instrument that writes a quiet constant and reads its MIDI (allocation-free).
class QuietInstrument : public tavreltest::StubPluginInstance
{
public:
    int events = 0;
    QuietInstrument() : tavreltest::StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::mono(), true)) {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Quiet"; }
    bool acceptsMidi() const override { return true; }
    // The counter is a plain int, read by the test after its last block; nothing here allocates,
    // so a nonzero count at the end would come from the engine's path.
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        for (const auto m : midi)
            events += m.numBytes > 0 ? 1 : 0;
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(0, i, 0.01f);
    }
};
} // namespace

TEST(HostedPathAllocation, NoAllocationInTheAudioBlockAfterWarmUp)
{
    auto engine = std::make_unique<TimbresProcessor>();
    auto plugin = std::make_unique<QuietInstrument>();
    // Ownership moves to the engine below; this raw pointer stays usable while the channel keeps
    // the instrument.
    auto* p = plugin.get();
    for (int c : { 2, 9 })
    {
        // The move happens in the pass for channel 2, so the events counted through p are that
        // channel's; channel 9 gets an instrument of its own.
        engine->getChannel(c)->instrumentPlugin = c == 2 ? std::move(plugin) : std::make_unique<QuietInstrument>();
        engine->channelSources().setHoldsSound(c, true);
    }
    engine->prepareToPlay(48000.0, 64);
    // The preview is 64000 samples at a rate of 32000, two seconds of sound. The warm-up covers
    // 400 x 64 samples at 48000, about 0.53 s, which is shorter than the preview.
    engine->getTimbreAudition().post([](juce::AudioBuffer<float>& b, double& rate, const std::function<bool()>&) {
        rate = 32000.0;
        b.setSize(2, 64000);
        for (int i = 0; i < 64000; ++i)
            b.setSample(0, i, std::sin((float) i * 0.05f)), b.setSample(1, i, 0.3f);
        return true;
    });
    // The job sizes its buffer while it runs, so it has to be finished before any block is
    // counted.
    ASSERT_TRUE(engine->getTimbreAudition().waitIdle(3000));

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // The lambda below adds its events while the probe is counting, so the room is reserved here,
    // and clear() keeps it. The largest burst is 128 events of three bytes.
    midi.ensureSize(65536);
    // The fixed seed makes each run of the test send the same notes.
    juce::Random rng(7);
    auto* transp = dynamic_cast<juce::RangedAudioParameter*>(engine->channelParameters(2).transp);
    ASSERT_NE(transp, nullptr);
    auto block = [&](int i) {
        midi.clear();
        // A cycle lasts 16 blocks. Odd blocks carry no MIDI, so each action is followed by a block
        // in which the engine runs on what it left behind.
        switch (i % 16)
        {
            case 0:
                for (int k = 0; k < 64; ++k)
                {
                    // The note on and the note off share the key but draw channel and position
                    // separately. An off may name another channel or come before its on, which
                    // leaves notes stuck.
                    const int key = 40 + rng.nextInt(24);
                    midi.addEvent(juce::MidiMessage::noteOn(1 + rng.nextInt(3), key, (juce::uint8) 90), rng.nextInt(64));
                    midi.addEvent(juce::MidiMessage::noteOff(1 + rng.nextInt(3), key), rng.nextInt(64));
                }
                break;
            case 2: midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 3); break;
            // The pedal goes down at sample 3 of block 2 and up at the last sample of block 4, so
            // it is held across block boundaries.
            case 4: midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 63); break;
            case 6:
                for (int k = 0; k < 9; ++k) // a refused ninth note
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 80), 10);
                break;
            case 8: midi.addEvent(juce::MidiMessage::allNotesOff(2), 20); break;
            case 10: engine->getMidiPrePass().requestChannelReset(2); break;
            // setValue takes a normalised value, hence the conversion. As 16 mod 7 is 2, the value
            // differs from cycle to cycle: i = 12, 28, 44 give 2, -3, -1, and seven cycles cover
            // -3 to 3.
            case 12: transp->setValue(transp->convertTo0to1((float) (i % 7) - 3.0f)); break;
            case 14: midi.addEvent(juce::MidiMessage::controllerEvent(4, 121, 0), 5); break;
            default: break;
        }
        engine->processBlock(buffer, midi);
    };
    // 400 blocks are 25 full cycles, so each case has run 25 times before counting starts.
    for (int i = 0; i < 400; ++i)
        block(i);

    long allocations = 0;
    {
        tavreltest::AllocationProbe probe;
        for (int i = 0; i < 3000; ++i)
            block(i);
        // The count is taken out before the probe's scope closes, which keeps the test macros
        // below out of it.
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    // Guards against an empty pass: zero allocations would prove nothing if no MIDI had reached
    // the instrument. The warm-up's events are included.
    EXPECT_GT(p->events, 1000);
    engine->releaseResources();
}
