// The panel's knobs, effect edits, readouts and LIVE MODE store: what a knob
// turn or a press does to the panel's values, what it hands the owner and the
// engine, what the player reads, and what is heard.
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/ui/StoreTestSupport.h"
#include "nord/ui/canvas/LayerFxEdits.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelKnobEdits.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tavreldaw::nord::NordLayerFxEdit;
using tavreldaw::nord::NordPanelCanvas;
using tavreldaw::nord::PanelCmd;
using tavreldaw::nord::PanelKnob;

namespace canvasknobs_test
{
// An owner that keeps one layer's effect record, applies every edit the panel
// hands it and shows the result on the panel again, as the editor overlay does.
struct FxOwner
{
    // The owner's copy is the master; the panel holds a separate copy in layerFx. A test that
    // writes to state directly must assign it to canvas.layerFx again, or the next press works
    // from the old values.
    NordLayerFxState state;
    // Counts applied edits, so a test can tell one edit from several and notice a press that made
    // none.
    int edits = 0;
    std::vector<std::pair<int, int>> commands;

    // Both callbacks keep the address of this object, and one keeps the canvas too. The owner must
    // therefore stay where it was built for as long as the canvas may call it, and must not be
    // copied or moved.
    explicit FxOwner(NordPanelCanvas& canvas)
    {
        canvas.layerFx = state;
        // The edit arrives as a function that changes a record in place. It runs on the master
        // first and the result is then copied back, so a second press starts from what the first
        // one left.
        canvas.onEditLayerFx = [this, &canvas](const NordLayerFxEdit& edit) {
            edit(state);
            ++edits;
            canvas.layerFx = state;
        };
        // The command is kept as its number so that it can be compared as a plain pair. In these
        // tests 14 carries the unison count and 16 the AMP/EQ switch.
        canvas.onPanelCommand = [this](PanelCmd cmd, int value) { commands.emplace_back((int) cmd, value); };
    }
};

// ---- knob turns on a panel without an engine ----

struct KnobCase
{
    // Printed when the case fails; it plays no part in the turn itself.
    const char* what;
    int control;
    // Turns applied one after another to the same panel, as fractions of the whole travel: 1.0 is
    // the full range and 0.2 then 0.05 on GLIDE add up to 25%.
    std::vector<float> deltas;
    const char* readout;
};

class KnobReadouts : public ::testing::TestWithParam<KnobCase>
{};

// Builds the panel with a null engine, so the readout must come from the panel's own values.
// Controls whose value lives in a session then show 0, and a control with no target shows its
// message instead of failing.
TEST_P(KnobReadouts, TurnGivesTheReadout)
{
    const auto& c = GetParam();
    NordPanelCanvas canvas(nullptr, 0);
    for (float d : c.deltas)
        canvas.editKnob(c.control, d);
    // The expected text is decoded as UTF-8 before the comparison. The readout checked is the one
    // left by the last turn of the case.
    EXPECT_EQ(canvas.readoutText, juce::String(juce::CharPointer_UTF8(c.readout))) << c.what;
    EXPECT_EQ(canvas.lastControl, c.control);
}

// The synth values start at 0.8, 0, 0, 0, 0.02, 0.55, 0.3 and glide at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, KnobReadouts,
    ::testing::Values(KnobCase { "filter up", 130, { 0.1f }, "FILTER FREQ  90%" },
                      KnobCase { "filter clamps at the top", 130, { 0.5f }, "FILTER FREQ  100%" },
                      KnobCase { "resonance clamps at 0", 131, { -0.3f }, "FILTER RES  0%" },
                      KnobCase { "env amount", 129, { 0.25f }, "FILTER ENV AMT  25%" },
                      KnobCase { "osc ctrl", 125, { 0.333f }, "OSC CTRL  33%" },
                      KnobCase { "glide", 116, { 0.2f, 0.05f }, "GLIDE  25%" },
                      // A drag of 130 pixels is the whole travel: 127 steps, clamped.
                      KnobCase { "rotary drive full drag", 5, { 130.0f / 130.0f }, "ROTARY DRIVE  100%" },
                      // With Shift the same drag is a quarter: 31 steps of 127.
                      KnobCase { "rotary drive fine drag", 5, { 130.0f / 520.0f }, "ROTARY DRIVE  24%" },
                      KnobCase { "arp rate without a session", 111, { 0.1f }, "ARP RATE  0" },
                      KnobCase { "lfo amount without a session", 120, { 0.1f }, "LFO AMOUNT  0" },
                      KnobCase { "eq bass", 163, { -0.25f }, "EQ BASS" },
                      KnobCase { "comp amount", 189, { 0.2f }, "COMP AMOUNT" },
                      KnobCase { "delay tempo", 174, { 0.01f }, "DELAY TIME" },
                      KnobCase { "reverb amount", 202, { 0.1f }, "REVERB AMOUNT" },
                      KnobCase { "attack encoder", 102, { 0.1f }, "ATTACK  15" },
                      KnobCase {
                          "knob without an engine target", 126, { 0.1f }, "OSC ENV AMT: sem motor ligado neste app" }));

// morphSource picks which morph an effect knob edits: 0 is the wheel, 1 aftertouch and 2 the
// control pedal, while -1 elsewhere in these tests means none. The readout must name the source,
// since the base amount stays as it was.
TEST(CanvasKnobs, MorphArmedPrefixesEffectKnobsOnly)
{
    NordPanelCanvas canvas(nullptr, 0);
    canvas.morphSource = 0;
    canvas.editKnob(202, 0.1f);
    EXPECT_EQ(canvas.readoutText, "MORPH WHEEL -> REVERB AMOUNT");
    canvas.morphSource = 2;
    canvas.editKnob(174, 0.1f);
    EXPECT_EQ(canvas.readoutText, "MORPH CTRL PEDAL -> DELAY TIME");
    canvas.editKnob(189, 0.1f); // COMP AMOUNT has no morph
    EXPECT_EQ(canvas.readoutText, "COMP AMOUNT");
    canvas.morphSource = 1;
    canvas.editKnob(142, 0.1f);
    EXPECT_EQ(canvas.readoutText, "MORPH AFTER TOUCH -> MOD 1 AMOUNT");
}

// A turn is scaled to steps of 1/127; whole steps move the value and the fraction waits in
// knobResidue. Without that carry, slow drags made of tiny moves would never change anything.
TEST(CanvasKnobs, SmallMovesAccumulateInTheSharedResidue)
{
    NordPanelCanvas canvas(nullptr, 0);
    for (int i = 0; i < 10; ++i)
        canvas.editKnob(5, 0.001f); // 10 x 0.127 steps
    // 0.127 steps ten times is 1.27, so the value moves by one and about 0.27 of a step stays in
    // the residue.
    EXPECT_EQ(canvas.rotaryDrive, 1);
    // Back and forth leaves no drift.
    canvas.rotaryDrive = 50;
    // The leftover 0.27 from the first half has to go, because the last check expects the residue
    // to end at zero.
    canvas.knobResidue = 0.0f;
    // Each swing is 0.003 x 127 = 0.381 of a step, too little for a whole one, and the next swing
    // takes it back. After ten pairs both the value and the residue must be where they began.
    for (int i = 0; i < 20; ++i)
        canvas.editKnob(5, i % 2 == 0 ? 0.003f : -0.003f);
    EXPECT_EQ(canvas.rotaryDrive, 50);
    EXPECT_NEAR(canvas.knobResidue, 0.0f, 1e-4f);
}

TEST(CanvasKnobs, SynthKnobsTellTheOwnerAndClamp)
{
    NordPanelCanvas canvas(nullptr, 0);
    std::vector<std::pair<int, float>> told;
    canvas.onSynthKnob = [&](int i, float d) { told.emplace_back(i, d); };
    std::vector<std::pair<PanelKnob, float>> knobs;
    canvas.onPanelKnob = [&](PanelKnob k, float d) { knobs.emplace_back(k, d); };

    canvas.editKnob(130, 0.5f);
    EXPECT_FLOAT_EQ(canvas.synthKnob[0], 1.0f);
    // The display page decides what the three encoders 102 to 104 edit. On page 0 the third one is
    // RELEASE, synth value 6; on page 1 the second one is the resonance, synth value 1.
    canvas.displayPage = 0;
    // RELEASE starts at 0.3, so a turn of -1.0 ends at 0 and not at -0.7.
    canvas.editKnob(104, -1.0f); // RELEASE
    EXPECT_FLOAT_EQ(canvas.synthKnob[6], 0.0f);
    canvas.displayPage = 1;
    canvas.editKnob(103, 0.4f); // RES
    EXPECT_FLOAT_EQ(canvas.synthKnob[1], 0.4f);
    // The size is asserted before the entries are read, because indexing past the end of a short
    // vector would be undefined.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], std::make_pair(0, 0.5f));
    EXPECT_EQ(told[1], std::make_pair(6, -1.0f));
    EXPECT_EQ(told[2], std::make_pair(1, 0.4f));

    // These three knobs report through onPanelKnob with a named knob instead of an index. EQ BASS
    // goes from its middle position 0.5 to 0.25, EQ MID FREQ is stopped at 1.0, and GLIDE, already
    // at 0, stays there.
    canvas.editKnob(163, -0.25f);
    canvas.editKnob(162, 0.75f);
    canvas.editKnob(116, -0.5f);
    ASSERT_EQ(knobs.size(), 3u);
    EXPECT_EQ(knobs[0].first, PanelKnob::EqBass);
    EXPECT_EQ(knobs[1].first, PanelKnob::EqMidFreq);
    EXPECT_EQ(knobs[2].first, PanelKnob::Glide);
    EXPECT_FLOAT_EQ(canvas.eqBass, 0.25f);
    EXPECT_FLOAT_EQ(canvas.eqMidFreq, 1.0f);
    EXPECT_FLOAT_EQ(canvas.glide, 0.0f);
    // The drawn positions follow.
    EXPECT_FLOAT_EQ(canvas.knobValue(163), 0.25f);
    EXPECT_FLOAT_EQ(canvas.knobValue(130), 1.0f);
    // An id that is no control gets the middle position, so drawing code has a usable value for
    // it.
    EXPECT_FLOAT_EQ(canvas.knobValue(999), 0.5f);
}

