/*
 * Pins how the look and feel draws buttons, toggle switches, tick boxes and chevrons by recording
 * the drawing operations and comparing their colours, bounds and order. Several tests run a table:
 * a row sets up a fresh control, places it in the fixture's desktop or compact parent, calls one
 * drawing or font function and checks the result. The parent has to be set before that call,
 * because the same control is styled differently under each. Fills are checked by position in the
 * record, so a change in drawing order fails as surely as a change of colour.
 */
#include "SkinTestSupport.h"
#include "ui/skin/TavrelLiveSkin.h"

using namespace juce;
using tavreltest::near;

namespace
{
// One button state and the background it must get. The toggle and enabled flags are set on the
// button itself, while over and down are passed straight to the drawing call, so no mouse is
// needed.
struct BackgroundCase
{
    const char* name;
    bool desktopShell;
    const char* id;
    // Serves as the button's normal colour, its toggled-on colour and the background colour passed
    // to the drawing call, so the three cannot disagree within a row.
    uint32 colour;
    bool clickToggles, toggled, enabled, over, down;
    // Expected face (first solid or gradient fill) and outline, 0 = none expected.
    uint32 face;
    // Compared with the last fill's colour after opacity. With 0 the face must be the only fill.
    uint32 outline;
};

// Short form for the table, so a row can state how its colour derives from a base colour instead
// of giving a bare result.
Colour c (uint32 v) { return Colour (v); }

// Desktop shell button 100 x 30: r = (1, 1, 98, 28), corner 6.
const BackgroundCase backgroundCases[] = {
    { "rest", true, "", 0xff1c1c24, false, false, true, false, false, 0xff1c1c24, 0xff2b2b36 },
    { "over", true, "", 0xff1c1c24, false, false, true, true, false, c (0xff1c1c24).brighter (0.07f).getARGB(), c (0xff2b2b36).brighter (0.35f).getARGB() },
    { "down", true, "", 0xff1c1c24, false, false, true, true, true, c (0xff1c1c24).darker (0.08f).getARGB(), c (0xff2b2b36).brighter (0.35f).getARGB() },
    { "disabled", true, "", 0xff1c1c24, false, false, false, false, false, c (0xff1c1c24).withAlpha (0.4f).getARGB(), c (0xff2b2b36).withMultipliedAlpha (0.4f).getARGB() },
    { "solid red", true, "", 0xffd92b40, false, false, true, false, false, 0xffd92b40, 0 },
    { "solid red over", true, "", 0xffd92b40, false, false, true, true, false, c (0xffd92b40).brighter (0.1f).getARGB(), 0 },
    { "red toggle on", true, "", 0xffd92b40, true, true, true, false, false, 0xff2a1219, c (0xffd92b40).withAlpha (0.45f).getARGB() },
    { "green", true, "", 0xff3ddc84, false, false, true, false, false, c (0xff1c1c24).interpolatedWith (c (0xff3ddc84), 0.12f).getARGB(), c (0xff3ddc84).withAlpha (0.45f).getARGB() },
    { "solo amber", true, "consoleSolo", 0xfff4b73b, true, true, true, false, false, c (0xff1c1c24).interpolatedWith (c (0xfff4b73b), 0.12f).getARGB(), c (0xfff4b73b).withAlpha (0.45f).getARGB() },
    { "panic outline", true, "panicOutline", 0xff1c1c24, false, false, true, false, false, 0xff30232a, c (0xffd92b40).withAlpha (0.26f).getARGB() },
    { "empty channel red", true, "emptyChannelAdd", 0xffd92b40, false, false, true, false, false, 0xff1c1c24, 0xff2b2b36 },
    // Compact layout: gradients; face = gradient's top colour.
    { "compact rest", false, "", 0xff1c1c24, false, false, true, false, false, 0xff292934, c (0xff3c3c4c).withAlpha (0.78f).getARGB() },
    { "compact strong red", false, "", 0xffd92b40, false, false, true, false, false, 0xffc41f3a, c (0xffff6b81).withAlpha (0.62f).getARGB() },
    { "compact green", false, "", 0xff3ddc84, false, false, true, false, false, 0xff1e593f, c (0xff3ddc84).withAlpha (0.68f).getARGB() },
    { "compact solo on", false, "consoleSolo", 0xfff4b73b, true, true, true, false, false, 0xff785216, c (0xfff4b73b).withAlpha (0.78f).getARGB() },
    { "compact panic", false, "panicOutline", 0xff1c1c24, false, false, true, false, false, 0xff3c1b23, c (0xffff5a6e).withAlpha (0.58f).getARGB() },
    { "compact down", false, "", 0xff1c1c24, false, false, true, true, true, c (0xff292934).darker (0.14f).getARGB(), c (0xff3c3c4c).withAlpha (0.78f).getARGB() },
};
} // namespace

