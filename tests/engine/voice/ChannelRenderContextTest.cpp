// The render loop runs on its context alone: channel records, a strip bank, the
// routing and a voice pool, with no engine. A 441 Hz sine zone struck at its root
// key sounds at 441 Hz (zero crossings); a key outside the channel's key range, or
// a note on another MIDI channel than the channel's filter, stays silent. A
// setting changed between two blocks is heard from the next one.
#include "engine/ChannelRouting.h"
#include "engine/EngineParameters.h"
#include "engine/VoiceAllocator.h"
#include "engine/voice/ChannelStripBank.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "support/SignalMeasures.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kChannels = tavrel::engine::kNumChannels;

// What the engine would own, built by hand: each channel's parameters and sample
// set, the strip bank, the routing and the voices, linked into one context.
struct ContextRig
{
    struct Source
    {
        tavrel::voice::ZoneList zones;
        std::array<std::vector<tavrel::voice::Zone*>, 128> byKey;
        std::array<float, 128> velocity {};
        std::atomic<float> gain { 1.0f };
        std::atomic<bool> organ { false };
        std::unique_ptr<juce::AudioPluginInstance> instrument;
        std::atomic<int> preset { 0 };
    };

    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> owned;
    std::array<tavrel::engine::ChannelParameters, kChannels> params;
    tavrel::engine::GlobalParameters globals;
    std::array<Source, kChannels> sources;
    ChannelStripBank strips;
    ChannelRouting routing;
    std::unique_ptr<VoiceAllocator> voices = std::make_unique<VoiceAllocator>();
    std::atomic<bool> resync { false };
    std::array<float, kChannels> gains {};
    ChannelRenderContext ctx;
    SampleChannelRenderer renderer;

    ContextRig()
    {
        tavrel::engine::createParameters([this](std::unique_ptr<juce::AudioProcessorParameter> p) { owned.push_back(std::move(p)); },
                                         params, globals, {});
        gains.fill(1.0f);
        for (int c = 0; c < kChannels; ++c)
        {
            auto& s = sources[(size_t) c];
            auto& links = ctx.channels[(size_t) c];
            links.params = &params[(size_t) c];
            links.zones = &s.zones;
            links.zonesByKey = &s.byKey;
            links.velocityTable = &s.velocity;
            links.sourceGain = &s.gain;
            links.organSource = &s.organ;
            links.instrument = &s.instrument;
            links.soundFontPreset = &s.preset;
            strips.prepareChannel(c, kRate, kBlock, params[(size_t) c]);
        }
        ctx.globals = &globals;
        ctx.strips = &strips;
        ctx.routing = &routing;
        ctx.voices = voices.get();
        ctx.midiResync = &resync;
        ctx.sampleRate = kRate;
        ctx.channelGains = &gains;
    }

    void giveSine(int channel)
    {
        auto& s = sources[(size_t) channel];
        s.zones.push_back(enginetest::makeSineZone(441.0, 44100.0, 69));
        s.velocity.fill(1.0f);
        for (auto& list : s.byKey)
            list.push_back(s.zones.back().get());
    }

    // Plays `message` at the start of block `at` and renders `blocks` blocks;
    // the output's left side (and the reverb send's, when asked). `between`
    // runs after block at - 1, as a host or the window would between blocks.
    std::vector<float> play(const juce::MidiMessage& message, int blocks, int at = 0,
                            const std::function<void()>& between = {}, std::vector<float>* sendLeft = nullptr)
    {
        renderer.prepare(ctx, kBlock);
        juce::AudioBuffer<float> out(2, kBlock), send(2, kBlock);
        juce::MidiBuffer midi, none;
        midi.addEvent(message, 0);
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == at && b > 0 && between)
                between();
            out.clear();
            send.clear();
            ctx.midi = b == at ? &midi : &none;
            ctx.reverbSend = &send;
            ctx.numSamples = kBlock;
            renderer.renderChannels(out, ctx);
            left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + kBlock);
            if (sendLeft != nullptr)
                sendLeft->insert(sendLeft->end(), send.getReadPointer(0), send.getReadPointer(0) + kBlock);
        }
        return left;
    }
};

struct RoutingCase
{
    const char* name;
    int noteLow, noteHigh, midiChannelFilter, noteChannel;
    bool sounds;
};

class ChannelRenderContextRouting : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(ChannelRenderContextRouting, SampleSetPlaysThroughTheContextAlone)
{
    const auto& c = GetParam();
    constexpr int kChannel = 2;
    ContextRig rig;
    rig.giveSine(kChannel);
    rig.routing.setKeyRange(kChannel, c.noteLow, c.noteHigh);
    rig.routing.setMidiChannel(kChannel, c.midiChannelFilter);

