#include "main/MainComponent.h"

#include "LogCapture.h"
#include "master/MasterProcessor.h"
#include "midi/MidiLearnTarget.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/ui/MidiLearnPanel.h"
#include "midi/ui/MidiMappingPanel.h"
#include "platform/OperationCounter.h"
#include "scenes/LiveScenePanel.h"
#include "shell/OledDisplay.h"
#include "shell/StageSafetyDock.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// The main window on the (virtual) display, clicked through its peer the way
// the windowing system delivers a mouse press.
struct OnScreen
{
    explicit OnScreen(MainComponent& c) : mc(c)
    {
        mc.setSize(1400, 900);
        mc.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        mc.setVisible(true);
        tavreltest::pumpFor(200);
        // Learn needs no sound: a notice about the audio device (none on this
        // machine) must not hold the clicks.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        tavreltest::pumpFor(50);
    }
    ~OnScreen() { mc.removeFromDesktop(); }
    void click(juce::Component& target)
    {
        const auto at = mc.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        auto* peer = mc.getPeer();
        for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::ModifierKeys() })
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, time);
            time += 20;
        }
        time += 1000;
        tavreltest::pumpFor(50);
    }
    MainComponent& mc;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// A picture of the window beside the test binary, for review.
void desktopShot(MainComponent& mc, const juce::String& name)
{
    tavreltest::writePng(mc.createComponentSnapshot(mc.getLocalBounds()),
                         juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                             .getParentDirectory()
                             .getChildFile("screenshots")
                             .getChildFile(name + ".png"));
}

juce::Component* findTagged(juce::Component& root, juce::AudioProcessor* processor)
{
    if (MidiLearnTarget::taggedProcessor(root) == processor && root.isShowing())
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findTagged(*child, processor))
            return found;
    return nullptr;
}

// A controller message as the framework's MIDI thread hands it over.
void sendFromMidiThread(MainComponent& mc, int number, int value)
{
    std::thread t([&] {
        auto m = juce::MidiMessage::controllerEvent(1, number, value);
        m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        mc.getAudioHost().handleIncomingMidiMessage(nullptr, m);
    });
    t.join();
}
} // namespace

// Learn as the player does it: open "Mapear MIDI", click the master fader,
// move a knob; after concluding, the knob drives the master level.
TEST(MainWindowLearn, ClickedMasterFaderIsLearnedFromAMovedKnobAndDrivenByIt)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("screenshots").createDirectory();
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    OperationCounter counter;
    maintest::LogCapture log;
    {
        MainComponent mc(false, &counter);
        OnScreen screen(mc);
        auto* master = mc.getAudioHost().getMasterProcessor();
        ASSERT_NE(master, nullptr);

        screen.click(mc.getHeader().midi);
        ASSERT_TRUE(mc.isLearnActive()) << log.all();
        EXPECT_TRUE(log.contains("MIDI MAP: modo de aprendizado visual aberto sobre o console"));
        EXPECT_EQ(mc.getLearnPanel()->getStatusTitle(), "PASSO 1");

        auto* fader = findTagged(mc, master);
        ASSERT_NE(fader, nullptr);
        // Any control reaches learn by walking up its parents; opening twice opens once.
        EXPECT_EQ(TavrelDAWMidiLearnTarget::findHost(fader), static_cast<TavrelDAWMidiLearnTarget::Host*>(&mc));
        mc.setLearnActive(true);
        EXPECT_EQ(log.lines.joinIntoString("\n").removeCharacters("\r").indexOf("sobre o console"),
                  log.lines.joinIntoString("\n").removeCharacters("\r").lastIndexOf("sobre o console"));
        screen.click(*fader);
        EXPECT_TRUE(log.contains("MIDI MAP: controle selecionado: Master Volume (slot=-1 param=-1)")) << log.all();
        EXPECT_EQ(mc.getLearnOverlay()->getTarget(), fader);
        EXPECT_EQ(mc.getLearnPanel()->getStatusDetail(), "Master Volume selecionado");
        EXPECT_EQ(mc.getLearnPanel()->getStatusTitle(), "PASSO 2");
        desktopShot(mc, "learn-alvo");

        sendFromMidiThread(mc, 20, 90);
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return log.contains("MIDI MAP: aprendido controle 20 canal 1 de midi:unknown -> Master"); }, 3000))
            << log.all();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getLearnOverlay()->getMessage().isNotEmpty(); }, 3000));
        EXPECT_EQ(mc.getLearnOverlay()->getMessage(), juce::String::fromUTF8("Master / CC 20 / salvo"));
        EXPECT_EQ(mc.getLearnPanel()->getStatusTitle(), "SALVO");
        EXPECT_EQ(mc.getLearnPanel()->getStatusDetail(), juce::String::fromUTF8("Master  ←  CC 20"));
        desktopShot(mc, "learn-aprendido");

        screen.click(mc.getHeader().midi); // "CONCLUIR"
        EXPECT_FALSE(mc.isLearnActive());

        // The knob picks the level up where it stands (0 dB = 60/70 of the range), then drives it.
        const int atLevel = juce::roundToInt(60.0 / 70.0 * 127.0);
        sendFromMidiThread(mc, 20, atLevel);
        tavreltest::pumpFor(100);
        sendFromMidiThread(mc, 20, 30);
        const float expectedDb = -60.0f + 30.0f / 127.0f * 70.0f;
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return std::abs(master->getMasterDb() - expectedDb) < 0.2f; }, 3000))
            << master->getMasterDb() << "\n" << log.all();
    }
}

