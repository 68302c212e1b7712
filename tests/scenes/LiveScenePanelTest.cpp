// The live scene bar's rules: its layout, what each gesture asks of the store
// and which text the status line shows afterwards. Mouse gestures are given
// as the button's own mouse events (press, drag, release with the time in
// between); the real program's run under X drives the same panel with a
// real pointer.
#include "scenes/LiveScenePanel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The sizes are inner ones, after the panel's margins of 8 on each side and 4 at top and bottom: a
// 600 x 100 panel is 584 x 92 here.
struct PanelLayoutCase
{
    int width, height;
    // In each row of the table rows times columns is ten, one cell per scene. The status height is
    // 14, or 0 when the line gives way.
    int rows, columns, statusHeight;
};

class LiveScenePanelLayout : public ::testing::TestWithParam<PanelLayoutCase>
{
};

// Width and height decide together. At 484 wide the scenes split into two rows of five when 92
// pixels of height are there, and the status line is given up for them; at 82 high they stay in
// one row and the line keeps its 14. Zero width must still answer with a usable grid, 1 x 10, as
// callers may divide by it.
TEST_P(LiveScenePanelLayout, RowsColumnsAndStatusLineFollowTheInnerSize)
{
    const auto c = GetParam();
    const auto l = LiveScenePanel::computeLayout(c.width, c.height);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.statusHeight, c.statusHeight);
}

// Inner sizes of panels 600 x 100, 500 x 100 and 500 x 90, and an empty one.
INSTANTIATE_TEST_SUITE_P(Sizes, LiveScenePanelLayout,
                         ::testing::Values(PanelLayoutCase { 584, 92, 1, 10, 14 }, PanelLayoutCase { 484, 92, 2, 5, 0 },
                                           PanelLayoutCase { 484, 82, 1, 10, 14 }, PanelLayoutCase { 0, 50, 1, 10, 0 }));

TEST(LiveScenePanelLayoutPlacement, ButtonsNeverShrinkBelowTouchSizeAndFillTheRow)
{
    LiveScenePanel panel;
    panel.setBounds(0, 0, 600, 100);
    // The inner size of the 600 x 100 bounds set above, so the computed layout and the placed
    // buttons describe the same panel.
    const auto l = LiveScenePanel::computeLayout(584, 92);
    EXPECT_EQ(l.actionWidth, 138);
    EXPECT_EQ(panel.getStatusLineHeight(), 14);
    for (int i = 0; i < kSceneSlots; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(panel.getSceneButton(i).getWidth(), 44);
        EXPECT_GE(panel.getSceneButton(i).getHeight(), 44);
        EXPECT_EQ(panel.getSceneButton(i).getY(), 4 + 14 + 2);
    }
    // GRAVAR left of LIMPAR, both right of the last scene.
    EXPECT_LT(panel.getSceneButton(9).getRight(), panel.getRecordButton().getX());
    EXPECT_LT(panel.getRecordButton().getRight(), panel.getClearButton().getX());
    EXPECT_LE(panel.getClearButton().getRight(), 600 - 8);
}

//==============================================================================
// A panel joined to a fake store that records the calls and answers with the
// result the test chose.
struct PanelRig
{
    // The callbacks below capture the rig's address, so a rig has to stay where it was built and
    // must not be copied or moved.
    LiveScenePanel panel;
    SceneSlots slots {};
    int active = -1;
    // Read by the callbacks at the moment of the call, so a test may change a result between two
    // clicks on the same rig.
    SceneResult recallResult = SceneResult::Ok;
    SceneResult saveResult = SceneResult::Ok;
    std::vector<int> recalls, saves, deletes;
    std::vector<std::pair<int, juce::String>> renames;
    int longPresses = 0;

