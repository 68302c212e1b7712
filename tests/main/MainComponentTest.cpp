#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"

#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/AudioSetupKeeper.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/ParameterTouchMailbox.h"
#include "midi/MidiInputList.h"
#include "midi/MidiMapEngine.h"
#include "pads/PadProcessor.h"
#include "platform/OperationCounter.h"
#include "plugins/ui/ChannelFxDock.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "SlotsRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
class MainComponentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
        ::unsetenv("TAVRELDAW_QA_DATA_DIR");
    }
    juce::String storedChain() const
    {
        return juce::File(dir.file().getChildFile("TavrelDAW.settings")).loadFileAsString();
    }
    tavreltest::TempDir dir;
};
} // namespace

TEST_F(MainComponentFixture, StartsOnJackWithTheEngineInSlotZeroAndSavesTheChain)
{
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    OperationCounter counter;
    {
        maintest::LogCapture log;
        MainComponent mc(false, &counter);
        auto* device = mc.getAudioHost().getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE(device, nullptr) << log.all();
        EXPECT_EQ(device->getTypeName(), "JACK");
        EXPECT_TRUE(log.contains("AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 "
                                 "callback_input_forwarding=0 policy_ok=1"))
            << log.all();
        EXPECT_EQ(mc.getAudioHost().getGraphSlots()[0].slotId, "internal:timbres");
        EXPECT_NE(engineaccess::asEngine(mc.getAudioHost().getGraphSlots()[0].processor.load()), nullptr);
        EXPECT_FALSE(log.containsPrefix("AUDIO_GRAPH")) << log.all();
        if (mc.getAudioHost().isLoading()) // the engine reads its (empty) library first
        {
            EXPECT_TRUE(mc.getAudioHost().getLoadingStatusText() == "Lendo as bibliotecas de samples..."
                        || mc.getAudioHost().getLoadingStatusText() == "Carregando os timbres dos canais...");
        }
        EXPECT_TRUE(maintest::SlotsRig::pumpUntil([&] { return !mc.getAudioHost().isLoading(); }, 10000));
        EXPECT_EQ(mc.getAudioHost().getLoadingStatusText(), juce::String::fromUTF8("Preparando áudio e plugins..."));
        EXPECT_EQ(mc.getAudioHost().getLoadingProgress(), 1.0f);
        EXPECT_EQ(mc.getWidth(), 1280);

        // The JACK thread calls back; the limiter bank was prepared at device start.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (mc.getAudioHost().getDeviceCallbackPath().lastCallbackMs.load() == 0.0
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(mc.getAudioHost().getDeviceCallbackPath().lastCallbackMs.load(), 0.0);
        EXPECT_TRUE(mc.getAudioHost().getDeviceCallbackPath().getLimiterBank().isReady());

        mc.getAudioHost().resetMidiTransport(false);
        EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume"));
    }
    auto chain = juce::parseXML(storedChain());
    ASSERT_NE(chain, nullptr);
    auto* props = chain.get();
    juce::String chainText;
    for (auto* v : props->getChildIterator())
        if (v->getStringAttribute("name") == "chain")
            chainText = v->getStringAttribute("val");
    if (chainText.isEmpty())
        for (auto* v : props->getChildIterator())
            if (v->getStringAttribute("name") == "chain" && v->getFirstChildElement() != nullptr)
                chainText = v->getFirstChildElement()->toString();
    EXPECT_TRUE(chainText.contains("internal:timbres")) << storedChain();

    // The next start restores the chain: no fallback line.
    maintest::LogCapture log;
    MainComponent again(false, &counter);
    EXPECT_FALSE(log.contains("SETUP: slot de instrumento vazio; restaurando Tavrel Live nativo")) << log.all();
    EXPECT_EQ(again.getAudioHost().getGraphSlots()[0].slotId, "internal:timbres");
}