namespace
{
// The learn panel's accent bar at its left edge, amber over the dark card.
bool accentBarIsAmber(MainComponent& mc)
{
    const auto panel = mc.getLearnPanel()->getBounds();
    const auto image = mc.createComponentSnapshot(panel);
    const auto p = image.getPixelAt(1, panel.getHeight() / 2);
    return p.getRed() > 180 && p.getGreen() > 120 && p.getGreen() < 190 && p.getBlue() < 110;
}

struct LearnWindow
{
    LearnWindow()
    {
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("screenshots").createDirectory();
    }
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataDir { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    OperationCounter counter;
    maintest::LogCapture log;
};
} // namespace

// At each of the main window's sizes "Mapear MIDI" opens learn mode (the
// learn panel in the bar, the overlay over the console, "Limpar" beside the
// button, captions and colour by layout) and closes it again, saving the maps.
TEST(MainWindowLearn, LearnModeOpensAndClosesAtEveryWindowSize)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    LearnWindow w;
    MainComponent mc(false, &w.counter);
    OnScreen screen(mc);
    // The rail (desktop windows of 984 and wider) names the button in plain case.
    struct Size { int w, h; bool wide; const char* closedCaption; const char* openCaption; };
    for (const auto size : { Size { 1600, 900, true, "Mapear MIDI", "Concluir MIDI" },
                             Size { 1280, 720, true, "Mapear MIDI", "Concluir MIDI" },
                             Size { 1024, 640, true, "Mapear MIDI", "Concluir MIDI" },
                             Size { 1000, 560, false, "Mapear MIDI", "Concluir" },
                             Size { 760, 590, false, "Mapear", "Concluir" } })
    {
        const auto name = juce::String(size.w) + "x" + juce::String(size.h);
        mc.setSize(size.w, size.h);
        tavreltest::pumpFor(100);
        auto& h = mc.getHeader();
        ASSERT_TRUE(h.midi.isShowing()) << name;
        EXPECT_EQ(h.midi.getButtonText(), size.closedCaption) << name;

        w.log.lines.clear();
        screen.click(h.midi);
        ASSERT_TRUE(mc.isLearnActive()) << name << "\n" << w.log.all();
        EXPECT_TRUE(w.log.contains("MIDI MAP: modo de aprendizado visual aberto sobre o console")) << name;
        EXPECT_TRUE(h.midi.getToggleState()) << name;
        EXPECT_EQ(h.midi.getButtonText(), size.openCaption) << name;
        EXPECT_EQ(h.midi.findColour(juce::TextButton::buttonOnColourId), juce::Colour(0xffb32d2e)) << name;
        EXPECT_TRUE(h.clear.isShowing()) << name;
        EXPECT_EQ(h.clear.getButtonText(), size.wide ? "Limpar mapas" : "Limpar") << name;
        auto* panel = mc.getLearnPanel();
        EXPECT_TRUE(panel->isShowing()) << name;
        EXPECT_EQ(panel->getBounds(), mc.getLayout().midiLearnPanel) << name;
        EXPECT_FALSE(panel->getBounds().isEmpty()) << name;
        EXPECT_EQ(panel->getStatusTitle(), "PASSO 1") << name;
        EXPECT_TRUE(mc.getLearnOverlay()->isShowing()) << name;
        EXPECT_FALSE(mc.getOledDisplay().isVisible()) << name;
        EXPECT_TRUE(accentBarIsAmber(mc)) << name;
        desktopShot(mc, "learn-mode-" + name);
        // PANIC stays above the overlay and answers at once.
        bool panicShown = false;
        for (auto* c : mc.getChildren())
            if (auto* dock = dynamic_cast<StageSafetyDock*>(c); dock != nullptr && dock->panicButton.isShowing())
            {
                panicShown = true;
                screen.click(dock->panicButton);
                EXPECT_TRUE(w.log.containsPrefix("PANIC: botao fixo")) << name << "\n" << w.log.all();
                EXPECT_TRUE(mc.isLearnActive()) << name;
            }
        EXPECT_TRUE(panicShown) << name;

        screen.click(h.midi);
        EXPECT_FALSE(mc.isLearnActive()) << name;
        EXPECT_TRUE(w.log.contains("MIDI MAP: mapas salvos com sucesso ao concluir")) << name << "\n" << w.log.all();
        EXPECT_TRUE(w.log.contains("MIDI MAP: concluido com 0 mapeamento(s)")) << name;
        EXPECT_FALSE(h.midi.getToggleState()) << name;
        EXPECT_EQ(h.midi.getButtonText(), size.closedCaption) << name;
        EXPECT_EQ(h.midi.findColour(juce::TextButton::buttonOnColourId), juce::Colour(0xff2c171d)) << name;
        EXPECT_FALSE(h.clear.isVisible()) << name;
        EXPECT_FALSE(panel->isVisible()) << name;
        EXPECT_FALSE(mc.getLearnOverlay()->isVisible()) << name;
    }
}

