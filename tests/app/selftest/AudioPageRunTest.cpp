#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "support/JackMidiDevice.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <cmath>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

using namespace programrun;

namespace
{
// Main-component positions of the audio page, which takes the whole component
// (1280 x 672 in a 1280 x 702 window): the card is (20, 16, 1240, 640);
// "Concluir" is the last 120 px of its footer row (y 602, 40 high) less 24;
// "×" is 40 x 40 at (1200, 38). The header's audio button and the device
// status bar are found through the window's layout.
const juce::Point<int> doneButton { 1176, 622 };
const juce::Point<int> closeButton { 1220, 58 };
const juce::Point<int> insideCard { 640, 300 };
const juce::Point<int> backdrop { 8, 400 };
// The audio input switch on the page: first in the third section card, whose
// inner area starts at (947, 184) and is 269 wide (content 1192 wide from
// x 44, cards of 435, 416 and 309 with 16 px gaps, inner area 20 in and 64
// down from the card's top at y 120); the switch is 26 high.
const juce::Rectangle<int> inputSwitch { 947, 184, 269, 26 };
// The first row of the MIDI input switches: the second card (x 495, 416
// wide) holds from its inner area's top (y 184) the hint "Entradas MIDI"
// (20), a 6 px gap and the list, whose rows are 44 high across the inner
// width (376).
const juce::Rectangle<int> firstMidiSwitchRow { 515, 210, 376, 44 };

class AudioPageRun : public ProgramRun
{
protected:
    // Starts the program and reads where it laid the console out, once the
    // splash has gone.
    void startAndReadLayout(RunningProgram& program)
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the splash goes
        layout = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(layout.valid) << program.output();
    }
    juce::Point<int> onScreen(juce::Point<int> inMainComponent) const { return layout.toScreen(inMainComponent); }
    // The screen's picture of a rectangle of the main component.
    juce::Image grabArea(juce::Rectangle<int> inMainComponent) const
    {
        const juce::Rectangle<int> area(onScreen(inMainComponent.getTopLeft()),
                                        onScreen(inMainComponent.getBottomRight()));
        return desktopinput::screenshot().getClippedImage(area);
    }
    // The share of pixels that differ by more than a little between two pictures.
    static double changedShare(const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getWidth() * a.getHeight() == 0)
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
    juce::Colour pixelAt(juce::Point<int> inMainComponent) const
    {
        return desktopinput::pixelAt(onScreen(inMainComponent));
    }
    // The page darkens everything outside its card, and its "Concluir" is red.
    bool pageShown() const
    {
        const auto done = pixelAt(doneButton);
        return done.getRed() > 150 && done.getGreen() < 90;
    }
    bool waitForPage(bool shown, int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (pageShown() == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Opens the page with a click at a screen point (the header's audio button by default).
    bool openPage(RunningProgram& program, std::optional<juce::Point<int>> opener = {})
    {
        desktopinput::click(opener.value_or(layout.centreOnScreen(layout.compute().nav[mainlayout::navAudio])));
        return waitForPage(true, 5000) && desktopinput::focusWindowOf(program.processId());
    }

    layoutonscreen::ProgramLayout layout;
};
} // namespace

// The real program under Xvfb, driven with the X server's mouse and keyboard:
// the header button (and the device status bar) opens the audio page (screenshot written into the build
// folder); Esc, "Concluir", "×" and a press on the backdrop each close it; a
// press inside the card leaves it open. The page's device line is written once
// while nothing changes.
TEST_F(AudioPageRun, RealMouseAndKeysOpenAndCloseTheAudioPage)
{
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "1280x702");
    RunningProgram program(dir / "run.txt");
    ASSERT_NO_FATAL_FAILURE(startAndReadLayout(program));
    const auto header = layout.compute();
    ASSERT_TRUE(header.navShown[mainlayout::navAudio]);
    ASSERT_FALSE(header.deviceInfoBar.isEmpty());
    ASSERT_FALSE(pageShown());
    // What the console shows where the page will put its audio input switch.
    const auto underSwitch = grabArea(inputSwitch);

    ASSERT_TRUE(openPage(program)) << program.output();
    ASSERT_TRUE(program.waitForLine("AUDIO_DIALOG type=\"JACK\"", 5000)) << program.output();
    {
        const auto window = desktopinput::windowBoundsOf(program.processId());
        const auto file = desktopinput::screenshotFolder().getChildFile("audio-page.png");
        ASSERT_TRUE(desktopinput::savePng(desktopinput::screenshot().getClippedImage(window), file));
        std::cout << "audio page screenshot: " << file.getFullPathName() << std::endl;
    }
    // Outside the card the main window is dimmed to 36 %.
    const auto dimmed = pixelAt(backdrop);
    EXPECT_LT(dimmed.getBrightness(), 0.06f) << dimmed.toDisplayString(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200)); // three more ticks of the page
    int dialogLines = 0;
    for (const auto& line : linesOf(program.output()))
        dialogLines += line.contains("AUDIO_DIALOG") ? 1 : 0;
    EXPECT_EQ(dialogLines, 1) << program.output();

    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(waitForPage(false, 3000)) << "Esc";
    // Closed, the page takes its input switch along: the console shows there
    // again as it did before, with nothing of the switch over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    {
        const auto after = grabArea(inputSwitch);
        const double changed = changedShare(underSwitch, after);
        EXPECT_LT(changed, 0.02) << "the switch still shows where the page had it";
        if (changed >= 0.02)
            desktopinput::savePng(after, desktopinput::screenshotFolder().getChildFile("audio-page-closed-switch.png"));
    }
    // Nor does it take a click there: the input stays as it was.
    {
        const int inputLines = occurrencesIn(program.output(), "AUDIO_INPUT enable");
        desktopinput::click(onScreen(inputSwitch.getPosition() + juce::Point<int>(12, 13)));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(occurrencesIn(program.output(), "AUDIO_INPUT enable"), inputLines) << program.output();
    }

    ASSERT_TRUE(openPage(program));
    desktopinput::click(onScreen(doneButton));
    EXPECT_TRUE(waitForPage(false, 3000)) << "Concluir";

    ASSERT_TRUE(openPage(program));
    desktopinput::click(onScreen(closeButton));
    EXPECT_TRUE(waitForPage(false, 3000)) << "close button";

    ASSERT_TRUE(openPage(program, layout.centreOnScreen(header.deviceInfoBar))) << "the device status bar opens the page too";
    desktopinput::click(onScreen(insideCard));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(pageShown()) << "a press inside the card";
    desktopinput::click(onScreen(backdrop));
    EXPECT_TRUE(waitForPage(false, 3000)) << "backdrop";

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_TRUE(settingsValue("audioSetup").contains("JACK")) << settingsValue("audioSetup");
}

