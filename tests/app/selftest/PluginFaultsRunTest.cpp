// Plug-ins of our own that hang or crash while the real program uses them
// (tests/fixtures/vst3, the "runtime-faulty" bundles), driven the way a
// player meets them: on a JACK server, with the sound heard by a JACK client
// of the test's own at the program's output, and with real clicks.
// - A plug-in that hangs in its processing: the player is told which one,
//   sound comes back on the channels within seconds, PANIC answers and a
//   menu opens, the plug-in is under "Com erro"; the quit is clean and the
//   next start does not load it.
// - A plug-in whose editor crashes the program when it opens, or that
//   crashes in its processing: the next start names it, quarantines it,
//   restores the rest of the chain (sound) and does not count that end
//   toward safe mode.
// - A plug-in that throws when a scan asks for its editor view ends under
//   "Com erro" with the call that failed, and the scan's footer says so.
#include "ChannelFxDockOnScreen.h"
#include "DesktopInput.h"
#include "support/GraphRecorder.h"
#include "MainLayoutOnScreen.h"
#include "OutputListener.h"
#include "PluginManagerOnScreen.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "shell/StageSafetyDock.h"
#include "plugins/ui/PluginScanPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>
#include <iostream>
#include <sys/wait.h>
#include <utility>

using namespace programrun;

namespace pluginfaultsrun
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

juce::File faultyBundle(const char* name)
{
    return juce::File(TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR).getChildFile(juce::String(name) + ".vst3");
}

bool faultShot(const char* name)
{
    return desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(juce::String(name) + ".png"));
}

class PluginFaultsRun : public ProgramRunInWindow
{
protected:
    void SetUp() override
    {
        ProgramRunInWindow::SetUp();
        // The self-test's chords, so the channels sound.
        ::setenv("TAVRELDAW_SELFTEST", "worship", 1);
        trigger = std::make_unique<tavreltest::ScopedEnv>("TAVREL_TEST_FAULT_TRIGGER", triggerFile.getFullPathName());
    }
    void TearDown() override
    {
        trigger.reset();
        ProgramRunInWindow::TearDown();
    }