// "Limpar" asks for a second click (the learn panel says how), then empties
// both maps on disk.
TEST(MainWindowLearn, ClearAsksOnceThenEmptiesTheMapsOnDisk)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    LearnWindow w;
    const auto ccMap = w.dir.file().getChildFile("midi-cc-map.xml");
    MainComponent mc(false, &w.counter);
    OnScreen screen(mc);
    screen.click(mc.getHeader().midi);
    ASSERT_TRUE(mc.isLearnActive());
    auto* fader = findTagged(mc, mc.getAudioHost().getMasterProcessor());
    ASSERT_NE(fader, nullptr);
    screen.click(*fader);
    sendFromMidiThread(mc, 21, 64);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getLearnPanel()->getStatusTitle() == "SALVO"; }, 3000))
        << w.log.all();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return mc.getLearnPanel()->getMappingCount() == 1; }, 2000));
    ASSERT_TRUE(ccMap.loadFileAsString().contains("cc=\"21\"")) << ccMap.loadFileAsString();

    auto& clear = mc.getHeader().clear;
    screen.click(clear);
    EXPECT_EQ(clear.getButtonText(), "Confirmar");
    EXPECT_EQ(mc.getLearnPanel()->getStatusTitle(), "CONFIRMAR");
    EXPECT_EQ(mc.getLearnPanel()->getStatusDetail(), "Apagar todos os mapeamentos MIDI?");
    EXPECT_EQ(mc.getLearnPanel()->getStatusHint(), tavreltest::u("Clique em Confirmar no cabeçalho para apagar"));
    desktopShot(mc, "learn-mode-confirmar");
    screen.click(clear);
    EXPECT_EQ(clear.getButtonText(), "Limpar mapas");
    EXPECT_FALSE(ccMap.loadFileAsString().contains("cc=\"21\"")) << ccMap.loadFileAsString();
    screen.click(mc.getHeader().midi);
    EXPECT_FALSE(mc.isLearnActive());
    EXPECT_TRUE(w.log.contains("MIDI MAP: concluido com 0 mapeamento(s)")) << w.log.all();
}

// With "Live" on in the compact layout, learn mode hides the live panel and
// brings it back; in the wide layout it stays hidden. Learn mode does not
// open over the library page; quick mode hides "Limpar"; armed from the
// mapping page, "Mapear MIDI" closes and saves.
TEST(MainWindowLearn, LiveLibraryQuickAndMappingPageCases)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    LearnWindow w;
    MainComponent mc(false, &w.counter);
    OnScreen screen(mc);
    auto& h = mc.getHeader();

    for (const bool wide : { false, true })
    {
        mc.setSize(wide ? 1400 : 860, wide ? 900 : 560);
        tavreltest::pumpFor(50);
        h.live.setToggleState(true, juce::dontSendNotification);
        mc.toggleLiveScenes();
        screen.click(h.midi);
        ASSERT_TRUE(mc.isLearnActive());
        EXPECT_FALSE(h.live.getToggleState());
        screen.click(h.midi);
        EXPECT_TRUE(h.live.getToggleState()) << wide;
        bool liveShown = false;
        for (auto* c : mc.getChildren())
            if (dynamic_cast<LiveScenePanel*>(c) != nullptr)
                liveShown = c->isVisible();
        EXPECT_EQ(liveShown, !wide) << wide;
        h.live.setToggleState(false, juce::dontSendNotification);
        mc.toggleLiveScenes();
    }

    mc.openQuickLearnMode();
    ASSERT_TRUE(mc.isLearnActive());
    EXPECT_TRUE(mc.isQuickLearnOpen());
    EXPECT_FALSE(h.clear.isVisible());
    EXPECT_TRUE(w.log.contains("MIDI MAP: modo rapido aberto; toque um controle da tela e mova o MIDI"));
    screen.click(h.midi);
    EXPECT_FALSE(mc.isLearnActive());
    screen.click(h.midi);
    EXPECT_TRUE(h.clear.isVisible());
    screen.click(h.midi);

    mc.setLearnArmedFromMappingPage(true);
    ASSERT_TRUE(mc.isLearnActive());
    w.log.lines.clear();
    screen.click(h.midi);
    EXPECT_FALSE(mc.isLearnActive());
    EXPECT_TRUE(w.log.contains("MIDI MAP: mapas salvos com sucesso ao concluir")) << w.log.all();

    mc.getPageHost().openLibraryCatalog();
    tavreltest::pumpFor(50);
    mc.openMidiLearnMode();
    EXPECT_FALSE(mc.isLearnActive());
}

