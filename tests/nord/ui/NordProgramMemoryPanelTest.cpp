// The program memory panel: its layout as worked examples, what setPrograms
// makes of the programs, its texts, keys and modes, the bank tabs and the
// conflict chooser, the backup progress, and the memory actions behind it.
#include "nord/ui/NordProgramMemoryPanel.h"
#include "nord/ui/NordProgramMemoryEditing.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/MemoryTestSupport.h"
#include "nord/memory/NordProgramMemory.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using Entry = NordProgramMemoryPanel::Entry;
using nordmemorypanel::computeLayout;
using nordmemorypanel::LayoutFacts;
using R = juce::Rectangle<int>;

namespace
{
// Banks and positions count from 0, so (0, 0) is shown as A:11 and (2, 9) as C:22. The default
// source gives programs a common origin, which the conflict chooser compares when it does the same
// in other positions.
Entry program(const juce::String& name, int bank, int position, const juce::String& source = "culto.ns4b")
{
    // The entry takes its source before bank and position, unlike this helper, whose source comes
    // last so that it can be left out.
    return { name, source, bank, position };
}

juce::KeyPress ctrl(char letter)
{
    // The text character is left at 0, which JUCE takes as a match for any, so key code and
    // modifier decide.
    return juce::KeyPress(letter, juce::ModifierKeys::ctrlModifier, 0);
}

// The framework connects to the X display the first time a component needs it;
// the window tests of this binary need that to be the test display, so every
// test that makes components makes sure of it first (headless checks run either way).
struct DisplayFirst
{
    DisplayFirst() { tavreltest::ensureDisplay(); }
};

struct Panel : ::testing::Test
{
    // Members are built in the order they are declared, so this has to stay above the panel: the
    // display must be settled before the first component exists.
    DisplayFirst display;
    NordProgramMemoryPanel panel;
    // One inner vector per onRemove call, so a test can tell one removal of two programs from two
    // removals of one.
    std::vector<std::vector<int>> removed;
    std::vector<int> heard;
    int closes = 0, undos = 0;

    void SetUp() override
    {
        // The size of the first worked layout, so its rectangles also hold here where banner,
        // buttons and boxes agree.
        panel.setSize(1280, 800);
        // The callbacks just record. Nothing leaves the panel's list until a test calls
        // setPrograms again, so indices stay valid after a removal is requested.
        panel.onRemove = [this](std::vector<int> indices) { removed.push_back(indices); };
        panel.onListen = [this](int i) { heard.push_back(i); };
        panel.onClose = [this] { ++closes; };
        panel.onUndo = [this] { ++undos; };
    }
    // A press and release on a position of the bank shown.
    void press(int position, juce::ModifierKeys mods = {})
    {
        // The point comes from the current layout, so a press follows the cells when a banner
        // moves the grid down. position must be 0 to 63, and the bank is whichever one the panel
        // shows.
        const auto at = panel.getLayout().cells[(size_t) position].getCentre();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &panel, &panel,
                                 juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
        // The handler is called directly, without a window or the message loop, so its effect can
        // be checked on the next line.
        panel.mouseDown(e);
    }
};
} // namespace

