// Where every child of the overlay goes, and the rectangles the painting
// fills. Narrow is a width under 800 px, low a height under 420, medium a
// height from 420 to 559; every pass starts from nothing shown.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "nord/ui/canvas/PanelGeometry.h"
#include "nord/ui/canvas/ReadableLegends.h"
#include "nord/ui/canvas/StaticPanelArt.h"
#include "nord/ui/overlay/OverlayRows.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
// Fractions are rounded to the nearest pixel, not cut: pct(742, 0.44) is 326.48 and gives 326,
// pct(972, 0.23) is 223.56 and gives 224.
int pct(int value, double fraction)
{
    return juce::roundToInt(value * fraction);
}

// Places `c` at the right end of `rest`, `width` wide (at most what is
// left), and shows it.
void takeRight(juce::Rectangle<int>& rest, juce::Component& c, int width)
{
    // Once `rest` is used up the component still becomes visible, with a width of zero. Code that
    // asks whether a control was really placed must therefore look at its width as well as
    // isVisible().
    c.setBounds(rest.removeFromRight(juce::jmin(width, rest.getWidth())));
    c.setVisible(true);
}

// The mirror of takeRight: `rest` shrinks from its left edge, so successive calls line controls up
// from left to right.
void takeLeft(juce::Rectangle<int>& rest, juce::Component& c, int width)
{
    c.setBounds(rest.removeFromLeft(juce::jmin(width, rest.getWidth())));
    c.setVisible(true);
}

// Unlike the take helpers this cuts nothing to fit; the caller must hand in a rectangle that
// already lies where it should.
void place(juce::Component& c, juce::Rectangle<int> r)
{
    c.setBounds(r);
    c.setVisible(true);
}

// Collects pointers to the first `count` buttons, cut to the array's size, for layoutEvenRow. The
// vector owns nothing. Buttons left out are not touched, so they stay as hidden as hideAllControls
// left them.
template <size_t N>
std::vector<juce::Component*> comps(std::array<juce::TextButton, N>& row, size_t count = N)
{
    std::vector<juce::Component*> v;
    for (size_t i = 0; i < count && i < N; ++i)
        v.push_back(&row[i]);
    return v;
}

// layoutKnobRow takes a plain pointer array and a count, so arrays of different sizes are
// flattened here. `small` is passed straight on.
template <size_t N>
void knobRow(juce::Rectangle<int> r, std::array<juce::Slider, N>& sliders, bool small)
{
    std::array<juce::Slider*, N> p {};
    for (size_t i = 0; i < N; ++i)
        p[i] = &sliders[i];
    layoutKnobRow(r, p.data(), (int) N, small);
}

// A vertically centred band of `height` in `r`.
juce::Rectangle<int> centredBand(juce::Rectangle<int> r, int height)
{
    // A band higher than `r` is cut to its height: 30 in a 40 px rectangle starts 5 px down, 30 in
    // a 20 px one fills it.
    return r.withSizeKeepingCentre(r.getWidth(), juce::jmin(height, r.getHeight())).withX(r.getX());
}
// What the first pass must leave left of "◀" for the badge and a short
// title: as much as the priority pass keeps for them (its 130 px less the two
// arrows and their gaps, plus the badge). Less, and the arrows and the
// catalogue would be laid over the badge and the title.
int badgeAndTitleRoom(bool narrow)
{
    // Comes to 112 px on a narrow overlay and 126 on a wide one.
    return (narrow ? 46 : 60) + 66;
}
} // namespace

// The layout functions only show what they place and never hide what belongs to another section.
// This call is what takes the previous section's or mode's controls off the screen, so it has to
// come before any placing.
void Overlay::hideAllControls()
{
    for (auto* b : topBarButtons())
        b->setVisible(false);
    pedalBar.setVisible(false);
    reverbPedal.setVisible(false);
    padPedal.setVisible(false);
    for (auto* c : studioControls())
        c->setVisible(false);
}

