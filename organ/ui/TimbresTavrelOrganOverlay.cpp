/*
 * Fills its area with the organ editor of one channel and lays a close button over space kept free
 * in the editor's header. The button and the Escape key both end in onClose, and the overlay does
 * not remove itself.
 */
#include "organ/ui/TimbresTavrelOrganOverlay.h"

TimbresTavrelOrganOverlay::TimbresTavrelOrganOverlay(TimbresProcessor& engine, int channel)
    : sink(engine, channel), editor(sink)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(editor);
    closeButton.setButtonText(juce::String::fromUTF8("\xe2\x86\x90 MIXER"));
    closeButton.setTooltip("Fechar o editor do Tavrel Organ sem interromper o som");
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff25252e));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white.withAlpha(0.85f));
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);
}

TimbresTavrelOrganOverlay::~TimbresTavrelOrganOverlay()
{
    // Runs while the editor and the sink it uses are both still alive; members are destroyed after
    // this body.
    editor.stopUpdates();
}

void TimbresTavrelOrganOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0d0d10));
}

bool TimbresTavrelOrganOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return juce::Component::keyPressed(key);
    if (onClose)
        onClose();
    // Escape counts as handled even when no onClose is set.
    return true;
}

void TimbresTavrelOrganOverlay::resized()
{
    const int inset = getWidth() < 480 ? 84 : 102;
    // The inset goes in before the bounds, and the header is read after both, so the button uses
    // the current layout. At width 1000 the inset is 102 and the button spans 902 to 994.
    editor.setHeaderTrailingInset(inset);
    editor.setBounds(getLocalBounds());
    const auto header = editor.getLayout().header;
    const int hh = header.isEmpty() ? 48 : header.getHeight();
    closeButton.setBounds(getWidth() - inset + 4, header.getY() + 5, inset - 10, juce::jmax(hh - 10, 34));
    closeButton.toFront(false);
}
