#include "DesktopInput.h"
#include "EditorOnScreen.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "pads/continuous/PadTestFolder.h"
#include "plugins/ui/PluginManagerWindow.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <thread>

using namespace programrun;

namespace
{
using layoutonscreen::lastLayout;
using desktopinput::screenshotFolder;

using desktopinput::pause;

// The whole screen into a PNG file, as the runs write them for review.
bool grab(const juce::File& file)
{
    return desktopinput::saveScreenshot(file);
}

// What the screen shows where the process's main window lies.
juce::Image windowPicture(pid_t pid)
{
    return desktopinput::screenshot().getClippedImage(desktopinput::windowBoundsOf(pid));
}

// The share of pixels that differ by more than a little between two pictures
// of one size (1 when the sizes differ).
double changedShare(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds() || a.getWidth() * a.getHeight() == 0)
        return 1.0;
    int changed = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            changed += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                               + std::abs(p.getBlue() - q.getBlue())
                           > 48
                       ? 1
                       : 0;
        }
    return changed / (double) (a.getWidth() * a.getHeight());
}
} // namespace

class MainWindowRun : public ProgramRun
{
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    }

    // Starts the program in a window of the given size and waits until slot
    // 0's console is shown and the splash has gone.
    void startAt(RunningProgram& program, const char* size)
    {
        ::setenv("TAVRELDAW_QA_WINDOW", size, 1);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        pause(2500);
    }

    // Clicks a navigation button, waits for the line it logs and grabs the
    // screen; what the window shows changed with it (more than the button's
    // own highlight: a page, a panel or a window came or went).
    void act(RunningProgram& program, mainlayout::NavButton button, const juce::String& expectLine,
             const juce::String& shot)
    {
        SCOPED_TRACE(shot);
        const int before = count(program.output(), expectLine);
        const auto shown = windowPicture(program.processId());
        desktopinput::click(navPoint(program, button));
        EXPECT_TRUE(waitForNewLine(program, expectLine, before)) << program.output();
        pause(400);
        const auto file = screenshotFolder().getChildFile("main-window-" + shot + ".png");
        EXPECT_TRUE(grab(file));
        // The pointer rests on the button it clicked: moved away, it leaves the
        // picture to what the click did.
        desktopinput::moveTo(desktopinput::windowBoundsOf(program.processId()).getBottomRight().translated(40, 40));
        double changed = 0.0;
        const auto deadline = juce::Time::getMillisecondCounter() + 3000u;
        while ((changed = changedShare(shown, windowPicture(program.processId()))) <= 0.02
               && juce::Time::getMillisecondCounter() < deadline)
            pause(100);
        EXPECT_GT(changed, 0.02) << "the window looks as before the click (" << file.getFullPathName() << ")";
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }

    // The screen point at the centre of a navigation button as the program lays it out now.
    juce::Point<int> navPoint(RunningProgram& program, mainlayout::NavButton button)
    {
        const auto l = lastLayout(program.output());
        EXPECT_TRUE(l.valid);
        const auto r = mainlayout::compute(l.input);
        EXPECT_TRUE(r.navShown[(size_t) button]) << button;
        return l.centreOnScreen(r.nav[(size_t) button]);
    }

    // A point of the main component that no control covers (between the
    // device bar and the status pill of the header).
    juce::Point<int> blankPoint(RunningProgram& program)
    {
        const auto l = lastLayout(program.output());
        const auto r = l.compute();
        return l.toScreen({ (r.deviceInfoBar.getRight() + r.statusPill.getX()) / 2, 30 });
    }

    // Waits for a new line with the fragment (one not in the output before the action).
    static bool waitForNewLine(RunningProgram& program, const juce::String& fragment, int countBefore, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (count(program.output(), fragment) > countBefore)
                return true;
            pause(50);
        }
        return false;
    }
    // The rail as it shows: every button of the rail its icon over its label
    // (grey, bright against the rail), only "Mesa" (the console is shown) in
    // the accent, with its bar at the left edge; a picture of the rail.
    void expectRailLook(RunningProgram& program)
    {
        using namespace mainlayout;
        const auto l = lastLayout(program.output());
        const auto r = l.compute();
        ASSERT_TRUE(r.railMode);
        const auto screen = desktopinput::screenshot();
        ASSERT_TRUE(screen.isValid());
        const auto onScreen = [&](juce::Rectangle<int> rect) {
            return juce::Rectangle<int>(l.toScreen(rect.getTopLeft()), l.toScreen(rect.getBottomRight()));
        };
        EXPECT_TRUE(desktopinput::savePng(screen.getClippedImage(onScreen(r.rail)),
                                          screenshotFolder().getChildFile("main-window-rail.png")));
        const auto pixels = [&](juce::Rectangle<int> area, auto test) {
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += test(screen.getPixelAt(x, y)) ? 1 : 0;
            return n;
        };
        const auto bright = [](juce::Colour c) { return c.getBrightness() > 0.45f; };
        const auto accent = [](juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 100; };
        for (auto b : { navLive, navScenes, navStage, navPad, navMidi, navStudio, navPlugins, navLibraries, navAudio })
        {
            SCOPED_TRACE(b);
            ASSERT_TRUE(r.navShown[(size_t) b]);
            const auto button = onScreen(r.nav[(size_t) b]);
            const int h = button.getHeight();
            // The rail look at u = 0.7: the icon in the upper half, the label below it.
            const auto iconBand = button.withTrimmedTop(h * 12 / 100).withHeight(h * 43 / 100);
            const auto labelBand = button.withTrimmedTop(h * 60 / 100).withHeight(h * 28 / 100);
            EXPECT_GT(pixels(iconBand, bright), 20) << "icon";
            EXPECT_GT(pixels(labelBand, bright), 15) << "label";
            EXPECT_EQ(pixels(button, accent) > 0, b == navLive) << "accent";
        }
        const auto mesa = onScreen(r.nav[navLive]);
        EXPECT_TRUE(accent(screen.getPixelAt(mesa.getX(), mesa.getCentreY()))) << "the active bar";
    }

    // The instrument page as the console's own layout line and the screen
    // show it: as large as the page area, from its corner, the master fader
    // inside the window, the strips the width allows; a picture of the window.
    void expectInstrumentPageFillsThePageArea(RunningProgram& program, const char* shot)
    {
        const auto l = lastLayout(program.output());
        const auto r = l.compute();
        const auto e = editoronscreen::lastEditorLayout(program.output());
        ASSERT_TRUE(e.valid) << program.output();
        EXPECT_EQ(e.width, r.consolePage.width) << program.output();
        EXPECT_EQ(e.height, r.consolePage.height) << program.output();
        EXPECT_EQ(e.origin, l.toScreen(r.viewport.getTopLeft()));
        EXPECT_EQ(e.view, "mixer");
        EXPECT_EQ(e.strips, 6);         // 1196 wide: content 1180, master 282, 898 / 132
        EXPECT_TRUE(e.focus.isEmpty()); // the wide layout has no "Editar som"
        const auto window = desktopinput::windowBoundsOf(program.processId());
        EXPECT_TRUE(window.contains(e.screen(e.master)))
            << e.screen(e.master).toString() << " in " << window.toString();
        EXPECT_TRUE(desktopinput::savePng(desktopinput::screenshot().getClippedImage(window),
                                          screenshotFolder().getChildFile(shot)));
    }

    static int count(const juce::String& text, const juce::String& fragment)
    {
        int n = 0;
        for (int i = text.indexOf(fragment); i >= 0; i = text.indexOf(i + 1, fragment))
            ++n;
        return n;
    }
};

