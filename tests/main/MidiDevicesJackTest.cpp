#include "main/AudioHost.h"

#include "editor/TimbresEditor.h"
#include "engine/ChannelRouting.h"
#include "engine/MidiInputTally.h"
#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/MainComponent.h"
#include "midi/MidiInputList.h"
#include "midi/MidiMapEngine.h"
#include "midi/surface/LaunchkeyMessages.h"
#include "platform/JackQuitCloses.h"
#include "platform/OperationCounter.h"
#include "platform/QuitSteps.h"
#include "support/JackMidiDevice.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>

// The audio host on a private JACK server where the test plugs controllers in
// and out as JACK MIDI ports, the way they reach the program on Linux.
namespace
{
class MidiDevicesOnJack : public ::testing::Test
{
protected:
    tavreltest::JackDummyServer server { 48000, 128 };
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataDir { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    maintest::LogCapture log;
};

std::vector<int> bytesOf(const juce::MidiMessage& m)
{
    return std::vector<int>(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

bool contains(const std::vector<std::vector<int>>& list, const std::vector<int>& message)
{
    return std::find(list.begin(), list.end(), message) != list.end();
}
} // namespace

TEST_F(MidiDevicesOnJack, AKeyboardPluggedInAfterStartIsOpenedPlaysAndIsClosedWhenUnplugged)
{
    TAVREL_SKIP_WITHOUT_JACK(server);

    AudioHost host(true, nullptr);
    const juce::String opened = "MIDI IN: \"Arturia KeyLab 49:out\"  id=jack:Arturia KeyLab 49:out  -> LIGADA";
    EXPECT_FALSE(log.contains(opened));

    tavreltest::JackMidiDevice keyboard("Arturia KeyLab 49");
    ASSERT_TRUE(keyboard.ok());
    const int port = keyboard.addOutput("out");
    // The housekeeping tick sees the new port and opens it.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return log.contains(opened); }, 15000)) << log.all();
    EXPECT_TRUE(log.contains("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49:out e salvo")) << log.all();
    ASSERT_NE(host.getSettingsFile(), nullptr);
    EXPECT_EQ(host.getSettingsFile()->getValue("midiProfilesOffered"), "Arturia KeyLab 49:out");
    // The header's keyboard line lists it.
    const auto jackInputs = host.getMidiInputList().enabled(juce::Time::getMillisecondCounter());
    ASSERT_EQ(jackInputs.size(), 1);
    EXPECT_EQ(jackInputs[0].name, "Arturia KeyLab 49:out");
    EXPECT_EQ(jackInputs[0].identifier, "jack:Arturia KeyLab 49:out");
    // A pad key mapped to one of its notes shows as connected on the pad page.
    EXPECT_EQ(host.listenedMidiInputIdentifiers(), juce::StringArray("jack:Arturia KeyLab 49:out"));
    std::array<PadKeyMapping, 13> padKeys {};
    host.padPageHooks.keyLabels = [&](const std::array<PadKeyMapping, 13>& keys) { padKeys = keys; };
    auto& maps = host.getMidiMapEngine();
    {
        const juce::ScopedLock sl(maps.getState().mapDataLock);
        maps.getState().noteMap[{ "midi:jack:Arturia KeyLab 49:out", 1, 48, true, "Arturia KeyLab 49:out" }] =
            MidiAction::make(MidiAction::padTone, 2);
    }
    maps.getNoteMapDispatch().publishNoteMapToPad();
    EXPECT_EQ(padKeys[2].label, "C2");
    EXPECT_TRUE(padKeys[2].connected);

    // A key played on it reaches the engine's input.
    auto& tally = host.getMidiInputTally();
    const auto before = tally.inputNoteOn[62].load();
    keyboard.play(port, 0x90, 62, 100);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOn[62].load() > before; }, 5000));

    // Unplugged: closed and logged by the next scan.
    keyboard.removeOutput(port);
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return log.contains("MIDI IN removida e fechada: id=jack:Arturia KeyLab 49:out"); }, 15000))
        << log.all();
    EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume"));
    EXPECT_TRUE(host.getMidiInputList().enabled(juce::Time::getMillisecondCounter()).isEmpty());
    EXPECT_TRUE(host.listenedMidiInputIdentifiers().isEmpty());
    maps.getNoteMapDispatch().publishNoteMapToPad();
    EXPECT_FALSE(padKeys[2].connected);
}

