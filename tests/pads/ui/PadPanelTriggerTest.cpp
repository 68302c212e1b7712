// The pad panel's cells played as a player plays them: the left mouse button
// through the X server, a finger (touch source), a computer key, and the
// keyboard focus leaving while a key is held, for each trigger mode. What the
// pad plays is read from the real pad processor's key.
#include "PadPanelRig.h"
#include "pads/ui/PadPanelLayout.h"

#include <X11/keysym.h>

using padtest::PanelWindow;

namespace
{
// One step of a case: press or release on a cell (or "Parar" with tone -1).
struct Step
{
    enum Kind
    {
        press,
        release,
        click
    } kind;
    int tone;
    int keyAfter; // the pad's key after the step
};

struct TriggerCase
{
    const char* name;
    int mode; // of every tone
    std::vector<Step> steps;
};

class PadPanelTrigger : public ::testing::TestWithParam<TriggerCase>
{};
} // namespace

TEST_P(PadPanelTrigger, RealMousePressesFollowTheToneMode)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    for (int i = 0; i < 12; ++i)
        w.setMode(i, GetParam().mode);
    int n = 0;
    for (const auto& s : GetParam().steps)
    {
        SCOPED_TRACE("step " + std::to_string(n++));
        const auto at = s.tone < 0 ? w.panel.getStopButton().getBounds().getCentre() : w.cellCentre(s.tone);
        if (s.kind == Step::press)
            w.pressAt(at);
        else if (s.kind == Step::release)
            w.releaseAt(at);
        else
            w.clickAt(at);
        EXPECT_EQ(w.pad.getKey(), s.keyAfter);
        EXPECT_EQ(w.panel.getCurrentKey(), s.keyAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PadPanelTrigger,
    ::testing::Values(
        // Toggle: the playing tone's cell stops it; another cell moves to it.
        TriggerCase { "toggle",
                      0,
                      { { Step::click, 0, 0 },
                        { Step::click, 0, -1 },
                        { Step::click, 4, 4 },
                        { Step::click, 7, 7 },
                        { Step::click, -1, -1 } } },
        // Sustain: the playing tone's cell keeps it; only "Parar" stops.
        TriggerCase {
            "sustain",
            1,
            { { Step::click, 0, 0 }, { Step::click, 0, 0 }, { Step::click, 9, 9 }, { Step::click, -1, -1 } } },
        // While held: sounds from press to release.
        TriggerCase {
            "whileHeld",
            2,
            { { Step::press, 2, 2 }, { Step::release, 2, -1 }, { Step::press, 11, 11 }, { Step::release, 5, -1 } } }),
    [](const auto& info) { return std::string(info.param.name); });

// A finger holds a while-held tone; the mouse selecting another tone in the
// meantime is not the finger's release, and the finger's release then leaves
// the other tone playing.
TEST(PadPanelTouch, AHeldToneLetsGoOnlyForItsOwnSourceAndOnlyWhileCurrent)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    w.setMode(3, 2);
    w.setMode(8, 1);
    w.touch(w.cellCentre(3), false);
    w.touch(w.cellCentre(3), true);
    EXPECT_EQ(w.pad.getKey(), 3);
    w.clickAt(w.cellCentre(5)); // the mouse: another source, mode 0 tone
    EXPECT_EQ(w.pad.getKey(), 5);
    w.touch(w.cellCentre(3), false);
    EXPECT_EQ(w.pad.getKey(), 5) << "the held tone is no longer current";

    w.touch(w.cellCentre(3), true);
    EXPECT_EQ(w.pad.getKey(), 3);
    w.pressAt(w.cellCentre(8));
    w.releaseAt(w.cellCentre(8)); // a mouse release: not the finger's
    EXPECT_EQ(w.pad.getKey(), 8);
    w.touch(w.cellCentre(8), true);
    w.touch(w.cellCentre(3), false);
    EXPECT_EQ(w.pad.getKey(), 8);
}