// The encoder counts in units of 1/130 of the travel and needs 14 of them for one notch. Units
// short of a notch are kept for the next turn, and the unison count is held to 0 to 3.
TEST(CanvasKnobs, UnisonEncoderNeedsFourteenUnitsPerStepAndStaysInRange)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    canvas.displayPage = 2;
    // 13 units are one short of a notch: no command goes out, but the readout still appears with
    // the unchanged value.
    canvas.editKnob(104, 13.0f / 130.0f);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(canvas.readoutText, "UNISON  OFF");
    // 13 + 1.5 = 14.5 units, which is one notch. If the first turn's units were dropped, this turn
    // alone would do nothing.
    canvas.editKnob(104, 1.5f / 130.0f);
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0], std::make_pair(14, 1));
    EXPECT_EQ(canvas.readoutText, "UNISON  1");
    canvas.editKnob(104, 1.0f); // 130 units: 9 notches, capped at 3
    EXPECT_EQ(canvas.synthUnison, 3);
    EXPECT_EQ(owner.commands.back(), std::make_pair(14, 3));
    // 260 units downwards is far more than three notches, so the count ends at 0 and the command
    // carries that final value.
    canvas.editKnob(104, -2.0f);
    EXPECT_EQ(canvas.synthUnison, 0);
    EXPECT_EQ(owner.commands.back(), std::make_pair(14, 0));
    EXPECT_FLOAT_EQ(canvas.knobValue(104), 0.0f);
}

// The vibrato values live in the session's program. Without one, the page must still give its
// labels, show a dash for each value and draw the encoder at 0.
TEST(CanvasKnobs, VibratoPageWithoutASessionShowsDashes)
{
    NordPanelCanvas canvas(nullptr, 0);
    canvas.displayPage = 3;
    EXPECT_EQ(canvas.encoderLabel(2), "VIB DELAY");
    EXPECT_EQ(canvas.encoderValueText(0), "-");
    EXPECT_FLOAT_EQ(canvas.encoderValue(1), 0.0f);
    // Encoder 103 is index 1 on the page, as the encoders 102 to 104 stand for indexes 0 to 2. The
    // turn has nothing to write to, so the readout repeats the dash.
    canvas.editKnob(103, 0.2f);
    EXPECT_EQ(canvas.readoutText, "VIB AMOUNT  -");
}

// Looks up suitable control values instead of fixing them in the test, so it keeps working if the
// curve from 0..127 to semitones changes. For example, 14 semitones must read "1 OCT +2" and 12
// must read "1 OCT".
TEST(CanvasKnobs, ArpRangeOfWholeOctavesHasNoSemitones)
{
    int whole = -1, partial = -1;
    for (int v = 0; v <= 127; ++v)
    {
        const int t = NordSynth::controlToIndex48((float) v);
        // The t > 0 condition passes over control values at 0 semitones, which also divide by 12
        // but are no whole octave up.
        if (whole < 0 && t > 0 && t % 12 == 0)
            whole = v;
        if (partial < 0 && t % 12 != 0)
            partial = v;
    }
    // Both searches must have found a value; otherwise -1 would go into the curve and the text
    // function.
    ASSERT_GE(whole, 0);
    ASSERT_GE(partial, 0);
    const int tw = NordSynth::controlToIndex48((float) whole);
    const int tp = NordSynth::controlToIndex48((float) partial);
    EXPECT_EQ(tavreldaw::nord::knobedits::arpRangeText(whole), juce::String(tw / 12) + " OCT");
    EXPECT_EQ(tavreldaw::nord::knobedits::arpRangeText(partial),
              juce::String(tp / 12) + " OCT +" + juce::String(tp % 12));
}

// ---- readouts ----

struct SplitCase
{
    // The touched control. The split needs it besides the text, since the bar's length comes from
    // that control's stored value.
    int control;
    const char* text;
    const char* name;
    const char* value;
    // Length of the bar from 0 to 1, or -1 when the control has no value to draw, as with STORE.
    float bar;
};

class ReadoutSplits : public ::testing::TestWithParam<SplitCase>
{};

TEST_P(ReadoutSplits, DisplaySplitsNameValueAndBar)
{
    const auto& c = GetParam();
    NordPanelCanvas canvas(nullptr, 0);
    // Control 31 is the third drawbar, so it reads index 2; 8 is fully out and fills the bar.
    canvas.drawbars[2] = 8;
    // Layer arrays run through the sections in order: organ 0 and 1, piano 2 and 3, synth 4 to 6.
    // Index 5 is SYNTH B, and 81/127 is 0.638, shown as 64%.
    canvas.layerLevel[5] = 81;
    // The EQ is centred at 0.5, so 0.25 lies halfway down and reads (0.25 - 0.5) x 2 = -50%, while
    // the bar keeps the plain 0.25.
    canvas.eqBass = 0.25f;
    canvas.lastControl = c.control;
    canvas.readoutText = c.text;
    const auto s = canvas.splitReadout();
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.value, c.value);
    EXPECT_NEAR(s.bar, c.bar, 1e-4f);
}

// The first two texts separate name and value in different ways, a colon or two spaces, and both
// must split. The last two have a value text but no bar.
INSTANTIATE_TEST_SUITE_P(Table, ReadoutSplits,
                         ::testing::Values(SplitCase { 31, "DRAWBAR 3: 8", "DRAWBAR 3", "8", 1.0f },
                                           SplitCase { 92, "SYNTH B  64%", "SYNTH B", "64%", 81.0f / 127.0f },
                                           // EQ BASS has no value part: the bipolar bar gives it.
                                           SplitCase { 163, "EQ BASS", "EQ BASS", "-50%", 0.25f },
                                           SplitCase { 68, "STORE: gravado", "STORE", "gravado", -1.0f },
                                           SplitCase { 0, "LIVE MODE: OFF", "LIVE MODE", "OFF", -1.0f }));

// A readout has two places: a knob's goes to the display, so the bubble's rectangle is empty; a
// button's goes to a bubble next to the button.
TEST(CanvasReadouts, KnobsShowOnTheDisplayButtonsInABubble)
{
    NordPanelCanvas canvas(nullptr, 0);
    tavreldaw::nord::PanelLayout layout;
    layout.panel = { 0.0f, 0.0f, 2130.0f, 544.0f };
    canvas.editKnob(130, 0.05f);
    EXPECT_TRUE(canvas.isContinuousTouch());
    EXPECT_TRUE(canvas.readoutBounds(layout).isEmpty());

    // showReadout takes just the text, and the bubble's position comes from lastControl. Setting
    // it by hand stands in for the press.
    canvas.lastControl = 68; // STORE, a button low on the panel's top row
    canvas.showReadout("STORE: gravado");
    const auto bubble = canvas.readoutBounds(layout);
    const auto store = canvas.controlScreenBounds(layout, 68);
    ASSERT_FALSE(bubble.isEmpty());
    EXPECT_NEAR(bubble.getCentreX(), store.getCentreX(), 0.5f);
    EXPECT_FLOAT_EQ(bubble.getHeight(), 23.0f);
    // The bubble may go above or below the button, but it must never cover it.
    EXPECT_TRUE(bubble.getBottom() <= store.getY() || bubble.getY() >= store.getBottom());
    // The bubble has to stay at least 6 units inside the 2130 x 544 panel on each side.
    EXPECT_TRUE(juce::Rectangle<float>(6.0f, 6.0f, 2118.0f, 532.0f).contains(bubble));

    // A nearly invisible readout counts as gone, so no area is kept for a bubble that can't be
    // seen.
    canvas.readoutAlpha = 0.02f; // faded out
    EXPECT_TRUE(canvas.readoutBounds(layout).isEmpty());
}

