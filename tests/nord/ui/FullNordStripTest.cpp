// Full Nord mode's navigation strip: which buttons a table of widths keeps
// and where (worked by hand from the priority rules), the strip's height, the
// pedal room of the two-row layout, the search for the main window's camera
// button, and the strip on a real overlay in a desktop shell.
#include "nord/ui/overlay/FullNordStrip.h"
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "midi/MidiLearnHostInterface.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace strip = tavreldaw::nord::fullnordstrip;
using R = juce::Rectangle<int>;

namespace
{
struct StripWidthCase
{
    int width;
    bool learnHost, camTarget, padEngine;
    std::vector<strip::Item> shown; // every other item is hidden
    bool combined;
};

juce::String stripItemNames(const strip::Plan& p)
{
    static const char* const n[] = { "mesa", "panic", "release",  "learn", "cam",  "pedalBar", "reverb",
                                     "pad",  "label", "fullNord", "view",  "prev", "programs", "next" };
    juce::StringArray out;
    for (int i = 0; i < strip::itemCount; ++i)
        if (p.shown[(size_t) i])
            out.add(n[i]);
    return out.joinIntoString(" ");
}
} // namespace

TEST(FullNordStrip, ButtonsArePlacedByPriorityAsTheWidthShrinks)
{
    using namespace strip;
    const StripWidthCase cases[] = {
        { 1280,
          true,
          true,
          true,
          { mesa, panic, release, learn, cam, pedalBar, reverb, pad, pedalsLabel, fullNord, viewWhole, prev, programs,
            next },
          false },
        { 1000,
          false,
          false,
          true,
          { mesa, panic, release, pedalBar, reverb, pad, pedalsLabel, fullNord, viewWhole, prev, programs, next },
          false },
        // Learn and camera take the room the pedals' buttons would have had.
        { 900, true, true, true, { mesa, panic, release, learn, cam, pedalBar, fullNord, viewWhole, programs }, false },
        // "Reverb" fits but "Pad" does not: it reads "Pedais" for both, no label.
        { 820, false, false, true, { mesa, panic, release, pedalBar, reverb, fullNord, viewWhole, programs }, true },
        // Without the pad engine the same width has no "Pad" and nothing combined.
        { 820, false, false, false, { mesa, panic, release, pedalBar, reverb, fullNord, viewWhole, programs }, false },
        // L from 348 to 359 before "Pad" (not narrow): it fits there too.
        { 881, true, true, true, { mesa, panic, release, learn, cam, pedalBar, pad, fullNord, programs }, false },
        // Narrow.
        { 500, true, true, true, { mesa, panic, release, fullNord, programs }, false },
        { 300, true, true, true, { mesa, panic, fullNord }, false },
    };
    for (const auto& c : cases)
    {
        Facts f;
        f.bounds = { 0, 0, c.width, 600 };
        f.learnHost = c.learnHost;
        f.camTarget = c.camTarget;
        f.padEngine = c.padEngine;
        const auto p = plan(f);
        Plan expected;
        for (auto i : c.shown)
            expected.shown[(size_t) i] = true;
        EXPECT_EQ(stripItemNames(p), stripItemNames(expected)) << c.width;
        EXPECT_EQ(p.pedalsCombined, c.combined) << c.width;
        EXPECT_EQ(p.strip, R(0, 0, c.width, 30)) << c.width;
        EXPECT_EQ(p.canvas, R(0, 32, c.width, 566)) << c.width;
    }
}