TEST_F(MainComponentFixture, SafeModeNeitherReadsNorWritesTheChain)
{
    const juce::String stored = "<CHAIN inputEnabled=\"1\"><SLOT index=\"0\" id=\"internal:timbres2\"/></CHAIN>";
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = "settings";
        o.folderName = dir.file().getFullPathName();
        juce::PropertiesFile f(o);
        auto xml = juce::parseXML(stored);
        f.setValue("chain", xml.get());
        f.saveIfNeeded();
    }
    const auto before = juce::XmlDocument::parse(storedChain());
    ASSERT_NE(before, nullptr);
    {
        maintest::LogCapture log;
        AudioHost mc(true, nullptr);
        EXPECT_TRUE(log.contains("SAFE_MODE: TavrelDAW iniciou sem restaurar plugins de terceiros"));
        EXPECT_TRUE(log.contains("SAFE_MODE: cadeia salva ignorada; usando instrumentos internos neutros"));
        EXPECT_FALSE(mc.isInputForwardingEnabled()); // the chain was not read
        EXPECT_EQ(mc.getGraphSlots()[0].slotId, "internal:timbres");
        EXPECT_EQ(mc.getFormatManager().getNumFormats(), 0);
        mc.setInputEnabled(true);
    }
    auto after = juce::XmlDocument::parse(storedChain());
    ASSERT_NE(after, nullptr);
    juce::String a, b;
    for (auto* v : before->getChildIterator())
        if (v->getStringAttribute("name") == "chain")
            a = v->toString();
    for (auto* v : after->getChildIterator())
        if (v->getStringAttribute("name") == "chain")
            b = v->toString();
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.isNotEmpty());
}

TEST_F(MainComponentFixture, ClosingStopsParameterWorkAndIdleFollowsOperations)
{
    AudioHost mc(true, nullptr);
    auto* engine = mc.getGraphSlots()[0].processor.load();
    ASSERT_NE(engine, nullptr);
    const int transpose = engineaccess::transposeParameterIndex(*engine);
    if (transpose >= 0)
    {
        mc.audioProcessorParameterChanged(engine, transpose, 0.75f);
        EXPECT_EQ(mc.getPadProcessor()->transpose.load(), 6);
        mc.audioProcessorParameterChanged(engine, transpose, 0.0f);
        EXPECT_EQ(mc.getPadProcessor()->transpose.load(), -12);
        mc.audioProcessorParameterChanged(engine, transpose + 1, 1.0f);
        EXPECT_EQ(mc.getPadProcessor()->transpose.load(), -12);
    }
    EXPECT_TRUE(mc.isIdle());
    mc.beginClosing();
    EXPECT_TRUE(mc.isClosing());
    EXPECT_TRUE(mc.isIdle());
    if (transpose >= 0)
    {
        mc.audioProcessorParameterChanged(engine, transpose, 1.0f);
        EXPECT_EQ(mc.getPadProcessor()->transpose.load(), -12);
    }
}

TEST_F(MainComponentFixture, HousekeepingPromotesTheRunningSetupAtTheTwentyFifthTick)
{
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    maintest::LogCapture log;
    AudioHost mc(false, nullptr);
    ASSERT_NE(mc.getDeviceManager().getCurrentAudioDevice(), nullptr);
    mc.stopTimer(); // ticks are driven by hand
    for (int tick = 1; tick <= 24; ++tick)
        mc.timerCallback();
    EXPECT_FALSE(log.containsPrefix("AUDIO_GOOD")) << log.all();
    EXPECT_TRUE(log.containsPrefix("DIAG: timbre_processors=1 steals=0 nan=0 stream_misses=0 xruns=")) << log.all();
    int diagLines = 0;
    for (const auto& l : log.lines)
        diagLines += l.startsWith("DIAG:") ? 1 : 0;
    EXPECT_EQ(diagLines, 1);

    mc.timerCallback();
    EXPECT_TRUE(log.contains("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa")) << log.all();
    auto good = mc.getSettingsFile()->getXmlValue("audioSetupGood");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->getStringAttribute("audioDeviceInChans"), "0");
    // The running setup: the JACK device this start opened, at the server's rate.
    auto* device = mc.getDeviceManager().getCurrentAudioDevice();
    EXPECT_EQ(good->getStringAttribute("deviceType"), "JACK");
    EXPECT_EQ(good->getStringAttribute("audioOutputDeviceName"), device->getName());
    EXPECT_EQ(good->getDoubleAttribute("audioDeviceRate"), 48000.0);
    EXPECT_EQ(mc.getSettingsFile()->getValue("audioSetupPending"), "");
    for (int tick = 0; tick < 30; ++tick)
        mc.timerCallback();
    int goodLines = 0;
    for (const auto& l : log.lines)
        goodLines += l.startsWith("AUDIO_GOOD") ? 1 : 0;
    EXPECT_EQ(goodLines, 1);
}