// The layout is both moved and scaled, so a box computed in panel units without the offset or the
// scale would land in the wrong place.
TEST(CanvasReadouts, HoverBoxesSitOverTheControlOrBelowAtTheTopEdge)
{
    NordPanelCanvas canvas(nullptr, 0);
    tavreldaw::nord::PanelLayout layout;
    layout.panel = { 10.0f, 20.0f, 1065.0f, 272.0f }; // half size
    const auto font = TavrelLiveSkin::font(2, 14.0f, 0.02f);
    // Id 0 and the keyboard get no hover box, and an empty rectangle tells the caller there is
    // nothing to draw.
    EXPECT_TRUE(canvas.hoverLabelBounds(layout, 0, font).isEmpty());
    EXPECT_TRUE(canvas.hoverLabelBounds(layout, faithful::Keyboard, font).isEmpty());
    EXPECT_TRUE(canvas.hoverRepaintBounds(layout, 0).isEmpty());

    // The labelled control nearest the panel's top gets its box below it.
    int top = 0;
    float topY = 1e9f;
    // Finds the highest labelled control from the table, so the test doesn't depend on one fixed
    // id. The keyboard and controls without a label are passed over because they would have no box
    // to check.
    for (int id = 1; id < faithful::controlCount; ++id)
    {
        const auto& c = faithful::controlTable()[(size_t) id];
        if (id == faithful::Keyboard || c.label == nullptr || c.label[0] == 0)
            continue;
        // The strict comparison keeps the first control when several share the same top edge.
        if (const auto b = faithful::boundsOf(c); b.y < topY)
            topY = b.y, top = id;
    }
    // Id 0 means the search found nothing, and the checks below would then be made on no control
    // at all.
    ASSERT_GT(top, 0);
    const auto control = canvas.controlScreenBounds(layout, top);
    const auto box = canvas.hoverLabelBounds(layout, top, font);
    EXPECT_FLOAT_EQ(box.getHeight(), 1.5f * font.getHeight());
    // There is no room above this control, so its box must begin at or under its lower edge.
    EXPECT_GE(box.getY(), control.getBottom());
    // The box also keeps a margin of 4 units to the panel's edge.
    EXPECT_TRUE(layout.panel.reduced(4.0f).contains(box));

    // A control low on the panel gets its box above it, and the repaint area
    // covers both.
    const auto store = canvas.controlScreenBounds(layout, 130);
    // Control 130 is the FILTER FREQ knob, whatever the variable is called. With room above it,
    // the box sits over the knob and shares its centre.
    const auto storeBox = canvas.hoverLabelBounds(layout, 130, font);
    EXPECT_LE(storeBox.getBottom(), store.getY());
    EXPECT_NEAR(storeBox.getCentreX(), store.getCentreX(), 0.5f);
    // If the repaint area missed the control or the box, part of the old hover drawing would stay
    // on screen when the mouse moves on.
    const auto repaint = canvas.hoverRepaintBounds(layout, 130).toFloat();
    EXPECT_TRUE(repaint.contains(store));

    // One rectangle has to hold both the pitch stick and the modulation wheel, so a repaint of it
    // covers either of them moving.
    const auto sticks = canvas.stickWheelBounds(layout).toFloat();
    EXPECT_TRUE(sticks.contains(canvas.controlScreenBounds(layout, faithful::PitchStick)));
    EXPECT_TRUE(sticks.contains(canvas.controlScreenBounds(layout, faithful::ModWheel)));
}

// ---- layer effects ----

TEST(CanvasLayerFx, TypeButtonWalksTheLedOrderFromTheFirstSlot)
{
    // A type number is the family times two plus a variant of 0 or 1. The button steps through the
    // families in the order of the LEDs, which differs from their numeric order, and the seventh
    // press is back at the first.
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    // Families in LED order: RING, A-WAH, TREM, WAH, PAN, PUMP.
    const int expected[] = { 2, 3, 1, 4, 0, 5, 2 };
    for (int family : expected)
    {
        canvas.handleLayerFxControl(143, false);
        // Halving drops the variant bit, so this compares the family alone.
        EXPECT_EQ(owner.state.mod1Type / 2, family);
        EXPECT_EQ(owner.state.mod1On, 1);
        // Choosing a type also switches the unit on, and a unit with no amount yet gets 64. Later
        // presses leave that amount as it is.
        EXPECT_EQ(owner.state.mod1Amount, 64);
        EXPECT_EQ(canvas.readoutText, "MOD 1: TIPO");
    }
    // The alternate press flips the variant and stays in the family: RING goes from type 4 to type
    // 5.
    canvas.handleLayerFxControl(143, true);
    EXPECT_EQ(owner.state.mod1Type, 2 * 2 + 1);
    EXPECT_EQ(canvas.readoutText, "MOD 1: VARIACAO");
    // With the unit off its type counts as no slot: the next press starts over.
    owner.state.mod1On = 0;
    owner.state.mod1Type = 9;
    canvas.layerFx = owner.state;
    // Type 9 is the second variant of family 4. The press goes to the first slot, family 2, but
    // keeps the variant bit, which is why the result is 5 and not 4.
    canvas.handleLayerFxControl(143, false);
    EXPECT_EQ(owner.state.mod1Type, 2 * 2 + 1);
}

// There are two ways to choose the delay effect: button 177 steps through the list, with "none" as
// its last stop, and an LED's own button selects that effect directly.
TEST(CanvasLayerFx, DelayEffectCycleAndTheLitLedSwitchesItOff)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    const int effects[] = { 3, 4, 2, 5, 1, 0 }; // CHOR, FLAM, VIBE, SPACE, ENS, none
    for (int e : effects)
    {
        canvas.handleLayerFxControl(177, false);
        // The mode holds the effect times two, so CHOR, effect 3, is stored as 6 and "none" as 0.
        EXPECT_EQ(owner.state.delayMode, e * 2);
        EXPECT_EQ(canvas.readoutText, "DELAY: EFEITO");
    }
    canvas.handleLayerFxControl(183, false); // the VIBE LED
    EXPECT_EQ(owner.state.delayMode, 4);
    // Pressing the LED that is already lit takes the effect away instead of setting it again.
    canvas.handleLayerFxControl(183, false);
    EXPECT_EQ(owner.state.delayMode, 0);
}

struct PressCase
{
    int control;
    bool alt;
    const char* readout;
    // Puts the record into the state the press starts from; left empty, the press meets a default
    // record.
    std::function<void(NordLayerFxState&)> before;
    // Judges the record after the press, so one row can check several fields at once.
    std::function<bool(const NordLayerFxState&)> after;
};

// Runs each press on a fresh panel and owner, so the rows don't depend on their order. The failure
// messages carry the control number, because one test covers the whole table.
TEST(CanvasLayerFx, ButtonTable)
{
    // Switching a unit on from amount 0 also gives it a starting amount: 64 for MOD, 46 for the
    // delay mix, 58 for COMP and 54 for the reverb. Cycling buttons wrap round, such as the delay
    // filter from 3 past 0 and on to 1 on its button row.
    const std::vector<PressCase> cases = {
        { 144, false, "MOD 1", {}, [](const NordLayerFxState& f) { return f.mod1On == 1 && f.mod1Amount == 64; } },
        { 154, false, "MOD 2", [](NordLayerFxState& f) { f.mod2On = 1; },
          [](const NordLayerFxState& f) { return f.mod2On == 0 && f.mod2Amount == 0; } },
        { 157, false, "MOD 2: TIPO", {}, [](const NordLayerFxState& f) { return f.mod2Type == 2 && f.mod2On == 1; } },
        // Both variants of an amp light the same LED: TWIN's second variant steps to HP FILTER.
        { 166, false, "AMP: TIPO", [](NordLayerFxState& f) { f.ampOn = 1, f.ampType = 2; },
          [](const NordLayerFxState& f) { return f.ampType == 9; } },
        { 166, true, "AMP: VARIACAO", [](NordLayerFxState& f) { f.ampType = 3; },
          [](const NordLayerFxState& f) { return f.ampType == 4 && f.ampOn == 1; } },
        { 167, false, "AMP/EQ: ON", {}, [](const NordLayerFxState& f) { return f.ampOn == 1; } },
        { 170, false, "AMP: TIPO", {}, [](const NordLayerFxState& f) { return f.ampType == 3 && f.ampOn == 1; } },
        { 178, false, "DELAY: FILTER", [](NordLayerFxState& f) { f.delayFilter = 3; },
          [](const NordLayerFxState& f) { return f.delayFilter == 1; } },
        { 178, true, "DELAY: PING-PONG", {}, [](const NordLayerFxState& f) { return f.delayPingPong == 1; } },
        { 179, true, "DELAY: ANALOG", {}, [](const NordLayerFxState& f) { return f.delayAnalog == 1; } },
        { 180, false, "DELAY", {}, [](const NordLayerFxState& f) { return f.delayOn == 1 && f.delayMix == 46; } },
        { 186, false, "DELAY FILTER: HP", [](NordLayerFxState& f) { f.delayFilter = 2; },
          [](const NordLayerFxState& f) { return f.delayFilter == 0; } },
        { 191, false, "COMP", {}, [](const NordLayerFxState& f) { return f.compOn == 1 && f.compAmount == 58; } },
        { 190, false, "COMP: FAST", {}, [](const NordLayerFxState& f) { return f.compFast == 1; } },
        { 194, false, "REVERB: COR", [](NordLayerFxState& f) { f.reverbTone = 2; },
          [](const NordLayerFxState& f) { return f.reverbTone == 1; } },
        { 193, false, "REVERB: DARK", {}, [](const NordLayerFxState& f) { return f.reverbTone == 1; } },
        { 198, false, "REVERB: TIPO", [](NordLayerFxState& f) { f.reverbType = 1; },
          [](const NordLayerFxState& f) { return f.reverbType == 9 && f.reverbOn == 1 && f.reverbAmount == 54; } },
        { 203, false, "REVERB", {}, [](const NordLayerFxState& f) { return f.reverbOn == 1 && f.reverbAmount == 54; } },
        { 137, true, "LAYER FX: ALL FX OFF", [](NordLayerFxState& f) { f.mod1On = f.reverbOn = f.ampOn = 1; },
          [](const NordLayerFxState& f) { return tavreldaw::nord::layerfx::switchMask(f) == 0; } },
    };
    for (const auto& c : cases)
    {
        NordPanelCanvas canvas(nullptr, 0);
        FxOwner owner(canvas);
        // An empty std::function throws when called, so rows without a preparation have to be
        // skipped here.
        if (c.before)
            c.before(owner.state);
        // The press reads the panel's copy, so the prepared record must be shown on the panel
        // first.
        canvas.layerFx = owner.state;
        canvas.handleLayerFxControl(c.control, c.alt);
        // A press makes exactly one edit, even ALL FX OFF, which clears several switches together.
        EXPECT_EQ(owner.edits, 1) << c.control;
        EXPECT_EQ(canvas.readoutText, c.readout) << c.control;
        EXPECT_TRUE(c.after(owner.state)) << c.control << (c.alt ? " alt" : "");
    }
}