TEST(NordProgramMemoryPanelLayout, WorkedExamples)
{
    // 1280 x 800, no conflicts: Desfazer, Tirar da memória and Ouvir shown.
    LayoutFacts facts;
    facts.bounds = { 0, 0, 1280, 800 };
    // A width of 0 means the action is not shown: it gets an empty rectangle and takes no room in
    // the footer.
    facts.actionWidths = { 0, 120, 180, 96 };
    auto l = computeLayout(facts);
    // The card is centred: (1280 - 1180) / 2 = 50 at each side, and 16 above and below leave 768
    // of the 800. At 700 x 500 it is narrower than 1180 and keeps the 16 margin on all four sides.
    EXPECT_EQ(l.card, R(50, 16, 1180, 768));
    EXPECT_EQ(l.close, R(1102, 44, 104, 40));
    // Content starts 24 inside the card, 50 + 24 = 74, and the title runs up to the close button:
    // 74 + 1028 = 1102.
    EXPECT_EQ(l.title, R(74, 36, 1028, 30));
    EXPECT_EQ(l.subtitle, R(74, 70, 1028, 22));
    EXPECT_TRUE(l.banner.isEmpty());
    // Eight tabs with gaps of 8 share the content width of 1132: (1132 - 7 * 8) / 8 is 134.5, cut
    // to 134. The step is 142, so the last tab starts at 74 + 7 * 142 = 1068 and 4 pixels stay
    // free at the right.
    EXPECT_EQ(l.tabs[0], R(74, 104, 134, 54));
    EXPECT_EQ(l.tabs[7], R(1068, 104, 134, 54));
    // Without a banner the tabs end at 158 and the grid begins 14 below. It ends at 702, which
    // leaves 16 before the buttons at 718.
    EXPECT_EQ(l.grid, R(74, 172, 1132, 530));
    EXPECT_EQ(l.save, R(1016, 718, 190, 44));
    EXPECT_TRUE(l.actions[0].isEmpty());
    // The actions are placed from the right: this one ends 12 before the save button (884 + 120 =
    // 1004), the next ones 8 apart, and the footer text gets what is left, 74 to 584.
    EXPECT_EQ(l.actions[1], R(884, 718, 120, 44));
    EXPECT_EQ(l.actions[2], R(696, 718, 180, 44));
    EXPECT_EQ(l.actions[3], R(592, 718, 96, 44));
    EXPECT_EQ(l.footerText, R(74, 716, 510, 48));
    EXPECT_TRUE(l.missingBox.isEmpty());
    EXPECT_EQ(l.cells[0], R(74, 172, 136, 61));
    // Cells run row by row, eight to a row, so 9 is the second cell of the second row. Gaps are 6:
    // (1132 - 42) / 8 is cut to 136 and (530 - 42) / 8 is 61, giving steps of 142 and 67 from the
    // grid's corner.
    EXPECT_EQ(l.cells[9], R(216, 239, 136, 61));
    EXPECT_EQ(l.cells[63], R(1068, 641, 136, 61));

    // A backup running: its "Cancelar" beside the save button, no actions.
    facts.backupRunning = true;
    l = computeLayout(facts);
    // Cancel takes the place next to the save button, and the text, now the progress, ends 20
    // before it: 74 + 790 = 864.
    EXPECT_EQ(l.cancelBackup, R(884, 718, 120, 44));
    EXPECT_TRUE(l.actions[1].isEmpty());
    EXPECT_EQ(l.footerText, R(74, 716, 790, 48));

    // 700 x 500 with conflicts: the banner, "Ir para a próxima", the "Faltam" box.
    LayoutFacts small;
    small.bounds = { 0, 0, 700, 500 };
    small.banner = small.missingBox = true;
    small.actionWidths = { 0, 96, 0, 0 };
    l = computeLayout(small);
    EXPECT_EQ(l.card, R(16, 16, 668, 468));
    EXPECT_EQ(l.close, R(556, 44, 104, 40));
    // The banner takes the place the tabs had, at 104. With its height of 56 and a gap of 12 the
    // tabs move to 172 and the grid from 172 to 240, all 68 lower.
    EXPECT_EQ(l.banner, R(40, 104, 620, 56));
    EXPECT_EQ(l.next, R(474, 112, 176, 40));
    EXPECT_EQ(l.tabs[1], R(118, 172, 70, 54));
    EXPECT_EQ(l.grid, R(40, 240, 620, 162));
    EXPECT_EQ(l.save, R(470, 418, 190, 44));
    // The box sits between save and the actions with 12 on both sides: it ends at 458 before save
    // at 470, and the action ends at 270 before the box at 282.
    EXPECT_EQ(l.missingBox, R(282, 416, 176, 48));
    EXPECT_EQ(l.actions[1], R(174, 418, 96, 44));
    EXPECT_EQ(l.footerText, R(40, 416, 126, 48));
    // The banner and the low window are paid for by the cells: (162 - 42) / 8 leaves 15 pixels of
    // height, with the gaps still 6.
    EXPECT_EQ(l.cells[1], R(118, 240, 72, 15));

    // The three values fit a text width plus 28, held between 96 and 230: 50 gives 78 and is
    // raised to 96, 100 gives 128, 300 gives 328 and is cut to 230.
    EXPECT_EQ(nordmemorypanel::actionButtonWidth(50), 96);
    EXPECT_EQ(nordmemorypanel::actionButtonWidth(100), 128);
    EXPECT_EQ(nordmemorypanel::actionButtonWidth(300), 230);
}

