// The channel MIDI rules on a SoundFont channel (TimGM6mb from Debian), measured
// on the sound: a channel switched off starts no note, a note off releases the key
// its note on sounded after the transposition changed or on another MIDI channel,
// the pedal reaches a filtered channel from any MIDI channel, a ninth unreleased
// note of one key silences the bank and asks for a MIDI resynchronisation.
#include "engine/TimbresProcessor.h"
#include "support/TestEnv.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr double kRoutingRate = 48000.0;
constexpr int kRoutingBlock = 256;

class SoundFontRouting : public ::testing::Test
{
protected:
    tavreltest::TempDir dataDir;
    std::unique_ptr<tavreltest::ScopedEnv> dataFolder;
    std::unique_ptr<TimbresProcessor> engine;
    static constexpr int kChannel = 3;

    void SetUp() override
    {
        if (!timGm.existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        dataFolder = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dataDir.file().getFullPathName());
        engine = std::make_unique<TimbresProcessor>();
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(kChannel, timGm, 0, true));
        engine->prepareToPlay(kRoutingRate, kRoutingBlock);
    }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->releaseResources();
        engine.reset();
        dataFolder.reset();
    }

    void set(juce::AudioProcessorParameter* p, float plain)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        ranged->setValueNotifyingHost(ranged->convertTo0to1(plain));
    }
    const tavrel::engine::ChannelParameters& params() { return engine->channelParameters(kChannel); }

    // Renders blocks with the given events at block starts; returns the channel buffer's left side per block.
    std::vector<float> render(double seconds, std::vector<std::pair<double, juce::MidiMessage>> events = {},
                              std::function<void(double)> atBlock = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, kRoutingBlock);
        const int blocks = (int) std::ceil(seconds * kRoutingRate / kRoutingBlock);
        for (int b = 0; b < blocks; ++b)
        {
            const double start = (double) b * kRoutingBlock / kRoutingRate, end = (double) (b + 1) * kRoutingBlock / kRoutingRate;
            if (atBlock)
                atBlock(start);
            juce::MidiBuffer midi;
            for (auto& [t, m] : events)
                if (t >= start && t < end)
                    midi.addEvent(m, (int) ((t - start) * kRoutingRate));
            engine->processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + kRoutingBlock);
        }
        return out;
    }
    static double rms(const std::vector<float>& x, double from, double to)
    {
        return tavreltest::rms(x, (size_t) (from * kRoutingRate), (size_t) (to * kRoutingRate));
    }
    // Strongest frequency between lo and hi Hz (Hann-windowed DTFT on a 0.5 Hz grid).
    static double peakHz(const std::vector<float>& x, double from, double seconds, double lo, double hi)
    {
        const auto a = (size_t) (from * kRoutingRate), len = (size_t) (seconds * kRoutingRate);
        double best = lo, bestPower = -1.0;
        for (double f = lo; f <= hi; f += 0.5)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < len; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * (double) i / (double) (len - 1));
                const double ph = juce::MathConstants<double>::twoPi * f * (double) i / kRoutingRate;
                re += w * x[a + i] * std::cos(ph);
                im -= w * x[a + i] * std::sin(ph);
            }
            if (re * re + im * im > bestPower)
                bestPower = re * re + im * im, best = f;
        }
        return best;
    }
};
} // namespace

TEST_F(SoundFontRouting, ChannelSwitchedOffStartsNoNoteButReleasesHeldOnes)
{
    // The mix mutes a channel that is off, so the bank itself is watched.
    auto* bank = engine->getSoundFontSlots().get(kChannel);
    ASSERT_NE(bank, nullptr);
    set(params().on, 0.0f);
    render(0.3, { { 0.0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110) } });
    EXPECT_TRUE(bank->isIdle());

    set(params().on, 1.0f);
    auto x = render(0.3, { { 0.0, juce::MidiMessage::noteOn(1, 64, (juce::uint8) 110) } });
    EXPECT_GT(rms(x, 0.1, 0.3), 1e-3);
    EXPECT_FALSE(bank->isIdle());
    set(params().on, 0.0f);
    render(3.0, { { 0.0, juce::MidiMessage::noteOff(1, 64) } });
    EXPECT_TRUE(bank->isIdle()); // released although the channel is off
}