// Runs top to bottom with each step feeding the next: the top bar fixes where the canvas frame
// starts, the frame fixes what the Studio area gets, and that height decides the section row and
// which card layout is used. Full Nord mode leaves early with its own strip.
void Overlay::resized()
{
    // 1. Entry.
    if (fullNord && homeParent != nullptr)
        if (auto* shell = getParentComponent(); shell != nullptr && getBounds() != shell->getLocalBounds())
        {
            // A change of size makes JUCE call resized() again from inside setBounds. That nested
            // call finds the bounds equal to the parent's and does the layout, so this outer one
            // must stop here.
            setBounds(shell->getLocalBounds());
            return;
        }
    const auto bounds = getLocalBounds();
    // An empty overlay leaves before anything is hidden or cleared, so the last layout stays as it
    // was.
    if (bounds.isEmpty())
        return;
    if (memoryPanel != nullptr)
    {
        // The panel covers the whole overlay, whatever the mode below. It is raised on each pass
        // without asking for keyboard focus (the false).
        memoryPanel->setBounds(bounds);
        memoryPanel->toFront(false);
    }
    hideAllControls();
    // Keeps the answer this pass is laid out with, since the binding or the session behind
    // filterCardActs() can change without a resize.
    filterCardLaidOutActing = filterCardActs();
    // Only layoutCompactStudio sets this again, and layoutOrganCards reads it to choose small
    // captions. Left over from an earlier pass it would shrink the drive knob's captions in the
    // full cards.
    compactStudio = false;
    // An empty rectangle stands for "not there": a card, label or artwork that no branch below
    // fills in stays empty, and logPanelPlacement skips empty cards when it looks for the lowest
    // one.
    topBarRect = canvasFrameRect = artworkRect = pedalsLabelRect = {};
    cardRects = {};
    rowLabelRects = {};
    layerVolumeLabelRects = {};
    if (fullNord)
    {
        // The strip covers the top bar, canvas and pedals, so neither the section row nor the
        // Studio cards are laid out in this mode.
        layoutFullNordStrip(); // places the pedals too
        logPanelPlacement();
        return;
    }

    const int width = getWidth(), height = getHeight();
    // Low and medium exclude each other, and from 560 px up both are false. Tests such as low ? a
    // : (medium ? b : c) rely on that.
    const bool narrow = width < 800, low = height < 420, medium = !low && height < 560;
    const bool memory = hasProgramMemory();
    const int gap = narrow ? 4 : 6;

    // 2. Top bar, first pass (right to left).
    auto area = bounds;
    // With the vertical inset taken off below, the buttons get 20 px in a low window (28 less 2 x
    // 4), 26 in a medium one (38 less 2 x 6) and 32 otherwise.
    topBarRect = area.removeFromTop(low ? 28 : (medium ? 38 : 44));
    const auto row = topBarRect.reduced(narrow ? 6 : 12, low ? 4 : 6);
    auto rest = row;
    // Stays false when the branch that measures it is not reached, which by itself makes the first
    // pass incomplete.
    bool roomForBadge = false;
    // Takes the width for the current window class from the right end, then a gap of `after`. Call
    // order is therefore screen order from right to left.
    auto button = [&](juce::Component& c, int wide, int narrowWidth, int after) {
        takeRight(rest, c, narrow ? narrowWidth : wide);
        rest.removeFromRight(after);
    };
    // At most 112 px wide and inset by 1 px above and below. It is taken out of `rest`, so
    // anything measured later sees what the bar left.
    auto pedalBarAtRightEnd = [&] {
        const int w = juce::jmin(112, rest.getWidth());
        place(pedalBar, { rest.getRight() - w, rest.getY() + 1, w, rest.getHeight() - 2 });
        rest.removeFromRight(w);
    };
    button(mesaButton, 90, 68, gap);
    button(importButton, 102, 76, gap);
    button(listenButton, 88, 68, gap);
    if (low)
    {
        // The limits come to 200 px wide and 184 narrow, gap included. What is placed here on a
        // low window is laid out again by the priority pass, which a low height always calls for.
        if (rest.getWidth() >= (narrow ? 180 : 194) + gap)
            pedalBarAtRightEnd();
    }
    else if (rest.getWidth() > 259)
    {
        // A second gap on top of the one after listenButton sets the two groups of buttons apart.
        rest.removeFromRight(gap);
        // releaseButton is the first to be dropped here. A narrow overlay never gets it in this
        // pass, so firstPassComplete is false there.
        if (!narrow && rest.getWidth() > 419)
            button(releaseButton, 84, 84, gap);
        button(fullNordButton, 96, 78, gap);
        button(consoleButton, 92, 74, gap);
        button(sceneButton, 82, 68, gap);
        button(nextButton, 28, 28, 4);
        // The catalogue button takes what is left less 34 px, from 72 to 144. With 150 left it
        // gets 116, and after its 4 px gap 30 remain for the 28 px arrow. With 90 left it is held
        // at 72 and the arrow shrinks to 14, which the width test below catches.
        if (!memory || rest.getWidth() < 250)
            button(catalogueButton, juce::jlimit(72, 144, rest.getWidth() - 34),
                   juce::jlimit(72, 144, rest.getWidth() - 34), 4);
        else
        {
            // At exactly 250 px on a wide overlay this takes 136 with its gap, programsButton is
            // cut to the last 114 and prevButton ends up with no width. The pass then counts as
            // incomplete and the priority pass starts over.
            button(catalogueButton, 132, 104, 4);
            programsButton.setButtonText(programsButtonText());
            programsButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff5a1420));
            button(programsButton, 144, 112, 4);
        }
        button(prevButton, 28, 28, gap);
        // Measured before the pedal bar is taken out of `rest`, because the bar is optional and
        // the badge and title are not.
        roomForBadge = rest.getWidth() >= badgeAndTitleRoom(narrow);
        if (rest.getWidth() >= (narrow ? 172 : 186) + gap)
            pedalBarAtRightEnd();
    }
    // Visibility alone would not do, since takeRight also shows a button that got no width. The
    // arrows come near the end of the right-to-left run, so their widths tell whether the row ran
    // out: below 20 px the pass is thrown away.
    const bool firstPassComplete = roomForBadge && fullNordButton.isVisible() && releaseButton.isVisible()
                                   && consoleButton.isVisible() && sceneButton.isVisible()
                                   && catalogueButton.isVisible() && (!memory || programsButton.isVisible())
                                   && prevButton.getWidth() >= 20 && nextButton.getWidth() >= 20;

    // 3. Canvas frame.
    const int contentWidth = width - (narrow ? 12 : 28);
    // Half of what contentWidth leaves out, so the content is centred: a 1000 px overlay has 972
    // px of content with 14 on each side.
    const int left = narrow ? 6 : 14;
    const int margin = low ? 3 : (medium ? 6 : 10);
    const int blockGap = low ? 4 : ((medium || consoleMode) ? 6 : 10);
    // The height under the top bar less a margin above and below, never negative. The frame's
    // shares are taken from this and not from the whole height.
    const int available = juce::jmax(0, height - topBarRect.getHeight() - 2 * margin);
    // The height that goes with the content's width; it caps the frame so that a tall window gives
    // the surplus to the cards. At 1000 x 700 the share is 52 % of 636, or 331, but the natural
    // height is 273 + 8 = 281, and 281 is used.
    const int natural = juce::roundToInt(contentWidth * 0.28125) + 8;
    int frameHeight = 0;
    if (consoleMode)
        frameHeight = pct(available, 0.78);
    else if (height >= 560)
        frameHeight = juce::jmax(180, juce::jmin(pct(available, 0.52), natural));
    else if (medium)
        frameHeight = juce::jlimit(126, 190, juce::jmin(pct(available, 0.38), natural));
    else
        frameHeight = juce::jlimit(76, 96, pct(available, 0.31));
    // The lower limits above can ask for more than there is. In a 100 px high overlay `available`
    // is 66 while the low branch asks for at least 76, so the frame is cut to 66.
    frameHeight = juce::jmin(frameHeight, available);
    const int frameTop = topBarRect.getBottom() + margin;
    canvasFrameRect = { left, frameTop, contentWidth, frameHeight };
    // The canvas sits inside the frame, 2 px in at the sides and 1 above and below, so that it
    // does not cover the frame's edge.
    canvas.setBounds(canvasFrameRect.reduced(2, 1));

    // Whatever lies between the frame and the bottom margin. The height is held at zero when the
    // frame has used up the space, and the tests on it below then skip the row and the cards.
    juce::Rectangle<int> studio(left, canvasFrameRect.getBottom() + blockGap, contentWidth,
                                juce::jmax(0, height - margin - (canvasFrameRect.getBottom() + blockGap)));

    // 4. Studio section row.
    const bool rowShown = consoleMode ? studio.getHeight() >= 26 : (height >= 420 && studio.getHeight() >= 150);
    // The first pass stands only if it is complete on a wide overlay that is not low. This waits
    // until here because the priority pass must be told whether the section row found room. It
    // moves things only inside topBarRect, so the canvas placed above stays valid.
    if (!firstPassComplete || narrow || low)
        layoutTopBarByPriority(low, narrow, !rowShown);
    else
        topBarOverflow = {};
    // The row and the gap under it come off `studio` before the cards are measured, so the cards'
    // height below is already net of both.
    if (rowShown)
        layoutSectionRow(studio.removeFromTop(height < 560 ? 24 : (consoleMode ? 26 : 28)), narrow);
    if (rowShown)
        studio.removeFromTop(blockGap);

    // 5 and 6. The section's cards.
    const int R = studio.getHeight();
    // Example at 1000 x 560: the frame is 258 high, 228 px remain for the Studio area, and the row
    // with its gap takes 38. The 190 left is under 228, so the compact cards are used. A low
    // window outside console mode keeps the full cards with their tighter measures.
    if (consoleMode || (!low && R < 228))
        layoutCompactStudio(studio, narrow, blockGap);
    else
        layoutStudioCards(studio, narrow, low, medium, blockGap);
    // Comes last because it reads the bounds and rectangles this pass has just set.
    logPanelPlacement();
}

