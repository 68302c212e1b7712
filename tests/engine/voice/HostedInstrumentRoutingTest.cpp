// The hosted-instrument MIDI through the whole engine: what a plug-in on a channel
// receives block by block, and the engine's answers (resynchronisation, resets).
#include "support/StubProcessor.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/SampleChannelRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An instrument that records the MIDI of every block.
class RecordingInstrument : public tavreltest::StubPluginInstance
{
public:
    struct Ev
    {
        int pos, b0, b1, b2;
    };
    // One entry per processBlock call, empty blocks included, so a test can tell a silent block
    // from one that did not run.
    std::vector<std::vector<Ev>> blocks;

    RecordingInstrument()
        : tavreltest::StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Recorder"; }
    bool acceptsMidi() const override { return true; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        // The MIDI is copied during the call, because the buffer belongs to the caller and may be
        // reused once the call returns.
        std::vector<Ev> ev;
        for (const auto m : midi)
            ev.push_back({ m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : -1, m.numBytes > 2 ? m.data[2] : -1 });
        blocks.push_back(std::move(ev));
        b.clear();
    }
    // Needs at least one processed block: back() on an empty vector is undefined. A newly
    // installed recorder therefore has to be run before it is asked.
    const std::vector<Ev>& last() const { return blocks.back(); }
    // Looks at the latest block only and ignores the MIDI channel, so a message sent on all
    // sixteen channels counts 16.
    int count(int type, int d1 = -1, int d2 = -1, int pos = -1) const
    {
        int k = 0;
        for (const auto& e : last())
            if ((e.b0 & 0xF0) == type && (d1 < 0 || e.b1 == d1) && (d2 < 0 || e.b2 == d2) && (pos < 0 || e.pos == pos))
                ++k;
        return k;
    }
};

// A whole engine with one recording plug-in on one channel. Each run() is one block of 128
// samples, so clean-up messages on the last sample appear at 127.
struct RoutingRig
{
    static constexpr int kChannel = 4;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    // Not an owner: the engine's channel holds the instrument. The pointer keeps naming the first
    // recorder, even after a test installs another.
    RecordingInstrument* plugin = nullptr;
    juce::AudioBuffer<float> buffer { 2, 128 };

    RoutingRig()
    {
        auto p = std::make_unique<RecordingInstrument>();
        plugin = p.get();
        // The pointer is taken before the move, as p is empty afterwards. The instrument is in
        // place before prepareToPlay, so it is there when the engine gets ready.
        engine->getChannel(kChannel)->instrumentPlugin = std::move(p);
        engine->channelSources().setHoldsSound(kChannel, true);
        engine->prepareToPlay(48000.0, 128);
    }
    ~RoutingRig() { engine->releaseResources(); }
    void set(juce::AudioProcessorParameter* p, float plainValue)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        // The host-facing setter takes a value from 0 to 1, so the plain one, such as -5
        // semitones, is converted through the parameter's own range first.
        ranged->setValueNotifyingHost(ranged->convertTo0to1(plainValue));
    }
    const tavrel::engine::ChannelParameters& params() { return engine->channelParameters(kChannel); }
    void run(std::initializer_list<std::pair<int, juce::MidiMessage>> list = {})
    {
        juce::MidiBuffer midi;
        for (const auto& [pos, m] : list)
            midi.addEvent(m, pos);
        engine->processBlock(buffer, midi);
    }
};
} // namespace

TEST(HostedInstrumentRouting, FirstBlockAfterAnInstallCentresThePitchWheels)
{
    RoutingRig rig;
    rig.run(); // the engine's own first-block centring passes as well
    rig.run();
    EXPECT_EQ(rig.plugin->count(0xE0), 0);
    // A new instrument on the channel (processing is not running between blocks).
    auto next = std::make_unique<RecordingInstrument>();
    auto* p = next.get();
    // Held until the end of the test, so the first recorder outlives its replacement and
    // rig.plugin does not dangle. From here on the checks go through p.
    auto old = std::move(rig.engine->getChannel(RoutingRig::kChannel)->instrumentPlugin);
    rig.engine->getChannel(RoutingRig::kChannel)->instrumentPlugin = std::move(next);
    rig.run();
    EXPECT_EQ(p->count(0xE0, 0, 0x40, 0), 16);
    rig.run();
    // The centring happens once per install, so the following block must carry no pitch wheel
    // message.
    EXPECT_EQ(p->count(0xE0), 0);
    // The explicit request does the same for the instrument in place.
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(rig.engine->getChannelRenderer());
    ASSERT_NE(renderer, nullptr);
    renderer->requestPitchCentre(RoutingRig::kChannel);
    rig.run();
    EXPECT_EQ(p->count(0xE0, 0, 0x40, 0), 16);
}

// The off must repeat 62 (60 + 2), although by then the settings would give 60 + 12 - 5 = 67. Only
// the next note on uses the new sum.
TEST(HostedInstrumentRouting, NoteOffCarriesTheTranspositionOfItsNoteOn)
{
    RoutingRig rig;
    rig.set(rig.params().transp, 2.0f);
    rig.run({ { 10, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } });
    EXPECT_EQ(rig.plugin->count(0x90, 62, 100, 10), 1);
    rig.set(rig.params().transp, -5.0f);
    rig.set(rig.params().oct, 1.0f);
    rig.run({ { 20, juce::MidiMessage::noteOff(1, 60) } });
    EXPECT_EQ(rig.plugin->count(0x80, 62, -1, 20), 1);
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } });
    EXPECT_EQ(rig.plugin->count(0x90, 67), 1); // 60 + 12 - 5
}