TEST_F(Panel, ProgramsArePlacedCountedAndClamped)
{
    // Bank 9, position 70 lies outside the eight banks of 64, so "Longe" must land on the last
    // place, (7, 63), rather than vanish. After the list come the removed count, whether undo is
    // possible, and the number that opens the missing box.
    panel.setPrograms({ program("Hino", 0, 0), program("Gloria", 0, 1), program("Gloria Ensaio", 0, 1, "ensaio.ns4b"),
                        program("Longe", 9, 70), program("Solo", 1, 5, "gravado no TavrelDAW") },
                      2, true, 1);
    EXPECT_EQ(panel.getConflictCount(), 1);
    EXPECT_EQ(panel.programsAt(7, 63), std::vector<int> { 3 });
    EXPECT_EQ(panel.programsAt(0, 1), (std::vector<int> { 1, 2 }));
    // Used counts positions, not programs: bank A holds three programs at two positions, one of
    // them repeated.
    EXPECT_EQ(panel.getTab(0).used, 2);
    EXPECT_EQ(panel.getTab(0).repeated, 1);
    EXPECT_EQ(panel.getTab(1).used, 1);
    EXPECT_EQ(panel.getTab(2).used, 0);
    // One conflict is enough to block the backup, and the lock icon tells this apart from a save
    // button that is disabled because there is nothing to save.
    EXPECT_FALSE(panel.saveButton().isEnabled());
    EXPECT_EQ(panel.saveButton().getProperties()["tavrelBtnIcon"].toString(), "lock");
    EXPECT_TRUE(panel.nextConflictButton().isVisible());
    EXPECT_FALSE(panel.getLayout().banner.isEmpty());
    EXPECT_FALSE(panel.getLayout().missingBox.isEmpty());
    EXPECT_TRUE(panel.undoButton().isEnabled());
    EXPECT_EQ(panel.restoreButton().getButtonText(), "Restaurar removidos (2)");
    EXPECT_TRUE(panel.restoreButton().isVisible());

    // No programs: no conflicts, a disabled save button without its lock.
    panel.setPrograms({}, 0, false, 0);
    EXPECT_EQ(panel.getConflictCount(), 0);
    EXPECT_FALSE(panel.saveButton().isEnabled());
    // The property has to be removed, not just left unset, because the call before this one put
    // the lock on the same button.
    EXPECT_FALSE(panel.saveButton().getProperties().contains("tavrelBtnIcon"));
    EXPECT_FALSE(panel.restoreButton().isVisible());
    EXPECT_TRUE(panel.getLayout().banner.isEmpty());
}