TEST_F(MainComponentFixture, DeviceSnapshotIsCachedForFourSeconds)
{
    AudioHost mc(true, nullptr);
    auto& inputs = mc.getMidiInputList();
    const auto first = inputs.snapshot(1000);
    EXPECT_EQ(inputs.snapshot(4999).size(), first.size());
    EXPECT_EQ(inputs.snapshot(0xFFFFFF00u).size(), first.size()); // wrapped difference is large: refetch
}

TEST_F(MainComponentFixture, DeviceErrorIsLoggedAtOnceAndHandledOnTheMessageThread)
{
    maintest::LogCapture log;
    auto mc = std::make_unique<AudioHost>(true, nullptr);
    std::thread deviceThread([&] { mc->audioDeviceError("driver went away"); });
    deviceThread.join();
    EXPECT_TRUE(log.contains("AUDIO_DRIVER error=driver went away"));
    maintest::SlotsRig::pumpUntil([] { return false; }, 100);
    // A report arriving while the component goes away finds nothing to touch.
    mc->audioDeviceError("late");
    mc.reset();
    maintest::SlotsRig::pumpUntil([] { return false; }, 100);
    SUCCEED();
}

namespace
{
// A window stand-in that keeps what the host asks the brand subtitle to say.
struct TooltipView : AudioHost::View
{
    void audioFailureTooltipChanged(const juce::String& text) override { tooltips.add(text); }
    juce::StringArray tooltips;
};
} // namespace

// A driver error reaches the brand subtitle's tooltip on the message thread,
// with the way back; a failed restart puts its own text there.
TEST_F(MainComponentFixture, AudioFailuresReachTheBrandSubtitleTooltip)
{
    // No server under this name: the host, and later its restart, find no device.
    tavreltest::ScopedEnv noServer("JACK_DEFAULT_SERVER", "tavrel-none-" + juce::String(juce::Random().nextInt64()));
    TooltipView view;
    auto mc = std::make_unique<AudioHost>(true, nullptr, &view);
    std::thread deviceThread([&] { mc->audioDeviceError("driver went away"); });
    deviceThread.join();
    EXPECT_TRUE(view.tooltips.isEmpty()) << "the device's thread never touches the window";
    maintest::SlotsRig::pumpUntil([&] { return !view.tooltips.isEmpty(); }, 2000);
    ASSERT_EQ(view.tooltips.size(), 1);
    EXPECT_EQ(view.tooltips[0], juce::String::fromUTF8("driver went away / Abra Áudio para reabrir a interface."));

    auto* keeper = mc->getAudioSetupKeeper();
    ASSERT_NE(keeper, nullptr);
    mc->getDeviceManager().closeAudioDevice();
    keeper->restartAudio();
    ASSERT_EQ(view.tooltips.size(), 2);
    EXPECT_EQ(view.tooltips[1],
              juce::String::fromUTF8("A interface não foi reaberta. Confira a conexão e a saída escolhida."));
    mc.reset();
}

