// The engine's stage-keyboard session: how the first panel edit starts it,
// how sections find their channels, how it ends when a channel gets another
// sound, and what the player hears of it at the engine's output.
#include "SessionTestValues.h"
#include "engine/TimbresProcessor.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using tavrel::engine::setParameterValue;
using tavreldaw::nord::NordLayerInstance;
using tavreldaw::nord::Stage4Program;

namespace
{
using namespace sessiontest;

// Sets both the layer's own panel A switch and the section's, and plays from a bank built in
// memory, so no sample file is needed. The caller owns the result and normally hands it straight
// to `put`.
std::unique_ptr<NordLayerInstance> pianoLayer()
{
    Stage4Program program;
    program.piano.layers[0].onPanelA = 1;
    program.piano.sectionOnPanelA = 1;
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->build();
    return tavreldaw::nord::createProgramPianoLayer(program, 0, std::move(bank), kRate, kBlock);
}

// A synth layer on an analogue oscillator: it needs no sample file.
std::unique_ptr<NordLayerInstance> synthLayer()
{
    Stage4Program program;
    auto& l = program.synth.layers[0];
    l.oscKind = 1;
    l.unison = 1;
    // The voices are built first from the same layer settings and tempo as the program, then moved
    // into the layer; changing `l` after this point would no longer reach them.
    auto voices =
        std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, program.tempo));
    return tavreldaw::nord::createProgramSynthLayer(program, 0, std::move(voices), kRate, kBlock);
}

// An engine prepared offline whose stage-keyboard library lookups see only an
// empty temporary home.
struct SessionEngine
{
    // Declaration order matters. Members are constructed from top to bottom, so the temporary
    // directory and the variables pointing into it are in place before the engine is created. They
    // are destroyed in reverse, so the engine goes before the directory it may still refer to.
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (home / "settings").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };

    SessionEngine() { engine->prepareToPlay(kRate, kBlock); }
    // The destructor body runs before any member is destroyed, so the engine releases its
    // resources while it and its environment still exist.
    ~SessionEngine() { engine->releaseResources(); }

    const tavrel::engine::ChannelParameters& params(int c) const { return engine->channelParameters(c); }

    // The layer on channel c, played from MIDI channel c + 1, at volume `vol`.
    void put(int c, std::unique_ptr<NordLayerInstance> layer, float vol = 1.0f, const juce::String& name = {})
    {
        // This check has to come before the move below. A failed ASSERT returns from `put` alone,
        // so the calling test carries on and later expectations fail as well.
        ASSERT_NE(layer, nullptr);
        // The last argument is false for this plain setup; the tests where a new sound ends a
        // session pass true.
        ASSERT_TRUE(engine->getNordSoundLoader().bindNordLayerToChannel(c, std::move(layer), {}, {}, name, {}, {}, false));
        setParameterValue(params(c).on, 1.0f);
        setParameterValue(params(c).mute, 0.0f);
        // The volume must be set before a session starts, because the carrier's volume at that
        // moment becomes the session gain.
        setParameterValue(params(c).vol, vol);
        engine->getChannelRouting().setMidiChannel(c, c + 1);
        // With no name given, the stored sound name is emptied explicitly. The first-edit test
        // relies on this: its unnamed case expects the program name to fall back instead of
        // copying the channel's.
        if (name.isEmpty())
            engine->channelSources().setSoundName(c, {}, {});
    }

    // The left output of `blocks` blocks with one key struck at the start on
    // MIDI channel `midi`, after the channel gains have settled (a full change
    // slews over 20 ms).
    std::vector<float> play(int midi, int blocks)
    {
        // These blocks carry no events and their output is thrown away; only what follows is
        // returned. Notes held from an earlier call keep sounding through them.
        for (int b = 0; b < 6; ++b)
        {
            juce::MidiBuffer none;
            buffer.clear();
            engine->processBlock(buffer, none);
        }
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer m;
            // The key goes down at sample 0 of the first captured block and is not released, so a
            // second call on the same rig strikes a key that is still held.
            if (b == 0)
                m.addEvent(juce::MidiMessage::noteOn(midi, 66, (juce::uint8) 100), 0);
            buffer.clear();
            engine->processBlock(buffer, m);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
        }
        // Holds `blocks` x kBlock samples, which lets a caller address a given block by its
        // multiple of kBlock.
        return out;
    }

    // Returns a reference to the engine's live record, so its fields change under the caller as
    // the session changes. Copy it to keep an earlier state.
    const NordSessionRecord& record() const { return engine->stageSession().record(); }
};

