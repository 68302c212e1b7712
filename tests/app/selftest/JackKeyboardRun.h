#pragma once

#include "DesktopInput.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace programrun
{
// The real program in a window, with a keyboard of the test's own on JACK
// (client `name`, which the program lists as "jack:<name>:out") and the
// program's output listened to.
class ProgramRunWithJackKeyboard : public ProgramRunInWindow
{
protected:
    explicit ProgramRunWithJackKeyboard(const char* name) : keyboardName(name) {}

    void SetUp() override
    {
        ProgramRunInWindow::SetUp();
        if (HasFatalFailure())
            return;
        if (!desktopinput::available())
            GTEST_SKIP() << "no XTest extension on the display";
        keyboard = std::make_unique<tavreltest::JackMidiDevice>(keyboardName);
        ASSERT_TRUE(keyboard->ok());
        out = keyboard->addOutput("out");
        ASSERT_GE(out, 0);
    }
    void TearDown() override
    {
        keyboard.reset();
        ProgramRunInWindow::TearDown();
    }

    // Starts the program and waits until its window is laid out, the keyboard
    // is connected and the splash has gone; then listens to its output and
    // gives its window the input focus.
    void startProgram(RunningProgram& program, OutputListener& listener)
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
        ASSERT_TRUE(program.waitForLine("id=jack:" + juce::String(keyboardName) + ":out  -> LIGADA", 15000))
            << program.output();
        desktopinput::pause(2500); // the splash goes
        ASSERT_TRUE(listener.connect(10000));
        ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));
    }

    const char* const keyboardName;
    std::unique_ptr<tavreltest::JackMidiDevice> keyboard;
    int out = -1;
};
} // namespace programrun
