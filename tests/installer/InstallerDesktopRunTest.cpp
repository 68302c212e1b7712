// The installer on a desktop: its questions and texts in message boxes,
// answered with the keyboard.
#include "app/selftest/DesktopInput.h"
#include "installer/SetupFixture.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace
{
using namespace tavreltest::setup;

// Waits for the process's box to show, saves a picture of it, and answers it with the key.
bool answerBox(int pid, unsigned long key, const juce::String& pictureName)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (!desktopinput::viewableWindowBoundsOf(pid).empty())
        {
            desktopinput::pause(300);
            desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(pictureName + ".png"));
            desktopinput::focusWindowOf(pid);
            desktopinput::pause(100);
            return desktopinput::pressKey(key);
        }
        desktopinput::pause(10);
    }
    return false;
}

// The box's text also goes to the terminal, just before the box opens.
bool waitForOutput(const SetupUser::Started& started, const juce::String& text)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (started.output.loadFileAsString().contains(text))
            return true;
        desktopinput::pause(10);
    }
    return false;
}

struct DesktopUser
{
    juce::String display;
    std::unique_ptr<SetupUser> user;
    std::unique_ptr<tavreltest::ScopedEnv> displayEnv;
    bool ready = false;
    DesktopUser()
    {
        if (!tavreltest::ensureDisplay() || !desktopinput::available())
            return;
        display = juce::String(std::getenv("DISPLAY"));
        user = std::make_unique<SetupUser>();
        displayEnv = std::make_unique<tavreltest::ScopedEnv>("DISPLAY", display);
        ready = true;
    }
    ~DesktopUser()
    {
        displayEnv.reset();
        user.reset();
    }
};

TEST(InstallerDesktop, RemovalAskedInABoxIsDeclinedWithEscapeAndConfirmedWithReturn)
{
    DesktopUser desktop;
    ASSERT_TRUE(desktop.ready) << "no X display with the test extension";
    auto& user = *desktop.user;
    {
        tavreltest::ScopedEnv noDisplay("DISPLAY", "");
        ASSERT_EQ(user.run(user.makeInstaller(fullPayload("1")), { "/SILENT" }).exitCode, 0);
    }

    // Escape answers No: nothing changes.
    auto started = user.start(user.uninstaller(), { "/UNINSTALL" });
    ASSERT_TRUE(answerBox(started.pid, XK_Escape, "installer-remove-question"));
    auto r = SetupUser::finish(started);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(user.application().existsAsFile());
    EXPECT_TRUE(user.module().existsAsFile());

    // Return answers Yes; the final text comes in a second box.
    started = user.start(user.uninstaller(), { "/UNINSTALL" });
    ASSERT_TRUE(answerBox(started.pid, XK_Return, "installer-remove-question-yes"));
    ASSERT_TRUE(waitForOutput(started, "TavrelDAW removido."));
    ASSERT_TRUE(answerBox(started.pid, XK_Return, "installer-removed"));
    r = SetupUser::finish(started);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.output.contains("TavrelDAW removido.")) << r.output;
    EXPECT_FALSE(user.installFolder().exists());
    EXPECT_FALSE(user.bundle().exists());
}
} // namespace