// The largest difference between a render and `scale` times a reference, next
// to the reference's own peak.
void expectScaled(const std::vector<float>& heard, const std::vector<float>& reference, float scale)
{
    // Must stop the function here on a mismatch, since the loop indexes both vectors by the first
    // one's size.
    ASSERT_EQ(heard.size(), reference.size());
    float worst = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        worst = std::max(worst, std::fabs(heard[i] - scale * reference[i]));
        peak = std::max(peak, std::fabs(reference[i]));
    }
    // A near-silent reference would make the comparison meaningless, so it has to peak above
    // 0.001. The tolerance is then relative: for a peak of 0.5, no sample may differ by more than
    // 0.00005. As samples are compared one to one, a shift in time fails too, not just a wrong
    // gain.
    ASSERT_GT(peak, 1e-3f);
    EXPECT_LT(worst, 1e-4f * peak) << "scale " << scale;
}
} // namespace

// Starts a session from a lone synth channel, once named and once unnamed. The channel's name
// becomes the program name; with an empty name the program is called "Live Worship".
TEST(NordSession, FirstEditOnASynthChannelMakesTheChannelSynthA)
{
    struct Case
    {
        const char* channelName;
        const char* programName;
    };
    for (const auto& k : { Case { "Pad Quente", "Pad Quente" }, Case { "", "Live Worship" } })
    {
        SessionEngine rig;
        rig.put(6, synthLayer(), 0.8f, juce::String::fromUTF8(k.channelName));
        rig.engine->stageSession().ensureNordSession(6);

        const auto& r = rig.record();
        ASSERT_TRUE(r.active);
        EXPECT_FALSE(r.exclusive);
        EXPECT_EQ(r.program.name, juce::String::fromUTF8(k.programName));
        EXPECT_EQ(r.carrierChannel, 6);
        EXPECT_FLOAT_EQ(r.carrierGain, 0.8f);
        // One bit per bound channel: channel 6 gives 1 << 6 = 64, and no other bit may be set.
        EXPECT_EQ(r.channelMask, 1u << 6);
        // Slots stand for sections and hold a channel index, or -1 for none. In these tests slots
        // 2 and 3 are the first two piano layers and slot 4 is the first synth layer, so just slot
        // 4 may point at channel 6.
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_EQ(r.sectionChannel[(size_t) slot], slot == 4 ? 6 : -1) << slot;
        // The seeded layer is on for both panels, so switching panels does not silence it.
        EXPECT_EQ(r.program.synth.layers[0].onPanelA, 1);
        EXPECT_EQ(r.program.synth.layers[0].onPanelB, 1);
        EXPECT_TRUE(r.program.isSynthLayerActive(0));
        // Its loudness moves into the session gain; the channel itself goes to full.
        EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.params(6).vol, 0.0f), 1.0f);
        // These are the atomically read values next to the record. Channel 6 carries the 0.8 taken
        // from its volume, while channel 5, outside the session, stays at the neutral 1.0.
        const auto& v = rig.engine->stageSession().values();
        EXPECT_TRUE(v.isActive());
        EXPECT_EQ(v.gainChannel.load(), 6);
        EXPECT_FLOAT_EQ(v.sessionGain[6].load(), 0.8f);
        EXPECT_FLOAT_EQ(v.sessionGain[5].load(), 1.0f);
        EXPECT_TRUE(v.sectionEnabled[6].load());
        EXPECT_EQ(rig.engine->stageSession().resolveNordPanelChannel(6, kSynth, 0), 6);
    }
}

// Once a session is active, ensuring it again from another channel must neither move the carrier
// nor add that channel.
TEST(NordSession, ASecondEnsureChangesNothing)
{
    SessionEngine rig;
    rig.put(2, pianoLayer(), 0.7f);
    rig.put(9, synthLayer(), 0.4f);
    rig.engine->stageSession().ensureNordSession(2);
    // A copy on purpose: `record()` returns a reference, and with one here the comparisons below
    // would check the record against itself.
    const auto before = rig.record();
    rig.engine->stageSession().ensureNordSession(9);
    const auto& after = rig.record();
    EXPECT_EQ(after.carrierChannel, before.carrierChannel);
    EXPECT_EQ(after.carrierGain, before.carrierGain);
    EXPECT_EQ(after.channelMask, before.channelMask);
    EXPECT_EQ(after.sectionChannel, before.sectionChannel);
    EXPECT_EQ(after.program.piano.layers[0].onPanelA, 1);
    // Channel 9 did not become a carrier, so its volume was not moved into a session gain and
    // keeps its 0.4.
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.params(9).vol, 0.0f), 0.4f);
}

