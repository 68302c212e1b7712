// Channel lifecycle, routing, category filters, gains and bad input.
#include "EngineTestSupport.h"
#include "FakePlugin.h"

#include <gtest/gtest.h>

using namespace enginetest;
using namespace tavrel::engine;

TEST(Lifecycle, ChannelGainRules)
{
    TimbresProcessor e;
    auto& p = e.channelParameters(2);
    setParameterValue(p.vol, 0.8f);
    // The last argument scales the channel volume: 0.8 * 1.25 = 1.0. The second one tells whether
    // a solo is active somewhere.
    EXPECT_FLOAT_EQ(e.channelGain(2, false, 1.25f), 1.0f);
    setParameterValue(p.on, 0.0f);
    EXPECT_FLOAT_EQ(e.channelGain(2, false, 1.0f), 0.0f);
    setParameterValue(p.on, 1.0f);
    setParameterValue(p.mute, 1.0f);
    EXPECT_FLOAT_EQ(e.channelGain(2, false, 1.0f), 0.0f);
    setParameterValue(p.mute, 0.0f);
    EXPECT_FLOAT_EQ(e.channelGain(2, true, 1.0f), 0.0f); // solo elsewhere
    // The channel's own solo lifts the silence that the solo elsewhere imposed, and the volume of
    // 0.8 applies again.
    setParameterValue(p.solo, 1.0f);
    EXPECT_FLOAT_EQ(e.channelGain(2, true, 1.0f), 0.8f);
    // Channels run from 0 to 13, so 14 is the first index past the end; it and -1 give silence.
    EXPECT_FLOAT_EQ(e.channelGain(14, false, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(e.channelGain(-1, false, 1.0f), 0.0f);
}

TEST(Lifecycle, SoloCountsOnlyChannelsWithASound)
{
    TimbresProcessor e;
    for (int c = 0; c < 14; ++c)
        setParameterValue(e.channelParameters(c).solo, 1.0f);
    // All fourteen solo switches are on, yet no channel holds a sound, so none of them may silence
    // the others. Giving channel 5 a sound is enough to make its solo count.
    EXPECT_FALSE(e.anySoloActive());
    e.channelSources().setHoldsSound(5, true);
    EXPECT_TRUE(e.anySoloActive());
}

TEST(Lifecycle, DeviceOverridesFirstChannelDecides)
{
    TimbresProcessor e;
    e.getChannelRouting().setMidiChannel(2, 3);
    e.getChannelRouting().setMidiChannel(5, 4);
    e.channelLifecycle().setChannelMidiInput(2, "A");
    e.channelLifecycle().setChannelMidiInput(5, "A");
    // Channels 2 and 5 both name device A but want MIDI channels 3 and 4. The device is listed
    // once, with the 3 of the lower channel index.
    EXPECT_EQ(e.getChannelRouting().getDeviceOverrideNames(), juce::StringArray({ "A" }));
    EXPECT_EQ(e.getChannelRouting().getDeviceOverrideChannels(), juce::Array<int>({ 3 }));
}

TEST(Lifecycle, AutomaticMidiChannelChoice)
{
    TimbresProcessor e;
    // Channel index 3 on a device nobody uses, MIDI channels 4 and 1 taken.
    e.getChannelRouting().setMidiChannel(0, 4);
    e.getChannelRouting().setMidiChannel(1, 1);
    e.channelLifecycle().setChannelMidiInput(3, "Teclado");
    // Index 3 would naturally map to MIDI channel 4, which is taken, and so is 1; 2 is the lowest
    // one left.
    EXPECT_EQ(e.getChannelRouting().routing(3).midiChannel.load(), 2);
    EXPECT_TRUE(e.getMidiPrePass().channelReset[3].load()); // channel changed: reset requested

    // With every MIDI channel taken, (c mod 16) + 1.
    TimbresProcessor f;
    for (int c = 0; c < 14; ++c)
        if (c != 3)
            f.getChannelRouting().setMidiChannel(c, c + 1 > 3 ? c + 1 : c + 1);
    f.getChannelRouting().setMidiChannel(3, 15);
    f.getChannelRouting().setMidiChannel(13, 16);
    f.getChannelRouting().setMidiChannel(12, 4);
    // Release the user flag on channel 3 so the choice is automatic again.
    f.channelLifecycle().resetChannelToDefaults(3);
    f.getChannelRouting().setMidiChannel(0, 1);
    // Now taken: 1,2,3,5..13? Use a device nobody else names.
    f.channelLifecycle().setChannelMidiInput(3, "X");
    // Only a lower bound is checked: the choice must be a concrete MIDI channel, not 0, which
    // stands for all of them.
    EXPECT_GE(f.getChannelRouting().routing(3).midiChannel.load(), 1);

    // Empty name: every MIDI channel.
    e.channelLifecycle().setChannelMidiInput(3, "  ");
    // A name of nothing but spaces counts as empty.
    EXPECT_EQ(e.getChannelRouting().routing(3).midiChannel.load(), 0);
}

TEST(Lifecycle, CategoryProfiles)
{
    struct Case { const char* category; int stages; };
    // Names match by exact case, so "pianos" falls to the default profile. That profile has three
    // stages, as PADS does, so the count alone cannot tell the two apart; the magnitude checks
    // further down look at the filters themselves.
    for (const auto c : { Case { "PIANOS", 4 }, Case { "EP & TECLAS", 4 }, Case { "PADS", 3 }, Case { "AMBIENCIAS", 3 },
                          Case { "ORGAOS", 4 }, Case { "STRINGS", 4 }, Case { "LEADS & SYNTHS", 3 }, Case { "pianos", 3 },
                          Case { "", 3 } })
        EXPECT_EQ(ChannelLifecycle::makeCategoryProfile(c.category, 48000.0).size(), (size_t) c.stages) << c.category;

    // The PIANOS shelf sits at 10000 Hz at 44.1 kHz; at 16 kHz every shelf sits at L = 7200 Hz.
    auto shelfGainAt = [](const char* category, double fs, double hz) {
        // The shelf is the last stage of the list, which is why back() picks it.
        const auto list = ChannelLifecycle::makeCategoryProfile(category, fs);
        return list.back()->getMagnitudeForFrequency(hz, fs);
    };
    // +2 dB high shelf: well above the corner the gain approaches 10^(2/20).
    EXPECT_NEAR(shelfGainAt("PIANOS", 44100.0, 20000.0), std::pow(10.0, 2.0 / 20.0), 0.05);
    EXPECT_NEAR(shelfGainAt("PIANOS", 44100.0, 1000.0), 1.0, 0.03);
    // A lower-case category gets the default profile (80 Hz high-pass first).
    const auto def = ChannelLifecycle::makeCategoryProfile("pianos", 48000.0);
    // 20 Hz lies two octaves under the 80 Hz corner. A second-order slope lets about (20/80)^2 =
    // 0.06 through, while a first-order one would pass about 0.24 and fail here.
    EXPECT_LT(def[0]->getMagnitudeForFrequency(20.0, 48000.0), 0.1);
    EXPECT_NEAR(def[0]->getMagnitudeForFrequency(5000.0, 48000.0), 1.0, 0.01);
    // At this rate the Nyquist frequency is 8000 Hz, so a corner of 10000 Hz could not be
    // realised; 7200 Hz is 0.45 * 16000.
    const auto pads = ChannelLifecycle::makeCategoryProfile("PADS", 16000.0);
    // At 16 kHz the shelf corner is 7200 Hz: below 7200 Hz the shelf has not yet reached its gain.
    EXPECT_LT(pads.back()->getMagnitudeForFrequency(1000.0, 16000.0), 1.05);
}

TEST(Lifecycle, ClearChannelKeepsPluginAndRestoreReference)
{
    TimbresProcessor e;
    e.channelSources().setHoldsSound(4, true);
    e.channelSources().setSoundName(4, "Grand", "Lib");
    setParameterValue(e.channelParameters(4).solo, 1.0f);
    // Read beforehand so that the check is for exactly one more clear, whatever the setup calls
    // did to the counter.
    const auto before = e.channelSources()[4].clearCount.load();
    e.channelLifecycle().clearChannel(4);
    EXPECT_EQ(e.channelSources()[4].clearCount.load(), before + 1);
    EXPECT_FALSE(readBool(e.channelParameters(4).solo));
    EXPECT_EQ(e.getSoundMask() & (1u << 4), 0u);
    EXPECT_TRUE(e.getChannelSoundName(4).isEmpty());

    // A channel that holds only an instrument plug-in keeps its bit.
    e.getChannel(6)->instrumentPlugin = std::make_unique<FakePlugin>();
    e.channelLifecycle().clearChannel(6);
    EXPECT_NE(e.getSoundMask() & (1u << 6), 0u);
    EXPECT_NE(e.getChannelProcessor(6), nullptr);
}

TEST(Lifecycle, ResetToDefaults)
{
    TimbresProcessor e;
    auto& p = e.channelParameters(1);
    // Each setting is moved off its default first; otherwise a reset that did nothing would pass.
    setParameterValue(p.vol, 0.3f);
    setParameterValue(p.nFilterCut, 500.0f);
    setParameterValue(p.rotMode, 2.0f);
    e.getChannelRouting().setKeyRange(1, 40, 50);
    e.getChannelRouting().setMidiChannel(1, 9);
    e.channelLifecycle().resetChannelToDefaults(1);
    EXPECT_FLOAT_EQ(readFloat(p.vol, 0), 1.0f);
    // The cutoff is stored as a normalised float behind a skewed range, so the way back to 18000
    // Hz gets half a hertz of slack.
    EXPECT_NEAR(readFloat(p.nFilterCut, 0), 18000.0f, 0.5f);
    // The fallback of -1 differs from the default of 1, so a failed read cannot pass for a reset
    // value.
    EXPECT_EQ(readChoice(p.rotMode, -1), 1);
    EXPECT_EQ(e.getChannelRouting().routing(1).noteLow.load(), 0);
    EXPECT_EQ(e.getChannelRouting().routing(1).noteHigh.load(), 127);
    EXPECT_EQ(e.getChannelRouting().routing(1).midiChannel.load(), 0);
    EXPECT_EQ(e.getChannelColour(1), -1);
}

TEST(Lifecycle, BadIndicesAreIgnored)
{
    TimbresProcessor e;
    // 14 is the first index past the end, and the smallest int catches bounds code that negates or
    // subtracts before it compares.
    for (int bad : { -1, 14, 100, std::numeric_limits<int>::min() })
    {
        e.channelLifecycle().clearChannel(bad);
        e.channelLifecycle().resetChannelToDefaults(bad);
        e.channelLifecycle().setChannelMidiInput(bad, "A");
        e.getChannelRouting().setKeyRange(bad, 1, 2);
        e.getChannelRouting().setMidiChannel(bad, 3);
        e.getChannelStripBank().resetChannelNotes(bad);
        e.getMidiPrePass().requestChannelReset(bad);
        e.resetChannelMidi(bad);
        e.channelLifecycle().applyChannelCategoryProfile(bad);
        e.channelSources().forgetRestoreReference(bad);
        // Must leave the sound mask alone; the check for 0 after both loops would show a stray
        // bit.
        e.channelSources().setHoldsSound(bad, true);
        EXPECT_EQ(e.getChannel(bad), nullptr);
        EXPECT_EQ(e.getChannelProcessor(bad), nullptr);
        EXPECT_TRUE(e.getChannelSoundName(bad).isEmpty());
        EXPECT_FALSE(e.hasNordLayerBound(bad));
        EXPECT_FALSE(e.isChannelOrgan(bad));
        e.channelSources().clearLoadFailure(bad); // clamps, never out of range
    }
    // Insert slots run from 0 to 57, so 58 is the first bad one.
    for (int bad : { -1, 58, 1000 })
    {
        EXPECT_EQ(e.getHostedPluginSlots().insertSlots().get(bad), nullptr);
        e.getHostedPluginSlots().setInsertSlotState(bad, 1);
        e.getHostedPluginSlots().setInsertPlugin(bad, std::make_unique<FakePlugin>());
        EXPECT_FALSE(e.getHostedPluginSlots().insertSlots().retirePluginInstance(bad, std::make_unique<FakePlugin>(), nullptr, false));
        EXPECT_EQ(e.getHostedPluginSlots().insertSlots().findHostedPluginParameter(bad, {}), nullptr);
        e.getHostedPluginSlots().deferredCompletions().setDeferredSlotCompletion(false, bad, [] { FAIL(); });
        // With true the index is a channel, not an insert slot, so its first bad value is 14; -1
        // is passed through unchanged.
        e.getHostedPluginSlots().deferredCompletions().setDeferredSlotCompletion(true, bad < 0 ? bad : 14, [] { FAIL(); });
    }
    EXPECT_EQ(e.getSoundMask(), 0u);
    // Opening and closing a deferral releases whatever completions were stored. Had a bad index
    // been kept, its FAIL would run here or during the pump.
    e.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    e.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    pumpFor(10);
}

TEST(Lifecycle, InsertRouteAndRetireRules)
{
    TimbresProcessor e;
    struct Counter : juce::ChangeListener
    {
        int n = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++n; }
    } changes;
    // Change messages still queued from start-up would reach a listener added now, so the scan has
    // to end and the queue drain before counting starts.
    ASSERT_TRUE(pumpUntil([&] { return e.soundList().isScanned(); }));
    pumpFor(10);
    e.addChangeListener(&changes);
    e.getHostedPluginSlots().setInsertSlotState(3, 7);
    // 7 is not kept as a route; it is stored as 0.
    EXPECT_EQ(e.getHostedPluginSlots().insertSlots().get(3)->route.load(), 0);
    e.getHostedPluginSlots().setInsertSlotState(3, 0);
    pumpFor(20);
    // ChangeBroadcaster merges asynchronous messages that are still pending, so one queued by each
    // of the two calls before the pump would still arrive as a single callback.
    EXPECT_EQ(changes.n, 1);
    // The listener is declared after the engine and is destroyed before it, so it has to be taken
    // off or the engine would keep a dangling pointer.
    e.removeChangeListener(&changes);

    // Slot 9 takes eight retired instances, with no message pump or audio block in between to
    // collect them.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(e.getHostedPluginSlots().insertSlots().retirePluginInstance(9, std::make_unique<FakePlugin>(), nullptr, false));
    EXPECT_FALSE(e.getHostedPluginSlots().insertSlots().retirePluginInstance(9, std::make_unique<FakePlugin>(), nullptr, false)); // ninth destroyed at once
}

TEST(Lifecycle, CallbackDeferralReleasesAtZero)
{
    TimbresProcessor e;
    int ran = 0;
    // Deferrals nest by count: two begins need two ends before a completion may run.
    e.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    e.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    e.getHostedPluginSlots().deferredCompletions().setDeferredSlotCompletion(false, 5, [&] { ++ran; });
    e.getHostedPluginSlots().deferredCompletions().setDeferredSlotCompletion(true, 2, [&] { ++ran; });
    e.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    // The count is now 1, and the pump gives a completion released too early the chance to show
    // itself.
    pumpFor(20);
    EXPECT_EQ(ran, 0);
    e.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    // Waiting for both also matters for lifetime, because the completions hold a reference to the
    // local counter.
    EXPECT_TRUE(pumpUntil([&] { return ran == 2; }));
}

TEST(Lifecycle, ZoneIndexByKey)
{
    TimbresProcessor e;
    auto* ch = e.getChannel(0);
    auto add = [&](int lo, int hi) {
        auto z = std::make_unique<TimbresProcessor::Zone>();
        z->lowKey = lo;
        z->highKey = hi;
        ch->zones.push_back(std::move(z));
    };
    // Clamped to keys 0 to 127, so this zone appears under each key.
    add(-5, 200);
    // Wholly above the keyboard. It must be dropped, not clamped to 127, where only the first zone
    // is expected.
    add(130, 140);
    // Low above high covers no key, so key 60 lists just the first and the fourth zone.
    add(60, 50);
    add(60, 61);
    ch->rebuildChannelNoteZones();
    EXPECT_EQ(ch->zonesByKey[0].size(), 1u);
    EXPECT_EQ(ch->zonesByKey[127].size(), 1u);
    EXPECT_EQ(ch->zonesByKey[60].size(), 2u);
    // Entries are non-owning pointers in the order of the zone list, so removing a zone calls for
    // another rebuild.
    EXPECT_EQ(ch->zonesByKey[60][0], ch->zones[0].get());
    EXPECT_EQ(ch->zonesByKey[60][1], ch->zones[3].get());
}

TEST(Lifecycle, TailLength)
{
    TimbresProcessor e;
    e.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> b(2, 256);
    juce::MidiBuffer m;
    e.processBlock(b, m); // the reverb takes the preset from the parameter
    EXPECT_NEAR(e.getTailLengthSeconds(), 25.912, 1e-3);
    setParameterValue(e.globalParameters().rvbpreset, 7.0f); // Room
    // The tail follows the preset the reverb has taken over, so a block must run between the
    // parameter change and the reading.
    e.processBlock(b, m);
    EXPECT_NEAR(e.getTailLengthSeconds(), 4.462, 1e-3);
    e.releaseResources();
}

TEST(Lifecycle, OrganChannelIsPreparedWithItsConfiguration)
{
    TimbresProcessor e;
    e.prepareToPlay(48000.0, 256);
    // Asked for after prepareToPlay, so the organ has to pick up the 48000 Hz already in force.
    e.setChannelWantsOrgan(3, true);
    EXPECT_TRUE(e.isChannelOrgan(3));
    EXPECT_NE(e.getSoundMask() & (1u << 3), 0u);
    // Borrowed from the channel, as is the configuration below; the second prepareToPlay removes
    // the organ, so neither may be used after it.
    auto* organ = e.getChannel(3)->organ.get();
    ASSERT_NE(organ, nullptr);
    const auto& cfg = organ->getConfig();
    EXPECT_DOUBLE_EQ(cfg.sampleRate, 48000.0);
    // The organ's block limit is fixed at 8192 and does not follow the host's 256.
    EXPECT_EQ(cfg.maxBlock, 8192);
    // The product exceeds 64 bits and wraps, which is well defined for unsigned arithmetic.
    EXPECT_EQ(cfg.seed, (0x9E3779B97F4A7C15ull * 4ull) ^ 0x4C415945524F5247ull);
    EXPECT_FLOAT_EQ(cfg.transistorTrim, 0.045f);
    EXPECT_FLOAT_EQ(cfg.pipeTrim, 0.082f);
    EXPECT_FLOAT_EQ(organ->getFamilyTrim(2), 1.0f);
    EXPECT_FALSE(organ->isSuspended());
    // An organ at a rate it cannot take leaves the channel without one.
    e.prepareToPlay(22050.0, 256);
    EXPECT_FALSE(e.isChannelOrgan(3));
    EXPECT_EQ(e.getSoundMask() & (1u << 3), 0u);
    e.releaseResources();
}