TEST_F(MainComponentFixture, InputSwitchWiresTheDeviceInputAndKeepsItInTheChain)
{
    tavreltest::JackDummyServer jack(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    AudioHost mc(false, nullptr);
    ASSERT_NE(mc.getDeviceManager().getCurrentAudioDevice(), nullptr);
    mc.setInputEnabled(true);
    if (!mc.isInputForwardingEnabled())
        GTEST_SKIP() << "the dummy device offers no inputs";
    maintest::SlotsRig::pumpUntil([] { return false; }, 300); // device-change handling
    bool wired = false;
    for (const auto& c : mc.getGraph().getConnections())
        if (auto* node = mc.getGraph().getNodeForId(c.source.nodeID))
            if (auto* io = dynamic_cast<juce::AudioProcessorGraph::AudioGraphIOProcessor*>(node->getProcessor()))
                wired = wired || io->getType() == juce::AudioProcessorGraph::AudioGraphIOProcessor::audioInputNode;
    EXPECT_TRUE(wired);
    auto chain = mc.getSettingsFile()->getXmlValue("chain");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getIntAttribute("inputEnabled"), 1);
}

TEST_F(MainComponentFixture, PluginListChangesAreKeptInTheSettings)
{
    tavreltest::ScopedEnv home("HOME", dir.file().getFullPathName());
    juce::PluginDescription d;
    d.name = d.descriptiveName = "Eco Teste";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/opt/plugins/EcoTeste.vst3";
    d.uniqueId = d.deprecatedUid = 4242;
    d.category = "Fx";
    {
        AudioHost mc(false, nullptr);
        ASSERT_TRUE(mc.getKnownPluginList().addType(d));
        mc.getKnownPluginList().addToBlacklist("/opt/plugins/Quebrado.vst3");
        // The list announces its change asynchronously; the settings file on
        // disk then holds it, with no other save in between.
        EXPECT_TRUE(maintest::SlotsRig::pumpUntil(
            [&] { return storedChain().contains("Quebrado.vst3") && storedChain().contains("EcoTeste.vst3"); }, 5000))
            << storedChain();
    }
    // The framework reads the stored list back as it was.
    juce::PropertiesFile::Options o;
    o.applicationName = "TavrelDAW";
    o.filenameSuffix = "settings";
    o.folderName = dir.file().getFullPathName();
    juce::PropertiesFile stored(o);
    auto xml = stored.getXmlValue("pluginList");
    ASSERT_NE(xml, nullptr);
    juce::KnownPluginList list;
    list.recreateFromXml(*xml);
    ASSERT_EQ(list.getNumTypes(), 1);
    EXPECT_EQ(list.getTypes()[0].fileOrIdentifier, d.fileOrIdentifier);
    EXPECT_TRUE(list.getBlacklistedFiles().contains("/opt/plugins/Quebrado.vst3"));
}

TEST_F(MainComponentFixture, TheWindowShowsWhatItsAudioHostReports)
{
    MainComponent mc(true, nullptr);
    EXPECT_TRUE(mc.getEngineStatusText().isNotEmpty());
    EXPECT_EQ(mc.getEngineStatusText(), mc.getAudioHost().getEngineStatusText());

    // A notice of the host is logged once, whether a window shows it or not.
    maintest::LogCapture log;
    mc.getAudioHost().showNotice("canal sem som");
    AudioHost headless(true, nullptr);
    headless.showNotice("sem janela");
    int shown = 0;
    for (const auto& line : juce::StringArray::fromLines(log.all()))
        shown += line == "AVISO: canal sem som" ? 1 : 0;
    EXPECT_EQ(shown, 1) << log.all();
    EXPECT_TRUE(log.contains("AVISO: sem janela")) << log.all();
}