// The channel's on switch does not gate the MIDI sent to its hosted instrument.
TEST(HostedInstrumentRouting, InstrumentGetsNotesWhileTheChannelIsOff)
{
    RoutingRig rig;
    rig.set(rig.params().on, 0.0f);
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90) } });
    EXPECT_EQ(rig.plugin->count(0x90, 64), 1);
}

TEST(HostedInstrumentRouting, ChannelResetSendsNotesOffAndTheSustainAgain)
{
    RoutingRig rig;
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90) },
              { 1, juce::MidiMessage::controllerEvent(1, 64, 127) } });
    EXPECT_EQ(rig.plugin->count(0xB0, 64, 127, 1), 16);
    // The request only takes effect in the next block. There the notes off come at 0 and the
    // sustain follows at 1, one sample later.
    rig.engine->getMidiPrePass().requestChannelReset(RoutingRig::kChannel);
    rig.run();
    EXPECT_EQ(rig.plugin->count(0xB0, 123, 0, 0), 16);
    EXPECT_EQ(rig.plugin->count(0xB0, 64, 127, 1), 16); // the pedal is still down
}

TEST(HostedInstrumentRouting, StuckNoteIsClearedAndTheEngineResynchronises)
{
    RoutingRig rig;
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 70, (juce::uint8) 90) } });
    EXPECT_EQ(rig.plugin->count(0x90, 70), 1);
    // The key range moves away while the key is down: its note off no longer
    // reaches the instrument, but the key is up, so the note is stuck.
    rig.engine->getChannelRouting().setKeyRange(RoutingRig::kChannel, 0, 60);
    rig.run({ { 5, juce::MidiMessage::noteOff(1, 70) } });
    // Key 70 is above the new upper limit of 60, so its note off is filtered out. The engine still
    // knows that the key is up, and this difference triggers the clean-up at 127.
    EXPECT_EQ(rig.plugin->count(0x80), 0);
    EXPECT_EQ(rig.plugin->count(0xB0, 120, 0, 127), 16);
    EXPECT_EQ(rig.plugin->count(0xB0, 123, 0, 127), 16);
    EXPECT_EQ(rig.plugin->count(0xE0, 0, 0x40, 127), 16);
    // Still pending after the block that found the stuck note; the next block carries out the
    // resynchronisation and clears the flag.
    EXPECT_TRUE(rig.engine->isMidiResyncPending());
    rig.run();
    EXPECT_FALSE(rig.engine->isMidiResyncPending());
    EXPECT_EQ(rig.plugin->count(0xB0, 64, 0, 0), 16); // sustain state unknown again: resent
    // A further block has to be empty, which shows that the clean-up and the resent sustain do not
    // repeat.
    rig.run();
    EXPECT_TRUE(rig.plugin->last().empty());
}

TEST(HostedInstrumentRouting, HeldKeyKeepsItsNoteAcrossBlocks)
{
    RoutingRig rig;
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90) } });
    // Empty blocks while the key is down must not look like a stuck note: the held key has to be
    // remembered from an earlier block, not read from the current MIDI.
    for (int i = 0; i < 3; ++i)
    {
        rig.run();
        EXPECT_EQ(rig.plugin->count(0xB0, 123), 0);
    }
    rig.run({ { 9, juce::MidiMessage::noteOff(1, 50) } });
    EXPECT_EQ(rig.plugin->count(0x80, 50, -1, 9), 1);
    EXPECT_EQ(rig.plugin->count(0xB0, 123), 0);
    EXPECT_FALSE(rig.engine->isMidiResyncPending());
}

// Controller 11 arrives on MIDI channel 2 and is captured by the engine. The stuck note at key 70
// is only the means of provoking a resynchronisation, which must send the value 90 again at the
// start of the next block.
TEST(HostedInstrumentRouting, ResynchronisationResendsTheCapturedExpression)
{
    RoutingRig rig;
    rig.run({ { 0, juce::MidiMessage::controllerEvent(2, 11, 90) }, { 1, juce::MidiMessage::noteOn(1, 70, (juce::uint8) 90) } });
    rig.engine->getChannelRouting().setKeyRange(RoutingRig::kChannel, 0, 60);
    rig.run({ { 5, juce::MidiMessage::noteOff(1, 70) } }); // stuck: cleared, resynchronisation asked
    ASSERT_TRUE(rig.engine->isMidiResyncPending());
    rig.run();
    EXPECT_EQ(rig.plugin->count(0xB0, 11, 90, 0), 1);
    // count() ignores the MIDI channel, so the full status byte is checked here: 0xB1 is a
    // controller on channel 2, the one it came in on.
    bool onChannelTwo = false;
    for (const auto& e : rig.plugin->last())
        onChannelTwo = onChannelTwo || (e.b0 == 0xB1 && e.b1 == 11 && e.b2 == 90);
    EXPECT_TRUE(onChannelTwo);
}