// The AMP/EQ switch is also sent as command 16, besides the edit of the record. ALL FX OFF must
// send it with 0, or an owner listening for the command would keep the amp on.
TEST(CanvasLayerFx, AmpEqSwitchAndAllOffTellTheOwner)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    canvas.handleLayerFxControl(167, false);
    canvas.handleLayerFxControl(137, true);
    ASSERT_EQ(owner.commands.size(), 2u);
    EXPECT_EQ(owner.commands[0], std::make_pair(16, 1));
    EXPECT_EQ(owner.commands[1], std::make_pair(16, 0));
}

// The first press remembers which switches were on and clears them; the second puts back that same
// set. The mask has one bit for each unit: 2 for MOD 2 and 16 for the delay, 18 together.
TEST(CanvasLayerFx, LayerEffectsRestoresExactlyWhatWasOn)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    owner.state.mod2On = 1;
    owner.state.delayOn = 1;
    canvas.layerFx = owner.state;
    canvas.handleLayerFxControl(135, false);
    EXPECT_EQ(canvas.readoutText, "LAYER EFFECTS: OFF");
    EXPECT_EQ(tavreldaw::nord::layerfx::switchMask(owner.state), 0);
    canvas.handleLayerFxControl(135, false);
    EXPECT_EQ(canvas.readoutText, "LAYER EFFECTS: ON");
    EXPECT_EQ(tavreldaw::nord::layerfx::switchMask(owner.state), 2 | 16);
    EXPECT_EQ(owner.commands.back(), std::make_pair(16, 0)); // AMP/EQ stays off

    // Another layer has its own memory.
    canvas.handleLayerFxControl(135, false);
    // The owner here keeps one record for all layers, and its switches are off at this point. Only
    // the remembered set differs: the other piano layer has none, so the press reports that there
    // is nothing to bring back.
    canvas.pianoLayer = 1;
    canvas.handleLayerFxControl(135, false);
    EXPECT_EQ(canvas.readoutText, "LAYER EFFECTS: nenhum efeito para religar nesta camada");
}

// The first press on another section's button moves there and keeps that section's layer; a
// further press steps to the next one. The piano has two layers and the synth three.
TEST(CanvasLayerFx, FxTargetSelectsTheSectionThenStepsItsLayer)
{
    NordPanelCanvas canvas(nullptr, 0);
    std::vector<std::pair<int, int>> selected;
    canvas.onLayerSelected = [&](int s, int l) { selected.emplace_back(s, l); };
    canvas.editSection = 0;
    canvas.handleLayerFxControl(138, false);
    EXPECT_EQ(canvas.readoutText, "LAYER FX: PIANO A");
    EXPECT_EQ(canvas.editSection, 1);
    EXPECT_EQ(canvas.sectionFocus, 1);
    canvas.handleLayerFxControl(138, false);
    EXPECT_EQ(canvas.readoutText, "LAYER FX: PIANO B");
    canvas.handleLayerFxControl(139, false);
    canvas.handleLayerFxControl(139, false);
    canvas.handleLayerFxControl(139, false);
    canvas.handleLayerFxControl(139, false);
    EXPECT_EQ(canvas.readoutText, "LAYER FX: SYNTH A"); // A -> B -> C -> A
    // Six presses give four calls: the two that merely changed section don't report a layer. What
    // remains is PIANO B, then SYNTH B, C and A.
    ASSERT_EQ(selected.size(), 4u);
    EXPECT_EQ(selected[0], std::make_pair(1, 1));
    EXPECT_EQ(selected[3], std::make_pair(2, 0));
}

// With a morph armed, the turn goes into that source's offset and leaves the base amount and the
// on switch alone. Offsets have a sign and run from -127 to 127, while base amounts run from 0 to
// 127.
TEST(CanvasLayerFx, KnobWithAMorphArmedChangesOnlyThatAmount)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    owner.state.reverbAmount = 30;
    owner.state.reverbOn = 1;
    canvas.layerFx = owner.state;
    canvas.morphSource = 1;
    canvas.knobResidue = 0.0f;
    // -60.5 steps are cut to -60, towards zero, and the half step goes into the residue.
    canvas.editKnob(202, -60.5f / 127.0f);
    EXPECT_EQ(owner.state.reverbAmountMorph.aftertouch, -60);
    EXPECT_EQ(owner.state.reverbAmount, 30);
    EXPECT_EQ(owner.state.reverbOn, 1);
    canvas.editKnob(202, -2.0f); // clamped to -127
    EXPECT_EQ(owner.state.reverbAmountMorph.aftertouch, -127);

    // On the base value the switch rule follows: amount 0 is off.
    canvas.morphSource = -1;
    // The base amount of 30 is turned far below zero and stops at 0, which also switches the
    // reverb off.
    canvas.editKnob(202, -1.0f);
    EXPECT_EQ(owner.state.reverbAmount, 0);
    EXPECT_EQ(owner.state.reverbOn, 0);
    // COMP AMOUNT ignores the morph and switches with its amount.
    canvas.morphSource = 0;
    // A fraction left by the reverb turns would be added to the next 10.5 steps and could change
    // the whole number taken from them.
    canvas.knobResidue = 0.0f;
    canvas.editKnob(189, 10.5f / 127.0f);
    EXPECT_EQ(owner.state.compAmount, 10);
    EXPECT_EQ(owner.state.compOn, 1);
    // DELAY TEMPO moves by round(delta * 16383), no residue.
    canvas.morphSource = -1;
    // The delay time has a finer range, 0 to 16383, so it is rounded directly: 0.01 x 16383 =
    // 163.83 gives 164.
    canvas.editKnob(174, 0.01f);
    EXPECT_EQ(owner.state.delayTime, 164);
    EXPECT_FLOAT_EQ(canvas.knobValue(174), 164.0f / 16383.0f);
}

// The panel doesn't write its own effect record; the owner's callback does. With no owner
// connected, the press must still show its readout and leave the record untouched.
TEST(CanvasLayerFx, WithoutAnOwnerOnlyTheReadoutAppears)
{
    NordPanelCanvas canvas(nullptr, 0);
    canvas.handleLayerFxControl(191, false);
    EXPECT_EQ(canvas.readoutText, "COMP");
    EXPECT_EQ(canvas.layerFx.compOn, 0);
}

// The first tap just starts the measurement and the second sets the time from the gap. The
// replaced clock lets the test choose the gaps exactly.
TEST(CanvasLayerFx, DelayTapNeedsTwoTapsInTempo)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    double now = 10000.0;
    canvas.clock = [&] { return now; };
    owner.state.delayTempoSync = 1;
    canvas.handleLayerFxControl(179, false);
    EXPECT_EQ(canvas.readoutText, "DELAY TAP  (toque de novo no tempo)");
    // A gap of 500 ms becomes 0.5 s, which the delay curve turns into the stored control value.
    now += 500.0;
    canvas.handleLayerFxControl(179, false);
    EXPECT_EQ(canvas.readoutText, "DELAY TAP: 500 ms");
    EXPECT_EQ(owner.state.delayTime, (int) std::lround(NordSynth::delaySecondsToControl(0.5f)));
    // A tapped time is free, so the tap also takes the delay off the master clock.
    EXPECT_EQ(owner.state.delayTempoSync, 0);
    const int edits = owner.edits;
    // After 1600 ms the tap counts as a new first one: the prompt returns and no edit is made.
    now += 1600.0;
    canvas.handleLayerFxControl(179, false);
    EXPECT_EQ(canvas.readoutText, "DELAY TAP  (toque de novo no tempo)");
    EXPECT_EQ(owner.edits, edits);
}

// A tempo knob has a second action that switches its master clock link, and forwardControl says by
// its result whether the control has one. A false result must leave the panel's last control as it
// was.
TEST(CanvasLayerFx, TempoKnobsForwardTheirMasterClockSwitch)
{
    NordPanelCanvas canvas(nullptr, 0);
    FxOwner owner(canvas);
    EXPECT_TRUE(canvas.forwardControl(141));
    EXPECT_EQ(canvas.readoutText, "MOD 1 MST CLK: ON");
    EXPECT_EQ(owner.state.mod1TempoSync, 1);
    EXPECT_TRUE(canvas.forwardControl(174));
    EXPECT_EQ(canvas.readoutText, "DELAY MST CLK: ON");
    EXPECT_TRUE(canvas.forwardControl(174));
    EXPECT_EQ(canvas.readoutText, "DELAY MST CLK: OFF");
    canvas.lastControl = 0;
    EXPECT_FALSE(canvas.forwardControl(68)); // a button
    EXPECT_EQ(canvas.lastControl, 0);
}

