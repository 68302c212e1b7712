/*
 * Turns a window size and a set of mode flags into one Result of rectangles and shown flags,
 * without touching a component. compute settles the size classes first, cuts the dock, rail,
 * header, bar and page area off the window in turn, and then passes the partly filled Result to
 * helpers for the header, navigation, bar and mixer. The helpers read what earlier steps stored,
 * so their order in compute matters. The navigation row, for example, is what the header step
 * leaves over, and the mixer needs the slot band.
 */
#include "main/MainLayout.h"

namespace mainlayout
{
namespace
{
using R = juce::Rectangle<int>;

// Without the rail, the desktop header is 100 high because it also holds the navigation row, which
// starts 58 down and is 38 high. With the rail the buttons move out and 56 is enough.
int headerHeightFor(const Result& r)
{
    if (r.desktopShell)
        return r.railMode ? 56 : 100;
    if (r.narrow)
        return r.compact ? 82 : 96;
    return r.compact ? 46 : 64;
}

int barHeightFor(const Result& r, const Input& in)
{
    // The same condition as consoleBandShown in compute. The two must change together, or the
    // console band would be laid out in a bar of another mode's height.
    const bool quietConsole = in.consoleShown && !in.learnMode && !in.liveScenePanelVisible;
    if (r.desktopShell)
    {
        if (quietConsole)
            return 52;
        if (in.visualLearnMode)
            return 66;
        return in.liveScenePanelVisible ? 90 : 30;
    }
    if (quietConsole)
        return 28;
    if (r.compact)
        return 60;
    return r.narrow ? 96 : 112;
}

// The floating safety dock outside desktop mode: at the right end of a row,
// its full height, or a box of minHeight centred on the row's right part.
R dockInRow(R& row, int contentWidth, int minHeight)
{
    // The dock never takes more than half the row: in a row 504 wide with content under 1000 it
    // gets 88, and in a row of 120 it gets 60.
    const int width = juce::jmin(contentWidth >= 1000 ? 190 : 88, row.getWidth() / 2);
    R dock = row.removeFromRight(width);
    // The box may outgrow its row: a row 34 high with minHeight 44 gives a dock that reaches 5
    // above and 5 below it.
    if (minHeight > 0 && dock.getHeight() < minHeight)
        dock = dock.withSizeKeepingCentre(width, minHeight);
    row.removeFromRight(8);
    return dock;
}

// The Brevox switch's width outside desktop mode (its text and a margin).
constexpr int brevoxWidth = 76;

// Takes the Brevox switch from the right end of a header row (none in learn mode).
void brevoxAtRightOf(Result& r, const Input& in, R& row, int gap)
{
    if (in.learnMode)
        return;
    // The gap goes first, then up to 76 of what is left. In a row already used up the button comes
    // out empty and is marked as not shown.
    row.removeFromRight(gap);
    r.brevoxButton = row.removeFromRight(juce::jmin(brevoxWidth, row.getWidth()));
    r.brevoxShown = !r.brevoxButton.isEmpty();
}

// Places the parts from both ends: the brand from the left, then save, status and Brevox from the
// right, with the device bar taking what remains. The narrower sizes apply when the content,
// without the rail, is under 1100 wide.
void desktopHeader(Result& r, const Input& in)
{
    const bool tight = r.content.getWidth() < 1100;
    const R inner = r.header.reduced(18, 0);
    const int top = r.header.getY();
    R row(inner.getX(), top + 4, inner.getWidth(), 48);
    r.brand = row.removeFromLeft(tight ? 164 : 184);
    row.removeFromLeft(tight ? 12 : 18);
    const int saveWidth = tight ? 86 : 92;
    // The Brevox switch stands as high as "Salvar", left of the engine status.
    const int brevoxDesktopWidth = tight ? brevoxWidth : 84;
    // Returns the left edge of what it placed, or the edge it was given in learn mode. The device
    // bar is measured from that value, so it widens into the switch's place when there is none.
    const auto placeBrevox = [&](int rightEdge) {
        if (in.learnMode)
            return rightEdge;
        r.brevoxButton = R(rightEdge - (tight ? 8 : 12) - brevoxDesktopWidth, top + 9, brevoxDesktopWidth, 38);
        r.brevoxShown = true;
        return r.brevoxButton.getX();
    };

    if (r.railMode)
    {
        // At 1280 x 800 the content starts at 84 and the row ends at 1262: save starts at 1170,
        // the pill at 1022 and Brevox at 926. From 304, after the brand, 612 would be free for the
        // device bar, which is held to 560.
        r.saveButton = R(row.getRight() - saveWidth, top + 9, saveWidth, 38);
        const int pillWidth = tight ? 124 : 136;
        r.statusPill = R(r.saveButton.getX() - (tight ? 8 : 12) - pillWidth, top + 15, pillWidth, 26);
        const int barRight = placeBrevox(r.statusPill.getX());
        r.deviceInfoBar = row.withWidth(juce::jlimit(0, 560, barRight - (tight ? 8 : 10) - row.getX()));
        return;
    }

    const bool under1000 = r.content.getWidth() < 1000;
    const int dockWidth = under1000 ? 88 : 190;
    const int shift = under1000 ? 98 : 200;
    // The rail normally carries the safety dock, so without it the dock takes the header's right
    // end. In a window 960 wide the dock starts at 854, save at 758 and the status block at 540,
    // each ending before the next.
    r.safetyDock = R(row.getRight() - dockWidth, top + 6, dockWidth, 44);
    r.saveButton = R(row.getRight() - shift - saveWidth, top + 9, saveWidth, 38);
    const int statusWidth = tight ? 208 : 230;
    r.statusBlock = R(r.saveButton.getX() - (tight ? 10 : 12) - statusWidth, top + 4, statusWidth, 48);
    if (!in.learnMode)
        r.statusLabel = R(r.statusBlock.getX() + 38, r.statusBlock.getY() + 23, statusWidth - 38, 48 - 30);
    const int barRight = placeBrevox(r.statusBlock.getX()) - (tight ? 8 : 10) - 10;
    r.deviceInfoBar = R(row.getX(), row.getY(), juce::jmax(0, barRight - row.getX()), 48);
}

// Returns the row the navigation buttons take.
R otherHeader(Result& r, const Input& in)
{
    const int inset = r.compact ? 8 : 12;
    // Both two-line headers leave a row 74 high: 96 - 22, or 82 - 8 in compact windows. Halved
    // less 3, with a gap of 6, this makes two lines of 34.
    R row(r.header.getX() + inset, r.header.getY() + (r.compact ? 4 : 11), r.header.getWidth() - (r.compact ? 16 : 24),
          r.header.getHeight() - (r.compact ? 8 : 22));
    r.brandWidth = r.narrowCompact ? 70 : (r.compact ? 300 : 264);
    r.brand = row.removeFromLeft(r.brandWidth);
    row.removeFromLeft(8);

    const bool oneLine = r.content.getWidth() >= 1160 || in.visualLearnMode;
    if (oneLine)
    {
        r.safetyDock = dockInRow(row, r.content.getWidth(), 0);
        // The navigation gets a share of what the dock left, within limits. In a window of 1200 x
        // 500 the row is 678 wide after brand and dock, so 0.70 gives 474, and the remaining 204
        // hold Brevox and the device bar.
        const double share = in.visualLearnMode ? juce::jlimit(250.0, 390.0, 0.36 * row.getWidth())
                             : r.compact        ? juce::jlimit(420.0, 760.0, 0.70 * row.getWidth())
                                                : juce::jlimit(500.0, 600.0, 0.54 * row.getWidth());
        const int navWidth = juce::jmin((int) share, row.getWidth());
        const R navRow = row.removeFromRight(navWidth);
        if (!r.compact && !in.visualLearnMode)
        {
            row.removeFromRight(12);
            r.statusBlock = row.removeFromRight(juce::jmin(176, row.getWidth()));
            r.statusLabel = R(r.statusBlock.getX() + 4, r.statusBlock.getY() + 10, r.statusBlock.getWidth() - 8,
                              r.statusBlock.getHeight() - 10);
        }
        brevoxAtRightOf(r, in, row, r.statusBlock.isEmpty() ? 12 : 10);
        r.deviceInfoBar = row.withTrimmedRight(10);
        return navRow;
    }

    // The upper line is filled from the right: dock, status, Brevox, then the device bar with up
    // to 420 of the rest. The lower line, still to the right of the brand, is returned for the
    // navigation buttons.
    R upper = row.removeFromTop(row.getHeight() / 2 - 3);
    row.removeFromTop(6);
    r.safetyDock = dockInRow(upper, r.content.getWidth(), r.compact ? 0 : 44);
    r.statusBlock = upper.removeFromRight(juce::jmin(176, upper.getWidth()));
    if (!in.learnMode)
        r.statusLabel = R(r.statusBlock.getX() + 4, r.statusBlock.getY() + 10, r.statusBlock.getWidth() - 8,
                          r.statusBlock.getHeight() - 10);
    brevoxAtRightOf(r, in, upper, 10);
    upper.removeFromRight(10);
    r.deviceInfoBar = upper.removeFromRight(juce::jmin(420, upper.getWidth()));
    return row;
}

void navigationRow(Result& r, const Input& in, R row)
{
    NavButton buttons[navButtonCount];
    int weights[navButtonCount];
    int n = 0;
    auto add = [&](NavButton b, int w) { buttons[n] = b; weights[n] = w; ++n; };
    const bool d = r.desktopShell;
    // In desktop mode the scenes button gets its place even when the console is not shown, and is
    // hidden further down. The other buttons so keep their positions when the console opens or
    // closes.
    if (d || in.consoleShown)
        add(navScenes, 140);
    if (in.visualLearnMode)
    {
        // The mapping page is offered where the player learns: between the two learn buttons.
        add(navClear, 96);
        add(navMappings, 104);
        add(navMidi, 92);
    }
    else
    {
        add(navLive, d ? 80 : 54);
        add(navStage, d ? 88 : 62);
        add(navMidi, d ? 136 : 96);
        if (!d)
            add(navSave, 70);
        add(navPad, d ? 70 : 54);
        add(navPlugins, d ? 92 : 72);
        add(navStudio, d ? 108 : 106);
        add(navLibraries, d ? 116 : 92);
        add(navAudio, 100);
    }
    layoutRow(row, buttons, weights, n, d ? 5 : 0, r.nav);
    for (int i = 0; i < n; ++i)
        r.navShown[(size_t) buttons[i]] = true;
    r.navShown[navScenes] = r.navShown[navScenes] && in.consoleShown;
    // These are hidden after the layout, not left out of it, so the remaining buttons stay where
    // they were and gaps appear between them.
    if (in.learnMode)
        for (auto b : { navAudio, navLibraries, navSave, navLive, navPlugins, navStage })
            r.navShown[(size_t) b] = false;
}

// Stacks the first two groups from the top and sets the third at the bottom, leaving the space
// between for the safety dock. In visual learn mode just the middle group has buttons, and it
// starts at the top without a separator.
void navigationRail(Result& r, const Input& in)
{
    const std::vector<std::vector<NavButton>> groups =
        in.visualLearnMode ? std::vector<std::vector<NavButton>> { {}, { navClear, navMappings, navMidi }, {} }
                           : std::vector<std::vector<NavButton>> { { navLive, navScenes, navStage, navPad },
                                                                   { navMidi, navStudio, navPlugins },
                                                                   { navLibraries, navAudio } };
    const R inner = r.rail.reduced(0, 10);
    const int h = inner.getHeight();
    int n = 0, g = 0;
    for (auto& group : groups)
    {
        n += (int) group.size();
        g += group.empty() ? 0 : 1;
    }
    // The height left after spacing, titles and the dock is shared out. With nine buttons in three
    // groups the fixed part is 66 + 141 = 207: an inner height of 544 gives 337 / 9 = 37, and 704
    // gives 55, held to 46. The test on n avoids a division by zero.
    const int buttonHeight = n > 0 ? juce::jlimit(34, 46, (h - (n + 8 * g) * 2 - 141) / n) : 34;

    auto placeGroup = [&](int index, int y) {
        const auto& group = groups[(size_t) index];
        R strip(inner.getX(), y, inner.getWidth(), 16);
        r.sectionTitles[(size_t) index] = R(strip.getX() + 11, strip.getY(), strip.getWidth() - 11, 12);
        y += 16;
        for (auto b : group)
        {
            r.nav[(size_t) b] = R(inner.getX(), y, inner.getWidth(), buttonHeight);
            r.navShown[(size_t) b] = true;
            y += buttonHeight + 2;
        }
        return y;
    };
    int y = inner.getY();
    if (!groups[0].empty())
    {
        y = placeGroup(0, y);
        r.railSeparator = R(inner.getX() + 6, y + 8, inner.getWidth() - 12, 1);
        y += 17;
    }
    if (!groups[1].empty())
        placeGroup(1, y);
    if (!groups[2].empty())
    {
        // The height must match what placeGroup uses: 16 for the title and 2 after each button.
        // With two buttons of 46 that is 112, measured up from the inner bottom.
        const int groupHeight = 16 + (int) groups[2].size() * (buttonHeight + 2);
        placeGroup(2, inner.getBottom() - groupHeight);
    }

    // Counts nine buttons in either mode, so the dock's gap does not depend on how many buttons
    // are shown. At an inner height of 704, t is 46 and the gap is 56, held to 20; with the third
    // group's title at 602 the dock starts at 602 - 20 - 94 = 488.
    const int t = juce::jlimit(34, 46, (h - 207) / 9);
    const int gap = juce::jlimit(4, 20, (h - 9 * t - 177) / 2);
    // The dock stands the gap above the "SISTEMA" title, never over it.
    const int foot = groups[2].empty() ? r.rail.getBottom() - 2 * t - 10 : r.sectionTitles[2].getY();
    r.safetyDock = R(r.rail.getX() + 4, foot - gap - 94, r.rail.getWidth() - 8, 94);
}

void barContents(Result& r, const Input& in)
{
    const R bar = r.bar;
    if (r.desktopShell)
        r.consoleTitle = R(bar.getX() + 18, bar.getY() + 4, juce::jmin(110, bar.getWidth() - 36), bar.getHeight() - 8);
    // The third argument is the total height taken off, twice the top offset in the calls here,
    // which keeps the box centred in the bar. Compact windows ignore all three and use nearly the
    // whole bar.
    auto centred = [&](int maxWidth, int top, int shorter) {
        if (r.compact)
            return bar.reduced(6, 2);
        const int w = juce::jmin(maxWidth, bar.getWidth());
        return R(bar.getCentreX() - w / 2, bar.getY() + top, w, bar.getHeight() - shorter);
    };
    r.oledDisplay = centred(860, 8, 16);
    r.midiLearnPanel = r.desktopShell ? bar.reduced(10, 5) : centred(960, 11, 22);
    r.liveScenePanel = centred(960, 11, 22);
    // The action buttons are cut from the live panel's own right end. A panel of 960 gives 160,
    // held to 150, and keeps 804 after the gap of 6; a panel of 588 gives 98.
    r.liveSceneActions = r.liveScenePanel.removeFromRight(juce::jlimit(0, 150, r.liveScenePanel.getWidth() / 6));
    r.liveScenePanel.removeFromRight(juce::jmin(6, r.liveScenePanel.getWidth()));

    if (r.consoleBandShown)
    {
        // As wide and as high as a page's own "Fechar" in its title row.
        // At the right end in desktop mode; outside it after the band's
        // "MIXER", away from the safety dock at the header's right end just
        // above (a close button beside it would push it from its place).
        const int closeWidth = juce::jmin(90, bar.getWidth() / 4);
        const int closeHeight = juce::jmin(r.desktopShell ? 30 : 22, bar.getHeight());
        const int closeX = r.desktopShell ? bar.getRight() - 18 - closeWidth : bar.getX() + 80;
        r.consoleCloseButton = R(closeX, bar.getCentreY() - closeHeight / 2, closeWidth, closeHeight);
    }
    // What follows belongs to the desktop console band. Elsewhere these rectangles and shown flags
    // are left as they were.
    if (!r.consoleBandShown || !r.desktopShell)
        return;
    const int masterWidth = juce::jlimit(232, 292, (int) (0.239 * bar.getWidth()));
    r.masterBandArea = R(bar.getRight() - masterWidth, bar.getY(), masterWidth, bar.getHeight());
    const int left = bar.getX() + (r.railMode ? 88 : 136);
    const int bh = juce::jmin(36, bar.getHeight());
    const int by = bar.getCentreY() - bh / 2;
    r.undoButton = R(left, by, 112, bh);
    r.redoButton = R(r.undoButton.getRight() + 6, by, 106, bh);
    r.undoShown = !in.learnMode && !in.padEditorShown;
    r.notesButton = R(r.masterBandArea.getX() - 118, by, 104, bh);
    r.notesShown = r.undoShown && !in.scenesPageShown && !in.quickLearn;
    // The strip fills what undo and redo on the left and notes and master on the right leave free,
    // so it comes after them. With a bar of 1196 starting at 84, redo ends at 396 and notes starts
    // at 877, which leaves 481. A strip of 120 or less, or a height of 12 or less, is not shown.
    r.sceneStrip = R(r.redoButton.getRight(), bar.getY() + 4, r.notesButton.getX() - r.redoButton.getRight(),
                     bar.getHeight() - 8);
    r.sceneStripShown = !in.learnMode && !in.padEditorShown && !in.scenesPageShown && !in.quickLearn
                        && r.sceneStrip.getWidth() > 120 && r.sceneStrip.getHeight() > 12;
}

void mixer(Result& r, const Input& in)
{
    // Called only without the console, as compute cuts slotBand from the page just in that case.
    const R band = r.slotBand;
    const int masterWidth = juce::jmin(r.compact ? 168 : (in.singleEngine ? 190 : 150), band.getWidth() - 24);
    r.masterArea = R(band.getRight() - masterWidth, band.getY() + 10, masterWidth, band.getHeight() - 20);
    R master = r.masterArea;
    if (!r.compact)
    {
        r.masterLabel = master.removeFromTop(20);
        master.removeFromTop(6);
    }
    // The meter takes at most half the master's width: of 150 it gets 64, and after the gap of 8
    // the slider has 78.
    r.masterMeter = master.removeFromLeft(juce::jmin(master.getWidth() / 2, r.compact ? 46 : 64));
    master.removeFromLeft(8);
    r.masterSlider = master;

    const R cards(band.getX(), band.getY() + 10, band.getWidth() - masterWidth - 10, band.getHeight() - 20);
    if (in.singleEngine)
    {
        r.slotCards[0] = cards.withSizeKeepingCentre(juce::jmin(470, cards.getWidth()), cards.getHeight());
        r.slotCardShown[0] = true;
    }
    else
    {
        // Four columns share the width after a left margin of 18, and each card is 12 narrower
        // than its column to form the gap. With 1036 for the cards, a column is 254 and a card
        // 242.
        const int columnWidth = (cards.getWidth() - 18) / 4;
        for (int s = 0; s < 4; ++s)
        {
            r.slotCards[(size_t) s] = R(cards.getX() + 18 + s * columnWidth, cards.getY(), columnWidth - 12, cards.getHeight());
            r.slotCardShown[(size_t) s] = true;
        }
    }
    // In every card: the name, the chooser under it and the open button
    // (taller and closer in compact windows).
    for (size_t s = 0; s < 4; ++s)
    {
        if (!r.slotCardShown[s])
            continue;
        const auto card = r.slotCards[s];
        const int cy = card.getCentreY();
        const int h = r.compact ? 34 : 28;
        r.slotLabels[s] = R(card.getX() + 10, cy - 23 - (r.compact ? 8 : 0), card.getWidth() - 20, 18);
        r.slotChoosers[s] = R(card.getX() + 14, cy - 23 + (r.compact ? 8 : 26), card.getWidth() - 28, h);
        r.slotOpenButtons[s] = R(card.getX() + 14, cy - 23 + (r.compact ? 42 + 8 : 64), card.getWidth() - 28, h);
    }
}
} // namespace

// Shares a row by weight, writing into out by button id and leaving the entries of other buttons
// untouched. The weights must not add up to 0, since the total is a divisor; a count of 0 or less
// returns before that.
void layoutRow(juce::Rectangle<int> row, const NavButton* buttons, const int* weights, int count, int gap,
               std::array<juce::Rectangle<int>, navButtonCount>& out)
{
    if (count <= 0)
        return;
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += weights[i];
    const int available = row.getWidth() - gap * (count - 1);
    for (int i = 0; i < count; ++i)
    {
        // Multiplying before dividing keeps the share from truncating to 0. In a row of 924 with
        // nine buttons, gap 5 and weights totalling 930, 884 is shared and a weight of 140 gets
        // 133. The last button takes the rest, so rounding leaves no space at the right end.
        const int w = i == count - 1 ? row.getWidth() : juce::jmax(1, available * weights[i] / total);
        out[(size_t) buttons[i]] = row.removeFromLeft(w);
        row.removeFromLeft(gap);
    }
}

ConsolePage consolePageFor(juce::Rectangle<int> viewport, bool desktopShell, bool compact) noexcept
{
    ConsolePage page;
    // Below the minimum height the page keeps its size and scrolls. A desktop viewport of 900 x
    // 396 gives a page 480 high with a scroll bar, and its width drops by the bar's thickness. The
    // compact minimum of 0 means no scroll bar there.
    const int minimumHeight = desktopShell ? 480 : (compact ? 0 : 400);
    const int visibleHeight = juce::jmax(0, viewport.getHeight());
    page.height = juce::jmax(visibleHeight, minimumHeight);
    page.verticalScrollBar = page.height > visibleHeight;
    // The scroll bar takes its width from the viewport's: the console gets what
    // stays visible beside it, so no strip or master control is cut off.
    page.width = juce::jmax(0, viewport.getWidth() - (page.verticalScrollBar ? pageScrollBarThickness : 0));
    return page;
}

Result compute(const Input& in)
{
    Result r;
    r.content = R(0, 0, in.width, in.height);
    // The rail needs 984 because it takes 84: the content beside it is then still at least 900
    // wide.
    r.desktopShell = in.width >= 900 && in.height >= 580;
    r.railMode = r.desktopShell && in.width >= 984;
    // The compact limit lies above the desktop one, so a window 580 to 599 high can be both. That
    // is why the helpers test desktopShell before compact where the two differ.
    r.compact = in.height < 600;
    r.narrow = r.desktopShell || in.width < 1160;
    // The dock band spans the full width; the rail takes the content's full height above it.
    if (r.desktopShell)
        r.bottomDock = r.content.removeFromBottom(76);
    if (r.railMode)
        r.rail = r.content.removeFromLeft(84);
    r.narrowCompact = r.compact && r.content.getWidth() <= 760;
    r.consoleBandShown = in.consoleShown && !in.learnMode && !in.liveScenePanelVisible;

    R rest = r.content;
    // The height helpers read the flags set above, and the later cuts come off rest, not content.
    // content stays the full area beside the rail and above the dock, which the pad panel needs at
    // the end.
    r.headerHeight = headerHeightFor(r);
    r.header = rest.removeFromTop(r.headerHeight);
    r.barHeight = barHeightFor(r, in);
    r.bar = rest.removeFromTop(r.barHeight);
    if (!in.consoleShown)
        r.slotBand = rest.removeFromTop(r.compact ? 118 : (in.singleEngine ? 236 : 168));
    r.pageArea = rest;

    R navRow;
    if (r.desktopShell)
    {
        desktopHeader(r, in);
        navRow = R(r.header.getX() + 18, r.header.getY() + 58, r.header.getWidth() - 36, 38);
    }
    else
        navRow = otherHeader(r, in);

    if (r.railMode)
        navigationRail(r, in);
    else
        navigationRow(r, in, navRow);
    // Neither navigation helper places the save button in desktop mode, so its flag and rectangle
    // are filled in here from the header's own button. This must follow navigationRow, which would
    // otherwise hide it or leave it without a place.
    r.navShown[navSave] = r.navShown[navSave] || (r.desktopShell && !in.learnMode);
    if (r.desktopShell)
        r.nav[navSave] = r.saveButton;

    barContents(r, in);
    if (!in.consoleShown)
        mixer(r, in);

    // pageArea keeps the whole area, title row included, while viewport loses the row's 30 when a
    // page is shown without the console.
    r.viewport = r.pageArea;
    if (in.pageShown && !in.consoleShown)
    {
        r.pageTitleRow = r.viewport.removeFromTop(30);
        R title = r.pageTitleRow;
        r.pageCloseButton = title.removeFromRight(juce::jmin(90, title.getWidth())).reduced(0, 3);
        r.pageDetachButton = title.removeFromRight(juce::jmin(74, title.getWidth())).reduced(0, 3);
        r.pageTitleLabel = title.withTrimmedLeft(14).reduced(0, 3);
    }
    if (in.consoleShown)
        r.consolePage = consolePageFor(r.viewport, r.desktopShell, r.compact);

    const int areaX = r.content.getX() + (r.compact ? 8 : 16);
    const int areaY = r.header.getBottom() + (r.compact ? 4 : 12);
    // The pad panel's area starts under the header, not under the bar, so it covers the bar as
    // well. Its margins are at the left and the top; it runs to the content's right and bottom
    // edges.
    r.padPanelArea = R(areaX, areaY, r.content.getRight() - areaX, r.content.getBottom() - areaY);
    const int padW = r.compact ? r.content.getWidth() - 16 : juce::jmin(r.content.getWidth() - 32, 640);
    const int padH = r.compact ? r.content.getHeight() - r.headerHeight - 12
                               : juce::jmin(r.content.getHeight() - r.headerHeight - 28, 470);
    // Only the size counts here, the origin being 0. A content of 1196 x 724 with a header of 56
    // gives 640 x 470, both at their limits, and a tiny window gives 0 instead of a negative size.
    r.padPanelSize = R(0, 0, juce::jmax(0, padW), juce::jmax(0, padH));
    return r;
}
} // namespace mainlayout