namespace
{
// The restart button of the page's footer: 176 wide, right of it 12 px and
// "Concluir" (120 wide, ending 24 px inside the card's right edge at 1260).
const juce::Point<int> restartButton { 1016, 622 };

class BrandTooltipRun : public AudioPageRun
{
protected:
    // Where the tooltip of the brand shows: the strip just under the brand,
    // where the pointer resting on it puts the tooltip's box.
    juce::Rectangle<int> underBrand() const
    {
        const auto brand = layout.compute().brand;
        return { brand.getX(), brand.getBottom() + 2, 520, 40 };
    }
    // Rests the pointer on the brand (from a point away from it) and waits
    // for the strip under it to change: true when a tooltip showed.
    bool tooltipShowsOnHover(int timeoutMs)
    {
        desktopinput::moveTo(onScreen({ 640, 400 }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // any earlier tooltip goes
        const auto before = grabArea(underBrand());
        desktopinput::moveTo(layout.centreOnScreen(layout.compute().brand));
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        bool shown = false;
        while (! shown && juce::Time::getMillisecondCounter() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = changedShare(before, grabArea(underBrand())) > 0.03;
        }
        return shown;
    }
};
} // namespace

// The JACK server quits and the player presses "Reiniciar áudio": the restart
// fails, and resting the real pointer on the brand shows a tooltip that was
// not there while the audio ran (screenshot in the build folder). Once the
// server is back and the device plays, the tooltip is gone again, and a click
// on the brand still opens the about panel.
TEST_F(BrandTooltipRun, FailedRestartShowsItsReasonOverTheBrand)
{
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "1280x702");
    RunningProgram program(dir / "run.txt");
    ASSERT_NO_FATAL_FAILURE(startAndReadLayout(program));