// ---- sections and small edits ----

TEST(CanvasSections, NamesStepsAndSelectors)
{
    EXPECT_EQ(NordPanelCanvas::layerName(0, 1), "ORGAN B");
    // A layer number beyond the section's last layer is held to the last one, so 7 gives SYNTH C.
    EXPECT_EQ(NordPanelCanvas::layerName(2, 7), "SYNTH C");
    // 1 + 5 wraps from 6 to 0 and -1 + 3 gives 2. The pair -1 and 0 would stay at -1, outside the
    // six slots, and must give 0.
    EXPECT_EQ(NordPanelCanvas::cyclicStep6(1, 5), 0);
    EXPECT_EQ(NordPanelCanvas::cyclicStep6(-1, 0), 0);
    EXPECT_EQ(NordPanelCanvas::cyclicStep6(-1, 3), 2);
    // -1 means no slot is lit, and a step forward then begins at the first. Steps past either end
    // wrap between 5 and 0.
    EXPECT_EQ(NordPanelCanvas::nextTypeSlot(-1, 1), 0);
    EXPECT_EQ(NordPanelCanvas::nextTypeSlot(5, 1), 0);
    EXPECT_EQ(NordPanelCanvas::nextTypeSlot(0, -1), 5);
    // Type 9 is family 4, the fourth LED in the walking order, hence slot 3. A negative type
    // belongs to no slot.
    EXPECT_EQ(faithful::typeSlotOf(4 * 2 + 1), 3);
    EXPECT_EQ(faithful::typeSlotOf(-2), -1);

    NordPanelCanvas canvas(nullptr, 0);
    EXPECT_TRUE(canvas.isLayerOn(1, -1)); // PIANO A
    EXPECT_FALSE(canvas.isLayerOn(2, 9)); // SYNTH C
    // The shift is kept within -4 to +4. Five up from 0 stops at +4, so five down from there gives
    // -1; the lost fifth step isn't remembered.
    canvas.stepOctave(1, 5);
    EXPECT_EQ(canvas.readoutText, "OITAVA: +4");
    canvas.stepOctave(1, 1);
    EXPECT_EQ(canvas.readoutText, "OITAVA: +4");
    canvas.stepOctave(1, -5);
    EXPECT_EQ(canvas.readoutText, "OITAVA: -1");
    canvas.stepOctave(1, 1);
    EXPECT_EQ(canvas.readoutText, "OITAVA: 0");
}

TEST(CanvasSections, VibratoChorusCyclesByModel)
{
    NordPanelCanvas canvas(nullptr, 0);
    // The organ model decides which vibrato modes the step visits: three for this model and six
    // for B3, with OFF as one more stop in both.
    canvas.organModel = 1; // VOX: OFF, V1, V2, V3
    canvas.vibratoChorusOn = false;
    const char* vox[] = { "VIB/CHORUS: V1", "VIB/CHORUS: V2", "VIB/CHORUS: V3", "VIB/CHORUS: OFF" };
    for (const char* text : vox)
    {
        canvas.stepVibratoChorus(1);
        EXPECT_EQ(canvas.readoutText, text);
    }
    canvas.organModel = 0; // B3: OFF, V1, C1, V2, C2, V3, C3
    // One step back from OFF lands on the last mode. The six B3 modes are numbered 0 to 5 in the
    // order V1, C1, V2, C2, V3, C3, so C3 is 5.
    canvas.stepVibratoChorus(-1);
    EXPECT_EQ(canvas.readoutText, "VIB/CHORUS: C3");
    EXPECT_EQ(canvas.vibratoChorusMode, 5);
}

// ---- LIVE MODE store (clock seam, no waiting) ----

struct StoreRig
{
    // Built without an engine, since the store function and the clock are both replaced below.
    NordPanelCanvas canvas { nullptr, 0 };
    double now = 50000.0;
    int stores = 0;
    std::vector<juce::File> told;

    // The callbacks refer to this rig, so it has to stay in one place while its canvas is in use.
    StoreRig()
    {
        canvas.clock = [this] { return now; };
        // The text begins with "STORE:" as a manual store's would; the canvas puts "LIVE " in
        // front of it when the store came from LIVE MODE.
        canvas.programStore = [this](juce::String& message) {
            ++stores;
            message = "STORE: gravado em A:11";
            return juce::File("/nord/Programas gravados/Live.ns4p");
        };
        canvas.onProgramStored = [this](const juce::File& f) { told.push_back(f); };
    }

    // The canvas's own timer runs the store once it is due.
    void tick(double ms)
    {
        // The time moves before the callback runs, so the callback sees the new time. No message
        // loop or real timer takes part.
        now += ms;
        canvas.timerCallback();
    }
};

// Each edit puts the store 1500 ms after itself. The first edit is at 50000 and the second at
// 51000, so nothing may happen at 52499 and the store must run at 52500.
TEST(CanvasLiveStore, StoresOnceAfterTheLastEdit)
{
    StoreRig rig;
    rig.canvas.liveMode = true;
    rig.canvas.setSectionKnob(31, 0.0f); // DRAWBAR 3 to 0
    EXPECT_EQ(rig.canvas.readoutText, "DRAWBAR 3: 0");
    rig.tick(1000.0);
    rig.canvas.editKnob(5, 0.1f); // a second edit 1 s later moves the store
    rig.tick(1499.0);
    EXPECT_EQ(rig.stores, 0);
    rig.tick(1.0);
    EXPECT_EQ(rig.stores, 1);
    EXPECT_EQ(rig.canvas.readoutText, "LIVE STORE: gravado em A:11");
    ASSERT_EQ(rig.told.size(), 1u);
    EXPECT_EQ(rig.told[0].getFileName(), "Live.ns4p");
    // Another four seconds of timer calls must not store again, as the pending time has to be
    // cleared by the store.
    for (int i = 0; i < 100; ++i)
        rig.tick(40.0);
    EXPECT_EQ(rig.stores, 1);
}

TEST(CanvasLiveStore, NothingWithoutLiveModeAndAFailedStoreTellsNoFile)
{
    StoreRig rig;
    // An edit made while LIVE MODE is off schedules nothing, however long the timer runs
    // afterwards.
    rig.canvas.setSectionKnob(31, 0.0f);
    rig.tick(5000.0);
    EXPECT_EQ(rig.stores, 0);

    // A store that fails returns an empty file and explains itself in the message. The panel shows
    // the message but must not report a stored program.
    rig.canvas.programStore = [&](juce::String& message) {
        ++rig.stores;
        message = "STORE: nada para gravar";
        return juce::File();
    };
    rig.canvas.liveMode = true;
    rig.canvas.setSectionKnob(31, 1.0f);
    rig.tick(1500.0);
    EXPECT_EQ(rig.stores, 1);
    EXPECT_EQ(rig.canvas.readoutText, "LIVE STORE: nada para gravar");
    EXPECT_TRUE(rig.told.empty());
}

// ---- over a real engine ----

// An engine prepared offline whose stage-keyboard folders are an empty
// temporary home, with the panel on channel 0 and a program in its session.
struct EngineRig
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;
    // The directory and the environment variables are declared before the engine, so they are set
    // when it is built and still there when it is destroyed. Moving the engine above them would
    // let it use the real home folder.
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (home / "settings").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };
    std::unique_ptr<NordPanelCanvas> canvas;

    // The engine is prepared before the panel is built over it, as the panel works on its channel
    // parameters and session straight away.
    EngineRig()
    {
        engine->prepareToPlay(kRate, kBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(juce::File());
        canvas = std::make_unique<NordPanelCanvas>(engine.get(), 0);
    }
    ~EngineRig()
    {
        // The canvas was given a plain pointer to the engine, so it goes first, while the engine
        // is still alive and prepared.
        canvas.reset();
        engine->releaseResources();
    }

    // Refers to the program inside the live session record, so tests can write to it and see what
    // the panel wrote.
    tavreldaw::nord::Stage4Program& program() { return engine->stageSession().record().program; }

    // The session's program, loaded from `path`, with the given sections bound.
    void startSession(const juce::String& path, std::initializer_list<std::pair<int, int>> bound)
    {
        // The whole record is built aside and then put in place in one call, so the session never
        // holds a half-filled one.
        NordSessionRecord r;
        r.active = true;
        r.program.ok = true;
        r.program.name = "Canvas";
        r.carrierChannel = 0;
        r.containerPath = path;
        for (const auto& [slot, channel] : bound)
        {
            // Slots use the same order as the panel's layer arrays, and each bound channel also
            // sets its bit in the mask: channel 3 adds 8.
            r.sectionChannel[(size_t) slot] = channel;
            r.channelMask |= 1u << channel;
        }
        engine->stageSession().replaceRecord(r);
    }

    // Plays a number of blocks and returns the left channel alone. Engine state carries over
    // between calls, so a note started in one run keeps sounding in the next until a note-off
    // arrives.
    std::vector<float> run(int blocks, const std::function<juce::MidiBuffer(int)>& events)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            auto midi = events(b);
            // The same buffer is used for each block, so the last output must be cleared before
            // the engine is asked for more.
            buffer.clear();
            engine->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        }
        return out;
    }
};