// The colour alone does not decide the style. The same red gives a solid face without an outline
// on a plain button, but a dark tinted face with a red outline on one that toggles and is on. The
// component ID counts too: "emptyChannelAdd" with that red is drawn like a neutral button.
TEST_F (SkinDrawingTest, ButtonBackgroundStates)
{
    for (const auto& tc : backgroundCases)
    {
        TextButton b ("OK");
        b.setComponentID (tc.id);
        b.setClickingTogglesState (tc.clickToggles);
        b.setToggleState (tc.toggled, dontSendNotification);
        b.setColour (TextButton::buttonColourId, Colour (tc.colour));
        b.setColour (TextButton::buttonOnColourId, Colour (tc.colour));
        b.setEnabled (tc.enabled);
        (tc.desktopShell ? desktop : compact).addAndMakeVisible (b);
        // The expected bounds below are written for this size: 100 x 30 inset by one pixel is (1,
        // 1, 98, 28).
        b.setBounds (0, 0, 100, 30);

        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonBackground (g, b, Colour (tc.colour), tc.over, tc.down);
        const auto fills = rec.fills();
        // Stops the test here, because front() and back() below need at least one fill.
        ASSERT_FALSE (fills.empty()) << tc.name;

        // The face covers r = local bounds inset by one pixel.
        const auto* face = &fills.front();
        // A compact button that is enabled and not pressed casts a shadow, which is painted first
        // and pushes the face to the second fill. A pressed one has no shadow, so its face stays
        // first.
        if (! tc.desktopShell && tc.enabled && ! tc.down)
        {
            ASSERT_GE (fills.size(), 2u) << tc.name;
            // The stronger shadow is chosen by the row's name, so renaming "compact strong red" in
            // the table also changes the alpha expected here.
            EXPECT_EQ (fills[0].effectiveColour(), Colours::black.withAlpha (String (tc.name) == "compact strong red" ? 0.36f : 0.24f)) << tc.name << " shadow";
            // The shadow is the face's rectangle moved down by 1.2 px.
            EXPECT_TRUE (near (fills[0].bounds, { 1.0f, 2.2f, 98.0f, 28.0f })) << tc.name << " shadow";
            face = &fills[1];
        }
        // Compares the fill's own colour without the opacity applied; the shadow and outline
        // checks use effectiveColour().
        EXPECT_EQ (face->colour.getARGB(), tc.face) << tc.name << " face " << face->colour.toDisplayString (true);
        EXPECT_TRUE (near (face->bounds, { 1.0f, 1.0f, 98.0f, 28.0f })) << tc.name << " face bounds " << face->bounds.toString();

        // The outline: stroked on r inset by 0.5, line 1 -> same outer bounds as r.
        const auto& last = fills.back();
        if (tc.outline != 0)
        {
            EXPECT_EQ (last.effectiveColour().getARGB(), tc.outline) << tc.name << " outline " << last.effectiveColour().toDisplayString (true);
            EXPECT_TRUE (near (last.bounds, { 1.0f, 1.0f, 98.0f, 28.0f }, 0.1f)) << tc.name << " outline bounds " << last.bounds.toString();
        }
        else
        {
            EXPECT_EQ (fills.size(), 1u) << tc.name;
        }
        (tc.desktopShell ? desktop : compact).removeChildComponent (&b);
    }
}

