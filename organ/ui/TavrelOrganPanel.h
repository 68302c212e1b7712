#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// A rounded card with a heading row; decoration only (its controls carry their
// own accessible titles). Message thread.
class TavrelOrganPanel : public juce::Component
{
public:
    TavrelOrganPanel(const juce::String& title, const juce::String& subtitle, bool accent);
    void setSubtitle(const juce::String& text);
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    juce::Rectangle<int> getContentBounds() const;
    void paint(juce::Graphics&) override;

private:
    juce::String title, subtitle;
    bool accent;
};
} // namespace tavreldaw::organ
