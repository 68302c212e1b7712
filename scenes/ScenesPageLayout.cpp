/*
 * Computes the page's rectangles from its bounds and scale by cutting strips off a shrinking area,
 * so the order of the cuts is the layout. takeTop and takeBottom cut no more than is left, so in a
 * small window the parts cut last run out of height first. It keeps no state: equal inputs give
 * equal rectangles.
 */
#include "scenes/ScenesPageLayout.h"

#include "scenes/SceneViewScale.h"

using sceneview::atLeast;
using sceneview::takeTop;
using R = juce::Rectangle<int>;

namespace
{
R takeBottom(R& area, int h)
{
    return area.removeFromBottom(juce::jlimit(0, area.getHeight(), h));
}
} // namespace

ScenesPageLayout computeScenesPageLayout(R bounds, float u, bool selectedUsed)
{
    ScenesPageLayout l;
    l.inner = bounds.reduced(atLeast(10, 28, u), atLeast(8, 20, u));
    R rest = l.inner;

    // Header: title on the left, banner slot, then the two step buttons at the right.
    l.header = takeTop(rest, atLeast(40, 62, u));
    R band = l.header;
    R right = band.removeFromRight(juce::jmin(band.getWidth(), atLeast(200, 280, u)));
    const int buttonW = atLeast(92, 132, u);
    const int buttonH = juce::jmin(band.getHeight(), atLeast(32, 44, u));
    const int stepGap = atLeast(4, 8, u);
    R buttons = right;
    // The next button is cut first, so in a narrow header it keeps its width and the previous
    // button gets what remains.
    const int nextW = juce::jmin(buttonW, buttons.getWidth());
    l.nextButton = buttons.removeFromRight(nextW).withSizeKeepingCentre(nextW, buttonH);
    buttons.removeFromRight(juce::jmin(stepGap, buttons.getWidth()));
    const int prevW = juce::jmin(buttonW, buttons.getWidth());
    l.previousButton = buttons.removeFromRight(prevW).withSizeKeepingCentre(prevW, buttonH);
    const int bannerW = juce::jmin(band.getWidth(), atLeast(150, 260, u));
    const int bannerH = juce::jmin(band.getHeight(), atLeast(28, 38, u));
    l.bannerSlot = band.removeFromRight(bannerW).withSizeKeepingCentre(bannerW, bannerH);
    l.titleArea = band;

    // Body: list on the left, detail card on the right.
    takeTop(rest, atLeast(6, 14, u));
    l.body = rest;
    int cardW = juce::jmax(260, sceneview::px(320, u));
    const int forty = (int) (0.4 * l.body.getWidth());
    // The card grows to 40% of the body once that reaches its base width, up to a cap. At u = 1, a
    // body of 700 keeps 320, 1000 gives 400 and 1400 stops at 470.
    if (forty >= cardW)
        cardW = juce::jmin(atLeast(340, 470, u), forty);
    cardW = juce::jmin(l.body.getWidth(), cardW);
    l.card = l.body.withTrimmedLeft(l.body.getWidth() - cardW);
    l.list = l.body.withRight(juce::jmax(l.body.getX(), l.card.getX() - atLeast(8, 20, u)));

    const int rowGap = atLeast(3, 7, u);
    // Ten rows share the height left by nine gaps: at u = 1 a body of 763 gives (763 - 63) / 10 =
    // 70 each.
    const int rowH = juce::jmax(atLeast(28, 50, u), (l.body.getHeight() - 9 * rowGap) / 10);
    for (int i = 0; i < kSceneSlots; ++i)
        l.rows[(size_t) i] = R(l.list.getX(), l.list.getY() + i * (rowH + rowGap), l.list.getWidth(), rowH);

    // Card interior from the top: title, three field rows, the sound summary.
    l.cardInner = l.card.reduced(atLeast(10, 22, u));
    R top = l.cardInner;
    l.titleRow = takeTop(top, atLeast(24, 34, u));
    takeTop(top, atLeast(6, 14, u));
    l.labelHeight = atLeast(12, 16, u);
    const int editorH = atLeast(32, 40, u);
    const int fieldGap = atLeast(6, 12, u);
    const int fieldsTop = top.getY();
    // Each call moves top down, so the calls must follow the screen order. The last row takes no
    // gap, which lets fieldsArea end at its editor.
    auto fieldRow = [&](bool last) {
        takeTop(top, l.labelHeight);
        R row = takeTop(top, editorH);
        if (!last)
            takeTop(top, fieldGap);
        return row;
    };
    l.song = fieldRow(false);
    R row2 = fieldRow(false);
    // At u = 1, a row 400 wide gives the key 160, the gap 12 and the section 228.
    l.key = row2.removeFromRight(row2.getWidth() * 2 / 5);
    row2.removeFromRight(juce::jmin(fieldGap, row2.getWidth()));
    l.section = row2;
    R row3 = fieldRow(true);
    const int half = (row3.getWidth() - fieldGap) / 2;
    l.bpm = row3.removeFromLeft(juce::jmax(0, half));
    row3.removeFromLeft(juce::jmin(fieldGap, row3.getWidth()));
    l.meter = row3;
    l.fieldsArea = R(l.cardInner.getX(), fieldsTop, l.cardInner.getWidth(), top.getY() - fieldsTop);
    takeTop(top, atLeast(8, 18, u));
    l.summaryLabel = takeTop(top, l.labelHeight);
    takeTop(top, atLeast(3, 6, u));

    // Card bottom, from the bottom up: notice, save row, load button.
    l.notice = takeBottom(top, atLeast(16, 22, u));
    R saveRow = takeBottom(top, atLeast(34, 44, u));
    takeBottom(top, atLeast(6, 12, u));
    l.loadButton = takeBottom(top, atLeast(36, 48, u));
    takeBottom(top, atLeast(6, 14, u));
    l.soundList = top;
    // Without a used scene clearButton keeps its default rectangle and the save button fills the
    // whole row.
    if (selectedUsed)
    {
        l.clearButton = saveRow.removeFromRight(juce::jmin(saveRow.getWidth(), atLeast(70, 96, u)));
        saveRow.removeFromRight(juce::jmin(atLeast(6, 12, u), saveRow.getWidth()));
    }
    l.saveButton = saveRow;
    return l;
}