// Energy of x near `hz` (best of a few Hann-windowed DTFT bins within +-band).
double bandPower(const std::vector<float>& x, std::size_t from, std::size_t length, double hz, double band)
{
    // The caller must leave at least `length` samples after `from`, and `length` must be above 1
    // for the window's division. Results are unscaled energies, so only values taken with the same
    // length may be compared.
    const double twoPi = 6.283185307179586;
    double best = 0.0;
    // Tries frequencies 2 Hz apart and keeps the strongest, so a slightly detuned tone is still
    // found: 440 with a band of 10 tests 430, 432 and so on to 450.
    for (double f = hz - band; f <= hz + band; f += 2.0)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            // The window fades both ends to zero, which keeps a strong tone an octave away from
            // leaking into the measured band.
            const double w = 0.5 - 0.5 * std::cos(twoPi * (double) i / (double) (length - 1));
            const double ph = twoPi * f * (double) i / EngineRig::kRate;
            re += w * x[from + i] * std::cos(ph);
            im -= w * x[from + i] * std::sin(ph);
        }
        best = std::max(best, re * re + im * im);
    }
    return best;
}

// How bright a signal is: the RMS of its first difference over its RMS.
double brightness(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    // The step from sample to sample grows with frequency, so a sound rich in high harmonics gives
    // a larger ratio. A sine at 440 Hz gives about 0.058 at 48 kHz, and one at 4400 Hz about 0.57.
    std::vector<float> d;
    for (std::size_t i = from + 1; i < to; ++i)
        d.push_back(x[i] - x[i - 1]);
    // The small floor avoids a division by zero when the range is silent.
    return tavreltest::rms(d) / std::max(1e-12, tavreltest::rms(x, from, to));
}

// Follows a drawbar from the panel to the sound: the readout and the program must change, and the
// energy at the new footage's pitch must rise at least tenfold in a note that is already held.
TEST(CanvasKnobsHeard, DrawbarPulledOutAddsItsFootage)
{
    EngineRig rig;
    rig.startSession("/programs/Canvas.ns4p", {});
    auto& organ = rig.program().organ;
    organ.sectionOnPanelA = 1;
    organ.layers[0].onPanelA = 1;
    organ.layers[0].drawbars = {};
    auto& canvas = *rig.canvas;
    // The panel's drawbars are cleared like the program's, so pulling the first one is a real
    // change on both sides.
    canvas.drawbars = {};

    // 16' alone: the first drawbar places the organ on a free channel.
    canvas.setSectionKnob(faithful::FirstDrawbar, 1.0f);
    EXPECT_EQ(canvas.readoutText, "DRAWBAR 1: 8");
    // Slot 0 is the first organ layer. Its channel isn't fixed beforehand, so the test reads it
    // back and checks that it is one of the 14 before using it.
    const int c = rig.engine->stageSession().record().sectionChannel[0];
    ASSERT_GE(c, 0);
    ASSERT_LT(c, 14);
    // Channels count from 0 inside the engine and from 1 in MIDI, hence c + 1 here and in the
    // note.
    rig.engine->getChannelRouting().setMidiChannel(c, c + 1);
    const int note = 69; // 8' sounds at 440 Hz, 16' an octave lower
    // The note is sent in the first block and never released, so the second run hears the same
    // note with the new drawbar.
    auto before = rig.run(60, [&](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(c + 1, note, (juce::uint8) 100), 0);
        return m;
    });

    canvas.setSectionKnob(faithful::FirstDrawbar + 2, 1.0f); // 8' out to 8
    EXPECT_EQ(canvas.readoutText, "DRAWBAR 3: 8");
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[2], 8);
    auto after = rig.run(60, [](int) { return juce::MidiBuffer(); });

    // 60 blocks of 256 are 15360 samples; taking the last 8192 leaves out the note's start and the
    // change itself.
    const std::size_t length = 8192, from = before.size() - length;
    ASSERT_GT(tavreltest::rms(before, from, before.size()), 1e-4);
    const double p440Before = bandPower(before, from, length, 440.0, 10.0);
    const double p440After = bandPower(after, after.size() - length, length, 440.0, 10.0);
    const double p220Before = bandPower(before, from, length, 220.0, 6.0);
    EXPECT_GT(p440After, 10.0 * p440Before);  // the 8' is heard now
    EXPECT_GT(p220Before, 10.0 * p440Before); // before, the 16' held the sound
}

// An analogue sawtooth that holds, on the panel's channel 0, played from MIDI
// channel 1; the first panel edit's session takes it as SYNTH A of its program.
void putSynthLayer(EngineRig& rig)
{
    // Binds the sound to the channel first and lets the session form from it, instead of
    // installing a finished record. A failed ASSERT in here leaves just this helper, and the
    // calling test goes on.
    tavreldaw::nord::Stage4Program p;
    auto& l = p.synth.layers[0];
    l.onPanelA = 1;
    l.level = 127;
    l.oscIsAnalog = 1;
    l.oscKind = 1;
    l.oscGroup = 0;
    l.oscWave = 2; // the plain sawtooth: every harmonic for the filter to take away
    p.synth.sectionOnPanelA = 1;
    auto voices = std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, p.tempo));
    auto layer = tavreldaw::nord::createProgramSynthLayer(p, 0, std::move(voices), EngineRig::kRate, EngineRig::kBlock);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(rig.engine->getNordSoundLoader().bindNordLayerToChannel(0, std::move(layer), {}, {}, "Saw", {}, {}, false));
    // The channel is switched on, unmuted and set to full volume, so a silent result can't come
    // from its mixer settings.
    const auto& params = rig.engine->channelParameters(0);
    tavrel::engine::setParameterValue(params.on, 1.0f);
    tavrel::engine::setParameterValue(params.mute, 0.0f);
    tavrel::engine::setParameterValue(params.vol, 1.0f);
    rig.engine->getChannelRouting().setMidiChannel(0, 1);
    rig.engine->stageSession().ensureNordSession(0);
    auto& record = rig.engine->stageSession().record();
    ASSERT_TRUE(record.active);
    // Slot 4 is SYNTH A; the layer must have been taken there for the later edits to reach it.
    ASSERT_EQ(record.sectionChannel[4], 0);
    record.containerPath = "/programs/Canvas.ns4p";
    auto& synth = record.program.synth.layers[0];
    // The filter starts on and fully open, which gives a bright sound to compare with. Changing
    // the record isn't enough, so the last call carries these settings to the channel.
    synth.filterOn = 1;
    synth.filterType = 1;
    synth.filterFreq = 127;
    rig.engine->stageSession().binder().applySynthFilterToChannel(0, synth);
}

// The panel only reports the turn; the callback below does the owner's work. The test joins both
// and checks the readout, the stored cutoff and the brightness of a held note.
TEST(CanvasKnobsHeard, FilterKnobTurnedDownDarkensTheSynth)
{
    EngineRig rig;
    putSynthLayer(rig);
    auto& canvas = *rig.canvas;
    // Matches the open filter in the program, so the readout after the turn can be worked out: 1.0
    // - 0.6 is 40%.
    canvas.synthKnob[0] = 1.0f;
    // The owner's part, as the editor overlay does it: the cutoff moves by the
    // knob's steps on the synth channel's filter, and the program follows.
    canvas.onSynthKnob = [&](int index, float delta) {
        if (index != 0)
            return;
        const int c = rig.engine->stageSession().resolveNordPanelChannel(canvas.channel, 2, canvas.synthLayer);
        auto* cut = rig.engine->channelParameters(c).nFilterCut;
        // The cutoff is a frequency, but the knob moves in even steps of the 0..127 control scale.
        // It is therefore converted, moved, clamped and converted back; adding the turn to the
        // frequency itself would give uneven steps.
        const float control = juce::jlimit(
            0.0f, 127.0f, NordSynth::frequencyToControl(tavrel::engine::readFloat(cut, 18000.0f)) + delta * 127.0f);
        tavrel::engine::setParameterValue(cut, NordSynth::controlToFrequency(control));
        rig.engine->stageSession().syncNordSynthFilterFromChannel(canvas.synthLayer, c);
    };

    const int note = 57;
    auto open = rig.run(40, [&](int b) {
        juce::MidiBuffer m;
        if (b == 6) // after the channel gains settled
            m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        return m;
    });
    canvas.editKnob(130, -0.6f);
    EXPECT_EQ(canvas.readoutText, "FILTER FREQ  40%");
    // 0.6 x 127 is 76.2, so the cutoff should come to about 51. One step of tolerance allows for
    // rounding on the way to a frequency and back.
    EXPECT_NEAR(rig.program().synth.layers[0].filterFreq, 127 - 76, 1);
    auto closed = rig.run(40, [](int) { return juce::MidiBuffer(); });

    // Both runs have 40 blocks, so the same start index picks the last 4096 samples of either one.
    const std::size_t from = open.size() - 4096;
    ASSERT_GT(tavreltest::rms(open, from, open.size()), 1e-4);
    // The darker sound may be quieter, so its limit is lower, but it must not be silent or the
    // brightness ratio would mean nothing.
    ASSERT_GT(tavreltest::rms(closed, from, closed.size()), 1e-5);
    EXPECT_LT(brightness(closed, from, closed.size()), 0.5 * brightness(open, from, open.size()));
}

