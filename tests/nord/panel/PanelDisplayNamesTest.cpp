// Display names and secondary labels of panel targets, against the names the
// panel's documentation works out for its controls.
#include "nord/panel/PanelDisplayNames.h"

#include <gtest/gtest.h>

using namespace faithful;

namespace
{
// Raw UTF-8 bytes, so this has to be read with juce::String::fromUTF8; the plain char constructor
// is meant for ASCII.
const char* const dot = " \xc2\xb7 "; // blank, middle dot, blank

struct NameCase
{
    int id;
    TargetVariant variant;
    juce::String expected;
};

// Only the dot is decoded as UTF-8, so a and b must be plain ASCII.
juce::String withDot(const char* a, const char* b) { return juce::String(a) + juce::String::fromUTF8(dot) + b; }
} // namespace

TEST(PanelDisplayNames, WorkedNames)
{
    using V = TargetVariant;
    // The form changes the name, not just its ending: 143 pressed is "MOD 1 TIPO", but its
    // secondary name builds on "MOD 1" alone. Numbered names follow the id: program button 7 is
    // control 84, so control 82 is "PROGRAMA 5".
    const NameCase cases[] = {
        { 68, V::Press, "STORE" },
        { 68, V::Secondary, withDot("STORE", "STORE AS") },
        { 143, V::Secondary, withDot("MOD 1", "VARIATION") },
        { 143, V::Press, "MOD 1 TIPO" },
        { 145, V::Press, "MOD 1 RM" },
        { 29, V::Value, "DRAWBAR 16'" },
        { 37, V::Value, "DRAWBAR 1'" },
        { 34, V::Value, "DRAWBAR 2'" },
        { 9, V::Value, "ORGAN A VOLUME" },
        { 93, V::Value, "SYNTH C VOLUME" },
        { 94, V::Press, "SYNTH A ON/OFF" },
        { 82, V::Press, "PROGRAMA 5" },
        { 103, V::Value, "SYNTH ENCODER 2" },
        { 57, V::StepDown, "PIANO MODEL -" },
        { 57, V::StepUp, "PIANO MODEL +" },
        { 4, V::Press, "ROTARY ORGAN" },
        { 4, V::Secondary, withDot("ROTARY ORGAN", "CLOSE MIC") },
        { 65, V::Secondary, withDot("MST CLK TAP", "KB SYNC DO CLOCK") },
        { 22, V::Press, "ORGAN MODEL B3 BASS" },
        { 54, V::Press, "PIANO GRAND" },
        { 160, V::Press, "MOD 2 SPIN" },
        { 169, V::Press, "AMP TO ROTARY" },
        { 200, V::Press, "REVERB CATHEDRAL" },
        { 201, V::Secondary, withDot("REVERB", "VARIATION") },
        { 111, V::Value, "ARP RATE/TIME" },
        { 3, V::Value, "MASTER LEVEL" },
    };
    // The id fills both leading fields because a paired control's parameter number equals its id.
    for (const auto& c : cases)
        EXPECT_EQ(parameterDisplayName({ c.id, c.id, c.variant }), c.expected) << c.id;
}

TEST(PanelDisplayNames, SecondaryLabels)
{
    const auto& t = controlTable();
    // Row 4's text in brackets has a colon, and what follows it, "CLOSE MIC", is the secondary
    // label.
    EXPECT_EQ(controlLabel(t[4]), "CLOSE MIC");
    EXPECT_EQ(controlLabel(t[65]), "KB SYNC DO CLOCK");
    EXPECT_EQ(controlLabel(t[11]), "");
    // The label pointer of this row is null, which has to give an empty string.
    EXPECT_EQ(controlLabel(t[108]), ""); // empty row
    // A label measured by hand: text after the first "(", up to the last ")",
    // after the first ":", trimmed.
    const Control odd { 1, Kind::Button, 0, 0, 1, 1, "X  ( a: b (c) )" };
    // The outer brackets hold " a: b (c) ", the part after the colon is " b (c) ", and trimming
    // leaves "b (c)". Stopping at the first ")" would lose the closing bracket.
    EXPECT_EQ(controlLabel(odd), "b (c)");
    const Control noColon { 1, Kind::Button, 0, 0, 1, 1, "X (plain)" };
    // With no colon the whole text in the brackets is the label.
    EXPECT_EQ(controlLabel(noColon), "plain");
}

TEST(PanelDisplayNames, OutOfRangeTargetsAreEmpty)
{
    EXPECT_TRUE(parameterDisplayName({ 0, -1, TargetVariant::Value }).isEmpty());
    // 204 is the last row, so 205 is the first id past the end.
    EXPECT_TRUE(parameterDisplayName({ 0, 205, TargetVariant::Press }).isEmpty());
}

TEST(PanelDisplayNames, SecondaryLabelById)
{
    // Looking up by id adds a range check to the lookup by row: −1 and 205 have to give an empty
    // string.
    EXPECT_EQ(controlLabel(4), "CLOSE MIC");
    EXPECT_EQ(controlLabel(68), "STORE AS");
    EXPECT_EQ(controlLabel(98), "KB SYNC");
    EXPECT_EQ(controlLabel(11), "");
    EXPECT_EQ(controlLabel(-1), "");
    EXPECT_EQ(controlLabel(205), "");
}