TEST(NordSession, AMutedCarrierSeedsItsSectionSwitchedOff)
{
    SessionEngine rig;
    rig.put(3, pianoLayer(), 0.9f);
    // Has to follow `put`, which unmutes the channel, and precede the session start, which reads
    // the mute.
    setParameterValue(rig.params(3).mute, 1.0f);
    rig.engine->stageSession().ensureNordSession(3);
    const auto& r = rig.record();
    // The section is still bound to the channel even though it is off, so switching it on later
    // finds its sound.
    EXPECT_EQ(r.sectionChannel[2], 3);
    EXPECT_EQ(r.program.piano.layers[0].onPanelA, 0);
    EXPECT_EQ(r.program.piano.layers[0].onPanelB, 0);
    EXPECT_EQ(r.program.piano.sectionOnPanelA, 0);
    EXPECT_FALSE(rig.engine->stageSession().isNordSectionActive(3, kPiano, 0));
    // The channel itself is unmuted; its section's switch keeps it silent.
    EXPECT_FALSE(tavrel::engine::readBool(rig.params(3).mute, true));
    EXPECT_FALSE(rig.engine->stageSession().values().sectionEnabled[3].load());
}

// No session is started here: the lookup works from the sounds on the channels alone. The current
// channel comes first if it plays the wanted type, then the others in ascending order.
TEST(NordSession, TheSecondLayerOfASectionResolvesToTheSecondQualifyingChannel)
{
    SessionEngine rig;
    rig.put(3, pianoLayer());
    rig.put(7, pianoLayer());
    rig.put(5, synthLayer());
    struct Case
    {
        int current, type, index, expected;
    };
    // Pianos sit on 3 and 7. Seen from channel 10, which has no sound, the order is 3, 7 and index
    // 2 finds nothing. Seen from channel 7 the order is 7, 3, so index 1 gives 3. Type 3 matches
    // no section and yields -1.
    for (const auto& k : { Case { 10, kPiano, 0, 3 }, Case { 10, kPiano, 1, 7 }, Case { 10, kPiano, 2, -1 },
                           Case { 7, kPiano, 0, 7 }, Case { 7, kPiano, 1, 3 }, Case { 10, kSynth, 0, 5 },
                           Case { 10, kSynth, 1, -1 }, Case { 10, kOrgan, 0, -1 }, Case { 10, 3, 0, -1 } })
        EXPECT_EQ(rig.engine->stageSession().resolveNordPanelChannel(k.current, k.type, k.index), k.expected)
            << k.current << " " << k.type << " " << k.index;
}

TEST(NordSession, SynthAStandsOnThePadWhenNoChannelPlaysASynth)
{
    SessionEngine rig;
    rig.put(4, pianoLayer()); // a piano does not stand in for a synth
    bool padActive = true;
    PadHostCallbacks pads;
    pads.padAvailable = [] { return true; };
    // Captured by reference, so changing the local flag further down is seen by the session
    // without registering the callbacks again.
    pads.padActive = [&padActive] { return padActive; };
    pads.padLevel = [] { return 93; };
    rig.engine->stageSession().setPadHostCallbacks(pads);

    EXPECT_EQ(rig.engine->stageSession().resolveNordPanelChannel(4, kSynth, 0), -1);
    EXPECT_TRUE(rig.engine->stageSession().isNordSectionOnPad(4, kSynth, 0));
    EXPECT_FALSE(rig.engine->stageSession().isNordSectionOnPad(4, kSynth, 1));
    EXPECT_TRUE(rig.engine->stageSession().isNordSectionActive(4, kSynth, 0));
    EXPECT_EQ(rig.engine->stageSession().getNordSectionLevel(4, kSynth, 0), 93);
    padActive = false;
    EXPECT_FALSE(rig.engine->stageSession().isNordSectionActive(4, kSynth, 0));

    // Once a channel plays a synth, SYNTH A is that channel again.
    rig.put(8, synthLayer());
    // The pad still reports itself available here, so it is the synth channel that takes
    // precedence.
    EXPECT_FALSE(rig.engine->stageSession().isNordSectionOnPad(4, kSynth, 0));
    EXPECT_EQ(rig.engine->stageSession().resolveNordPanelChannel(4, kSynth, 0), 8);
}

