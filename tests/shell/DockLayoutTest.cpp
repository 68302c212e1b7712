// The docks and panels lay out at their worked numbers: every rectangle
// below is computed by hand from the layout rules, not read back.
#include "shell/AboutPanel.h"
#include "shell/ActivityBar.h"
#include "shell/MoreSheet.h"
#include "shell/OledDisplay.h"
#include "shell/PerformanceDock.h"
#include "shell/StageSafetyDock.h"
#include "shell/StageToast.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

using R = juce::Rectangle<int>;

TEST(PerformanceDockLayout, FullWidthDockWithBothButtons)
{
    // The content runs from 18 to 1262, with 7 pixels above and below. Counted from the right, 13
    // pixels part the stage button from the effects button, 14 part that from the sustain block
    // and 20 part the sustain block from the keys, which get what is left: 886 - 220 = 666. The
    // buttons are 34 high, centred in the 62: 7 + 14 = 21.
    const auto l = PerformanceDock::layoutFor({ 0, 0, 1280, 76 }, true, true);
    EXPECT_EQ(l.nowPlaying, R(18, 7, 186, 62));
    EXPECT_EQ(l.stageButton, R(1125, 21, 136, 34));
    EXPECT_EQ(l.effectsButton, R(1034, 21, 78, 34));
    EXPECT_EQ(l.sustain, R(906, 7, 114, 62));
    EXPECT_EQ(l.keys, R(220, 7, 666, 62));
    // Key height 46, width min(666, max(26 x 46, 740)), centred.
    EXPECT_EQ(PerformanceDock::keyboardIn(l.keys), juce::Rectangle<float>(220.0f, 15.0f, 666.0f, 46.0f));
}

TEST(PerformanceDockLayout, ButtonsAppearOnlyAboveTheirWidths)
{
    // The rest after the now-playing block is the width less 238.
    EXPECT_TRUE(PerformanceDock::layoutFor({ 0, 0, 757, 76 }, true, false).stageButton.isEmpty());
    // The 238 is 18 + 186 + 16 + 18: margin, now-playing block, gap, margin. The stage button
    // needs a rest of 520 (758 - 238) and the effects button, tested alone, 420 (658 - 238); one
    // pixel less drops it.
    EXPECT_EQ(PerformanceDock::layoutFor({ 0, 0, 758, 76 }, true, false).stageButton, R(603, 21, 136, 34));
    EXPECT_TRUE(PerformanceDock::layoutFor({ 0, 0, 657, 76 }, false, true).effectsButton.isEmpty());
    EXPECT_EQ(PerformanceDock::layoutFor({ 0, 0, 658, 76 }, false, true).effectsButton, R(562, 21, 78, 34));
    // Without callbacks no button at any width.
    const auto bare = PerformanceDock::layoutFor({ 0, 0, 1600, 76 }, false, false);
    EXPECT_TRUE(bare.stageButton.isEmpty());
    EXPECT_TRUE(bare.effectsButton.isEmpty());
}

TEST(PerformanceDockLayout, NoKeyboardBelow120Pixels)
{
    // Of the 491 pixels 238 go to the margins and the now-playing block and 134 to the sustain
    // block with its gap of 20, so 119 remain. layoutFor still returns that area; keyboardIn is
    // what refuses a width under 120.
    const auto narrow = PerformanceDock::layoutFor({ 0, 0, 491, 76 }, false, false);
    EXPECT_EQ(narrow.keys.getWidth(), 119);
    EXPECT_TRUE(PerformanceDock::keyboardIn(narrow.keys).isEmpty());
    const auto wide = PerformanceDock::layoutFor({ 0, 0, 492, 76 }, false, false);
    EXPECT_EQ(PerformanceDock::keyboardIn(wide.keys).getWidth(), 120.0f);
    // A dock too low for keys of 12 pixels draws none either.
    EXPECT_TRUE(PerformanceDock::keyboardIn({ 0, 0, 600, 11 }).isEmpty());
}