    PanelRig()
    {
        // Wide enough for one row of ten scenes, and for the long button texts such as CANCELAR
        // that the gesture tests compare.
        panel.setBounds(0, 0, 800, 100);
        panel.onRecallScene = [this](int i) {
            recalls.push_back(i);
            return recallResult;
        };
        panel.onSaveScene = [this](int i) {
            saves.push_back(i);
            return saveResult;
        };
        // Deleting and renaming return nothing to the panel, so unlike recall and save they have
        // no failure for it to show.
        panel.onDeleteScene = [this](int i) { deletes.push_back(i); };
        panel.onRenameScene = [this](int i, const juce::String& name) { renames.push_back({ i, name }); };
    }
    // Adds to the slots filled so far and hands the panel the whole list again, as a store would
    // after a change. Each call is therefore one refresh, which matters to tests that count them.
    void fill(int index, const juce::String& name = {})
    {
        slots[(size_t) index].filled = true;
        slots[(size_t) index].name = name;
        panel.setScenes(slots, active);
    }
    void countLongPresses(int index)
    {
        // Replaces whatever long-press handler the button had, so the gesture is counted and that
        // handler does not run.
        panel.getSceneButton(index).onLongPress = [this] { ++longPresses; };
    }
};

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, juce::Point<float> downPos,
                         bool dragged)
{
    // One instant serves as both the event time and the press time, so the events themselves
    // report a press of zero length. A long press can come about just by the message loop running
    // between press and release.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, downPos, now, 1, dragged);
}

// Press, wait, release, with the left or right button. (A drag needs the
// pointer itself over the button: the run under X covers it.)
void press(juce::Button& b, int holdMs, bool right = false)
{
    const auto centre = b.getLocalBounds().getCentre().toFloat();
    const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    juce::Component& c = b; // the button's own handlers, as the pointer reaches them
    // The press carries the button flag and the release below carries none, so a right click has
    // to be recognised or remembered from the press.
    c.mouseDown(mouseAt(b, centre, juce::ModifierKeys(button), centre, false));
    // Pumping lets the button's timers fire while it is held. With a hold of 0 no message is
    // handled between press and release, so a tap can't turn into a long press on a slow machine.
    if (holdMs > 0)
        tavreltest::pumpFor(holdMs);
    c.mouseUp(mouseAt(b, centre, juce::ModifierKeys(), centre, false));
}

// Both events are delivered before this returns, so a test can check the panel on the next line
// without pumping messages.
void click(juce::Button& b)
{
    press(b, 0);
}

// The expected texts hold UTF-8 bytes beyond ASCII, which the plain juce::String constructor from
// const char* does not accept.
juce::String ptText(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}
} // namespace

TEST(LiveScenePanelGestures, ATapOnAnEmptySceneMakesItTheTargetAndGravarSavesIntoIt)
{
    PanelRig rig;
    rig.fill(0, "Louvor");
    // The panel asks the store even for a slot it was told is empty, and the answer Empty turns
    // the tap into a choice of target. No warning follows, since choosing an empty scene is the
    // normal way to make a new one.
    rig.recallResult = SceneResult::Empty;
    click(rig.panel.getSceneButton(3));
    EXPECT_EQ(rig.recalls, std::vector<int> { 3 });
    EXPECT_EQ(rig.panel.getTargetIndex(), 3);
    EXPECT_TRUE(rig.panel.getWarningText().isEmpty());
    EXPECT_EQ(rig.panel.getRecordButton().getButtonText(), "SALVAR");
    EXPECT_EQ(rig.panel.statusText(), ptText("CENA 4 NOVA  \xe2\x80\xa2  ajuste o som e toque SALVAR"));
    EXPECT_TRUE(rig.panel.getSceneButton(3).isTarget);

    // With an empty target one click saves straight away; there is nothing to overwrite, so no
    // arming step comes between.
    click(rig.panel.getRecordButton());
    EXPECT_EQ(rig.saves, std::vector<int> { 3 });
    EXPECT_FALSE(rig.panel.isRecordArmed());
}

TEST(LiveScenePanelGestures, WithGravarArmedATapOverwritesAUsedSceneAndRecallsNothing)
{
    PanelRig rig;
    rig.fill(1, "Ceia");
    rig.fill(2);
    click(rig.panel.getRecordButton());
    ASSERT_TRUE(rig.panel.isRecordArmed());
    EXPECT_EQ(rig.panel.statusText(), ptText("LIVE MODE  \xe2\x80\xa2  toque numa cena para GRAVAR por cima"));
    click(rig.panel.getSceneButton(1));
    // Exactly one save, for the tapped scene: the click that armed GRAVAR stored nothing itself.
    EXPECT_EQ(rig.saves, std::vector<int> { 1 });
    EXPECT_TRUE(rig.recalls.empty());
    EXPECT_FALSE(rig.panel.isRecordArmed());
}

