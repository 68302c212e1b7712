// The organ put on an engine channel: its preparation (seed, block, deferred
// until the engine prepares), a key pressed through processBlock heard at the
// engine's output for each family, the worship layers' space send reaching the
// reverb, a rejected saved state, and a failed preparation reported instead of
// a silent channel that looks loaded.
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/OrganChannelLoader.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct OrganChannels : ::testing::Test
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName() };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();

    void TearDown() override
    {
        engine->releaseResources();
        engine.reset();
    }

    // The engine's output (left) for `seconds`, with the note held from the first block.
    std::vector<float> play(int key, double seconds, int midiChannel = 1)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, kBlock);
        for (int b = 0; b < (int) (seconds * kRate / kBlock); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(midiChannel, key, (juce::uint8) 100), 10);
            buf.clear();
            engine->processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + kBlock);
        }
        return out;
    }

    TavrelOrganLayer* organ(int c) { return engine->getChannel(c)->organ.get(); }
};

double strongestHz(const std::vector<float>& x, std::size_t from, std::size_t len, double lo, double hi)
{
    return tavreltest::strongestHz(x, kRate, from, len, lo, hi);
}
} // namespace

TEST_F(OrganChannels, PreparedWithTheChannelsSeedAndA8192Block)
{
    engine->prepareToPlay(kRate, kBlock);
    ASSERT_TRUE(engine->loadOrganIntoChannel(0, 1, nullptr, true));
    ASSERT_NE(organ(0), nullptr);
    const auto& cfg = organ(0)->getConfig();
    EXPECT_EQ(cfg.seed, 0x9E3779B97F4A7C15ull ^ 0x4C415945524F5247ull);
    EXPECT_EQ(cfg.maxBlock, 8192u);
    EXPECT_EQ(organ(0)->getFamily(), 1);
    EXPECT_FALSE(organ(0)->isSuspended());
    EXPECT_TRUE(engine->isChannelOrgan(0));
    EXPECT_EQ(engine->getChannelSoundName(0), "Transistor Organ");
    EXPECT_NE(engine->getSoundMask() & 1u, 0u);
    EXPECT_FALSE(engine->loadOrganIntoChannel(14, 0, nullptr, true));
    EXPECT_FALSE(engine->loadOrganIntoChannel(0, 4, nullptr, true));
}

TEST_F(OrganChannels, AKeyThroughProcessBlockSoundsAtTheOutput)
{
    struct Case { int family; int channel; };
    for (const auto c : { Case { 0, 2 }, Case { 1, 5 }, Case { 2, 7 }, Case { 3, 13 } })
    {
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(c.channel, c.family, nullptr, true)) << c.family;
        if (c.family == 2)
            organ(c.channel)->setPipeTemperament(0); // equal temperament: A4 is 440 Hz exactly
        const auto x = play(69, 1.5);
        EXPECT_LT(tavreltest::rms(x, 0, 5), 1e-6) << c.family;
        EXPECT_GT(tavreltest::rms(x, (std::size_t) (0.5 * kRate), (std::size_t) (1.5 * kRate)), 1e-3) << c.family;
        const double hz = strongestHz(x, (std::size_t) (0.7 * kRate), (std::size_t) (0.5 * kRate), 100, 1500);
        const double octave = std::log2(hz / 220.0);
        EXPECT_NEAR(octave, std::round(octave), 0.02) << c.family << ": " << hz; // an A: a footage of A4
        if (c.family == 0)
        {
            // The 8' drawbar sounds the note's own pitch.
            EXPECT_NEAR(strongestHz(x, (std::size_t) (0.7 * kRate), (std::size_t) (0.5 * kRate), 300, 600), 440.0, 3.0);
        }
        if (c.family == 2)
        {
            // The great's 8' principal sounds the note's own pitch.
            EXPECT_NEAR(strongestHz(x, (std::size_t) (0.5 * kRate), (std::size_t) kRate, 300, 600), 440.0, 0.5);
        }
    }
}