TEST(PerformanceDockLayout, KeysOfThe88KeyPiano)
{
    // The 88 keys have 52 white ones, so 520 pixels give 10 to each, drawn 9 wide with a pixel
    // between neighbours. They start 2.5 down and fill the other 43.5.
    const juce::Rectangle<float> kb(0.0f, 0.0f, 520.0f, 46.0f);                                   // 10 px a white key
    EXPECT_EQ(PerformanceDock::keyRect(kb, 21), juce::Rectangle<float>(0.0f, 2.5f, 9.0f, 43.5f)); // A0
    EXPECT_EQ(PerformanceDock::keyRect(kb, 108), juce::Rectangle<float>(510.0f, 2.5f, 9.0f, 43.5f)); // C8
    EXPECT_EQ(PerformanceDock::keyRect(kb, 60).getX(), 230.0f); // middle C: 23 white keys below
    const auto bb0 = PerformanceDock::keyRect(kb, 22);          // A#0 over the edge of A0 and B0
    // A black key is 0.64 of a white one wide and centred on the edge between its neighbours, here
    // at 10: 10 - 3.2 = 6.8. Its length is 0.62 of the white key's, about 27 pixels.
    EXPECT_FLOAT_EQ(bb0.getX(), (1.0f - 0.32f) * 10.0f);
    EXPECT_FLOAT_EQ(bb0.getWidth(), 6.4f);
    EXPECT_FLOAT_EQ(bb0.getHeight(), 0.62f * 43.5f);
}

TEST(StageSafetyDockLayout, StacksSitsSideBySideOrShowsPanicAlone)
{
    struct Case
    {
        R area, panic, release;
    };
    // A row is 44 high with 6 between, so two rows need 94, which the last case meets exactly.
    // Side by side, release takes 96 and panic 88 at the right end: 30 + 96 + 6 = 132. Panic alone
    // is centred in the height: (60 - 44) / 2 = 8, and 20 + (200 - 44) / 2 = 98. The fourth area
    // is high enough for two rows, yet its width of 60 rules them out.
    const Case cases[] = {
        { { 0, 0, 150, 100 }, { 0, 0, 150, 44 }, { 0, 50, 150, 44 } }, // two rows
        { { 0, 0, 150, 60 }, { 0, 8, 150, 44 }, {} },                  // no room for two rows
        { { 0, 0, 220, 44 }, { 132, 0, 88, 44 }, { 30, 0, 96, 44 } },  // side by side
        { { 10, 20, 60, 200 }, { 10, 98, 60, 44 }, {} },               // narrower than 64
        { { 0, 0, 120, 94 }, { 0, 0, 120, 44 }, { 0, 50, 120, 44 } },  // the rail's dock
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.area.toString());
        const auto l = StageSafetyDock::layoutSafetyButtons(c.area);
        EXPECT_EQ(l.panic, c.panic);
        EXPECT_EQ(l.release, c.release);
    }
}

TEST(StageSafetyDockLayout, ButtonsCarryTheSkinStyleAndScale)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StageSafetyDock dock;
    EXPECT_EQ(dock.panicButton.getComponentID(), "stageSafetyPanic");
    EXPECT_EQ(dock.releaseButton.getComponentID(), "stageSafetyRelease");
    EXPECT_FALSE(dock.panicButton.getWantsKeyboardFocus());
    dock.setBounds(0, 0, 150, 60);
    EXPECT_FALSE(dock.releaseButton.isVisible());
    EXPECT_EQ(dock.panicButton.getProperties()["tavrelSkin"].toString(), "safetyPanic");
    EXPECT_EQ(dock.releaseButton.getProperties()["tavrelSkin"].toString(), "safetyAction");
    // Until the test sets uiScale, the unit is the button's height over 56, about 0.79 for 44.
    EXPECT_DOUBLE_EQ((double) dock.panicButton.getProperties()["tavrelU"], 44.0 / 56.0);
    EXPECT_FALSE((bool) dock.panicButton.getProperties()["tavrelStack"]);
    dock.setBounds(0, 0, 220, 20);
    EXPECT_TRUE(dock.releaseButton.isVisible());
    EXPECT_DOUBLE_EQ((double) dock.releaseButton.getProperties()["tavrelU"], 0.55); // 20 / 56 clamped
    // Setting uiScale leaves the bounds alone, and JUCE calls resized() only when the size
    // changes, hence the call by hand. The unit is now uiScale itself rather than the 0.55 from
    // the height, and the stack flag is on though 20 pixels cannot hold two rows.
    dock.uiScale = 0.7;
    dock.resized();
    EXPECT_DOUBLE_EQ((double) dock.panicButton.getProperties()["tavrelU"], 0.7);
    EXPECT_TRUE((bool) dock.releaseButton.getProperties()["tavrelStack"]);

    int panics = 0, releases = 0, ticks = 0;
    dock.onPanic = [&] { ++panics; };
    dock.onReleaseNotes = [&] { ++releases; };
    dock.onTick = [&] { ++ticks; };
    // triggerClick() posts the click instead of running it at once, so the counts rise only while
    // messages are pumped. Two ticks at 8 a second take about a quarter of a second, well within
    // the 3000 ms.
    dock.panicButton.triggerClick();
    dock.releaseButton.triggerClick();
    tavreltest::pumpUntil([&] { return panics == 1 && releases == 1 && ticks >= 2; }, 3000);
    EXPECT_EQ(panics, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_GE(ticks, 2); // 8 a second
}

