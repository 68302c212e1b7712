/*
 * Lets the player shape the drawbars, percussion and scanner, and shows the state the engine
 * reports. Each control's callback sends a request to the sink, and refresh() later writes the
 * resulting state into the controls. The panels are backgrounds: the controls are their siblings,
 * not their children, so resized() must place a panel before it can place the control that lies on
 * it.
 */
#include "organ/ui/DrawbarsEditingPage.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
DrawbarsEditingPage::DrawbarsEditingPage(TavrelOrganParameterSink& s)
    : EditingPageBase("Controle tonewheel", "Drawbars",
                      juce::String::fromUTF8("Molde o espectro harmônico com resposta MIDI imediata.")),
      sink(s)
{
    // The casts give the list one element type, which the loop needs. Later children are drawn in
    // front, so each panel comes before the controls that lie on it.
    for (juce::Component* c : { (juce::Component*) &upperPanel, (juce::Component*) &bank,
                                (juce::Component*) &percussionPanel, (juce::Component*) &chorusPanel,
                                (juce::Component*) &power, (juce::Component*) &harmonic, (juce::Component*) &scanner })
        addAndMakeVisible(*c);
    bank.onDrawbarChanged = [this](int i, int v) { sink.setDrawbar(i, v); };
    power.setTitle("Percussion power");
    power.setTooltip("Enable or disable harmonic percussion");
    // A click does not flip the button by itself. It asks the sink for the opposite of the state
    // shown, and the button changes when refresh() brings the new state.
    power.setClickingTogglesState(false);
    power.onClick = [this] {
        // A touch that is scrolling the page must not switch percussion when it ends on the
        // button.
        if (!isTouchScrollInProgress(power))
            sink.setPercussionEnabled(!power.getToggleState());
    };
    // Segment 0 stands for harmonic 2 and segment 1 for harmonic 3. refresh() maps back, showing
    // any value other than 2 as the second segment.
    harmonic.onChange = [this](int i) { sink.setPercussionHarmonic(i == 0 ? 2 : 3); };
    scanner.onChange = [this](int i) { sink.setScannerMode(i); };
}

void DrawbarsEditingPage::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    std::array<int, 9> values {};
    // Copies the whole source, so s.drawbars must hold no more than nine values; with fewer, the
    // rest stay 0.
    std::copy(s.drawbars.begin(), s.drawbars.end(), values.begin());
    bank.setValues(values, juce::dontSendNotification);
    bank.setMarkedDrawbar(s.markedDrawbar, s.markedDrawbarActive);
    if (power.getToggleState() != s.percussionEnabled)
        power.setToggleState(s.percussionEnabled, juce::dontSendNotification);
    const juce::String text = s.percussionEnabled ? "ON" : "OFF";
    if (power.getButtonText() != text)
        power.setButtonText(text);
    harmonic.setSelectedIndex(s.percussionHarmonic == 2 ? 0 : 1, false);
    scanner.setSelectedIndex(s.scannerMode, false);
    // The panels are left out of this list, so just the controls on them follow the organ family.
    const bool applies = s.family == 0 || s.family == 3;
    for (juce::Component* c : { (juce::Component*) &bank, (juce::Component*) &power, (juce::Component*) &harmonic,
                                (juce::Component*) &scanner })
        setOrganAvailable(*c, applies, focusHome);
}

void DrawbarsEditingPage::resized()
{
    auto a = getContentBounds();
    const int W = getWidth();
    // Wide pages give the drawbars half the height plus 40, up to 370: a content height of 600
    // gives 340 and 800 gives 370. Narrow pages give three fifths, up to 420, so 600 gives 360.
    const int uh = juce::jmin(a.getHeight(), W >= 600 ? juce::jmin(a.getHeight() / 2 + 40, 370)
                                                      : juce::jmin(3 * a.getHeight() / 5, 420));
    upperPanel.setBounds(a.removeFromTop(uh));
    bank.setTwoRows(W < 480);
    // A panel's content bounds are relative to the panel. Adding its position turns them into page
    // coordinates, so the panel's bounds must be set first.
    bank.setBounds(upperPanel.getContentBounds() + upperPanel.getPosition());
    a.removeFromTop(juce::jmin(a.getHeight(), 10));
    // Narrow pages stack percussion over chorus; wider ones put them side by side. With 250 pixels
    // to share, percussion gets 120, the gap 10 and chorus the remaining 120.
    if (W < 600)
    {
        percussionPanel.setBounds(a.removeFromTop(juce::jmin(a.getHeight(), (a.getHeight() - 10) / 2)));
        a.removeFromTop(juce::jmin(a.getHeight(), 10));
    }
    else
    {
        percussionPanel.setBounds(a.removeFromLeft(juce::jmin(a.getWidth(), (a.getWidth() - 10) / 2)));
        a.removeFromLeft(juce::jmin(a.getWidth(), 10));
    }
    chorusPanel.setBounds(a);
    auto p = percussionPanel.getContentBounds() + percussionPanel.getPosition();
    // The switch takes a third of the row, up to 72: a row of 150 gives it 50 and a row of 300
    // gives it 72. The harmonic selector takes the rest after a gap.
    power.setBounds(p.removeFromLeft(juce::jmin(p.getWidth() / 3, 72, p.getWidth())));
    p.removeFromLeft(juce::jmin(p.getWidth(), 6));
    harmonic.setBounds(p);
    scanner.setBounds(chorusPanel.getContentBounds() + chorusPanel.getPosition());
}
} // namespace tavreldaw::organ