TEST_F(OrganChannels, LoadBeforePrepareWaitsForIt)
{
    ASSERT_TRUE(engine->loadOrganIntoChannel(3, 1, nullptr, true));
    EXPECT_EQ(engine->getChannelSoundName(3), "Transistor Organ");
    TavrelOrganStatus s;
    organ(3)->getStatus(s);
    EXPECT_FALSE(s.prepared);
    engine->prepareToPlay(kRate, kBlock);
    organ(3)->getStatus(s);
    EXPECT_TRUE(s.prepared);
    EXPECT_EQ(organ(3)->getFamily(), 1);
    EXPECT_EQ(organ(3)->getConfig().seed, (0x9E3779B97F4A7C15ull * 4ull) ^ 0x4C415945524F5247ull);
    const auto x = play(69, 0.6);
    EXPECT_GT(tavreltest::rms(x, (std::size_t) (0.3 * kRate)), 1e-3);
}

TEST_F(OrganChannels, SavedStateIsRestoredAndABadOneFallsBackToTheFamily)
{
    engine->prepareToPlay(kRate, kBlock);
    TavrelOrganLayer source;
    TavrelOrganConfig cfg;
    cfg.family = 1;
    ASSERT_TRUE(source.prepare(cfg));
    source.setParameter(6, 2);
    source.setTransistorDrive(0.9f);
    juce::MemoryBlock saved;
    source.saveState(saved);
    ASSERT_TRUE(engine->loadOrganIntoChannel(1, 0, &saved, false));
    EXPECT_EQ(organ(1)->getFamily(), 1); // the state's family
    EXPECT_EQ(organ(1)->getParameter(6), 2.0f);
    EXPECT_FLOAT_EQ(organ(1)->getEngineSettings().getTransistorDrive(), 0.9f);
    EXPECT_EQ(engine->getChannelSoundName(1), "Transistor Organ");

    const juce::MemoryBlock junk("not a state", 11);
    ASSERT_TRUE(engine->loadOrganIntoChannel(1, 0, &junk, false));
    EXPECT_EQ(organ(1)->getFamily(), 0);
    EXPECT_FALSE(organ(1)->isSuspended());
}

// Fault mended: an organ that could not be prepared (here: a rate it does not
// take) was reported as loaded and left a silent channel that looked loaded.
TEST_F(OrganChannels, AFailedPrepareIsReported)
{
    engine->prepareToPlay(22050.0, kBlock);
    EXPECT_FALSE(engine->loadOrganIntoChannel(4, 0, nullptr, true));
    EXPECT_FALSE(engine->isChannelOrgan(4));
    EXPECT_EQ(engine->getSoundMask() & (1u << 4), 0u);
    EXPECT_TRUE(engine->channelSources()[4].loadFailed.load());
    EXPECT_NE(engine->getChannelSoundName(4), "Tonewheel Organ");
}

// The worship hybrid's layers send their space pair to the reverb through the
// organ's second output, at the channel's gain and whatever the channel's own
// send level: with that level at 0, the reverb still gets the worship channel's
// layers, and nothing from a tonewheel channel.
TEST_F(OrganChannels, WorshipSpaceSendReachesTheReverbWithTheChannelSendAtZero)
{
    for (const int family : { 3, 0 })
    {
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(4, family, nullptr, true));
        tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 1.0f);
        tavrel::engine::setParameterValue(engine->channelParameters(4).rvb, 0.0f);
        juce::AudioBuffer<float> buf(2, kBlock);
        double send = 0.0;
        for (int b = 0; b < (int) (1.5 * kRate / kBlock); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 0);
            buf.clear();
            engine->processBlock(buf, midi);
            send = std::max(send, (double) engine->getReverbSendBuffer().getMagnitude(0, 0, kBlock));
        }
        if (family == 3)
            EXPECT_GT(send, 1e-6); // the reverb of a slow, quiet layer attack
        else
            EXPECT_EQ(send, 0.0);
    }
}