// In a window the dock asks to be placed again only when something around it
// was shown, hidden, moved or resized, at any depth; its own moves and quiet
// ticks ask nothing.
TEST(StageSafetyDockLayout, AsksToBePlacedOnlyWhenTheLayoutChanged)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window, page, inner;
    juce::TextButton close("X");
    StageSafetyDock dock;
    window.setSize(800, 600);
    page.setBounds(0, 40, 800, 560);
    inner.setBounds(10, 10, 300, 200);
    close.setBounds(20, 20, 40, 30);
    window.addAndMakeVisible(page);
    page.addAndMakeVisible(inner);
    inner.addAndMakeVisible(close);
    window.addAndMakeVisible(dock);
    dock.setBounds(700, 4, 88, 44);
    int asks = 0;
    dock.onTick = [&] { ++asks; };

    // asksAfter is the running total, not the count for one step: a step whose total equals the
    // one before it must not ask.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int asksAfter;
    };
    // The first look asks because there is no earlier signature to compare with. The page is
    // removed after the button's steps, since the button hangs under it and its changes would no
    // longer belong to the window.
    const Step steps[] = {
        { "first look", [] {}, 1 },
        { "quiet tick", [] {}, 1 },
        { "the dock itself moves", [&] { dock.setBounds(600, 4, 88, 44); }, 1 },
        { "a nested button moves", [&] { close.setTopLeftPosition(24, 20); }, 2 },
        { "quiet tick after it", [] {}, 2 },
        { "a nested button hides", [&] { close.setVisible(false); }, 3 },
        { "the window is resized", [&] { window.setSize(900, 600); }, 4 },
        { "a page is removed", [&] { window.removeChildComponent(&page); }, 5 },
        { "quiet at the end", [] {}, 5 },
    };
    for (const auto& step : steps)
    {
        step.change();
        // Called by hand with no messages pumped, so there is exactly one look after each change
        // and the dock's own timer cannot add another.
        dock.timerCallback();
        EXPECT_EQ(asks, step.asksAfter) << step.what;
    }
    // The second argument names the component left out of the signature. Leaving the dock out is
    // what keeps its own moves from counting as a change.
    EXPECT_NE(StageSafetyDock::layoutSignature(window, &dock), StageSafetyDock::layoutSignature(window, nullptr));
}

TEST(StageToast, ScaleLimitsAndWidthLimit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize(800, 600);
    StageToast toast;
    parent.addChildComponent(toast);
    EXPECT_FALSE(toast.isVisible());
    // getInterceptsMouseClicks writes to both arguments; they start as true so that a false can
    // only come from the toast.
    bool self = true, children = true;
    toast.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);

    const R area(8, 48, 784, 552);
    // The scale is held between 0.44 and 1.4, so 2.0 is cut to 1.4 and the 0.2 further down is
    // raised to 0.44. Height and font have limits too: 46 and 19 x 1.2 for the large toast, 30 and
    // 13 x 1.2 for the small one.
    showScaledNotice(toast, "Curto", area, 2.0f);
    EXPECT_FLOAT_EQ(toast.scale, 1.4f);
    EXPECT_EQ(toast.getHeight(), 46);
    EXPECT_FLOAT_EQ(toast.toastFont().getHeight(), 19.0f * 1.2f);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.getY(), 48);
    EXPECT_NEAR(toast.getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_EQ(toast.getDescription(), "Aviso: Curto");

    showScaledNotice(toast, "Curto", area, 0.2f);
    EXPECT_FLOAT_EQ(toast.scale, 0.44f);
    EXPECT_EQ(toast.getHeight(), 30);
    EXPECT_FLOAT_EQ(toast.toastFont().getHeight(), 13.0f * 1.2f);

    const auto longText = juce::String::repeatedString("Audio em 44100 Hz ", 20);
    // 360 characters are far wider than the area, so the toast stops at 784 less 16. The message
    // itself is kept whole.
    showScaledNotice(toast, longText, area, 1.0f);
    EXPECT_EQ(toast.getWidth(), 784 - 16);
    EXPECT_EQ(toast.message, longText);

    // Hidden again 2.6 seconds after the last show.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return !toast.isVisible(); }, 5000));
}

