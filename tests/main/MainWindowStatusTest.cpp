#include "main/MainComponent.h"

#include "shell/OledDisplay.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Settings and data in a folder of the test's own.
struct MainWindowStatus : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
};
} // namespace

// Without a playing device the header says so; the OLED display shows the
// engine's channels, and repeated identical ticks repaint nothing.
TEST_F(MainWindowStatus, HeaderRefreshWritesOnlyWhatChanged)
{
    MainComponent mc(true, nullptr);
    mc.getDeviceManager().closeAudioDevice();
    mc.refreshHeaderStatus();
    EXPECT_EQ(mc.getHeader().statusLabel.getText(), juce::String::fromUTF8("Sem áudio / abra Áudio para reabrir"));
    auto& oled = mc.getOledDisplay();
    EXPECT_EQ(oled.getTitle(), "Tavrel Live"); // the engine is in slot 0, no channel selected
    const int repaints = oled.getRepaintCount();
    for (int i = 0; i < 5; ++i)
        mc.refreshHeaderStatus();
    EXPECT_EQ(oled.getRepaintCount(), repaints);
}

// The layout follows the window's size: the flags and the navigation
// buttons' places are those of the layout rules.
TEST_F(MainWindowStatus, ResizedAppliesTheLayoutToTheHeader)
{
    MainComponent mc(true, nullptr);
    for (auto size : { juce::Point<int>(1280, 720), juce::Point<int>(899, 580), juce::Point<int>(900, 580) })
    {
        mc.setSize(size.x, size.y);
        const auto& r = mc.getLayout();
        EXPECT_EQ(r.desktopShell, size.x >= 900 && size.y >= 580);
        EXPECT_EQ(mc.getHeader().midi.getBounds(), r.nav[mainlayout::navMidi]);
        EXPECT_EQ((bool) mc.getProperties()["tavrelDesktopShell"], r.desktopShell);
    }
}
