// The stage safety buttons while the player's foot holds the sustain pedal, in
// the real program with a JACK keyboard and real clicks on the floating
// safety dock, heard at the program's output: PANIC silences keys the pedal
// holds, on an organ and on a SoundFont, and the pedal still down then holds
// the keys played after it; "Soltar notas" leaves the held pedal holding the
// next key.
#include "JackKeyboardRun.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "SavedChain.h"
#include "shell/StageSafetyDock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace programrun;

namespace heldpedalrun
{
using desktopinput::pause;

const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int kRate = 48000;

// Channel 1 an organ on MIDI channel 1, channel 2 the GM SoundFont's piano on
// MIDI channel 2.
bool saveOrganAndSoundFont(const juce::File& settingsDir)
{
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto organ = savedchain::organLayer();
    organ->setAttribute("midiCh", 1);
    organ->setAttribute("midiChUser", 1);
    layers.push_back(std::move(organ));
    auto font = std::make_unique<juce::XmlElement>("LAYER");
    font->setAttribute("index", 1);
    font->setAttribute("soundFont", 1);
    font->setAttribute("sfPath", timGm.getFullPathName());
    font->setAttribute("sfPreset", 0);
    font->setAttribute("midiCh", 2);
    font->setAttribute("midiChUser", 1);
    layers.push_back(std::move(font));
    return savedchain::saveEngineChain(settingsDir, std::move(layers));
}

// What leaves the program's first output over the next `ms` milliseconds.
std::vector<float> hear(int ms)
{
    OutputListener listener;
    if (!listener.connect(10000))
        return {};
    listener.startCapture(ms * kRate / 1000);
    return listener.waitForCapture(ms + 5000);
}

float peakOf(const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// Waits until the output has been silent for half a second; false when it never is.
bool waitForQuiet(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto x = hear(500);
        if (!x.empty() && peakOf(x) < 1.0e-4f)
            return true;
    }
    return false;
}

// The centre on screen of one of the floating safety dock's two buttons.
juce::Point<int> safetyButtonOnScreen(const juce::String& output, bool panic)
{
    const auto l = layoutonscreen::lastLayout(output);
    EXPECT_TRUE(l.valid) << output;
    const auto r = l.compute();
    EXPECT_FALSE(r.safetyDock.isEmpty());
    const auto buttons =
        StageSafetyDock::layoutSafetyButtons({ 0, 0, r.safetyDock.getWidth(), r.safetyDock.getHeight() });
    return l.centreOnScreen((panic ? buttons.panic : buttons.release) + r.safetyDock.getPosition());
}
class HeldPedalRun : public ProgramRunWithJackKeyboard
{
protected:
    HeldPedalRun() : ProgramRunWithJackKeyboard("Teclado do Pedal") {}

    void pedal(int channel, bool down) { keyboard->play(out, (std::uint8_t) (0xB0 + channel - 1), 64, down ? 127 : 0); }
    // A key struck and let go after `heldMs`.
    void strike(int channel, int key, int heldMs)
    {
        keyboard->play(out, (std::uint8_t) (0x90 + channel - 1), (std::uint8_t) key, 100);
        pause(heldMs);
        keyboard->play(out, (std::uint8_t) (0x80 + channel - 1), (std::uint8_t) key, 0);
    }
};

// For each source kind, on its own MIDI channel: the pedal down, a key struck
// and let go (held by the pedal), then a real click on the dock's PANIC. From
// the click on, the output falls silent within a quarter second (the click's
// way to the program and the fade) and stays so for the rest of the second,
// the pedal still down. A key struck and let go after that sounds on a second
// after its release, held by the pedal, until the pedal lifts.
TEST_F(HeldPedalRun, PanicSilencesKeysThePedalHoldsAndThePedalHoldsTheNextKey)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    ASSERT_TRUE(saveOrganAndSoundFont(settingsDir));
    RunningProgram program(dir / "held-pedal-panic.txt");
    OutputListener started;
    startProgram(program, started);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForQuiet(20000)) << program.output();

    const struct
    {
        const char* kind;
        int channel;
        int firstKey, nextKey;
    } sources[] = { { "organ", 1, 60, 64 }, { "SoundFont", 2, 72, 76 } };
    for (const auto& s : sources)
    {
        SCOPED_TRACE(s.kind);
        pedal(s.channel, true);
        pause(100);
        strike(s.channel, s.firstKey, 300);
        pause(500);
        ASSERT_GT(peakOf(hear(200)), 0.01f) << "the pedal does not hold the key\n" << program.output();

        const int panicsBefore = outputlines::countOf(program.output(), "PANIC: botao fixo");
        OutputListener afterClick;
        ASSERT_TRUE(afterClick.connect(10000));
        afterClick.startCapture(kRate);
        desktopinput::click(safetyButtonOnScreen(program.output(), true));
        const auto x = afterClick.waitForCapture(6000);
        ASSERT_EQ((int) x.size(), kRate);
        ASSERT_TRUE(waitForMoreOf(program, "PANIC: botao fixo", panicsBefore, 5000)) << program.output();
        EXPECT_LT(peakOf(x, (size_t) (kRate / 4)), 1.0e-4f)
            << "the key the pedal held still sounds after PANIC (peak from the click on " << peakOf(x) << ")";

        strike(s.channel, s.nextKey, 300);
        pause(1000);
        EXPECT_GT(peakOf(hear(200)), 0.003f) << "the pedal still down does not hold the key played after PANIC";
        pedal(s.channel, false);
        ASSERT_TRUE(waitForQuiet(20000)) << "the pedal lifted, something sounds on\n" << program.output();
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// A key on the organ's channel whose release was lost (struck, never let go)
// sounds on; the pedal goes down and a real click on "Soltar notas" lets it
// go: from the click on, the output falls silent within half a second and
// stays so for the rest of the second. Then a key struck and let go still
// sounds 1.2 s after its release, held by the pedal; the pedal lifted, it ends.
TEST_F(HeldPedalRun, AfterSoltarNotasThePedalStillDownHoldsTheNextKey)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    ASSERT_TRUE(saveOrganAndSoundFont(settingsDir));
    RunningProgram program(dir / "held-pedal-release.txt");
    OutputListener started;
    startProgram(program, started);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForQuiet(20000)) << program.output();

    keyboard->play(out, 0x90, 67, 100); // its release never comes
    pause(500);
    ASSERT_GT(peakOf(hear(200)), 0.01f) << "the stuck key is not heard\n" << program.output();
    pedal(1, true);
    pause(200);
    OutputListener afterClick;
    ASSERT_TRUE(afterClick.connect(10000));
    afterClick.startCapture(kRate);
    desktopinput::click(safetyButtonOnScreen(program.output(), false));
    const auto x = afterClick.waitForCapture(6000);
    ASSERT_EQ((int) x.size(), kRate);
    ASSERT_TRUE(program.waitForLine("PANIC: notas soltas pelo botao fixo (Soltar notas)", 5000)) << program.output();
    EXPECT_LT(peakOf(x, (size_t) (kRate / 2)), 1.0e-4f)
        << "the stuck key still sounds after \"Soltar notas\" (peak from the click on " << peakOf(x) << ")";
    pause(300);
    strike(1, 60, 300);
    pause(1200);
    EXPECT_GT(peakOf(hear(200)), 0.01f) << "the pedal still down no longer holds the key\n" << program.output();
    pedal(1, false);
    EXPECT_TRUE(waitForQuiet(10000)) << "the pedal lifted, the key sounds on";

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
} // namespace heldpedalrun