// Covers the cases that draw nothing, and the one exception. Passing over as true makes each a
// stricter check, since a hover highlight must not appear either.
TEST_F (SkinDrawingTest, ButtonBackgroundEdgeCases)
{
    TextButton b ("x");
    compact.addAndMakeVisible (b);
    // Inset by one pixel on each side, 2 x 2 leaves an empty face.
    b.setBounds (0, 0, 2, 2);
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonBackground (g, b, Colour (0xff1c1c24), true, false);
        EXPECT_TRUE (rec.ops.empty()) << "2 x 2 button draws no background";
    }
    b.setBounds (0, 0, 80, 30);
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonBackground (g, b, Colours::transparentBlack, true, false);
        EXPECT_TRUE (rec.ops.empty()) << "transparent colour draws no background";
    }
    // A navigation button below a desktop shell still draws its hot face when transparent.
    TextButton nav ("Palco");
    nav.setComponentID ("navStage");
    desktop.addAndMakeVisible (nav);
    nav.setBounds (0, 0, 120, 36);
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // The hot face cannot come from the colour passed in, which is fully transparent; the
        // component ID selects it.
        lf.drawButtonBackground (g, nav, Colours::transparentBlack, true, false);
        ASSERT_EQ (rec.fills().size(), 1u);
        EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff272732u);
    }
}

// Navigation buttons are recognised by component ID and have backgrounds of their own: an
// underline when active in the desktop shell, a faint face when hot in the compact one.
TEST_F (SkinDrawingTest, NavigationBackgrounds)
{
    // Desktop: active face and underline; the save button never shows active.
    for (auto id : { "navStage", "navSave" })
    {
        TextButton nav ("Palco");
        nav.setComponentID (id);
        nav.setClickingTogglesState (true);
        // Both buttons are switched on in the same way, so the ID is the only difference between
        // drawing an active face and drawing nothing.
        nav.setToggleState (true, dontSendNotification);
        desktop.addAndMakeVisible (nav);
        nav.setBounds (0, 0, 120, 36);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonBackground (g, nav, nav.findColour (TextButton::buttonOnColourId), false, false);
        if (String (id) == "navSave")
            EXPECT_TRUE (rec.fills().empty());
        else
        {
            ASSERT_EQ (rec.fills().size(), 2u);
            EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff30242cu);
            // The underline is 22 % of the 118 px face, kept between 16 and 26. Here that is
            // 25.96, so it runs from x = 47.02 to 72.98, centred on 60, and its 2 px end at y =
            // 35, the bottom of the face.
            const float bw = jlimit (16.0f, 26.0f, 118.0f * 0.22f);
            EXPECT_EQ (rec.fills()[1].effectiveColour(), Colour (0xffff5a6e).withAlpha (0.78f));
            EXPECT_TRUE (near (rec.fills()[1].bounds, { 60.0f - bw / 2.0f, 33.0f, bw, 2.0f }));
        }
        desktop.removeChildComponent (&nav);
    }

    // Compact: an inactive navigation button draws nothing until hot.
    TextButton nav ("Cenas");
    nav.setComponentID ("navScenes");
    compact.addAndMakeVisible (nav);
    nav.setBounds (0, 0, 120, 36);
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonBackground (g, nav, nav.findColour (TextButton::buttonColourId), false, false);
        EXPECT_TRUE (rec.fills().empty());
    }
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // Same button and colour as above; only the over flag differs.
        lf.drawButtonBackground (g, nav, nav.findColour (TextButton::buttonColourId), true, false);
        ASSERT_EQ (rec.fills().size(), 2u);
        EXPECT_EQ (rec.fills()[0].effectiveColour(), Colours::white.withAlpha (0.06f));
        // The hot face is lower than an ordinary one: the usual inset leaves (1, 1, 118, 34), and
        // two more pixels go at the top and bottom.
        EXPECT_TRUE (near (rec.fills()[0].bounds, { 1.0f, 3.0f, 118.0f, 30.0f }));
    }
}