// The real program at 1280 x 720 (desktop mode with the navigation rail):
// real pointer clicks open each page and overlay of the navigation, real
// keys recall and step scenes, toggle the pad and stop with Escape, and a
// screenshot of every page is written under the build folder.
TEST_F(MainWindowRun, NavigationPagesAndKeysUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "run.txt");
    startAt(program, "1280x720");
    const auto shots = screenshotFolder();
    using namespace mainlayout;
    auto act = [&](NavButton button, const juce::String& expectLine, const char* shot) {
        this->act(program, button, expectLine, shot);
    };

    // The header and the console ("Mesa") as the program starts.
    const auto l = lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    EXPECT_TRUE(mainlayout::compute(l.input).railMode) << l.input.width; // 1280 less the window frame
    EXPECT_TRUE(grab(shots.getChildFile("main-window-start.png")));
    // The rail's background is painted at its place (0xff0f0f13).
    const auto railPixel = desktopinput::pixelAt(l.origin + juce::Point<int>(40, 225 + 8));
    EXPECT_LT(railPixel.getBrightness(), 0.15f);
    expectRailLook(program);
    expectInstrumentPageFillsThePageArea(program, "instrument-page-1280x720.png");

    act(navScenes, "NAV: Cenas", "cenas");
    act(navLive, "NAV: Mesa", "mesa");
    act(navStage, "NAV: Stage", "stage");
    // The stage view covers the console until "Mesa" brings the mixer back.
    act(navLive, "NAV: Mesa", "mesa-depois-do-stage");
    // No pad installed: the pad button explains where to get one.
    act(navPad, "PAD_CONTINUO: showPadWindow visible=0", "pad-nao-instalado");
    EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Pad Contínuo"), 5000)) << program.windowTitles().joinIntoString("|");
    desktopinput::pressKey(XK_Escape); // "Agora não"
    pause(400);
    // A pad library is the seven letter WAVs; an empty folder is not one.
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 1.0));
    act(navPad, "PAD_CONTINUO: painel aberto", "pad");
    act(navPad, "PAD_CONTINUO: showPadWindow visible=1", "pad-fechado");
    act(navMidi, "NAV: Mapear MIDI aberto", "mapear-midi");

    // Visual learn mode: only Escape is handled.
    {
        const int scenesBefore = count(program.output(), "CENAS: atalho");
        const int concluded = count(program.output(), "NAV: Mapear MIDI concluido");
        desktopinput::pressKey(XK_1);
        desktopinput::pressKey(XK_Escape);
        EXPECT_TRUE(waitForNewLine(program, "NAV: Mapear MIDI concluido", concluded)) << program.output();
        EXPECT_EQ(count(program.output(), "CENAS: atalho"), scenesBefore);
    }

    // Keys 1-8, the arrows, Space and Escape on the main window.
    desktopinput::click(blankPoint(program));
    const struct { unsigned long key; const char* line; } keys[] = {
        // No scene is saved yet: the store reports the empty slot and the arrows find none.
        { XK_3, "LIVE: cena 3 vazia; atalho ignorado" }, { XK_8, "LIVE: cena 8 vazia; atalho ignorado" },
        { XK_1, "LIVE: cena 1 vazia; atalho ignorado" }, { XK_Right, "CENAS: passo +1 cena=0" },
        { XK_Left, "CENAS: passo -1 cena=0" }, { XK_space, "PAD_CONTINUO: tom=0" },
        { XK_space, "PAD_CONTINUO: tom=-1" }, { XK_Escape, "MIDI SAFETY: transporte recentralizado" },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.line);
        const int before = count(program.output(), k.line);
        desktopinput::pressKey(k.key);
        // A loaded machine can hold the program's message thread for seconds.
        EXPECT_TRUE(waitForNewLine(program, k.line, before, 15000)) << program.output();
    }

    // The wordmark opens the About panel; Escape then closes it instead of stopping.
    {
        const auto lay = lastLayout(program.output());
        desktopinput::click(lay.centreOnScreen(lay.compute().brand));
        pause(400);
        EXPECT_TRUE(grab(shots.getChildFile("main-window-sobre.png")));
        const int stops = count(program.output(), "MIDI SAFETY: transporte recentralizado");
        desktopinput::pressKey(XK_Escape);
        pause(400);
        EXPECT_EQ(count(program.output(), "MIDI SAFETY: transporte recentralizado"), stops);
    }

    act(navLibraries, "NAV: Bibliotecas", "bibliotecas");
    desktopinput::pressKey(XK_Escape); // the catalogue closes on Escape
    pause(300);
    act(navAudio, "NAV: Audio", "audio");
    desktopinput::pressKey(XK_Escape);
    pause(300);
    act(navPlugins, "NAV: Plugins", "plugins");
    // The manager is a modal window over the main window's rail: the "X" at the
    // right of its header (36 square, 60 from its right edge, centred in the
    // 88-pixel header) ends its scan and closes it, so the rail answers again.
    const auto manager = PluginManagerWindow::sizeFor(desktopinput::screenBounds());
    desktopinput::click({ manager.getRight() - 60 + 18, manager.getY() + 44 });
    pause(500);
    act(navStudio, "NAV: TavrelCam", "tavrelcam");

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot : { "start", "rail", "cenas", "mesa", "stage", "pad-nao-instalado", "pad", "mapear-midi", "sobre",
                        "bibliotecas", "audio", "plugins", "tavrelcam" })
        EXPECT_GT(shots.getChildFile(juce::String("main-window-") + shot + ".png").getSize(), 1000) << shot;
}

