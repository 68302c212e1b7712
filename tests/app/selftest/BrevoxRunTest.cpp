// The master saturator's switch in the real program, at window sizes of each
// layout (the rail, the desktop header, the narrow two-line header, the wide
// compact line and the smallest window): a real click on "Brevox" where the
// header places it switches the saturator on, heard at the program's output
// on an organ key held from a JACK keyboard, and a second click switches it
// off again.
#include "JackKeyboardRun.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "SavedChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace programrun;

namespace brevoxrun
{
using desktopinput::pause;
constexpr int kRate = 48000;

double rmsOf(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / (double) x.size());
}

// The level the saturator gives a signal: y = tanh(1.8 x) / tanh(1.8) for
// every sample (its drive stays 1.8 in the program).
double saturatedRmsOf(const std::vector<float>& x)
{
    const double drive = 1.8, norm = 1.0 / std::tanh(drive);
    double sum = 0.0;
    for (const float v : x)
    {
        const double y = std::tanh(drive * v) * norm;
        sum += y * y;
    }
    return x.empty() ? 0.0 : std::sqrt(sum / (double) x.size());
}

// One second of the program's first output.
std::vector<float> hearOneSecond()
{
    OutputListener listener;
    if (!listener.connect(10000))
        return {};
    listener.startCapture(kRate);
    return listener.waitForCapture(8000);
}

struct WindowCase
{
    const char* size;
    const char* shot;
};

class BrevoxRun : public ProgramRunWithJackKeyboard, public ::testing::WithParamInterface<WindowCase>
{
protected:
    BrevoxRun() : ProgramRunWithJackKeyboard("Teclado do Brevox") {}
};

TEST_P(BrevoxRun, AClickOnTheHeadersBrevoxSwitchesTheSaturatorHeardAtTheOutput)
{
    const auto& c = GetParam();
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto organ = savedchain::organLayer();
    organ->setAttribute("midiCh", 1);
    organ->setAttribute("midiChUser", 1);
    layers.push_back(std::move(organ));
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", c.size);

    RunningProgram program(dir / "brevox-run.txt");
    OutputListener started;
    startProgram(program, started);
    if (HasFatalFailure())
        return;

    // Where the header places the switch, from the program's own layout line.
    const auto layout = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(layout.valid) << program.output();
    const auto places = layout.compute();
    ASSERT_TRUE(places.brevoxShown) << "no place for Brevox at " << c.size;
    const auto brevox = layout.centreOnScreen(places.brevoxButton);

    keyboard->play(out, 0x90, 60, 100); // C4 held on the organ
    pause(1500);
    const auto bypassed = hearOneSecond();
    ASSERT_EQ((int) bypassed.size(), kRate);
    const double before = rmsOf(bypassed);
    ASSERT_GT(before, 0.005) << "the organ is not heard\n" << program.output();

    const int onBefore = outputlines::countOf(program.output(), "BREVOX: ligada");
    ASSERT_TRUE(desktopinput::click(brevox));
    ASSERT_TRUE(waitForMoreOf(program, "BREVOX: ligada", onBefore, 5000)) << "the click did not reach Brevox";
    pause(300);
    const auto saturated = hearOneSecond();
    ASSERT_EQ((int) saturated.size(), kRate);
    desktopinput::moveTo(brevox.translated(0, 200)); // the switch pictured unhovered
    pause(300);
    desktopinput::saveShot(c.shot);
    // The tanh curve lifts a quiet signal by 1.8 / tanh(1.8) = 1.90 and a
    // louder one less: the level heard is the curve's on the level before.
    const double after = rmsOf(saturated), expected = saturatedRmsOf(bypassed);
    EXPECT_GT(after / before, 1.4) << "before " << before << " after " << after;
    EXPECT_NEAR(after / expected, 1.0, 0.15) << "expected " << expected << " heard " << after;

    const int offBefore = outputlines::countOf(program.output(), "BREVOX: em bypass");
    ASSERT_TRUE(desktopinput::click(brevox));
    ASSERT_TRUE(waitForMoreOf(program, "BREVOX: em bypass", offBefore, 5000));
    pause(300);
    const double again = rmsOf(hearOneSecond());
    std::printf("Brevox %s: RMS bypassed %.4f, on %.4f (curve %.4f), off again %.4f\n", c.size, before, after, expected,
                again);
    EXPECT_NEAR(again / before, 1.0, 0.15) << "before " << before << " after the second click " << again;
    keyboard->play(out, 0x80, 60, 0);

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

INSTANTIATE_TEST_SUITE_P(Windows, BrevoxRun,
                         ::testing::Values(WindowCase { "1280x720", "brevox-trilho-1280x720" },
                                           WindowCase { "960x640", "brevox-desktop-960x640" },
                                           WindowCase { "899x580", "brevox-estreita-899x580" },
                                           WindowCase { "1200x560", "brevox-larga-baixa-1200x560" },
                                           WindowCase { "760x480", "brevox-minima-760x480" }),
                         [](const auto& info) {
                             return "w" + juce::String(info.param.size).replaceCharacter('x', '_').toStdString();
                         });
} // namespace brevoxrun
