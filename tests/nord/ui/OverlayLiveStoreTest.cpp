// LIVE MODE in the editor overlay over a real engine: an edit arms a store of
// the program on show; when the overlay shows another program before the
// store is due, the store is settled there and then (nothing is written),
// so coming back to the first program within the delay writes nothing either;
// and an edit made just before the editor closes is written at the close.
#include "OverlayRig.h"
#include "StoreTestSupport.h"

#include "nord/panel/PanelControlTable.h"

#include <gtest/gtest.h>

namespace
{
using overlayrig::OverlayRig;

struct LiveStoreRig
{
    OverlayRig rig { OverlayRig::controllingSession() };
    juce::File hino = rig.nord().getChildFile("Bank C").getChildFile("Hino.ns4p");
    std::vector<std::uint8_t> bytes = storetest::organProgram(0, 3);
    tavreldaw::nord::Stage4Program program = storetest::parse(bytes, "Hino");
    double now = 0.0;

    LiveStoreRig()
    {
        hino.getParentDirectory().createDirectory();
        EXPECT_TRUE(hino.replaceWithData(bytes.data(), bytes.size()));
        EXPECT_TRUE(program.ok);
        storetest::startSession(*rig.engine, hino, {}, program);
        auto& canvas = rig.overlay->getCanvas();
        canvas.clock = [this] { return now; };
        canvas.drawbars = program.organ.layers[0].drawbars;
        canvas.liveMode = true;
        rig.overlay->refresh(); // the overlay shows Hino
    }

    // Pulls the first drawbar to a value the file does not hold; gives it.
    int pullDrawbar()
    {
        const int pulled = program.organ.layers[0].drawbars[0] == 2 ? 6 : 2;
        rig.overlay->getCanvas().setSectionKnob(faithful::FirstDrawbar, (float) pulled / 8.0f);
        return pulled;
    }
    int storedDrawbar() const { return storetest::parse(storetest::bytesOf(hino), "Hino").organ.layers[0].drawbars[0]; }
};
} // namespace

TEST(OverlayLiveStore, AnotherProgramOnShowSettlesTheStoreArmedForTheOneBefore)
{
    LiveStoreRig r;
    const int before = r.storedDrawbar();
    r.pullDrawbar();
    auto& record = r.rig.engine->stageSession().record();
    const auto hinoPath = record.containerPath;

    r.now = 500.0;
    record.containerPath = r.rig.nord().getChildFile("Bank C").getChildFile("Paz.ns4p").getFullPathName();
    r.rig.overlay->refresh();
    // Back on Hino before the store would have been due: nothing is written.
    r.now = 1000.0;
    record.containerPath = hinoPath;
    r.rig.overlay->refresh();
    r.now = 2000.0;
    r.rig.overlay->getCanvas().timerCallback();
    EXPECT_EQ(r.storedDrawbar(), before);
}

TEST(OverlayLiveStore, AnEditJustBeforeTheEditorClosesIsWritten)
{
    LiveStoreRig r;
    const int pulled = r.pullDrawbar();
    r.now = 300.0;
    r.rig.overlay->getCanvas().timerCallback();
    ASSERT_NE(r.storedDrawbar(), pulled);
    r.rig.overlay.reset(); // the editor closes
    EXPECT_EQ(r.storedDrawbar(), pulled);
}