TEST_F(Panel, TheBannerAndPlacementTexts)
{
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 0) }, 0, false, 0);
    EXPECT_EQ(panel.conflictMessage(),
              juce::String::fromUTF8("1 posição do banco A tem dois programas. Clique numa posição amarela "
                                     "e escolha qual fica. Depois disso o backup pode ser salvo."));
    // Three conflicts, at A:11, A:16 and C:12. A has two of them but is named once, since the text
    // counts positions and lists distinct banks.
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 0), program("c", 0, 5), program("d", 0, 5),
                        program("e", 2, 1), program("f", 2, 1) },
                      0, false, 0);
    EXPECT_EQ(panel.conflictMessage(),
              juce::String::fromUTF8("3 posições têm dois programas (bancos A, C). Clique numa posição "
                                     "amarela e escolha qual fica. Depois disso o backup pode ser salvo."));

    panel.setPrograms({ program("Hino", 2, 0), program("Paz", 2, 1), program("Outro", 2, 2), program("Mais", 2, 2) }, 0,
                      false, 0);
    // The name is lower case on purpose: it still matches the stored "Hino", so position 0 reads
    // as writing over the same program and not as replacing another.
    panel.beginPlacement("hino", 2, [](int, int) {});
    EXPECT_EQ(panel.placementText(),
              juce::String::fromUTF8("Clique numa posição. No Nord cada posição guarda um programa só."));
    press(0);
    EXPECT_EQ(panel.placementText(), "C:11: grava por cima de hino.");
    EXPECT_EQ(panel.saveButton().getButtonText(), "Gravar em C:11");
    press(1);
    EXPECT_EQ(
        panel.placementText(),
        juce::String::fromUTF8("C:12: hino fica no lugar de Paz, que sai da memória (o arquivo dele fica no disco)."));
    // This position already holds two programs, and placing here replaces both, so the text joins
    // their names.
    press(2);
    EXPECT_TRUE(panel.placementText().contains("fica no lugar de Outro / Mais"));
    // Position 40 is 5 * 8 + 0, the sixth row and first column, hence the label 61.
    press(40);
    EXPECT_EQ(panel.placementText(), juce::String::fromUTF8("C:61 está vazia: hino vai para lá."));
}

TEST_F(Panel, ClicksSelectRangesAndToggle)
{
    panel.setPrograms(
        { program("a", 0, 0), program("b", 0, 1), program("c", 0, 1), program("d", 0, 2), program("e", 0, 9) }, 0,
        false, 0);
    press(0);
    // The selection holds indices into the program list, not positions. They differ from here on:
    // position 2 holds index 3 and position 9 holds index 4.
    EXPECT_EQ(panel.getSelection(), std::set<int> { 0 });
    press(9, juce::ModifierKeys::shiftModifier); // the conflict and the empty positions are passed over
    EXPECT_EQ(panel.getSelection(), (std::set<int> { 0, 3, 4 }));
    EXPECT_EQ(panel.removeButton().getButtonText(), juce::String::fromUTF8("Tirar da memória (3)"));
    press(0); // a selected one is taken out
    EXPECT_EQ(panel.getSelection(), (std::set<int> { 3, 4 }));
    press(5); // empty: nothing
    EXPECT_EQ(panel.getSelection(), (std::set<int> { 3, 4 }));

    // The selection goes out in a single call, in ascending order.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], (std::vector<int> { 3, 4 }));

    // Select all leaves out 1 and 2, the two programs of the conflict, as the range did. Conflicts
    // are settled in the chooser.
    EXPECT_TRUE(panel.keyPressed(ctrl('a')));
    EXPECT_EQ(panel.getSelection(), (std::set<int> { 0, 3, 4 }));
    // Escape has two stages: with a selection it clears that and the panel stays open, and with
    // none it closes.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(panel.getSelection().empty());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);

    // Ctrl+Z reaches onUndo only while "Desfazer" is enabled; the key is taken either way.
    EXPECT_TRUE(panel.keyPressed(ctrl('z')));
    EXPECT_EQ(undos, 0);
    // The third argument enables the undo button, and with it the key.
    panel.setPrograms({ program("a", 0, 0) }, 1, true, 0);
    EXPECT_TRUE(panel.keyPressed(ctrl('z')));
    EXPECT_EQ(undos, 1);

    // Left and right wrap from A to H and back.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(panel.getBank(), 7);
    EXPECT_TRUE(panel.getTab(7).getToggleState());
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(panel.getBank(), 0);
    // An unused key must return false so that JUCE can offer it to other components.
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('x')));
}

