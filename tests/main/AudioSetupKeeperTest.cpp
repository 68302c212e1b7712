#include "main/AudioSetupKeeper.h"
#include "main/HeldDeviceManager.h"
#include "FakeDeviceType.h"
#include "app/LogCapture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using tavreltest::FakeDeviceSpec;
using tavreltest::FakeDeviceType;

namespace
{
juce::PropertiesFile::Options optionsIn(const juce::File& folder)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TavrelDAW";
    o.filenameSuffix = "settings";
    o.folderName = folder.getFullPathName();
    o.millisecondsBeforeSaving = -1;
    return o;
}

FakeDeviceSpec card(const juce::String& name, juce::Array<double> rates, juce::Array<int> buffers, int ins = 2)
{
    FakeDeviceSpec s;
    s.name = name;
    s.rates = rates;
    s.buffers = buffers;
    s.inputChannels = ins;
    return s;
}

class AudioSetupKeeperTest : public ::testing::Test
{
protected:
    // Adds device types in order; the first one added is the manager's first.
    FakeDeviceType& addType(const juce::String& name, juce::Array<FakeDeviceSpec> devices)
    {
        auto type = std::make_unique<FakeDeviceType>(name, devices);
        auto& ref = *type;
        deviceManager.addAudioDeviceType(std::move(type));
        return ref;
    }

    // Opens the named device of the named type at the given rate and buffer.
    juce::String open(const juce::String& type, const juce::String& device, double rate, int buffer)
    {
        deviceManager.setCurrentAudioDeviceType(type, false);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = device;
        setup.inputDeviceName = {};
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.sampleRate = rate;
        setup.bufferSize = buffer;
        return deviceManager.setAudioDeviceSetup(setup, true);
    }

    void TearDown() override { deviceManager.closeAudioDevice(); }

    tavreltest::TempDir dir;
    tavreltest::LogCapture logs;
    juce::PropertiesFile settings { optionsIn(dir.file()) };
    juce::AudioDeviceManager deviceManager;
    std::atomic<bool> inputEnabled { false };
    AudioSetupKeeper keeper { deviceManager, settings, inputEnabled };
    juce::StringArray notices, alerts;

    void collectUserTexts()
    {
        AudioSetupKeeper::Hooks hooks;
        hooks.showNotice = [this](const juce::String& t) { notices.add(t); };
        hooks.showAlert = [this](const juce::String& title, const juce::String& m) { alerts.add(title + "|" + m); };
        keeper.setHooks(hooks);
    }
};
} // namespace

TEST(PreferredAudioDeviceTypes, LinuxPrefersJackThenAlsa)
{
    EXPECT_EQ(preferredAudioDeviceTypes(), juce::StringArray({ "JACK", "ALSA" }));
}

