/*
 * Lays out the master column in a tall or a short form. The tall form first divides the height
 * into effects, bus and utility areas stored in `out`, and the section functions then read their
 * area back from there, so the areas must be set before those calls. Its wide variant takes the
 * heights from wideMasterSections, the narrow one computes them in place. The short form has no
 * sections and cuts its rows one after another.
 */
#include "editor/layout/MasterColumnLayout.h"

#include "editor/layout/detail/RectCuts.h"

#include <cmath>

namespace tavrel::editor::layout
{
using namespace detail;

namespace
{
// Effects section: two insert slots, the reverb and its return.
void layoutFxSection(const MasterColumnInput& in, MasterColumnLayout& out, int artworkExtra, int rowLimit)
{
    const bool wide = in.wide;
    const Rect fx = out.masterFxArea;
    Rect region = rect(fx.getX() + 8, fx.getY(), fx.getWidth() - 16, fx.getHeight() - (wide ? 12 : 8));
    top(region, wide ? 2 : 0);
    top(region, wide ? 21 : 10);
    top(region, 4);
    // Cut before the height is measured, so the rows below share only what the artwork leaves.
    out.masterArtworkArea = artworkExtra > 0 ? top(region, artworkExtra) : Rect();
    const int c = region.getHeight();

    int g, j, hr;
    if (wide)
    {
        // From 87 up, gaps of 6 still leave room for three rows of 17 and a return row of 18: 18 +
        // 51 + 18 = 87. Below that the gaps drop to 3.
        g = c >= 87 ? 6 : 3;
        // The return row gets what three rows of 17 leave, within 18 to 30, and the other rows
        // share the rest. At c = 126 that is 30 for the return row and (126 - 18 - 30) / 3 = 26
        // for each of the others.
        j = std::clamp(c - 3 * g - 51, 18, 30);
        hr = (c - 3 * g - j) / 3;
        if (hr <= 16)
            hr = 17;
        hr = std::min(hr, rowLimit);
    }
    else
    {
        g = 3;
        j = 18;
        // The narrow area without artwork is 108 to 126 high, which leaves c at 86 to 104 and rows
        // of 19 to 21.
        hr = std::clamp((c - 9) / 4, 17, 21);
    }

    for (size_t k = 0; k < 2; ++k)
    {
        Rect row = top(region, hr);
        top(region, g);
        if (wide)
        {
            out.masterSlotLabels[k].bounds = left(row, 58);
            left(row, 4);
        }
        // Buttons are cut from the right only when shown, so the chooser widens over the space of
        // a missing one. The narrow form keeps the mode button even for a slot without a plug-in.
        if (in.insertHasPlugin[k])
        {
            shown(out.masterInsertEditButtons[k], right(row, 50));
            right(row, 4);
        }
        else
            hidden(out.masterInsertEditButtons[k]);
        if (!wide || in.insertHasPlugin[k])
        {
            shown(out.masterInsertModeButtons[k], right(row, 34));
            right(row, 4);
        }
        else
            hidden(out.masterInsertModeButtons[k]);
        shown(out.masterInsertChoosers[k], row);
    }

    Rect reverbRow = top(region, hr);
    top(region, g);
    if (wide)
    {
        out.masterSlotLabels[2].bounds = left(reverbRow, 58);
        left(reverbRow, 4);
    }
    shown(out.reverbEditButton, right(reverbRow, wide ? 58 : 50));
    right(reverbRow, 4);
    shown(out.reverbPresetChooser, reverbRow);

    Rect returnRow = top(region, j);
    out.returnLabelText = juce::String(wide ? "Retorno" : "RETORNO");
    out.returnLabelFont = wide ? FontSpec{true, 13.0f, false, 0.0f, -1} : FontSpec{true, 9.0f, true, 0.14f, -1};
    shown(out.reverbReturnLabel, left(returnRow, wide ? 58 : 46));
    left(returnRow, 4);
    shown(out.reverbReturnSlider, returnRow);
}

// Section body: the area less its side margins, top margin with caption band and bottom margin.
Rect sectionBody(const Rect& area, bool wide)
{
    // The vertical margins add up to 33 when wide and 18 when narrow. wideMasterSections counts
    // the same 33 in its utility height, so the two must change together.
    Rect r = rect(area.getX() + 8, area.getY(), area.getWidth() - 16, area.getHeight());
    const int margin = wide ? 6 : 4;
    top(r, margin + (wide ? 21 : 10));
    bottom(r, margin);
    return r;
}

void layoutBusSection(const MasterColumnInput& in, MasterColumnLayout& out)
{
    Rect r = sectionBody(out.masterBusArea, in.wide);
    // Taken before the cuts, so the meter's share refers to the full width: 140 gives 58, while
    // 100 gives 42, raised to 50, and 160 gives 67, held at 64.
    const int w = r.getWidth();
    if (in.hasLimiterMeter)
    {
        shown(out.limiterMeter, right(r, 28));
        right(r, 4);
    }
    if (in.hasMasterMeter)
    {
        const int wanted = w * 42 / 100;
        shown(out.masterMeter, right(r, wanted >= 50 ? std::min(wanted, 64) : 50));
        right(r, 6);
    }
    shown(out.masterFader, r);
    out.masterFaderLook = {SliderLook::Style::linearVertical, SliderLook::TextBox::below, std::min(r.getWidth(), 74), 18, false};
    out.masterFaderComponentId = juce::String("masterFader");
}

void layoutUtilitySection(const MasterColumnInput& in, MasterColumnLayout& out, int rowHeight)
{
    Rect r = sectionBody(out.liveUtilityArea, in.wide);
    const int w = r.getWidth();
    if (in.wide)
    {
        const bool p = in.pluginBuild;
        Rect row1 = top(r, rowHeight);
        out.transposeKnobLook = {SliderLook::Style::incDecButtons, SliderLook::TextBox::left, 46, rowHeight, true};
        // At a row height of 28 the control may be 110 wide, but in a width of 160 the
        // three-fifths limit makes it 96. The label takes the rest.
        out.globalTransposeKnob.bounds = right(row1, std::min({w, w * 3 / 5, 2 * rowHeight + 54}));
        // Shown again: a narrow pass before may have hidden it.
        shown(out.globalTransposeLabel, row1);
        out.transposeLabelText = juce::String(juce::CharPointer_UTF8("Transposi\xc3\xa7\xc3\xa3o"));
        out.transposeLabelFont = {true, 14.0f, false, 0.0f, -1};
        out.transposeLabelJustify = Justify::centredLeft;
        top(r, 6);
        Rect row2 = top(r, rowHeight);
        Rect row3;
        if (p)
        {
            top(r, 6);
            row3 = top(r, rowHeight);
        }
        const int cells = p ? 2 : 3;
        // One gap fewer than there are cells: 200 wide gives 97 for two cells and 62 for three,
        // where the last one takes the remaining 64.
        const int cw = (w - 6 * cells + 6) / cells;
        out.toggleAsButton = true;
        out.sustainText = juce::String("Sustain");
        out.autoEqText = juce::String("Auto EQ");
        out.punchText = juce::String("Peso");
        shown(out.globalSustainButton, left(row2, cw));
        left(row2, 6);
        // The plug-in build spreads four buttons over two rows; otherwise three share one row and
        // the pedal button is hidden.
        if (p)
        {
            shown(out.masterAutoEqButton, row2);
            shown(out.masterPunchButton, left(row3, cw));
            left(row3, 6);
            out.pedalInvertText = juce::String("Inverter pedal");
            shown(out.pedalInvertButton, row3);
        }
        else
        {
            shown(out.masterAutoEqButton, left(row2, cw));
            left(row2, 6);
            shown(out.masterPunchButton, row2);
            out.pedalInvertText = juce::String("Inv.");
            hidden(out.pedalInvertButton);
        }
        return;
    }

    // Only the narrow form places the panic button here; for the wide one layoutTallColumn does
    // it. It is cut from the bottom first, so the rows above compete for what remains.
    shown(out.panicButton, bottom(r, std::clamp(r.getHeight() / 4, 36, 42)));
    bottom(r, 5);
    const int half = (w - 6) / 2;
    Rect row = top(r, 18);
    shown(out.globalSustainButton, left(row, half));
    left(row, 6);
    shown(out.pedalInvertButton, row);
    top(r, 3);
    // Auto EQ and punch give way first, then the transpose label, so that the knob keeps some
    // height. An area of 140 leaves 60 here, so the two buttons go, the label stays and the knob
    // gets 48. An area of 180 leaves 96 and keeps them all, with 63 for the knob.
    if (r.getHeight() >= 69)
    {
        Rect eqRow = top(r, 18);
        shown(out.masterAutoEqButton, left(eqRow, half));
        left(eqRow, 6);
        shown(out.masterPunchButton, eqRow);
        top(r, 3);
    }
    else
    {
        hidden(out.masterAutoEqButton);
        hidden(out.masterPunchButton);
    }
    if (r.getHeight() >= 37)
    {
        shown(out.globalTransposeLabel, top(r, 10));
        top(r, 2);
    }
    else
        hidden(out.globalTransposeLabel);
    const int side = std::min(r.getWidth(), r.getHeight());
    shown(out.globalTransposeKnob, centred(r, side, side));
}

void layoutTallColumn(const MasterColumnInput& in, MasterColumnLayout& out)
{
    const bool wide = in.wide;
    out.desktopShell = wide;
    // These texts and looks are starting values. In the wide form layoutUtilitySection replaces
    // several of them, so it has to run after this.
    out.sustainText = juce::String("Sustain");
    out.pedalInvertText = juce::String("Inverter pedal");
    out.refreshAutoEqLabel = true;
    out.transposeKnobLook = {SliderLook::Style::rotary, SliderLook::TextBox::none, 0, 0, false};
    out.transposeLabelText = juce::String("TRANSPOSE");
    out.transposeLabelFont = {true, 10.0f, false, 0.0f, -1};
    out.transposeLabelJustify = Justify::centred;

    Rect r = in.inner;
    if (!wide)
    {
        out.masterLabel.bounds = rect(r.getX(), r.getY() + 4, r.getWidth(), 22);
        top(r, 4 + 22 + 6);
    }
    out.masterDividerArea = {};

    // The 16 are the two gaps of 8 between the narrow form's three areas.
    const int budget = std::max(100, r.getHeight() - 16);
    out.masterArtworkName = masterArtworkNameFor(in.insertChooserTexts);
    const int artwork = (out.masterArtworkName.isNotEmpty() && budget >= (wide ? 550 : 500)) ? (wide ? 32 : 44) : 0;

    int rowHeight = 0;
    if (!wide)
    {
        const int fxWanted = artwork + std::clamp(juce::roundToInt(budget * 0.22), 108, 126);
        const int utilityWanted = std::clamp(juce::roundToInt(budget * 0.30), 140, 180);
        out.masterFxArea = top(r, fxWanted);
        top(r, 8);
        // The bus area is held at 198 or more and the utility area takes the remainder. A budget
        // of 600 splits into 126, 294 and 180; a budget of 400 gives 108 and 198, leaving 94 for
        // utility.
        out.masterBusArea = top(r, std::max(198, budget - utilityWanted - fxWanted));
        top(r, 8);
        out.liveUtilityArea = r;
    }
    else
    {
        const auto s = wideMasterSections(r.getHeight(), in.pluginBuild, artwork);
        rowHeight = s.rowHeight;
        if (in.pluginBuild)
        {
            // The wide form cuts upwards from the bottom edge: panic, effects, utility. The bus
            // area receives what is left at the top, so rounding and spare height end up there.
            shown(out.panicButton, bottom(r, s.panic));
            bottom(r, s.gap);
        }
        else
            hidden(out.panicButton);
        out.masterFxArea = bottom(r, s.fx);
        bottom(r, s.gap);
        out.liveUtilityArea = bottom(r, s.utility);
        bottom(r, s.gap);
        out.masterBusArea = r;
    }

    layoutFxSection(in, out, artwork, wide ? rowHeight : 1 << 20);
    layoutBusSection(in, out);
    layoutUtilitySection(in, out, rowHeight);
}

void layoutShortColumn(const MasterColumnInput& in, MasterColumnLayout& out)
{
    // Only the text box is decided; the style keeps the value `out` came with.
    out.masterFaderLook.box = SliderLook::TextBox::none;
    out.sustainText = juce::String("SUS");
    out.pedalInvertText = juce::String("Inv.");
    out.autoEqText = juce::String("EQ");
    out.punchText = juce::String("PESO");
    out.transposeLabelText = juce::String("TRANSPOSE");

    Rect r = in.inner;
    top(r, 3);
    out.masterLabel.bounds = top(r, 16);
    top(r, 2);
    out.masterFxLabel.bounds = top(r, 10);
    top(r, 2);
    for (size_t k = 0; k < 2; ++k)
    {
        Rect row = top(r, 20);
        // The edit button's space is cut even when the button is hidden, so the mode button and
        // chooser do not move when a plug-in comes or goes.
        Rect edit = right(row, 40);
        if (in.insertHasPlugin[k])
            shown(out.masterInsertEditButtons[k], edit);
        else
            hidden(out.masterInsertEditButtons[k]);
        right(row, 3);
        shown(out.masterInsertModeButtons[k], right(row, 32));
        right(row, 3);
        shown(out.masterInsertChoosers[k], row);
        if (k == 0)
            top(r, 2);
    }
    top(r, 2);
    Rect reverbRow = top(r, 18);
    shown(out.reverbEditButton, right(reverbRow, 38));
    right(reverbRow, 2);
    shown(out.reverbPresetChooser, reverbRow);
    top(r, 2);
    Rect returnRow = top(r, 16);
    shown(out.reverbReturnLabel, left(returnRow, 36));
    left(returnRow, 2);
    shown(out.reverbReturnSlider, returnRow);
    hidden(out.limiterMeter);
    top(r, 3);
    out.masterDividerArea = top(r, 1);
    top(r, 3);

    // The rows above use 120 of the height and the button column below needs 124, so the short
    // form fills 244.
    const int w = r.getWidth();
    // In a width of 140 the column takes 64; after its gap and the meter with its gap, the fader
    // has 47.
    Rect column = right(r, std::min({w, w * 3 / 5, 64}));
    Rect leftPart = r;
    right(leftPart, 4);
    if (in.hasMasterMeter)
    {
        out.masterMeter.bounds = right(leftPart, 23);
        right(leftPart, 2);
    }
    out.masterFader.bounds = leftPart;

    out.panicButton.bounds = top(column, 18);
    top(column, 3);
    Rect block = top(column, 44);
    shown(out.globalTransposeLabel, bottom(block, 8));
    // The label takes 8 of the 44 first, which leaves a square knob of at most 36.
    const int side = std::min(block.getWidth(), block.getHeight());
    out.globalTransposeKnob.bounds = centred(block, side, side);
    top(column, 3);
    out.globalSustainButton.bounds = top(column, 16);
    top(column, 3);
    out.pedalInvertButton.bounds = top(column, 16);
    top(column, 3);
    Rect eqRow = top(column, 18);
    out.masterAutoEqButton.bounds = left(eqRow, std::max(1, (column.getWidth() - 3) / 2));
    left(eqRow, 3);
    out.masterPunchButton.bounds = eqRow;
}
} // namespace

juce::String masterArtworkNameFor(const std::array<juce::String, 2>& insertChooserTexts)
{
    // The first slot with a match wins, and the result is the chooser's whole text, not the
    // matched word. Case is ignored.
    for (const auto& text : insertChooserTexts)
        for (const char* known : {"bigsky", "pianoteq", "keyscape"})
            if (text.containsIgnoreCase(known))
                return text;
    return {};
}

WideMasterSections wideMasterSections(int l, bool pluginBuild, int artworkExtra) noexcept
{
    const int p = pluginBuild ? 1 : 0;
    WideMasterSections s;
    // The row height grows by 1 for every 8 of height, from 28 at 584 and below to 36 at 648 and
    // above.
    s.rowHeight = std::clamp((l - 360) / 8, 28, 36);
    const int r = s.rowHeight;
    s.fx = artworkExtra + 3 * (r + 6) + 63;
    s.utility = 33 + 2 * r + (p ? r + 12 : 6);
    s.panic = p ? r + 12 : 0;
    // Positive when the wanted heights do not fit. At exactly 0, with p + 2 gaps of 8, the bus
    // area is left with 155.
    int overflow = s.utility + s.fx + s.panic + 8 * p + 171 - l;
    // The shortage is taken from effects down to 110, then from panic down to 30, and last from
    // the gaps. A plug-in build at 440 is 73 short: effects give 55, panic 10, and the last 8 over
    // three gaps reduce each from 8 to 5.
    if (overflow > 0)
    {
        const int fromFx = std::min(overflow, std::max(0, s.fx - 110));
        s.fx -= fromFx;
        overflow -= fromFx;
    }
    if (overflow > 0 && p)
    {
        const int fromPanic = std::min(overflow, std::max(0, s.panic - 30));
        s.panic -= fromPanic;
        overflow -= fromPanic;
    }
    s.gap = overflow > 0 ? std::clamp(8 - (int) std::ceil(overflow / double(p + 2)), 3, 8) : 8;
    return s;
}

// Neither branch resets `out`: a field that the chosen form does not write keeps the value the
// caller passed in.
void layoutMasterColumn(const MasterColumnInput& in, MasterColumnLayout& out)
{
    if (in.tall)
        layoutTallColumn(in, out);
    else
        layoutShortColumn(in, out);
}
} // namespace tavrel::editor::layout