    // The known list holds the bundle's plug-in (and a good effect), and the saved chain has the
    // GM SoundFont on channels 1 and 2 and the plug-in as channel 1's first
    // insert. Returns the plug-in's description.
    juce::PluginDescription saveChainWith(const juce::File& bundle, bool asInsert = true)
    {
        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile(found, bundle.getFullPathName());
        if (found.size() != 1)
        {
            ADD_FAILURE() << bundle.getFullPathName();
            return {};
        }
        const auto description = *found[0];
        {
            // Beside a well-behaved effect, as a player's list would be.
            juce::OwnedArray<juce::PluginDescription> plate;
            vst3.findAllTypesForFile(plate, juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3").getFullPathName());
            juce::KnownPluginList known;
            known.addType(description);
            for (auto* d : plate)
                known.addType(*d);
            juce::PropertiesFile::Options o;
            o.millisecondsBeforeSaving = -1;
            juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
            settings.setValue("pluginList", known.createXml().get());
            EXPECT_TRUE(settings.save());
        }
        std::vector<std::unique_ptr<juce::XmlElement>> elements;
        for (int channel : { 0, 1 })
        {
            auto layer = std::make_unique<juce::XmlElement>("LAYER");
            layer->setAttribute("index", channel);
            layer->setAttribute("soundFont", 1);
            layer->setAttribute("sfPath", timGm.getFullPathName());
            layer->setAttribute("sfPreset", 0);
            elements.push_back(std::move(layer));
        }
        if (asInsert)
        {
            auto insert = std::make_unique<juce::XmlElement>("INSERT");
            insert->setAttribute("slot", 2); // channel 1, first insert
            insert->setAttribute("id", description.createIdentifierString());
            insert->setAttribute("state", "");
            elements.push_back(std::move(insert));
        }
        EXPECT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(elements)));
        return description;
    }

    // Waits for the window and the first sound at the program's output.
    void startAndHear(RunningProgram& program, const char* port = "^TavrelDAW:out_1$")
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
        OutputListener listener;
        ASSERT_TRUE(listener.connect(20000, port)) << program.output();
        ASSERT_GT(listener.waitForSound(20000), 0.0) << "no sound\n" << program.output();
    }

    // The chain with the plug-in that hangs in its processing, started and
    // heard, and a recorder of the test's own on both of the program's outputs.
    void startHangChainWithRecorder(RunningProgram& program, GraphRecorder& recorder)
    {
        saveChainWith(faultyBundle("TavrelTestHangProcess"));
        startAndHear(program);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.connectTo("TavrelDAW")) << program.output();
        ASSERT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > 0; }, 10000)) << program.output();
    }

    juce::StringArray blacklist() const
    {
        juce::KnownPluginList known;
        if (auto xml = juce::parseXML(settingsValue("pluginList")))
            known.recreateFromXml(*xml);
        return known.getBlacklistedFiles();
    }

    // Starts the program with `folder` as the only folder to scan and opens
    // the plug-in manager with a click: with an empty list a full scan starts.
    void openManagerScanningOnly(RunningProgram& program, const juce::File& folder)
    {
        {
            // Only that folder: the system's own folders are listed, switched off.
            juce::StringArray locations { "1|1|" + folder.getFullPathName() };
            const auto systemFolders = juce::VST3PluginFormat().getDefaultLocationsToSearch();
            for (int i = 0; i < systemFolders.getNumPaths(); ++i)
                locations.add("0|0|" + systemFolders[i].getFullPathName());
            locations.add("0|2|" + homeDir.getChildFile("Downloads").getFullPathName());
            juce::PropertiesFile::Options o;
            o.millisecondsBeforeSaving = -1;
            juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
            settings.setValue("tavreldawPluginScanLocations", locations.joinIntoString("\n"));
            ASSERT_TRUE(settings.save());
        }
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
        desktopinput::pause(2000);
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid);
        desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPlugins]));
        ASSERT_TRUE(program.waitForLine("NAV: Plugins", 5000)) << program.output();
    }

    juce::File triggerFile = dir / "fault-now";
    std::unique_ptr<tavreltest::ScopedEnv> trigger;
};

// Where the PANIC button of the safety dock lies.
juce::Point<int> panicButton(const layoutonscreen::ProgramLayout& l)
{
    const auto r = l.compute();
    const auto buttons = StageSafetyDock::layoutSafetyButtons({ 0, 0, r.safetyDock.getWidth(), r.safetyDock.getHeight() });
    return l.centreOnScreen(buttons.panic + r.safetyDock.getPosition());
}