// The label drawn is not always the button's text. The close button shows a multiplication sign
// instead of its word, compact strip and save labels are in capitals, and the save button loses
// the leading check mark or warning sign in both shells.
TEST_F (SkinDrawingTest, ButtonLabels)
{
    struct LabelCase
    {
        const char* name;
        bool desktopShell;
        const char* id;
        const char* text;
        int width;
        const char* expectedText;   // characters drawn, in order
        uint32 colour;              // colour of the first glyph
        float fontHeight;
    };
    // The table keeps raw pointers into these two strings, so they have to be declared before it
    // and stay unchanged while it is used.
    const String check = CharPointer_UTF8 ("\xe2\x9c\x93 Salvo!");
    const String warn = CharPointer_UTF8 ("\xe2\x9a\xa0 FALHOU");
    const LabelCase cases[] = {
        { "close sign", true, "timbrePickerClose", "Fechar", 30, "\xc3\x97", Colours::white.withAlpha (0.94f).getARGB(), 20.0f },
        { "strip action compact", false, "stripAction", "Solo", 60, "SOLO", 0xfff5f3f4, 9.0f },
        { "strip action desktop", true, "stripAction", "Solo", 60, "Solo", 0xfff5f3f4, 13.5f },
        { "panic desktop", true, "panicOutline", "PANIC", 100, "PANIC", 0xfff5f3f4, 12.0f },
        { "save compact", false, "navSave", check.toRawUTF8(), 160, "SALVO!", 0xfff5f3f4, jmin (jlimit (9.0f, 15.0f, 36 * 0.55f), 11.6f) },
        { "save failed compact", false, "navSave", warn.toRawUTF8(), 160, "FALHOU", 0xfff5f3f4, jmin (jlimit (9.0f, 15.0f, 36 * 0.55f), 11.6f) },
        { "save desktop", true, "navSave", check.toRawUTF8(), 160, "Salvo!", 0xffa3a1ad, 11.5f },
        { "nav desktop", true, "navScenes", "Cenas", 160, "Cenas", 0xffb7bdc7, 12.5f },
    };
    for (const auto& tc : cases)
    {
        // Read explicitly as UTF-8, since the plain const char* constructor of String is meant for
        // ASCII and the marks take several bytes.
        TextButton b (String (CharPointer_UTF8 (tc.text)));
        b.setComponentID (tc.id);
        (tc.desktopShell ? desktop : compact).addAndMakeVisible (b);
        b.setBounds (0, 0, tc.width, 36);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawButtonText (g, b, false, false);
        EXPECT_EQ (textOf (rec), String (CharPointer_UTF8 (tc.expectedText))) << tc.name;
        const auto glyphs = rec.glyphs();
        // Has to stop the test on failure, because front() on an empty list is undefined.
        ASSERT_FALSE (glyphs.empty()) << tc.name;
        EXPECT_EQ (glyphs.front().effectiveColour().getARGB(), tc.colour) << tc.name << " " << glyphs.front().effectiveColour().toDisplayString (true);
        // The save rows state their size as a formula: 36 * 0.55 = 19.8 is held at 15 and then cut
        // to 11.6. The height that rules there is the cap and not the button.
        EXPECT_NEAR (glyphs.front().font.getHeight(), tc.fontHeight, 0.01f) << tc.name;
        // Compares the first six letters only, so a name that goes on after the family still
        // passes, while a fallback font fails.
        EXPECT_EQ (glyphs.front().font.getTypefacePtr()->getName().substring (0, 6), "Barlow") << tc.name;
        (tc.desktopShell ? desktop : compact).removeChildComponent (&b);
    }
}

// The solid accent look needs the accent colour on a button that does not toggle. Making the same
// button toggle is enough to lose it, which agrees with the "red toggle on" row of the background
// table.
TEST_F (SkinDrawingTest, SolidAccentLabelIsBoldWhite)
{
    TextButton b ("Gravar");
    b.setColour (TextButton::buttonColourId, Colour (0xffd92b40));
    desktop.addAndMakeVisible (b);
    b.setBounds (0, 0, 120, 32);
    EXPECT_TRUE (NordLookAndFeel::isSolidAccentButton (b, Colour (0xffd92b40)));
    auto rec = paintButton (b, false, false);
    ASSERT_FALSE (rec.glyphs().empty());
    EXPECT_EQ (rec.glyphs()[0].effectiveColour(), Colours::white);
    EXPECT_TRUE (rec.glyphs()[0].font.isBold());
    b.setClickingTogglesState (true);
    EXPECT_FALSE (NordLookAndFeel::isSolidAccentButton (b, Colour (0xffd92b40)));
}