TEST_F(MidiDevicesOnJack, ALaunchkeyPresentAtStartIsDrivenAndLetGo)
{
    TAVREL_SKIP_WITHOUT_JACK(server);

    // Its DAW port pair (what the program sends is recorded) beside its keyboard port.
    tavreltest::JackMidiDevice launchkey("Launchkey MK3 49");
    ASSERT_TRUE(launchkey.ok());
    launchkey.addInput("LKMK3 DAW In");
    const int dawOut = launchkey.addOutput("LKMK3 DAW Out");
    launchkey.addOutput("LKMK3 MIDI Out");
    AudioHost host(true, nullptr);
    EXPECT_TRUE(log.contains("LAUNCHKEY: porta DAW aberta (entrada e saida)")) << log.all();
    // The keyboard port plays; the DAW port belongs to the surface.
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 DAW Out\"  id=jack:Launchkey MK3 49:LKMK3 DAW Out"
                             "  -> DAW (desligada)"))
        << log.all();
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 MIDI Out\"  id=jack:Launchkey MK3 49:LKMK3 MIDI Out"
                             "  -> LIGADA"));

    // DAW mode, the fader and knob configurations, the title image and the labels arrive in order.
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return contains(launchkey.received(), bytesOf(launchkey::displayText(13, 0, "MASTER"))); }, 5000));
    const auto got = launchkey.received();
    ASSERT_GE(got.size(), 20u);
    EXPECT_EQ(got[0], std::vector<int>({ 0x9F, 0x0C, 0x7F }));
    EXPECT_EQ(got[1], std::vector<int>({ 0xB6, 0x46, 0x7F }));
    EXPECT_EQ(got[2], bytesOf(launchkey::displayConfig(5, 0x64)));
    EXPECT_EQ(got[18], bytesOf(launchkey::displayConfig(28, 0x64)));
    ASSERT_EQ(got[19].size(), 1225u);
    EXPECT_EQ(std::vector<int>(got[19].begin(), got[19].begin() + 8),
              std::vector<int>({ 0xF0, 0x00, 0x20, 0x29, 0x02, 0x14, 0x09, 0x21 }));
    EXPECT_TRUE(contains(got, bytesOf(launchkey::displayText(0x20, 0, "TavrelDAW"))));

    // Fader 1 moves channel 1's volume (nothing mapped it).
    auto* engine = host.getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    auto* volume = engine->getParameters()[0];
    for (auto* p : engine->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId != nullptr && withId->paramID == "vol0")
            volume = p;
    launchkey.play(dawOut, 0xBF, 5, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return volume->getValue() == 0.0f; }, 5000)) << volume->getValue();
    launchkey.play(dawOut, 0xBF, 5, 127);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return volume->getValue() == 1.0f; }, 5000)) << volume->getValue();

    // Switched off: every pad light off, the display released, DAW mode off.
    const auto before = launchkey.received().size();
    host.setLaunchkeyMappingEnabled(false);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return contains(launchkey.received(), { 0x9F, 0x0C, 0x00 }); }, 5000));
    const auto after = launchkey.received();
    ASSERT_EQ(after.size(), before + 18);
    EXPECT_EQ(after[before], std::vector<int>({ 0x90, 96, 0 }));
    EXPECT_EQ(after[before + 15], std::vector<int>({ 0x90, 119, 0 }));
    EXPECT_EQ(after[before + 16], bytesOf(launchkey::displayConfig(0x20, 0x00)));
    // Off, the DAW port is an ordinary input again.
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 DAW Out\"  id=jack:Launchkey MK3 49:LKMK3 DAW Out"
                             "  -> LIGADA"));

    // Switched on again, with the keyboard still plugged in: the surface takes
    // the DAW port back at once, sets DAW mode and its labels again, and fader 1
    // moves channel 1's volume again.
    const auto whileOff = launchkey.received().size();
    host.setLaunchkeyMappingEnabled(true);
    const auto sinceOn = [&] {
        const auto all = launchkey.received();
        return std::vector<std::vector<int>>(all.begin() + (std::ptrdiff_t) std::min(whileOff, all.size()), all.end());
    };
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return contains(sinceOn(), bytesOf(launchkey::displayText(13, 0, "MASTER"))); }, 5000));
    EXPECT_EQ(sinceOn().front(), std::vector<int>({ 0x9F, 0x0C, 0x7F }));
    launchkey.play(dawOut, 0xBF, 5, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return volume->getValue() == 0.0f; }, 5000)) << volume->getValue();
}