// A plug-in on channel 1 hangs in its processing while the program plays,
// with a recorder of the test's own on the program's two outputs.
// Within seconds the player is told which plug-in stopped the sound, the
// sound is back at the program's output (on a new JACK client: the stuck one
// is left to its parked thread and has left the server's graph, so the new
// one has its name and its connections), the recorder runs again and hears
// the other channel, the server's xruns are back to those of the session
// before the hang, PANIC and a menu answer, and the plug-in is under "Com
// erro". The quit is clean, and the next start leaves it out and plays.
TEST_F(PluginFaultsRun, HangInProcessingIsSurvivedAndTheSoundComesBack)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    const auto bundle = faultyBundle("TavrelTestHangProcess");
    RunningProgram program(dir / "hang.txt");
    // A recorder on both outputs, and the server's xruns over a few seconds
    // of normal playing.
    GraphRecorder recorder;
    startHangChainWithRecorder(program, recorder);
    if (HasFatalFailure())
        return;
    constexpr double windowMs = 3000.0;
    const auto xrunsPerSecond = [&] {
        const int before = recorder.xrunCount();
        desktopinput::pause((int) windowMs);
        return (recorder.xrunCount() - before) * 1000.0 / windowMs;
    };
    const double xrunsBefore = xrunsPerSecond();

    const double hungAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(triggerFile.replaceWithText("1")); // the plug-in hangs in its next block
    ASSERT_TRUE(program.waitForLine("PLUGIN_HANG name=\"TavrelTest Hang Process\"", 15000)) << program.output();
    EXPECT_TRUE(program.output().contains("place=\"canal 1, efeito 1\" call=process")) << program.output();
    ASSERT_TRUE(program.waitForLine("AUDIO_RESCUE", 15000)) << program.output();
    EXPECT_TRUE(program.output().fromLastOccurrenceOf("AUDIO_RESCUE", false, false).upToFirstOccurrenceOf("\n", false, false).contains(" ok"))
        << program.output();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AVISO: O plugin \"TavrelTest Hang Process\" (canal 1, efeito 1) "
                                                           "parou de responder e travou o som."),
                                    5000))
        << program.output();
    {
        OutputListener after;
        ASSERT_TRUE(after.connect(20000, "^TavrelDAW:out_1$")) << program.output();
        const double soundAt = after.waitForSound(20000);
        ASSERT_GT(soundAt, 0.0) << "no sound after the hang\n" << program.output();
        const int timeToSound = juce::roundToInt(soundAt - hungAt);
        std::cout << "[ time from the hang to sound again: " << timeToSound << " ms ]\n";
        RecordProperty("time_to_sound_ms", timeToSound);
    }

    // The stuck client has left the graph: one program client with audio
    // outputs, and the recorder's inputs are on its ports.
    EXPECT_TRUE(program.output().contains("JACK_EVICT client=\"TavrelDAW\" ok")) << program.output();
    EXPECT_EQ(recorder.ports("^TavrelDAW").joinIntoString(" "), "TavrelDAW:out_1 TavrelDAW:out_2");
    EXPECT_EQ(recorder.sourcesOf(0).joinIntoString(" "), "TavrelDAW:out_1");
    EXPECT_EQ(recorder.sourcesOf(1).joinIntoString(" "), "TavrelDAW:out_2");
    // The recorder runs again and hears the program.
    const auto framesAtRescue = recorder.frames();
    const auto soundAtRescue = recorder.soundBlocks();
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return recorder.frames() > framesAtRescue + 48000; }, 10000))
        << "the recorder stays stopped\n" << program.output();
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > soundAtRescue + 100; }, 10000))
        << "the recorder hears nothing\n" << program.output();
    // A client stuck in the graph counts one xrun per cycle (48000 / 128 a
    // second); the session is back to its rate before the hang.
    const double xrunsAfter = xrunsPerSecond();
    std::cout << "[ xruns a second before the hang: " << xrunsBefore << ", after the rescue: " << xrunsAfter << " ]\n";
    RecordProperty("xruns_per_s_before", juce::String(xrunsBefore).toStdString());
    RecordProperty("xruns_per_s_after", juce::String(xrunsAfter).toStdString());
    EXPECT_LT(xrunsAfter, xrunsBefore + 375.0 / 8.0);
    desktopinput::pause(600);
    EXPECT_TRUE(faultShot("plugin-hang-aviso"));

    // The window answers: PANIC, and the plug-in manager's options menu.
    const auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid);
    desktopinput::click(panicButton(l));
    ASSERT_TRUE(program.waitForLine("PANIC: botao fixo", 5000)) << program.output();
    desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPlugins]));
    ASSERT_TRUE(program.waitForLine("NAV: Plugins", 5000)) << program.output();
    const auto m = pluginmanageronscreen::managerGeometry();
    ASSERT_TRUE(desktopinput::waitForWindowAt(program.processId(), m.window, 10000)) << "the plug-in manager did not open";
    desktopinput::click(m.categoryTab[4].getCentre()); // "Com erro"
    desktopinput::pause(600);
    EXPECT_TRUE(faultShot("plugin-hang-com-erro"));
    const auto windowsBefore = desktopinput::viewableWindowBoundsOf(program.processId()).size();
    desktopinput::click(m.gear.getCentre());
    EXPECT_TRUE(desktopinput::waitForMoreWindowsThan(program.processId(), windowsBefore, 10000)) << "no menu opened";
    EXPECT_TRUE(faultShot("plugin-hang-menu"));
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(desktopinput::waitForAtMostWindows(program.processId(), windowsBefore, 10000)) << "the menu stayed open";

    // Quarantined with its reason, out of the list, noted for a next start.
    EXPECT_TRUE(blacklist().contains(bundle.getFullPathName())) << settingsValue("pluginList");
    EXPECT_TRUE(settingsValue("pluginFaultReasons").contains("udio enquanto processava o som"))
        << settingsValue("pluginFaultReasons");

    // The quit is a clean end (the parked thread stays parked to the last).
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    EXPECT_TRUE(WIFEXITED(program.exitStatus()) && WEXITSTATUS(program.exitStatus()) == 0) << program.exitStatus();
    EXPECT_TRUE(program.output().trimEnd().endsWith("TavrelDAW encerrado normalmente")) << program.output();
    EXPECT_FALSE(recoveryFilesLeft());
    EXPECT_FALSE(settingsDir.getChildFile("boot-recovery.plugin-fault").exists());

    // The next start: no recovery, the plug-in left out, the chain's sound back.
    ASSERT_TRUE(triggerFile.deleteFile());
    RunningProgram next(dir / "hang-next.txt");
    startAndHear(next);
    if (HasFatalFailure())
        return;
    desktopinput::pause(1500);
    EXPECT_FALSE(next.output().contains("RECOVERY:")) << next.output();
    EXPECT_FALSE(next.output().contains("PLUGIN_HANG")) << next.output();
    EXPECT_TRUE(next.closeMainWindow());
    EXPECT_TRUE(next.waitForExit(30000)) << next.output();
}

