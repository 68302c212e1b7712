// A key pressed while a restored channel is still empty (a scene recall stops
// every voice, then loads each channel's sound) starts on the channel's sound
// once it is playable, for every kind of sound that loads through the restore:
// a SoundFont bank, an organ and a stage-keyboard layer. It starts at the
// played key's pitch and as loud as the same key struck at the same velocity
// afterwards, it stops at its release or, pedalled, with the pedal, and a key
// released before the sound arrived never sounds; a sound replacing one that
// plays does not start the key again. Played through the render and measured.
#include "../../nord/engine/NsmpTestWriter.h"
#include "StateTestSupport.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordSoundFileLoader.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double kHeldRate = 48000.0;
constexpr int kHeldBlock = 256;
constexpr int kHeldKey = 69; // A4, 440 Hz
constexpr int kHeldVelocity = 50;
const juce::File heldKeyBank("/usr/share/sounds/sf2/TimGM6mb.sf2");

struct HeldKeySource
{
    const char* name;
    bool needsBank; // plays the Debian General MIDI bank
    // Puts the sound on channel 0 of a prepared engine; false when it cannot.
    std::function<bool(TimbresProcessor&)> load;
    friend void PrintTo(const HeldKeySource& s, std::ostream* os) { *os << s.name; }
};

struct HeldKeyRestore : ::testing::TestWithParam<HeldKeySource>
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv homeEnv { "HOME", data.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName() };
    juce::MemoryBlock saved;
    TimbresProcessor engine;

    void SetUp() override
    {
        if (GetParam().needsBank && !heldKeyBank.existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        TimbresProcessor source;
        source.prepareToPlay(kHeldRate, kHeldBlock);
        ASSERT_TRUE(GetParam().load(source));
        source.getChannelRouting().routing(0).midiChannel = 0;
        saved = statetest::save(source);
        source.releaseResources();
        engine.prepareToPlay(kHeldRate, kHeldBlock);
        ASSERT_TRUE(engine.getChannelSoundName(0).isEmpty()) << "the channel must be empty when the key goes down";
    }

    void TearDown() override { engine.releaseResources(); }

    // Left output of `seconds` of blocks; `first` goes into the first block.
    std::vector<float> play(double seconds, std::vector<juce::MidiMessage> first = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> block(2, kHeldBlock);
        for (int b = 0; b < (int) (seconds * kHeldRate / kHeldBlock); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& m : first)
                    midi.addEvent(m, 0);
            block.clear();
            engine.processBlock(block, midi);
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + kHeldBlock);
        }
        return out;
    }

    static juce::MidiMessage keyDown() { return juce::MidiMessage::noteOn(1, kHeldKey, (juce::uint8) kHeldVelocity); }
    static juce::MidiMessage keyUp() { return juce::MidiMessage::noteOff(1, kHeldKey); }
    static juce::MidiMessage pedal(bool down) { return juce::MidiMessage::controllerEvent(1, 64, down ? 127 : 0); }

    // The restore the recall makes: the channel's sound arrives.
    void restore()
    {
        engine.setStateInformation(saved.getData(), (int) saved.getSize());
        ASSERT_TRUE(statetest::pumpUntil([&] { return !engine.isBusyLoading(); }, 10000));
        ASSERT_FALSE(engine.getChannelSoundName(0).isEmpty());
    }

    static float peak(const std::vector<float>& x)
    {
        float p = 0.0f;
        for (float v : x)
            p = std::max(p, std::abs(v));
        return p;
    }
};

