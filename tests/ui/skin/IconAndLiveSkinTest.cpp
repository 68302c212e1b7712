/*
 * Paints icons, nav buttons, live skin widgets and the transpose knob into a RecordingContext and
 * asserts on the recorded operations instead of on pixels. A test sets the component ID or
 * properties that select a look, attaches the widget to the fixture's desktop or compact parent,
 * paints it, then reads the fills and glyphs back by index or by colour. Indexes work because
 * operations are kept in painting order, so the first fill lies beneath the later ones. Loops over
 * widgets detach each one at the end of its pass, so one case does not sit beside the next in the
 * same parent.
 */
#include "SkinTestSupport.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/TransposeKnobLookAndFeel.h"

using namespace juce;
using tavreltest::near;

namespace
{
// Records one icon on its own. The colour set here is an arbitrary marker: an icon with a fixed
// colour of its own would show up as an operation in another colour. The operations are returned
// by value because the recorder ends with this call.
std::vector<tavreltest::RecordedOp> iconOps (const String& name, Rectangle<float> area, bool filled = false)
{
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    g.setColour (Colour (0xff123456));
    NordLookAndFeel::drawIcon (g, name, area, filled);
    return rec.ops;
}

// A name that drawIcon does not know records nothing, so a misspelt entry here fails the emptiness
// check of the test below.
const char* const iconNames[] = { "navInstruments", "navStage", "navScenes", "navLive", "navMidi", "navSave",
                                  "navSaveFailed", "navPad", "navPlugins", "navLiveCam", "navLibraries", "navClear",
                                  "headerNav", "navAudio", "navSpeaker", "undo", "redo", "notes", "navRelease",
                                  "navMore", "lock", "power" };
} // namespace

// The box deliberately starts away from the origin, at 10, 20. An icon that ignored the box
// position and drew around 0, 0 would leave the permitted area, which runs from 9, 19 to 35, 45
// once expanded.
TEST (SkinIcons, EveryNameDrawsInTheCurrentColourInsideItsBox)
{
    const Rectangle<float> area (10.0f, 20.0f, 24.0f, 24.0f);
    for (auto* name : iconNames)
    {
        const auto ops = iconOps (name, area);
        // ASSERT leaves the whole test, so the names after an empty icon are not checked in that
        // run.
        ASSERT_FALSE (ops.empty()) << name;
        for (auto& op : ops)
        {
            EXPECT_EQ (op.colour.getARGB(), 0xff123456u) << name;
            // Strokes are 1.35 wide, so they may reach 0.7 px past the box.
            EXPECT_TRUE (area.expanded (1.0f).contains (op.bounds)) << name << " " << op.bounds.toString();
        }
    }
}

TEST (SkinIcons, AliasesUnknownNamesAndFilledCamera)
{
    const Rectangle<float> area (0.0f, 0.0f, 20.0f, 20.0f);
    // Compares shapes by count and bounds only; colours and operation kinds are ignored. The count
    // comes first because the loop indexes both vectors with the same i.
    auto same = [] (const std::vector<tavreltest::RecordedOp>& a, const std::vector<tavreltest::RecordedOp>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (! near (a[i].bounds, b[i].bounds, 1e-4f))
                return false;
        return true;
    };
    EXPECT_TRUE (same (iconOps ("navStage", area), iconOps ("navInstruments", area)));
    EXPECT_TRUE (same (iconOps ("headerNav", area), iconOps ("navAudio", area)));
    // Names are case-sensitive: "navSave" draws an icon, "NavSave" draws nothing. An unknown name
    // is silently skipped rather than replaced by a default icon.
    EXPECT_TRUE (iconOps ("NavSave", area).empty());
    EXPECT_TRUE (iconOps ("nothing", area).empty());

    // With the flag set the camera becomes a single shape centred in its box: 12 px in a 20 px box
    // leaves 4 px on each side.
    const auto filled = iconOps ("navLiveCam", area, true);
    ASSERT_EQ (filled.size(), 1u);
    EXPECT_TRUE (near (filled[0].bounds, { 4.0f, 4.0f, 12.0f, 12.0f }, 0.01f));
    // The flag changes nothing else.
    EXPECT_TRUE (same (iconOps ("navSave", area, true), iconOps ("navSave", area, false)));
    // Three dots, nothing stroked.
    EXPECT_EQ (iconOps ("navMore", area).size(), 3u);
}