// The same hang while the JACK server answers nothing for seconds (as a
// starved machine's server answers late): the eviction of the stuck client
// outlasts the rescue's wait, so the first try to open the sound again gives
// up; once the server answers, the rescue finishes by itself: the stuck
// client leaves the graph, the new one takes its connections, and the
// recorder hears the program again, with no restart.
TEST_F(PluginFaultsRun, HangRescueFinishesOnceASlowServerAnswers)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    RunningProgram program(dir / "hang-slow.txt");
    GraphRecorder recorder;
    startHangChainWithRecorder(program, recorder);
    if (HasFatalFailure())
        return;

    // The plug-in says when it is stuck (a file beside the trigger).
    const auto hanging = triggerFile.getSiblingFile(triggerFile.getFileName() + ".hanging");
    ASSERT_TRUE(triggerFile.replaceWithText("1"));
    ASSERT_TRUE(GraphRecorder::waitFor([&] { return hanging.existsAsFile(); }, 15000)) << program.output();
    // The server stops answering until the rescue has given up waiting for it
    // (and is let go whatever happens here).
    struct Stopped
    {
        int pid;
        explicit Stopped(int p) : pid(p) { ::kill(pid, SIGSTOP); }
        ~Stopped() { ::kill(pid, SIGCONT); }
    };
    {
        Stopped stopped(jack->processId());
        ASSERT_TRUE(program.waitForLine("a biblioteca JACK nao respondeu ainda", 30000)) << program.output();
        ASSERT_TRUE(program.waitForLine("AUDIO_RESCUE", 10000)) << program.output();
        EXPECT_TRUE(program.output().contains("PLUGIN_HANG name=\"TavrelTest Hang Process\"")) << program.output();
    }
    ASSERT_TRUE(program.waitForLine("resposta tardia", 20000)) << program.output();
    EXPECT_TRUE(program.output().contains("JACK_EVICT client=\"TavrelDAW\" ok connections=")) << program.output();
    ASSERT_TRUE(waitForMoreOf(program, "AUDIO_RESCUE", 1, 20000)) << program.output();
    const auto lastRescue =
        program.output().fromLastOccurrenceOf("AUDIO_RESCUE", false, false).upToFirstOccurrenceOf("\n", false, false);
    EXPECT_TRUE(lastRescue.contains(" ok")) << program.output();
    EXPECT_TRUE(lastRescue.contains("reconnected=")) << program.output();

    // Out of the graph, its connections on the new client, and heard again.
    EXPECT_EQ(recorder.ports("^TavrelDAW").joinIntoString(" "), "TavrelDAW:out_1 TavrelDAW:out_2");
    EXPECT_EQ(recorder.sourcesOf(0).joinIntoString(" "), "TavrelDAW:out_1");
    EXPECT_EQ(recorder.sourcesOf(1).joinIntoString(" "), "TavrelDAW:out_2");
    const auto soundAtRescue = recorder.soundBlocks();
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > soundAtRescue + 100; }, 15000))
        << "the recorder hears nothing\n" << program.output();
    EXPECT_TRUE(faultShot("plugin-hang-slow-server"));

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    EXPECT_TRUE(WIFEXITED(program.exitStatus()) && WEXITSTATUS(program.exitStatus()) == 0) << program.exitStatus();
}