TEST(LiveScenePanelGestures, LimparKeepsArmedOnAnEmptySceneAndAsksToDeleteAUsedOne)
{
    PanelRig rig;
    // With no filled scene there is nothing to delete, so the button is off until fill() hands
    // over a list with one.
    EXPECT_FALSE(rig.panel.getClearButton().isEnabled());
    rig.fill(4, "Oferta");
    ASSERT_TRUE(rig.panel.getClearButton().isEnabled());
    click(rig.panel.getClearButton());
    ASSERT_TRUE(rig.panel.isClearArmed());
    EXPECT_EQ(rig.panel.statusText(), ptText("LIMPAR  \xe2\x80\xa2  toque na cena que deseja apagar"));
    EXPECT_EQ(rig.panel.getClearButton().getButtonText(), "CANCELAR");

    // A miss on an empty scene warns and keeps LIMPAR armed, so the user can tap the right one
    // without starting again.
    click(rig.panel.getSceneButton(6));
    EXPECT_EQ(rig.panel.getWarningText(), ptText("CENA 7 EST\xc3\x81 VAZIA"));
    EXPECT_TRUE(rig.panel.isClearArmed());
    EXPECT_TRUE(rig.deletes.empty());

    click(rig.panel.getSceneButton(4));
    EXPECT_EQ(rig.deletes, std::vector<int> { 4 });
    // The rig leaves slot 4 filled, so disarming follows from the tap itself and doesn't wait for
    // a refreshed list.
    EXPECT_FALSE(rig.panel.isClearArmed());
    EXPECT_TRUE(rig.recalls.empty());
}

TEST(LiveScenePanelGestures, ATapRecallsAUsedSceneAndShowsTheResultText)
{
    struct Case
    {
        SceneResult result;
        const char* text;
    };
    // Ok shows no text, and the other results each have their own. The damaged page names the
    // scene by its number on screen, index 2 plus one, hence CENA 3.
    for (const auto& c : { Case { SceneResult::Ok, "" }, Case { SceneResult::Busy, "CARREGANDO TIMBRE\xe2\x80\xa6 J\xc3\x81 VAI" },
                           Case { SceneResult::NotSaved, "N\xc3\x83O GRAVOU NO DISCO" },
                           Case { SceneResult::PageDamaged,
                                  "CENA 3 \xe2\x80\x94 P\xc3\x81GINA DE SOM AUSENTE OU DANIFICADA" } })
    {
        SCOPED_TRACE(c.text);
        PanelRig rig;
        rig.fill(2);
        rig.recallResult = c.result;
        click(rig.panel.getSceneButton(2));
        EXPECT_EQ(rig.recalls, std::vector<int> { 2 });
        EXPECT_EQ(rig.panel.getWarningText(), ptText(c.text));
    }
}

TEST(LiveScenePanelGestures, MissingCallbacksReadAsAnEngineThatHasNotStarted)
{
    // A bare panel instead of the rig, because the rig sets the callbacks. Calling an empty
    // std::function throws, so the panel has to test each one first and answer as if the engine
    // were unavailable.
    LiveScenePanel panel;
    panel.setBounds(0, 0, 800, 100);
    SceneSlots slots {};
    slots[0].filled = true;
    panel.setScenes(slots, -1);
    click(panel.getSceneButton(0));
    EXPECT_EQ(panel.getWarningText(), "MOTOR AINDA INICIANDO");
    click(panel.getClearButton());
    click(panel.getSceneButton(0));
    EXPECT_EQ(panel.getWarningText(), "MOTOR AINDA INICIANDO");
}