TEST_F(Panel, PlacementModeChoosesATargetAndConfirmsOnce)
{
    panel.setPrograms({ program("a", 3, 0) }, 0, false, 0);
    std::vector<std::pair<int, int>> placed;
    // Bank 9 is clamped to 7 here too. The callback is kept until the target is confirmed, so what
    // it captures by reference must live that long.
    panel.beginPlacement("Hino", 9, [&](int b, int p) { placed.emplace_back(b, p); });
    EXPECT_EQ(panel.getBank(), 7);
    EXPECT_TRUE(panel.isPlacing());
    EXPECT_EQ(panel.closeButton().getButtonText(), "Cancelar");
    EXPECT_FALSE(panel.listenButton().isVisible());
    EXPECT_FALSE(panel.saveButton().isEnabled());
    EXPECT_EQ(panel.saveButton().getButtonText(), "Gravar");

    // Return is taken even without a target, but it must neither call back nor leave placement
    // mode.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); // no target: nothing
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(panel.isPlacing());

    press(12);
    // The target is one number, bank * 64 + position, here 460. The callback gets it split again
    // as (7, 12).
    EXPECT_EQ(panel.getPlacementTarget(), 7 * 64 + 12);
    EXPECT_TRUE(panel.saveButton().isEnabled());
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], std::make_pair(7, 12));
    EXPECT_FALSE(panel.isPlacing());
    EXPECT_EQ(panel.saveButton().getButtonText(), juce::String::fromUTF8("Salvar backup…"));

    // Escape leaves placement mode and closes.
    panel.beginPlacement("Hino", 0, [&](int b, int p) { placed.emplace_back(b, p); });
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isPlacing());
    EXPECT_EQ(closes, 1);
    // Still the one placement from before: leaving through Escape drops the new callback without
    // calling it.
    EXPECT_EQ(placed.size(), 1u);
}

TEST_F(Panel, ARunningBackupBlocksEverythingButItsCancel)
{
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 1) }, 1, true, 0);
    // A negative value means no backup is running, and 0 to 1 is the fraction done. The panel asks
    // for it on a timer, so a change shows after a poll and not at once.
    double progress = -1.0;
    panel.backupProgress = [&] { return progress; };
    progress = 0.42;
    // Polls at 15 Hz are about 67 ms apart, so 150 ms has room for two.
    tavreltest::pumpFor(150); // the 15 Hz poll sees the backup start
    EXPECT_TRUE(panel.cancelBackupButton().isVisible());
    EXPECT_FALSE(panel.removeButton().isVisible());
    EXPECT_FALSE(panel.undoButton().isVisible());
    EXPECT_FALSE(panel.restoreButton().isVisible());
    EXPECT_FALSE(panel.listenButton().isVisible());
    EXPECT_FALSE(panel.closeButton().isEnabled());
    EXPECT_FALSE(panel.saveButton().isEnabled());
    for (int t = 0; t < 8; ++t)
        EXPECT_FALSE(panel.getTab(t).isEnabled());
    // The key is reported as handled yet selects nothing: while a backup runs the panel takes it
    // without acting on it.
    EXPECT_TRUE(panel.keyPressed(ctrl('a')));
    EXPECT_TRUE(panel.getSelection().empty());
    press(0);
    EXPECT_TRUE(panel.getSelection().empty());

    // The footer's bar: 42 % of its track in the accent colour.
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
    const auto footer = panel.getLayout().footerText;
    // The track is 8 narrower than the footer. For a footer 790 wide it is 782, the fill ends near
    // 328, and the samples fall at 313 and 344, far enough from the edge for rounding not to
    // matter.
    const int track = footer.getWidth() - 8;
    const int y = footer.getBottom() - 4;
    const auto at = [&](double fraction) {
        return image.getPixelAt(footer.getX() + juce::roundToInt(fraction * track), y);
    };
    EXPECT_GT(at(0.40).getRed(), 180) << at(0.40).toString();
    EXPECT_LT(at(0.44).getRed(), 60) << at(0.44).toString();

    progress = -1.0;
    // The end is noticed by polling as well, so the buttons return only after the loop has run.
    tavreltest::pumpFor(150);
    EXPECT_FALSE(panel.cancelBackupButton().isVisible());
    EXPECT_TRUE(panel.removeButton().isVisible());
    EXPECT_TRUE(panel.closeButton().isEnabled());
}