// The top strip moves the panel and never selects a cell, even over one.
TEST(PadPanelMouse, TheHeaderDragsThePanel)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w(640, 470);
    const auto before = w.panel.getPosition();
    w.pressAt({ 200, 40 });
    padtest::pointerTo(w.onScreen({ 230, 60 }));
    tavreltest::pumpFor(80);
    w.releaseAt({ 230, 60 });
    EXPECT_EQ(w.pad.getKey(), -1);
    EXPECT_NE(w.panel.getPosition(), before);
    EXPECT_TRUE(w.panel.userMoved);
}

// A computer key assigned through the tone menu plays its tone: auto-repeat
// does not toggle it off again, a while-held tone stops on the key's release
// and when the keyboard focus leaves the panel while the key is held.
TEST(PadPanelComputerKey, PlaysHoldsAndLetsGoOnReleaseAndFocusLoss)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    w.panel.handleToneMenuResult(4, 2); // assign a key to E
    EXPECT_EQ(w.panel.getAwaitingKeyTone(), 4);
    tavreltest::pumpFor(100);
    ASSERT_TRUE(w.panel.hasKeyboardFocus(true));
    w.keyStroke(XK_q, true);
    w.keyStroke(XK_q, false);
    EXPECT_EQ(w.panel.getAwaitingKeyTone(), -1);
    const int code = w.pad.getKeyTrigger(4).computerKey;
    ASSERT_NE(code, 0);
    EXPECT_EQ(w.settingsChanged, 1);
    EXPECT_EQ(w.pad.getKey(), -1) << "assigning does not play";

    // Toggle mode: a repeated press while held is the same press.
    w.keyStroke(XK_q, true);
    EXPECT_EQ(w.pad.getKey(), 4);
    EXPECT_EQ(w.panel.getPlaySource(), 2);
    w.panel.keyPressed(juce::KeyPress(code)); // auto-repeat
    EXPECT_EQ(w.pad.getKey(), 4);
    w.keyStroke(XK_q, false);
    EXPECT_EQ(w.pad.getKey(), 4);
    w.keyStroke(XK_q, true);
    w.keyStroke(XK_q, false);
    EXPECT_EQ(w.pad.getKey(), -1) << "a second press toggles it off";

    // While held: the release stops it.
    w.setMode(4, 2);
    w.keyStroke(XK_q, true);
    EXPECT_EQ(w.pad.getKey(), 4);
    w.keyStroke(XK_q, false);
    EXPECT_EQ(w.pad.getKey(), -1);

    // While held: the focus going elsewhere stops it (no release will come).
    w.keyStroke(XK_q, true);
    EXPECT_EQ(w.pad.getKey(), 4);
    w.elsewhere.grabKeyboardFocus();
    tavreltest::pumpFor(50);
    EXPECT_EQ(w.pad.getKey(), -1);
    w.keyStroke(XK_q, false);
}

// One key plays one tone: giving a tone the key of another takes it from that
// one; Escape cancels an assignment without reporting a change.
TEST(PadPanelComputerKey, AKeyMovesFromOneToneToAnother)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    const juce::KeyPress q('q'), escape(juce::KeyPress::escapeKey);
    w.panel.handleToneMenuResult(0, 2);
    EXPECT_TRUE(w.panel.keyPressed(q));
    EXPECT_EQ(w.pad.getKeyTrigger(0).computerKey, 'q');
    w.panel.handleToneMenuResult(7, 2);
    EXPECT_TRUE(w.panel.keyPressed(q));
    EXPECT_EQ(w.pad.getKeyTrigger(0).computerKey, 0);
    EXPECT_EQ(w.pad.getKeyTrigger(7).computerKey, 'q');
    EXPECT_EQ(w.settingsChanged, 2);

    w.panel.handleToneMenuResult(2, 2);
    EXPECT_TRUE(w.panel.keyPressed(escape));
    EXPECT_EQ(w.panel.getAwaitingKeyTone(), -1);
    EXPECT_EQ(w.pad.getKeyTrigger(2).computerKey, 0);
    EXPECT_EQ(w.settingsChanged, 2) << "Escape reports nothing";

    // Removing it through the menu; then the key plays nothing.
    w.panel.handleToneMenuResult(7, 3);
    EXPECT_EQ(w.pad.getKeyTrigger(7).computerKey, 0);
    EXPECT_EQ(w.settingsChanged, 3);
    EXPECT_FALSE(w.panel.keyPressed(q));
    EXPECT_FALSE(w.panel.getWantsKeyboardFocus());
}