TEST_P(HeldKeyRestore, AKeyHeldThroughTheLoadStartsAtItsPitchAndStopsAtItsRelease)
{
    EXPECT_EQ(peak(play(0.05, { keyDown() })), 0.0f);
    restore();

    const auto late = play(0.6);
    const double lateRms = tavreltest::rms(late, (size_t) (0.1 * kHeldRate));
    ASSERT_GT(lateRms, 1.0e-3) << "the held key stayed silent";
    EXPECT_NEAR(tavreltest::strongestHz(late, kHeldRate, (size_t) (0.1 * kHeldRate), (size_t) (0.5 * kHeldRate), 300.0, 600.0),
                440.0, 440.0 * 0.01);

    // Released, it stops: the late start belongs to the key.
    const auto tail = play(2.0, { keyUp() });
    EXPECT_LT(peak({ tail.end() - kHeldBlock, tail.end() }), 1.0e-4f);

    // As loud as the key struck now at the same velocity: the velocity was kept.
    const auto struck = play(0.6, { keyDown() });
    const double struckRms = tavreltest::rms(struck, (size_t) (0.1 * kHeldRate));
    ASSERT_GT(struckRms, 1.0e-3);
    EXPECT_NEAR(lateRms / struckRms, 1.0, 0.25);
    play(2.0, { keyUp() });
}

TEST_P(HeldKeyRestore, AKeyReleasedBeforeTheSoundArrivesNeverSounds)
{
    for (const bool pedalled : { false, true })
    {
        SCOPED_TRACE(pedalled ? "pedal down" : "pedal up");
        std::vector<juce::MidiMessage> first { keyDown() };
        if (pedalled)
            first.insert(first.begin(), pedal(true));
        play(0.05, first);
        play(0.05, { keyUp() });
        restore();
        EXPECT_LT(peak(play(0.6)), 1.0e-5f);
        play(0.05, { pedal(false) });
        engine.channelLifecycle().clearChannel(0);
    }
}

// A key held through the load with the pedal down is the pedal's once released:
// it sounds on until the pedal comes up, then stops.
TEST_P(HeldKeyRestore, APedalledKeyHeldThroughTheLoadStopsWithThePedal)
{
    play(0.05, { pedal(true), keyDown() });
    restore();
    play(0.3);
    const auto held = play(0.5, { keyUp() });
    EXPECT_GT(tavreltest::rms(held, (size_t) (0.3 * kHeldRate)), 1.0e-3) << "the pedal did not hold the key";
    const auto tail = play(2.0, { pedal(false) });
    EXPECT_LT(peak({ tail.end() - kHeldBlock, tail.end() }), 1.0e-4f);
}

// A sound replacing one that plays ends the key's note and does not start the
// key again: only a channel that played nothing waits for its keys.
TEST_P(HeldKeyRestore, ASoundReplacingAPlayingOneDoesNotRestartTheKey)
{
    restore();
    ASSERT_GT(tavreltest::rms(play(0.3, { keyDown() }), (size_t) (0.1 * kHeldRate)), 1.0e-3);
    ASSERT_TRUE(GetParam().load(engine));
    EXPECT_LT(tavreltest::rms(play(0.6), (size_t) (0.3 * kHeldRate)), 1.0e-4) << "the held key started again";
    play(0.05, { keyUp() });
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HeldKeyRestore,
    ::testing::Values(
        // A flute: a plain tone whose strongest partial is the played key's.
        HeldKeySource { "SoundFont", true,
                        [](TimbresProcessor& e) { return e.loadSoundFontIntoChannel(0, heldKeyBank, 73, true); } },
        HeldKeySource { "Organ", false,
                        [](TimbresProcessor& e) { return e.loadOrganIntoChannel(0, 2, nullptr, true); } },
        // A stage-keyboard sample file written here: a looped 441 Hz sine rooted
        // at A4, read back from its file by the restore.
        HeldKeySource { "StageKeyboardLayer", false,
                        [](TimbresProcessor& e) {
                            const auto file =
                                juce::File(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_DATA_DIR", {}))
                                    .getChildFile("Held Pad.nsmp");
                            nordtest::SineSampleSpec sine;
                            sine.loopFrom = 22050;
                            const auto bytes = nordtest::sineSampleFile(sine);
                            return file.replaceWithData(bytes.data(), bytes.size())
                                   && e.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true);
                        } }),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