TEST_F(MidiDevicesOnJack, AKeyboardPresentAtStartGetsBothProfileRoutes)
{
    TAVREL_SKIP_WITHOUT_JACK(server);
    // The first scan waits for the engine, so CC 1 finds its target too.
    tavreltest::JackMidiDevice keyboard("M-Audio Oxygen 49");
    ASSERT_TRUE(keyboard.ok());
    keyboard.addOutput("out");

    AudioHost host(true, nullptr);
    EXPECT_TRUE(log.contains("MIDI_PROFILE: M-Audio aplicado a M-Audio Oxygen 49:out e salvo")) << log.all();
    {
        auto& state = host.getMidiMapEngine().getState();
        const juce::ScopedLock sl(state.mapDataLock);
        ASSERT_EQ(state.ccParameterMap.size(), 2u);
        EXPECT_EQ(state.ccParameterMap.begin()->first.number, 1);
        EXPECT_EQ(state.ccParameterMap.begin()->second.id, "rvb0");
        EXPECT_EQ(state.ccParameterMap.rbegin()->first.number, 7);
        EXPECT_EQ(state.ccParameterMap.rbegin()->second.pluginId, "internal:v1:master");
    }
}

// The profile's CC 1 turns channel 1's reverb knob, played on the keyboard
// itself: its route names the slot the way the dispatch finds it.
TEST_F(MidiDevicesOnJack, TheProfilesModWheelTurnsChannelOnesReverb)
{
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::JackMidiDevice keyboard("Arturia KeyLab 49");
    ASSERT_TRUE(keyboard.ok());
    const int port = keyboard.addOutput("out");

    AudioHost host(true, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return log.contains("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49:out e salvo"); }, 15000))
        << log.all();
    auto* engine = host.getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    juce::AudioProcessorParameter* reverb = nullptr;
    for (auto* p : engine->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId != nullptr && withId->paramID == "rvb0")
            reverb = p;
    ASSERT_NE(reverb, nullptr);
    ASSERT_EQ(reverb->getValue(), 0.0f);

    // The wheel from the bottom (where the knob stands, so it takes it at once), then to the top.
    const juce::String route = "MIDI MAP: CC 1 canal 1 de midi:jack:Arturia KeyLab 49:out -> Canal 1 Reverb  ";
    // The port may take a moment to be connected after it was opened: the
    // wheel is moved (at the bottom) until a message arrives, as a player's does.
    bool atBottom = false;
    for (int i = 0; i < 50 && !atBottom; ++i)
    {
        keyboard.play(port, 0xB0, 1, 0);
        atBottom = tavreltest::pumpUntil([&] { return log.containsPrefix(route + "valor=0"); }, 200);
    }
    ASSERT_TRUE(atBottom) << log.all();
    EXPECT_TRUE(log.contains(route + "valor=0  APLICADO")) << log.all();
    keyboard.play(port, 0xB0, 1, 127);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return reverb->getValue() == 1.0f; }, 5000))
        << reverb->getValue() << "\n" << log.all();
    EXPECT_FALSE(log.all().contains("ALVO AUSENTE")) << log.all();
}

namespace
{
constexpr const char* channelKeyboardName = "Teclado do Canal";
const juce::String channelKeyboardPort = "Teclado do Canal:out";
const juce::String channelKeyboardId = "jack:Teclado do Canal:out";

// The chooser's id of the item whose text is given, or 0.
int itemIdWithText(juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
            return box.getItemId(i);
    return 0;
}
} // namespace