// The mapping page's way in and out: "Mapeamentos" stands beside the learn
// buttons while learn mode is open (between "Limpar" and "Concluir"); it ends
// learn mode, saving the maps, and opens the page over the area below the
// header. "Mesa" ("Live" outside desktop mode) closes the page again, as do
// the scenes page and the stage view; learning armed on the page ends with it.
TEST(MainWindowLearn, MappingsBesideTheLearnButtonsOpensThePageAndThePagesCloseIt)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    LearnWindow w;
    MainComponent mc(false, &w.counter);
    OnScreen screen(mc);
    auto& h = mc.getHeader();
    auto& page = *mc.getMappingPanel();
    for (const auto size : { juce::Point<int>(1400, 900), juce::Point<int>(960, 620), juce::Point<int>(860, 560) })
    {
        const auto name = size.toString();
        mc.setSize(size.x, size.y);
        tavreltest::pumpFor(50);
        EXPECT_FALSE(h.mappings.isVisible()) << name;

        screen.click(h.midi);
        ASSERT_TRUE(mc.isLearnActive()) << name;
        ASSERT_TRUE(h.mappings.isShowing()) << name;
        EXPECT_EQ(h.mappings.getButtonText(), "Mapeamentos");
        // Between the two learn buttons, in the row or in the rail's group.
        const auto m = h.mappings.getBounds(), c = h.clear.getBounds(), b = h.midi.getBounds();
        EXPECT_TRUE(m.getX() >= c.getRight() || m.getY() >= c.getBottom()) << name;
        EXPECT_TRUE(m.getRight() <= b.getX() || m.getBottom() <= b.getY()) << name;
        desktopShot(mc, "mapeamentos-no-aprendizado-" + juce::String(size.x));

        w.log.lines.clear();
        screen.click(h.mappings);
        EXPECT_FALSE(mc.isLearnActive()) << name;
        EXPECT_TRUE(w.log.contains("MIDI MAP: mapas salvos com sucesso ao concluir")) << name << "\n" << w.log.all();
        EXPECT_TRUE(w.log.contains("NAV: mapeamentos MIDI aberto")) << name;
        ASSERT_TRUE(page.isShowing()) << name;
        EXPECT_EQ(page.getBounds(), mc.getLayout().content.withTrimmedTop(mc.getLayout().headerHeight)) << name;
        EXPECT_FALSE(page.getCommands().empty()) << name;
        desktopShot(mc, "pagina-mapeamentos-" + juce::String(size.x));

        // The way out: "Mesa" in desktop mode, "Live" elsewhere.
        ASSERT_TRUE(h.live.isShowing()) << name;
        screen.click(h.live);
        EXPECT_FALSE(page.isVisible()) << name;
        EXPECT_TRUE(w.log.contains("NAV: mapeamentos MIDI fechado")) << name;
        if (h.live.getToggleState() && !mc.getLayout().desktopShell)
        {
            h.live.setToggleState(false, juce::dontSendNotification);
            mc.toggleLiveScenes();
        }
    }

    // Learning armed on the page ends when another page takes its place.
    for (const auto& close :
         std::vector<std::function<void()>> { [&] { mc.openScenesPage(); }, [&] { mc.showStageView(); } })
    {
        screen.click(h.midi);
        screen.click(h.mappings);
        ASSERT_TRUE(page.isShowing());
        screen.click(page.learnModeButton);
        ASSERT_TRUE(mc.isLearnActive());
        close();
        EXPECT_FALSE(page.isVisible());
        EXPECT_FALSE(mc.isLearnActive());
        EXPECT_FALSE(page.isLearnActive());
        mc.closeScenesPage();
    }
}