// Binds three channels through a hand-written record, because starting a session from one channel
// would bind just that channel. Replacing the sound of any bound channel, here one that is not the
// carrier, must release them all.
TEST(NordSession, AnotherSoundOnABoundChannelEndsTheWholeSession)
{
    SessionEngine rig;
    rig.put(1, pianoLayer());
    rig.put(4, synthLayer());
    rig.put(6, pianoLayer());
    // Narrowed on all three channels so that the reset to 0..127 checked at the end is a visible
    // change.
    rig.engine->getChannelRouting().setKeyRange(1, 30, 90);
    rig.engine->getChannelRouting().setKeyRange(4, 40, 80);
    rig.engine->getChannelRouting().setKeyRange(6, 50, 70);
    NordSessionRecord r;
    r.active = true;
    r.carrierChannel = 1;
    r.carrierGain = 0.5f;
    // The slots and the mask describe the same binding and must agree: channels 1, 6 and 4 appear
    // here, and the mask is 2 + 16 + 64 = 82.
    r.sectionChannel = { -1, -1, 1, 6, 4, -1, -1 };
    r.channelMask = (1u << 1) | (1u << 4) | (1u << 6);
    rig.engine->stageSession().replaceRecord(r);
    ASSERT_TRUE(rig.engine->stageSession().values().isActive());

    // A new synth sound on channel 4 (bound, not the carrier).
    ASSERT_TRUE(rig.engine->getNordSoundLoader().bindNordLayerToChannel(4, synthLayer(), {}, {}, "Novo", {}, {}, true));

    EXPECT_FALSE(rig.record().active);
    EXPECT_FALSE(rig.engine->stageSession().values().isActive());
    EXPECT_FLOAT_EQ(rig.engine->stageSession().values().sessionGain[1].load(), 1.0f);
    // The channel that received the new sound keeps it; the loop below expects the other two to
    // lose theirs, along with their bits in the sound mask.
    EXPECT_TRUE(rig.engine->nordLayers().isNordLayerChannel(4));
    for (int c : { 1, 6 })
    {
        EXPECT_FALSE(rig.engine->nordLayers().isNordLayerChannel(c)) << c;
        EXPECT_EQ(rig.engine->getSoundMask() & (1u << c), 0u) << c;
    }
    // The key ranges are reset on the replaced channel as well as on the emptied ones.
    for (int c : { 1, 4, 6 })
    {
        EXPECT_EQ(rig.engine->getChannelRouting().routing(c).noteLow.load(), 0) << c;
        EXPECT_EQ(rig.engine->getChannelRouting().routing(c).noteHigh.load(), 127) << c;
    }
}

TEST(NordSession, ClearingABoundChannelUnbindsItAndTheLastOneEndsTheSession)
{
    SessionEngine rig;
    rig.put(2, pianoLayer());
    rig.put(5, synthLayer());
    rig.put(8, synthLayer());
    NordSessionRecord r;
    r.active = true;
    r.carrierChannel = 2;
    // Channel 5 serves two slots, so clearing it has to empty both 4 and 6. The carrier, channel
    // 2, is in neither the slots nor the mask.
    r.sectionChannel = { -1, -1, -1, -1, 5, 8, 5 };
    r.channelMask = (1u << 5) | (1u << 8);
    rig.engine->stageSession().replaceRecord(r);

    // Clearing, unlike loading another sound, removes one binding and lets the session go on while
    // the mask still has a bit set: 32 + 256 becomes 256.
    rig.engine->channelLifecycle().clearChannel(5);
    EXPECT_TRUE(rig.record().active);
    EXPECT_EQ(rig.record().channelMask, 1u << 8);
    EXPECT_EQ(rig.record().sectionChannel[4], -1);
    EXPECT_EQ(rig.record().sectionChannel[5], 8);
    EXPECT_EQ(rig.record().sectionChannel[6], -1);
    EXPECT_TRUE(rig.engine->nordLayers().isNordLayerChannel(8));

    // This takes the last bit out of the mask, which ends the session.
    rig.engine->channelLifecycle().clearChannel(8);
    EXPECT_FALSE(rig.record().active);
    EXPECT_FALSE(rig.engine->stageSession().values().isActive());
    // The carrier was never bound: it keeps its sound.
    EXPECT_TRUE(rig.engine->nordLayers().isNordLayerChannel(2));
}

