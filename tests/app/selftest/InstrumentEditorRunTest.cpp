#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;

// The instrument editor's place as its last "TIMBRES_LAYOUT:" line gives it.
struct EditorOnScreen
{
    juce::Point<int> origin;
    juce::String view;
    int first = -1, strips = 0;
    juce::Rectangle<int> card, next, focus;
    double scale = 1.0;
    bool valid = false;

    // A point of the editor on screen.
    juce::Point<int> screen(juce::Point<int> p) const { return ((origin + p).toDouble() * scale).roundToInt(); }
};

juce::Rectangle<int> rectField(const juce::String& line, const char* key)
{
    juce::StringArray parts;
    parts.addTokens(
        line.fromFirstOccurrenceOf(juce::String(key) + "=", false, false).upToFirstOccurrenceOf(" ", false, false), ",",
        {});
    if (parts.size() != 4)
        return {};
    return { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
}

EditorOnScreen editorOnScreen(const juce::String& output)
{
    EditorOnScreen e;
    juce::StringArray lines;
    lines.addLines(output);
    for (int i = lines.size(); --i >= 0;)
    {
        const auto& line = lines[i];
        if (!line.contains("TIMBRES_LAYOUT: origin="))
            continue;
        auto field = [&](const char* key) {
            return line.fromFirstOccurrenceOf(juce::String(key) + "=", false, false)
                .upToFirstOccurrenceOf(" ", false, false);
        };
        const auto origin = field("origin");
        e.origin = { origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                     origin.fromFirstOccurrenceOf(",", false, false).getIntValue() };
        e.view = field("view");
        e.first = field("first").getIntValue();
        e.strips = field("strips").getIntValue();
        e.card = rectField(line, "card");
        e.next = rectField(line, "next");
        e.focus = rectField(line, "focus");
        e.scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
        e.valid = true;
        break;
    }
    return e;
}

int countOf(const juce::String& text, const juce::String& fragment)
{
    int n = 0;
    for (int i = text.indexOf(fragment); i >= 0; i = text.indexOf(i + 1, fragment))
        ++n;
    return n;
}

bool waitForCount(RunningProgram& program, const juce::String& fragment, int atLeast, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (countOf(program.output(), fragment) >= atLeast)
            return true;
        pause(50);
    }
    return false;
}
} // namespace

using InstrumentEditorRun = ProgramRun;

// The real program's instrument page: the engine's own editor, driven by real
// pointer input through the X server (clicks, the right button, the wheel):
// a strip is selected, the strips page by the arrow and the wheel, the
// channel menu opens, the focus view shows where the layout has its button;
// screenshots of the views.
TEST_F(InstrumentEditorRun, StripsSelectPageMenuAndFocusUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    RunningProgram program(dir / "editor-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
    pause(2500);
    auto e = editorOnScreen(program.output());
    ASSERT_TRUE(e.valid) << program.output();
    EXPECT_EQ(e.view, "mixer");
    ASSERT_GE(e.strips, 4);
    ASSERT_FALSE(e.card.isEmpty());
    const auto shots = desktopinput::screenshotFolder();

    // A press on the third strip's card (its top margin) selects channel 3.
    const int stride = e.card.getWidth() + 4;
    const auto thirdCard = e.screen(e.card.getTopLeft() + juce::Point<int>(2 * stride + 12, 3));
    desktopinput::click(thirdCard);
    EXPECT_TRUE(waitForCount(program, "TIMBRES: canal selecionado 3", 1)) << program.output();
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-mixer.png")));

    // The next-channels arrow pages one strip; a wheel step up pages back.
    desktopinput::click(e.screen(e.next.getCentre()));
    EXPECT_TRUE(waitForCount(program, "view=mixer first=1", 1)) << program.output();
    desktopinput::scroll(e.screen(e.card.getCentre()), true);
    pause(400);
    e = editorOnScreen(program.output());
    EXPECT_EQ(e.first, 0);

    // The right button on the second strip opens its channel menu; Escape closes it.
    desktopinput::rightClick(e.screen(e.card.getTopLeft() + juce::Point<int>(stride + 12, 3)));
    EXPECT_TRUE(waitForCount(program, "TIMBRES: menu do canal 2", 1)) << program.output();
    pause(300);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-menu.png")));
    desktopinput::pressKey(XK_Escape);
    pause(300);

    // "Editar som" (the narrow layout's header button): the focus view on the
    // selected channel. The wide layout has no such button.
    if (!e.focus.isEmpty())
    {
        desktopinput::click(e.screen(e.focus.getCentre()));
        EXPECT_TRUE(waitForCount(program, "view=focus", 1)) << program.output();
        pause(400);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-focus.png")));
    }

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    ::unsetenv("TAVRELDAW_QA_WINDOW");
    for (auto* shot : { "mixer", "menu" })
        EXPECT_GT(shots.getChildFile(juce::String("instrument-editor-") + shot + ".png").getSize(), 1000) << shot;
}