// The save state is carried by the button text alone, with the same component ID in both passes.
// The expected text is the label without its leading symbol, since the icon takes that place.
TEST_F (SkinDrawingTest, NavButtonContentSaveStates)
{
    const String ok = CharPointer_UTF8 ("\xe2\x9c\x93 Salvo");
    // The space after the last escape is needed by the compiler too: an F directly behind it would
    // be read as one more hex digit.
    const String failed = CharPointer_UTF8 ("\xe2\x9a\xa0 FALHOU");
    for (const auto& text : { ok, failed })
    {
        TextButton b (text);
        b.setComponentID ("navSave");
        b.setColour (TextButton::textColourOffId, Colour (0xffaabbcc));
        desktop.addAndMakeVisible (b);
        b.setBounds (0, 0, 200, 40);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        NordLookAndFeel::drawNavButtonContent (g, b, false, false);
        const bool isFailed = text == failed;
        EXPECT_EQ (textOf (rec), isFailed ? "FALHOU" : "Salvo");
        // The icon in the off-state text colour; the failed label too.
        ASSERT_FALSE (rec.fills().empty());
        // The last fill belongs to the icon, which uses the button's own off-state colour in both
        // states. Only the saved label departs from it and uses a muted grey.
        EXPECT_EQ (rec.fills().back().colour.getARGB(), 0xffaabbccu);
        EXPECT_EQ (rec.glyphs()[0].colour.getARGB(), isFailed ? 0xffaabbccu : 0xffa3a1adu);
        desktop.removeChildComponent (&b);
    }
}

TEST_F (SkinDrawingTest, PlainAndIconButtonText)
{
    TextButton b ("Desfazer");
    b.getProperties().set ("tavrelBtnIcon", "undo");
    compact.addAndMakeVisible (b);
    b.setBounds (0, 0, 140, 36);
    {
        auto rec = paintButton (b, false, false);
        EXPECT_EQ (textOf (rec), "Desfazer");
        EXPECT_TRUE (rec.glyphs()[0].font.isBold());
    }
    // The icon property stays set on purpose, so both properties compete and the empty fill list
    // shows which one wins.
    b.getProperties().set ("tavrelPlainText", true);
    b.setEnabled (false);
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        EXPECT_TRUE (lf.drawPlainOrIconButtonText (g, b));
        EXPECT_TRUE (rec.fills().empty()) << "plain text wins over the icon";
        EXPECT_NEAR (rec.glyphs()[0].font.getHeight(), 14.0f, 1e-4f);
        // Disabled text is faded, not recoloured: 0.42 of full alpha 255 rounds to 107.
        EXPECT_EQ (rec.glyphs()[0].effectiveColour(), Colour (0xfff5f3f4).withMultipliedAlpha (0.42f));
    }
    TextButton plain ("x");
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    // The return value tells whether the method took over the text; with neither property set it
    // declines.
    EXPECT_FALSE (lf.drawPlainOrIconButtonText (g, plain));
}

