// A JACK keyboard whose port goes and comes back under the same name sooner
// than the program's device poll (a quick re-plug, a USB bridge or a MIDI
// bridge restarted) plays again at once: heard at the program's output.
#include "JackKeyboardRun.h"
#include "SavedChain.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace keyboardreturnrun
{
// Waits until the program's output has been silent for half a second (the
// organ's release); false when it never is.
bool waitForQuiet(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        OutputListener quiet;
        if (quiet.connect(5000) && quiet.waitForSound(500) == 0.0)
            return true;
    }
    return false;
}

// Plays C4 again and again (a key played while the keyboard is not connected
// is lost, as on a real cable) until the output sounds or `untilMs` (high
// resolution milliseconds) has passed: the time the sound came, 0 when none.
double playUntilHeard(tavreltest::JackMidiDevice& keyboard, int port, double untilMs)
{
    OutputListener listener;
    if (!listener.connect(10000))
        return 0.0;
    double sound = 0.0;
    do
    {
        keyboard.play(port, 0x90, 60, 100);
        sound = listener.waitForSound(100);
        keyboard.play(port, 0x80, 60, 0);
    } while (sound == 0.0 && juce::Time::getMillisecondCounterHiRes() < untilMs);
    return sound;
}
} // namespace keyboardreturnrun

using namespace keyboardreturnrun;

class KeyboardReturnRun : public ProgramRunWithJackKeyboard
{
protected:
    KeyboardReturnRun() : ProgramRunWithJackKeyboard("Teclado que Volta") {}
};

// An organ on channel 1 and the test's keyboard. Its port is unregistered and
// registered again under the same name after gaps shorter than the device
// poll (2 s); each time, a key played within a second of the return sounds.
TEST_F(KeyboardReturnRun, AKeyboardPluggedBackUnderItsNamePlaysWithinASecond)
{
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(savedchain::organLayer());
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));

    RunningProgram program(dir / "keyboard-return-run.txt");
    OutputListener started;
    startProgram(program, started);
    ASSERT_TRUE(waitForQuiet(20000)) << program.output();
    ASSERT_GT(playUntilHeard(*keyboard, out, juce::Time::getMillisecondCounterHiRes() + 5000), 0.0)
        << "the keyboard was not heard before it went\n" << program.output();

    for (const int gapMs : { 0, 300, 900 })
    {
        SCOPED_TRACE("gap " + std::to_string(gapMs) + " ms");
        ASSERT_TRUE(waitForQuiet(20000)) << program.output();
        keyboard->removeOutput(out);
        desktopinput::pause(gapMs);
        out = keyboard->addOutput("out");
        ASSERT_GE(out, 0);
        const auto back = juce::Time::getMillisecondCounterHiRes();
        const auto sound = playUntilHeard(*keyboard, out, back + 1000.0);
        EXPECT_GT(sound, 0.0) << "not heard within a second of its return\n" << program.output();
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
