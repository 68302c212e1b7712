/*
 * Checks the layout of a single channel strip over its forms: wide, narrow, low, empty and
 * squeezed. stripInput describes an occupied channel at position 3, a case changes the facts it is
 * about, and laidOut runs layoutStrip on a fresh result. A control that a form leaves out is
 * mostly recognised by its empty bounds, so many checks ask for emptiness and not for a flag.
 * Sizes just above and below a limit are tested in pairs, because one pixel can move or remove a
 * whole row.
 */
#include "editor/layout/StripLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavrel::editor::layout;

namespace
{
StripLayoutInput stripInput(Rect card, bool wide, bool tall, int editorHeight)
{
    StripLayoutInput in;
    in.card = card;
    // The inner rectangle must match the form: 11 in from the card when wide, 10 when narrow. The
    // expected positions below are counted from it.
    in.inner = card.reduced(wide ? 11 : 10);
    in.wide = wide;
    in.tall = tall;
    in.position = 3;
    in.editorHeight = editorHeight;
    in.occupied = true;
    in.facts.hasDisplayName = true;
    return in;
}

StripLayout laidOut(const StripLayoutInput& in)
{
    StripLayout s;
    layoutStrip(in, s);
    return s;
}
} // namespace

TEST(StripLayoutRows, RowHeightAndGlyphRowFollowTheirClamps)
{
    EXPECT_EQ(wideRowHeight(560), 36); // 40 clamped
    EXPECT_EQ(wideRowHeight(470), 28); // 27 raised
    // The height follows (h - 420) / 3, rounded down, and never falls below 24: 494 gives 74 / 3 =
    // 24, 641 gives 221 / 3 = 73, and 380 would be negative and is raised to 24.
    EXPECT_EQ(wideGlyphRowHeight(494), 24);
    EXPECT_EQ(wideGlyphRowHeight(642), 74);
    EXPECT_EQ(wideGlyphRowHeight(641), 73);
    EXPECT_EQ(wideGlyphRowHeight(380), 24);
}

TEST(StripLayoutFooter, WideCardOf430HasTheFooterAnd429DoesNot)
{
    const auto without = laidOut(stripInput({0, 0, 150, 429}, true, true, 600));
    EXPECT_TRUE(without.footerArea.isEmpty());
    EXPECT_TRUE(without.midiChannelChooser.bounds.isEmpty());
    // The text belongs to the channel chooser, so it stays unset when the footer that holds the
    // chooser is missing.
    EXPECT_FALSE(without.midiChannelAllText.has_value());
    // An assertion, because comparing the row of an empty rectangle would say nothing about where
    // the button went.
    ASSERT_FALSE(without.clearButton.bounds.isEmpty());
    EXPECT_EQ(without.clearButton.bounds.getY(), without.muteButton.bounds.getY());
    EXPECT_EQ(without.clearButtonIcon.value_or("?"), "navClear");

    const auto with = laidOut(stripInput({0, 0, 150, 430}, true, true, 600));
    // The inner area ends at 430 - 11 = 419, and the row of 28 puts the footer at 391. Clear fills
    // its right end, from 139 - 28 = 111, and the chooser stops 6 before it at 105.
    EXPECT_EQ(with.footerArea, Rect(11, 391, 128, 28));
    EXPECT_EQ(with.separatorLines[2], 387);
    EXPECT_EQ(with.clearButton.bounds, Rect(111, 391, 28, 28));
    EXPECT_EQ(with.midiChannelChooser.bounds, Rect(41, 391, 64, 28));
    EXPECT_EQ(with.midiChannelAllText.value_or(""), "Todos");
}

TEST(StripLayoutTall, WideOccupiedStripStacksHeaderGlyphChooserFaderAndKnobs)
{
    const auto s = laidOut(stripInput({0, 0, 150, 600}, true, true, 600));
    // q = 36; header row at 11 + 2 with the two-digit position.
    EXPECT_EQ(s.channelLabelText.value_or(""), "03");
    EXPECT_EQ(s.channelLabel.bounds, Rect(11, 13, 30, 28));
    // Label and power button differ in height but share a centre line: 13 + 14 = 27 and 15 + 12 =
    // 27.
    EXPECT_EQ(s.powerButton.bounds, Rect(98, 15, 40, 24));
    // Glyph row (600 - 420) / 3 = 60 after a gap of 5.
    EXPECT_EQ(s.timbreGlyph.bounds, Rect(16, 48, 118, 56));
    EXPECT_EQ(s.instrumentChooser.bounds, Rect(11, 110, 128, 36));
    EXPECT_EQ(s.heroArea, Rect(11, 46, 128, 100));
    // Knob block 2q + 127 = 199 at the bottom above the footer band (36 + gap 8).
    const int blockTop = 11 + 578 - 36 - 8 - 199;
    EXPECT_EQ(s.muteButton.bounds.getY(), blockTop);
    EXPECT_EQ(s.separatorLines[1], blockTop + 36 + 5);
    EXPECT_EQ(s.knobArea, Rect(11, blockTop + 36 + 10 + 15, 128, 92));
    EXPECT_EQ(s.autoEqText.value_or(""), "Auto EQ");
    EXPECT_EQ(s.fader.show, Show::show);
    EXPECT_EQ(s.octaveLook.style, SliderLook::Style::incDecButtons);
    // A wide strip has neither the MIDI input chooser nor the framed groups; the narrow one below
    // does have the groups.
    EXPECT_TRUE(s.midiInputChooser.bounds.isEmpty());
    EXPECT_TRUE(s.midiGroupArea.isEmpty());
}