// The two ways to save differ after a failure. A tap on a scene leaves GRAVAR armed so the same
// scene can be tapped again; a direct save from the button disarms and offers the retry on the
// button itself. The warning texts tell the user which of the two to touch.
TEST(LiveScenePanelGestures, AFailedSaveByTapStaysArmedAndOneFromGravarDisarms)
{
    PanelRig rig;
    rig.fill(0);
    rig.saveResult = SceneResult::Busy;
    click(rig.panel.getRecordButton());
    click(rig.panel.getSceneButton(0));
    EXPECT_TRUE(rig.panel.isRecordArmed());
    EXPECT_EQ(rig.panel.getWarningText(), ptText("CARREGANDO TIMBRE\xe2\x80\xa6 TOQUE A CENA DE NOVO"));
    EXPECT_EQ(rig.panel.getRecordButton().getButtonText(), "CENA");

    // An empty target: GRAVAR saves at once, and a failure disarms.
    rig.panel.setTargetIndex(5);
    // The failed tap above left GRAVAR armed. It has to be disarmed here so that the next click
    // starts from rest and takes the direct path into empty scene 5.
    rig.panel.disarmRecord();
    rig.saveResult = SceneResult::Unavailable;
    click(rig.panel.getRecordButton());
    // The list also holds the failed tap on scene 0, because the rig records a call before it
    // answers; the last entry is the one meant.
    EXPECT_EQ(rig.saves.back(), 5);
    EXPECT_FALSE(rig.panel.isRecordArmed());
    EXPECT_EQ(rig.panel.getWarningText(), ptText("MOTOR INICIANDO\xe2\x80\xa6 TOQUE SALVAR DE NOVO"));
    EXPECT_EQ(rig.panel.getRecordButton().getButtonText(), "TENTAR");
}

TEST(LiveScenePanelGestures, LongPressAndRightClickOpenTheMenuAndNeverRecall)
{
    struct Case
    {
        const char* what;
        int holdMs;
        bool right;
        int longPresses;
        int recalls;
    };
    // Long presses and recalls exclude each other in each case: the release that ends a 700 ms
    // hold must not count as a tap too, or opening the menu would also change the sound.
    for (const auto& c : { Case { "held 700 ms", 700, false, 1, 0 }, Case { "short tap", 0, false, 0, 1 },
                           Case { "right click", 0, true, 1, 0 } })
    {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        rig.fill(1);
        rig.countLongPresses(1);
        press(rig.panel.getSceneButton(1), c.holdMs, c.right);
        EXPECT_EQ(rig.longPresses, c.longPresses);
        EXPECT_EQ((int) rig.recalls.size(), c.recalls);
    }
}

TEST(LiveScenePanelGestures, TheMenuOfAnEmptySceneOnlySaysItIsEmpty)
{
    PanelRig rig;
    rig.fill(0);
    click(rig.panel.getRecordButton());
    // Asking for the menu ends an armed GRAVAR and moves the target even though the scene is
    // empty, so a later GRAVAR would go to scene 8.
    rig.panel.showSceneMenu(8);
    EXPECT_FALSE(rig.panel.isRecordArmed());
    EXPECT_EQ(rig.panel.getTargetIndex(), 8);
    EXPECT_EQ(rig.panel.getWarningText(), ptText("CENA 9 EST\xc3\x81 VAZIA"));
}

TEST(LiveScenePanelGestures, RenameCommitsTheTrimmedTextAndEscapeDropsIt)
{
    PanelRig rig;
    rig.fill(2, "Louvor");
    rig.panel.beginRename(2);
    EXPECT_EQ(rig.panel.getRenamingIndex(), 2);
    EXPECT_TRUE(rig.panel.getRenameEditor().isVisible());
    EXPECT_EQ(rig.panel.getRenameEditor().getText(), "Louvor");
    // The editor lies exactly over the scene's button, so the name is edited where it is shown.
    EXPECT_EQ(rig.panel.getRenameEditor().getBounds(), rig.panel.getSceneButton(2).getBounds());
    rig.panel.getRenameEditor().setText("  Santa Ceia  ");
    rig.panel.finishRename(true);
    EXPECT_FALSE(rig.panel.getRenameEditor().isVisible());
    // An assertion, not an expectation, because the next lines index the first entry.
    ASSERT_EQ(rig.renames.size(), 1u);
    EXPECT_EQ(rig.renames[0].first, 2);
    EXPECT_EQ(rig.renames[0].second, "Santa Ceia");

    // The rig just records the new name and doesn't store it, so this second rename starts again
    // from the old one.
    rig.panel.beginRename(2);
    rig.panel.getRenameEditor().setText("Outro");
    rig.panel.finishRename(false);
    rig.panel.finishRename(true); // the focus leaving the hidden field changes nothing
    EXPECT_EQ(rig.renames.size(), 1u);
}