TEST_F (SkinDrawingTest, LiveSkinButtonStyles)
{
    auto& live = TavrelLiveSkin::getSharedLookAndFeel();
    struct Case { const char* style; bool toggled; bool enabled; uint32 firstFill; const char* text; };
    // The first fill is the button's face. Disabled "edit" expects 0.4 of alpha 255, which is 102,
    // while disabled "mute" expects an opaque face. The "++" row shows that a pill keeps its text
    // unless the label is a single sign, which is drawn as a shape further down.
    const Case cases[] = {
        { "switch", true, true, 0xffd92b40, "ON" },
        { "switch", false, true, 0xff2c2c36, "OFF" },
        { "mute", true, false, 0xfff4b73b, "M" },                 // mute keeps full opacity when disabled
        { "solo", true, true, 0xff4fa8ff, "S" },
        { "edit", false, false, Colour (0xff1c1c24).withMultipliedAlpha (0.4f).getARGB(), "Editar" },
        { "safetyAction", false, true, 0xff14141a, "Soltar" },
        { "pill", false, true, 0xff14141a, "++" },
    };
    for (auto tc : cases)
    {
        TextButton b (tc.text);
        b.getProperties().set ("tavrelSkin", tc.style);
        b.setToggleState (tc.toggled, dontSendNotification);
        b.setEnabled (tc.enabled);
        desktop.addAndMakeVisible (b);
        b.setBounds (0, 0, 160, 48);
        auto rec = paintButton (b, false, false, &live);
        ASSERT_FALSE (rec.fills().empty()) << tc.style;
        // The effective colour is compared, so the fade may come from the fill's alpha or from the
        // context's opacity.
        EXPECT_EQ (rec.fills()[0].effectiveColour().getARGB(), tc.firstFill) << tc.style;
        EXPECT_EQ (textOf (rec), String (tc.text)) << tc.style;
        desktop.removeChildComponent (&b);
    }

    // A button without a style looks exactly as under the dark skin.
    TextButton b ("Igual");
    desktop.addAndMakeVisible (b);
    b.setBounds (0, 0, 120, 30);
    const auto a = paintButton (b, true, false, &live);
    const auto d = paintButton (b, true, false);
    // Equal counts must be settled first, as the loop reads both lists at the same index.
    ASSERT_EQ (a.ops.size(), d.ops.size());
    for (size_t i = 0; i < a.ops.size(); ++i)
    {
        EXPECT_EQ (a.ops[i].colour, d.ops[i].colour);
        EXPECT_TRUE (near (a.ops[i].bounds, d.ops[i].bounds, 1e-4f));
    }

    // A pill "+" draws a cross, "-" a bar and no text.
    for (auto sign : { "+", "-" })
    {
        TextButton p (sign);
        p.getProperties().set ("tavrelSkin", "pill");
        desktop.addAndMakeVisible (p);
        p.setBounds (0, 0, 40, 40);
        auto rec = paintButton (p, false, false, &live);
        EXPECT_TRUE (rec.glyphs().empty());
        // Matching on the text colour leaves the pill's own face out of the count: two bars make
        // the cross, one makes the minus.
        EXPECT_EQ (rec.fillsIn (Colour (0xfff5f3f4)).size(), String (sign) == "+" ? 2u : 1u);
        desktop.removeChildComponent (&p);
    }
}