    // While the audio runs, resting on the brand shows nothing.
    EXPECT_FALSE(tooltipShowsOnHover(2500)) << "a tooltip while the audio runs";

    jack->stop();
    ASSERT_TRUE(program.waitForLine("AUDIO_LOST", 10000)) << program.output();
    desktopinput::moveTo(onScreen({ 640, 400 }));
    ASSERT_TRUE(openPage(program)) << program.output();
    desktopinput::click(onScreen(restartButton));
    ASSERT_TRUE(program.waitForLine(
        juce::String::fromUTF8("AUDIO_RESTART failed: A interface não foi reaberta. Confira a conexão e a saída escolhida."),
        10000))
        << program.output();
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(waitForPage(false, 3000)) << "Esc";

    const bool shown = tooltipShowsOnHover(5000);
    {
        const auto file = desktopinput::screenshotFolder().getChildFile("brand-tooltip-restart-failed.png");
        ASSERT_TRUE(desktopinput::saveScreenshot(file));
        std::cout << "brand tooltip screenshot: " << file.getFullPathName() << std::endl;
    }
    EXPECT_TRUE(shown) << "no tooltip over the brand after the failed restart\n" << program.output();

    ASSERT_TRUE(jack->start());
    ASSERT_TRUE(program.waitForLine("AUDIO_BACK", 15000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2200)); // a housekeeping tick with the device playing
    EXPECT_FALSE(tooltipShowsOnHover(2500)) << "the tooltip outlived the failure";

    // The brand is still the about panel's hotspot under the subtitle.
    const juce::Rectangle<int> content { 200, 300, 700, 250 };
    const auto before = grabArea(content);
    desktopinput::click(layout.centreOnScreen(layout.compute().brand));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_GT(changedShare(before, grabArea(content)), 0.05) << "a click on the brand opened nothing";

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}

// A keyboard the program reads through JACK is listed on the audio page as
// any other: with keys played on it, the first switch row shows it receiving
// (the green mark of the first enabled row), where a page that lists no
// keyboard draws "Nenhum teclado MIDI encontrado" instead.
TEST_F(AudioPageRun, AJackKeyboardHasItsSwitchOnTheAudioPage)
{
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "1280x702");
    tavreltest::JackMidiDevice keyboard("Teclado da Pagina");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    RunningProgram program(dir / "audio-page-jack.txt");
    ASSERT_NO_FATAL_FAILURE(startAndReadLayout(program));
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado da Pagina:out  -> LIGADA", 15000)) << program.output();
    ASSERT_TRUE(openPage(program)) << program.output();

    // Keys go on being played until the page's next refresh shows the mark.
    const auto greenIn = [&](const juce::Image& image) {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                if (c.getGreen() > 170 && c.getRed() < 120 && c.getBlue() < 170)
                    return true;
            }
        return false;
    };
    bool receiving = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 6000;
    while (!receiving && juce::Time::getMillisecondCounter() < deadline)
    {
        keyboard.play(out, 0x90, 60, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        keyboard.play(out, 0x80, 60, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        receiving = greenIn(grabArea(firstMidiSwitchRow));
    }
    if (!receiving)
        desktopinput::savePng(grabArea(firstMidiSwitchRow),
                              desktopinput::screenshotFolder().getChildFile("audio-page-midi-switches.png"));
    EXPECT_TRUE(receiving) << "the JACK keyboard has no switch on the audio page\n" << program.output();

    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(waitForPage(false, 3000)) << "Esc";
    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}
