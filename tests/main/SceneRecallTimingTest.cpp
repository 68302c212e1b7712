// Scene recalls between two SoundFont sounds on one channel, in the running
// program: a General MIDI piano from the small Debian bank and strings from the
// large one (about 140 MB, read in a few hundred milliseconds). The program
// plays on a JACK dummy server with 128-frame blocks (a real device thread) and
// sound is measured at the studio audio tap, recorded on a thread of its own so
// that it goes on while the message thread reads a bank.
//  - The first recall of the strings in a program reads the bank while the
//    player is already at the keys: a key pressed during the read and still
//    down when the bank arrives sounds on the strings at its pitch, and stops
//    at its release; a key pressed and let go during the read never sounds.
//  - Once both banks have been played, a recall brings them back from memory:
//    a key struck as soon as the recalled sound is in place sounds within the
//    recall's output fade, 20 ms and two device blocks of the recall.
#include "DeviceTapRender.h"
#include "engine/PanicFade.h"
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"
#include "scenes/SceneStore.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace scenerecalltiming
{
const juce::File pianoFont("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File stringsFont("/usr/share/sounds/sf2/FluidR3_GM.sf2");
constexpr int pianoPreset = 0, stringsPreset = 48;
constexpr int blockFrames = 128;
constexpr double rate = 48000.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Whether this process has `file` open now (its descriptors under /proc/self/fd).
bool isOpenHere(const juce::File& file)
{
    std::error_code failed;
    const std::string wanted = file.getFullPathName().toStdString();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed))
        if (std::filesystem::read_symlink(entry.path(), failed) == wanted)
            return true;
    return false;
}

double keyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// The program on its device, its engine done with what it loads at start.
bool readyToPlay(MainComponent& mc)
{
    auto* device = mc.getAudioHost().getDeviceManager().getCurrentAudioDevice();
    auto* engine = mc.findTimbresProcessor();
    return device != nullptr && device->isPlaying() && device->getCurrentBufferSizeSamples() == blockFrames
           && engine != nullptr && tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000);
}

// Runs the message thread until the tap's last 20 ms are below `level` (RMS).
bool untilBelow(const maintest::TapRecorder& rec, double level, int timeoutMs)
{
    return tavreltest::pumpUntil([&] { return rec.recentRms(960) < level; }, timeoutMs);
}

// Runs the message thread until the tap holds `frames` samples past `from`.
bool untilRecorded(const maintest::TapRecorder& rec, size_t from, double seconds)
{
    return tavreltest::pumpUntil([&] { return rec.size() >= from + (size_t) (seconds * rate); },
                                 (int) (seconds * 1000.0) + 2000);
}

// First sample at or after `from` above `level` (the recording's size when none is).
size_t firstAbove(const std::vector<float>& x, size_t from, float level)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > level)
            return i;
    return x.size();
}

// The strongest frequency within a minor third of the key's, over `seconds`
// from `from` (half a second spans the strings' vibrato).
double pitchNear(const std::vector<float>& x, size_t from, int key, double seconds)
{
    return tavreltest::strongestHz(x, rate, from, (size_t) (seconds * rate), keyHz(key) * 0.84, keyHz(key) * 1.19);
}
} // namespace scenerecalltiming

namespace srt = scenerecalltiming;

