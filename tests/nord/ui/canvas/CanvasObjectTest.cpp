/*
 * Pins the state a newly built panel holds before any refresh, from texts and layer switches to
 * the timer.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <gtest/gtest.h>

using tavreldaw::nord::NordPanelCanvas;

// A fresh panel shows the demo program until the owner's refresh replaces it.
TEST(CanvasObject, FreshPanelShowsTheDemoProgram)
{
    // The null argument means no engine, so these values are the panel's own defaults.
    NordPanelCanvas canvas(nullptr, 3);
    EXPECT_EQ(canvas.channel, 3);
    EXPECT_EQ(canvas.texts.programName, "Nord Stage 4");
    EXPECT_EQ(canvas.texts.slotText, "A:11");
    EXPECT_EQ(canvas.texts.pianoName, "White Grand");
    // Two organ layers come first, so index 2 is piano A.
    const std::array<bool, 7> onlyPianoA { false, false, true, false, false, false, false };
    EXPECT_EQ(canvas.layerOn, onlyPianoA);
    // Layers that are off hold a level too.
    for (int level : canvas.layerLevel)
        EXPECT_EQ(level, 100);
    const std::array<int, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(canvas.drawbars, drawbars);
    EXPECT_EQ(canvas.clockBpm, 120);
    EXPECT_TRUE(canvas.isTimerRunning());
}