TEST(NordSession, AmpEqRoundTripBetweenUnitsAndChannelParameters)
{
    SessionEngine rig;
    const int c = 3;
    NordLayerFxState fx;
    fx.ampOn = 1;
    fx.eqMidFreq = 50;
    fx.eqBass = 60;
    fx.eqMid = -60;
    fx.eqTreble = 30;
    rig.engine->stageSession().applyNordAmpEqToChannel(c, fx);
    const auto& p = rig.params(c);
    EXPECT_TRUE(tavrel::engine::readBool(p.nAmpEqOn, false));
    // 200 Hz x 40^(50 / 127) = 854.6 Hz (the parameter keeps whole hertz).
    EXPECT_NEAR(tavrel::engine::readFloat(p.nAmpMidHz, 0.0f), 854.6f, 0.5f);
    // Four units make one decibel: 60 / 4 = 15, -60 / 4 = -15 and 30 / 4 = 7.5.
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(p.nAmpBass, 0.0f), 15.0f);
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(p.nAmpMid, 0.0f), -15.0f);
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(p.nAmpTreble, 0.0f), 7.5f);

    // 850 Hz is index round(ln(4.25) / ln(40) x 127) = 50; 15 dB is 60 units.
    setParameterValue(p.nAmpMidHz, 850.0f);
    setParameterValue(p.nAmpTreble, 15.0f);
    // Reads the units back from the channel parameters, not from `fx`: treble comes back as 60
    // although `fx` still says 30, while the untouched bass returns its original 60.
    const auto back = rig.engine->stageSession().snapshotNordLayerState(c);
    EXPECT_EQ(back.ampOn, 1);
    EXPECT_EQ(back.eqMidFreq, 50);
    EXPECT_EQ(back.eqTreble, 60);
    EXPECT_EQ(back.eqBass, 60);

    // Switched off, the block leaves the channel's amp EQ neutral.
    fx.ampOn = 0;
    rig.engine->stageSession().applyNordAmpEqToChannel(c, fx);
    EXPECT_FALSE(tavrel::engine::readBool(p.nAmpEqOn, true));
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(p.nAmpBass, 1.0f), 0.0f);
    // Reads 850, not the 854.6 Hz that `eqMidFreq` 50 would give, so a switched-off block does not
    // write its own frequency.
    EXPECT_NEAR(tavrel::engine::readFloat(p.nAmpMidHz, 0.0f), 850.0f, 0.5f);
}

TEST(NordSession, AnAftertouchOnlyMorphLeavesTheShownOrganLevel)
{
    SessionEngine rig;
    NordSessionRecord r;
    r.active = true;
    r.exclusive = true;
    r.program.organ.layers[0].level = 90;
    // The three amounts are mod wheel, aftertouch and pedal, in that order. The first layer has
    // aftertouch only; the second has wheel and pedal.
    r.program.organ.layers[0].levelMorph = { 0, 50, 0 };
    r.program.organ.layers[1].level = 90;
    r.program.organ.layers[1].levelMorph = { 20, 0, -40 };
    rig.engine->stageSession().replaceRecord(r);
    // The wheel runs from 0 to 1 and the pedal from 0 to 127, so both are fully applied from here
    // on. The first layer still shows 90, since its amounts for these two are zero.
    rig.engine->stageSession().setModWheel(1.0f);
    rig.engine->stageSession().setPedalPosition(127);
    EXPECT_EQ(rig.engine->stageSession().getNordSectionLevel(0, kOrgan, 0), 90);
    // Wheel and pedal amounts move it: 90 + 20 x 1 - 40 x 1.
    EXPECT_EQ(rig.engine->stageSession().getNordSectionLevel(0, kOrgan, 1), 70);
}