// Shares the row between layer buttons on the right, volume faders in the middle and section tabs
// on the left. For a row of 972 px the layers get 220, the faders 326 and the tabs the remaining
// 406.
void Overlay::layoutSectionRow(juce::Rectangle<int> row, bool narrow)
{
    const int W = row.getWidth();
    const int rightWidth = W < 820 ? juce::jmin(W, pct(W, 0.36), narrow ? 190 : 250) : juce::jmin(W, pct(W, 0.23), 220);
    auto layersPart = row.removeFromRight(rightWidth);
    row.removeFromRight(narrow ? 6 : 10);
    auto tabsPart = row;
    // Under 820 px the faders are not placed and stay hidden, and their label rectangles stay
    // empty; the tabs take that width instead.
    if (W >= 820)
    {
        const int block = juce::jmin(pct(tabsPart.getWidth(), 0.44), 378);
        auto faders = tabsPart.removeFromRight(block);
        tabsPart.removeFromRight(10);
        // The 12 is the two 6 px gaps between three cells: a block of 326 gives cells of 104, each
        // split into a 30 px label and a 74 px fader.
        const int cell = (block - 12) / 3;
        for (size_t i = 0; i < 3; ++i)
        {
            auto c = faders.removeFromLeft(cell);
            faders.removeFromLeft(6);
            layerVolumeLabelRects[i] = c.removeFromLeft(30);
            place(groupFaders[i], c);
        }
    }
    layoutEvenRow(tabsPart, comps(sectionTabs), narrow ? 4 : 6);
    // Synth has three layers, the effects section none and the others two. With none, the right
    // part is still set aside but left blank, so the tabs keep their place when the section
    // changes.
    const size_t layers = activeSection == sectionSynth ? 3 : (activeSection == sectionFxSplits ? 0 : 2);
    if (layers > 0)
        layoutEvenRow(layersPart, comps(layerButtons, layers), 4);
}