// Sizes fall with the width as well as the height. In the desktop shell a 30 px high button goes
// from 13 to 11 to 9.5 as it narrows from 120 to 50 to 40, and the narrow ones turn bold to stay
// readable. Navigation buttons have sizes of their own.
TEST_F (SkinDrawingTest, ButtonFonts)
{
    struct FontCase { bool desktopShell; const char* id; int w, h; float size; bool bold; };
    const FontCase cases[] = {
        { true, "navStage", 120, 36, 12.5f, true },
        { true, "navStage", 90, 36, 11.5f, true },
        { true, "navSave", 160, 36, 11.5f, true },
        { false, "navStage", 120, 36, 11.6f, true },
        { true, "", 120, 30, 13.0f, false },  // desktopTextButtonFont: c = 15 -> e 15 -> min 13
        { true, "", 50, 30, 11.0f, true },
        { true, "", 40, 30, 9.5f, true },
        { true, "", 120, 40, 14.0f, false },
        { false, "", 120, 30, 15.0f, true },
        { false, "", 50, 30, 11.0f, true },
        { false, "", 40, 14, 9.0f, true },
    };
    for (const auto& tc : cases)
    {
        TextButton b ("x");
        b.setComponentID (tc.id);
        (tc.desktopShell ? desktop : compact).addAndMakeVisible (b);
        b.setBounds (0, 0, tc.w, tc.h);
        // Asked after the button has its parent, ID and bounds, since the same height gives
        // different fonts depending on them.
        const auto f = lf.getTextButtonFont (b, tc.h);
        EXPECT_NEAR (f.getHeight(), tc.size, 1e-4f) << tc.id << " " << tc.w << "x" << tc.h;
        EXPECT_EQ (f.isBold(), tc.bold) << tc.id << " " << tc.w << "x" << tc.h;
        (tc.desktopShell ? desktop : compact).removeChildComponent (&b);
    }
}

// Changes one thing at a time on a single button: at 60 px wide the label gives way to the icon,
// "navMore" keeps its label at that same width, and at 400 px the first button has room for its
// text again.
TEST_F (SkinDrawingTest, NavIconOnly)
{
    TextButton b ("Bibliotecas de timbres");
    b.setComponentID ("navLibraries");
    compact.addAndMakeVisible (b);
    b.setBounds (0, 0, 60, 36);
    EXPECT_TRUE (NordLookAndFeel::isNavIconOnly (b));
    b.setComponentID ("navMore");
    EXPECT_FALSE (NordLookAndFeel::isNavIconOnly (b));
    b.setComponentID ("navLibraries");
    b.setBounds (0, 0, 400, 36);
    EXPECT_FALSE (NordLookAndFeel::isNavIconOnly (b));
}

TEST_F (SkinDrawingTest, ToggleSwitchGeometry)
{
    struct SwitchCase { bool desktopShell; int width; float trackW; float trackH; };
    // 30 high: desktop wide h = clamp(28, 13, 18) = 18; narrow clamp(26, 13, 16) = 16; compact clamp(28, 14, 20) = 20.
    const SwitchCase cases[] = {
        { true, 126, 18.0f * 1.85f, 18.0f },
        { true, 125, 16.0f * 1.78f, 16.0f },
        { false, 200, 20.0f * 1.86f, 20.0f },
    };
    for (const auto& tc : cases)
    {
        ToggleButton t ("Sustain");
        (tc.desktopShell ? desktop : compact).addAndMakeVisible (t);
        t.setBounds (0, 0, tc.width, 30);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawToggleButton (g, t, false, false);
        const auto fills = rec.fills();
        ASSERT_FALSE (fills.empty());
        // The track starts at x = 1 and is centred on half the height. In the first row it is 18 *
        // 1.85 = 33.3 wide and runs from y = 6 to 24.
        EXPECT_TRUE (near (fills[0].bounds, { 1.0f, 15.0f - tc.trackH / 2.0f, tc.trackW, tc.trackH }, 0.01f)) << fills[0].bounds.toString();
        EXPECT_EQ (fills[0].colour.getARGB(), tc.desktopShell ? 0xff383847u : 0xff1d1d25u);
        (tc.desktopShell ? desktop : compact).removeChildComponent (&t);
    }
    // Disabled: 42 % in the desktop shell, 40 % compact.
    ToggleButton t ("x");
    // Disabling fades the fill through its opacity, so the check needs effectiveColour(); the
    // plain colour would not show it.
    t.setEnabled (false);
    desktop.addAndMakeVisible (t);
    t.setBounds (0, 0, 100, 30);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawToggleButton (g, t, false, false);
    EXPECT_EQ (rec.fills()[0].effectiveColour(), Colour (0xff383847).withAlpha (0.42f));
}