TEST(NordSession, TheCarrierPlaysAtItsSessionGainAndTheGroupAtSixTenths)
{
    // The same piano layer heard alone at full volume, then as the carrier of
    // a session started at volume 0.5: 0.5 x 0.6 of it reaches the output.
    std::vector<float> reference;
    {
        // The inner scope destroys this engine and its environment settings before the second rig
        // is built, so the two renders do not overlap.
        SessionEngine rig;
        rig.put(2, pianoLayer(), 1.0f);
        reference = rig.play(3, 12);
    }
    SessionEngine rig;
    rig.put(2, pianoLayer(), 0.5f);
    rig.engine->stageSession().ensureNordSession(2);
    ASSERT_TRUE(rig.engine->stageSession().values().isActive());
    // MIDI channel 3 plays channel 2. A reference sample of 0.5 must come out as 0.5 x 0.3 = 0.15.
    // The volume may count only once: it now lives in the session gain and the channel itself
    // stands at full.
    expectScaled(rig.play(3, 12), reference, 0.5f * 0.6f);

    // Its section switched off, the carrier falls silent.
    rig.engine->stageSession().record().program.piano.layers[0].onPanelA = 0;
    // The switch was edited directly in the record; this call carries it over to the channels that
    // produce the sound.
    rig.engine->stageSession().updateNordSessionChannels();
    const auto off = rig.play(3, 12);
    // Skips the first four captured blocks and measures the remaining eight, so a short fade at
    // the start is not counted.
    EXPECT_LT(tavreltest::rms(off, 4 * kBlock, 12 * kBlock), 1e-6);
}

// Both rigs are set up alike and differ only in the session on channel 2. The key goes to MIDI
// channel 6, so channel 5 alone is struck and must match the reference without the session gain or
// the 0.6.
TEST(NordSession, AChannelOutsideTheSessionIsNotScaled)
{
    std::vector<float> reference;
    {
        SessionEngine rig;
        rig.put(2, pianoLayer(), 1.0f);
        rig.put(5, pianoLayer(), 0.8f);
        reference = rig.play(6, 12);
    }
    SessionEngine rig;
    rig.put(2, pianoLayer(), 1.0f);
    rig.put(5, pianoLayer(), 0.8f);
    rig.engine->stageSession().ensureNordSession(2);
    ASSERT_EQ(rig.record().channelMask, 1u << 2);
    expectScaled(rig.play(6, 12), reference, 1.0f);
}

TEST(NordSession, ApplyingWithNoFreeChannelLeavesTheLayerUnboundAndUpdatesTheOthers)
{
    SessionEngine rig;
    // Occupies channels 0 to 13, which leaves no free one; the assertion before applying confirms
    // that precondition.
    for (int c = 0; c < 14; ++c)
        rig.put(c, c == 3 ? synthLayer() : pianoLayer());
    NordSessionRecord r;
    r.active = true;
    r.carrierChannel = 0;
    // Slot 3, the second piano layer, has no channel although its switch is turned on below, so
    // applying the session has to look for one and fail.
    r.sectionChannel = { -1, -1, 0, -1, 3, -1, -1 };
    r.channelMask = (1u << 0) | (1u << 3);
    auto& p = r.program;
    p.piano.sectionOnPanelA = 1;
    p.piano.layers[0].onPanelA = 1;
    p.piano.layers[1].onPanelA = 1; // on, but no channel is free for it
    p.synth.sectionOnPanelA = 1;
    p.synth.layers[0].onPanelA = 0; // bound, switched off
    rig.engine->stageSession().replaceRecord(r);
    ASSERT_EQ(rig.engine->stageSession().findFreeChannel(0), -1);

    rig.engine->stageSession().applyNordSession();

    EXPECT_EQ(rig.record().sectionChannel[3], -1);
    EXPECT_EQ(rig.record().channelMask, (1u << 0) | (1u << 3));
    // Applying writes the section switches through to the channels: the synth on 3 goes off, the
    // piano on 0 stays on. Failing to place one layer must not stop this.
    EXPECT_FALSE(tavrel::engine::readBool(rig.params(3).on, true));
    EXPECT_TRUE(tavrel::engine::readBool(rig.params(0).on, false));
    EXPECT_FALSE(rig.engine->stageSession().values().sectionEnabled[3].load());
    EXPECT_TRUE(rig.engine->stageSession().values().sectionEnabled[0].load());
    // Whether a section is active follows the program's switch, so this layer counts as on even
    // with no channel to play it.
    EXPECT_TRUE(rig.engine->stageSession().isNordSectionActive(0, kPiano, 1));
}