// Starts the top bar again from an empty row. It first decides what fits, in order of importance,
// and only then places, in screen order. The two orders differ, which is why the decisions are
// kept in flags.
void Overlay::layoutTopBarByPriority(bool low, bool narrow, bool studioRowHidden)
{
    // Full Nord mode has its own strip, so neither the buttons nor topBarOverflow are touched
    // there.
    if (fullNord || topBarRect.isEmpty())
        return;
    const bool memory = hasProgramMemory();
    const int gap = narrow ? 4 : 6;
    const auto row = topBarRect.reduced(narrow ? 6 : 12, low ? 4 : 6);
    topBarOverflow = {};

    // 1. Nothing of the first pass stays.
    for (auto* b : { &prevButton, &nextButton, &programsButton, &catalogueButton, &sceneButton, &releaseButton,
                     &listenButton, &importButton, &mesaButton, &consoleButton, &fullNordButton })
        b->setVisible(false);
    // Items that lose their place below are simply not shown again, so everything the first pass
    // showed must be hidden at this point.
    pedalBar.setVisible(false);

    const int mesaW = narrow ? 68 : 90, fullNordW = narrow ? 78 : 96, consoleW = narrow ? 74 : 92;
    const int sceneW = narrow ? 68 : 82, listenW = narrow ? 68 : 88, importW = narrow ? 76 : 102;
    const int catalogueW = narrow ? 104 : 132, releaseW = 84;
    // Without program memory there is no programs button, and this width is the catalogue button's
    // instead; the placement at the end uses it that way.
    int programsW = memory ? ((row.getWidth() > 899 && !narrow) ? 144 : 112) : catalogueW;

    // 2. What the always-shown buttons leave.
    int spare = row.getWidth() - (programsW + mesaW + fullNordW + 130 + 3 * gap + (narrow ? 46 : 60));
    // The programs or catalogue button is the one that gives way. On a 400 px overlay with program
    // memory the row is 388 and the fixed items need 446, so spare is -58; 112 - 58 = 54 is raised
    // to the minimum of 72.
    if (spare < 0)
    {
        programsW = juce::jmax(72, programsW + spare);
        spare = 0;
    }

    // 3. The spare goes out in order of importance.
    auto fits = [&spare](int need) {
        // A refusal leaves `spare` untouched, so a smaller item further down can still get in. The
        // order of the calls below is the order of importance, and moving one changes what
        // disappears first.
        if (need > spare)
            return false;
        spare -= need;
        return true;
    };
    // On a low window the expression bar is served before any optional button. Elsewhere the call
    // is skipped, nothing is spent, and the bar gets only what is left over in step 5.
    const bool barFirst = low && fits(112 + gap);
    const bool release = fits(releaseW + gap);
    const bool scene = fits(sceneW + gap);
    const bool console = fits(consoleW + gap);
    // Example at 1000 px wide with program memory: spare starts at 438, and release, scene,
    // console and the catalogue take it to 348, 260, 162 and 26. The listen (94) and import (108)
    // buttons no longer fit and are flagged as hidden.
    const bool separateCatalogue = memory && fits(catalogueW + 4);
    const bool listen = fits(listenW + gap);
    const bool import = fits(importW + gap);

    // 4. Flags.
    topBarOverflow.releaseHidden = !release;
    topBarOverflow.sceneHidden = !scene;
    topBarOverflow.consoleHidden = !console;
    topBarOverflow.listenHidden = !listen;
    topBarOverflow.importHidden = !import;
    // Only possible with program memory; without it the catalogue button holds the always-shown
    // place and cannot fold.
    topBarOverflow.catalogueFolded = memory && !separateCatalogue;
    topBarOverflow.studioRowHidden = studioRowHidden;
    // Read after all the flags are set, as it decides whether moreButton gets a place.
    const bool more = topBarOverflow.any();

    // 5. The expression bar.
    const bool bar = low ? barFirst : spare >= 112 + gap;

    // 6. Placement, right to left.
    auto rest = row;
    // One width is enough here, unlike in the first pass, because narrow or wide was already
    // chosen when the widths were set.
    auto button = [&](juce::Component& c, int w, int after) {
        takeRight(rest, c, w);
        rest.removeFromRight(after);
    };
    button(mesaButton, mesaW, gap);
    if (more)
        button(moreButton, 56, gap);
    if (import)
        button(importButton, importW, gap);
    if (listen)
        button(listenButton, listenW, gap);
    if (release)
        button(releaseButton, releaseW, gap);
    // Placed without a test, like mesaButton, the two arrows and the programs or catalogue button:
    // their widths were taken off the row before anything optional was considered.
    button(fullNordButton, fullNordW, gap);
    if (console)
        button(consoleButton, consoleW, gap);
    if (scene)
        button(sceneButton, sceneW, gap);
    button(nextButton, 28, 4);
    if (memory)
    {
        if (separateCatalogue)
            button(catalogueButton, catalogueW, 4);
        // The text is renewed on each placing, since it is built from the current slot and program
        // name.
        programsButton.setButtonText(programsButtonText());
        programsButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff5a1420));
        button(programsButton, programsW, 0);
    }
    else
        button(catalogueButton, programsW, 0);
    // Both branches above end with no gap of their own, so this is the one gap before the previous
    // arrow.
    rest.removeFromRight(4);
    button(prevButton, 28, gap);
    // Last in the right-to-left order, so the bar lies just left of the previous arrow and the
    // badge and title keep the left end.
    if (bar)
    {
        const int w = juce::jmin(112, rest.getWidth());
        place(pedalBar, { rest.getRight() - w, rest.getY() + 1, w, rest.getHeight() - 2 });
    }
}

Overlay::CardInsets Overlay::cardInsets(bool narrow, int padding, int titleBand) const
{
    return { narrow ? 6 : 14, padding, titleBand };
}

// The title band is trimmed from the top only. A 200 x 100 card with side 14, padding 10 and band
// 21 leaves 172 x 59. A card lower than its insets gives a height of zero, not a negative one.
juce::Rectangle<int> Overlay::cardInner(juce::Rectangle<int> card, const CardInsets& in)
{
    return card.reduced(in.side, 0).withTrimmedTop(in.padding + in.titleBand).withTrimmedBottom(in.padding);
}

void Overlay::layoutEqCard(juce::Rectangle<int> card, bool narrow, bool low, const CardInsets& in)
{
    // Index 3 is the EQ card in all four sections of the full layout. The compact layout never
    // comes here, so the entry stays empty there.
    cardRects[3] = card;
    if (card.isEmpty())
        return;
    const auto sides = card.reduced(in.side, 0);
    const int w = juce::jmin(sides.getWidth(), narrow ? 48 : 70);
    const int h = juce::jmax(0, juce::jmin(low ? 18 : 21, card.getHeight() - (low ? 4 : 10)));
    place(eqOnButton, { sides.getRight() - w, card.getY() + (low ? 2 : 5), w, h });
    // The ON button can be taller than the title band, and the knobs must start below both. In a
    // low window the band is 13 but the button 18, so the knobs begin 20 px under the padding.
    const int band = juce::jmax(in.titleBand, h + 2);
    const auto knobs = sides.withTrimmedTop(in.padding + band).withTrimmedBottom(in.padding);
    knobRow(knobs, eqKnobs, low);
}

