/*
 * Carries the computed layout of one strip over to real JUCE widgets and reads the result back
 * from them. The layout is computed first, the apply functions then write it to the widgets, and
 * the checks follow. The same widgets are used again for a narrow layout and for a strip that is
 * off the page, so the later steps also show that old state is replaced; the checks of the first
 * layout must therefore come before them.
 */
#include "editor/layout/EditorLayout.h"
#include "editor/layout/LayoutApply.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavrel::editor::layout;

// A strip's layout applied to real widgets: bounds, visibility, slider style,
// texts, fonts and properties land on the components.
TEST(LayoutApply, StripDecisionsReachRealComponents)
{
    // Real components need a display, so a machine without one skips the test instead of failing
    // it.
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    EditorLayoutInput in;
    in.width = 1216;
    in.height = 600;
    in.channels[0].hasDisplayName = true;
    const auto layout = computeEditorLayout(in);
    const auto& s = layout.strips[0];

    juce::Component parent;
    juce::Slider fader, octave;
    juce::Label channelLabel;
    juce::TextButton clearButton("x"), autoEq("Auto EQ");
    // addChildComponent leaves the children invisible, so a visible fader later on can only come
    // from applyPlace.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&fader, &octave, &channelLabel, &clearButton, &autoEq})
        parent.addChildComponent(c);

    applyPlace(fader, s.fader);
    applySliderLook(fader, s.faderLook);
    applySliderLook(octave, s.octaveLook);
    applyPlace(channelLabel, s.channelLabel);
    applyText(channelLabel, s.channelLabelText);
    // The callback mixes both arguments into the height, so the one value 21 * 2 + 3 = 45 proves
    // that face and height both arrived.
    applyFont(channelLabel, s.channelLabelFont, [](int face, float height) { return juce::Font(height * 2 + (float) face); });
    applyJustify(channelLabel, s.channelLabelJustify);
    applyText(clearButton, s.clearButtonText);
    applyProperty(clearButton, "tavrelBtnIcon", s.clearButtonIcon);
    applyText(autoEq, s.autoEqText);

    EXPECT_EQ(fader.getBounds(), s.fader.bounds);
    EXPECT_TRUE(fader.isVisible());
    EXPECT_EQ(fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ(octave.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ(octave.getTextBoxPosition(), juce::Slider::TextBoxAbove);
    EXPECT_TRUE(octave.isTextBoxEditable() == false);
    EXPECT_EQ(octave.getTextBoxWidth(), 40);
    EXPECT_EQ(channelLabel.getText(), "01");
    EXPECT_FLOAT_EQ(channelLabel.getFont().getHeight(), 45.0f); // skin face 3 at 21 through the caller's font
    EXPECT_EQ(channelLabel.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ(clearButton.getButtonText(), "");
    EXPECT_EQ(clearButton.getProperties()["tavrelBtnIcon"].toString(), "navClear");

    in.height = 379; // narrow: the icon property goes, the cross comes back
    const auto narrow = computeEditorLayout(in);
    applyText(clearButton, narrow.strips[0].clearButtonText);
    applyProperty(clearButton, "tavrelBtnIcon", narrow.strips[0].clearButtonIcon);
    EXPECT_EQ(clearButton.getButtonText(), juce::String(juce::CharPointer_UTF8("\xe2\x9c\x95")));
    // The key itself is tested, because reading a missing property gives an empty value that looks
    // the same as an empty icon name.
    EXPECT_FALSE(clearButton.getProperties().contains("tavrelBtnIcon"));

    // The fader was visible with real bounds until here, so both checks below see a change and not
    // a starting state.
    applyPlace(fader, layout.strips[13].fader); // a strip off the page
    EXPECT_FALSE(fader.isVisible());
    EXPECT_TRUE(fader.getBounds().isEmpty());
    applyFlagProperty(autoEq, "tavrelDesktopShell", layout.master.desktopShell);
    EXPECT_TRUE(autoEq.getProperties()["tavrelDesktopShell"]);
}