TEST(StripLayoutButtons, WideShowsAbrirOnlyWithAnEditableSourceNarrowAlways)
{
    auto wide = stripInput({0, 0, 150, 600}, true, true, 600);
    const auto plain = laidOut(wide);
    EXPECT_TRUE(plain.openButton.bounds.isEmpty());
    EXPECT_FALSE(plain.eqPageButton.bounds.isEmpty());
    EXPECT_FALSE(plain.autoEqButton.bounds.isEmpty());
    // The input is reused with one fact changed. The earlier result is a separate value and keeps
    // its old bounds.
    wide.facts.soundFont = true;
    EXPECT_FALSE(laidOut(wide).openButton.bounds.isEmpty());

    const auto narrow = laidOut(stripInput({0, 0, 140, 560}, false, true, 600));
    EXPECT_FALSE(narrow.openButton.bounds.isEmpty());
    EXPECT_EQ(narrow.autoEqText.value_or(""), "AUTO");
    EXPECT_EQ(narrow.midiChannelAllText.value_or(""), "Canal: Todos");
    EXPECT_FALSE(narrow.midiGroupArea.isEmpty());
    EXPECT_FALSE(narrow.effectsGroupArea.isEmpty());
    EXPECT_FALSE(narrow.extraActionButton.bounds.isEmpty());
    EXPECT_EQ(narrow.channelLabelText.value_or(""), "Canal 3");
}

TEST(StripLayoutKnobs, ChannelKindChoosesTheKnobsOfTheGrid)
{
    struct Case
    {
        bool wide, organ, hosted, eq;
        std::vector<Knob> shown;
        bool speedChooser;
    };
    // The EQ page overrides the channel kind, as the fourth row shows with organ and hosted also
    // set: no rotary knob and no speed chooser. Otherwise attack and release need a channel that
    // is neither organ nor hosted. Narrow strips drop the delay knob except for a hosted
    // instrument, which has the room that the envelope knobs leave.
    const std::vector<Case> cases{
        {true, false, false, false, {knobComp, knobReverb, knobDelay, knobAttack, knobRelease}, false},
        {true, true, false, false, {knobComp, knobReverb, knobDelay, knobRotary}, true},
        {true, false, true, false, {knobComp, knobReverb, knobDelay}, false},
        {true, true, true, true, {knobLow, knobMid, knobHigh}, false},
        {false, false, false, false, {knobComp, knobReverb, knobAttack, knobRelease}, false},
        {false, true, false, false, {knobComp, knobReverb, knobRotary}, true},
        {false, false, true, false, {knobComp, knobReverb, knobDelay}, false},
        {false, false, false, true, {knobLow, knobMid, knobHigh}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        auto in = c.wide ? stripInput({0, 0, 150, 600}, true, true, 600) : stripInput({0, 0, 140, 560}, false, true, 600);
        in.facts.organ = c.organ;
        in.facts.hostedInstrument = c.hosted;
        in.facts.showEqPage = c.eq;
        const auto s = laidOut(in);
        // Going through every knob also catches one that is shown but should not be, and a caption
        // must come and go with its knob.
        for (int k = 0; k < knobCount; ++k)
        {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), Knob(k)) != c.shown.end();
            EXPECT_EQ(!s.knobs[(size_t) k].bounds.isEmpty(), expected) << "case " << i << " knob " << k;
            EXPECT_EQ(!s.knobCaptions[(size_t) k].bounds.isEmpty(), expected) << "case " << i << " caption " << k;
        }
        EXPECT_EQ(!s.rotarySpeedChooser.bounds.isEmpty(), c.speedChooser) << i;
    }
    // Narrow hosted instrument: DELAY alone in the lower row.
    auto hosted = stripInput({0, 0, 140, 560}, false, true, 600);
    hosted.facts.hostedInstrument = true;
    const auto h = laidOut(hosted);
    EXPECT_GT(h.knobs[knobDelay].bounds.getY(), h.knobs[knobComp].bounds.getY());
}