TEST_F(Panel, TheNextConflictWalksAllBanksAndComesBackToItsOwn)
{
    panel.setPrograms({ program("a", 0, 0), program("b", 1, 0) }, 0, false, 0);
    // Programs alone are not enough: with no repeated position the bank stays and the focus
    // remains at -1, meaning none.
    panel.goToNextConflict(); // none: nothing
    EXPECT_EQ(panel.getFocusedPosition(), -1);
    EXPECT_EQ(panel.getBank(), 0);

    panel.setPrograms({ program("a", 2, 5), program("b", 2, 5), program("c", 6, 9), program("d", 6, 9) }, 0, false, 0);
    // The search goes on from the focused position, so repeated calls visit the conflicts in bank
    // order: C:16, then G:22, then C:16 again.
    panel.goToNextConflict();
    EXPECT_EQ(panel.getBank(), 2);
    EXPECT_EQ(panel.getFocusedPosition(), 5);
    panel.goToNextConflict();
    EXPECT_EQ(panel.getBank(), 6);
    EXPECT_EQ(panel.getFocusedPosition(), 9);
    panel.goToNextConflict(); // wraps past H to C
    EXPECT_EQ(panel.getBank(), 2);
    EXPECT_EQ(panel.getFocusedPosition(), 5);
    // Gives the message loop time to deliver what the walk may have posted before the list is
    // replaced.
    tavreltest::pumpFor(50);

    panel.setPrograms({ program("a", 2, 5), program("b", 2, 5) }, 0, false, 0);
    // The search has to include its own starting position at the end of the round, or a single
    // conflict could not be reached twice.
    panel.goToNextConflict(); // the only conflict, at the focused position: the same again
    EXPECT_EQ(panel.getBank(), 2);
    EXPECT_EQ(panel.getFocusedPosition(), 5);
    tavreltest::pumpFor(50);
}

TEST_F(Panel, TheChooserKeepsOneAndCanDoTheSameElsewhere)
{
    // Three repeated positions: A:11 (culto, ensaio), A:12 (culto, culto), B:11 (ensaio, outro).
    panel.setPrograms({ program("Hino", 0, 0), program("Hino E", 0, 0, "ensaio.ns4b"), program("G1", 0, 1),
                        program("G2", 0, 1), program("X", 1, 0, "ensaio.ns4b"), program("Y", 1, 0, "outro.ns4b") },
                      0, false, 0);
    ASSERT_EQ(panel.getConflictCount(), 3);
    NordProgramMemoryPanel::ConflictChooser chooser(panel, 0, 0, panel.programsAt(0, 0));
    EXPECT_EQ(chooser.getWidth(), 460);
    // 64 for each program and 208 around them. Without the toggle the surroundings are 168, so its
    // row accounts for 40.
    EXPECT_EQ(chooser.getHeight(), 2 * 64 + 208);
    EXPECT_TRUE(chooser.sameForOthersToggle().isVisible());
    EXPECT_EQ(chooser.sameForOthersToggle().getButtonText(),
              juce::String::fromUTF8("Fazer o mesmo nas outras 2 posições repetidas"));
    EXPECT_EQ(chooser.keep().getButtonText(), "Ficar com Hino");
    EXPECT_EQ(chooser.listenFor(0).getBounds(), R(362, 104, 70, 32));

    // Choosing the second row, then the same for the others: where "culto" has
    // two, the first stays; where it has none, nothing changes.
    const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 92.0f + 64.0f + 20.0f }, {},
                              juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &chooser, &chooser,
                              juce::Time::getCurrentTime(), { 100.0f, 176.0f }, juce::Time::getCurrentTime(), 1, false);
    chooser.mouseUp(up);
    EXPECT_EQ(chooser.getChosen(), 1);
    EXPECT_EQ(chooser.keep().getButtonText(), "Ficar com Hino E");
    // Set without a notification, so keepChosen has to read the toggle's state itself.
    chooser.sameForOthersToggle().setToggleState(true, juce::dontSendNotification);
    chooser.keepChosen();
    ASSERT_EQ(removed.size(), 1u);
    // Keeping the ensaio program removes 0 at A:11. B:11 also has one, index 4, so 5 goes. Both
    // removals arrive in one call, so they can be undone together.
    EXPECT_EQ(removed[0], (std::vector<int> { 0, 5 })); // A:12 holds no ensaio program: left alone

    // Two repeated positions: the toggle reads in the singular; one: no toggle.
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 0), program("c", 0, 1), program("d", 0, 1) }, 0, false, 0);
    NordProgramMemoryPanel::ConflictChooser two(panel, 0, 0, panel.programsAt(0, 0));
    EXPECT_EQ(two.sameForOthersToggle().getButtonText(),
              juce::String::fromUTF8("Fazer o mesmo nas outras 1 posição repetida"));
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 0), program("c", 0, 0) }, 0, false, 0);
    NordProgramMemoryPanel::ConflictChooser one(panel, 0, 0, panel.programsAt(0, 0));
    EXPECT_FALSE(one.sameForOthersToggle().isVisible());
    // Three programs at one position still make one conflict: there are no others to treat alike,
    // and the height drops the toggle's row.
    EXPECT_EQ(one.getHeight(), 3 * 64 + 168);
    removed.clear();
    // Nothing was clicked, so the first row is the choice and the other two programs go.
    one.keepChosen();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], (std::vector<int> { 1, 2 }));
}