// A keyboard the program reads through JACK (not one of the framework's MIDI
// inputs) is offered in a channel's MIDI input chooser of the console; picked
// there, its notes reach the engine on that channel's MIDI channel.
TEST_F(MidiDevicesOnJack, AJackKeyboardIsOfferedAndPickedForOneChannel)
{
    TAVREL_SKIP_WITHOUT_JACK(server);
    tavreltest::JackMidiDevice keyboard(channelKeyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);

    OperationCounter counter;
    MainComponent mc(false, &counter);
    auto& host = mc.getAudioHost();
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            return log.contains("MIDI IN: \"" + channelKeyboardPort + "\"  id=" + channelKeyboardId + "  -> LIGADA");
        },
        15000))
        << log.all();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getPageHost().console() != nullptr; }, 15000));
    auto& console = *mc.getPageHost().console();

    // The list is read at most every four seconds: read it now.
    console.midiInputList().readAt = 0;
    console.refreshChannelStrips();
    auto& strip = console.strip(1);
    const int item = itemIdWithText(strip.midiInputChooser, "MIDI: " + channelKeyboardPort);
    ASSERT_GE(item, 2) << "the JACK keyboard is not offered";
    EXPECT_EQ(strip.midiInputIds[item - 2], channelKeyboardId);
    // The framework's own inputs know nothing of it: only the JACK port lists it.
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        EXPECT_NE(d.identifier, channelKeyboardId);

    // Picked as the player does (the chooser's change callback).
    strip.midiInputChooser.setSelectedId(item, juce::sendNotificationSync);
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    auto& routing = engine->getChannelRouting();
    {
        std::lock_guard<std::mutex> guard(routing.lock());
        EXPECT_EQ(routing.routing(1).midiDevice, channelKeyboardId);
    }
    // Channel 2 (index 1) takes MIDI channel 2 of its own.
    EXPECT_EQ(routing.routing(1).midiChannel.load(), 2);
    EXPECT_EQ(routing.getDeviceOverrideNames(), juce::StringArray(channelKeyboardId));

    // A note played on MIDI channel 1 reaches the engine on channel 2.
    auto& tally = host.getMidiInputTally();
    const auto onTwo = tally.inputNoteOn[128 + 60].load();
    const auto onOne = tally.inputNoteOn[60].load();
    // Played again when nothing came: a loaded machine's JACK server can skip
    // the cycle that carried it.
    bool reached = false;
    for (int attempt = 0; attempt < 4 && !reached; ++attempt)
    {
        keyboard.play(out, 0x90, 60, 100);
        reached = tavreltest::pumpUntil([&] { return tally.inputNoteOn[128 + 60].load() > onTwo; }, 3000);
    }
    ASSERT_TRUE(reached) << log.all();
    EXPECT_EQ(tally.inputNoteOn[60].load(), onOne);
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOff[128 + 60].load() > 0; }, 5000));
}

// A keyboard plugged in while the console is shown is offered in the
// channels' MIDI input choosers once the program opened it, with nothing else
// changed on the console, and no longer once it is unplugged.
TEST_F(MidiDevicesOnJack, AJackKeyboardPluggedInLaterIsOfferedWithoutAnotherChange)
{
    TAVREL_SKIP_WITHOUT_JACK(server);
    OperationCounter counter;
    MainComponent mc(false, &counter);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getPageHost().console() != nullptr; }, 15000));
    auto& console = *mc.getPageHost().console();
    auto& strip = console.strip(1);
    EXPECT_EQ(itemIdWithText(strip.midiInputChooser, "MIDI: " + channelKeyboardPort), 0);

    tavreltest::JackMidiDevice keyboard(channelKeyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            return log.contains("MIDI IN: \"" + channelKeyboardPort + "\"  id=" + channelKeyboardId + "  -> LIGADA");
        },
        15000))
        << log.all();
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return itemIdWithText(strip.midiInputChooser, "MIDI: " + channelKeyboardPort) >= 2; }, 8000))
        << "the keyboard plugged in is not offered";

    keyboard.removeOutput(out);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return log.contains("MIDI IN removida e fechada: id=" + channelKeyboardId); }, 15000))
        << log.all();
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return itemIdWithText(strip.midiInputChooser, "MIDI: " + channelKeyboardPort) == 0; }, 8000))
        << "the keyboard unplugged is still offered";
}

namespace
{
// The test's server answers nothing from construction (SIGSTOP, as a loaded
// machine's can seem for seconds) until resume(), or until a backstop well
// past any bound, so that a teardown waiting on it fails the test instead of
// hanging it.
class UnansweringServer
{
public:
    UnansweringServer(int serverPid, int backstopMs) : pid(serverPid)
    {
        ::kill(pid, SIGSTOP);
        backstop = std::thread([this, backstopMs] {
            std::unique_lock<std::mutex> waiting(lock);
            wake.wait_for(waiting, std::chrono::milliseconds(backstopMs), [this] { return resumed; });
            ::kill(pid, SIGCONT);
        });
    }
    ~UnansweringServer() { resume(); }
    void resume()
    {
        {
            const std::lock_guard<std::mutex> held(lock);
            resumed = true;
        }
        wake.notify_all();
        if (backstop.joinable())
            backstop.join();
    }

private:
    int pid;
    std::mutex lock;
    std::condition_variable wake;
    bool resumed = false;
    std::thread backstop;
};
} // namespace