void Overlay::layoutStudioCards(juce::Rectangle<int> area, bool narrow, bool low, bool medium, int G)
{
    // Taken before `area` is cut up: the splits below are shares of the whole, while `area` itself
    // shrinks with each remove call.
    const int R = area.getHeight();
    const int W = area.getWidth();
    const int padding = low ? 3 : (medium ? 6 : 10);
    const int titleBand = low ? 13 : (medium ? 17 : 21);
    const auto in = cardInsets(narrow, padding, titleBand);
    const int buttonGap = narrow ? 3 : 5;

    if (activeSection == sectionPiano)
    {
        int upperH = pct(juce::jmax(80, R - G), 0.48);
        // Skipped in a low window, where a minimum of 90 px could leave the lower cards with next
        // to nothing.
        if (!low)
            upperH = juce::jlimit(90, 260, upperH);
        auto upper = area.removeFromTop(upperH);
        area.removeFromTop(G);
        // The gap is taken off before halving, and the right card gets the remainder, so an odd
        // pixel goes to the right one.
        cardRects[0] = upper.removeFromLeft((W - G) / 2);
        upper.removeFromLeft(G);
        cardRects[1] = upper;
        auto lower = area;
        cardRects[2] = lower.removeFromLeft((W - G) / 2);
        lower.removeFromLeft(G);

        // Card 0: artwork, model row, voicing.
        auto inner = cardInner(cardRects[0], in);
        // The artwork is shown only if the card can spare it. Its width is a quarter of the card,
        // from 50 to 108, but no more than the height: an inner area of 400 x 70 gives 70, not
        // 100. The model row below is then judged on the 322 px that remain.
        if (!low && inner.getWidth() >= 340 && inner.getHeight() >= 56)
        {
            artworkRect =
                inner.removeFromLeft(juce::jmin(inner.getHeight(), juce::jlimit(50, 108, pct(inner.getWidth(), 0.25))));
            inner.removeFromLeft(8);
        }
        if (!(low || inner.getHeight() < 54) && inner.getWidth() > 249)
        {
            auto modelRow = inner.removeFromTop(inner.getHeight() >= 76 ? 22 : 19);
            const int arrow = modelRow.getWidth() >= 310 ? 62 : 52;
            takeLeft(modelRow, modelPrevButton, arrow);
            takeRight(modelRow, modelNextButton, arrow);
            modelRow.removeFromLeft(4);
            modelRow.removeFromRight(4);
            // Between the arrows there may be too little room for the category buttons. An inner
            // width of 250 leaves 250 - 2 x 52 - 8 = 138, so only the arrows show; from 254 on
            // there are 142 and the buttons appear.
            if (modelRow.getWidth() > 141)
                layoutEvenRow(modelRow, comps(pianoCategoryButtons), 2);
            inner.removeFromTop(inner.getHeight() < 50 ? 3 : 5);
        }
        layoutVoicingButtons(inner, low, buttonGap);

        // Card 1: touch, compression, unison.
        auto c1 = cardInner(cardRects[1], low ? CardInsets { in.side, 2, in.titleBand } : in);
        const int rowGap = low ? 2 : 5;
        // The 10 (4 when low) covers the two gaps between three rows. The minimum of 19 can exceed
        // a third of the card, so each row is also cut to what is left when it is taken.
        const int rowH = juce::jmax(19, (c1.getHeight() - (low ? 4 : 10)) / 3);
        const std::array<std::vector<juce::Component*>, 3> rows { comps(kbTouchButtons), comps(dynCompButtons),
                                                                  comps(unisonButtons) };
        for (size_t i = 0; i < 3; ++i)
        {
            auto r = c1.removeFromTop(juce::jmin(rowH, c1.getHeight()));
            c1.removeFromTop(rowGap);
            // Label i belongs to row i, and index 2 is the unison row. layoutSynthEngineCard uses
            // the same index for its unison buttons.
            rowLabelRects[i] = r.removeFromLeft(narrow ? 44 : 74);
            layoutEvenRow(r, rows[i], buttonGap);
        }

        // Card 2: string resonance and pedals.
        auto c2 = cardInner(cardRects[2], in);
        const int stackH = juce::jlimit(19, 32, (c2.getHeight() - (low ? 4 : 10)) / 3);
        for (auto* b : { &stringResButton, &softReleaseButton, &pedalNoiseButton })
        {
            place(*b, c2.removeFromTop(juce::jmin(stackH, c2.getHeight())));
            c2.removeFromTop(low ? 2 : 5);
        }
        layoutEqCard(lower, narrow, low, in);
    }
    else if (activeSection == sectionSynth)
    {
        const int base = juce::jmax(80, R - G);
        const int upperH = low ? juce::jmax(44, pct(base, 0.34)) : juce::jlimit(80, 145, pct(base, 0.38));
        auto upper = area.removeFromTop(upperH);
        area.removeFromTop(G);
        // The envelope card needs a wide area. Without it cardRects[2] stays empty, the engine
        // card takes the full width, and the envelope knobs stay hidden.
        if (!low && W >= 760 && upperH >= 78)
        {
            cardRects[0] = upper.removeFromLeft(pct(W - G, 0.56));
            upper.removeFromLeft(G);
            cardRects[2] = upper;
        }
        else
            cardRects[0] = upper;
        auto lower = area;
        cardRects[1] = lower.removeFromLeft(pct(W - G, 0.57));
        lower.removeFromLeft(G);

        auto c0 = cardInner(cardRects[0], low ? CardInsets { in.side, 2, in.titleBand } : in);
        layoutSynthEngineCard(c0, narrow, !low && c0.getHeight() > 41 && c0.getWidth() > 359, 78, 260, 176, 34, 88, 12);
        if (!cardRects[2].isEmpty())
            knobRow(cardInner(cardRects[2], in), envelopeKnobs, getHeight() < 560);
        // When the filter card refuses, its rectangle is emptied again so that no card remains
        // without controls. The EQ card keeps its own place and does not widen.
        if (!layoutFilterCard(cardInner(cardRects[1], in), narrow, low,
                              juce::jmin(cardInner(cardRects[1], in).getHeight(), low ? 19 : 25), 74, 66, low ? 3 : 6,
                              low))
            cardRects[1] = {};
        layoutEqCard(lower, narrow, low, in);
    }
    else if (activeSection == sectionOrgan)
    {
        // The organ model and drawbars take the full height on the left; on the right the
        // percussion and rotary card stands over the EQ card.
        cardRects[0] = area.removeFromLeft(pct(W - G, 0.52));
        area.removeFromLeft(G);
        cardRects[1] = area.removeFromTop((R - G) / 2);
        area.removeFromTop(G);
        layoutOrganCards(cardInner(cardRects[0], in), cardInner(cardRects[1], in),
                         juce::jlimit(19, 26, cardInner(cardRects[0], in).getHeight() / 5), 3, 6, 24, 0.26, 56, 98, 6,
                         28);
        layoutEqCard(area, narrow, low, in);
    }
    else
    {
        cardRects[0] = area.removeFromTop(juce::jmin(R, pct(R - G, 0.52)));
        area.removeFromTop(G);
        cardRects[1] = area.removeFromLeft(pct(W - G, 0.48));
        area.removeFromLeft(G);
        auto c0 = cardInner(cardRects[0], in);
        // The inner limit asks for at least 19 px, the outer one keeps the row inside a card lower
        // than that. At 60 px a quarter is 15, so the row becomes 19.
        const int fxRowH = juce::jmin(c0.getHeight(), juce::jlimit(19, 26, c0.getHeight() / 4));
        layoutEvenRow(c0.removeFromTop(fxRowH), comps(fxButtons), 6);
        c0.removeFromTop(juce::jmin(6, c0.getHeight()));
        knobRow(c0, fxKnobs, low);
        layoutSplitRows(cardInner(cardRects[1], in), 6, 30);
        layoutEqCard(area, narrow, low, in);
    }
}

