/*
 * Pins what the skins return for colours, component properties and item texts, so that a changed
 * palette or lookup rule fails here by value. One template builds a skin and compares it with a
 * single expected table, and it runs for the dark skin and for two others that must give the same
 * answers. The remaining tests set named properties on bare components and check which value wins,
 * including the defaults when nothing is set. Nothing is drawn.
 */
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/TransposeKnobLookAndFeel.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
struct ColourCase
{
    int id;
    // Packed as alpha, red, green, blue from the top byte down: 0x52d92b40 is the red d92b40 at
    // alpha 0x52, which is 82 of 255 or about 32 percent.
    uint32 argb;
};

// The colour table in force after construction, by the framework's raw ids.
const ColourCase colourTable[] = {
    { 0x1000100, 0xff1c1c24 }, { 0x1000101, 0xffd92b40 }, { 0x1000102, 0xfff5f3f4 }, { 0x1000103, 0xffffffff },
    { 0x1000b00, 0xff0d0d10 }, { 0x1000c00, 0xff000000 }, { 0x1000e00, 0xffa3a1ad }, { 0x1000a00, 0xfff5f3f4 },
    { 0x1000700, 0xfc1c1c24 }, { 0x1000900, 0xff23232c }, { 0x1000600, 0xfff5f3f4 }, { 0x1000800, 0xffffffff },
    { 0x1000601, 0xffa3a1ad }, { 0x1003800, 0xffa3a1ad }, { 0x1003810, 0xff25252e }, { 0x1003820, 0xff2b2b36 },
    { 0x1003830, 0xff30303d }, { 0x1001300, 0xffff5a6e }, { 0x1001310, 0xff3c3c4c }, { 0x1001311, 0xffff5a6e },
    { 0x1001200, 0xff1c1c24 }, { 0x1001400, 0xfff5f3f4 }, { 0x1001700, 0x00000000 }, { 0x1006501, 0xffffffff },
    { 0x1006502, 0xffffffff }, { 0x1006503, 0x99ffffff }, { 0x1000281, 0xfff5f3f4 }, { 0x1000400, 0xff4a4a5e },
    { 0x1000401, 0xff1b1b22 }, { 0x1001800, 0xff14141a }, { 0x1002800, 0xff14141a }, { 0x1005700, 0xff0a0a0d },
    { 0x1005701, 0xfff5f3f4 }, { 0x1000200, 0xff1c1c23 }, { 0x1000201, 0xfff5f3f4 }, { 0x1000202, 0x52d92b40 },
    { 0x1000203, 0xfff5f3f4 }, { 0x1000204, 0xfff5f3f4 }, { 0x1000205, 0xbf2b2b36 }, { 0x1000206, 0xffff6b7d },
    { 0x1001b00, 0xff1c1c24 }, { 0x1001c00, 0xfff5f3f4 }, { 0x1001c10, 0xff444456 },
};

template <typename LF>
void expectColourTable()
{
    // Nothing is set on the skin after this, so the checks see the work of its constructors alone.
    LF lf;
    for (const auto& c : colourTable)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << String::toHexString (c.id);

    // The scheme is read through a different call than the ids above, so it is checked apart. The
    // expected values overlap: the window background ff0a0a0d is also id 0x1005700, and the widget
    // background ff1c1c24 is also id 0x1000100.
    const auto& scheme = lf.getCurrentColourScheme();
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::windowBackground).getARGB(), 0xff0a0a0du);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::widgetBackground).getARGB(), 0xff1c1c24u);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::menuBackground).getARGB(), 0xff14141au);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::outline).getARGB(), 0xff2b2b36u);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::defaultText).getARGB(), 0xfff5f3f4u);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::defaultFill).getARGB(), 0xffd92b40u);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::highlightedText).getARGB(), 0xffffffffu);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::highlightedFill).getARGB(), 0xffd92b40u);
    EXPECT_EQ (scheme.getUIColour (LookAndFeel_V4::ColourScheme::menuText).getARGB(), 0xfff5f3f4u);
}
} // namespace

TEST (SkinColours, DarkSkinTableAfterConstruction) { expectColourTable<NordLookAndFeel>(); }
// Derived skins run the dark skin's constructor and inherit its palette.
TEST (SkinColours, LiveSkinInheritsPalette) { expectColourTable<TavrelLiveSkin::LookAndFeel>(); }
TEST (SkinColours, TransposeKnobInheritsPalette) { expectColourTable<TransposeKnobLookAndFeel>(); }