TEST(OledDisplayChip, ChordShownOnlyWhereTheSizeAllows)
{
    // 30 high: only wider than 107 pixels.
    EXPECT_TRUE(OledDisplay::chordChipBounds({ 0, 0, 107, 30 }, "C").isEmpty());
    const auto low = OledDisplay::chordChipBounds({ 0, 0, 300, 30 }, "C");
    ASSERT_FALSE(low.isEmpty());
    EXPECT_FLOAT_EQ(low.getHeight(), 18.0f); // min(29 - 6, 18)
    EXPECT_FLOAT_EQ(low.getRight(), 8.0f + 283.0f);
    EXPECT_LE(low.getWidth(), 76.0f);
    EXPECT_FALSE(OledDisplay::chordChipBounds({ 0, 0, 108, 30 }, "C").isEmpty());
    // 60 high: never.
    EXPECT_TRUE(OledDisplay::chordChipBounds({ 0, 0, 860, 60 }, "C").isEmpty());
    // Tall: in the left column, 28 pixels down, at most 26 high.
    const auto tall = OledDisplay::chordChipBounds({ 0, 0, 400, 120 }, "Am7");
    // Margins of 18 leave 399 - 36 = 363 across; the left column is 0.48 of that, about 174, and
    // the chip may take 22 less, about 152. An empty chord gives no chip even where the size has
    // room for one.
    EXPECT_FLOAT_EQ(tall.getX(), 18.0f);
    EXPECT_FLOAT_EQ(tall.getY(), 28.0f);
    EXPECT_FLOAT_EQ(tall.getHeight(), 26.0f);
    EXPECT_LE(tall.getWidth(), 0.48f * (399.0f - 36.0f) - 22.0f);
    EXPECT_TRUE(OledDisplay::chordChipBounds({ 0, 0, 400, 120 }, {}).isEmpty());
}

TEST(OledDisplayChip, PollsTheProviderAndRepaintsOnChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_TRUE(tavreltest::ensureDisplay());
    OledDisplay oled;
    bool self = true, children = true;
    oled.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    juce::String chord = "C";
    int calls = 0;
    oled.chordTextProvider = [&] {
        ++calls;
        return chord;
    };
    oled.setBounds(0, 0, 400, 30);
    oled.addToDesktop(0);
    oled.setVisible(true);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return oled.getChordText() == "C"; }, 2000));
    chord.clear();
    // Released: cleared on the next tick (20 a second).
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return oled.getChordText().isEmpty(); }, 2000));
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 500.0);
    EXPECT_GT(calls, 1);
    oled.removeFromDesktop();
}

TEST(MoreSheetLayout, RowsGroupsAndSheet)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TextButton a, b, c, d, e;
    MoreSheet sheet({ { "navMidi", "Mapear MIDI", "x", &a, true },
                      { "navLiveCam", "TavrelCam", "x", &b, true },
                      { "navPlugins", "Plugins", "x", &c, true },
                      { "navLibraries", "Bibliotecas", "x", &d, false },
                      { "navSpeaker", "Audio", "x", &e, false } });
    sheet.setBounds(0, 0, 1280, 720);
    // The sheet is centred in the height: (720 - 406) / 2 = 157. Side margins of 16 leave 408
    // inside it, shared by the title (304) and the close button (104).
    EXPECT_EQ(sheet.getSheetArea(), R(8, 157, 440, 406));
    EXPECT_EQ(sheet.getTitleArea(), R(24, 169, 304, 44));
    EXPECT_EQ(sheet.getCloseButton().getBounds(), R(328, 171, 104, 40));
    // Rows are 52 high and 58 apart. Where the entries' flag changes from true to false a new
    // group begins, with a gap of 28 in place of 6: 359 + 52 + 28 = 439.
    const std::vector<R> expected {
        { 24, 243, 408, 52 }, { 24, 301, 408, 52 }, { 24, 359, 408, 52 }, { 24, 439, 408, 52 }, { 24, 497, 408, 52 }
    };
    EXPECT_EQ(sheet.getEntryAreas(), expected);

    // Beside a navigation rail of 96 pixels.
    sheet.leftInset = 96;
    // The height grows by one pixel because JUCE calls resized() only when the size changes; a
    // layout made there would not run for the same bounds.
    sheet.setBounds(0, 0, 1280, 721);
    EXPECT_EQ(sheet.getSheetArea().getX(), 104);

    // A short window: rows of 44, the sheet no taller than the window less 16.
    sheet.leftInset = 0;
    sheet.setBounds(0, 0, 1280, 300);
    EXPECT_EQ(sheet.getEntryAreas()[0].getHeight(), 44);
    EXPECT_EQ(sheet.getSheetArea(), R(8, 8, 440, 284));
}