TEST(LiveScenePanelWarnings, AWarningStaysItsFullTimeAfterAnEarlierOne)
{
    PanelRig rig;
    rig.panel.setWarning("PRIMEIRO");
    tavreltest::pumpFor(1500);
    // The second warning starts 1.5 s after the first. At 3 s it is half that old and must still
    // show; the wait below then gives it until 4 s to go away.
    rig.panel.setWarning("SEGUNDO");
    tavreltest::pumpFor(1500); // the first one's clear is due now and ignored
    EXPECT_EQ(rig.panel.getWarningText(), "SEGUNDO");
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return rig.panel.getWarningText().isEmpty(); }, 2500));
}

TEST(LiveScenePanelWarnings, HidingThePanelDisarmsWithoutAMessage)
{
    PanelRig rig;
    rig.fill(0);
    // A JUCE component starts out invisible, and hiding an invisible one changes nothing. Without
    // this line the later setVisible(false) would not notify the panel.
    rig.panel.setVisible(true);
    click(rig.panel.getClearButton());
    ASSERT_TRUE(rig.panel.isClearArmed());
    rig.panel.setVisible(false);
    EXPECT_FALSE(rig.panel.isClearArmed());
    EXPECT_TRUE(rig.panel.getWarningText().isEmpty());
}

TEST(LiveScenePanelWarnings, NarrowModeButtonsShortenTheirTexts)
{
    PanelRig rig;
    rig.fill(0);
    // The width is set before the click, so the text chosen on arming is the one for 60 pixels:
    // SAIR in place of CANCELAR. At 40 pixels even the resting text shrinks to one letter.
    rig.panel.getClearButton().setSize(60, 44);
    click(rig.panel.getClearButton());
    EXPECT_EQ(rig.panel.getClearButton().getButtonText(), "SAIR");
    rig.panel.getClearButton().setSize(40, 44);
    rig.panel.disarmClear();
    EXPECT_EQ(rig.panel.getClearButton().getButtonText(), "X");
}

TEST(LiveScenePanelWarnings, AScenesRefreshPassesTheListOnAndMovesALostTarget)
{
    PanelRig rig;
    // -2 is neither a slot nor the -1 for no active scene, so a callback that never ran can't pass
    // for one that did.
    int forwarded = 0, forwardedActive = -2;
    rig.panel.onScenesChanged = [&](const SceneSlots&, int active) {
        ++forwarded;
        forwardedActive = active;
    };
    rig.fill(3, "Louvor");
    rig.panel.setTargetIndex(3);
    // The target's slot is emptied while scene 1 becomes filled and active. The target must not
    // stay on a scene that has gone, so it moves to 1.
    rig.slots[3] = SceneSlot();
    rig.slots[1].filled = true;
    rig.panel.setScenes(rig.slots, 1);
    // One call from fill() and one from setScenes() above.
    EXPECT_EQ(forwarded, 2);
    EXPECT_EQ(forwardedActive, 1);
    EXPECT_EQ(rig.panel.getTargetIndex(), 1);
    EXPECT_EQ(rig.panel.getSceneButton(3).getButtonText(), "Cena 4");
    EXPECT_EQ(rig.panel.getSceneButton(1).findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    // Spoken by screen readers, so it puts into words what the button shows by colour: number,
    // missing name and active state.
    EXPECT_EQ(rig.panel.getSceneButton(1).getDescription(), "Cena 2. Salva sem nome. Esta e a cena ativa no audio.");
}

TEST(LiveScenePanelWarnings, GravarDisarmsItselfAfterNineSeconds)
{
    PanelRig rig;
    rig.fill(0);
    click(rig.panel.getRecordButton());
    ASSERT_TRUE(rig.panel.isRecordArmed());
    // Runs in real time: the wait ends as soon as GRAVAR disarms, with 600 ms to spare beyond the
    // nine seconds.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return !rig.panel.isRecordArmed(); }, 9600));
    EXPECT_EQ(rig.panel.getWarningText(), "GRAVAR DESARMOU SOZINHO");
}
