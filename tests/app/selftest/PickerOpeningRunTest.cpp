// The timbre picker opened by a real double click on a strip's "Adicionar"
// in the real program: the first click opens the picker over the strip, the
// second lands on the picker's list under the pointer. That second press
// belongs to a click sequence begun before the picker was there: it loads
// nothing (the rack stays silent under a key from a JACK keyboard) and
// the picker stays open. A double click on a row once the picker has been
// open a moment still loads that row's sound, heard at the output. With the
// two clicks 100, 200 and 300 ms apart.
#include "JackKeyboardRun.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "SavedChain.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace programrun;

namespace pickeropeningrun
{
using desktopinput::pause;
constexpr int kRate = 48000;

float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// The peak of what leaves the program while C4 is held for a second on every
// MIDI channel (whatever channel a sound listens to, it is heard).
float peakOfAKey(tavreltest::JackMidiDevice& keyboard, int out)
{
    OutputListener listener;
    if (!listener.connect(10000))
        return std::numeric_limits<float>::quiet_NaN();
    listener.startCapture(kRate);
    for (int channel = 0; channel < 16; ++channel)
        keyboard.play(out, (std::uint8_t) (0x90 + channel), 60, 100);
    auto heard = listener.waitForCapture(8000);
    for (int channel = 0; channel < 16; ++channel)
        keyboard.play(out, (std::uint8_t) (0x80 + channel), 60, 0);
    return heard.empty() ? std::numeric_limits<float>::quiet_NaN() : peakOf(heard);
}

class PickerOpeningRun : public ProgramRunWithJackKeyboard, public ::testing::WithParamInterface<int>
{
protected:
    PickerOpeningRun() : ProgramRunWithJackKeyboard("Teclado do Seletor") {}
};

TEST_P(PickerOpeningRun, TheSecondClickOfADoubleClickOnAdicionarLoadsNothing)
{
    const int gapMs = GetParam();
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ASSERT_TRUE(dataDir.getChildFile("SoundFonts").createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(dataDir.getChildFile("SoundFonts/TimGM6mb.sf2")));
    // An empty rack: any sound heard is one the clicks loaded.
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));

    RunningProgram program(dir / "picker-opening-run.txt");
    OutputListener started;
    startProgram(program, started);
    if (HasFatalFailure())
        return;
    // Channel 3's "Adicionar": at 1280x720 the picker's list puts a sound's
    // row (an organ) under it.
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return !outputlines::stripControlOnScreen(program.output(), 3, "add").isOrigin(); }, 20000))
        << outputlines::lastLine(program.output(), "TIMBRES_STRIPS:");
    ASSERT_LT(peakOfAKey(*keyboard, out), 1.0e-4f) << "the rack sounds before anything was chosen";

    // Two clicks on channel 3's "Adicionar", `gapMs` apart.
    const auto add = outputlines::stripControlOnScreen(program.output(), 3, "add");
    const int openedBefore = outputlines::countOf(program.output(), "PICKER_LAYOUT: ");
    ASSERT_TRUE(desktopinput::clickTwice(add, gapMs));
    ASSERT_TRUE(waitForMoreOf(program, "PICKER_LAYOUT: ", openedBefore, 5000)) << "the picker did not open";
    pause(1500);
    desktopinput::saveShot("seletor-depois-do-duplo-clique-" + juce::String(gapMs) + "ms");
    const auto rows = outputlines::lastLine(program.output(), "PICKER_ROWS: ");
    EXPECT_TRUE(rows.contains("canal=3")) << rows;

    // Nothing was loaded: the picker is closed with Escape and the rack is silent.
    desktopinput::pressKey(XK_Escape);
    pause(600);
    EXPECT_LT(peakOfAKey(*keyboard, out), 1.0e-4f)
        << "the second click loaded the sound under the pointer\n" << program.output();

    // A real double click on a row of a picker open for a while loads it.
    const int opened = outputlines::countOf(program.output(), "PICKER_LAYOUT: ");
    ASSERT_TRUE(desktopinput::click(add));
    ASSERT_TRUE(waitForMoreOf(program, "PICKER_LAYOUT: ", opened, 5000)) << "the picker did not open again";
    pause(800);
    ASSERT_TRUE(desktopinput::doubleClick(add));
    EXPECT_TRUE(outputlines::waitUntil([&] { return peakOfAKey(*keyboard, out) > 0.001f; }, 15000))
        << "a double click on a row no longer loads it\n" << program.output();

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

INSTANTIATE_TEST_SUITE_P(Gaps, PickerOpeningRun, ::testing::Values(100, 200, 300),
                         [](const auto& info) { return "ms" + std::to_string(info.param); });
} // namespace pickeropeningrun