// The wide strip at 1280 px, every item, worked out from the right end.
TEST(FullNordStrip, PositionsOfTheWideStrip)
{
    using namespace strip;
    Facts f;
    f.bounds = { 0, 0, 1280, 720 };
    f.learnHost = f.camTarget = f.padEngine = true;
    const auto p = plan(f);
    struct Where
    {
        Item item;
        R bounds;
    };
    for (const auto& w : { Where { mesa, { 6, 3, 64, 24 } }, Where { panic, { 1198, 3, 76, 24 } },
                           Where { release, { 1116, 3, 78, 24 } }, Where { learn, { 1024, 3, 88, 24 } },
                           Where { cam, { 936, 3, 84, 24 } }, Where { pedalBar, { 832, 4, 96, 22 } },
                           Where { reverb, { 744, 3, 80, 24 } }, Where { pad, { 676, 3, 64, 24 } },
                           Where { pedalsLabel, { 626, 3, 46, 24 } }, Where { fullNord, { 542, 3, 76, 24 } },
                           Where { viewWhole, { 442, 3, 96, 24 } }, Where { prev, { 150, 3, 28, 24 } },
                           Where { programs, { 182, 3, 158, 24 } }, Where { next, { 344, 3, 28, 24 } } })
        EXPECT_EQ(p.bounds[(size_t) w.item], w.bounds) << (int) w.item;
    EXPECT_EQ(p.logo, R(70, 3, 80, 24));
    // The narrow case: the programs button takes what is left, at most 210.
    f.bounds = { 0, 0, 500, 400 };
    const auto narrow = plan(f);
    EXPECT_EQ(narrow.bounds[panic], R(434, 3, 60, 24));
    EXPECT_EQ(narrow.bounds[fullNord], R(268, 3, 64, 24));
    EXPECT_EQ(narrow.bounds[programs], R(136, 3, 132, 24));
}

TEST(FullNordStrip, HeightFollowsTheUiScaleAndTheRoomForPedals)
{
    EXPECT_EQ(strip::stripHeight(1.0f, 600), 30);
    EXPECT_EQ(strip::stripHeight(1.25f, 600), 30);
    EXPECT_EQ(strip::stripHeight(0.75f, 600), 48);
    EXPECT_EQ(strip::stripHeight(0.8f, 600), 45);
    EXPECT_EQ(strip::stripHeight(1.0f, 20), 20);
    // (h / 2 - 18) / 1.45 + 35 within 200..300.
    EXPECT_FLOAT_EQ(strip::twoRowPedalReserve({ 0, 0, 10, 400 }), 200.0f);
    EXPECT_FLOAT_EQ(strip::twoRowPedalReserve({ 0, 0, 10, 700 }), (350.0f - 18.0f) / 1.45f + 35.0f);
    EXPECT_FLOAT_EQ(strip::twoRowPedalReserve({ 0, 0, 10, 1000 }), 300.0f);
}

TEST(FullNordStrip, TheCameraButtonIsFoundDepthFirstAndNeverInsideTheOverlay)
{
    juce::Component root, overlay, side, inner;
    juce::TextButton inOverlay, first, second;
    juce::Label notAButton;
    inOverlay.setComponentID("navLiveCam");
    first.setComponentID("navLiveCam");
    second.setComponentID("navLiveCam");
    notAButton.setComponentID("navLiveCam");
    overlay.addChildComponent(inOverlay);
    root.addChildComponent(overlay);
    root.addChildComponent(side);
    side.addChildComponent(notAButton);
    notAButton.addChildComponent(second); // its branch ended at the label
    side.addChildComponent(inner);
    inner.addChildComponent(first);
    EXPECT_EQ(strip::findButtonById(&root, &overlay, "navLiveCam"), &first);
    EXPECT_EQ(strip::findButtonById(&overlay, &overlay, "navLiveCam"), nullptr);
    EXPECT_EQ(strip::findButtonById(nullptr, &overlay, "navLiveCam"), nullptr);
    inner.removeChildComponent(&first);
    EXPECT_EQ(strip::findButtonById(&root, &overlay, "navLiveCam"), nullptr);
}

namespace
{
// A desktop shell that runs MIDI learn and holds the main window's camera button.
struct StripLearnShell : juce::Component, TavrelDAWMidiLearnTarget::Host
{
    bool active = false;
    bool isLearnActive() override { return active; }
    void setLearnActive(bool a) override { active = a; }
    bool learnParameter(juce::AudioProcessor*, int, const juce::String&) override { return false; }
    bool learnAction(int, int, const juce::String&) override { return false; }
    int getLearnResultSerial() override { return 0; }
    juce::String getLearnResultText() override { return {}; }
};

struct StripRig
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getChildFile("data").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR",
                                     dir.file().getChildFile("settings").getFullPathName() };
    tavreltest::ScopedEnv home { "HOME", dir.file().getChildFile("home").getFullPathName() };
    TimbresProcessor engine;
    StripLearnShell shell;
    juce::TextButton cam { "TavrelCam" };
    std::unique_ptr<NordStageEditorOverlay> overlay;

    StripRig(bool withCam)
    {
        dir.file().getChildFile("home").createDirectory();
        shell.getProperties().set("tavrelDesktopShell", true);
        shell.setBounds(0, 0, 1280, 720);
        if (withCam)
        {
            cam.setComponentID("navLiveCam");
            shell.addAndMakeVisible(cam);
        }
        overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
        shell.addAndMakeVisible(*overlay);
        overlay->setBounds(shell.getLocalBounds());
    }
    ~StripRig()
    {
        overlay->stopForClose();
        shell.removeChildComponent(overlay.get());
        overlay.reset();
    }
};
} // namespace