TEST(MoreSheetClicks, EntryOutsideAndBetween)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_TRUE(tavreltest::ensureDisplay());
    juce::TextButton target;
    int clicked = 0, dismissed = 0;
    target.onClick = [&] { ++clicked; };
    MoreSheet sheet(
        { { "navMidi", "Mapear MIDI", "x", &target, true }, { "navSpeaker", "Audio", "x", nullptr, false } });
    sheet.onDismiss = [&] { ++dismissed; };
    sheet.setBounds(0, 0, 1280, 720);
    sheet.addToDesktop(0);
    sheet.setVisible(true);
    // The event is built by hand and given straight to the handlers, press and release at one
    // point in the sheet's coordinates, so no real pointer is moved.
    auto click = [&](juce::Point<int> p) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent down(source, p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &sheet, &sheet, now,
                                    p.toFloat(), now, 1, false);
        sheet.mouseDown(down);
        sheet.mouseUp(down);
    };
    const auto areas = sheet.getEntryAreas();
    // Between the two entries, inside the sheet: nothing.
    click({ areas[0].getCentreX(), areas[0].getBottom() + 2 });
    EXPECT_EQ(dismissed, 0);
    // Outside the sheet, on the dimmed area: closes.
    click({ 1000, 300 });
    EXPECT_EQ(dismissed, 1);
    // On an entry: closes and clicks its button.
    click(areas[0].getCentre());
    // onDismiss here just counts and the sheet stays up, which is why this third click still finds
    // its entry. The dismissal is done by the time mouseUp returns, while the button's click is
    // awaited through the message loop.
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return clicked == 1; }, 2000));
    EXPECT_EQ(sheet.entryAt({ 2, 2 }), -1);
    sheet.removeFromDesktop();
}

TEST(ActivityBarDrawing, NothingAtTwoPercentFullBarAtHalf)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ActivityBar bar;
    bar.setBounds(0, 0, 60, 8);
    // The snapshot paints afresh, so a new level needs neither a repaint nor a window. The bar is
    // wholly clear at 2 percent, has alpha 0.4 at 10 percent and is opaque at 50.
    bar.level = 0.02f;
    const auto quiet = bar.createComponentSnapshot(bar.getLocalBounds(), false);
    for (int x = 0; x < 60; x += 3)
        EXPECT_EQ(quiet.getPixelAt(x, 4).getAlpha(), 0) << x;
    bar.level = 0.5f;
    EXPECT_FLOAT_EQ(ActivityBar::barAlpha(0.5f), 1.0f);
    const auto lit = bar.createComponentSnapshot(bar.getLocalBounds(), false);
    EXPECT_EQ(lit.getPixelAt(30, 4).getARGB(), 0xffff5a6eu);
    EXPECT_FLOAT_EQ(ActivityBar::barAlpha(0.1f), 0.4f);
}