// At quit the MIDI side's JACK clients (the keyboard inputs', the Launchkey
// DAW input's and its lister's) close after the saves. A server that does
// not answer must not hold the quit: the host's teardown ends within the
// closes' bound, leaving the unanswered close to the process's end, and once
// the server answers again a new client opens on it.
TEST_F(MidiDevicesOnJack, TheQuitDoesNotWaitForMidiClientsOfAServerThatDoesNotAnswer)
{
    TAVREL_SKIP_WITHOUT_JACK(server);
    ASSERT_GT(server.processId(), 0);

    tavreltest::JackMidiDevice launchkey("Launchkey MK3 49");
    ASSERT_TRUE(launchkey.ok());
    launchkey.addInput("LKMK3 DAW In");
    launchkey.addOutput("LKMK3 DAW Out");
    launchkey.addOutput("LKMK3 MIDI Out");
    auto host = std::make_unique<AudioHost>(true, nullptr);
    ASSERT_TRUE(log.contains("LAUNCHKEY: porta DAW aberta (entrada e saida)")) << log.all();
    ASSERT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 MIDI Out\"  id=jack:Launchkey MK3 49:LKMK3 MIDI Out"
                             "  -> LIGADA"))
        << log.all();

    tavrelplatform::quitsteps::begin("pedido de saida; novas operacoes recusadas");
    double tookMs = 0.0;
    {
        // Far past the bound: only a teardown that waits on the server reaches it.
        constexpr int backstopMs = 40000;
        UnansweringServer stopped(server.processId(), backstopMs);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        host.reset();
        tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        stopped.resume();
    }
    // The bound (3 s) plus everything else the teardown does, with room for a
    // busy machine; a wait on the server lasts until the backstop (40 s).
    EXPECT_LT(tookMs, 20000.0) << log.all();
    EXPECT_TRUE(tavrelplatform::jackquitcloses::leftRunning()) << "a close could not have ended on a stopped server";
    EXPECT_TRUE(log.containsPrefix("ENCERRAMENTO +")) << log.all();
    const auto stepAt = [&](const juce::String& step) {
        for (const auto& line : log.lines)
            if (line.startsWith("ENCERRAMENTO +") && line.endsWith(" ms: " + step))
                return line.fromFirstOccurrenceOf("+", false, false).getIntValue();
        return -1;
    };
    const int handedOver = stepAt("som: fechando os clientes JACK do MIDI em segundo plano (ate 3 s)");
    const int givenUp = stepAt("som: um cliente JACK do MIDI nao fechou em 3 s (o servidor nao responde); "
                               "fica para o fim do processo");
    ASSERT_GE(handedOver, 0) << log.all();
    ASSERT_GE(givenUp, handedOver) << log.all();
    EXPECT_GE(givenUp - handedOver, tavrelplatform::jackquitcloses::boundMs - 50);
    // The saves came before the closes were handed over.
    const int chainSaved = stepAt("som: gravando a cadeia");
    const int settingsSaved = stepAt("som: gravando as configuracoes");
    EXPECT_GE(chainSaved, 0);
    EXPECT_GE(settingsSaved, chainSaved);
    EXPECT_LE(settingsSaved, handedOver);
    // The audio device's close would wait on the library's lock the close
    // left running may hold: it is left for the process's end.
    bool deviceLeft = false;
    for (const auto& line : log.lines)
        deviceLeft = deviceLeft || (line.startsWith("AUDIO_DEVICE_KEPT ") && line.endsWith("(deixado aberto para o fim do processo)"));
    EXPECT_TRUE(deviceLeft) << log.all();

    // Answering again, the server takes a new client of this process (the
    // close left running ends and lets the library's lock go).
    std::unique_ptr<tavreltest::JackMidiDevice> later;
    for (int attempt = 0; attempt < 100 && (later == nullptr || ! later->ok()); ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep(100);
        later = std::make_unique<tavreltest::JackMidiDevice>("Teclado Novo");
    }
    EXPECT_TRUE(later->ok());
}