// The lookup starts at the component itself and climbs through its parents to the first one that
// holds the property. The two functions differ in their answer when there is no holder.
TEST (SkinLookup, NearestHolderOfDesktopShellDecides)
{
    Component root, middle, leaf;
    root.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);

    // No holder: general widgets default to the desktop look, navigation to compact.
    EXPECT_TRUE (isDesktopShell (&leaf));
    EXPECT_FALSE (isDesktopShellComponent (&leaf));

    root.getProperties().set ("tavrelDesktopShell", true);
    EXPECT_TRUE (isDesktopShell (&leaf));
    EXPECT_TRUE (isDesktopShellComponent (&leaf));

    // A nearer false hides the root's true from the leaf, while the root, asked directly, still
    // reads its own value.
    middle.getProperties().set ("tavrelDesktopShell", false);
    EXPECT_FALSE (isDesktopShell (&leaf));
    EXPECT_FALSE (isDesktopShellComponent (&leaf));
    EXPECT_TRUE (isDesktopShellComponent (&root));

    // A value that is not a boolean goes through the framework's var-to-bool conversion.
    middle.getProperties().set ("tavrelDesktopShell", 1);
    EXPECT_TRUE (isDesktopShellComponent (&leaf));
    // The expected side is computed by the framework as well, so the test demands the same
    // conversion instead of fixing a result for text.
    middle.getProperties().set ("tavrelDesktopShell", "0");
    EXPECT_EQ (isDesktopShellComponent (&leaf), static_cast<bool> (var ("0")));

    // A null component gives the same two defaults as a tree without a holder.
    EXPECT_TRUE (isDesktopShell (nullptr));
    EXPECT_FALSE (isDesktopShellComponent (nullptr));
}

// The cases expect a change when both markers are present and the text has at least 7 characters.
// Markers and outer spaces then go and the first letter is raised: "<<  entrada 1  >>" becomes
// "Entrada 1", while "sem inicio >>" keeps its small s.
TEST (SkinLookup, DecoratedItemText)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "<< nenhum >>", "Nenhum" },
        { "<<  entrada 1  >>", "Entrada 1" },
        { "<< a >>", "A" },                // 7 characters: unwrapped
        { "<<  >>", "<<  >>" },            // 6 chars: unchanged
        { "<< sem fim", "<< sem fim" },
        { "sem inicio >>", "sem inicio >>" },
        { "Normal", "Normal" },
    };
    for (auto c : cases)
        EXPECT_EQ (NordLookAndFeel::displayItemText (c.in), String (c.out)) << c.in;
}

TEST (SkinLookup, LiveSkinScaleAndStyle)
{
    Component c;
    EXPECT_EQ (TavrelLiveSkin::styleOf (c), "");
    EXPECT_FLOAT_EQ (TavrelLiveSkin::scaleOf (c), 1.0f);
    // The scale is held between 0.3 and 2.0, so 5 reads as 2.0 and 0.1 as 0.3, while 0.7 passes
    // through.
    c.getProperties().set ("tavrelU", 5);
    EXPECT_FLOAT_EQ (TavrelLiveSkin::scaleOf (c), 2.0f);
    c.getProperties().set ("tavrelU", 0.1);
    EXPECT_FLOAT_EQ (TavrelLiveSkin::scaleOf (c), 0.3f);
    c.getProperties().set ("tavrelU", 0.7);
    EXPECT_FLOAT_EQ (TavrelLiveSkin::scaleOf (c), 0.7f);

    TextButton b;
    b.setToggleState (true, dontSendNotification);
    b.getProperties().set ("tavrelActiveFromToggle", true);
    EXPECT_TRUE (TavrelLiveSkin::isRailActive (b));
    // An override beats the toggle even when it holds false, which is why it is removed below, not
    // just set to another value, before the next rule is tried.
    b.getProperties().set ("tavrelActiveOverride", false);
    EXPECT_FALSE (TavrelLiveSkin::isRailActive (b));
    b.getProperties().remove ("tavrelActiveOverride");
    // The button is still toggled on here, but with this flag false its toggle state no longer
    // counts.
    b.getProperties().set ("tavrelActiveFromToggle", false);
    EXPECT_FALSE (TavrelLiveSkin::isRailActive (b));
    b.getProperties().set ("tavrelActive", true);
    EXPECT_TRUE (TavrelLiveSkin::isRailActive (b));

    EXPECT_EQ (&TavrelLiveSkin::getSharedLookAndFeel(), &TavrelLiveSkin::getSharedLookAndFeel());
    applyLiveSkinStyle (b, "panic", 0.5f, true);
    EXPECT_EQ (TavrelLiveSkin::styleOf (b), "panic");
    EXPECT_EQ (&b.getLookAndFeel(), &TavrelLiveSkin::getSharedLookAndFeel());
    // With the last argument false the call undoes the styling: the style reads as empty and the
    // scale property is gone, not merely reset.
    applyLiveSkinStyle (b, "panic", 0.5f, false);
    EXPECT_EQ (TavrelLiveSkin::styleOf (b), "");
    EXPECT_FALSE (b.getProperties().contains ("tavrelU"));
}
