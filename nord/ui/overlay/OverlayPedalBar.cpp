// The overlay's expression bar: a click or drag sets 0..127.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using PedalBar = NordStageEditorOverlay<TimbresProcessor>::PedalBar;

// An unchanged value returns early, with no repaint or callback. The value is stored before
// onChange runs, so a handler that sets the same value again stops here instead of looping.
// Passing false for notify updates the bar silently.
void PedalBar::setValue(int newValue, bool notify)
{
    newValue = juce::jlimit(0, 127, newValue);
    if (newValue == value)
        return;
    value = newValue;
    repaint();
    if (notify && onChange)
        onChange(value);
}

// Maps the position linearly: in a 200 px bar, x = 50 gives 31.75, rounded to 32. A drag may run
// past either end; setValue clamps the result. The width is at least 1, which avoids dividing by
// zero.
void PedalBar::setFromX(float x)
{
    const float width = (float) juce::jmax(1, getWidth() < 2 ? 1 : getWidth());
    setValue(juce::roundToInt(x * 127.0f / width), true);
}

void PedalBar::mouseDown(const juce::MouseEvent& e)
{
    setFromX(e.position.x);
}

void PedalBar::mouseDrag(const juce::MouseEvent& e)
{
    setFromX(e.position.x);
}

void PedalBar::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setColour(juce::Colour(0xff2c303a));
    g.fillRoundedRectangle(x + 2.0f, y + h - 7.0f, juce::jmax(0.0f, w - 4.0f), 4.0f, 2.0f);
    if (value > 0)
    {
        g.setColour(juce::Colour(0xffd92b40));
        // The fill is at least 4 px wide, so even a value of 1 stays visible.
        g.fillRoundedRectangle(x + 2.0f, y + h - 7.0f, juce::jmax(4.0f, (float) value * (w - 4.0f) / 127.0f), 4.0f,
                               2.0f);
    }
    const juce::Rectangle<float> text(x + 2.0f, y, w - 4.0f, juce::jmax(0.0f, h - 8.0f));
    g.setFont(juce::Font(11.5f).withExtraKerningFactor(0.04f));
    g.setColour(juce::Colour(0xffa3a1ad));
    g.drawText(juce::String(juce::CharPointer_UTF8("EXPRESS\xc3\x83O")), text, juce::Justification::centredLeft, false);
    g.setColour(juce::Colours::white.withAlpha(value > 0 ? 0.95f : 0.7f));
    g.drawText(juce::String(juce::roundToInt((float) value * 100.0f / 127.0f)) + "%", text,
               juce::Justification::centredRight, false);
}
} // namespace tavreldaw::nord