struct CrashCase
{
    // How the plug-in is brought to its crash: its editor opened from its card,
    // its processing triggered, the start-up restore of the saved chain making
    // its instance, or a click on its row in the channel's effects browser.
    enum How
    {
        openEditor,
        triggerProcess,
        restore,
        addFromBrowser
    };
    const char* label;
    const char* folder;
    const char* bundle;
    const char* name;
    How how;
    const char* call;
    const char* doing; // what the start-up notice says it did
};

class PluginCrashRun : public PluginFaultsRun, public ::testing::WithParamInterface<CrashCase>
{};

// A plug-in crashes the program (its editor opened with a click on its card
// in the channel effects dock, its processing, or while its instance is made
// and prepared: at the start-up restore, or added from the channel's effects
// browser): the next start names it
// and what it was doing, quarantines it, restores the rest of the chain (the
// channels sound) and opens normally: that end is not the program's, so it
// counts no strike and never leads to safe mode.
TEST_P(PluginCrashRun, NextStartNamesItQuarantinesItAndPlays)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    const auto& c = GetParam();
    const auto bundle = juce::File(c.folder).getChildFile(juce::String(c.bundle) + ".vst3");
    saveChainWith(bundle, c.how != CrashCase::addFromBrowser);
    tavreltest::ScopedEnv channel("TAVRELDAW_QA_OLED_CHANNEL", "1");
    RunningProgram program(dir / "crash.txt");
    if (c.how == CrashCase::restore)
        ASSERT_TRUE(program.start()); // it ends while the saved chain is restored
    else
        startAndHear(program);
    if (HasFatalFailure())
        return;
    if (c.how == CrashCase::addFromBrowser)
    {
        desktopinput::pause(1500);
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid);
        const auto r = l.compute();
        const juce::Rectangle<int> main(0, 0, l.input.width, l.input.height);
        // The list holds the plug-in and the plate; its row comes first.
        const auto g = fxdockonscreen::geometryFor(r.bottomDock, main, 2, 0);
        desktopinput::click(l.centreOnScreen(g.addCard));
        desktopinput::pause(800);
        EXPECT_TRUE(faultShot("plugin-crash-browser"));
        desktopinput::click(l.centreOnScreen(g.firstRow.withTrimmedLeft(60).withTrimmedRight(140)));
    }
    else if (c.how == CrashCase::openEditor)
    {
        desktopinput::pause(1500);
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid);
        const auto r = l.compute();
        const juce::Rectangle<int> main(0, 0, l.input.width, l.input.height);
        const auto g = fxdockonscreen::geometryFor(r.bottomDock, main, 1, 1);
        EXPECT_TRUE(faultShot("plugin-crash-antes"));
        desktopinput::click(l.centreOnScreen(g.firstCard));
    }
    else if (c.how == CrashCase::triggerProcess)
        ASSERT_TRUE(triggerFile.replaceWithText("1"));
    ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    ASSERT_TRUE(WIFSIGNALED(program.exitStatus())) << program.exitStatus() << "\n" << program.output();
    EXPECT_EQ(WTERMSIG(program.exitStatus()), SIGSEGV);
    const auto note = settingsDir.getChildFile("boot-recovery.plugin-fault").loadFileAsString();
    EXPECT_TRUE(note.contains("call=" + juce::String(c.call))) << note;
    EXPECT_TRUE(note.contains("id=" + bundle.getFullPathName())) << note;

    ASSERT_TRUE(triggerFile.deleteFile() || !triggerFile.exists());
    RunningProgram next(dir / "crash-next.txt");
    startAndHear(next);
    if (HasFatalFailure())
        return;
    const auto named = juce::String("RECOVERY: o plugin \"") + c.name + "\" fechou o programa call=" + c.call;
    EXPECT_TRUE(next.output().contains(named)) << next.output();
    ASSERT_TRUE(next.waitForLine(juce::String::fromUTF8("AVISO: Um plugin fechou o TavrelDAW - O plugin \"") + c.name
                                     + "\" " + juce::String::fromUTF8(c.doing),
                                 15000))
        << next.output();
    desktopinput::pause(800);
    EXPECT_TRUE(faultShot((juce::String("plugin-crash-aviso-") + c.label).toRawUTF8()));
    EXPECT_FALSE(next.output().contains("MODO SEGURO")) << next.output();
    EXPECT_FALSE(next.output().contains("SAFE_MODE")) << next.output();
    EXPECT_FALSE(settingsDir.getChildFile("boot-recovery.strikes").exists());
    EXPECT_TRUE(blacklist().contains(bundle.getFullPathName())) << settingsValue("pluginList");
    EXPECT_TRUE(next.closeMainWindow());
    EXPECT_TRUE(next.waitForExit(30000)) << next.output();
}