// The MIDI maps on disk: a changed map is saved as a pair by the engine's
// update, the next start reads it back, and the window's clear takes two clicks.
namespace
{
std::unique_ptr<AudioHost> startHeadless()
{
    auto host = std::make_unique<AudioHost>(true, nullptr);
    host->getDeviceManager().closeAudioDevice();
    return host;
}

void bindSceneToNote(AudioHost& host, int note, int scene)
{
    auto& state = host.getMidiMapEngine().getState();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.noteMap[{ "midi:teclado", 1, note, false, "Teclado" }] = MidiAction::make(MidiAction::scene, scene);
        state.rebuildMappedNoteMask();
    }
    state.bumpNoteMap();
}
} // namespace

TEST_F(MainComponentFixture, MidiBindingIsSavedAsAPairAndBackAfterARestart)
{
    {
        auto host = startHeadless();
        ASSERT_NE(host->getMidiMapEngine().getPersistence(), nullptr);
        bindSceneToNote(*host, 36, 4);
        host->handleAsyncUpdate();
        EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").existsAsFile());
        EXPECT_TRUE(dir.file().getChildFile("midi-cc-map.xml.last-good").existsAsFile());
        EXPECT_TRUE(dir.file().getChildFile("midi-cc-map.xml.pair-transaction").existsAsFile());
        // A change made just before the end is flushed when the host goes away.
        bindSceneToNote(*host, 38, 5);
    }
    auto again = startHeadless();
    auto& state = again->getMidiMapEngine().getState();
    const juce::ScopedLock sl(state.mapDataLock);
    ASSERT_EQ(state.noteMap.size(), 2u);
    EXPECT_EQ(state.noteMap.begin()->second, MidiAction::make(MidiAction::scene, 4));
    EXPECT_EQ(std::next(state.noteMap.begin())->second, MidiAction::make(MidiAction::scene, 5));
}

TEST_F(MainComponentFixture, MidiMapClearTakesTwoClicksAndSaveAllWritesThePair)
{
    auto host = startHeadless();
    bindSceneToNote(*host, 36, 4);
    // (Safe mode writes no chain, so Salvar reports a failure as a whole.)
    host->getSaveAll().saveAll();
    EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
    auto* maps = host->getMidiMapEngine().getPersistence();
    maps->clearAllMidiMaps();
    EXPECT_EQ(host->getMidiMapEngine().getState().countMidiMappings(), 1);
    maps->clearAllMidiMaps();
    EXPECT_EQ(host->getMidiMapEngine().getState().countMidiMappings(), 0);
    host.reset();
    auto again = startHeadless();
    EXPECT_EQ(again->getMidiMapEngine().getState().countMidiMappings(), 0);
}

// The main window's call path: two clicks of the clear operation empty the
// maps it shows and their files.
TEST_F(MainComponentFixture, MainWindowMidiMapClearTakesTwoClicks)
{
    MainComponent mc(true, nullptr);
    bindSceneToNote(mc.getAudioHost(), 36, 4);
    ASSERT_TRUE(mc.saveMidiMapPair());
    mc.clearAllMidiMaps();
    EXPECT_EQ(mc.getAudioHost().getMidiMapEngine().getState().countMidiMappings(), 1);
    EXPECT_TRUE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
    mc.clearAllMidiMaps();
    EXPECT_EQ(mc.getAudioHost().getMidiMapEngine().getState().countMidiMappings(), 0);
    EXPECT_FALSE(dir.file().getChildFile("midi-note-map.xml").loadFileAsString().contains("note=\"36\""));
}

