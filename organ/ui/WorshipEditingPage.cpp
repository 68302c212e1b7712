/*
 * Shows the worship intensity control next to a group of layer knobs. Moving the slider writes
 * control 3 to the sink, and state comes back through refresh, which the page hands on to both of
 * its children. The card sets its slider without notification, so showing a state does not send it
 * to the sink again. Both resized methods cut pieces off one shrinking rectangle, so the order of
 * the cuts is the layout.
 */
#include "organ/ui/WorshipEditingPage.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

#include <cmath>

namespace tavreldaw::organ
{
WorshipMacroCard::WorshipMacroCard(TavrelOrganParameterSink& sink)
{
    addAndMakeVisible(panel);
    addAndMakeVisible(intensity);
    addAndMakeVisible(layers);
    addAndMakeVisible(autoMix);
    // The slider counts in percent and the sink in 0..1, so 45 is sent as 0.45. The callback holds
    // a reference to the sink, which must therefore outlive this card.
    intensity.onValueChange = [this, &sink] { sink.setControlValue(3, (float) intensity.getValue() / 100.0f); };
    autoMix.setTitle("Automatic worship mix");
    autoMix.setDescription("Keep the organ central while balancing worship layers");
    autoMix.setTooltip("Automatic worship layer mixing");
    autoMix.setClickingTogglesState(false);
    // An indicator only: shown disabled for good.
    setOrganAvailable(autoMix, false);
}

void WorshipMacroCard::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    intensity.setNormalised(s.controls[3], juce::dontSendNotification);
    // The slider is available for families 0 and 3 alone.
    setOrganAvailable(intensity, s.family == 0 || s.family == 3, focusHome);
    layers.setIntensity(s.controls[3]);
    if (autoMix.getToggleState() != s.autoMix)
        autoMix.setToggleState(s.autoMix, juce::dontSendNotification);
    const juce::String text = s.autoMix ? "AUTO MIX ON" : "AUTO MIX OFF";
    if (autoMix.getButtonText() != text)
        autoMix.setButtonText(text);
    panel.setSubtitle(juce::String((int) std::lround(100.0f * s.controls[3])) + "%");
}

void WorshipMacroCard::resized()
{
    panel.setBounds(getLocalBounds());
    auto p = panel.getContentBounds();
    auto row = p.removeFromTop(juce::jmin(p.getHeight() / 4, 50, p.getHeight()));
    autoMix.setBounds(row.removeFromRight(juce::jmin(p.getWidth(), 150)));
    p.removeFromTop(juce::jmin(p.getHeight(), 8));
    layers.setBounds(p.removeFromBottom(juce::jmin(p.getHeight() / 4, 44, p.getHeight())));
    // The slider takes at most 80 pixels, centred in what the row and the tiles leave. With 300
    // pixels of content, 198 are left, m is 190 and the slider starts 55 below their top.
    const int m = p.getHeight() - juce::jmin(p.getHeight(), 8);
    const int h = juce::jmin(m, 80);
    intensity.setBounds(p.getX(), p.getY() + (m - h) / 2, p.getWidth(), h);
}

WorshipEditingPage::WorshipEditingPage(TavrelOrganParameterSink& sink)
    : EditingPageBase("Assinatura TavrelDAW", "Worship",
                      juce::String::fromUTF8("Um gesto constrói camadas, espaço e dinâmica ao redor do órgão.")),
      card(sink), group(sink, "WORSHIP LAYER", "SCULPT",
                        { { "PAD", 22 },
                          { "AIR", 23 },
                          { "STRINGS", 24 },
                          { "SHIMMER", 25 },
                          { "TEXTURE", 26 },
                          { "DUCKING", 27 },
                          { "ATTACK", 28 },
                          { "RELEASE", 29 } })
{
    addAndMakeVisible(card);
    addAndMakeVisible(group);
}

void WorshipEditingPage::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    card.refresh(s, focusHome);
    group.refresh(s, focusHome);
}

void WorshipEditingPage::resized()
{
    auto a = getContentBounds();
    if (getWidth() < 820)
    {
        card.setBounds(a.removeFromTop(juce::jmin(2 * a.getHeight() / 5, 390, a.getHeight())));
        a.removeFromTop(juce::jmin(a.getHeight(), 10));
    }
    else
    {
        // Two fifths of the width, up to 430: a content width of 1000 gives the card 400 and the
        // knobs 590.
        card.setBounds(a.removeFromLeft(juce::jmin(2 * a.getWidth() / 5, 430, a.getWidth())));
        a.removeFromLeft(juce::jmin(a.getWidth(), 10));
    }
    group.setBounds(a);
}
} // namespace tavreldaw::organ