INSTANTIATE_TEST_SUITE_P(Calls, PluginCrashRun,
                         ::testing::Values(CrashCase { "editor", TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR,
                                                       "TavrelTestCrashEditor", "TavrelTest Crash Editor",
                                                       CrashCase::openEditor, "editor",
                                                       "fechou o TavrelDAW ao abrir a janela dele" },
                                           CrashCase { "process", TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR,
                                                       "TavrelTestCrashProcess", "TavrelTest Crash Process",
                                                       CrashCase::triggerProcess, "process",
                                                       "fechou o TavrelDAW enquanto processava o som" },
                                           // The controller's first state synchronisation, while the
                                           // framework makes the instance (no identity exists yet).
                                           CrashCase { "stateSyncAtRestore", TAVREL_TEST_VST3_CREATION_FAULTY_DIR,
                                                       "TavrelTestCrashState", "TavrelTest Crash State",
                                                       CrashCase::restore, "create",
                                                       "fechou o TavrelDAW ao ser carregado" },
                                           CrashCase { "stateSyncAtInsert", TAVREL_TEST_VST3_CREATION_FAULTY_DIR,
                                                       "TavrelTestCrashState", "TavrelTest Crash State",
                                                       CrashCase::addFromBrowser, "create",
                                                       "fechou o TavrelDAW ao ser carregado" },
                                           // Preparing and activating the new instance.
                                           CrashCase { "prepareAtRestore", TAVREL_TEST_VST3_FAULTY_DIR,
                                                       "TavrelTestCrashSegv", "TavrelTest Crash Segv",
                                                       CrashCase::restore, "create",
                                                       "fechou o TavrelDAW ao ser carregado" }),
                         [](const auto& info) { return std::string(info.param.label); });

// "Escanear plugins" over a folder with a plug-in that throws when the scan
// asks for its editor view: the footer counts it as one "com erro", the
// "Com erro" tab lists it with the call it failed in.
TEST_F(PluginFaultsRun, ScanFailureEndsUnderComErroAndTheFooterSaysSo)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const auto folder = dir / "meus-plugins";
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(faultyBundle("TavrelTestThrowsView").copyDirectoryTo(folder.getChildFile("TavrelTestThrowsView.vst3")));
    ASSERT_TRUE(juce::File(TAVREL_TEST_VST3_DIR)
                    .getChildFile("TavrelTestPlate.vst3")
                    .copyDirectoryTo(folder.getChildFile("TavrelTestPlate.vst3")));
    RunningProgram program(dir / "scan.txt");
    openManagerScanningOnly(program, folder);
    if (HasFatalFailure())
        return;
    // An empty list starts a full scan as the manager opens.
    const auto throwsView = folder.getChildFile("TavrelTestThrowsView.vst3").getFullPathName();
    ASSERT_TRUE(program.waitForLine("PLUGIN_SCAN quarantined path=" + throwsView, 120000)) << program.output();
    EXPECT_TRUE(program.output().contains(juce::String::fromUTF8("reason=\"Falhou na verificação em VST3 "
                                                                 "IEditController::createView")))
        << program.output();
    desktopinput::pause(1000);
    EXPECT_TRUE(faultShot("plugin-scan-rodape"));
    const auto m = pluginmanageronscreen::managerGeometry();
    desktopinput::click(m.categoryTab[4].getCentre()); // "Com erro"
    desktopinput::pause(800);
    EXPECT_TRUE(faultShot("plugin-scan-com-erro"));
    EXPECT_TRUE(settingsValue("pluginFaultReasons").contains("IEditController::createView"))
        << settingsValue("pluginFaultReasons");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}

