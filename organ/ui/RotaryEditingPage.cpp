/*
 * Pairs a cabinet picture and speed selector with a group of cabinet, motor and microphone
 * sliders. Speed gestures go from the selector to the sink, and the sliders write through their
 * own cells. A refresh brings the state back to the selector, picture and sliders together, so
 * they stay in step.
 */
#include "organ/ui/RotaryEditingPage.h"

namespace tavreldaw::organ
{
RotaryStage::RotaryStage(TavrelOrganParameterSink& sink)
{
    addAndMakeVisible(panel);
    addAndMakeVisible(visualizer);
    addAndMakeVisible(speed);
    // The lambda keeps a reference to the sink itself, which must outlive this stage. An index
    // outside 1 to 3 is sent as 0.
    speed.onChange = [&sink](int i) { sink.setRotarySpeed(i >= 1 && i <= 3 ? i : 0); };
}

void RotaryStage::resized()
{
    panel.setBounds(getLocalBounds());
    auto p = panel.getContentBounds();
    // The selector takes a quarter of the height up to 60 pixels: 200 gives 50, 320 gives 60. The
    // picture gets the rest after the gap.
    speed.setBounds(p.removeFromBottom(juce::jmin(p.getHeight() / 4, 60, p.getHeight())));
    p.removeFromBottom(juce::jmin(p.getHeight(), 8));
    visualizer.setBounds(p);
}

RotaryEditingPage::RotaryEditingPage(TavrelOrganParameterSink& sink)
    : EditingPageBase("Motor de movimento", "Rotary",
                      juce::String::fromUTF8("Velocidades de performance com controles físicos da caixa.")),
      stage(sink), group(sink, "CABINET, MOTORS & MICS", "ADVANCED",
                         { { "HORN", 14 },
                           { "DRUM", 15 },
                           { "ACCEL", 20 },
                           { "DECEL", 21 },
                           { "DISTANCE", 16 },
                           { "ANGLE", 17 },
                           { "WIDTH", 18 },
                           { "ROOM", 19 } })
{
    addAndMakeVisible(stage);
    addAndMakeVisible(group);
}

void RotaryEditingPage::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    const int speed = s.rotarySpeed >= 0 && s.rotarySpeed <= 3 ? s.rotarySpeed : 0;
    stage.getSpeed().setSelectedIndex(speed, false);
    stage.getVisualizer().setSpeedMode(s.rotarySpeed);
    // Slots 14 and 15 are the ids bound to the HORN and DRUM cells, so the picture follows those
    // sliders.
    stage.getVisualizer().setHornAndDrum(s.controls[14], s.controls[15]);
    group.refresh(s, focusHome);
}

void RotaryEditingPage::resized()
{
    auto a = getContentBounds();
    // Below 780 pixels the stage sits on top with half the height, at most 430. Otherwise it
    // stands on the left with two fifths of the width, at most 420: 900 gives 360.
    if (getWidth() < 780)
    {
        stage.setBounds(a.removeFromTop(juce::jmin(a.getHeight() / 2, 430, a.getHeight())));
        a.removeFromTop(juce::jmin(a.getHeight(), 10));
    }
    else
    {
        stage.setBounds(a.removeFromLeft(juce::jmin(2 * a.getWidth() / 5, 420, a.getWidth())));
        a.removeFromLeft(juce::jmin(a.getWidth(), 10));
    }
    group.setBounds(a);
}
} // namespace tavreldaw::organ