// The window's boxes are its own: one still open when the window's content
// goes (the "no audio" warning of a start without a device, a scene box, a
// stage-action report) is dismissed with it, and no modal box is left to keep
// the windows that come after it from taking a click.
TEST_F(MainComponentFixture, BoxesStillOpenGoWithTheWindow)
{
    if (!tavreltest::ensureDisplay() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    const int before = juce::Component::getNumCurrentlyModalComponents();
    {
        auto mc = std::make_unique<MainComponent>(false, nullptr);
        mc->getAudioHost().getDeviceManager().closeAudioDevice();
        // With no device open the window warns "Sem áudio" at its next tick.
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] {
                auto* box = juce::Component::getCurrentlyModalComponent(0);
                return box != nullptr && box->getName() == juce::String::fromUTF8("Sem áudio");
            },
            5000));
        mc->confirmZeroAllTimbres();
        mc->getAudioHost().getStageSafety().runStageTest();
        ASSERT_EQ(juce::Component::getNumCurrentlyModalComponents(), before + 3);
        mc.reset();
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), before);
    }
    tavreltest::pumpFor(200);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), before);
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        EXPECT_EQ(dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)), nullptr)
            << juce::TopLevelWindow::getTopLevelWindow(i)->getName();
}

// The safe piano replaces the engine whose console the window shows: the
// console of the engine that leaves goes before that engine is freed (its
// meters read it every tick), and the new engine's console takes its place.
TEST_F(MainComponentFixture, SafePianoShowsTheNewEnginesConsoleInsteadOfTheFreedOnes)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MainComponent mc(false, nullptr);
    mc.setSize(1280, 720);
    mc.getPageHost().showSlotPage(0);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return tavreltest::findComponent<TimbresEditor>(mc) != nullptr; }, 3000));
    auto* oldEngine = mc.getAudioHost().getGraphSlots()[0].processor.load();
    ASSERT_EQ(tavreltest::findComponent<TimbresEditor>(mc)->getAudioProcessor(), oldEngine);
    const auto oldNode = mc.getAudioHost().getGraphSlots()[0].nodeId;

    mc.getAudioHost().getStageSafety().loadSafePiano();
    ASSERT_NE(mc.getAudioHost().getGraphSlots()[0].nodeId, oldNode);
    auto* fresh = mc.getAudioHost().getGraphSlots()[0].processor.load();
    ASSERT_NE(fresh, nullptr);
    // Never an editor of a processor that is no longer in the slot.
    if (auto* console = tavreltest::findComponent<TimbresEditor>(mc))
    {
        EXPECT_EQ(console->getAudioProcessor(), fresh);
    }
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return tavreltest::findComponent<TimbresEditor>(mc) != nullptr; }, 3000));
    EXPECT_EQ(tavreltest::findComponent<TimbresEditor>(mc)->getAudioProcessor(), fresh);
    tavreltest::pumpFor(300); // the meters' timers run on the new engine
}

// The console's channel effects open the insert sheet over the whole window
// for that channel (selected in the engine); "Concluir" takes it away in a
// later turn, and a second request replaces an open sheet.
TEST_F(MainComponentFixture, ConsoleChannelEffectsOpenTheSheetOverTheWindow)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MainComponent mc(false, nullptr);
    mc.setSize(1280, 720);
    mc.getPageHost().showSlotPage(0);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return tavreltest::findComponent<TimbresEditor>(mc) != nullptr; }, 3000));
    auto* console = tavreltest::findComponent<TimbresEditor>(mc);
    ASSERT_TRUE(console->onChannelEffects != nullptr);
    console->onChannelEffects(5);
    auto* sheet = mc.getChannelFxSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getParentComponent(), &mc);
    EXPECT_EQ(sheet->getBounds(), mc.getLocalBounds());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE((bool) sheet->getProperties()["tavreldawMidiLearnSelfHandled"]);
    EXPECT_TRUE((bool) sheet->getProperties()["tavrelDesktopShell"]);
    auto* engine = mc.getAudioHost().getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->selectedChannel.load(), 5);
    EXPECT_EQ(sheet->getDock().channel(), 5);
    EXPECT_TRUE(sheet->getDock().isSheetMode());

    console->onChannelEffects(40); // clamped to the last channel, the sheet replaced
    ASSERT_NE(mc.getChannelFxSheet(), nullptr);
    EXPECT_EQ(engine->selectedChannel.load(), 13);
    mc.getChannelFxSheet()->getDoneButton().triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getChannelFxSheet() == nullptr; }, 2000));
}