TEST(CanvasKnobsHeard, EffectEditsReachTheEnginesSection)
{
    EngineRig rig;
    putSynthLayer(rig);
    auto& canvas = *rig.canvas;
    canvas.editSection = 2;
    // The owner applies the edit to the shown layer's record and sends it on.
    canvas.onEditLayerFx = [&](const NordLayerFxEdit& edit) {
        // This is a copy: the edit changes it first, and setNordSectionFxState then passes the
        // finished record on to the session.
        auto state = rig.program().synth.layers[(size_t) canvas.synthLayer].fx;
        edit(state);
        rig.engine->stageSession().panel().setNordSectionFxState(canvas.channel, canvas.editSection, canvas.synthLayer, state);
        canvas.layerFx = state;
    };
    canvas.handleLayerFxControl(203, false); // REVERB ON
    // The button gave the reverb its starting amount of 54, and 20.5 steps add 20, which makes 74.
    canvas.editKnob(202, 20.5f / 127.0f);
    const auto& fx = rig.program().synth.layers[0].fx;
    EXPECT_EQ(fx.reverbOn, 1);
    EXPECT_EQ(fx.reverbAmount, 74);
    // The channel's own state is checked too, because a correct program alone wouldn't prove that
    // the engine received the edit.
    EXPECT_EQ(rig.engine->stageSession().snapshotNordLayerState(0).reverbAmount, 74);
}

TEST(CanvasKnobsHeard, SessionKnobsWriteTheProgramAndItsSynth)
{
    EngineRig rig;
    putSynthLayer(rig);
    auto& canvas = *rig.canvas;
    auto& l = rig.program().synth.layers[0];
    // Close to the top of the range, so 20 steps from 120 must stop at 127.
    l.arpRate = 120;
    canvas.editKnob(111, 20.5f / 127.0f);
    EXPECT_EQ(l.arpRate, 127);
    EXPECT_EQ(canvas.readoutText, "ARP RATE  127");
    EXPECT_EQ(canvas.sectionFocus, 2);
    canvas.displayPage = 3;
    canvas.editKnob(104, -40.5f / 127.0f);
    EXPECT_EQ(l.vibratoDelay, 1);
    EXPECT_EQ(canvas.readoutText, "VIB DELAY  0.1 s");
    // The second action of the LFO rate knob has to reach both the program and the settings of the
    // layer that is playing, which the last two checks read separately.
    EXPECT_TRUE(canvas.forwardControl(121));
    EXPECT_EQ(canvas.readoutText, "LFO MST CLK: ON");
    EXPECT_EQ(l.lfoTempoSync, 1);
    EXPECT_TRUE(rig.engine->nordLayers().layer(0)->getSettings().lfoTempoSync);
}

TEST(CanvasSectionsEngine, LevelsSwitchesAndRefusedChoicesOnTheSession)
{
    EngineRig rig;
    putSynthLayer(rig);
    auto& canvas = *rig.canvas;
    int edited = 0, changed = 0;
    canvas.onSectionsEdited = [&] { ++edited; };
    canvas.onPanelChanged = [&] { ++changed; };
    canvas.refreshLayerLevel(2, 0, 100);
    ASSERT_TRUE(canvas.layerOn[4]);
    // Read back instead of assumed to be 100, since the level shown comes from the session.
    const int stored = canvas.layerLevel[4];

    // A MIDI value that maps to the stored level does nothing at all.
    canvas.readoutText.clear();
    // The stored level divided by 127 comes back as the same level. Such a repeat must not show a
    // readout or call the owner.
    canvas.setSectionKnob(91, (float) stored / 127.0f);
    EXPECT_TRUE(canvas.readoutText.isEmpty());
    EXPECT_EQ(edited, 0);

    // 0.5 x 127 is 63.5, rounded to 64. The panel's level must agree with the engine's, and each
    // callback must come exactly once.
    canvas.setSectionKnob(91, 0.5f);
    EXPECT_EQ(canvas.readoutText, "SYNTH A  50%");
    EXPECT_EQ(rig.program().synth.layers[0].level, 64);
    EXPECT_EQ(canvas.layerLevel[4], rig.engine->stageSession().getNordSectionLevel(0, 2, 0));
    EXPECT_EQ(canvas.lastControl, 91);
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(changed, 1);

    canvas.toggleSectionLayer(2, 0);
    EXPECT_EQ(canvas.readoutText, "SYNTH A: OFF");
    EXPECT_FALSE(rig.engine->stageSession().isNordSectionActive(0, 2, 0));
    EXPECT_FALSE(canvas.layerOn[4]);
    EXPECT_EQ(canvas.sectionFocus, 2);
    canvas.toggleSectionLayer(2, 0);
    EXPECT_EQ(canvas.readoutText, "SYNTH A: ON");
    EXPECT_TRUE(canvas.layerOn[4]);

    // The library of this home has no pianos: the engine refuses, nothing shows.
    canvas.readoutText = "before";
    // The text set just before shows whether a refused choice wrote a readout. The type and the
    // dial's angle must stay as they were too, or the panel would show a piano that isn't loaded.
    canvas.selectPianoType(2);
    canvas.stepDial(faithful::PianoModel, +1);
    EXPECT_EQ(canvas.readoutText, "before");
    EXPECT_EQ(canvas.pianoType, 0);
    EXPECT_FLOAT_EQ(canvas.pianoModelDialAngle, 0.5f);
}

// A pending store belongs to the program that was edited. If another one is in the session when
// the time comes, storing would write the edit into the wrong program, so it is dropped.
TEST(CanvasLiveStoreEngine, ProgramSwitchWithinTheDelayStoresNothing)
{
    EngineRig rig;
    rig.startSession("/programs/First.ns4p", {});
    auto& canvas = *rig.canvas;
    double now = 1000.0;
    int stores = 0;
    canvas.clock = [&] { return now; };
    canvas.programStore = [&](juce::String& message) {
        ++stores;
        message = "STORE: ok";
        return juce::File();
    };
    canvas.liveMode = true;
    // The key joins the container path and the path inside it with a bar; a single program file
    // has nothing after the bar.
    EXPECT_EQ(canvas.programKey(), "/programs/First.ns4p|");
    canvas.editKnob(116, 0.1f); // GLIDE has no after-edit step
    // 0 stands for no pending store.
    EXPECT_EQ(canvas.autoStoreAtMs, 0.0);
    canvas.stepOctave(2, 1);
    // The edit came at 1000, so the store is due 1500 ms later.
    EXPECT_EQ(canvas.autoStoreAtMs, 2500.0);
    now = 2000.0;
    rig.engine->stageSession().record().containerPath = "/programs/Second.ns4p";
    now = 2600.0;
    // The store must be due at this point; otherwise the check for no stores would pass merely
    // because it was too early.
    ASSERT_TRUE(canvas.autoStoreDue());
    canvas.timerCallback();
    EXPECT_EQ(stores, 0);
    // The readout of the edit stays, so the dropped store leaves no message, and the pending time
    // is cleared.
    EXPECT_EQ(canvas.readoutText, "OITAVA: +1");
    EXPECT_FALSE(canvas.autoStoreDue());
}

// Keeps the canvas's own store function in place, to see what it reports for a sound with no
// program file behind it.
TEST(CanvasLiveStoreEngine, RealStoreWithoutAProgramFileReportsAndPassesNoFile)
{
    EngineRig rig;
    rig.startSession({}, {});
    auto& canvas = *rig.canvas;
    double now = 0.0;
    canvas.clock = [&] { return now; };
    int told = 0;
    canvas.onProgramStored = [&](const juce::File&) { ++told; };
    canvas.liveMode = true;
    canvas.stepOctave(0, -1);
    EXPECT_EQ(canvas.readoutText, "OITAVA: -1");
    now = 1500.0;
    // Runs the pending store directly instead of through the timer callback.
    canvas.flushAutoStore();
    EXPECT_EQ(canvas.readoutText,
              "LIVE STORE: este som nao veio de um programa do banco - escolha um programa para gravar")
        << canvas.readoutText;
    EXPECT_EQ(told, 0);
}
TEST(CanvasLiveStoreEngine, ProgramKeyNamesTheFileOrTheSessionChannelsSound)
{
    EngineRig rig;
    EXPECT_EQ(rig.canvas->programKey(), "|"); // no session
    rig.startSession({}, {});
    rig.engine->stageSession().record().baseSubpath = "Live/Hino.ns4p";
    // With no container path in the record, the file part of the key comes from the sound on the
    // session's channel. The part after # in the source must not appear in the key.
    rig.engine->getNordSoundLoader().setChannelNordSource(0, "/banks/Culto.ns4b", "Live/Hino.ns4p#SYNTH=0", "Hino", {}, {});
    EXPECT_EQ(rig.canvas->programKey(), "/banks/Culto.ns4b|Live/Hino.ns4p");
    // Once the record has a container path, that path wins over the channel's source.
    rig.engine->stageSession().record().containerPath = "/banks/Outro.ns4b";
    EXPECT_EQ(rig.canvas->programKey(), "/banks/Outro.ns4b|Live/Hino.ns4p");
}