TEST_F(Panel, TabsShowUseRepeatsAndHalfAlphaWhenDisabled)
{
    panel.setPrograms({ program("a", 0, 0), program("b", 0, 0), program("c", 1, 0) }, 0, false, 0);
    auto& repeatedTab = panel.getTab(0);
    auto& plainTab = panel.getTab(1);
    // Moves the selection to a third tab so that both tabs compared are drawn unselected.
    panel.selectBank(2);
    const auto edge = [](juce::Component& c) {
        return c.createComponentSnapshot(c.getLocalBounds()).getPixelAt(c.getWidth() / 2, 0);
    };
    const auto amberEdge = edge(repeatedTab), greyEdge = edge(plainTab);
    // Compares channels instead of exact colours: amber has red 92 against blue 24, while the
    // grey's 43 and 54 differ by 11.
    EXPECT_GT(amberEdge.getRed(), amberEdge.getBlue() + 30) << amberEdge.toString();        // 0xFF5C4718
    EXPECT_LT(std::abs(greyEdge.getRed() - greyEdge.getBlue()), 20) << greyEdge.toString(); // 0xFF2B2B36
    plainTab.setEnabled(false);
    const auto fill = [](juce::Component& c) {
        return c.createComponentSnapshot(c.getLocalBounds()).getPixelAt(c.getWidth() - 6, c.getHeight() / 2);
    };
    // A fully drawn tab would give 255 and half alpha about 128, so 200 lies clearly between them.
    EXPECT_LT(fill(plainTab).getAlpha(), 200);
}