TEST_F (SkinDrawingTest, LiveSkinRailAndSafetyLayout)
{
    auto& live = TavrelLiveSkin::getSharedLookAndFeel();
    TextButton rail ("Audio");
    rail.setComponentID ("railAudio");
    rail.getProperties().set ("tavrelSkin", "rail");
    // The scale factor for the rail's measurements; the expected bounds below are computed from
    // the same 0.7.
    rail.getProperties().set ("tavrelU", 0.7);
    rail.getProperties().set ("tavrelIcon", "navAudio");
    // With this property the toggle state marks the rail button as active, which brings the tinted
    // face, the accent fill and the white label.
    rail.getProperties().set ("tavrelActiveFromToggle", true);
    rail.setToggleState (true, dontSendNotification);
    desktop.addAndMakeVisible (rail);
    rail.setBounds (0, 0, 90, 80);
    auto rec = paintButton (rail, false, false, &live);
    ASSERT_GE (rec.fills().size(), 2u);
    EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff2a1219u);
    const float u = 0.7f;
    // The face is inset by 8u at the sides and 2u above and below. With u = 0.7 that is 5.6 and
    // 1.4, so the 90 x 80 button gets a face of 78.8 x 77.2.
    EXPECT_TRUE (near (rec.fills()[0].bounds, { 8.0f * u, 2.0f * u, 90.0f - 16.0f * u, 80.0f - 4.0f * u }));
    EXPECT_EQ (rec.fills()[1].colour.getARGB(), 0xffff5a6eu);
    EXPECT_EQ (textOf (rec), "Audio");
    EXPECT_EQ (rec.glyphs()[0].colour, Colours::white);

    // Safety button: stacked needs 40 px; narrow widths drop the icon.
    TextButton safety ("PANICO");
    safety.getProperties().set ("tavrelSkin", "safetyPanic");
    safety.getProperties().set ("tavrelStack", true);
    desktop.addAndMakeVisible (safety);
    // A height of 39 is one pixel short of stacking, so the layout falls back to side by side
    // although tavrelStack is set. At a width of 60 the icon has no room there; at 300 it returns
    // with the height unchanged.
    safety.setBounds (0, 0, 60, 39);
    rec = paintButton (safety, false, false, &live);
    const size_t iconFillsNarrow = rec.fillsIn (Colour (0xffff5a6e)).size();
    EXPECT_EQ (iconFillsNarrow, 0u) << "side by side without room: centred text only";
    safety.setBounds (0, 0, 300, 39);
    rec = paintButton (safety, false, false, &live);
    EXPECT_GE (rec.fillsIn (Colour (0xffff5a6e)).size(), 1u);
}