// The whole way: a drawbar edit in LIVE MODE writes the program file back
// through the program memory's STORE, and the owner hears of it: 1.5 s later
// from the canvas's own timer, or at once when the editor closes before then.
enum class StoreComes
{
    FromTheTimer,
    WhenTheEditorCloses
};
class CanvasLiveStoreWholeWay : public ::testing::TestWithParam<StoreComes>
{};
// Works on a real file in the temporary data folder and reads it back from disk at the end, so the
// whole chain from the edit to the written bytes is covered.
TEST_P(CanvasLiveStoreWholeWay, DrawbarEditIsStoredIntoTheProgramFile)
{
    EngineRig rig;
    const auto file = (rig.home / "data").getChildFile("Nord/Bank C/Hino.ns4p");
    const auto bytes = storetest::organProgram(0, 3);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    auto program = storetest::parse(bytes, "Hino");
    ASSERT_TRUE(program.ok);
    storetest::startSession(*rig.engine, file, {}, program);

    auto& canvas = *rig.canvas;
    double now = 0.0;
    canvas.clock = [&] { return now; };
    std::vector<juce::File> told;
    canvas.onProgramStored = [&](const juce::File& f) { told.push_back(f); };
    // The panel starts from the file's drawbars, so the edit below is judged against what the
    // program really holds.
    canvas.drawbars = program.organ.layers[0].drawbars;
    canvas.liveMode = true;
    // Picks a position that differs from the file's: 2 becomes 6, and anything else becomes 2. An
    // equal value would prove nothing when the file is read again.
    const int pulled = program.organ.layers[0].drawbars[0] == 2 ? 6 : 2;
    canvas.setSectionKnob(faithful::FirstDrawbar, (float) pulled / 8.0f);
    if (GetParam() == StoreComes::FromTheTimer)
    {
        now = 1499.0;
        canvas.timerCallback();
        EXPECT_TRUE(told.empty());
        now = 1500.0;
        canvas.timerCallback();
        EXPECT_EQ(canvas.readoutText, "LIVE STORE: Hino gravado em C:14");
    }
    else
    {
        // Well before the 1500 ms are over the timer must not store; closing then has to do it at
        // once, or the edit would be lost.
        now = 200.0;
        canvas.timerCallback();
        EXPECT_TRUE(told.empty());
        canvas.close();
    }

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], file);
    const auto stored = storetest::parse(storetest::bytesOf(file), "Hino");
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(stored.organ.layers[0].drawbars[0], pulled);
}
INSTANTIATE_TEST_SUITE_P(CanvasLiveStoreEngine, CanvasLiveStoreWholeWay,
                         ::testing::Values(StoreComes::FromTheTimer, StoreComes::WhenTheEditorCloses),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in a parameter's
                             // name, so the enum values are turned into plain words.
                             return std::string(info.param == StoreComes::FromTheTimer ? "FromTheTimer"
                                                                                        : "WhenTheEditorCloses");
                         });

// The panel's master level must go through the channel's volume parameter with notification, so
// that a listener such as a host hears of the change.
TEST(CanvasKnobsEngine, MasterLevelMovesTheChannelVolumeForTheHost)
{
    EngineRig rig;
    auto& canvas = *rig.canvas;
    auto* volume = rig.engine->channelParameters(0).vol;
    ASSERT_NE(volume, nullptr);
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged(int, float) override { ++changes; }
        void parameterGestureChanged(int, bool) override {}
    } heard;
    volume->addListener(&heard);
    const float before = static_cast<juce::AudioProcessorParameter*>(volume)->getValue();
    canvas.editKnob(faithful::MasterLevel, 2.0f);
    // The listener is a local object and the parameter outlives it, so it has to be removed before
    // the test ends.
    volume->removeListener(&heard);
    EXPECT_FLOAT_EQ(static_cast<juce::AudioProcessorParameter*>(volume)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(canvas.masterLevel, 1.0f);
    EXPECT_FLOAT_EQ(canvas.knobValue(faithful::MasterLevel), 1.0f);
    EXPECT_EQ(canvas.readoutText, "MASTER LEVEL  100%");
    // If the volume was already full, the turn changes nothing and no notification is required.
    EXPECT_GE(heard.changes, before < 1.0f ? 1 : 0);

    // A panel on a channel the engine does not have leaves everything alone.
    NordPanelCanvas outside(rig.engine.get(), 14);
    outside.readoutText.clear();
    outside.editKnob(faithful::MasterLevel, -1.0f);
    EXPECT_TRUE(outside.readoutText.isEmpty());
    // The panel's own level keeps its starting value of 0.8, because a turn that can't reach a
    // channel must not look as if it had worked.
    EXPECT_FLOAT_EQ(outside.masterLevel, 0.8f);
}

// Storms of huge, negative and non-numbers on every control, on a session
// whose program went away: nothing breaks and every value stays in its range.
TEST(CanvasKnobsEngine, BadInputKeepsEveryValueInRange)
{
    EngineRig rig;
    putSynthLayer(rig);
    auto& canvas = *rig.canvas;
    FxOwner owner(canvas);
    // An empty record replaces the session while the panel stays in use, so the edits below meet a
    // session without a program.
    rig.engine->stageSession().replaceRecord(NordSessionRecord {}); // the program is gone
    const float storm[] = { 1e6f, -1e6f, std::nanf(""), INFINITY, 0.3f, -0.7f };
    // The loop includes controlCount itself, one past the last control, so an unknown id is tried
    // as well.
    for (int id = 0; id <= faithful::controlCount; ++id)
        for (float d : storm)
        {
            canvas.editKnob(id, d);
            canvas.setSectionKnob(id, d);
        }
    for (int page = 0; page < 4; ++page)
    {
        canvas.displayPage = page;
        // Goes through no morph, wheel, aftertouch and pedal, one for each display page, so base
        // values and offsets both meet the storm.
        canvas.morphSource = page - 1;
        for (int id : { 102, 103, 104, 141, 174, 189, 202 })
            for (float d : storm)
                canvas.editKnob(id, d);
        // The range takes in ids that have no effect button, which must be ignored. Button 179,
        // left out here, is the delay tap, whose result depends on the clock.
        for (int id = 135; id <= 203; ++id)
            if (id != 140 && id != 179)
            {
                canvas.handleLayerFxControl(id, false);
                canvas.handleLayerFxControl(id, true);
            }
        // The section runs from -2 to 1, so impossible sections are tried together with a huge
        // step.
        canvas.stepOctave(page - 2, 1000);
    }
    canvas.stepDial(faithful::ProgramDial, 1);
    canvas.stepDial(faithful::PianoModel, -1);
    canvas.stepVibratoChorus(-1000);
    canvas.selectOrganModel(-1000);
    // A comparison with a NaN is false, so these checks catch a stored non-number as well as a
    // value outside the range.
    for (float v : canvas.synthKnob)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    for (float v : { canvas.glide, canvas.eqBass, canvas.eqMid, canvas.eqMidFreq, canvas.eqTreble, canvas.masterLevel })
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    EXPECT_TRUE(canvas.rotaryDrive >= 0 && canvas.rotaryDrive <= 127);
    EXPECT_TRUE(canvas.synthUnison >= 0 && canvas.synthUnison <= 3);
    for (int level : canvas.layerLevel)
        EXPECT_TRUE(level >= 0 && level <= 127);
    for (int d : canvas.drawbars)
        EXPECT_TRUE(d >= 0 && d <= 8);
    for (int o : canvas.octaveShift)
        EXPECT_TRUE(o >= -4 && o <= 4);
    const auto& fx = owner.state;
    for (int v : { fx.mod1Rate, fx.mod1Amount, fx.mod2Rate, fx.mod2Amount, fx.ampDrive, fx.delayFeedback, fx.delayMix,
                   fx.compAmount, fx.reverbAmount })
        EXPECT_TRUE(v >= 0 && v <= 127);
    EXPECT_TRUE(fx.delayTime >= 0 && fx.delayTime <= 16383);
    // The three entries of a morph are its sources. Offsets may be negative, so their lower limit
    // is -127 and not 0.
    for (const auto* m : { &fx.mod1RateMorph, &fx.reverbAmountMorph, &fx.ampDriveMorph })
        for (int s = 0; s < 3; ++s)
            EXPECT_TRUE((*m)[s] >= -127 && (*m)[s] <= 127);
    EXPECT_TRUE(fx.delayTimeMorph.wheel >= -16383 && fx.delayTimeMorph.wheel <= 16383);
    EXPECT_TRUE(fx.ampType >= 0 && fx.ampType <= 9);
    EXPECT_TRUE(fx.delayMode >= 0 && fx.delayMode <= 11);
    EXPECT_TRUE(fx.delayFilter >= 0 && fx.delayFilter <= 3);
    EXPECT_TRUE(fx.reverbTone >= 0 && fx.reverbTone <= 2);
    // A storm on the UNISON encoder sends at most three notches per event.
    EXPECT_LT(owner.commands.size(), 1000u);
    // The residue is added to each following turn, so a single NaN or infinity left in it would
    // spoil every later edit, even with normal input.
    EXPECT_TRUE(std::isfinite(canvas.knobResidue));
    EXPECT_TRUE(std::isfinite(canvas.dialResidue));
}
} // namespace canvasknobs_test