void Overlay::layoutVoicingButtons(juce::Rectangle<int> r, bool low, int buttonGap)
{
    // Six buttons in one line need at least 260 px; a height above 44 has room for two lines
    // anyway. An area of 300 x 50 gives two rows of (50 - 5) / 2 = 22 px, while 300 x 40 gives one
    // row of 34, centred.
    if (r.getWidth() < 260 || r.getHeight() > 44)
    {
        const int rowGap = (low || r.getHeight() < 48) ? 3 : 5;
        const int rowH = juce::jlimit(19, 34, (r.getHeight() - rowGap) / 2);
        layoutEvenRow(r.removeFromTop(rowH), { &pianoTimbreButtons[0], &pianoTimbreButtons[1], &pianoTimbreButtons[2] },
                      buttonGap);
        r.removeFromTop(rowGap);
        layoutEvenRow(r.removeFromTop(rowH), { &pianoTimbreButtons[3], &pianoTimbreButtons[4], &pianoTimbreButtons[5] },
                      buttonGap);
    }
    else
        layoutEvenRow(centredBand(r, juce::jlimit(19, 34, r.getHeight())), comps(pianoTimbreButtons), buttonGap);
}

// The two card layouts share this and differ only in the measures they pass. Engine buttons, when
// asked for, get a row of their own on top; sample editor, unison label and unison buttons share
// the rest.
void Overlay::layoutSynthEngineCard(juce::Rectangle<int> c0, bool narrow, bool engineRow, int arrowWidth,
                                    int editorWide, int editorNarrow, int maxButtonHeight, int labelWide,
                                    int labelInset)
{
    if (engineRow)
    {
        auto r = c0.removeFromTop(20);
        takeLeft(r, wavePrevButton, arrowWidth);
        takeRight(r, waveNextButton, arrowWidth);
        r.removeFromLeft(4);
        r.removeFromRight(4);
        layoutEvenRow(r, comps(synthEngineButtons), 4);
        c0.removeFromTop(4);
    }
    // The minimum of 19 may be more than the card has left; centredBand cuts it down again when
    // the controls are placed.
    const int h = juce::jlimit(19, maxButtonHeight, c0.getHeight());
    const int editorW = juce::jmin(pct(c0.getWidth(), 0.44), narrow ? editorNarrow : editorWide);
    place(sampleEditorButton, centredBand(c0.removeFromRight(editorW), h));
    c0.removeFromRight(narrow ? 3 : 5);
    // The label gives way first: some width is held back for the unison buttons before the label
    // takes its share.
    rowLabelRects[2] =
        c0.removeFromLeft(juce::jmin(c0.getWidth() - (narrow ? 6 : labelInset), narrow ? 48 : labelWide));
    layoutEvenRow(centredBand(c0, juce::jmin(h, maxButtonHeight)), comps(unisonButtons), narrow ? 3 : 5);
}

bool Overlay::filterCardActs() const
{
    // Either both filter bindings exist or a stage session is active; one binding alone is not
    // enough.
    return (filterBinding[0] >= 0 && filterBinding[1] >= 0) || processor.stageSession().isActive();
}

bool Overlay::layoutFilterCard(juce::Rectangle<int> c1, bool narrow, bool low, int rowH, int filterWide, int brightWide,
                               int gapBelow, bool smallCaptions)
{
    juce::ignoreUnused(low);
    // A channel of its own sound (a library timbre that is no pad) leaves the
    // synth layer to nobody: knobs there would show a value and change nothing.
    if (!filterCardActs())
        return false;
    // Nothing has been placed before this point, so a refused card leaves its controls hidden and
    // the caller has only the rectangle to clear.
    auto r = c1.removeFromTop(rowH);
    const int switchGap = narrow ? 2 : 4;
    // Both captions are set on each pass, as the same buttons change between narrow and wide when
    // the overlay is resized.
    filterOnButton.setButtonText(narrow ? "FILT" : "FILTER ON");
    brightButton.setButtonText(narrow ? "BRT" : "BRIGHT");
    takeLeft(r, filterOnButton, narrow ? 38 : filterWide);
    r.removeFromLeft(switchGap);
    takeRight(r, brightButton, narrow ? 38 : brightWide);
    r.removeFromRight(switchGap);
    layoutEvenRow(r, comps(filterTypeButtons), switchGap);
    c1.removeFromTop(juce::jmin(gapBelow, c1.getHeight()));
    knobRow(c1, filterKnobs, smallCaptions);
    return true;
}

// Shared by the full and compact layouts. `c0` holds the models over the drawbars, `c1` two rows
// of buttons with the drive knob at their right.
void Overlay::layoutOrganCards(juce::Rectangle<int> c0, juce::Rectangle<int> c1, int modelRowH, int modelGap,
                               int gapBelowModels, int minDrawbarH, double driveFraction, int driveMin, int driveMax,
                               int rowGap, int maxRowH)
{
    layoutEvenRow(c0.removeFromTop(juce::jmin(modelRowH, c0.getHeight())), comps(organModelButtons), modelGap);
    c0.removeFromTop(juce::jmin(gapBelowModels, c0.getHeight()));
    c0.removeFromBottom(juce::jmin(14, c0.getHeight()));
    const int column = c0.getWidth() / 9;
    for (size_t i = 0; i < drawbars.size(); ++i)
    {
        const int x = c0.getX() + (int) i * column;
        // The last drawbar takes the pixels the division by nine loses: 400 px give columns of 44,
        // and the ninth gets 48.
        const int colW = i == drawbars.size() - 1 ? c0.getRight() - x : column;
        const int w = juce::jmax(20, colW - 4);
        // Centred in its column, normally 4 px narrower than it, so neighbouring drawbars do not
        // touch.
        place(drawbars[i], { x + (colW - w) / 2, c0.getY(), w, juce::jmax(minDrawbarH, c0.getHeight()) });
    }

    // The drive knob's share of the width is held between driveMin and driveMax: 26 % of 300 px is
    // 78, inside 56 to 98.
    const int cell = juce::jmin(c1.getWidth(), juce::jlimit(driveMin, driveMax, pct(c1.getWidth(), driveFraction)));
    auto driveCell = c1.removeFromRight(cell);
    c1.removeFromRight(8);
    juce::Slider* drive[] = { &driveKnob };
    // Small captions follow from the compact layout or a low window, which is why compactStudio
    // must be set before this is called.
    layoutKnobRow(driveCell, drive, 1, compactStudio || getHeight() < 420);
    const int rowH = juce::jlimit(19, maxRowH, (c1.getHeight() - rowGap) / 2);
    layoutEvenRow(c1.removeFromTop(rowH),
                  { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton, &vibratoButton }, 4);
    c1.removeFromTop(rowGap);
    layoutEvenRow(c1.removeFromTop(rowH), comps(rotaryButtons), 4);
}