// Learn on: a cell or "Parar" names what to learn instead of playing; without
// the learn callback the cell plays as usual. "Editar" cannot be switched on.
TEST(PadPanelLearn, CellsAndStopNameTheLearnTarget)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    std::vector<int> learned;
    w.panel.onLearnKey = [&](int tone) { learned.push_back(tone); };
    w.panel.setMidiLearnActive(true);
    EXPECT_TRUE(w.panel.getStopButton().isEnabled());
    EXPECT_FALSE(w.panel.getEditButton().isEnabled());
    w.clickAt(w.cellCentre(6));
    w.clickAt(w.panel.getStopButton().getBounds().getCentre());
    EXPECT_EQ(learned, (std::vector<int> { 6, -1 }));
    EXPECT_EQ(w.pad.getKey(), -1);
    w.panel.onLearnKey = nullptr;
    w.clickAt(w.cellCentre(6));
    EXPECT_EQ(w.pad.getKey(), 6);
    w.panel.setMidiLearnActive(false);
    EXPECT_TRUE(w.panel.getStopButton().isEnabled()) << "a tone plays";
}

// A key changed from outside (a MIDI note) shows as such; the knobs follow the
// pad's parameters and write them back.
TEST(PadPanelRefresh, OutsideChangesAndKnobs)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    w.pad.setKey(9);
    w.panel.refreshFromProcessor();
    EXPECT_EQ(w.panel.getCurrentKey(), 9);
    EXPECT_EQ(w.panel.getPlaySource(), 3);
    w.pad.setKey(-1);
    w.panel.refreshFromProcessor();
    EXPECT_EQ(w.panel.getPlaySource(), 0);
    EXPECT_FALSE(w.panel.getStopButton().isEnabled());

    w.panel.getVolumeKnob().setValue(1.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(w.pad.gain.load(), 1.2f);
    EXPECT_NEAR(w.pad.padVolume->get(), 1.2f, 1.0e-4);
    EXPECT_EQ(w.panel.getVolumeLabel().getText(), "VOLUME  120%");
    w.panel.getCutoffKnob().setValue(0.5, juce::sendNotificationSync);
    EXPECT_NEAR(w.pad.padCutoff->get(), 0.5f, 1.0e-4);
    EXPECT_EQ(w.panel.getCutoffLabel().getText(), "CORTE  1.5 kHz");
    w.pad.padVolume->setValueNotifyingHost(w.pad.padVolume->convertTo0to1(0.3f));
    w.panel.syncSlidersFromProcessor();
    EXPECT_NEAR(w.panel.getVolumeKnob().getValue(), 0.3, 1.0e-4);
}

// Without a pad the panel still marks the clicked tone (toggle rules) and
// offers no menu; the import reports failure at once.
TEST(PadPanelNoPad, MarksTonesAndImportFails)
{
    PadPanel panel(nullptr);
    panel.resized();
    EXPECT_DOUBLE_EQ(panel.getVolumeKnob().getValue(), 0.9);
    EXPECT_DOUBLE_EQ(panel.getCutoffKnob().getValue(), 1.0);
    EXPECT_FALSE(panel.getVolumeKnob().getProperties().contains("tavreldawMidiLearnProcessor"));
    int result = -1;
    panel.importNordPad([&](bool ok) { result = ok ? 1 : 0; });
    EXPECT_EQ(result, 0);
}

// The close cross and the transparent square around it both close the panel.
TEST(PadPanelMouse, CloseCrossAndItsHitArea)
{
    PAD_UI_NEEDS_DISPLAY();
    PanelWindow w;
    int closed = 0;
    w.panel.onClose = [&] { ++closed; };
    const auto l = padpanellayout::compute(640, 470, false);
    w.clickAt(l.closeButton.getCentre());
    w.clickAt(l.closeHitArea.getBottomLeft() + juce::Point<int>(3, -3));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(w.pad.getKey(), -1);
}
