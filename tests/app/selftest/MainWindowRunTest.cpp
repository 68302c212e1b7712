#include "ProgramRun.h"

#include "main/MainLayout.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <thread>

using namespace programrun;

namespace
{
// The screen of the test's X server, driven the way a user does: XTest
// pointer and key events, and grabs of the root window as PNG files.
class XScreen
{
public:
    XScreen() : display(XOpenDisplay(nullptr)) {}
    ~XScreen()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool ok() const
    {
        int event, error, major, minor;
        return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
    }

    void click(juce::Point<int> p)
    {
        XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
        XFlush(display);
        pause(120);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        pause(60);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        pause(250);
    }

    void key(KeySym sym)
    {
        const auto code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XFlush(display);
        pause(40);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        pause(250);
    }

    // The whole screen as a PNG file; false when it cannot be grabbed.
    bool grab(const juce::File& file)
    {
        const auto root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        XImage* x = XGetImage(display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes,
                              ZPixmap);
        if (x == nullptr)
            return false;
        juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
        {
            juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int px = 0; px < attributes.width; ++px)
                {
                    const auto v = XGetPixel(x, px, y);
                    pixels.setPixelColour(px, y, juce::Colour((juce::uint8) ((v >> 16) & 0xff),
                                                              (juce::uint8) ((v >> 8) & 0xff), (juce::uint8) (v & 0xff)));
                }
        }
        XDestroyImage(x);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream(image, out);
    }

    juce::Colour pixel(juce::Point<int> p)
    {
        XImage* x = XGetImage(display, DefaultRootWindow(display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};
        const auto v = XGetPixel(x, 0, 0);
        XDestroyImage(x);
        return juce::Colour((juce::uint8) ((v >> 16) & 0xff), (juce::uint8) ((v >> 8) & 0xff), (juce::uint8) (v & 0xff));
    }

    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    Display* display;
};

// The last "MAIN_LAYOUT:" line of the program: where its main component is
// on screen, at what scale, and the facts its layout depends on.
struct ProgramLayout
{
    juce::Point<int> origin;
    double scale = 1.0;
    mainlayout::Input input;
    bool valid = false;
};

ProgramLayout lastLayout(const juce::String& output)
{
    ProgramLayout l;
    const auto lines = linesOf(output);
    for (int i = lines.size(); --i >= 0;)
    {
        if (!lines[i].contains("MAIN_LAYOUT: size="))
            continue;
        auto field = [&](const char* key) {
            return lines[i].fromFirstOccurrenceOf(juce::String(key) + "=", false, false).upToFirstOccurrenceOf(" ", false, false);
        };
        const auto size = field("size");
        l.input.width = size.upToFirstOccurrenceOf("x", false, false).getIntValue();
        l.input.height = size.fromFirstOccurrenceOf("x", false, false).getIntValue();
        const auto origin = field("origin");
        l.origin = { origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                     origin.fromFirstOccurrenceOf(",", false, false).getIntValue() };
        l.scale = field("scale").getDoubleValue();
        l.input.pageShown = field("page") == "1";
        l.input.consoleShown = field("console") == "1";
        l.input.learnMode = field("learn") == "1";
        l.input.visualLearnMode = field("visualLearn") == "1";
        l.input.liveScenePanelVisible = field("live") == "1";
        l.input.singleEngine = field("single") == "1";
        l.valid = l.input.width > 0 && l.scale > 0.0;
        return l;
    }
    return l;
}

juce::File screenshotFolder()
{
    // Under the build folder, next to the test binary's folder.
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("screenshots");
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
        XScreen::pause(2500);
    }

    // Clicks a navigation button, waits for the line it logs and grabs the screen.
    void act(XScreen& screen, RunningProgram& program, mainlayout::NavButton button, const juce::String& expectLine,
             const juce::String& shot)
    {
        SCOPED_TRACE(shot);
        const int before = count(program.output(), expectLine);
        screen.click(navPoint(program, button));
        EXPECT_TRUE(waitForNewLine(program, expectLine, before)) << program.output();
        XScreen::pause(400);
        EXPECT_TRUE(screen.grab(screenshotFolder().getChildFile("main-window-" + shot + ".png")));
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
        const auto c = r.nav[(size_t) button].getCentre().toDouble() * l.scale;
        return l.origin + c.roundToInt();
    }

    // A point of the main component that no control covers (between the
    // device bar and the status pill of the header).
    juce::Point<int> blankPoint(RunningProgram& program)
    {
        const auto l = lastLayout(program.output());
        const auto r = mainlayout::compute(l.input);
        const auto p = juce::Point<int>((r.deviceInfoBar.getRight() + r.statusPill.getX()) / 2, 30);
        return l.origin + (p.toDouble() * l.scale).roundToInt();
    }

