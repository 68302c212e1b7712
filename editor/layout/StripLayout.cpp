/*
 * Turns one channel card's rectangle and facts into bounds, texts and looks for its strip, without
 * touching a component. layoutStrip settles the card-level values, cuts a footer from the taller
 * wide cards and hands the rest to the empty, tall or short layout. These work by slicing: a
 * helper removes a piece from a Rect passed by reference and returns it, so the order of the cuts
 * is the layout, and a cut whose result is dropped is a gap. A part that gets no slice keeps the
 * empty bounds of a default StripLayout.
 */
#include "editor/layout/StripLayout.h"

#include "editor/layout/detail/RectCuts.h"

namespace tavrel::editor::layout
{
using namespace detail;

namespace
{
// Both caption lists share one order, so a position means the same knob in either: index 4 is
// "ATTACK" here and "ATK" below.
const std::array<juce::String, knobCount> longCaptions{"COMP", "REVERB", "DELAY", "ROTARY", "ATTACK",
                                                      "RELEASE", "LOW", "MID", "HIGH"};
const std::array<juce::String, knobCount> shortCaptions{"CMP", "REV", "DELAY", "ROTARY", "ATK",
                                                       "REL", "LO", "MID", "HI"};

// Octave column of a narrow or short strip: caption at the bottom, a rotary
// knob with an editable box below it in the rest.
void placeRotaryOctave(StripLayout& s, Rect column, int captionHeight, int boxHeight)
{
    // The caption has to be cut first, since the slider takes whatever is left of the column, less
    // 1 px at each side.
    place(s.octaveLabel, bottom(column, captionHeight));
    place(s.octaveSlider, column.reduced(1, 0));
    s.octaveLook = {SliderLook::Style::rotary, SliderLook::TextBox::below, 30, boxHeight, false};
}

// The strip meter at the right of the fader part, then a gap (skipped without a meter).
void cutMeter(StripLayout& s, Rect& part, bool hasMeter, int width, int gap)
{
    // With nothing cut the fader keeps the full part; a meter of 21 with a gap of 3 costs it 24
    // px.
    if (!hasMeter)
        return;
    place(s.meter, right(part, width));
    right(part, gap);
}

void knobCell(StripLayout& s, bool wide, Knob k, Rect cell) { placeKnobWithCaption(wide, cell, s.knobs[(size_t) k], s.knobCaptions[(size_t) k]); }

// The knob grid of a tall strip: which knobs sit in the upper and lower rows.
void layoutKnobGrid(StripLayout& s, const StripLayoutInput& in, Rect area)
{
    const int w = area.getWidth();
    const int h = area.getHeight();
    // For a height of 92 the upper row gets (92 - 5) / 2 = 43, the gap 5 and the lower row the
    // remaining 44.
    Rect upper = top(area, std::min(h, (h - 5) / 2));
    top(area, 5);
    Rect lower = area;
    const auto& f = in.facts;

    if (in.wide)
    {
        // Taken from the uncut width, because the rows shrink with every cut. The last cell in a
        // row gets the rest: a width of 100 splits into 33, 33 and 34.
        const int third = w / 3, half = w / 2;
        if (f.showEqPage)
        {
            knobCell(s, true, knobLow, left(upper, third));
            knobCell(s, true, knobMid, left(upper, third));
            knobCell(s, true, knobHigh, upper);
            return;
        }
        knobCell(s, true, knobComp, left(upper, third));
        knobCell(s, true, knobReverb, left(upper, third));
        knobCell(s, true, knobDelay, upper);
        // A hosted instrument matches neither branch below, so its lower row stays empty in a wide
        // strip.
        if (f.organ)
        {
            knobCell(s, true, knobRotary, left(lower, half));
            // The width is read after the rotary cell was cut off, so the chooser is centred in
            // the other half with 4 px free at each side.
            place(s.rotarySpeedChooser, centred(lower, std::max(1, lower.getWidth() - 8), std::min(lower.getHeight() - 4, 22)));
        }
        else if (!f.hostedInstrument)
        {
            knobCell(s, true, knobAttack, left(lower, half));
            knobCell(s, true, knobRelease, lower);
        }
        return;
    }

    const int half = w / 2;
    if (f.showEqPage)
    {
        knobCell(s, false, knobLow, left(upper, half));
        knobCell(s, false, knobMid, upper);
        // Half the width, as in the row above, so the lone third knob has the same cell width as
        // its neighbours.
        knobCell(s, false, knobHigh, centred(lower, half, lower.getHeight()));
        return;
    }
    // Two cells fit in a narrow row, not three. DELAY therefore appears only for a hosted
    // instrument, which needs the lower row for nothing else.
    knobCell(s, false, knobComp, left(upper, half));
    knobCell(s, false, knobReverb, upper);
    if (f.organ)
    {
        knobCell(s, false, knobRotary, left(lower, half));
        place(s.rotarySpeedChooser, lower.reduced(3, 12));
    }
    else if (f.hostedInstrument)
    {
        knobCell(s, false, knobDelay, left(lower, half));
    }
    else
    {
        knobCell(s, false, knobAttack, left(lower, half));
        knobCell(s, false, knobRelease, lower);
    }
}

// An unoccupied strip shows its number and an add button; the remaining controls get no bounds.
void layoutEmptyStrip(StripLayout& s, const StripLayoutInput& in, Rect inner)
{
    // The fader is hidden explicitly because the occupied layouts turn it on through shown(),
    // while most parts are only given bounds.
    s.fader.show = Show::hide;
    s.knobArea = {};
    if (in.wide)
    {
        s.channelLabelText = twoDigitPosition(in.position);
        s.channelLabelFont = {true, 14.0f, true, 0.0f, -1};
        s.channelLabelJustify = Justify::centredLeft;
        top(inner, 2);
        place(s.channelLabel, top(inner, 26));
    }
    else
    {
        s.channelLabelText = "Canal " + juce::String(in.position);
        s.channelLabelFont = {true, 11.0f, true, 0.14f, -1};
        s.channelLabelJustify = Justify::centred;
        top(inner, 6);
        place(s.channelLabel, top(inner, 16));
    }
    const Rect& c = in.card;
    s.addButtonTooltip = "Adicionar instrumento ao canal " + juce::String(in.position);
    // Measured from the card, not from inner, so a footer cut does not shift it: a card at y 0
    // with height 400 puts the button at 216 to 256.
    place(s.addButton, rect(c.getX() + 10, c.getY() + c.getHeight() / 2 + 16, c.getWidth() - 20, 40));
}

// Occupied strip of a low window: one row of compact knobs.
void layoutShortStrip(StripLayout& s, const StripLayoutInput& in, Rect r)
{
    const auto& f = in.facts;
    s.knobCaptionTexts = shortCaptions;
    s.autoEqText = juce::String("EQ");

    top(r, 3);
    Rect row = top(r, 24);
    place(s.powerButton, centred(right(row, std::min(row.getWidth(), 40)), 38, 24));
    s.channelLabelText = "Canal " + juce::String(in.position);
    place(s.channelLabel, row);

    top(r, 3);
    place(s.instrumentChooser, top(r, 22));
    top(r, 3);

    // The fixed rows are cut from both ends and the fader takes the middle. They use 55 px above
    // and 98 px below, so an inner height of 253 leaves the fader area 100.
    Rect buttonRow = bottom(r, 18);
    bottom(r, 7);
    Rect knobRow = bottom(r, 38);
    s.knobArea = knobRow;
    bottom(r, 13);
    Rect muteRow = bottom(r, 20);
    bottom(r, 2);
    Rect faderArea = r;

    // A quarter of the width, held between 38 and 44: a width of 160 gives 40.
    placeRotaryOctave(s, right(faderArea, std::clamp(faderArea.getWidth() / 4, 38, 44)), 10, 13);
    // A copy from before the meter and value row are cut; the gain label below needs this wider
    // extent.
    const Rect leftPart = faderArea;
    Rect part = faderArea;
    Rect valueRow = bottom(part, 14);
    cutMeter(s, part, f.hasMeter, 21, 3);
    shown(s.fader, part);
    place(s.gainLabel, rect(leftPart.getX(), valueRow.getY(), leftPart.getWidth() - 22, 14));

    const int mw = muteRow.getWidth();
    // At 90 px two 42 px buttons and the 6 px gap fit exactly. Below that they share the row: 80
    // gives 80 / 2 - 3 = 37 each.
    const int bw = mw < 90 ? std::max(0, mw / 2 - 3) : 42;
    Rect pair = centred(muteRow, 2 * bw + 6, 20);
    place(s.muteButton, left(pair, bw));
    left(pair, 6);
    place(s.soloButton, pair);

    const int kw = knobRow.getWidth();
    auto compact = [&](Knob k, Rect cell) { placeCompactKnobWithCaption(cell, s.knobs[(size_t) k], s.knobCaptions[(size_t) k]); };
    if (f.showEqPage)
    {
        compact(knobLow, left(knobRow, kw / 3));
        compact(knobMid, left(knobRow, kw / 3));
        compact(knobHigh, knobRow);
    }
    else if (f.hostedInstrument)
    {
        compact(knobComp, left(knobRow, kw / 2));
        compact(knobReverb, knobRow);
    }
    else
    {
        const int n = kw / 4;
        compact(knobComp, left(knobRow, n));
        compact(knobReverb, left(knobRow, n));
        compact(knobAttack, left(knobRow, n));
        compact(knobRelease, knobRow);
    }

    const int gw = std::min(buttonRow.getWidth(), 168);
    Rect group = centred(buttonRow, gw, buttonRow.getHeight());
    if (hasEditableSource(f))
    {
        // At the full 168 px this gives 53, and the last button takes the remaining 54.
        const int bw3 = (gw - 8) / 3;
        place(s.openButton, left(group, bw3));
        left(group, 4);
        place(s.eqPageButton, left(group, bw3));
        left(group, 4);
        place(s.autoEqButton, group);
    }
    else
    {
        place(s.eqPageButton, left(group, (gw - 4) / 2));
        left(group, 4);
        place(s.autoEqButton, group);
    }
}

// Occupied strip of a tall window, wide or narrow.
void layoutTallStrip(StripLayout& s, const StripLayoutInput& in, Rect r, int q, const std::optional<Rect>& footer)
{
    // r no longer contains the footer, which the caller has already cut; q is the row height
    // shared by the header, chooser and button rows of a wide strip.
    const auto& f = in.facts;
    const bool wide = in.wide;
    s.knobCaptionTexts = longCaptions;
    s.autoEqText = juce::String(wide ? "Auto EQ" : "AUTO");
    s.nameLabelFont = {true, wide ? 9.8f : 10.25f, true, wide ? 0.035f : 0.0f, -1};
    s.knobCaptionFont = wide ? FontSpec{true, 9.0f, false, 0.015f, -1} : FontSpec{true, 10.5f, true, 0.0f, -1};

    if (wide)
    {
        top(r, 2);
        Rect header = top(r, 28);
        s.channelLabelText = twoDigitPosition(in.position);
        s.channelLabelFont = {true, 21.0f, false, 0.0f, 3};
        s.channelLabelJustify = Justify::centredLeft;
        place(s.channelLabel, left(header, 30));
        place(s.powerButton, centred(right(header, 42), 40, 24));
        place(s.nameLabel, header.withTrimmedLeft(std::min(4, header.getWidth())));

        top(r, 5);
        Rect glyphRow = top(r, wideGlyphRowHeight(in.editorHeight));
        Rect glyph = rect(glyphRow.getX() + 5, glyphRow.getY() + 2, glyphRow.getWidth() - 10, glyphRow.getHeight() - 4);
        place(s.timbreGlyph, glyph);
        // The expansion undoes most of the glyph's inset, and the union below then adds the
        // chooser and the 4 px gap between them, giving one painted area behind both.
        s.heroArea = glyph.expanded(4, 2);

        top(r, 4);
        Rect chooser = top(r, std::max(30, q));
        place(s.instrumentChooser, chooser);
        s.heroArea = s.heroArea.getUnion(chooser);
        top(r, 5);

        s.separatorLines[0] = r.getY() + 1;
        top(r, 5);
        if (footer)
        {
            // Works on a copy, from the right: a square clear button, a 6 px gap, then the
            // chooser. The first 30 px stay without a component. A 180 x 32 footer leaves the
            // chooser 180 - 32 - 6 - 30 = 112.
            Rect foot = *footer;
            const int side = std::min(foot.getWidth(), foot.getHeight());
            place(s.clearButton, rect(foot.getRight() - side, foot.getY(), side, side));
            right(foot, side);
            right(foot, 6);
            left(foot, 30);
            place(s.midiChannelChooser, foot);
            s.midiChannelAllText = juce::String("Todos");
        }
    }
    else
    {
        top(r, 4);
        s.channelLabelText = "Canal " + juce::String(in.position);
        s.channelLabelFont = {true, 11.0f, true, 0.14f, -1};
        s.channelLabelJustify = Justify::centred;
        place(s.channelLabel, top(r, 18));

        top(r, 4);
        Rect row = top(r, 32);
        place(s.timbreGlyph, centred(left(row, std::min(row.getWidth(), 29)), 26, 26));
        // Leaves 3 px for the gap cut next; in a very narrow row the amount turns negative and the
        // helper treats it as 0.
        place(s.powerButton, centred(right(row, std::min(35, row.getWidth() - 3)), 33, 26));
        right(row, 3);
        place(s.nameLabel, row.withTrimmedLeft(std::min(3, row.getWidth())));

        top(r, 7);
        place(s.instrumentChooser, top(r, 28));
        top(r, 4);

        // No component goes here; the strip is kept only as the top of midiGroupArea.
        Rect caption = top(r, 13);
        place(s.midiInputChooser, top(r, 24));
        top(r, 3);
        place(s.midiChannelChooser, top(r, 24));
        s.midiChannelAllText = juce::String("Canal: Todos");
        top(r, 3);
        Rect zoneRow = top(r, 24);
        // A fifth of the row, at most 22: 100 px gives 20, and from 110 px on it stays 22.
        Rect zoneButton = right(zoneRow, std::min(zoneRow.getWidth() / 5, 22));
        place(s.zoneEditButton, zoneButton);
        right(zoneRow, 3);
        place(s.zoneChooser, zoneRow);
        // zoneRow has lost its button by now, so the button is joined in again to reach the right
        // edge. The group runs from the caption down to the zone row, 91 px when nothing was
        // clipped.
        s.midiGroupArea = caption.getUnion(zoneRow).getUnion(zoneButton);
        top(r, 6);
    }

    // Fader block and knob block share what is left.
    const int g1 = wide ? 8 : 14;
    // reserve is the height kept for the fader before the knob block may grow past kMin. kMax is
    // the sum of the knob block's rows at full size: 2q + 10 + 15 + 92 + 10 when wide, 24 + 39 +
    // 15 + 92 + 10 + 20 = 200 when narrow. Changing a row height below means changing these too.
    const int reserve = wide ? 140 : 90;
    const int kMin = wide ? 2 * q + 88 : 24;
    const int kMax = wide ? 2 * q + 127 : 200;
    const int hh = wide ? q : 24;
    const int bh = wide ? q : 20;
    const int b = r.getHeight();
    // Wide example with q 32: kMin is 152 and kMax 191. A height of 320 gives k = 320 - 8 - 140 =
    // 172; a height of 200 fails the test and keeps 152, leaving the fader 40.
    int k = kMin;
    if (b - g1 - reserve >= kMin)
        k = std::min(kMax, b - g1 - reserve);

    Rect faderBlock, knobBlock;
    if (wide)
    {
        // Cut from the bottom, so a wide fader absorbs all extra height.
        knobBlock = bottom(r, std::min(b, k));
        bottom(r, g1);
        faderBlock = r;
    }
    else
    {
        // The narrow fader stops at 210, so extra height stays free at the bottom: 500 px gives
        // 210 + 14 + 200 and 76 unused.
        faderBlock = top(r, std::min(b, std::clamp(b - g1 - k, 90, 210)));
        top(r, g1);
        knobBlock = top(r, std::min(r.getHeight(), k));
    }
    // How many pixels the knob block lacks compared with its full size; the rows further down give
    // them up in turn.
    int squeeze = std::max(0, kMax - knobBlock.getHeight());
    bool squeezedHard = false;
    if (!wide && squeeze > 39)
    {
        // Dropping the effects group frees its 13 + 21 + 5 = 39 px, so only the rest has to come
        // from the gaps and the grid. A block of 150 lacks 50 and still has 11 to save.
        squeeze -= 39;
        squeezedHard = true;
    }

    // Fader block: octave column at the right, meter and fader at the left.
    if (wide)
    {
        Rect column = right(faderBlock, 46);
        // The label, gap and slider are centred as one cell, 104 high for q 32 if the column
        // allows it.
        const int oh = std::min(2 * q + 40, column.getHeight());
        Rect cell = rect(column.getX(), column.getY() + (column.getHeight() - oh) / 2, column.getWidth(), oh);
        place(s.octaveLabel, top(cell, 12));
        top(cell, std::min(2, cell.getHeight()));
        place(s.octaveSlider, cell.reduced(3, 0));
        s.octaveLook = {SliderLook::Style::incDecButtons, SliderLook::TextBox::above, 40, 22, true};
    }
    else
    {
        placeRotaryOctave(s, right(faderBlock, std::clamp(faderBlock.getWidth() / 3, 44, 54)), 12, 14);
    }
    {
        // Kept uncut for the gain label, which also runs below the meter.
        const Rect partBounds = faderBlock;
        Rect part = faderBlock;
        Rect valueRow = bottom(part, 20);
        cutMeter(s, part, f.hasMeter, wide ? 20 : 21, wide ? 2 : 4);
        Rect faderRect = part;
        if (wide)
        {
            faderRect = rect(part.getX(), part.getY() + 3, part.getWidth(), part.getHeight() - 6);
            // A fader that is too thin grows to the left with its right edge fixed, so it does not
            // run into the meter.
            if (faderRect.getWidth() < 38)
                faderRect = rect(faderRect.getRight() - 38, faderRect.getY(), 38, faderRect.getHeight());
        }
        shown(s.fader, faderRect);
        s.faderLook.style = SliderLook::Style::linearVertical;
        // The text may reach 10 px past the fader part but stops 11 px short of the card's edge.
        const int gainRight = std::min(partBounds.getRight() + 10, in.card.getRight() - 11);
        place(s.gainLabel, rect(partBounds.getX(), valueRow.getY(), gainRight - partBounds.getX(), valueRow.getHeight()));
    }

    // Knob block: mute/solo header, separator or effects group, knob grid, button row.
    Rect kb = knobBlock;
    {
        Rect header = top(kb, hh);
        if (wide)
        {
            // With a footer the clear button already sits there; otherwise it takes a square at
            // the header's right end.
            if (!footer)
            {
                place(s.clearButton, right(header, hh));
                right(header, 8);
            }
            const int w = header.getWidth();
            place(s.muteButton, left(header, std::min(w, (w - 5) / 2)));
            left(header, 5);
            place(s.soloButton, header);
        }
        else
        {
            const int w = header.getWidth();
            const int y = header.getY() + 2;
            if (!squeezedHard)
            {
                const int bw = nonNeg(std::min(40, (w - 6) / 2));
                const int x = header.getX() + (w - (2 * bw + 6)) / 2;
                place(s.muteButton, rect(x, y, bw, 20));
                place(s.soloButton, rect(x + bw + 6, y, bw, 20));
            }
            else
            {
                // Without the effects group the clear button joins this row: two buttons, a 6 px
                // gap, a 14 px gap and the 20 px button. For w 100, bw is 30, with mute at 0, solo
                // at 36 and clear at 80.
                const int bw = nonNeg(std::min(40, (w - 40) / 2));
                const int x = header.getX() + (w - (2 * bw + 40)) / 2;
                place(s.muteButton, rect(x, y, bw, 20));
                place(s.soloButton, rect(x + bw + 6, y, bw, 20));
                place(s.clearButton, rect(x + 2 * bw + 20, y, 20, 20));
            }
        }
    }
    if (wide)
    {
        // If the line does not fit, its entry keeps the default 0.
        if (kb.getHeight() >= 10)
            s.separatorLines[1] = top(kb, 10).getCentreY();
    }
    else if (!squeezedHard)
    {
        if (kb.getHeight() >= 13)
        {
            Rect caption = top(kb, 13);
            s.effectsGroupArea = caption;
            if (kb.getHeight() > 20)
            {
                Rect row = top(kb, 21);
                s.effectsGroupArea = caption.getUnion(row);
                place(s.clearButton, right(row, 20));
                right(row, 2);
                place(s.extraActionButton, row);
            }
        }
        if (kb.getHeight() > 4)
            top(kb, 5);
    }
    // The first 5 px of shortage come from this gap, the next 5 from the gap under the grid, and
    // only then does the grid shrink.
    top(kb, 15 - std::min(squeeze, 5));
    // 102 is the full 92 plus the 10 px the gaps have given up. A squeeze of 20 gives 82, one of
    // 39 gives the minimum of 63.
    const int gridHeight = squeeze > 10 ? std::max(63, 102 - squeeze) : 92;
    // A grid that does not fit is skipped whole: knobs and knobArea stay empty and no height is
    // used up.
    if (kb.getHeight() >= gridHeight)
    {
        s.knobArea = top(kb, gridHeight);
        layoutKnobGrid(s, in, s.knobArea);
    }
    top(kb, 10 - std::min(squeeze - std::min(squeeze, 5), 5));
    if (kb.getHeight() >= bh)
    {
        Rect row = top(kb, bh);
        const int gap = wide ? 6 : 4;
        const int w = row.getWidth();
        // A narrow strip has all three buttons for any sound; a wide one drops openButton when
        // there is nothing for it to open and splits the row in two.
        if (!wide || hasEditableSource(f))
        {
            const int cw = (w - 2 * gap) / 3;
            place(s.openButton, left(row, cw));
            left(row, gap);
            place(s.eqPageButton, left(row, cw));
            left(row, gap);
            place(s.autoEqButton, row);
        }
        else
        {
            place(s.eqPageButton, left(row, (w - gap) / 2));
            left(row, gap);
            place(s.autoEqButton, row);
        }
    }
}
} // namespace

bool hasEditableSource(const ChannelFacts& f) noexcept
{
    return f.hostedInstrument || f.organ || f.soundFont || f.loading || f.stageLayer || f.padLike;
}

// A card of 500 gives 220 / 7 = 31; up to 482 the result is 28, and from 532 on it is 36.
int wideRowHeight(int cardHeight) noexcept { return std::clamp((cardHeight - 280) / 7, 28, 36); }

// An editor height of 600 gives 60; the row stops growing at 642.
int wideGlyphRowHeight(int editorHeight) noexcept { return std::clamp((editorHeight - 420) / 3, 24, 74); }

// Pads but does not cut: 7 becomes "07" and 123 stays "123".
juce::String twoDigitPosition(int position) { return juce::String(position).paddedLeft('0', 2); }

// Caption 11 px and gap 3 px come off the bottom, then the largest square that fits, up to 34 or
// 43. A narrow 50 x 44 cell leaves 30 px of height, so the knob is 30 x 30. The side is at least 1
// even in an empty cell.
void placeKnobWithCaption(bool wide, Rect cell, Place& knob, Place& caption)
{
    place(caption, bottom(cell, std::min(cell.getHeight(), 11)));
    bottom(cell, std::min(cell.getHeight(), 3));
    int side = std::min(cell.getHeight(), cell.getWidth() - 4);
    side = std::max(1, std::min(side, wide ? 34 : 43));
    knob.bounds = centred(cell, side, side);
}

// The compact cell of a short strip: an 10 px caption under a square knob.
void placeCompactKnobWithCaption(Rect cell, Place& knob, Place& caption)
{
    place(caption, bottom(cell, std::min(cell.getHeight(), 10)));
    // Unlike the grid cell there is no gap and no upper limit: a 40 x 38 cell gives a 28 px knob.
    const int side = std::max(1, std::min(cell.getHeight(), cell.getWidth() - 4));
    knob.bounds = centred(cell, side, side);
}

void layoutStrip(const StripLayoutInput& in, StripLayout& out)
{
    out.visible = true;
    out.position = in.position;
    out.bounds = in.card;
    out.chipArea = {};
    if (in.wide)
    {
        // Text and icon are set as a pair in both branches, so a strip that changes between wide
        // and narrow does not keep the other form's symbol.
        out.clearButtonText = juce::String();
        out.clearButtonIcon = juce::String("navClear");
    }
    else
    {
        out.clearButtonText = juce::String(juce::CharPointer_UTF8("\xe2\x9c\x95"));
        out.clearButtonIcon = juce::String();
    }
    // Taken from the whole card, so cutting the footer does not change the row height.
    const int q = wideRowHeight(in.card.getHeight());
    Rect inner = in.inner;
    std::optional<Rect> footer;
    // Cut before the choice of layout, so an empty or short wide strip also reports a footerArea.
    // The separator falls in the middle of the 8 px gap above it.
    if (in.wide && in.card.getHeight() >= 430)
    {
        footer = bottom(inner, q);
        out.footerArea = *footer;
        out.separatorLines[2] = footer->getY() - 4;
        bottom(inner, std::min(8, inner.getHeight()));
    }
    if (!in.occupied)
        layoutEmptyStrip(out, in, inner);
    else if (in.tall)
        layoutTallStrip(out, in, inner, q, footer);
    else
        layoutShortStrip(out, in, inner);
}
} // namespace tavrel::editor::layout