// The overlay in Full Nord mode: the strip's buttons, their texts, the canvas
// under it, and the clicks the strip owns.
TEST(FullNordStrip, TheOverlayShowsTheStripAndItsClicksWork)
{
    tavreltest::ensureDisplay();
    StripRig rig(true);
    auto& o = *rig.overlay;
    o.setFullNord(true);
    EXPECT_EQ(o.topBarRect, R(0, 0, 1280, 30));
    EXPECT_EQ(o.canvas.getBounds(), R(0, 32, 1280, 686));
    EXPECT_TRUE(o.canvasFrameRect.isEmpty());
    for (auto* b : { &o.mesaButton, &o.panicButton, &o.releaseButton, &o.learnButton, &o.camButton, &o.reverbButton,
                     &o.fullNordButton, &o.viewWholeButton, &o.prevButton, &o.programsButton, &o.nextButton })
        EXPECT_TRUE(b->isVisible()) << b->getButtonText();
    EXPECT_TRUE(o.pedalBar.isVisible());
    EXPECT_FALSE(o.padButton.isVisible()) << "no continuous-pad engine in a bare engine";
    EXPECT_FALSE(o.pedalsCombined);
    EXPECT_EQ(o.reverbButton.getButtonText(), "Reverb");
    EXPECT_EQ(o.fullNordButton.getButtonText(), "Console");
    EXPECT_EQ(o.camButtonTarget.getComponent(), &rig.cam);
    EXPECT_EQ(o.programsButton.getButtonText(), o.programText + juce::String::fromUTF8("  \xe2\x96\xbe"));
    for (auto* b : { &o.consoleButton, &o.catalogueButton, &o.importButton, &o.listenButton, &o.sceneButton })
        EXPECT_FALSE(b->isVisible()) << b->getButtonText();
    // The reverb pedal shows by default: 200 px kept, or the two-row layout's reserve.
    EXPECT_GE(o.canvas.leftReserve, 200.0f);
    EXPECT_LE(o.canvas.leftReserve, 300.0f);

    // "Ver inteiro" switches to the one-row panel and reads "Ver painel".
    ASSERT_TRUE(o.canvas.fullPanelMode);
    EXPECT_EQ(o.viewWholeButton.getButtonText(), "Ver inteiro");
    o.viewWholeButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !o.canvas.fullPanelMode; }, 2000));
    EXPECT_EQ(o.viewWholeButton.getButtonText(), "Ver painel");
    EXPECT_FLOAT_EQ(o.canvas.leftReserve, 200.0f);

    // "Reverb" hides its pedal: no room kept.
    o.reverbButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !o.reverbPedalShown; }, 2000));
    EXPECT_FLOAT_EQ(o.canvas.leftReserve, 0.0f);

    // "Console" leaves the mode.
    o.fullNordButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !o.fullNord; }, 2000));
    EXPECT_EQ(o.fullNordButton.getButtonText(), "Full Nord");
}

TEST(FullNordStrip, WithoutACameraButtonTheStripHasNoTavrelCam)
{
    tavreltest::ensureDisplay();
    StripRig rig(false);
    rig.overlay->setFullNord(true);
    EXPECT_FALSE(rig.overlay->camButton.isVisible());
    EXPECT_EQ(rig.overlay->camButtonTarget.getComponent(), nullptr);
    EXPECT_TRUE(rig.overlay->learnButton.isVisible()) << "the shell runs MIDI learn";
}