TEST(StripLayoutShort, LowWindowsUseShortCaptionsAndOneKnobRow)
{
    const auto s = laidOut(stripInput({0, 0, 140, 300}, false, false, 340));
    const auto& captions = s.knobCaptionTexts.value();
    EXPECT_EQ(captions[knobComp], "CMP");
    EXPECT_EQ(captions[knobReverb], "REV");
    EXPECT_EQ(captions[knobAttack], "ATK");
    EXPECT_EQ(captions[knobRelease], "REL");
    // The captions of the EQ knobs are filled in although this strip does not show that page, so
    // the texts do not depend on which knobs are visible.
    EXPECT_EQ(captions[knobLow], "LO");
    EXPECT_EQ(captions[knobHigh], "HI");
    EXPECT_EQ(s.autoEqText.value_or(""), "EQ");
    EXPECT_TRUE(s.timbreGlyph.bounds.isEmpty());
    EXPECT_TRUE(s.nameLabel.bounds.isEmpty());
    // Inner (10, 10, 120, 280): button row is its bottom 18, the knob row 38 above a gap of 7.
    EXPECT_EQ(s.knobArea, Rect(10, 290 - 18 - 7 - 38, 120, 38));
    const int knobY = s.knobs[knobComp].bounds.getY();
    for (Knob k : {knobReverb, knobAttack, knobRelease})
        EXPECT_EQ(s.knobs[(size_t) k].bounds.getY(), knobY);
    // Mute and solo: 42 wide, 6 apart, centred.
    EXPECT_EQ(s.muteButton.bounds, Rect(10 + (120 - 90) / 2, 290 - 18 - 7 - 38 - 13 - 20, 42, 20));
    EXPECT_EQ(s.soloButton.bounds.getX(), s.muteButton.bounds.getRight() + 6);

    const auto tall = laidOut(stripInput({0, 0, 140, 560}, false, true, 600));
    EXPECT_EQ(tall.knobCaptionTexts.value()[knobAttack], "ATTACK");
}

TEST(StripLayoutEmpty, EmptyChannelShowsItsNumberAndTheAddButton)
{
    auto in = stripInput({10, 8, 148, 584}, true, true, 600);
    // The display name fact stays set, so it is the occupied flag alone that makes the strip
    // empty.
    in.occupied = false;
    const auto s = laidOut(in);
    // The button starts 16 below the middle of the card, 8 + 584 / 2 = 300, and is inset 10 from
    // the card's sides. The label follows the inner rectangle instead, which is inset 11, so their
    // left edges differ by one.
    EXPECT_EQ(s.addButton.bounds, Rect(20, 8 + 292 + 16, 128, 40));
    EXPECT_EQ(s.addButtonTooltip.value_or(""), "Adicionar instrumento ao canal 3");
    EXPECT_EQ(s.channelLabelText.value_or(""), "03");
    EXPECT_EQ(s.channelLabel.bounds, Rect(21, 21, 126, 26));
    EXPECT_EQ(s.fader.show, Show::hide);
    EXPECT_TRUE(s.knobArea.isEmpty());
    for (const Place* p : {&s.powerButton, &s.instrumentChooser, &s.meter, &s.knobs[0], &s.muteButton, &s.clearButton})
        EXPECT_TRUE(p->bounds.isEmpty());

    auto narrow = stripInput({5, 44, 140, 400}, false, true, 480);
    narrow.occupied = false;
    EXPECT_EQ(laidOut(narrow).channelLabelText.value_or(""), "Canal 3");
}

TEST(StripLayoutSqueeze, NarrowStripSqueezedHardPutsClearBesideMuteAndSolo)
{
    // The same narrow, tall form at 560 high has room for the extra action button and the effects
    // group. At 300 both are given up, and clear moves into the row of mute and solo, with a wider
    // gap of 14 to set it apart from them.
    const auto s = laidOut(stripInput({0, 0, 140, 300}, false, true, 400));
    ASSERT_FALSE(s.clearButton.bounds.isEmpty());
    EXPECT_EQ(s.clearButton.bounds.getY(), s.muteButton.bounds.getY());
    EXPECT_EQ(s.clearButton.bounds.getX(), s.soloButton.bounds.getRight() + 14);
    EXPECT_TRUE(s.extraActionButton.bounds.isEmpty());
    EXPECT_TRUE(s.effectsGroupArea.isEmpty());
    EXPECT_EQ(s.clearButtonText.value_or(""), juce::String(juce::CharPointer_UTF8("\xe2\x9c\x95")));
}