TEST(NordSession, FreeChannelsAreSearchedFromTheStartChannelAround)
{
    SessionEngine rig;
    for (int c : { 0, 1, 2, 9, 10, 11, 12, 13 })
        rig.put(c, pianoLayer());
    // Channels 3 to 8 are free. From 9 the search passes 9 to 13, wraps to 0, 1 and 2, and stops
    // at 3. From 4 it returns the start itself. Starts outside the range, -5 and 40, are accepted
    // and also end at 3.
    EXPECT_EQ(rig.engine->stageSession().findFreeChannel(9), 3);
    EXPECT_EQ(rig.engine->stageSession().findFreeChannel(4), 4);
    EXPECT_EQ(rig.engine->stageSession().findFreeChannel(-5), 3);
    EXPECT_EQ(rig.engine->stageSession().findFreeChannel(40), 3);
}

TEST(NordSession, SectionRoutingSetsOctaveTransposeAndKeyRange)
{
    SessionEngine rig;
    rig.put(2, pianoLayer());
    rig.engine->getChannelRouting().setKeyRange(2, 30, 90);
    NordSessionRecord r;
    r.active = true;
    r.carrierChannel = 2;
    r.sectionChannel = { -1, -1, 2, -1, -1, -1, -1 };
    r.channelMask = 1u << 2;
    // Three octaves up and four semitones down make 36 - 4 = 32 semitones in all, which has to
    // survive the split between channel and layer checked below.
    r.program.piano.layers[0].octaveShift = 3;
    r.program.transposeOn = 1;
    r.program.transpose = -4;
    rig.engine->stageSession().replaceRecord(r);

    rig.engine->stageSession().applyNordSectionRouting();

    // The channel takes two octaves, the layer the third.
    EXPECT_EQ(tavrel::engine::readInt(rig.params(2).oct, 0), 2);
    EXPECT_EQ(tavrel::engine::readInt(rig.params(2).transp, 0), -4);
    // Reads the live layer's own setting, which must hold just the remainder: 3 - 2 = 1. Leaving 3
    // here would count the channel's two octaves twice.
    EXPECT_EQ(rig.engine->nordLayers().layer(2)->getSettings().octaveShift, 1);
    // No split: the whole keyboard again.
    EXPECT_EQ(rig.engine->getChannelRouting().routing(2).noteLow.load(), 0);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(2).noteHigh.load(), 127);
}

// Each case gets a fresh rig with a session on channel 2 and an uninvolved synth on channel 7,
// then replaces or clears the carrier's sound by a different route. The outcome must be the same
// for both.
TEST(NordSession, OtherLoadersAndClearingTheCarrierEndTheSession)
{
    struct Case
    {
        const char* what;
        std::function<void(TimbresProcessor&)> replace;
    };
    const Case cases[] = {
        { "organ", [](TimbresProcessor& e) { EXPECT_TRUE(e.loadOrganIntoChannel(2, 0, nullptr, true)); } },
        { "clear", [](TimbresProcessor& e) { e.channelLifecycle().clearChannel(2); } },
    };
    for (const auto& k : cases)
    {
        SessionEngine rig;
        rig.put(2, pianoLayer(), 0.6f);
        rig.put(7, synthLayer());
        rig.engine->stageSession().ensureNordSession(2);
        ASSERT_TRUE(rig.engine->stageSession().isNordSessionChannel(2)) << k.what;
        EXPECT_FALSE(rig.engine->stageSession().isNordSessionChannel(7)) << k.what;
        k.replace(*rig.engine);
        EXPECT_FALSE(rig.record().active) << k.what;
        EXPECT_FALSE(rig.engine->stageSession().values().isActive()) << k.what;
        EXPECT_FALSE(rig.engine->stageSession().isNordSessionChannel(2)) << k.what;
        // A channel the session never bound keeps its sound.
        EXPECT_TRUE(rig.engine->nordLayers().isNordLayerChannel(7)) << k.what;
    }
}