TEST_F (SkinDrawingTest, LiveFaderScaleLabels)
{
    auto& live = TavrelLiveSkin::getSharedLookAndFeel();
    Slider s (Slider::LinearVertical, Slider::NoTextBox);
    s.getProperties().set ("tavrelSkin", "masterFader");
    s.getProperties().set ("tavrelLabelW", 30);
    s.setRange (-60.0, 6.0);
    s.setValue (0.0, dontSendNotification);
    desktop.addAndMakeVisible (s);
    s.setBounds (0, 0, 120, 300);
    // Set before the layout is requested, so that the slider bounds come from the live skin and
    // agree with the drawing call below.
    s.setLookAndFeel (&live);
    const auto r = s.getLookAndFeel().getSliderLayout (s).sliderBounds;
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    live.drawLinearSlider (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                           (float) s.getPositionOfValue (0.0), 0.0f, 0.0f, Slider::LinearVertical, s);
    // All labels are joined into one string, so the checks prove that a mark is present, not where
    // it stands or in which order.
    const String text = textOf (rec);
    for (auto mark : { "+6", "0", "-6", "-12", "-24" })
        EXPECT_TRUE (text.contains (mark)) << mark << " in " << text;
    EXPECT_TRUE (text.contains (String (CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e"))));
    EXPECT_EQ (rec.glyphs()[0].font.getTypefacePtr()->getName(), "JetBrains Mono");
    // Half the cap height, rounded: a cap 48 px high gives a radius of 24.
    EXPECT_EQ (live.getSliderThumbRadius (s), roundToInt (NordLookAndFeel::faderCapBounds (s).getHeight() / 2.0f));

    // A channel fader on a gain range draws ticks but never labels.
    s.getProperties().set ("tavrelSkin", "channelFader");
    // The values are now linear gain rather than decibels, so the 0 dB tick belongs at 1.0, the
    // middle of the range. The style property alone must suppress the labels.
    s.setRange (0.0, 2.0);
    // Drops the labels recorded for the master fader; otherwise the check for no glyphs would see
    // them.
    rec.clear();
    live.drawLinearSlider (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 100.0f, 0.0f, 0.0f, Slider::LinearVertical, s);
    EXPECT_TRUE (rec.glyphs().empty());
    EXPECT_EQ (rec.fillsIn (Colours::white.withAlpha (0.3f)).size(), 1u) << "0 dB tick at gain 1";
    // With no skin of its own the slider inherits its parent's again.
    s.setLookAndFeel (nullptr);

    Slider narrow (Slider::LinearVertical, Slider::NoTextBox);
    narrow.setBounds (0, 0, 40, 200);
    // A new slider rests at its minimum, the bottom of the track, yet the cap's y is 0: here the
    // rectangle gives the cap's size, not its place.
    EXPECT_EQ (NordLookAndFeel::faderCapBounds (narrow), Rectangle<float> (0.0f, 0.0f, 38.0f, 48.0f));
}

TEST_F (SkinDrawingTest, LiveSkinHidesStyledComboAndLabel)
{
    auto& live = TavrelLiveSkin::getSharedLookAndFeel();
    ComboBox box;
    // The value names none of the button styles tested above and still hides the box.
    box.getProperties().set ("tavrelSkin", "x");
    desktop.addAndMakeVisible (box);
    box.setBounds (0, 0, 120, 30);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    live.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box);
    EXPECT_TRUE (rec.ops.empty());
    Label l ("l", "Texto");
    live.positionComboBoxText (box, l);
    EXPECT_TRUE (l.getBounds().isEmpty());
    l.getProperties().set ("tavrelSkin", "hidden");
    // The recorder was just shown to be empty, so anything found in it afterwards could only come
    // from the label.
    live.drawLabel (g, l);
    EXPECT_TRUE (rec.ops.empty());
}

TEST_F (SkinDrawingTest, TransposeKnobLooks)
{
    TransposeKnobLookAndFeel knob;
    // One dot is lit at zero and one more for each step in either direction: 5 gives 6 dots, -12
    // gives 13. The digits change colour with the value.
    struct Case { double value; int litDots; const char* label; uint32 digitColour; };
    const Case cases[] = { { 0.0, 1, "0", 0xffffe066 }, { 5.0, 6, "+5", 0xffffcf40 }, { -12.0, 13, "-12", 0xffff9e40 } };
    for (auto tc : cases)
    {
        Slider s (Slider::RotaryHorizontalVerticalDrag, Slider::NoTextBox);
        s.setRange (-24.0, 24.0, 1.0);
        s.setValue (tc.value, dontSendNotification);
        compact.addAndMakeVisible (s);
        s.setBounds (0, 0, 100, 100);
        const auto params = s.getRotaryParameters();
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // The knob takes a proportion, not the value. On the range -24 to 24, 0 becomes 0.5 and
        // -12 becomes 12 / 48 = 0.25.
        knob.drawRotarySlider (g, 0, 0, 100, 100, (float) s.valueToProportionOfLength (tc.value),
                               params.startAngleRadians, params.endAngleRadians, s);
        // Each lit dot has a white highlight at alpha 0.8.
        EXPECT_EQ ((int) rec.fillsIn (Colours::white.withAlpha (0.8f)).size(), tc.litDots) << tc.value;
        const auto glyphs = rec.glyphs();
        ASSERT_FALSE (glyphs.empty());
        // The last glyph is used because the glow copy is drawn before the real digits and would
        // be found first. For 5 the recorded text is "st+5+5".
        EXPECT_EQ (glyphs.back().colour.getARGB(), tc.digitColour) << tc.value;
        // Readout: the unit, then the glow copy and the digits.
        EXPECT_EQ (textOf (rec), "st" + String (tc.label) + tc.label);
        compact.removeChildComponent (&s);

        // Flat look inside the desktop shell: the unclamped signed count.
        desktop.addAndMakeVisible (s);
        // The recorder is reused for the second look, so the compact drawing must go first or its
        // text would be joined to this one.
        rec.clear();
        knob.drawRotarySlider (g, 0, 0, 100, 100, (float) s.valueToProportionOfLength (tc.value),
                               params.startAngleRadians, params.endAngleRadians, s);
        EXPECT_EQ (textOf (rec), String (tc.label));
        // Without a glow copy the first glyph is already a real digit: accent for a transposed
        // value, neutral at zero.
        EXPECT_EQ (rec.glyphs()[0].colour.getARGB(), tc.value != 0.0 ? 0xffff5a6eu : 0xfff4f1edu);
        desktop.removeChildComponent (&s);
    }
}