    // Waits for a new line with the fragment (one not in the output before the action).
    static bool waitForNewLine(RunningProgram& program, const juce::String& fragment, int countBefore, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (count(program.output(), fragment) > countBefore)
                return true;
            XScreen::pause(50);
        }
        return false;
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
    XScreen screen;
    if (!screen.ok())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "run.txt");
    startAt(program, "1280x720");
    const auto shots = screenshotFolder();
    using namespace mainlayout;
    auto act = [&](NavButton button, const juce::String& expectLine, const char* shot) {
        this->act(screen, program, button, expectLine, shot);
    };

    // The header and the console ("Mesa") as the program starts.
    const auto l = lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    EXPECT_TRUE(mainlayout::compute(l.input).railMode) << l.input.width; // 1280 less the window frame
    EXPECT_TRUE(screen.grab(shots.getChildFile("main-window-start.png")));
    // The rail's background is painted at its place (0xff0f0f13).
    const auto railPixel = screen.pixel(l.origin + juce::Point<int>(40, 225 + 8));
    EXPECT_LT(railPixel.getBrightness(), 0.15f);

    act(navScenes, "NAV: Cenas", "cenas");
    act(navLive, "NAV: Mesa", "mesa");
    act(navStage, "NAV: Stage", "stage");
    // No pad installed: the pad button explains where to get one.
    act(navPad, "PAD_CONTINUO: showPadWindow visible=0", "pad-nao-instalado");
    EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Pad Contínuo"), 5000)) << program.windowTitles().joinIntoString("|");
    screen.key(XK_Escape); // "Agora não"
    XScreen::pause(400);
    ASSERT_TRUE(homeDir.getChildFile(".config/TavrelDAW/Pads").createDirectory());
    act(navPad, "PAD_CONTINUO: painel aberto", "pad");
    act(navPad, "PAD_CONTINUO: showPadWindow visible=1", "pad-fechado");
    act(navMidi, "NAV: Mapear MIDI aberto", "mapear-midi");

    // Visual learn mode: only Escape is handled.
    {
        const int scenesBefore = count(program.output(), "CENAS: atalho");
        const int concluded = count(program.output(), "NAV: Mapear MIDI concluido");
        screen.key(XK_1);
        screen.key(XK_Escape);
        EXPECT_TRUE(waitForNewLine(program, "NAV: Mapear MIDI concluido", concluded)) << program.output();
        EXPECT_EQ(count(program.output(), "CENAS: atalho"), scenesBefore);
    }

    // Keys 1-8, the arrows, Space and Escape on the main window.
    screen.click(blankPoint(program));
    const struct { KeySym key; const char* line; } keys[] = {
        { XK_3, "CENAS: atalho cena=3" }, { XK_8, "CENAS: atalho cena=8" }, { XK_1, "CENAS: atalho cena=1" },
        { XK_Right, "CENAS: passo cena=2" }, { XK_Left, "CENAS: passo cena=1" }, { XK_space, "PAD_CONTINUO: tom=0" },
        { XK_space, "PAD_CONTINUO: tom=-1" }, { XK_Escape, "MIDI SAFETY: transporte recentralizado" },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.line);
        const int before = count(program.output(), k.line);
        screen.key(k.key);
        EXPECT_TRUE(waitForNewLine(program, k.line, before)) << program.output();
    }

    // The wordmark opens the About panel; Escape then closes it instead of stopping.
    {
        const auto lay = lastLayout(program.output());
        const auto brand = mainlayout::compute(lay.input).brand.getCentre().toDouble() * lay.scale;
        screen.click(lay.origin + brand.roundToInt());
        XScreen::pause(400);
        EXPECT_TRUE(screen.grab(shots.getChildFile("main-window-sobre.png")));
        const int stops = count(program.output(), "MIDI SAFETY: transporte recentralizado");
        screen.key(XK_Escape);
        XScreen::pause(400);
        EXPECT_EQ(count(program.output(), "MIDI SAFETY: transporte recentralizado"), stops);
    }

    act(navLibraries, "NAV: Bibliotecas", "bibliotecas");
    screen.key(XK_Escape); // the catalogue closes on Escape
    XScreen::pause(300);
    act(navAudio, "NAV: Audio", "audio");
    screen.key(XK_Escape);
    XScreen::pause(300);
    act(navPlugins, "NAV: Plugins", "plugins");
    act(navStudio, "NAV: TavrelCam", "tavrelcam");

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot : { "start", "cenas", "mesa", "stage", "pad-nao-instalado", "pad", "mapear-midi", "sobre", "bibliotecas", "audio", "plugins", "tavrelcam" })
        EXPECT_GT(shots.getChildFile(juce::String("main-window-") + shot + ".png").getSize(), 1000) << shot;
}

// A window under 900 wide is not in desktop mode: a two-line compact header
// with the navigation row; "Live" there opens the scene panel in the bar.
TEST_F(MainWindowRun, NarrowWindowNavigationRow)
{
    XScreen screen;
    if (!screen.ok())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "narrow.txt");
    startAt(program, "900x620");
    const auto l = lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    const auto r = mainlayout::compute(l.input);
    EXPECT_FALSE(r.desktopShell) << l.input.width;
    EXPECT_TRUE(r.compact) << l.input.height;
    EXPECT_TRUE(screen.grab(screenshotFolder().getChildFile("main-window-estreita.png")));

    using namespace mainlayout;
    act(screen, program, navLive, "NAV: Live aberto", "estreita-live");
    act(screen, program, navLive, "NAV: Live fechado", "estreita-live-fechado");
    act(screen, program, navScenes, "NAV: Cenas", "estreita-cenas");
    act(screen, program, navMidi, "NAV: Mapear MIDI aberto", "estreita-mapear");
    const int concluded = count(program.output(), "NAV: Mapear MIDI concluido");
    screen.key(XK_Escape);
    EXPECT_TRUE(waitForNewLine(program, "NAV: Mapear MIDI concluido", concluded)) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