void Overlay::layoutSplitRows(juce::Rectangle<int> c1, int rowGap, int maxRowH)
{
    const int rowH = juce::jlimit(19, maxRowH, (c1.getHeight() - rowGap) / 2);
    // The fifth split button does not fit the first row's four cells and shares the second with
    // the transpose buttons, in three wider ones.
    layoutEvenRow(c1.removeFromTop(rowH), { &splitButtons[0], &splitButtons[1], &splitButtons[2], &splitButtons[3] },
                  4);
    c1.removeFromTop(rowGap);
    layoutEvenRow(c1.removeFromTop(rowH), { &splitButtons[4], &transposeDownButton, &transposeUpButton }, 4);
}

void Overlay::layoutCompactStudio(juce::Rectangle<int> area, bool narrow, int G)
{
    // Too low for even one row of cards: no card is filled in, compactStudio stays false, and the
    // canvas and the bars above stand alone.
    if (area.getHeight() < 92)
        return;
    // Set before any card is laid out, because layoutOrganCards reads it. This layout has two
    // cards side by side and leaves out the EQ, envelope and string resonance controls, which stay
    // hidden.
    compactStudio = true;
    const int W = area.getWidth();
    const CardInsets in { narrow ? 6 : 12, 5, juce::jmin(17, area.getHeight() - 10) };
    const int buttonGap = narrow ? 3 : 5;

    if (activeSection == sectionPiano)
    {
        cardRects[0] = area.removeFromLeft((W - G) / 2);
        area.removeFromLeft(G);
        cardRects[1] = area;
        auto inner = cardInner(cardRects[0], in);
        if (inner.getWidth() >= 340 && inner.getHeight() >= 52)
        {
            artworkRect =
                inner.removeFromLeft(juce::jlimit(48, 84, juce::jmin(pct(inner.getWidth(), 0.22), inner.getHeight())));
            inner.removeFromLeft(8);
        }
        if (inner.getHeight() >= 48 && inner.getWidth() > 249)
        {
            auto modelRow = inner.removeFromTop(juce::jmin(inner.getHeight(), 20));
            const int arrow = modelRow.getWidth() >= 310 ? 60 : 50;
            takeLeft(modelRow, modelPrevButton, arrow);
            takeRight(modelRow, modelNextButton, arrow);
            modelRow.removeFromLeft(4);
            modelRow.removeFromRight(4);
            if (modelRow.getWidth() > 141)
                layoutEvenRow(modelRow, comps(pianoCategoryButtons), 2);
            inner.removeFromTop(inner.getHeight() < 50 ? 3 : 5);
        }
        // The six voicing buttons stay on one line here whatever the width, unlike in
        // layoutVoicingButtons.
        layoutEvenRow(centredBand(inner, juce::jlimit(19, 30, inner.getHeight())), comps(pianoTimbreButtons), 3);

        auto c1 = cardInner(cardRects[1], in);
        // At the minimum area of 92 px the insets (5 + 17 + 5) leave 65, so a row is (65 - 6) / 3
        // = 19 px, and three rows with their two gaps fill 63 of them.
        const int rowH = juce::jlimit(18, 28, (c1.getHeight() - 6) / 3);
        const std::array<std::vector<juce::Component*>, 3> rows { comps(kbTouchButtons), comps(dynCompButtons),
                                                                  comps(unisonButtons) };
        for (size_t i = 0; i < 3; ++i)
        {
            auto r = c1.removeFromTop(juce::jmin(rowH, c1.getHeight()));
            c1.removeFromTop(3);
            rowLabelRects[i] = r.removeFromLeft(narrow ? 44 : 70);
            layoutEvenRow(r, rows[i], buttonGap);
        }
    }
    else if (activeSection == sectionSynth)
    {
        cardRects[0] = area.removeFromLeft(pct(W - G, 0.52));
        area.removeFromLeft(G);
        cardRects[1] = area;
        auto c0 = cardInner(cardRects[0], in);
        layoutSynthEngineCard(c0, narrow, c0.getHeight() > 45 && c0.getWidth() > 339, 74, 240, 170, 30, 82, 10);
        // `low` is passed as false and small captions as true: this layout is chosen by the height
        // left for the cards, not by the window being low.
        if (!layoutFilterCard(cardInner(cardRects[1], in), narrow, false,
                              juce::jmin(20, cardInner(cardRects[1], in).getHeight()), 68, 62, 3, true))
            cardRects[1] = {};
    }
    else if (activeSection == sectionOrgan)
    {
        cardRects[0] = area.removeFromLeft(pct(W - G, 0.54));
        area.removeFromLeft(G);
        cardRects[1] = area;
        const auto c0 = cardInner(cardRects[0], in);
        layoutOrganCards(c0, cardInner(cardRects[1], in), juce::jmin(c0.getHeight(), 20), 3, 3, 22, 0.25, 56, 94, 5,
                         26);
    }
    else
    {
        cardRects[0] = area.removeFromLeft(pct(W - G, 0.56));
        area.removeFromLeft(G);
        cardRects[1] = area;
        auto c0 = cardInner(cardRects[0], in);
        layoutEvenRow(c0.removeFromTop(juce::jmin(c0.getHeight(), 20)), comps(fxButtons), 5);
        c0.removeFromTop(juce::jmin(3, c0.getHeight()));
        knobRow(c0, fxKnobs, true);
        layoutSplitRows(cardInner(cardRects[1], in), 5, 26);
    }
}