TEST(SceneRecallTiming, KeysDuringAFirstBankLoadAndRightAfterRecallsOfBanksInMemory)
{
    if (!srt::pianoFont.existsAsFile() || !srt::stringsFont.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont or fluid-soundfont-gm is not installed";
    tavreltest::JackDummyServer jack(48000, srt::blockFrames);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());

    // The scenes, made in a first session: piano as scene 1, strings as scene 2,
    // the program left on scene 1.
    juce::String pianoName, stringsName;
    {
        MainComponent mc(false, nullptr);
        ASSERT_TRUE(srt::readyToPlay(mc));
        auto* engine = mc.findTimbresProcessor();
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, srt::pianoFont, srt::pianoPreset, true));
        pianoName = engine->getChannelSoundName(0);
        ASSERT_EQ(mc.captureScene(0), SceneResult::Ok);
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, srt::stringsFont, srt::stringsPreset, true));
        stringsName = engine->getChannelSoundName(0);
        ASSERT_EQ(mc.captureScene(1), SceneResult::Ok);
        ASSERT_EQ(mc.applyScene(0, 0, false), SceneResult::Ok);
        ASSERT_NE(pianoName, stringsName);
    }

    // A new session: nothing of the strings bank is in memory.
    MainComponent mc(false, nullptr);
    ASSERT_TRUE(srt::readyToPlay(mc));
    auto& host = mc.getAudioHost();
    auto* engine = mc.findTimbresProcessor();
    ASSERT_EQ(mc.applyScene(0, 0, false), SceneResult::Ok);
    ASSERT_EQ(engine->getChannelSoundName(0), pianoName);
    maintest::TapRecorder rec(host);
    ASSERT_TRUE(srt::untilBelow(rec, 1.0e-5, 3000));

    // Scene 2 recalled while the player holds one key down through the load and
    // taps another during it: the keys are played from another thread, as a
    // keyboard's input thread plays them, while the message thread reads the bank.
    constexpr int heldKey = 64, tappedKey = 71;
    std::atomic<bool> recallStarted { false };
    size_t lastKeyAt = 0; // the tap's position when the last key message was in
    std::thread keyboard([&] {
        while (!recallStarted.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The keys come once the bank's file is open for its read, however
        // fast this machine reads it.
        for (int waited = 0; waited < 20000 && !srt::isOpenHere(srt::stringsFont); ++waited)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, heldKey, (juce::uint8) 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, tappedKey, (juce::uint8) 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, tappedKey));
        lastKeyAt = rec.positionNow();
    });
    const size_t loadFrom = rec.positionNow();
    const double loadStartMs = srt::nowMs();
    recallStarted.store(true);
    // The bank is read off the message thread: the recall says it is on its way
    // and completes once the bank is in the channel.
    const auto loaded = mc.applyScene(1, 0, false);
    EXPECT_TRUE(loaded == SceneResult::Ok || loaded == SceneResult::Busy) << (int) loaded;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            return mc.getSceneStore().getActiveScene() == 1 && mc.getSceneStore().getPendingRecallScene() < 0
                   && engine->getChannelSoundName(0) == stringsName;
        },
        20000));
    const double loadCallMs = srt::nowMs() - loadStartMs;
    keyboard.join();
    EXPECT_EQ(engine->getChannelSoundName(0), stringsName);
    ASSERT_TRUE(srt::untilRecorded(rec, loadFrom, loadCallMs / 1000.0 + 0.7));

    auto x = rec.samples();
    const size_t heldOnset = srt::firstAbove(x, loadFrom, 1.0e-4f);
    ASSERT_LT(heldOnset, x.size()) << "the key held through the load never sounded";
    const double firstLoadMs = (double) (heldOnset - heldOnset % srt::blockFrames - loadFrom) / srt::rate * 1000.0;
    // The keys were all in before the bank came: the held key's note starts two
    // blocks after the last key message at the earliest.
    ASSERT_GE(heldOnset, lastKeyAt + 2 * srt::blockFrames)
        << "the bank came before the keys: the load took " << loadCallMs << " ms";
    const double heldHz = srt::pitchNear(x, heldOnset + (size_t) (0.1 * srt::rate), heldKey, 0.5);
    // The tapped key, a fifth above: over the first 250 ms of the strings it
    // stands no higher than the strings' own noise at the semitones beside it.
    const size_t window = (size_t) (0.25 * srt::rate);
    auto levelOf = [&](int key) {
        return tavreltest::toneAmplitude(x, heldOnset, heldOnset + window, srt::keyHz(key), srt::rate);
    };
    const double heldLevel = levelOf(heldKey), tappedLevel = levelOf(tappedKey);
    const double besideTapped = std::max(levelOf(tappedKey - 1), levelOf(tappedKey + 1));
    std::printf("first load of the strings: recall call %.1f ms, held key sounded %.1f ms after the recall "
                "(%.1f ms after the last key message) at %.2f Hz (key %.2f Hz); level at the tapped key %.1e, "
                "beside it %.1e, at the held key %.1e\n",
                loadCallMs, firstLoadMs, (double) (heldOnset - lastKeyAt) / srt::rate * 1000.0, heldHz,
                srt::keyHz(heldKey), tappedLevel, besideTapped, heldLevel);
    RecordProperty("first_load_recall_call_ms", juce::String(loadCallMs, 1).toStdString());
    RecordProperty("first_load_to_sound_ms", juce::String(firstLoadMs, 1).toStdString());
    EXPECT_NEAR(heldHz / srt::keyHz(heldKey), 1.0, 0.01) << "the held key sounded at the wrong pitch";
    EXPECT_LT(tappedLevel, besideTapped * 2.0) << "the key let go during the load sounded";

    maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, heldKey));
    // The held key let go: the strings fade to 40 dB under their level.
    EXPECT_TRUE(srt::untilBelow(rec, heldLevel * 0.01, 3000)) << "the held key's note did not stop at its release";

    // Both banks have now been played in this session: recalls bring them back
    // from memory. The key is struck from the keyboard's thread as soon as the
    // recalled sound is in the channel: the recall goes on to save the scenes
    // file (a durable write, at times tens of milliseconds), which nothing
    // played waits for. It sounds within the recall's output fade, 20 ms and
    // two device blocks from the recall (its first sample above -60 dBFS, the
    // key before having faded to under -80 dBFS).
    const double boundMs =
        (tavrel::engine::PanicFade::fadeSeconds + 0.020 + 2.0 * srt::blockFrames / srt::rate) * 1000.0;
    struct Recall
    {
        int scene, key;
        const juce::String& sound;
        double pitchSeconds;
    };
    const Recall recalls[] = { { 0, 60, pianoName, 0.25 },
                               { 1, heldKey, stringsName, 0.5 },
                               { 0, 62, pianoName, 0.25 } };
    int n = 0;
    for (const auto& r : recalls)
    {
        ++n;
        // The key before has faded to under -80 dBFS.
        ASSERT_TRUE(srt::untilBelow(rec, 1.0e-4, 3000));
        ASSERT_NE(engine->getChannelSoundName(0), r.sound);
        std::atomic<bool> started { false };
        double struckMs = 0.0;
        std::thread player([&] {
            while (!started.load())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (int waited = 0; waited < 30000 && engine->getChannelSoundName(0) != r.sound; ++waited)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, r.key, (juce::uint8) 100));
            struckMs = srt::nowMs();
        });
        const size_t from = rec.positionNow();
        const double callStartMs = srt::nowMs();
        started.store(true);
        const auto recalled = mc.applyScene(r.scene, 0, false);
        const double callMs = srt::nowMs() - callStartMs;
        player.join();
        ASSERT_EQ(recalled, SceneResult::Ok);
        ASSERT_TRUE(srt::untilRecorded(rec, from, 0.15 + r.pitchSeconds));
        maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, r.key));
        x = rec.samples();
        const size_t onset = srt::firstAbove(x, from, 1.0e-3f);
        ASSERT_LT(onset, x.size()) << "recall " << n << ": the key never sounded";
        const double toSoundMs = (double) (onset - onset % srt::blockFrames - from) / srt::rate * 1000.0;
        const double hz = srt::pitchNear(x, onset + (size_t) (0.1 * srt::rate), r.key, r.pitchSeconds);
        std::printf("recall %d of scene %d from memory: key struck %.1f ms after the recall, sounded %.1f ms after "
                    "it (bound %.1f ms) at %.2f Hz (key %.2f Hz); the recall call took %.1f ms\n",
                    n, r.scene + 1, struckMs - callStartMs, toSoundMs, boundMs, hz, srt::keyHz(r.key), callMs);
        RecordProperty(("cached_recall_" + juce::String(n) + "_to_sound_ms").toStdString(),
                       juce::String(toSoundMs, 1).toStdString());
        EXPECT_LE(toSoundMs, boundMs) << "recall " << n << " of scene " << r.scene + 1;
        EXPECT_NEAR(hz / srt::keyHz(r.key), 1.0, 0.01) << "recall " << n << ": the key sounded at the wrong pitch";
        // The same key that was held through the first load, struck now: the
        // held key had sounded as this one does.
        if (r.key == heldKey)
        {
            const double struckLevel =
                tavreltest::toneAmplitude(x, onset, onset + window, srt::keyHz(heldKey), srt::rate);
            EXPECT_NEAR(heldLevel / struckLevel, 1.0, 0.12) << "the key held through the load sounded at another level";
        }
    }
    EXPECT_TRUE(srt::untilBelow(rec, 1.0e-4, 3000)) << "a note stuck";
    std::printf("%.1f s recorded at the tap\n", (double) rec.size() / srt::rate);
    EXPECT_EQ(rec.losses(), 0) << "the recording missed blocks";
}
