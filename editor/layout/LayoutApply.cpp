/*
 * Carries layout results over to live JUCE components, one small stateless function per kind of
 * decision. Each treats `keep`, an unset font or an empty optional as no decision and leaves that
 * part of the component untouched, so a pass can decide only some properties.
 */
#include "editor/layout/LayoutApply.h"

namespace tavrel::editor::layout
{
void applyPlace(juce::Component& c, const Place& p)
{
    // Bounds have no `keep`: a Place that was never filled in gives the component an empty
    // rectangle, even when its visibility stays.
    c.setBounds(p.bounds);
    if (p.show != Show::keep)
        c.setVisible(p.show == Show::show);
}

void applySliderLook(juce::Slider& s, const SliderLook& look)
{
    using Style = SliderLook::Style;
    switch (look.style)
    {
        case Style::linearVertical: s.setSliderStyle(juce::Slider::LinearVertical); break;
        case Style::linearHorizontal: s.setSliderStyle(juce::Slider::LinearHorizontal); break;
        case Style::rotary: s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag); break;
        case Style::incDecButtons: s.setSliderStyle(juce::Slider::IncDecButtons); break;
        case Style::keep: break;
    }
    using Box = SliderLook::TextBox;
    juce::Slider::TextEntryBoxPosition position = juce::Slider::NoTextBox;
    switch (look.box)
    {
        // Returns before setTextBoxStyle, so the existing box survives; a style chosen above has
        // already been applied.
        case Box::keep: return;
        case Box::none: position = juce::Slider::NoTextBox; break;
        case Box::below: position = juce::Slider::TextBoxBelow; break;
        case Box::above: position = juce::Slider::TextBoxAbove; break;
        case Box::left: position = juce::Slider::TextBoxLeft; break;
    }
    s.setTextBoxStyle(position, look.boxReadOnly, look.boxWidth, look.boxHeight);
}

void applyFont(juce::Label& label, const FontSpec& font, const std::function<juce::Font(int, float)>& skinFont)
{
    if (!font.set)
        return;
    // For a skin face only index and height count; bold and kerning are not used. Without skinFont
    // the label keeps its font and does not fall through to the plain one.
    if (font.skinFace >= 0)
    {
        if (skinFont)
            label.setFont(skinFont(font.skinFace, font.height));
        return;
    }
    label.setFont(juce::Font(font.height, font.bold ? juce::Font::bold : juce::Font::plain)
                      .withExtraKerningFactor(font.kerning));
}

void applyJustify(juce::Label& label, Justify j)
{
    if (j == Justify::centred)
        label.setJustificationType(juce::Justification::centred);
    else if (j == Justify::centredLeft)
        label.setJustificationType(juce::Justification::centredLeft);
}

void applyText(juce::Label& label, const std::optional<juce::String>& text)
{
    // Listeners of the label are not told, so a layout pass cannot pass for a user edit.
    if (text)
        label.setText(*text, juce::dontSendNotification);
}

void applyText(juce::Button& button, const std::optional<juce::String>& text)
{
    if (text)
        button.setButtonText(*text);
}

void applyProperty(juce::Component& c, const juce::Identifier& name, const std::optional<juce::String>& value)
{
    if (!value)
        return;
    if (value->isEmpty())
        c.getProperties().remove(name);
    else
        c.getProperties().set(name, *value);
}

void applyFlagProperty(juce::Component& c, const juce::Identifier& name, const std::optional<bool>& value)
{
    if (!value)
        return;
    // False is stored as absence, so the property being there is itself the flag.
    if (*value)
        c.getProperties().set(name, true);
    else
        c.getProperties().remove(name);
}
} // namespace tavrel::editor::layout