TEST(NordSession, TheEffectMirrorFollowsTheChannelAndGoesWithItsSound)
{
    SessionEngine rig;
    rig.put(4, pianoLayer());
    rig.engine->stageSession().ensureNordSession(4);
    NordLayerFxState fx;
    fx.reverbOn = 1;
    fx.reverbAmount = 77;
    // Stores the effect state together with its tempo. It has to reach three places: the session's
    // own copy, the layer snapshot and the effects chain of the channel strip.
    rig.engine->stageSession().setChannelFxState(4, fx, 96);
    auto& session = rig.engine->stageSession();
    EXPECT_TRUE(session.hasChannelFxState(4));
    EXPECT_EQ(session.channelFxTempo(4), 96);
    EXPECT_EQ(rig.engine->stageSession().snapshotNordLayerState(4).reverbAmount, 77);
    EXPECT_TRUE(rig.engine->getChannelStripBank().effectsChain(4).hasFxState());

    // A new sound on the carrier ends the session; its effects do not carry over.
    ASSERT_TRUE(rig.engine->getNordSoundLoader().bindNordLayerToChannel(4, synthLayer(), {}, {}, "Novo", {}, {}, true));
    EXPECT_FALSE(rig.record().active);
    EXPECT_FALSE(session.hasChannelFxState(4));
    EXPECT_FALSE(session.isChannelFxStale(4));
    EXPECT_FALSE(rig.engine->getChannelStripBank().effectsChain(4).hasFxState());
    // Without a stored state the snapshot reads the strip's own sends.
    setParameterValue(rig.params(4).rvb, 0.5f);
    // A send above zero reads as reverb on, and the amount is scaled to 127: 0.5 x 127 = 63.5,
    // rounded to 64. The stored 77 must not show up again.
    const auto derived = rig.engine->stageSession().snapshotNordLayerState(4);
    EXPECT_EQ(derived.reverbOn, 1);
    EXPECT_EQ(derived.reverbAmount, 64);
}

TEST(NordSession, SessionBlocksAllocateNothing)
{
    SessionEngine rig;
    rig.put(0, pianoLayer(), 0.5f);
    rig.put(5, pianoLayer());
    rig.engine->stageSession().ensureNordSession(0);
    ASSERT_TRUE(rig.engine->stageSession().values().isActive());
    // All MIDI buffers are filled before the probe exists, so their own allocations are not
    // counted. Each block strikes one key on the carrier (MIDI channel 1) and one on a channel
    // outside the session (MIDI channel 6), covering both paths.
    std::vector<juce::MidiBuffer> blocks;
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer m;
        m.ensureSize(256);
        m.addEvent(juce::MidiMessage::noteOn(1, 50 + b, (juce::uint8) 90), 3);
        m.addEvent(juce::MidiMessage::noteOn(6, 60 + b, (juce::uint8) 90), 9);
        blocks.push_back(m);
    }
    rig.play(1, 4); // warm up: the side bus and every strip have run once
    tavreltest::AllocationProbe probe;
    // Iterates by reference, as copying a buffer here could allocate inside the measured stretch.
    // Keep everything else out of this loop for the same reason.
    for (auto& m : blocks)
    {
        rig.buffer.clear();
        rig.engine->processBlock(rig.buffer, m);
    }
    EXPECT_EQ(probe.count(), 0);
}

TEST(NordSession, OrganMorphWordPacksLevelAndSignedAmounts)
{
    SessionEngine rig;
    rig.engine->stageSession().setChannelOrganMorphWord(5, 100, -20, 0, 300);
    // From the low byte up: level 100; -20 as a signed byte, 256 - 20 = 236 = 0xEC; 0, which adds
    // nothing; 300 limited to 127. Bit 32 marks that a morph is present.
    const std::uint64_t expected =
        100u | (std::uint64_t) 0xECu << 8 | (std::uint64_t) 127u << 24 | (std::uint64_t) 1 << 32;
    EXPECT_EQ(rig.engine->stageSession().getChannelOrganMorphWord(5), expected);
    // The word must also reach the organ of that channel, not just the session's own copy.
    EXPECT_EQ(rig.engine->stageOrgans().channel(5).morphWord(), expected);
    // No amount: no morph at all, whatever the level.
    rig.engine->stageSession().setChannelOrganMorphWord(5, 100, 0, 0, 0);
    EXPECT_EQ(rig.engine->stageSession().getChannelOrganMorphWord(5), 0u);
    // Channels end at 13, so this write is ignored and the read gives 0 in spite of the nonzero
    // amounts.
    rig.engine->stageSession().setChannelOrganMorphWord(14, 100, 5, 5, 5);
    EXPECT_EQ(rig.engine->stageSession().getChannelOrganMorphWord(14), 0u);
}
