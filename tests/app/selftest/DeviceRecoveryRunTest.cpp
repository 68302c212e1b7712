#include "OutputListener.h"
#include "RunningProgram.h"
#include "SavedChain.h"
#include "support/TestEnv.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

// The built program on a JACK server that the test stops and starts: the
// output is heard by a JACK client of the test's own, connected to the
// program's first output port, so "sound" is what leaves the program.
namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

class DeviceRecoveryRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tavreltest::ensureDisplay());
        jack = std::make_unique<tavreltest::JackDummyServer>(48000, 128);
        TAVREL_SKIP_WITHOUT_JACK(*jack);
        ASSERT_TRUE(settingsDir.createDirectory());
        ASSERT_TRUE(dataDir.createDirectory());
        ASSERT_TRUE(homeDir.createDirectory());
        setEnv("TAVRELDAW_QA_SETTINGS_DIR", settingsDir.getFullPathName());
        setEnv("TAVRELDAW_QA_DATA_DIR", dataDir.getFullPathName());
        setEnv("HOME", homeDir.getFullPathName()); // the one-instance lock lives under the home folder
        setEnv("TAVRELDAW_SELFTEST", "1");
    }

    void setEnv(const char* name, const juce::String& value)
    {
        env.push_back(std::make_unique<tavreltest::ScopedEnv>(name, value));
    }

    // A saved chain whose engine has these LAYER elements in slot 0.
    void saveChain(std::vector<std::unique_ptr<juce::XmlElement>> layers)
    {
        ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    }

    static std::unique_ptr<juce::XmlElement> soundFontLayer(int index, const juce::File& bank)
    {
        auto layer = std::make_unique<juce::XmlElement>("LAYER");
        layer->setAttribute("index", index);
        layer->setAttribute("soundFont", 1);
        layer->setAttribute("sfPath", bank.getFullPathName());
        layer->setAttribute("sfPreset", 0);
        return layer;
    }

    // A real sound on channel 1 that the self-test's chords play.
    void saveSoundingChain()
    {
        std::vector<std::unique_ptr<juce::XmlElement>> layers;
        layers.push_back(soundFontLayer(0, timGm));
        saveChain(std::move(layers));
        setEnv("TAVRELDAW_SELFTEST", "worship");
    }

    // Starts the JACK server again and listens at the program's output:
    // milliseconds from the start to the first sound, 0 when none came.
    double startServerAndTimeSound()
    {
        if (! jack->start())
            return 0.0;
        const double started = nowMs();
        OutputListener listener;
        if (! listener.connect(15000))
            return 0.0;
        const double sound = listener.waitForSound(15000);
        return sound > 0.0 ? sound - started : 0.0;
    }

    static int countLines(const juce::String& text, const juce::String& fragment)
    {
        int n = 0;
        for (int at = text.indexOf(fragment); at >= 0; at = text.indexOf(at + 1, fragment))
            ++n;
        return n;
    }

    tavreltest::TempDir dir;
    juce::File settingsDir = dir / "config";
    juce::File dataDir = dir / "data";
    juce::File homeDir = dir / "home";
    std::unique_ptr<tavreltest::JackDummyServer> jack;
    std::vector<std::unique_ptr<tavreltest::ScopedEnv>> env;
};
} // namespace