// A scan over a folder with two bundles the system's loader refuses (one whose
// module needs a symbol no library has, one whose module is not a shared
// object at all) beside a good effect: both end under "Com erro", each with
// the reason in the player's words and the loader's own message; the good
// one becomes a card.
TEST_F(PluginFaultsRun, ModulesThatDoNotLoadEndUnderComErroWithTheLoadersMessage)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const auto folder = dir / "meus-plugins";
    ASSERT_TRUE(folder.createDirectory());
    const auto unresolved = folder.getChildFile("TavrelTestUnresolved.vst3");
    ASSERT_TRUE(juce::File(TAVREL_TEST_VST3_UNLOADABLE_DIR)
                    .getChildFile("TavrelTestUnresolved.vst3")
                    .copyDirectoryTo(unresolved));
    const auto notElf = folder.getChildFile("TavrelTestNotElf.vst3");
    const auto notElfModule = notElf.getChildFile("Contents/x86_64-linux/TavrelTestNotElf.so");
    ASSERT_TRUE(notElfModule.getParentDirectory().createDirectory());
    ASSERT_TRUE(notElfModule.replaceWithText("Not a shared object: a text saved under a module's name, long enough "
                                             "for the loader to read a whole header.\n"));
    ASSERT_TRUE(juce::File(TAVREL_TEST_VST3_DIR)
                    .getChildFile("TavrelTestPlate.vst3")
                    .copyDirectoryTo(folder.getChildFile("TavrelTestPlate.vst3")));
    RunningProgram program(dir / "scan-unloadable.txt");
    openManagerScanningOnly(program, folder);
    if (HasFatalFailure())
        return;
    const auto cannotLoad = juce::String::fromUTF8("reason=\"O sistema não conseguiu carregar o arquivo do plugin (");
    for (const auto& [bundle, loaderSays] : { std::pair { unresolved, "undefined symbol: tavrelTestSymbolDefinedNowhere" },
                                              std::pair { notElf, "invalid ELF header" } })
    {
        const auto line = "PLUGIN_SCAN quarantined path=" + bundle.getFullPathName();
        ASSERT_TRUE(program.waitForLine(line, 120000)) << program.output();
        const auto logged = program.output().fromFirstOccurrenceOf(line, false, false).upToFirstOccurrenceOf("\n", false, false);
        EXPECT_TRUE(logged.startsWith(" " + cannotLoad)) << logged;
        EXPECT_TRUE(logged.contains(loaderSays)) << logged;
    }
    desktopinput::pause(1000);
    for (const auto& bundle : { unresolved, notElf })
        EXPECT_TRUE(blacklist().contains(bundle.getFullPathName())) << settingsValue("pluginList");
    const auto m = pluginmanageronscreen::managerGeometry();
    desktopinput::click(m.categoryTab[4].getCentre()); // "Com erro"
    desktopinput::pause(800);
    EXPECT_TRUE(faultShot("plugin-scan-nao-carrega"));
    const auto reasons = settingsValue("pluginFaultReasons");
    EXPECT_TRUE(reasons.contains("undefined symbol: tavrelTestSymbolDefinedNowhere")) << reasons;
    EXPECT_TRUE(reasons.contains("invalid ELF header")) << reasons;
    EXPECT_TRUE(settingsValue("pluginList").contains("TavrelTest Plate")) << settingsValue("pluginList");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}
} // namespace pluginfaultsrun
