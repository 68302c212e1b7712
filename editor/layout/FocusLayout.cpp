/*
 * Works out where things sit in a view with a tab row on top and one large card below, without
 * touching a component. layoutFocusView settles the channel through focusSelection, resets the
 * strips, cuts the tab row, then gives the remaining area to layoutMasterCard or
 * layoutChannelCard. Placement works by cutting: top, bottom, left and right take a slice off the
 * rectangle passed in and return it, so the order of the cuts is the layout, and a cut whose
 * result is unused is a gap.
 */
#include "editor/layout/FocusLayout.h"

#include "editor/layout/detail/RectCuts.h"

namespace tavrel::editor::layout
{
using namespace detail;

namespace
{
constexpr juce::uint32 dimText = 0xffa3a1ad;
constexpr juce::uint32 white = 0xffffffff;

// The main channel of an active session counts as filled even without a name or hosted instrument,
// so focusSelection can pick it and its card gets the full controls instead of the add button.
bool hasContent(int c, const ChannelFacts& f, const SessionInfo& session) noexcept
{
    return f.hasDisplayName || f.hostedInstrument || (session.active && session.mainChannel == c);
}

// Knob cell: a block of up to 94 centred, caption under a knob of 48 ... 76.
void focusKnobCell(Rect cell, Place& knob, Place& caption)
{
    const int bh = std::min(cell.getHeight(), 94);
    Rect block = rect(cell.getX(), cell.getY() + (cell.getHeight() - bh) / 2, cell.getWidth(), bh);
    const int captionHeight = std::min(bh, 14);
    caption.bounds = bottom(block, captionHeight);
    // The caption is cut first, so the knob is centred in what is left above it. A cell of 100 x
    // 120 gives a block of 94, 80 of it above the caption, and a knob of 76. In a cell 40 wide the
    // clamp raises 36 to 48, and the min on the next line brings the width back to 40.
    const int s = std::clamp(std::min(bh - captionHeight, cell.getWidth() - 4), 48, 76);
    knob.bounds = centred(block, std::min(cell.getWidth(), s), std::min(bh - captionHeight, s));
}

// A column of the fader block: caption on top, knob below, block of up to 110 centred.
void focusKnobColumn(Rect column, int blockHeight, Place& caption, Place& knob)
{
    const int bh = std::min(blockHeight, 110);
    // Centring relies on blockHeight being the column's own height: at 150 the block of 110 starts
    // 20 below the top, 13 go to the caption and 97 to the knob.
    Rect block = rect(column.getX(), column.getY() + (blockHeight - bh) / 2, column.getWidth(), bh);
    caption.bounds = top(block, 13);
    knob.bounds = block;
}

// Controls without a place on this card are hidden outright, because a Place left at `keep` would
// not change the visibility an earlier pass gave its component.
void layoutMasterCard(Rect area, const FocusLayoutInput& in, MasterColumnLayout& m)
{
    m.masterPanelArea = area;
    m.masterFaderLook = {SliderLook::Style::linearHorizontal, SliderLook::TextBox::none, 0, 0, false};
    m.sustainText = juce::String("SUSTAIN");
    m.pedalInvertText = juce::String("INV. PEDAL");
    m.autoEqText = juce::String("AUTO EQ");
    m.punchText = juce::String("PUNCH / PESO");
    m.globalTransposeKnob = m.globalTransposeLabel = m.masterFxLabel = {};
    hidden(m.reverbEditButton);
    hidden(m.limiterMeter);
    for (size_t k = 0; k < 2; ++k)
    {
        hidden(m.masterInsertChoosers[k]);
        hidden(m.masterInsertEditButtons[k]);
        hidden(m.masterInsertModeButtons[k]);
    }

    const int w = area.getWidth(), h = area.getHeight();
    const int l = std::max(w - 32, 0);
    const int mw = std::min(l, 760);
    // The rows and gaps below add up to 403, so margins of 12 need a height of 427 and margins of
    // 8 need 419. Recheck the 430 limit when a row changes.
    const int s = h < 430 ? 8 : 12;
    Rect col = rect(area.getX() + 16 + (l - mw) / 2, area.getY() + s, mw, std::max(h - 2 * s, 0));
    top(col, 4);

    m.masterLabelText = juce::String("MASTER");
    m.masterLabel.bounds = top(col, 32);
    top(col, 6);
    const Rect chooser = top(col, 48);
    shown(m.reverbPresetChooser, chooser);
    top(col, 6);
    Rect returnRow = top(col, 48);
    // Copied before the cuts shrink returnRow, since masterFxArea has to span the full rows.
    // faderRowAll and eqRowAll serve the same purpose further down.
    const Rect returnRowAll = returnRow;
    m.returnLabelText = juce::String("RETORNO");
    shown(m.reverbReturnLabel, left(returnRow, std::min(mw / 4, 76)));
    shown(m.reverbReturnSlider, returnRow);
    m.masterFxArea = span(chooser, returnRowAll);
    top(col, 11);
    m.masterDividerArea = top(col, 1);
    top(col, 11);

    Rect faderRow = top(col, 56);
    const Rect faderRowAll = faderRow;
    if (in.hasMasterMeter)
    {
        // The meter is set from the uncut row: it takes the last 30, inset by 3 at each side. The
        // two cuts then end the fader 6 before that slot.
        const int meterWidth = std::min(30, faderRow.getWidth());
        m.masterMeter.bounds = rect(faderRow.getX() + mw - meterWidth + 3, faderRow.getY() + 1, meterWidth - 6,
                                    faderRow.getHeight() - 2);
        right(faderRow, meterWidth);
        right(faderRow, 6);
    }
    m.masterFader.bounds = faderRow;
    m.masterBusArea = rect(faderRowAll.getX(), faderRowAll.getY(), faderRowAll.getWidth(), std::max(1, faderRowAll.getHeight()));

    top(col, 14);
    const Rect panic = top(col, 54);
    m.panicButton.bounds = panic;
    top(col, 8);
    Rect row = top(col, 48);
    m.globalSustainButton.bounds = left(row, std::min(mw, mw / 2 - 4));
    left(row, 8);
    m.pedalInvertButton.bounds = row;
    top(col, 8);
    Rect eqRow = top(col, 48);
    const Rect eqRowAll = eqRow;
    // The right-hand button takes what is left, so an odd pixel is not lost: 401 gives 196, a gap
    // of 8 and 197.
    m.masterAutoEqButton.bounds = left(eqRow, std::min(mw, (mw - 8) / 2));
    left(eqRow, 8);
    m.masterPunchButton.bounds = eqRow;
    m.liveUtilityArea = span(panic, eqRowAll);
}

void clearMasterForChannelCard(MasterColumnLayout& m)
{
    // A default Place has empty bounds but leaves visibility alone, so the controls in the list
    // below also need an explicit hide.
    m = MasterColumnLayout();
    for (Place* p : {&m.reverbPresetChooser, &m.reverbReturnSlider, &m.reverbReturnLabel, &m.reverbEditButton,
                     &m.masterInsertModeButtons[0], &m.masterInsertModeButtons[1]})
        hidden(*p);
}

// Channel `c` indexes the facts and must be in range; `p` is its place in the visible order and
// only feeds the label, so a channel shown third is labelled 3. The strip must arrive freshly
// reset, because the early returns leave the remaining fields as they were.
void layoutChannelCard(Rect area, int c, int p, const FocusLayoutInput& in, StripLayout& s, FocusLayout& out)
{
    const auto& f = in.channels[(size_t) c];
    s.channelLabelText = "Canal " + juce::String(p + 1);

    Rect card = focusCard(area);
    s.bounds = card;
    out.card = card;
    const bool content = hasContent(c, f, in.session);
    const bool editor = f.hostedInstrument || f.organ || f.soundFont || f.stagePianoOrSampleLayer || f.padLike;

    s.activityBar.bounds = rect(card.getX() + 14, card.getY() + 6, card.getWidth() - 28, 4);
    const int l = std::max(card.getWidth() - 32, 0);
    const int mw = std::min(l, 760);
    Rect col = rect(card.getX() + 16 + (l - mw) / 2, card.getY() + 12, mw, std::max(card.getHeight() - 24, 0));
    top(col, 4);

    Rect header = top(col, 48);
    const Rect headerAll = header;
    // The name label gets whatever the other header cuts leave. At 760 wide, 634 remain after the
    // power button, glyph and gaps; the channel label takes 104 and the name 530.
    s.powerButton.bounds = right(header, std::min(mw, 64));
    right(header, 8);
    s.timbreGlyph.bounds = centred(left(header, 48), 34, 34);
    left(header, 6);
    s.channelLabel.bounds = left(header, std::min(header.getWidth() / 3, 104));
    s.nameLabel.bounds = header;

    if (!content)
    {
        // An empty channel gets only its header and an add button. The fader keeps the hide that
        // layoutFocusView set, as it is shown only further down.
        const int addWidth = std::max(0, std::min(mw - 20, 360));
        const int y = headerAll.getBottom() + 72 + std::max((col.getHeight() - 130) / 2, 0);
        s.addButton.bounds = rect(col.getX() + (mw - addWidth) / 2, y, addWidth, 58);
        return;
    }

    s.knobCaptionTexts = std::array<juce::String, knobCount>{"COMP", "REVERB", "DELAY", "ROTARY", "ATK", "REL", "LOW", "MID", "HIGH"};
    s.autoEqText = juce::String("AUTO EQ");

    top(col, 4);
    s.instrumentChooser.bounds = top(col, 48);
    top(col, 8);

    Rect buttons = bottom(col, 48);
    const int e = editor ? 1 : 0;
    // The last button takes the rest of the row. With the editor button at 760 wide, a cell is
    // (760 - 32) / 5 = 145, four cells and gaps use 612, and 148 remain for auto EQ.
    const int cell = std::min(std::max((mw - 24 - 8 * e) / (4 + e), 48), mw);
    s.muteButton.bounds = left(buttons, cell);
    left(buttons, 8);
    s.soloButton.bounds = left(buttons, cell);
    left(buttons, 8);
    if (editor)
    {
        s.openButton.bounds = left(buttons, cell);
        left(buttons, 8);
    }
    s.eqPageButton.bounds = left(buttons, cell);
    left(buttons, 8);
    s.autoEqButton.bounds = buttons;

    Rect middle = col;
    bottom(middle, 8);
    Rect faderBlock;
    // A wide card puts the fader block left of the knobs, at 760 wide 288 for the block; a
    // narrower one stacks a 96 high block with a horizontal fader above them.
    if (mw >= 560)
    {
        faderBlock = left(middle, std::min(mw, std::clamp(mw * 38 / 100, 190, 360)));
        s.faderLook.style = SliderLook::Style::linearVertical;
        left(middle, 10);
    }
    else
    {
        faderBlock = top(middle, 96);
        s.faderLook.style = SliderLook::Style::linearHorizontal;
        top(middle, 8);
    }

    s.gainLabel.bounds = bottom(faderBlock, 16);
    const int b = faderBlock.getHeight();
    // Each cut is measured on what the one before left. For a block of 400, transpose takes 76,
    // octave 63 of the remaining 318, and the meter with its gap 34, which leaves the fader 215.
    Rect transposeCol = right(faderBlock, std::min(faderBlock.getWidth(), std::clamp(faderBlock.getWidth() / 5, 62, 76)));
    right(faderBlock, 6);
    Rect octaveCol = right(faderBlock, std::min(faderBlock.getWidth(), std::clamp(faderBlock.getWidth() / 5, 62, 76)));
    // infoLabel serves as the caption of the transpose knob.
    focusKnobColumn(transposeCol, b, s.infoLabel, s.transposeSlider);
    focusKnobColumn(octaveCol, b, s.octaveLabel, s.octaveSlider);
    s.transposeLook = {SliderLook::Style::keep, SliderLook::TextBox::below, 44, 15, false};
    s.octaveLook = {SliderLook::Style::keep, SliderLook::TextBox::below, 30, 15, false};
    right(faderBlock, 6);
    if (f.hasMeter)
    {
        const int meterWidth = std::min(28, faderBlock.getWidth());
        s.meter.bounds = rect(faderBlock.getRight() - meterWidth + 3, faderBlock.getY() + 1, meterWidth - 6, b - 2);
        right(faderBlock, meterWidth);
        right(faderBlock, 6);
    }
    s.fader.bounds = faderBlock;
    s.fader.show = Show::show;

    Rect knobs = middle;
    s.knobArea = knobs;
    // The EQ page replaces the other knobs: it returns before the list is built, so their places
    // stay empty.
    if (f.showEqPage)
    {
        const int third = knobs.getWidth() / 3;
        focusKnobCell(left(knobs, third), s.knobs[knobLow], s.knobCaptions[knobLow]);
        focusKnobCell(left(knobs, third), s.knobs[knobMid], s.knobCaptions[knobMid]);
        focusKnobCell(knobs, s.knobs[knobHigh], s.knobCaptions[knobHigh]);
        return;
    }

    std::array<Knob, 6> list{};
    int k = 0;
    list[(size_t) k++] = knobComp;
    list[(size_t) k++] = knobReverb;
    list[(size_t) k++] = knobDelay;
    if (f.rotary)
        list[(size_t) k++] = knobRotary;
    // padLike is not tested here, so such a channel has the editor button and still keeps attack
    // and release.
    if (!(f.hostedInstrument || f.organ || f.soundFont || f.stagePianoOrSampleLayer))
    {
        list[(size_t) k++] = knobAttack;
        list[(size_t) k++] = knobRelease;
    }
    const int kw = knobs.getWidth(), kh = knobs.getHeight();
    // Lays list[from, to) out in one row. The range must not be empty, as its length is the
    // divisor; k is at least 3, and the split further down needs at least 5. The last cell takes
    // the rounding remainder.
    auto fillRow = [&](Rect row, int from, int to) {
        const int cellWidth = std::max(row.getWidth() / (to - from), 1);
        for (int i = from; i < to; ++i)
        {
            Rect cellRect = i == to - 1 ? row : left(row, cellWidth);
            const Knob knob = list[(size_t) i];
            if (knob == knobRotary)
            {
                // The speed chooser is cut from the cell before the knob is placed, so the knob
                // block centres in the space above it.
                s.rotarySpeedChooser.bounds = bottom(cellRect, std::min(cellRect.getHeight(), 48)).reduced(2, 0);
                bottom(cellRect, 3);
            }
            focusKnobCell(cellRect, s.knobs[(size_t) knob], s.knobCaptions[(size_t) knob]);
        }
    };
    // Two rows are used only for five or six knobs in narrow cells with enough height. Six knobs
    // in 330 give 55 each, so they split into two rows of 110 wide cells; at 336 they get 56 and
    // stay in one row.
    if (k < 5 || kw / k > 55 || kh < 112)
        fillRow(knobs, 0, k);
    else
    {
        fillRow(top(knobs, kh / 2), 0, 3);
        fillRow(knobs, 3, k);
    }
}
} // namespace

int focusSelection(int c, const ChannelOrder& order, const SessionInfo& session,
                   const std::array<ChannelFacts, channelCount>& channels) noexcept
{
    const bool valid = c >= 0 && c < channelCount;
    // The shift binds tighter than the `&`: with mask 0b0110 and c = 2 the result is 1. If the
    // main channel is 1, a selection of 2 then becomes 1. A main channel out of range leaves the
    // selection as it is.
    if (valid && session.active && c != session.mainChannel && (session.channelMask >> c & 1u) != 0
        && session.mainChannel >= 0 && session.mainChannel < channelCount)
        return session.mainChannel;
    if (valid)
        return c;
    for (int i = 0; i < order.count; ++i)
    {
        const int ch = order.channels[(size_t) i];
        if (hasContent(ch, channels[(size_t) ch], session))
            return ch;
    }
    return order.count > 0 ? order.channels[0] : 0;
}

Rect focusCard(Rect area) noexcept
{
    // Both limits must hold: 1200 x 800 gives 1000 x 600 with 100 free on each side, while 899 x
    // 800 is used whole.
    if (area.getWidth() >= 900 && area.getHeight() >= 600)
        return centred(area, std::min(area.getWidth(), 1000), 600);
    return area;
}

FocusLayout layoutFocusView(const FocusLayoutInput& in, std::array<StripLayout, channelCount>& strips,
                            MasterColumnLayout& master)
{
    FocusLayout out;
    const int c = focusSelection(in.selectedChannel, in.order, in.session, in.channels);
    out.selectedChannel = c;
    out.selectionChanged = c != in.selectedChannel;
    out.publishedSelection = c < 0 ? -1 : std::min(c, channelCount - 1);
    out.position = std::max(0, in.order.positionOf(c));

    for (int ch = 0; ch < channelCount; ++ch)
    {
        // Every strip starts from defaults with its fader hidden, so nothing of an earlier
        // selection survives in the layout.
        auto& s = strips[(size_t) ch];
        s = StripLayout();
        s.fader.show = Show::hide;
        s.channelLabelColour = ch == c ? white : dimText;
    }

    Rect a = in.content;
    const int w = a.getWidth(), h = a.getHeight();
    Rect tabs = top(a, std::min(h, std::clamp(h / 7, 48, 56)));
    const int n = in.order.count;
    // The row holds n channel tabs, n gaps of 3 and the master tab. For 1000 and eight channels a
    // tab is 976 / 9 = 108, and the master tab gets the remaining 112.
    const int tabWidth = std::max(1, n >= 2 ? (w - 3 * n) / (n + 1) : (w - 3) / 2);
    for (int i = 0; i < n; ++i)
    {
        const int ch = in.order.channels[(size_t) i];
        const Rect chip = left(tabs, std::min(tabs.getWidth(), tabWidth));
        left(tabs, 3);
        out.channelButtons[(size_t) ch].bounds = chip;
        strips[(size_t) ch].chipArea = chip;
    }
    // Buttons of channels outside the order are marked shown too, but their bounds stay empty.
    for (auto& b : out.channelButtons)
        b.show = Show::show;
    out.masterButton = {tabs, Show::show};
    out.masterChipArea = tabs;

    top(a, 6);
    master = MasterColumnLayout();
    if (in.masterShown)
    {
        layoutMasterCard(a, in, master);
        return out;
    }
    clearMasterForChannelCard(master);
    layoutChannelCard(a, c, out.position, in, strips[(size_t) c], out);
    return out;
}
} // namespace tavrel::editor::layout