// The box takes its style from the component passed in, so an empty host moved from one parent to
// the other is enough to test both shells.
TEST_F (SkinDrawingTest, TickBoxStates)
{
    Component host;
    compact.addAndMakeVisible (host);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    // The four flags are ticked, enabled, highlighted and down. A ticked box gives three fills in
    // order: face, outline and tick.
    lf.drawTickBox (g, host, 0.0f, 0.0f, 20.0f, 20.0f, true, true, false, false);
    auto fills = rec.fills();
    ASSERT_EQ (fills.size(), 3u);
    EXPECT_EQ (fills[0].effectiveColour(), Colour (0xffd92b40).withAlpha (0.85f));
    // A 20 px box is drawn with a margin of 2 px on each side.
    EXPECT_TRUE (near (fills[0].bounds, { 2.0f, 2.0f, 16.0f, 16.0f }));
    EXPECT_EQ (fills[1].effectiveColour(), Colour (0xffff5a6e));
    EXPECT_EQ (fills[2].effectiveColour(), Colour (0xfff5f3f4));

    compact.removeChildComponent (&host);
    desktop.addAndMakeVisible (host);
    // Drops the first box's fills, so that the indexes below start again at the second box.
    rec.clear();
    lf.drawTickBox (g, host, 0.0f, 0.0f, 20.0f, 20.0f, false, false, true, false);
    fills = rec.fills();
    // No tick this time, so only the face and outline remain. Both are faded to 42 % because the
    // box is disabled, even though it is also highlighted.
    ASSERT_EQ (fills.size(), 2u);
    EXPECT_EQ (fills[0].effectiveColour(), Colour (0xff23232c).withMultipliedAlpha (0.42f));
    EXPECT_EQ (fills[1].effectiveColour(), Colour (0xffa3a1ad).withMultipliedAlpha (0.42f));
}

// The third argument turns the chevron by quarter turns: 0 points down, 1 right and -1 left.
// Checking one or two edges of each shape is enough to tell the directions apart.
TEST_F (SkinDrawingTest, ChevronGeometry)
{
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    NordLookAndFeel::drawChevron (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 0.0f, 2.0f);
    NordLookAndFeel::drawChevron (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, 2.0f);
    NordLookAndFeel::drawChevron (g, { 0.0f, 0.0f, 20.0f, 20.0f }, -1.0f, 2.0f);
    const auto f = rec.fills();
    ASSERT_EQ (f.size(), 3u);
    // Down: (0, 5) .. (20, 5), apex (10, 15), grown by half the stroke.
    EXPECT_NEAR (f[0].bounds.getX(), -1.0f, 0.6f);
    // The apex at 15 plus half of the 2 px stroke. The tolerance of 0.6 leaves room for the way
    // the stroke's ends and corners are shaped.
    EXPECT_NEAR (f[0].bounds.getBottom(), 16.0f, 0.6f);
    // Right: from x = 5 to the apex at 15; left mirrors it.
    EXPECT_NEAR (f[1].bounds.getRight(), 16.0f, 0.6f);
    // The left apex is at x = 5, and half the stroke takes it to 4.
    EXPECT_NEAR (f[2].bounds.getX(), 4.0f, 0.6f);
    // Turned sideways, the 20 px span becomes the height, and half the stroke at either end makes
    // it 22.
    EXPECT_NEAR (f[1].bounds.getHeight(), 22.0f, 0.6f);
}
