/*
 * Computes the live page's geometry from a rectangle and a mode, without touching any component.
 * It first picks card count and columns, then splits off the drawbar panel, and finally deals the
 * cards into a grid in the sequence given by order(). Results are stored by card kind, not by grid
 * position, so callers look a card up by its kind.
 */
#include "organ/ui/LivePageLayout.h"

#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// The lowest card row whose slider still shows its whole value box: the
// compact heading (26 px with the margins) over the worship blend's slider
// (22 px box) and its layer strip.
constexpr int kMinCardRowHeight = 66;
} // namespace

// The sequence is also a priority: when fewer than seven cards fit, those at the end are hidden.
// Mode 0 with five cards drops percussion and chorus/vibrato.
std::array<int, numLiveCards> LivePageLayout::order(int mode)
{
    if (mode <= 1)
        return {
            rotaryCard, worshipBlendCard, driveCard, reverbCard, expressionCard, percussionCard, chorusVibratoCard
        };
    return { percussionCard, rotaryCard, worshipBlendCard, expressionCard, chorusVibratoCard, driveCard, reverbCard };
}

LivePageLayout LivePageLayout::compute(juce::Rectangle<int> bounds, int mode)
{
    LivePageLayout l;
    l.bounds = bounds;
    const int pw = bounds.getWidth(), ph = bounds.getHeight();
    // One value serves as outer margin and as the gap between panels and cards.
    const int b = mode <= 1 ? 6 : mode == 2 ? 10 : mode == 3 ? 12 : 16;
    auto inner = bounds.reduced(b);
    const int o = inner.getWidth(), lh = inner.getHeight();
    // Nothing fits inside the margins, so just the bounds are filled in and the other members keep
    // their initial values.
    if (o < 1 || lh <= 0)
        return l;

    switch (mode)
    {
        case 0:
            // Height decides first: from 590 all seven cards show. Below that, a width over 340 or
            // a height of at least 540 gives six, otherwise five.
            l.cardCount = ph >= 590 ? 7 : (pw > 340 || ph >= 540 ? 6 : 5);
            l.columns = 2;
            l.twoRowDrawbars = true;
            break;
        case 1:
            l.cardCount = 5;
            l.columns = 2;
            l.twoRowDrawbars = o < 700;
            break;
        case 2:
            l.cardCount = 7;
            l.columns = pw > 759 ? 3 : 2;
            l.twoRowDrawbars = pw < 480;
            break;
        default:
            l.cardCount = 7;
            l.columns = 4;
            l.twoRowDrawbars = false;
            break;
    }

    juce::Rectangle<int> cardArea;
    if (mode == 1)
    {
        // Aims for 58 percent of the width, at most 430 and at least 300, but not more than there
        // is: 600 gives 348, 800 gives 430, 400 gives 300 and 250 gives 250.
        const int w = juce::jmin(o, juce::jmax(juce::jmin(o, 300), juce::jmin((int) std::lround(0.58 * o), 430)));
        l.drawbarPanel = inner.removeFromLeft(w);
        inner.removeFromLeft(juce::jmin(inner.getWidth(), b));
        cardArea = inner;
    }
    else
    {
        // The height the drawbars may take once a share for the cards is set aside. In mode 0 with
        // lh at 350 this is 164, which overrides the 180 wanted below.
        const int a = mode == 0 ? lh - 168 - 3 * b : lh - b - 56;
        int u = 0;
        if (mode == 0)
            u = juce::jlimit(180, 410, (int) std::lround(lh * (lh > 559 ? 0.54 : 0.46)));
        else if (mode == 2)
            u = pw < ph ? juce::jlimit(280, 475, (int) std::lround(0.42 * lh))
                        : juce::jlimit(190, 330, (int) std::lround(0.48 * lh));
        else if (mode == 3)
            u = juce::jlimit(240, 360, (int) std::lround(0.46 * lh));
        else
            u = juce::jlimit(330, 480, (int) std::lround(0.48 * lh));
        int drawbars = juce::jmin(lh, juce::jmin(u, juce::jmax(a, 80)));
        if (mode >= 2)
        {
            // A short page gives the drawbars less before a card's row gets too
            // low for its value box: a cut box reads as another number.
            const int rows = (l.cardCount + l.columns - 1) / l.columns;
            // Counts the gaps between rows plus the one under the drawbars. In mode 2 at 800 by
            // 400, three rows need 228 of 380, so the drawbars drop from 190 to 152 and each row
            // comes out at exactly 66.
            const int cardsNeed = rows * kMinCardRowHeight + rows * b;
            drawbars = juce::jmin(drawbars, juce::jmax(80, lh - cardsNeed));
        }
        l.drawbarPanel = inner.removeFromTop(drawbars);
        inner.removeFromTop(juce::jmin(inner.getHeight(), b));
        cardArea = inner;
    }

    const auto kinds = order(mode);
    // Rounds up, so seven cards in four columns take two rows.
    const int rows = (l.cardCount + l.columns - 1) / l.columns;
    const int rowH = juce::jmax(1, (cardArea.getHeight() - (rows - 1) * b) / rows);
    const int colW = juce::jmax(1, (cardArea.getWidth() - (l.columns - 1) * b) / l.columns);
    for (int i = 0; i < numLiveCards; ++i)
    {
        const int kind = kinds[(size_t) i];
        // Set for each kind, shown or not; a hidden card gets no rectangle.
        l.visible[(size_t) kind] = i < l.cardCount;
        if (i >= l.cardCount)
            continue;
        const int col = i % l.columns, row = i / l.columns;
        juce::Rectangle<int> r(cardArea.getX() + col * (colW + b), cardArea.getY() + row * (rowH + b), colW, rowH);
        // Seven cards in four columns leave the last one in the third column of row two, and it
        // widens to cover the fourth as well.
        if (i == l.cardCount - 1 && l.cardCount % l.columns != 0)
            r.setRight(cardArea.getRight()); // a short last row: the last card stretches
        l.cards[(size_t) kind] = r;
    }
    return l;
}
} // namespace tavreldaw::organ