// A window under 900 wide is not in desktop mode: a two-line compact header
// with the navigation row; "Live" there opens the scene panel in the bar.
TEST_F(MainWindowRun, NarrowWindowNavigationRow)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "narrow.txt");
    startAt(program, "900x620");
    const auto l = lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    const auto r = mainlayout::compute(l.input);
    EXPECT_FALSE(r.desktopShell) << l.input.width;
    EXPECT_TRUE(r.compact) << l.input.height;
    EXPECT_TRUE(grab(screenshotFolder().getChildFile("main-window-estreita.png")));

    using namespace mainlayout;
    act(program, navLive, "NAV: Live aberto", "estreita-live");
    act(program, navLive, "NAV: Live fechado", "estreita-live-fechado");
    act(program, navScenes, "NAV: Cenas", "estreita-cenas");
    act(program, navMidi, "NAV: Mapear MIDI aberto", "estreita-mapear");
    const int concluded = count(program.output(), "NAV: Mapear MIDI concluido");
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(waitForNewLine(program, "NAV: Mapear MIDI concluido", concluded)) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// The real program: a real click on "Mapear MIDI" arms learn (its overlay
// and panel shown), a second one concludes it. (No MIDI port reaches the
// program on this machine: it opens ALSA sequencer inputs and there is no
// sequencer device; the clicked fader and the moved control are covered
// in-process by MainWindowLearn.)
TEST_F(MainWindowRun, LearnArmsAndConcludesUnderRealClicks)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "run.txt");
    startAt(program, "1600x900");
    act(program, mainlayout::navMidi, "MIDI MAP: modo de aprendizado visual aberto sobre o console", "learn-armado");
    act(program, mainlayout::navMidi, "NAV: Mapear MIDI concluido", "learn-concluido");
}
