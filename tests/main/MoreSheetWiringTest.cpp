#include "main/MainComponent.h"

#include "main/HeaderControls.h"
#include "shell/MoreSheet.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Settings and data in a folder of the test's own.
struct MoreSheetWiring : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
};

MoreSheet* sheetOf(MainComponent& mc)
{
    for (auto* child : mc.getChildren())
        if (auto* sheet = dynamic_cast<MoreSheet*>(child))
            return sheet;
    return nullptr;
}
} // namespace

// The "Mais" sheet covers the whole window beside the navigation rail, lists
// the five shortcuts to the window's own buttons in two groups, and closes
// (deleted later) from "Fechar"; a new sheet replaces an open one.
TEST_F(MoreSheetWiring, SheetBesideTheRailWithTheWindowsButtons)
{
    MainComponent mc(true, nullptr);
    mc.setSize(1280, 720);
    ASSERT_TRUE(mc.getLayout().railMode);
    mc.openMoreSheet();
    auto* sheet = sheetOf(mc);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getBounds(), mc.getLocalBounds());
    EXPECT_EQ(sheet->leftInset, mc.getLayout().rail.getWidth());
    EXPECT_GT(sheet->leftInset, 0);
    EXPECT_EQ(sheet->getSheetArea().getX(), sheet->leftInset + 8);
    ASSERT_EQ(sheet->getEntries().size(), 5u);
    const auto& e = sheet->getEntries();
    EXPECT_EQ(e[0].target, &mc.getHeader().midi);
    EXPECT_EQ(e[1].target, &mc.getHeader().liveCam);
    EXPECT_EQ(e[2].target, &mc.getHeader().plugins);
    EXPECT_EQ(e[3].target, &mc.getHeader().libraries);
    EXPECT_EQ(e[4].target, &mc.getHeader().audioMidi());
    EXPECT_TRUE(e[0].isTool && e[1].isTool && e[2].isTool);
    EXPECT_FALSE(e[3].isTool || e[4].isTool);
    // In front of everything but the components kept always on top (the stage safety dock, the toast).
    for (int i = mc.getIndexOfChildComponent(sheet) + 1; i < mc.getNumChildComponents(); ++i)
        EXPECT_TRUE(mc.getChildComponent(i)->isAlwaysOnTop()) << mc.getChildComponent(i)->getName();

    mc.openMoreSheet();
    auto* second = sheetOf(mc);
    ASSERT_NE(second, nullptr);
    second->getCloseButton().triggerClick();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return sheetOf(mc) == nullptr; }, 3000));
}
