// The sound list in the real program: stage-keyboard piano files the test
// writes into the user's stage-keyboard folder (a grand twice, in two sizes,
// and an upright) are offered by channel 2's chooser under their headings,
// grands before uprights and the grand once; typing picks the upright and
// Return loads it; the strip then shows it, and a real click on its chooser
// opens the list again on the loaded sound. Screenshots of the list and of
// the loaded strip are left for review.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "nord/engine/NpnoTestWriter.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

using namespace programrun;

namespace
{
using desktopinput::pause;

// A stage-keyboard piano file whose every key plays one short sine stroke at C4.
bool instrumentListPiano(const juce::File& file, const std::string& storedName, std::uint8_t modelType)
{
    nordtest::PianoFile f;
    f.storedName = storedName;
    f.modelType = modelType;
    for (auto& k : f.keyMap)
        k = 60;
    nordtest::PianoStroke s;
    s.sampleKey = 60;
    s.velocity = 100;
    s.order = 2;
    const double rate = nordtest::pianoStrokeRate(), hz = 440.0 * std::exp2(-9.0 / 12.0);
    for (int i = 0; i < (int) (0.5 * rate); ++i)
    {
        const auto x = (std::int32_t) std::lround(2000.0 * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate));
        s.samples[0].push_back(x);
        s.samples[1].push_back(x);
    }
    f.strokes.push_back(s);
    const auto bytes = f.bytes();
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(bytes.data(), bytes.size());
}

juce::String instrumentListLastLine(const juce::String& output, const juce::String& prefix)
{
    juce::StringArray lines;
    lines.addLines(output);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].contains(prefix))
            return lines[i].fromFirstOccurrenceOf(prefix, false, false);
    return {};
}

juce::Rectangle<int> instrumentListRect(const juce::String& text)
{
    juce::StringArray v;
    v.addTokens(text, ",", {});
    return v.size() == 4
               ? juce::Rectangle<int>(v[0].getIntValue(), v[1].getIntValue(), v[2].getIntValue(), v[3].getIntValue())
               : juce::Rectangle<int>();
}

// A strip control of channel (1..14) on screen, from the last "TIMBRES_STRIPS:"
// line ("add", "open" or "chooser"), placed by the last "TIMBRES_LAYOUT:" origin.
juce::Point<int> instrumentListStripControl(const juce::String& output, int channel, const juce::String& which)
{
    juce::StringArray items;
    items.addTokens(instrumentListLastLine(output, "TIMBRES_STRIPS:"), " ", {});
    juce::Rectangle<int> r;
    for (const auto& item : items)
        if (item.upToFirstOccurrenceOf(":", false, false).getIntValue() == channel)
            r = instrumentListRect(
                item.fromFirstOccurrenceOf(":" + which + "=", false, false).upToFirstOccurrenceOf(":", false, false));
    if (r.isEmpty())
        return {};
    const auto origin =
        instrumentListLastLine(output, "TIMBRES_LAYOUT: origin=").upToFirstOccurrenceOf(" ", false, false);
    const juce::Point<int> o(origin.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                             origin.fromFirstOccurrenceOf(",", false, false).getIntValue());
    // The origin is on screen already; the main component's scale stretches what lies inside.
    const auto scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
    return o + (r.getCentre().toDouble() * scale).roundToInt();
}

bool instrumentListWait(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (done())
            return true;
        pause(50);
    }
    return done();
}
} // namespace

using InstrumentListRun = ProgramRunInWindow;

TEST_F(InstrumentListRun, StageKeyboardPianosListedUnderTheirHeadingsAndPickedFromTheStrip)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const auto nord = dataDir.getChildFile("Nord/Pianos");
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Velvet Grand Med.npno"), "Velvet Grand", 5));
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Velvet Grand XL.npno"), "Velvet Grand", 5));
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Amber Upright.npno"), "Amber Upright", 6));
    // A window tall enough for the whole console page.
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "instrument-list-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    EXPECT_TRUE(program.output().contains("NORD: seletor de timbres com 2 sons do Nord Stage 4")) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    const auto shots = desktopinput::screenshotFolder();

    // Channel 2's add button opens the list (the program may have given
    // channel 1 a first sound of its own): the grands' heading first, the
    // grand once, then the uprights'.
    const auto add = instrumentListStripControl(program.output(), 2, "add");
    ASSERT_NE(add, juce::Point<int>()) << program.output();
    desktopinput::click(add);
    ASSERT_TRUE(program.waitForLine("PICKER_ROWS: canal=2 ", 5000)) << program.output();
    const auto firstRows = instrumentListLastLine(program.output(), "PICKER_ROWS: canal=2 ");
    EXPECT_TRUE(
        firstRows.startsWith(juce::String::fromUTF8("# Nord Piano Library \xc2\xb7 Grand Pianos|Velvet Grand|"
                                                    "# Nord Piano Library \xc2\xb7 Upright Pianos|Amber Upright|")))
        << firstRows;
    pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-nord.png")));

    // Typing finds the upright; Return loads it on channel 2.
    for (auto key : { XK_a, XK_m, XK_b, XK_e, XK_r })
    {
        desktopinput::pressKey(key);
        pause(60);
    }
    pause(300);
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(program.waitForLine("NORD: canal 2 carregou", 10000)) << program.output();

    // The strip now holds it: its chooser shows, and a real click on it opens
    // the list again on channel 2.
    juce::Point<int> chooser;
    ASSERT_TRUE(instrumentListWait(
        [&] { return (chooser = instrumentListStripControl(program.output(), 2, "chooser")) != juce::Point<int>(); },
        10000))
        << program.output();
    pause(500);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-loaded.png")));
    const int before = program.output().indexOf("NORD: canal 2 carregou");
    desktopinput::click(chooser);
    ASSERT_TRUE(
        instrumentListWait([&] { return program.output().lastIndexOf("PICKER_ROWS: canal=2 ") > before; }, 5000))
        << program.output();
    pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-reopened.png")));

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot : { "instrument-list-nord.png", "instrument-list-loaded.png", "instrument-list-reopened.png" })
        EXPECT_GT(shots.getChildFile(shot).getSize(), 1000) << shot;
}