TEST(NordProgramMemoryEditing, RemovingThreeAndUndoingBringsAllThreeBack)
{
    DisplayFirst display;
    // Declared before the engine, so the test's data folder is in place when the engine is built
    // and outlives it.
    memorytest::DataFolder data;
    TimbresProcessor engine;
    for (int i = 0; i < 4; ++i)
        memorytest::writeFile(data.nord().getChildFile("P" + juce::String(i) + ".ns4p"),
                              memorytest::organProgram(0, i));
    NordProgramMemoryEditing editing(engine);
    NordProgramMemoryPanel panel;
    panel.setSize(1280, 800);
    // Fills in the panel's callbacks, which is why the test can call onRemove, onUndo and
    // onRestoreRemoved below as the buttons would.
    editing.connectPanel(panel);
    int changes = 0;
    editing.onMemoryChanged = [&] { ++changes; };
    editing.rebuildLists();
    editing.reloadProgramMemory();
    ASSERT_EQ(panel.getPrograms().size(), 4u);
    EXPECT_EQ(panel.getPrograms()[0].source, "gravado no TavrelDAW");

    panel.onRemove({ 0, 1, 3 });
    EXPECT_EQ(panel.getPrograms().size(), 1u);
    EXPECT_EQ(panel.getStatusText(),
              juce::String::fromUTF8("3 programas saíram da memória · nenhum arquivo foi apagado"));
    // Three programs removed in one call make one undo step and one change notice, while the
    // restore button counts programs.
    EXPECT_EQ(editing.removalUndoStack().size(), 1u);
    EXPECT_TRUE(panel.undoButton().isEnabled());
    EXPECT_EQ(panel.restoreButton().getButtonText(), "Restaurar removidos (3)");
    EXPECT_EQ(changes, 1);

    panel.onUndo();
    EXPECT_EQ(panel.getPrograms().size(), 4u);
    EXPECT_TRUE(editing.removalUndoStack().empty());
    EXPECT_FALSE(panel.undoButton().isEnabled());
    panel.onUndo(); // nothing left to undo
    // One for the removal and one for the undo. The undo on an empty stack must not report a
    // change.
    EXPECT_EQ(changes, 2);

    panel.onRemove({ 2 });
    EXPECT_EQ(panel.getStatusText(), juce::String::fromUTF8("1 programa saiu da memória · nenhum arquivo foi apagado"));
    panel.onRestoreRemoved();
    EXPECT_EQ(panel.getPrograms().size(), 4u);
    // Restoring everything also empties the undo stack, since its steps would refer to removals
    // that no longer exist.
    EXPECT_TRUE(editing.removalUndoStack().empty());
    EXPECT_FALSE(data.nord().getChildFile("nord_memoria_removidos.txt").exists());

    // The removals cannot be written: a warning, the lists unchanged, nothing to undo.
    const auto removals = data.nord().getChildFile("nord_memoria_removidos.txt");
    // A directory where the list file belongs makes the write fail. The file inside it matters: an
    // empty directory could be deleted to make way for the new file.
    removals.createDirectory();
    removals.getChildFile("x").replaceWithText("x");
    panel.onRemove({ 0 });
    EXPECT_EQ(panel.getStatusText(),
              juce::String::fromUTF8("Não consegui tirar: a lista da memória não foi gravada (disco cheio?)"));
    EXPECT_EQ(panel.getPrograms().size(), 4u);
    EXPECT_TRUE(editing.removalUndoStack().empty());
    // Index 9 is past the four programs and must be ignored, not used to look one up.
    panel.onRemove({ 9 }); // not in the list: nothing
}

TEST(NordProgramMemoryEditing, EmptyingAndAutomaticMode)
{
    memorytest::DataFolder data;
    memorytest::writeFile(data.nord().getChildFile("P.ns4p"), memorytest::organProgram(0, 0));
    // Puts a removal on record first, so the check below shows that emptying the memory clears
    // removals too.
    ASSERT_TRUE(NordProgramMemory::setRemoved({ "/x|" }, true));
    ASSERT_TRUE(NordProgramMemoryEditing::emptyMemory());
    NordProgramMemory m;
    NordProgramMemory::load(m);
    // An empty list is not the same as no list: it exists and names nothing, so the program on
    // disk stays out of the banks.
    EXPECT_TRUE(m.listExists);
    EXPECT_TRUE(m.paths.isEmpty());
    EXPECT_TRUE(m.removed.empty());
    std::vector<NordProgramEntry> banks, live;
    // The result tells whether a list is in force, not whether programs were found: true here with
    // no banks, and false below in automatic mode with one.
    EXPECT_TRUE(NordProgramMemory::buildProgramList(banks, live));
    EXPECT_TRUE(banks.empty());

    ASSERT_TRUE(NordProgramMemoryEditing::returnToAutomaticMode());
    EXPECT_FALSE(NordProgramMemory::buildProgramList(banks, live));
    EXPECT_EQ(banks.size(), 1u);
}

TEST_F(Panel, OneTabIsOnAtATime)
{
    panel.beginPlacement("x", 1, [](int, int) {});
    // triggerClick posts a message instead of clicking at once, so the loop has to run before the
    // bank is checked.
    panel.getTab(2).triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(panel.getBank(), 2);
    // Checks all eight, so tab 1, where the placement began, must have been switched off.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(panel.getTab(t).getToggleState(), t == 2) << t;
}