// The JACK server quits under the running program and comes back: the loss
// is logged and shown, nothing claims a reconnect while the server is away,
// and the sound returns by itself within a few seconds of the server's return.
TEST_F(DeviceRecoveryRun, SoundReturnsWhenTheJackServerComesBack)
{
    if (! timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    saveSoundingChain();
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    {
        OutputListener before;
        ASSERT_TRUE(before.connect(20000)) << program.output();
        ASSERT_GT(before.waitForSound(20000), 0.0) << "no sound before the server quit\n" << program.output();

        jack->stop();
        ASSERT_TRUE(program.waitForLine("AUDIO_LOST device=\"system\" type=\"JACK\"", 10000)) << program.output();
    }
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AVISO: Sem áudio: a interface system parou."), 5000))
        << program.output();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AUDIO_STATUS \"Sem áudio\""), 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const auto whileAway = program.output();
    EXPECT_EQ(countLines(whileAway.fromLastOccurrenceOf("AUDIO_LOST", false, false), "AUDIO_AUTORECONNECT output=\"system\" ok"), 0)
        << "a reconnect claimed while the server was away\n" << whileAway;

    const double timeToSound = startServerAndTimeSound();
    ASSERT_GT(timeToSound, 0.0) << "no sound after the server came back\n" << program.output();
    std::cout << "[ time to sound after the JACK server returned: " << juce::roundToInt(timeToSound) << " ms ]\n";
    RecordProperty("time_to_sound_ms", juce::roundToInt(timeToSound));
    EXPECT_LT(timeToSound, 5000.0);

    ASSERT_TRUE(program.waitForLine("AUDIO_BACK device=\"system\"", 5000)) << program.output();
    const auto output = program.output();
    EXPECT_EQ(countLines(output, "AUDIO_AUTORECONNECT output=\"system\" ok"), 1) << output;
    EXPECT_TRUE(output.contains(juce::String::fromUTF8("AVISO: Áudio de volta: system"))) << output;
    EXPECT_TRUE(output.fromLastOccurrenceOf("AUDIO_LOST", false, false).contains("AUDIO_STATUS \"Pronto para tocar\""))
        << output;

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    EXPECT_TRUE(program.output().trimEnd().endsWith("TavrelDAW encerrado normalmente")) << program.output();
}

// No audio device at start: the user is told in Portuguese, and a JACK server
// started afterwards is found and opened without any action, and the saved
// sound plays through it as it would on a device present at start.
TEST_F(DeviceRecoveryRun, ServerStartedAfterTheProgramIsFound)
{
    if (! timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    saveSoundingChain();
    jack->stop();
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("AUDIO_LOST device=\"\" reason=no_device_at_start", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AVISO: Sem áudio - Nenhuma interface de áudio abriu."), 5000))
        << program.output();
    EXPECT_TRUE(program.waitForLine(juce::String::fromUTF8("AUDIO_STATUS \"Sem áudio\""), 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    const double timeToSound = startServerAndTimeSound();
    ASSERT_GT(timeToSound, 0.0) << "no sound from a JACK server started after the program\n" << program.output();
    std::cout << "[ time to sound on a JACK server started after the program: " << juce::roundToInt(timeToSound)
              << " ms ]\n";
    RecordProperty("time_to_sound_ms", juce::roundToInt(timeToSound));
    EXPECT_LT(timeToSound, 5000.0);

    ASSERT_TRUE(program.waitForLine("AUDIO_BACK device=\"system\" type=\"JACK\"", 5000)) << program.output();
    EXPECT_TRUE(program.output().contains("AUDIO_AUTORECONNECT type=\"JACK\" ok")) << program.output();
    EXPECT_TRUE(program.output().contains(juce::String::fromUTF8("AVISO: Áudio de volta: system"))) << program.output();
    EXPECT_TRUE(program.output().contains("AUDIO_STATUS \"Pronto para tocar\"")) << program.output();
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}

// A SoundFont a saved setup names that is gone at restore: it is logged and
// its channel shows the engine's failure text, instead of silence with no word.
TEST_F(DeviceRecoveryRun, MissingSoundFontAtRestoreIsToldForItsChannel)
{
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(soundFontLayer(0, dir / "sumiu/Perdido.sf2"));
    saveChain(std::move(layers));

    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    const auto bank = (dir / "sumiu/Perdido.sf2").getFullPathName();
    ASSERT_TRUE(program.waitForLine("SF2: falha ao carregar " + bank, 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AVISO: Falha ao carregar — Perdido (SF2) (canal 1)"), 20000))
        << program.output();
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}
