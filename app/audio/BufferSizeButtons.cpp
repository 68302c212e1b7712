/*
 * Presses on the preset buttons become selections in a combo box owned elsewhere, and the button
 * states and latency text are read back from that box. No size is stored here, so refresh() has to
 * run after the box or its items change from outside. The box is held by a safe pointer and looked
 * up afresh in each method that needs it; without one, the buttons are disabled.
 */
#include "app/audio/BufferSizeButtons.h"

namespace
{
bool hasItemWithId(const juce::ComboBox& box, int id)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemId(i) == id)
            return true;
    return false;
}
} // namespace

BufferSizeButtons::BufferSizeButtons()
{
    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        auto& b = presetButtons[i];
        b.setButtonText(juce::String(presets[i]));
        b.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff262630));
        b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd92b40));
        b.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffa3a1ad));
        b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        b.setTooltip(juce::String::fromUTF8("Menor dá menos atraso. Se o som estalar, suba um passo."));
        b.setWantsKeyboardFocus(false);
        b.setMouseClickGrabsKeyboardFocus(false);
        b.onClick = [this, i] { choosePreset((int) i); };
        addAndMakeVisible(b);
    }
    more.setTooltip("Outros tamanhos de buffer do driver");
    more.setWantsKeyboardFocus(false);
    more.setMouseClickGrabsKeyboardFocus(false);
    more.onClick = [this] {
        if (auto* box = combo.getComponent())
            box->showPopup();
    };
    addAndMakeVisible(more);
}

void BufferSizeButtons::choosePreset(int index)
{
    // The synchronous notification runs the box's listeners before refresh() reads the result.
    // They may delete the box, so it isn't touched again here. Pressing the current size sends no
    // change.
    if (auto* box = combo.getComponent())
        if (box->getSelectedId() != presets[(size_t) index])
            box->setSelectedId(presets[(size_t) index], juce::sendNotificationSync);
    refresh();
}

void BufferSizeButtons::refresh()
{
    auto* box = combo.getComponent();
    // Id 0 means nothing is selected and matches no preset.
    const int current = box != nullptr ? box->getSelectedId() : 0;

    bool isPreset = false;
    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        presetButtons[i].setEnabled(box != nullptr && hasItemWithId(*box, presets[i]));
        // A notification here would count as a click and re-enter choosePreset().
        presetButtons[i].setToggleState(current == presets[i], juce::dontSendNotification);
        isPreset = isPreset || current == presets[i];
    }

    juce::String text;
    if (box != nullptr)
    {
        // "256 samples (5.3 ms)" becomes "5.3", then "5,3", and gets its unit back below.
        text = box->getText()
                   .fromLastOccurrenceOf("(", false, false)
                   .upToFirstOccurrenceOf(" ms", false, false)
                   .replaceCharacter('.', ',');
        if (text.isNotEmpty())
            text << " ms";
    }
    // A size without a preset button is named here, since none lights up: 480 gives "480 · 10,0
    // ms".
    if (current > 0 && !isPreset)
        text = juce::String(current) + juce::String::fromUTF8(" · ") + text;

    more.setButtonText(text.isEmpty() ? juce::String::fromUTF8("▾") : text + juce::String::fromUTF8(" ▾"));
    more.setEnabled(box != nullptr && box->getNumItems() > 0);
}

void BufferSizeButtons::resized()
{
    const int w = juce::jmax(0, getWidth());
    const int h = juce::jmax(0, getHeight() - 2);
    const int moreW = juce::jmin(w / 4, 96);
    more.setBounds(w - moreW, 1, moreW, h);
    int rest = w - moreW - 8;
    // Three gaps of 3 px separate the four presets: width 400 gives 96 for the latency button, 296
    // left and 71 each.
    const int each = (rest - 9) / 4;
    int x = 0;
    for (auto& b : presetButtons)
    {
        // In a very narrow component the width clamps to zero instead of going negative.
        const int width = juce::jlimit(0, juce::jmax(0, rest), each);
        b.setBounds(x, 1, width, h);
        x += width + 3;
        rest -= width + 3;
    }
}

void BufferSizeButtons::paint(juce::Graphics& g)
{
    const auto first = presetButtons.front().getBounds();
    const auto last = presetButtons.back().getBounds();
    auto plate = first.isEmpty() ? last : (last.isEmpty() ? first : first.getUnion(last));
    if (plate.isEmpty())
        return;
    const auto area = plate.expanded(2, 1).toFloat();
    g.setColour(juce::Colour(0xff0f0f13));
    g.fillRoundedRectangle(area, 7.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawRoundedRectangle(area.reduced(0.5f), 7.0f, 1.0f);
}