TEST(AboutPanelLayout, ButtonsAtTheirRows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AboutPanel about;
    EXPECT_EQ(about.getWidth(), 428);
    EXPECT_EQ(about.getHeight(), 512);
    // Margins of 42 leave 344. Two gaps of 8 take that to 328 for three buttons, 109 each with one
    // pixel over, which goes to the last: 276 + 110 = 386 = 428 - 42. The log button fills the row
    // above: 388 + 38 + 6 = 432.
    const auto l = AboutPanel::layoutButtons(about.getLocalBounds());
    EXPECT_EQ(l.privacy, R(42, 432, 109, 38));
    EXPECT_EQ(l.contact, R(159, 432, 109, 38));
    EXPECT_EQ(l.close, R(276, 432, 110, 38)); // the rest of the 344, to the right margin
    EXPECT_EQ(l.log, R(42, 388, 344, 38));
    EXPECT_EQ(about.getLogButton().getBounds(), l.log);
    EXPECT_EQ(about.getLogo().getWidth(), 640);

    int closes = 0;
    juce::StringArray opened;
    about.onClose = [&] { ++closes; };
    // Records the address in place of opening a page; toString(false) leaves out query parameters.
    about.openWebPage = [&](const juce::URL& u) { opened.add(u.toString(false)); };
    for (auto* child : about.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            if (b->getButtonText() == "Privacidade" || b->getButtonText() == "Falar no WhatsApp")
                b->triggerClick();
    about.getCloseButton().triggerClick();
    tavreltest::pumpUntil([&] { return closes == 1 && opened.size() == 2; }, 2000);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(opened.contains(AboutPanel::privacyAddress()));
    EXPECT_TRUE(opened.contains(AboutPanel::contactAddress()));
}

TEST(AboutPanelLog, ClipboardTextWithAndWithoutAFileLog)
{
    EXPECT_EQ(AboutPanel::diagnosticLogText(nullptr, {}),
              juce::String::fromUTF8("Log de arquivo indisponível neste modo."));
    tavreltest::TempDir dir;
    const auto file = dir / "TavrelDAW.log";
    juce::FileLogger logger(file, "inicio", 0);
    // FileLogger opens, writes and closes the file for each message, so the line can be read back
    // at once and the file deleted further down while the logger still lives.
    logger.logMessage("linha de teste");
    juce::File revealed;
    const auto text = AboutPanel::diagnosticLogText(&logger, [&](const juce::File& f) { revealed = f; });
    EXPECT_EQ(revealed, file);
    EXPECT_TRUE(text.startsWith(file.getFullPathName() + "\r\n\r\n")) << text;
    EXPECT_TRUE(text.contains("linha de teste"));

    // The file gone: only its path, nothing revealed.
    revealed = juce::File();
    ASSERT_TRUE(file.deleteFile());
    EXPECT_EQ(AboutPanel::diagnosticLogText(&logger, [&](const juce::File& f) { revealed = f; }),
              file.getFullPathName());
    EXPECT_EQ(revealed, juce::File());
}

TEST(OledDisplayChip, DrawsTheChordInAmberOnBlack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OledDisplay oled;
    oled.setBounds(0, 0, 400, 120);
    // Returns the largest red minus blue in the area. Amber 0xffb648 gives 255 - 72 = 183 and the
    // background 13 - 15 = -2, so the limits of 150 and 5 leave room for softened glyph edges. An
    // empty area would return -255.
    auto warmth = [&](const juce::Image& im, juce::Rectangle<int> area) {
        int best = -255;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = im.getPixelAt(x, y);
                best = juce::jmax(best, (int) c.getRed() - (int) c.getBlue());
            }
        return best;
    };
    const auto chip = OledDisplay::chordChipBounds(oled.getLocalBounds(), "Am7").toNearestInt();
    const auto blank = oled.createComponentSnapshot(oled.getLocalBounds(), false);
    EXPECT_EQ(blank.getPixelAt(60, 60).getARGB(), 0xff0d0d0fu);
    EXPECT_LT(warmth(blank, chip), 5);
    oled.chordTextProvider = [] { return juce::String("Am7"); };
    oled.setVisible(true);
    // The provider is polled only while the display shows on a screen.
    ASSERT_TRUE(tavreltest::ensureDisplay());
    oled.addToDesktop(0);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return oled.getChordText() == "Am7"; }, 2000));
    const auto lit = oled.createComponentSnapshot(oled.getLocalBounds(), false);
    EXPECT_GT(warmth(lit, chip), 150); // amber text 0xffffb648
    // "CANAIS" is in the right column, not in the chip.
    EXPECT_GT(chip.getRight(), 0);
    EXPECT_LT((float) chip.getRight(), 18.0f + 0.48f * (399.0f - 36.0f));
    oled.removeFromDesktop();
}