    const auto left = rig.play(juce::MidiMessage::noteOn(c.noteChannel, 69, (juce::uint8) 100), 40);
    const std::size_t from = left.size() / 2; // past the attack and the gain slew
    const double level = tavreltest::rms(left, from);
    if (c.sounds)
    {
        EXPECT_GT(level, 0.01);
        EXPECT_NEAR(tavreltest::zeroCrossingHz(left, kRate, from), 441.0, 4.0);
        EXPECT_TRUE(rig.strips.renderState(kChannel).renderedThisBlock.load());
    }
    else
    {
        EXPECT_LT(level, 1.0e-6);
        EXPECT_FALSE(rig.strips.renderState(kChannel).renderedThisBlock.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelRenderContextRouting,
                         ::testing::Values(RoutingCase { "RootKeyInRange", 0, 127, 0, 1, true },
                                           RoutingCase { "KeyBelowRange", 70, 127, 0, 1, false },
                                           RoutingCase { "OtherMidiChannel", 0, 127, 2, 1, false },
                                           RoutingCase { "MatchingMidiChannel", 60, 72, 5, 5, true }),
                         [](const ::testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.name); });

// A setting changed between two blocks plays from the next block on, whether a
// host set it (no notification) or the window did (notifying the host), for
// each kind of parameter and for both what the voices and what the strip read.
struct SettingCase
{
    const char* name;
    bool notifying;
    // The parameter and the value it takes (in its own units).
    std::function<juce::RangedAudioParameter*(tavrel::engine::ChannelParameters&)> parameter;
    float value;
    // Before the first block (set up as the engine would have it).
    std::function<void(tavrel::engine::ChannelParameters&)> before;
    enum class Heard { pitchHz, silent, sendSounds, quieterThanHalf } heard;
    double hz = 0.0;
};

void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelRenderContextSettings : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(ChannelRenderContextSettings, ASettingChangedBetweenBlocksPlaysInTheNextBlock)
{
    const auto& c = GetParam();
    constexpr int kChannel = 4;
    constexpr int kBlocks = 40;
    constexpr int kAt = 2; // two blocks read the settings as they were
    auto played = [&](bool change, std::vector<float>* send) {
        ContextRig rig;
        rig.giveSine(kChannel);
        auto& p = rig.params[(size_t) kChannel];
        if (c.before)
            c.before(p);
        auto between = [&] {
            if (!change)
                return;
            auto* target = c.parameter(p);
            const float normalised = target->convertTo0to1(c.value);
            if (c.notifying)
                target->setValueNotifyingHost(normalised);
            else
                target->setValue(normalised);
        };
        return rig.play(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), kBlocks, kAt, between, send);
    };
    std::vector<float> send, unchangedSend;
    const auto left = played(true, &send);
    const auto unchanged = played(false, &unchangedSend);
    const std::size_t from = (std::size_t) (kAt + 20) * kBlock; // past the attack and the gain slew
    const double level = tavreltest::rms(left, from), unchangedLevel = tavreltest::rms(unchanged, from);
    ASSERT_GT(unchangedLevel, 0.01) << "the sine sounds with the settings unchanged";
    switch (c.heard)
    {
        case SettingCase::Heard::pitchHz:
            EXPECT_NEAR(tavreltest::zeroCrossingHz(left, kRate, from), c.hz, 6.0);
            break;
        case SettingCase::Heard::silent:
            EXPECT_LT(level, 1.0e-6);
            break;
        case SettingCase::Heard::sendSounds:
            EXPECT_LT(tavreltest::rms(unchangedSend, from), 1.0e-6);
            EXPECT_GT(tavreltest::rms(send, from), 0.01);
            break;
        case SettingCase::Heard::quieterThanHalf:
            EXPECT_LT(level, 0.5 * unchangedLevel);
            break;
    }
}

using Params = tavrel::engine::ChannelParameters;
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChannelRenderContextSettings,
    ::testing::Values(
        // A whole number the voices read: an octave up sounds at twice 441 Hz.
        SettingCase { "TransposeByHost", false, [](Params& p) { return p.transp; }, 12.0f, {},
                      SettingCase::Heard::pitchHz, 882.0 },
        SettingCase { "OctaveFromTheWindow", true, [](Params& p) { return p.oct; }, -1.0f, {},
                      SettingCase::Heard::pitchHz, 220.5 },
        // A switch the voices read.
        SettingCase { "SwitchedOffByHost", false, [](Params& p) { return p.on; }, 0.0f, {},
                      SettingCase::Heard::silent },
        // A level the strip reads: the reverb send.
        SettingCase { "SendByHost", false, [](Params& p) { return p.rvb; }, 1.0f, {},
                      SettingCase::Heard::sendSounds },
        SettingCase { "SendFromTheWindow", true, [](Params& p) { return p.rvb; }, 1.0f, {},
                      SettingCase::Heard::sendSounds },
        // A choice the voices read: the filter at 2 kHz turned from a low-pass
        // into a high-pass takes the 441 Hz sine down.
        SettingCase { "FilterTypeByHost", false, [](Params& p) { return p.nFilterType; }, 5.0f,
                      [](Params& p) {
                          p.nFilterOn->setValueNotifyingHost(1.0f);
                          p.nFilterCut->setValueNotifyingHost(p.nFilterCut->convertTo0to1(2000.0f));
                      },
                      SettingCase::Heard::quieterThanHalf },
        // A level the voices read: the filter's cutoff.
        SettingCase { "CutoffByHost", false, [](Params& p) { return p.nFilterCut; }, 60.0f,
                      [](Params& p) { p.nFilterOn->setValueNotifyingHost(1.0f); },
                      SettingCase::Heard::quieterThanHalf }),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });
} // namespace
