// The overlay's group faders and layer buttons on a real engine whose session
// controls every layer: the fader keeps the layers' ratio (frozen during a
// drag, so a layer that reaches 0 comes back), writes the one sounding layer
// or the selected one, and clicking the selected layer toggles it.
#include "OverlayRig.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Organ A and B with the given levels; a layer with a negative level is off.
NordSessionRecord organLevels(int levelA, int levelB)
{
    auto record = overlayrig::OverlayRig::controllingSession();
    auto& organ = record.program.organ;
    organ.sectionOnPanelA = 1;
    organ.layers[0].onPanelA = levelA >= 0 ? 1 : 0;
    organ.layers[0].level = std::max(0, levelA);
    organ.layers[1].onPanelA = levelB >= 0 ? 1 : 0;
    organ.layers[1].level = std::max(0, levelB);
    return record;
}

struct FaderRig : overlayrig::OverlayRig
{
    FaderRig(int levelA, int levelB) : OverlayRig(organLevels(levelA, levelB))
    {
        overlay->sectionTabs[0].triggerClick();
        tavreltest::pumpFor(5);
    }
    int level(int layer) const { return engine->stageSession().record().program.organ.layers[(size_t) layer].level; }
    void move(double value) { overlay->groupFaders[0].setValue(value, juce::sendNotificationSync); }
};

struct FaderCase
{
    const char* name;
    int levelA, levelB, selected, value;
    int expectA, expectB;
};

class OverlayGroupFader : public testing::TestWithParam<FaderCase>
{};

// One fader move from a fresh state.
TEST_P(OverlayGroupFader, OneMoveWritesTheLayers)
{
    const auto c = GetParam();
    FaderRig rig(c.levelA, c.levelB);
    rig.overlay->organLayer = c.selected;
    rig.move(c.value);
    EXPECT_EQ(rig.level(0), c.expectA);
    EXPECT_EQ(rig.level(1), c.expectB);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayGroupFader,
                         testing::Values(
                             // Two sounding layers keep their 2:1 ratio.
                             FaderCase { "TwoToOne", 100, 50, 0, 64, 64, 32 },
                             // All sounding layers at 0 without a morph move together.
                             FaderCase { "BothAtZero", 0, 0, 0, 30, 30, 30 },
                             // Only B sounds: B alone moves, whatever is selected.
                             FaderCase { "OnlyB", -1, 80, 0, 40, 0, 40 },
                             // Nothing sounds: the selected layer takes the value.
                             FaderCase { "NoneSelectedB", -1, -1, 1, 70, 0, 70 }),
                         [](const testing::TestParamInfo<FaderCase>& info) { return std::string(info.param.name); });

// A drag to 0 and back keeps the weights frozen: the 2:1 ratio comes back.
TEST(OverlayGroupFaderDrag, TheRatioSurvivesADragToZeroAndBack)
{
    FaderRig rig(100, 50);
    auto& fader = rig.overlay->groupFaders[0];
    ASSERT_TRUE(fader.onDragStart);
    fader.onDragStart();
    EXPECT_TRUE(rig.overlay->groupDragging[0]);
    for (const int v : { 80, 64, 30, 0 })
        rig.move(v);
    EXPECT_EQ(rig.level(0), 0);
    EXPECT_EQ(rig.level(1), 0);
    rig.move(64);
    EXPECT_EQ(rig.level(0), 64);
    EXPECT_EQ(rig.level(1), 32);
    fader.onDragEnd();
    EXPECT_FALSE(rig.overlay->groupDragging[0]);
    // After the drag an outside change of a level drops the weights: the next
    // move starts from the engine's new ratio.
    rig.engine->stageSession().record().program.organ.layers[1].level = 64;
    rig.move(32);
    EXPECT_EQ(rig.level(0), 32);
    EXPECT_EQ(rig.level(1), 32);
}

// Clicking another layer only selects it; the selected one again toggles it
// in the engine and forgets the weights.
TEST(OverlayGroupFaderDrag, TheSelectedLayerButtonTogglesTheLayer)
{
    FaderRig rig(100, 50);
    rig.move(64);
    ASSERT_TRUE(rig.overlay->weightsValid[0]);
    rig.overlay->layerButtons[1].triggerClick();
    tavreltest::pumpFor(5);
    EXPECT_EQ(rig.overlay->organLayer, 1);
    EXPECT_TRUE(rig.engine->stageSession().record().program.isOrganLayerActive(1));
    EXPECT_TRUE(rig.overlay->weightsValid[0]);
    rig.overlay->layerButtons[1].triggerClick();
    tavreltest::pumpFor(5);
    EXPECT_EQ(rig.overlay->organLayer, 1);
    EXPECT_FALSE(rig.engine->stageSession().record().program.isOrganLayerActive(1));
    EXPECT_FALSE(rig.overlay->weightsValid[0]);
    EXPECT_EQ(rig.overlay->layerLevelSnapshot[0], -1);
    EXPECT_EQ(rig.overlay->getCanvas().organLayer, 1);
}
} // namespace