void Overlay::logPanelPlacement()
{
    // Where the drawn panel and the view buttons lie, for a run's log.
    if (!isShowing() || canvas.getWidth() <= 0)
        return;
    const auto origin = localPointToGlobal(juce::Point<int>());
    const auto p = canvas.computeLayout().panel;
    const auto canvasOrigin = canvas.localPointToGlobal(juce::Point<int>());
    auto text = [](juce::Rectangle<int> b) {
        return juce::String(b.getX()) + "," + juce::String(b.getY()) + "," + juce::String(b.getWidth()) + ","
               + juce::String(b.getHeight());
    };
    // Hiding a component does not change its bounds, so a hidden one is written as 0,0,0,0;
    // otherwise the log would give the place it had in an earlier layout.
    auto rect = [&text](const juce::Component& c) {
        return text(c.isVisible() ? c.getBounds() : juce::Rectangle<int>());
    };
    // The limits must match those in resized(), or the logged logo and title would belong to
    // another window class.
    const auto texts = topBarTexts(getWidth() < 800, getHeight() < 420);
    juce::Rectangle<int> lowestCard; // the Studio card that reaches lowest
    for (const auto& card : cardRects)
        if (!card.isEmpty() && (lowestCard.isEmpty() || card.getBottom() > lowestCard.getBottom()))
            lowestCard = card;
    auto floatText = [](juce::Rectangle<float> r) {
        return juce::String(r.getX(), 2) + "," + juce::String(r.getY(), 2) + "," + juce::String(r.getWidth(), 2) + ","
               + juce::String(r.getHeight(), 2);
    };
    // LIBRARY ORGAN, SYNTH A and ORGAN A where the canvas draws them (one row or two), for a run's click.
    juce::Logger::writeToLog("NORD_PAINEL: origin=" + juce::String(canvasOrigin.x) + "," + juce::String(canvasOrigin.y)
                             + " painel=" + juce::String(p.getX(), 2) + "," + juce::String(p.getY(), 2) + ","
                             + juce::String(p.getWidth(), 2) + "," + juce::String(p.getHeight(), 2)
                             + " canal=" + juce::String(channel + 1)
                             + " biblioteca=" + floatText(canvas.controlBoundsInComponent(canvas.computeLayout(), 69))
                             + " synthA=" + floatText(canvas.controlBoundsInComponent(canvas.computeLayout(), 94))
                             + " orgaoA=" + floatText(canvas.controlBoundsInComponent(canvas.computeLayout(), 11)));
    // The legends the panel's picture draws at its physical scale (each row of
    // the enlarged layout at its own), with the height each one's capitals get
    // on screen and where each lies in panel units.
    const auto layout = canvas.computeLayout();
    // Row 0 stands for the undivided panel, 1 and 2 for the upper and lower rows of the split
    // layout. `clip` is only written out; the choice of legends rests on the picture's width.
    auto logLegends = [&](int row, juce::Rectangle<float> picture, juce::Rectangle<float> clip) {
        if (picture.getWidth() <= 0.0f)
            return;
        // Screen pixels per panel unit: the picture's width times the canvas's scale on screen,
        // divided by the design width. At scale 2, a picture as wide as the design gives 2.
        const float pxPerUnit = juce::Component::getApproximateScaleFactorForComponent(&canvas) * picture.getWidth()
                                / panelgeometry::designWidth;
        const auto legends = readablelegends::chooseLegends(pxPerUnit, row == 0 ? 0 : 1);
        juce::StringArray heights, boxes;
        for (size_t i = 0; i < legends.shown.size(); ++i)
        {
            heights.add(juce::String(readablelegends::textHeight(legends.shown[i]) * pxPerUnit, 1));
            // `bounds` runs parallel to `shown`, so the same index serves both, and the logged
            // heights and boxes stay in the same order.
            const auto b = legends.bounds[i];
            boxes.add(juce::String(b.getX(), 3) + "," + juce::String(b.getY(), 3) + "," + juce::String(b.getWidth(), 3)
                      + "," + juce::String(b.getHeight(), 3));
        }
        juce::Logger::writeToLog(
            "NORD_LEGENDAS: fileira=" + juce::String(row) + " origin=" + juce::String(canvasOrigin.x) + ","
            + juce::String(canvasOrigin.y) + " quadro=" + floatText(picture) + " recorte=" + floatText(clip)
            + " escala=" + juce::String(pxPerUnit, 3) + " desenhadas=" + juce::String((int) legends.shown.size())
            + " omitidas=" + juce::String(legends.left) + " ampliadas=" + juce::String(legends.enlarged)
            + " menor=" + juce::String(legends.smallestTextPx, 2) + " alturas=" + heights.joinIntoString(",")
            + " caixas=" + boxes.joinIntoString(";"));
    };
    // Undivided, the panel is both the picture and its own clip. In the split layout each row has
    // its own picture and so its own scale, and the legends are chosen separately for each.
    if (!layout.split)
        logLegends(0, p, p);
    else
    {
        logLegends(1, layout.upperRow, layout.upperClip);
        logLegends(2, layout.lowerRow, layout.lowerClip);
    }
    // Full Nord is tested before console, so an overlay with both flags set is logged as "full".
    juce::Logger::writeToLog(
        "NORD_BARRA: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
        + " size=" + juce::String(getWidth()) + "," + juce::String(getHeight()) + " console=" + rect(consoleButton)
        + " fullnord=" + rect(fullNordButton) + " mesa=" + rect(mesaButton) + " organ=" + rect(sectionTabs[0])
        + " piano=" + rect(sectionTabs[1]) + " synth=" + rect(sectionTabs[2]) + " efeitos=" + rect(sectionTabs[3])
        + " programas=" + rect(programsButton) + " anterior=" + rect(prevButton) + " catalogo=" + rect(catalogueButton)
        + " pedais=" + rect(pedalBar) + " proximo=" + rect(nextButton) + " cena=" + rect(sceneButton)
        + " soltar=" + rect(releaseButton) + " ouvir=" + rect(listenButton) + " importar=" + rect(importButton)
        + " mais=" + rect(moreButton) + " logo=" + text(texts.logo) + " titulo=" + text(texts.title)
        + " ultimoCartao=" + text(lowestCard) + " cartaoEq=" + text(cardRects[3]) + " cartoes=" + text(cardRects[0])
        + ";" + text(cardRects[1]) + ";" + text(cardRects[2]) + ";" + text(cardRects[3]) + " eqon=" + rect(eqOnButton)
        + " modo=" + juce::String(fullNord ? "full" : (consoleMode ? "console" : "estudio")));
}
} // namespace tavreldaw::nord