TEST(PickRateAtLeast44k, Table)
{
    struct Case { double current; juce::Array<double> offered; double expected; };
    const Case cases[] = {
        { 48000.0, { 22050.0, 44100.0 }, 0.0 },         // fine already
        { 44100.0, { 44100.0 }, 0.0 },
        { 44099.5, { 48000.0 }, 0.0 },                  // threshold counts as fine
        { 0.0, { 48000.0 }, 0.0 },                      // no rate: nothing to do
        { 22050.0, { 22050.0, 48000.0, 44100.0 }, 44100.0 }, // the smallest good rate
        { 32000.0, { 32000.0, 96000.0 }, 96000.0 },
        { 32000.0, { 32000.0, 16000.0 }, -1.0 },        // none offered
        { 32000.0, {}, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioSetupKeeper::pickRateAtLeast44k(c.current, c.offered), c.expected) << c.current;
}

TEST_F(AudioSetupKeeperTest, SavingTheSameSetupTwiceMarksPendingOnlyOnce)
{
    addType("Fake", { card("Placa", { 44100.0, 48000.0 }, { 128, 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());

    keeper.saveAudioSetup();
    EXPECT_EQ(settings.getValue("audioSetupPending"), "1");
    EXPECT_EQ(settings.getIntValue("bufferSize"), 256);
    EXPECT_EQ(settings.getDoubleValue("sampleRate"), 48000.0);
    ASSERT_NE(settings.getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(settings.getXmlValue("audioSetup")->getStringAttribute("audioOutputDeviceName"), "Placa");

    settings.setValue("audioSetupPending", juce::String()); // as a promotion would
    keeper.saveAudioSetup();
    EXPECT_EQ(settings.getValue("audioSetupPending"), "");

    // A changed setup is pending again.
    ASSERT_TRUE(open("Fake", "Placa", 44100.0, 128).isEmpty());
    keeper.saveAudioSetup();
    EXPECT_EQ(settings.getValue("audioSetupPending"), "1");
}

TEST_F(AudioSetupKeeperTest, StoredSetupNeverReopensTheInputWhileInputIsOff)
{
    addType("Fake", { card("Placa", { 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());
    inputEnabled = true;
    ASSERT_TRUE(keeper.setAudioInputEnabled(true));
    EXPECT_EQ(deviceManager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits(), 2);

    inputEnabled = false; // saved while off: the stored state says 0 inputs
    keeper.saveAudioSetup();
    EXPECT_EQ(settings.getXmlValue("audioSetup")->getStringAttribute("audioDeviceInChans"), "0");
    keeper.promoteAudioSetupToGood();
    EXPECT_EQ(settings.getXmlValue("audioSetupGood")->getStringAttribute("audioDeviceInChans"), "0");
}

TEST_F(AudioSetupKeeperTest, PromotionAtTheTwentyFifthTickAndAgainAfterAChange)
{
    addType("Fake", { card("Placa", { 44100.0, 48000.0 }, { 128, 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());

    for (int i = 0; i < 24; ++i)
        keeper.housekeepingTick();
    EXPECT_EQ(settings.getXmlValue("audioSetupGood"), nullptr);
    keeper.housekeepingTick();
    ASSERT_NE(settings.getXmlValue("audioSetupGood"), nullptr);
    EXPECT_EQ(logs.count("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"), 1);

    // A stored change restarts the count; promoted once, 25 ticks later.
    ASSERT_TRUE(open("Fake", "Placa", 44100.0, 128).isEmpty());
    keeper.saveAudioSetup();
    EXPECT_EQ(keeper.getPromotionTicks(), 0);
    for (int i = 0; i < 60; ++i)
        keeper.housekeepingTick();
    EXPECT_EQ(logs.count("AUDIO_GOOD:"), 2);
    EXPECT_EQ(settings.getValue("audioSetupPending"), "");
    EXPECT_EQ(settings.getXmlValue("audioSetupGood")->getDoubleAttribute("audioDeviceRate"), 44100.0);
}

// A promotion whose settings write fails says so and never claims a good
// setup: boot recovery reads the file, which still holds the old state. (The
// settings folder is a plain file here, so nothing can be written under it,
// whoever runs the test.)
TEST_F(AudioSetupKeeperTest, FailedWriteOfThePromotionIsReportedNotCalledGood)
{
    addType("Fake", { card("Placa", { 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());
    const auto blocked = dir / "blocked";
    ASSERT_TRUE(blocked.replaceWithText("not a folder"));
    juce::PropertiesFile unwritable(optionsIn(blocked));
    AudioSetupKeeper failing(deviceManager, unwritable, inputEnabled);

    failing.promoteAudioSetupToGood();
    EXPECT_EQ(logs.count("AUDIO_GOOD:"), 0);
    EXPECT_EQ(logs.count("AUDIO_GOOD failed: configuracao boa nao gravada"), 1);
    EXPECT_FALSE(unwritable.getFile().existsAsFile());
}

TEST_F(AudioSetupKeeperTest, DeviceOpenedByDefaultIsPromotedAsTheOpenDevice)
{
    addType("Fake", { card("Placa", { 44100.0, 48000.0 }, { 128, 256 }) });
    // No saved setup: the device manager opens its default device and keeps no state XML.
    ASSERT_TRUE(deviceManager.initialise(0, 2, nullptr, true).isEmpty());
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(deviceManager.createStateXml(), nullptr);

    for (int i = 0; i < 25; ++i)
        keeper.housekeepingTick();
    EXPECT_EQ(logs.count("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"), 1);
    const auto good = settings.getXmlValue("audioSetupGood");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->getStringAttribute("deviceType"), "Fake");
    EXPECT_EQ(good->getStringAttribute("audioOutputDeviceName"), "Placa");
    EXPECT_EQ(good->getDoubleAttribute("audioDeviceRate"), device->getCurrentSampleRate());
    EXPECT_EQ(good->getStringAttribute("audioDeviceInChans"), "0");

    // What was written is a setup the device manager itself reopens.
    juce::AudioDeviceManager other;
    other.addAudioDeviceType(std::make_unique<FakeDeviceType>(
        "Fake", juce::Array<FakeDeviceSpec> { card("Outra", { 48000.0 }, { 256 }),
                                              card("Placa", { 44100.0, 48000.0 }, { 128, 256 }) }));
    ASSERT_TRUE(other.initialise(0, 2, good.get(), false).isEmpty());
    ASSERT_NE(other.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(other.getCurrentAudioDevice()->getName(), "Placa");
    EXPECT_EQ(other.getCurrentAudioDevice()->getCurrentSampleRate(), device->getCurrentSampleRate());
    other.closeAudioDevice();
}

TEST_F(AudioSetupKeeperTest, NoPromotionWhenNoDeviceIsOpenAtTheTick)
{
    addType("Fake", { card("Placa", { 48000.0 }, { 256 }) });
    keeper.setAudioPageOpen(true); // the device watch opens nothing while the page is open
    for (int i = 0; i < 30; ++i)
        keeper.housekeepingTick();
    EXPECT_EQ(settings.getXmlValue("audioSetupGood"), nullptr);
    EXPECT_EQ(logs.count("AUDIO_GOOD:"), 0);
}

TEST_F(AudioSetupKeeperTest, FirstRunTuningPicksTheFirstBufferOfAtLeastTenMilliseconds)
{
    struct Case { juce::Array<int> buffers; double rate; int expected; };
    const Case cases[] = {
        { { 64, 128, 256, 512 }, 48000.0, 512 }, // 480 samples or more
        { { 32, 64, 128 }, 48000.0, 128 },       // none long enough: the last
        { { 256, 441, 512 }, 44100.0, 441 },     // exactly 10 ms
    };
    for (const auto& c : cases)
    {
        juce::AudioDeviceManager dm;
        tavreltest::TempDir folder;
        juce::PropertiesFile s(optionsIn(folder.file()));
        std::atomic<bool> input { false };
        AudioSetupKeeper k(dm, s, input);
        dm.addAudioDeviceType(std::make_unique<FakeDeviceType>("Generico", juce::Array<FakeDeviceSpec> { card("Onboard", { c.rate }, { 1024 }) }));
        dm.addAudioDeviceType(std::make_unique<FakeDeviceType>("JACK", juce::Array<FakeDeviceSpec> { card("system", { c.rate }, c.buffers) }));
        dm.setCurrentAudioDeviceType("Generico", true);
        ASSERT_NE(dm.getCurrentAudioDevice(), nullptr);

        k.tuneAudioOnFirstRun();
        EXPECT_EQ(dm.getCurrentAudioDeviceType(), "JACK");
        ASSERT_NE(dm.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ(dm.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expected);
        EXPECT_EQ(s.getIntValue("bufferSize"), c.expected);
        EXPECT_EQ(s.getIntValue("desktopFirstRunAudioTuned"), 1);
        dm.closeAudioDevice();
    }
    EXPECT_EQ(logs.count("AUDIO_DESKTOP first_run_tuned type=\"JACK\" buffer=512 rate=48000"), 1);
}

TEST_F(AudioSetupKeeperTest, FirstRunTuningPrefersJackThenAlsaAndRaisesALowRate)
{
    addType("Generico", { card("Onboard", { 48000.0 }, { 1024 }) });
    addType("JACK", {}); // no server running: no devices
    addType("ALSA", { card("hw:0", { 22050.0, 48000.0 }, { 256, 512 }) });
    ASSERT_TRUE(open("Generico", "Onboard", 48000.0, 1024).isEmpty());

    keeper.tuneAudioOnFirstRun();
    EXPECT_EQ(deviceManager.getCurrentAudioDeviceType(), "ALSA");
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
}

TEST_F(AudioSetupKeeperTest, FirstRunTuningRunsOnceAndNotAfterAStoredSetup)
{
    addType("Generico", { card("Onboard", { 48000.0 }, { 1024 }) });
    addType("JACK", { card("system", { 48000.0 }, { 64, 512 }) });
    ASSERT_TRUE(open("Generico", "Onboard", 48000.0, 1024).isEmpty());
    settings.setValue("bufferSize", 1024);
    keeper.tuneAudioOnFirstRun();
    EXPECT_EQ(deviceManager.getCurrentAudioDeviceType(), "Generico");
    EXPECT_EQ(settings.getIntValue("desktopFirstRunAudioTuned"), 0);
}

TEST_F(AudioSetupKeeperTest, FirstRunWithoutPreferredTypeOrOpenDeviceTriesAgainNextTime)
{
    addType("Generico", {});
    keeper.tuneAudioOnFirstRun();
    EXPECT_EQ(settings.getIntValue("desktopFirstRunAudioTuned"), 0);
    EXPECT_FALSE(settings.containsKey("desktopFirstRunAudioTuned"));
}

TEST_F(AudioSetupKeeperTest, FirstRunRevertsWhenThePreferredTypeDoesNotOpen)
{
    addType("Generico", { card("Onboard", { 48000.0 }, { 1024 }) });
    auto jack = card("system", { 48000.0 }, { 256 });
    jack.refusedRates = { 48000.0 };
    addType("JACK", { jack });
    ASSERT_TRUE(open("Generico", "Onboard", 48000.0, 1024).isEmpty());

    keeper.tuneAudioOnFirstRun();
    EXPECT_EQ(logs.count("AUDIO_DESKTOP preferred_type_failed preferred=\"JACK\" reverting_to=\"Generico\""), 1);
    EXPECT_EQ(deviceManager.getCurrentAudioDeviceType(), "Generico");
    ASSERT_NE(deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(settings.getIntValue("desktopFirstRunAudioTuned"), 1);
}

TEST_F(AudioSetupKeeperTest, ScanThatThrowsIsSkipped)
{
    auto& type = addType("JACK", { card("system", { 48000.0 }, { 256 }) });
    type.throwOnScan = true;
    EXPECT_FALSE(keeper.deviceTypeHasOutputDevices(type));
    EXPECT_EQ(logs.count("AUDIO_DESKTOP scan_failed type=\"JACK\""), 1);
}

TEST_F(AudioSetupKeeperTest, LowRateIsRaisedOnceWithANotice)
{
    collectUserTexts();
    addType("Fake", { card("Placa", { 22050.0, 44100.0, 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 22050.0, 256).isEmpty());

    keeper.checkLowSampleRate();
    EXPECT_EQ(deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(logs.count("AUDIO_RATE baixa=22050 driver=\"Placa\" pedida=44100 ficou=44100"), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], juce::String::fromUTF8("Áudio em 44100 Hz (o driver tinha aberto em 22050 Hz)"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(AudioSetupKeeperTest, LowRateWithoutAGoodRateAlertsOnceWhileTheRateStays)
{
    collectUserTexts();
    addType("Fake", { card("Placa", { 32000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 32000.0, 256).isEmpty());

    keeper.checkLowSampleRate();
    keeper.handleDeviceManagerChange(); // further broadcasts at the same rate
    keeper.handleDeviceManagerChange();
    EXPECT_EQ(logs.count("AUDIO_RATE baixa=32000 driver=\"Placa\" sem taxa a partir de 44100"), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(juce::String::fromUTF8("Taxa de áudio baixa|O driver \"Placa\" abriu em 32000 Hz e não oferece 44.100 Hz ou mais.")));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AudioSetupKeeperTest, RefusedRateFallsBackToThePreviousSetupAndAlerts)
{
    collectUserTexts();
    auto spec = card("Placa", { 22050.0, 44100.0 }, { 256 });
    spec.refusedRates = { 44100.0 };
    addType("Fake", { spec });
    ASSERT_TRUE(open("Fake", "Placa", 22050.0, 256).isEmpty());

    const auto result = keeper.ensureSampleRateAtLeast44k(false);
    EXPECT_EQ(result.outcome, 2);
    EXPECT_EQ(result.rateFound, 22050.0);
    EXPECT_EQ(result.rateAsked, 44100.0);
    EXPECT_EQ(result.rateNow, 22050.0); // the previous setup was opened again
    EXPECT_TRUE(result.error.isNotEmpty());
    ASSERT_NE(deviceManager.getCurrentAudioDevice(), nullptr);

    keeper.checkLowSampleRate();
    keeper.checkLowSampleRate();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(juce::String::fromUTF8("e não aceitou 44100 Hz.")));
}

TEST_F(AudioSetupKeeperTest, InputOnADeviceWithoutInputsFailsAndLeavesTheOutput)
{
    addType("Fake", { card("SoSaida", { 48000.0 }, { 256 }, 0) });
    ASSERT_TRUE(open("Fake", "SoSaida", 48000.0, 256).isEmpty());
    inputEnabled = true;
    EXPECT_FALSE(keeper.setAudioInputEnabled(true));
    EXPECT_EQ(logs.count("AUDIO_INPUT enable_failed reason=no_input_channels"), 1);
    ASSERT_NE(deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE(deviceManager.getCurrentAudioDevice()->isOpen());
}

TEST_F(AudioSetupKeeperTest, InputSwitchesOnAndOffWithoutTouchingTheOutput)
{
    addType("Fake", { card("Placa", { 48000.0 }, { 256 }, 4) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());
    inputEnabled = true;
    EXPECT_TRUE(keeper.syncAudioInputState());
    EXPECT_EQ(deviceManager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits(), 2);
    EXPECT_EQ(logs.count("AUDIO_INPUT enabled=1 active_channels=2"), 1);

    inputEnabled = false;
    EXPECT_TRUE(keeper.syncAudioInputState());
    EXPECT_TRUE(deviceManager.getAudioDeviceSetup().inputChannels.isZero());
    EXPECT_TRUE(deviceManager.getCurrentAudioDevice()->getActiveInputChannels().isZero());
    EXPECT_EQ(deviceManager.getAudioDeviceSetup().outputDeviceName, "Placa");
}

TEST_F(AudioSetupKeeperTest, ReconnectOncePerDistinctDeviceList)
{
    auto& type = addType("Fake", { card("USB", { 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "USB", 48000.0, 256).isEmpty());
    settings.setValue("bufferSize", 256); // not a first run

    // Unplugged: the device is gone and the list is empty.
    deviceManager.closeAudioDevice();
    type.setDevices({});
    keeper.handleDeviceManagerChange();
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT"), 0);

    // Another interface appears: one attempt, which opens it.
    type.setDevices({ card("Outra", { 48000.0 }, { 256 }) });
    keeper.setAudioErrorText("Falha");
    keeper.autoReconnect();
    keeper.autoReconnect();
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"Outra\" ok"), 1);
    ASSERT_NE(deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(deviceManager.getCurrentAudioDevice()->getName(), "Outra");
    EXPECT_TRUE(keeper.getAudioErrorText().isEmpty());
}

TEST_F(AudioSetupKeeperTest, ChangeLineDescribesTheDeviceAndSavesOnlyWithThePageOpen)
{
    addType("Fake", { card("Placa", { 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());
    keeper.setStarting(false);

    keeper.handleDeviceManagerChange();
    EXPECT_EQ(logs.count("AUDIO_CHANGE type=\"Fake\" output=\"Placa\" input=\"\" inChannels=0 inputAuthorised=0 "
                         "inputPolicyOk=1 buffer=256 rate=48000 open=yes \"Placa\""), 1);
    EXPECT_FALSE(settings.containsKey("audioSetup"));

    keeper.setAudioPageOpen(true);
    keeper.handleDeviceManagerChange();
    EXPECT_TRUE(settings.containsKey("audioSetup"));
}

TEST_F(AudioSetupKeeperTest, RestartReopensTheLastDeviceOrReportsFailure)
{
    juce::StringArray tooltips;
    AudioSetupKeeper::Hooks hooks;
    hooks.setErrorTooltip = [&](const juce::String& t) { tooltips.add(t); };
    keeper.setHooks(hooks);

    auto& type = addType("Fake", { card("Placa", { 48000.0 }, { 256 }) });
    ASSERT_TRUE(open("Fake", "Placa", 48000.0, 256).isEmpty());
    keeper.restartAudio();
    EXPECT_EQ(logs.count("AUDIO_RESTART ready: Placa"), 1);
    EXPECT_TRUE(keeper.getAudioErrorText().isEmpty());

    type.setDevices({});
    keeper.restartAudio();
    EXPECT_EQ(logs.count("AUDIO_RESTART failed: "), 1);
    EXPECT_EQ(keeper.getAudioErrorText(), juce::String::fromUTF8("A interface não foi reaberta. Confira a conexão e a saída escolhida."));
    EXPECT_EQ(tooltips.size(), 1);
}

namespace
{
// The open device closes itself without telling the device manager, as the
// framework's JACK device does when its server quits.
void quitUnderneath(juce::AudioDeviceManager& dm)
{
    ASSERT_NE(dm.getCurrentAudioDevice(), nullptr);
    dm.getCurrentAudioDevice()->close();
}
} // namespace

// The server behind the open device quits and comes back: the loss is told
// once, nothing is tried while the list is empty, and the device is opened
// again at the first tick that lists it, with the return told as well.
TEST_F(AudioSetupKeeperTest, DeviceThatQuitUnderneathIsReopenedWhenItComesBack)
{
    juce::Array<bool> states;
    AudioSetupKeeper::Hooks hooks;
    hooks.showNotice = [this](const juce::String& t) { notices.add(t); };
    hooks.deviceStateChanged = [&](bool running) { states.add(running); };
    keeper.setHooks(hooks);

    auto& type = addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    settings.setValue("bufferSize", 128);
    keeper.setStarting(false);
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_LOST"), 0);

    quitUnderneath(deviceManager);
    type.setDevices({});
    keeper.watchDevice();
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_LOST device=\"system\" type=\"JACK\""), 1);
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT"), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], juce::String::fromUTF8("Sem áudio: a interface system parou. Tentando reconectar…"));

    type.setDevices({ card("system", { 48000.0 }, { 128 }) });
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" ok"), 1);
    ASSERT_TRUE(keeper.isDeviceRunning());
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_BACK device=\"system\" type=\"JACK\" after_ms="), 1);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1], juce::String::fromUTF8("Áudio de volta: system"));
    EXPECT_EQ(states, juce::Array<bool>({ false, true }));
}

// A device that stopped while still listed is really reopened; the reconnect
// line says "ok" only when the device runs afterwards.
TEST_F(AudioSetupKeeperTest, ReconnectLineTellsWhetherTheDeviceRuns)
{
    auto& type = addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    settings.setValue("bufferSize", 128);
    keeper.watchDevice();

    quitUnderneath(deviceManager);
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" ok"), 1);
    EXPECT_TRUE(keeper.isDeviceRunning());
    keeper.watchDevice();

    // Listed, but refusing to open at its rate: the line says so.
    quitUnderneath(deviceManager);
    auto refusing = card("system", { 48000.0 }, { 128 });
    refusing.refusedRates = { 48000.0 };
    type.setDevices({ refusing });
    keeper.watchDevice();
    EXPECT_FALSE(keeper.isDeviceRunning());
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" error="), 1);

    // The same list is tried again every few ticks, and opens once it can.
    type.setDevices({ card("system", { 48000.0 }, { 128 }) });
    for (int i = 0; i < AudioSetupKeeper::retryEveryTicks && ! keeper.isDeviceRunning(); ++i)
        keeper.watchDevice();
    EXPECT_TRUE(keeper.isDeviceRunning());
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" ok"), 2);
}

// No device at start: the user is told in an alert, and a server that starts
// later (a preferred type that now lists an output) is taken by itself.
TEST_F(AudioSetupKeeperTest, NoDeviceAtStartIsToldAndAServerStartedLaterIsFound)
{
    collectUserTexts();
    addType("ALSA", {});
    auto& jack = addType("JACK", {});
    deviceManager.initialise(0, 2, nullptr, true);
    ASSERT_EQ(deviceManager.getCurrentAudioDevice(), nullptr);
    settings.setValue("bufferSize", 128);

    keeper.watchDevice();
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_LOST device=\"\" reason=no_device_at_start"), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(juce::String::fromUTF8("Sem áudio|Nenhuma interface de áudio abriu."))) << alerts[0];

    jack.setDevices({ card("system", { 48000.0 }, { 128 }) });
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT type=\"JACK\" ok"), 1);
    ASSERT_TRUE(keeper.isDeviceRunning());
    EXPECT_EQ(deviceManager.getCurrentAudioDeviceType(), "JACK");
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_BACK device=\"system\" type=\"JACK\""), 1);
}

// The device a server started late offers is opened once, with the input
// policy already in its setup, as one present at start: a device opened with
// its default inputs and then reopened by the policy would drop, on a JACK
// server, every connection other clients made to its ports in between.
TEST_F(AudioSetupKeeperTest, DeviceOfALateServerOpensOnceWithTheInputPolicy)
{
    struct StartCounter : juce::AudioIODeviceCallback
    {
        int starts = 0;
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                              const juce::AudioIODeviceCallbackContext&) override {}
        void audioDeviceAboutToStart(juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override {}
    };
    struct Case { bool input; int activeInputs; };
    for (const auto c : { Case { false, 0 }, Case { true, 2 } })
    {
        SCOPED_TRACE(c.input ? "input on" : "input off");
        juce::AudioDeviceManager manager;
        std::atomic<bool> input { c.input };
        AudioSetupKeeper watcher(manager, settings, input);
        manager.addAudioDeviceType(std::make_unique<FakeDeviceType>("ALSA", juce::Array<FakeDeviceSpec>()));
        auto jackOwned = std::make_unique<FakeDeviceType>("JACK", juce::Array<FakeDeviceSpec>());
        auto& jack = *jackOwned;
        manager.addAudioDeviceType(std::move(jackOwned));
        manager.initialise(c.input ? 2 : 0, 2, nullptr, true);
        ASSERT_EQ(manager.getCurrentAudioDevice(), nullptr);
        StartCounter counter;
        manager.addAudioCallback(&counter);
        watcher.watchDevice();

        jack.setDevices({ card("system", { 48000.0 }, { 128 }, 4) });
        watcher.watchDevice();
        watcher.handleDeviceManagerChange(); // as the change broadcast does
        ASSERT_TRUE(watcher.isDeviceRunning());
        EXPECT_EQ(manager.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ(counter.starts, 1);
        EXPECT_EQ(manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), c.activeInputs);
        EXPECT_EQ(manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_TRUE(watcher.syncAudioInputState());
        manager.removeAudioCallback(&counter);
        manager.closeAudioDevice();
    }
}

namespace
{
// The device manager's callback tells the keeper of a stop, as the audio host does.
struct ForwardStop : juce::AudioIODeviceCallback
{
    explicit ForwardStop(AudioSetupKeeper& k) : keeper(k) {}
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                          const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override { keeper.deviceStopped(); }
    AudioSetupKeeper& keeper;
};

// Plays a quitting JACK server's notification thread on a device: closes it,
// then, 300 ms later, calls close() again unless the device was deleted
// meanwhile (the framework's second shutdown call would run into it).
class SecondCloseDriver
{
public:
    explicit SecondCloseDriver(tavreltest::FakeDevice& d) : device(d)
    {
        device.onDeleted = [this] { deleted = true; };
        thread = std::thread([this] {
            device.close();
            closed.signal();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            deletedBeforeSecondCall = deleted.load();
            if (! deleted.load())
                device.close(); // the second call
        });
    }
    ~SecondCloseDriver()
    {
        join();
        if (! deleted.load())
            device.onDeleted = nullptr;
    }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    bool waitUntilClosed() { return closed.wait(5000); }

    std::atomic<bool> deleted { false }, deletedBeforeSecondCall { false };

private:
    tavreltest::FakeDevice& device;
    juce::WaitableEvent closed;
    std::thread thread;
};
} // namespace

// A driver that closes its device from a thread of its own, as a JACK server
// that quits does (and that thread calls into the device once more a moment
// later): the device is neither deleted nor replaced, and no type is scanned,
// until that thread has ended; then the closed device goes, and the output
// is looked for again a moment later.
TEST_F(AudioSetupKeeperTest, DeviceClosedFromADriverThreadIsKeptUntilThatThreadEnds)
{
    ForwardStop forward { keeper };

    auto& type = addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    deviceManager.addAudioCallback(&forward);
    settings.setValue("bufferSize", 128);
    keeper.watchDevice();
    auto* device = deviceManager.getCurrentAudioDevice();

    juce::WaitableEvent closed, threadMayEnd;
    std::thread driver([&] {
        device->close();
        closed.signal();
        threadMayEnd.wait(10000);
        device->close(); // the second call
    });
    const auto cleanUp = juce::ScopeGuard { [&] {
        threadMayEnd.signal();
        if (driver.joinable())
            driver.join();
        deviceManager.removeAudioCallback(&forward);
    } };
    ASSERT_TRUE(closed.wait(5000));
    const int scans = type.scans;
    keeper.handleDeviceManagerChange(); // the broadcast of the stop
    for (int i = 0; i < 2 * AudioSetupKeeper::retryEveryTicks; ++i)
        keeper.watchDevice();
    EXPECT_EQ(deviceManager.getCurrentAudioDevice(), device);
    EXPECT_EQ(type.scans, scans);
    EXPECT_EQ(logs.count("AUDIO_LOST device=\"system\""), 1);
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT"), 0);

    threadMayEnd.signal();
    driver.join();
    // The system lists a joined thread a moment longer: the watch ticks until
    // it sees the thread gone, within a deadline far past that moment.
    const auto goneBy = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    keeper.watchDevice();
    while (deviceManager.getCurrentAudioDevice() != nullptr && juce::Time::getMillisecondCounterHiRes() < goneBy)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        keeper.watchDevice();
    }
    EXPECT_EQ(deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(type.scans, scans) << "a server that closed its clients may not have gone yet";
    // The pause ends in a reconnect: the watch ticks on (as the message
    // thread's timer does) until it comes, within a deadline far past the pause.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + JackShutdownWatch::scanPauseMs + 20000.0;
    while (!keeper.isDeviceRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        keeper.watchDevice();
    }
    EXPECT_TRUE(keeper.isDeviceRunning());
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" ok"), 1);
}

// The program's own restart deletes the device at once, but a driver thread
// that closed it (a JACK server that quit) calls into it once more a moment
// later: the restart waits for that thread to end before deleting the device
// (deleted in between, the framework's second shutdown call ran on a deleted
// object: "pure virtual method called").
TEST_F(AudioSetupKeeperTest, RestartWaitsForTheDriverThreadThatClosedTheDevice)
{
    ForwardStop forward { keeper };
    addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    deviceManager.addAudioCallback(&forward);
    auto* device = dynamic_cast<tavreltest::FakeDevice*>(deviceManager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);
    const auto cleanUp = juce::ScopeGuard { [&] { deviceManager.removeAudioCallback(&forward); } };
    SecondCloseDriver driver { *device };
    ASSERT_TRUE(driver.waitUntilClosed());
    EXPECT_FALSE(keeper.waitUntilClosedDeviceMayGo(50.0)) << "the driver thread still runs";
    EXPECT_FALSE(driver.deleted.load());

    keeper.restartAudio();
    EXPECT_TRUE(driver.deleted.load());
    driver.join();
    EXPECT_FALSE(driver.deletedBeforeSecondCall.load());
    EXPECT_TRUE(keeper.isDeviceRunning());
    EXPECT_EQ(logs.count("AUDIO_RESTART ready: system"), 1);
    EXPECT_TRUE(keeper.waitUntilClosedDeviceMayGo(0.0)) << "nothing is held once the device runs again";
}

// While the audio page is open the user's choice is left alone.
TEST_F(AudioSetupKeeperTest, NoReconnectWhileTheAudioPageIsOpen)
{
    addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    keeper.watchDevice();
    keeper.setAudioPageOpen(true);
    quitUnderneath(deviceManager);
    for (int i = 0; i < 2 * AudioSetupKeeper::retryEveryTicks; ++i)
        keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_LOST"), 1);
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT"), 0);
    EXPECT_FALSE(keeper.isDeviceRunning());
}

namespace
{
// Remembers the last device it made, so that a test can play the driver
// thread on the device itself (the manager holds it wrapped).
class KeeperTestRecordingType : public FakeDeviceType
{
public:
    using FakeDeviceType::FakeDeviceType;
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String& in) override
    {
        last = dynamic_cast<tavreltest::FakeDevice*>(FakeDeviceType::createDevice(out, in));
        return last;
    }
    tavreltest::FakeDevice* last = nullptr;
};
} // namespace

// Every way the user or the first run replaces the device (another card, another
// input, another driver, the first-run tuning) deletes the old one at once;
// after a JACK server quit, the thread that closed it calls into it once more a
// moment later. Each of them waits for that thread, through the one device
// manager the audio host runs on.
TEST(AudioSetupKeeperDeviceChange, EveryChangeWaitsForTheDriverThreadThatClosedTheDevice)
{
    struct Case { const char* name; std::function<void(juce::AudioDeviceManager&, AudioSetupKeeper&)> change; };
    const Case cases[] = {
        { "card", [](juce::AudioDeviceManager& dm, AudioSetupKeeper&) {
              auto setup = dm.getAudioDeviceSetup();
              setup.outputDeviceName = "usb";
              dm.setAudioDeviceSetup(setup, true);
          } },
        { "input", [](juce::AudioDeviceManager& dm, AudioSetupKeeper&) {
              auto setup = dm.getAudioDeviceSetup();
              setup.inputDeviceName = "usb";
              setup.useDefaultInputChannels = false;
              setup.inputChannels.setRange(0, 2, true);
              dm.setAudioDeviceSetup(setup, true);
          } },
        { "driver", [](juce::AudioDeviceManager& dm, AudioSetupKeeper&) { dm.setCurrentAudioDeviceType("JACK", true); } },
        { "first run", [](juce::AudioDeviceManager&, AudioSetupKeeper& keeper) { keeper.tuneAudioOnFirstRun(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tavreltest::TempDir dir;
        juce::PropertiesFile settings { optionsIn(dir.file()) };
        HeldDeviceManager deviceManager;
        std::atomic<bool> inputEnabled { false };
        AudioSetupKeeper keeper { deviceManager, settings, inputEnabled };
        ForwardStop forward { keeper };

        auto alsa = std::make_unique<KeeperTestRecordingType>(
            "ALSA", juce::Array<FakeDeviceSpec> { card("system", { 48000.0 }, { 128 }), card("usb", { 48000.0 }, { 128 }) });
        auto& recording = *alsa;
        deviceManager.addAudioDeviceType(deviceManager.wrap(std::move(alsa)));
        deviceManager.addAudioDeviceType(deviceManager.wrap(
            std::make_unique<FakeDeviceType>("JACK", juce::Array<FakeDeviceSpec> { card("jack", { 48000.0 }, { 128 }) })));
        deviceManager.setCurrentAudioDeviceType("ALSA", false);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        ASSERT_TRUE(deviceManager.setAudioDeviceSetup(setup, false).isEmpty());
        deviceManager.addAudioCallback(&forward);
        const auto cleanUp = juce::ScopeGuard { [&] {
            deviceManager.removeAudioCallback(&forward);
            deviceManager.closeAudioDevice();
        } };
        auto* device = recording.last;
        ASSERT_NE(device, nullptr);
        SecondCloseDriver driver { *device };
        ASSERT_TRUE(driver.waitUntilClosed());

        c.change(deviceManager, keeper);
        driver.join();
        EXPECT_TRUE(driver.deleted.load());
        EXPECT_FALSE(driver.deletedBeforeSecondCall.load());
        EXPECT_TRUE(keeper.isDeviceRunning());
    }
}

// A JACK device that runs but no longer calls the program back (its server
// stopped running this client without telling it) is taken as lost after a
// few seconds and opened again; one that calls back is left alone.
TEST_F(AudioSetupKeeperTest, JackDeviceThatStopsCallingBackIsOpenedAgain)
{
    std::atomic<double> lastCallback { 0.0 };
    AudioSetupKeeper::Hooks hooks;
    hooks.showNotice = [this](const juce::String& t) { notices.add(t); };
    hooks.lastCallbackMs = [&] { return lastCallback.load(); };
    keeper.setHooks(hooks);

    addType("JACK", { card("system", { 48000.0 }, { 128 }) });
    ASSERT_TRUE(open("JACK", "system", 48000.0, 128).isEmpty());
    settings.setValue("bufferSize", 128);
    keeper.setStarting(false);
    keeper.watchDevice(); // the watch starts here
    auto* first = deviceManager.getCurrentAudioDevice();

    std::this_thread::sleep_for(std::chrono::milliseconds((int) AudioSetupKeeper::stalledDeviceMs + 100));
    lastCallback = juce::Time::getMillisecondCounterHiRes(); // it calls back
    keeper.watchDevice();
    EXPECT_EQ(deviceManager.getCurrentAudioDevice(), first);
    EXPECT_EQ(logs.count("AUDIO_STALLED"), 0);

    lastCallback = juce::Time::getMillisecondCounterHiRes() - AudioSetupKeeper::stalledDeviceMs - 100.0;
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_STALLED device=\"system\" silent_ms="), 1);
    EXPECT_EQ(logs.count("AUDIO_LOST device=\"system\" type=\"JACK\""), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], juce::String::fromUTF8("Sem áudio: a interface system parou. Tentando reconectar…"));
    // (A JACK shutdown another test of this process saw may hold new clients
    // back for a moment.)
    for (int i = 0; i < 60 && ! keeper.isDeviceRunning(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        keeper.watchDevice();
    }
    EXPECT_EQ(logs.count("AUDIO_AUTORECONNECT output=\"system\" ok"), 1);
    ASSERT_TRUE(keeper.isDeviceRunning());

    // The reopened device has its own grace time before it counts as silent.
    keeper.watchDevice();
    EXPECT_EQ(logs.count("AUDIO_STALLED"), 1);
    EXPECT_EQ(logs.count("AUDIO_BACK device=\"system\" type=\"JACK\" after_ms="), 1);
}