// A keyboard's burst of 1,500 messages in one block on a Worship Hybrid
// channel: 255 strokes of C5, Bb2 and D5 pressed and let go, the rest
// modulation wheel. The layers' queue cannot take every event of the burst;
// nothing may stay sounding once the keys are up: not after the burst itself,
// not after All Notes Off, not after the engine's panic.
TEST_F(OrganChannels, AWorshipHybridBurstLeavesNoNoteSounding)
{
    const auto burst = [] {
        std::vector<juce::MidiMessage> m;
        for (int i = 0; i < 255; ++i)
        {
            m.push_back(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100));
            m.push_back(juce::MidiMessage::noteOff(1, 72));
        }
        m.push_back(juce::MidiMessage::noteOn(1, 46, (juce::uint8) 100));
        m.push_back(juce::MidiMessage::noteOn(1, 74, (juce::uint8) 100));
        m.push_back(juce::MidiMessage::noteOff(1, 46));
        m.push_back(juce::MidiMessage::noteOff(1, 74));
        while (m.size() < 1500)
            m.push_back(juce::MidiMessage::controllerEvent(1, 1, (int) (m.size() % 128)));
        juce::MidiBuffer b;
        for (size_t i = 0; i < m.size(); ++i)
            b.addEvent(m[i], (int) (i * kBlock / m.size()));
        return b;
    };
    enum class After
    {
        nothing,
        allNotesOff,
        panic
    };
    for (const auto after : { After::nothing, After::allNotesOff, After::panic })
    {
        const char* label = after == After::nothing       ? "the keys let go"
                            : after == After::allNotesOff ? "All Notes Off"
                                                          : "the panic";
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, 3, nullptr, true));
        juce::AudioBuffer<float> buf(2, kBlock);
        auto block = [&](juce::MidiBuffer midi) {
            buf.clear();
            engine->processBlock(buf, midi);
            return buf.getMagnitude(0, kBlock);
        };
        block(burst());
        if (after == After::allNotesOff)
        {
            juce::MidiBuffer off;
            off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            block(off);
        }
        if (after == After::panic)
            engine->channelLifecycle().panic();
        // Six seconds for every release and the layers' tails.
        for (int b = 0; b < (int) (6.0 * kRate / kBlock); ++b)
            block({});
        float peak = 0.0f;
        for (int b = 0; b < (int) (0.5 * kRate / kBlock); ++b)
            peak = std::max(peak, block({}));
        EXPECT_LT(peak, 1.0e-5f) << label << ": a note sounds on with every key up";
        engine->releaseResources();
    }
}

// Removing a channel while its organ sounds: the output goes from the note to
// silence without a step. The largest sample-to-sample change across the
// removal stays near the note's own largest one (a cut is a step of the
// note's whole level).
TEST_F(OrganChannels, RemovingASoundingOrganChannelDoesNotClick)
{
    engine->prepareToPlay(kRate, kBlock);
    *engine->globalParameters().rvbon = false; // no room tail after the removal
    for (int family = 0; family < 4; ++family)
    {
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, family, nullptr, true));
        auto out = play(48, 0.5);
        float own = 0.0f;
        for (size_t i = out.size() - 4800; i < out.size(); ++i)
            own = std::max(own, std::abs(out[i] - out[i - 1]));
        ASSERT_GT(own, 1.0e-4f) << family << ": the note sounds";
        engine->channelLifecycle().clearChannel(0);
        const size_t removedAt = out.size();
        juce::AudioBuffer<float> buf(2, kBlock);
        for (int b = 0; b < 10; ++b)
        {
            juce::MidiBuffer none;
            buf.clear();
            engine->processBlock(buf, none);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + kBlock);
        }
        float removal = 0.0f;
        for (size_t i = removedAt; i < out.size(); ++i)
            removal = std::max(removal, std::abs(out[i] - out[i - 1]));
        EXPECT_LT(removal, 2.0f * own) << organFamilyName(family)
                                       << ": a step where the channel was removed (note's own " << own << ")";
        float tail = 0.0f;
        for (size_t i = out.size() - kBlock; i < out.size(); ++i)
            tail = std::max(tail, std::abs(out[i]));
        EXPECT_LT(tail, 1.0e-4f) << organFamilyName(family) << ": the removed channel sounds on";
    }
}