TEST_F(SoundFontRouting, NoteOffReleasesTheTransposedKeyAfterTheTranspositionChanged)
{
    set(params().transp, 2.0f);
    auto held = render(0.6, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110) } });
    EXPECT_NEAR(peakHz(held, 0.2, 0.35, 440.0, 540.0), 493.88, 3.0); // B4 = A4 + 2
    set(params().transp, -5.0f);
    auto after = render(1.5, { { 0.0, juce::MidiMessage::noteOff(1, 69) } });
    EXPECT_LT(rms(after, 1.2, 1.5), rms(after, 0.0, 0.05) * 0.05);
}

TEST_F(SoundFontRouting, NoteOffOnAnotherMidiChannelFindsItsNote)
{
    set(params().transp, 5.0f);
    render(0.3, { { 0.0, juce::MidiMessage::noteOn(2, 60, (juce::uint8) 110) } });
    set(params().transp, 0.0f);
    auto after = render(1.5, { { 0.0, juce::MidiMessage::noteOff(7, 60) } });
    EXPECT_LT(rms(after, 1.2, 1.5), rms(after, 0.0, 0.05) * 0.05);
}

TEST_F(SoundFontRouting, PedalOnAnyMidiChannelHoldsAFilteredChannel)
{
    engine->getChannelRouting().setMidiChannel(kChannel, 1);
    auto sustained = render(1.6, { { 0.0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110) },
                                   { 0.05, juce::MidiMessage::controllerEvent(5, 64, 127) },
                                   { 0.3, juce::MidiMessage::noteOff(1, 60) } });
    render(0.2, { { 0.0, juce::MidiMessage::controllerEvent(9, 64, 0) } });
    render(2.0);
    auto released = render(1.6, { { 0.0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110) },
                                  { 0.3, juce::MidiMessage::noteOff(1, 60) } });
    EXPECT_GT(rms(sustained, 1.3, 1.6), 8.0 * rms(released, 1.3, 1.6));
}

TEST_F(SoundFontRouting, NinthUnreleasedNoteSilencesTheBankAndAsksForResync)
{
    std::vector<std::pair<double, juce::MidiMessage>> ons;
    for (int i = 0; i < 8; ++i)
        ons.push_back({ 0.01 * i, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
    auto x = render(0.3, ons);
    EXPECT_GT(rms(x, 0.15, 0.3), 1e-3);
    EXPECT_FALSE(engine->isMidiResyncPending());
    juce::AudioBuffer<float> buf(2, kRoutingBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    engine->processBlock(buf, midi);
    EXPECT_TRUE(engine->isMidiResyncPending());
    x = render(0.2);
    EXPECT_FALSE(engine->isMidiResyncPending());
    EXPECT_LT(rms(x, 0.1, 0.2), 1e-5); // cut, not released
}

// An event that changes nothing the bank plays must leave its sound exactly as
// it was: the bank's render is not cut at it (a cut restarts the voices'
// control steps, and a burst of such events would cost a render per event).
TEST_F(SoundFontRouting, EventsThatChangeNothingLeaveTheSoundAsItWas)
{
    const std::pair<const char*, juce::MidiMessage> idle[] = {
        { "a controller the bank does not use", juce::MidiMessage::controllerEvent(1, 1, 90) },
        { "the release of a key not held", juce::MidiMessage::noteOff(1, 72) },
        { "a bend to the wheel's own place", juce::MidiMessage::pitchWheel(1, 8192) },
    };
    const std::vector<std::pair<double, juce::MidiMessage>> played {
        { 0.0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110) },
        { 0.2, juce::MidiMessage::noteOff(1, 60) },
    };
    const auto plain = render(0.5, played);
    ASSERT_GT(rms(plain, 0.0, 0.2), 1e-3);
    for (const auto& [what, message] : idle)
    {
        SCOPED_TRACE(what);
        engine->releaseResources();
        engine = std::make_unique<TimbresProcessor>();
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(kChannel, timGm, 0, true));
        engine->prepareToPlay(kRoutingRate, kRoutingBlock);
        auto events = played;
        // Inside blocks, away from their starts and from the control steps' edges.
        for (double t : { 0.0031, 0.0507, 0.1113, 0.2519 })
            events.push_back({ t, message });
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto withIdle = render(0.5, events);
        ASSERT_EQ(withIdle.size(), plain.size());
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            differing += plain[i] != withIdle[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}
