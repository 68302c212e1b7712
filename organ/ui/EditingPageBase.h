#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// The frame of the editor's scrolling pages: a three-line header (eyebrow in
// capitals, title, description) over a content area. Message thread.
class EditingPageBase : public juce::Component
{
public:
    EditingPageBase(const juce::String& eyebrow, const juce::String& title, const juce::String& description);
    bool isCompact() const;
    juce::Rectangle<int> getContentBounds() const;
    juce::Rectangle<int> getHeaderBounds() const;
    void paint(juce::Graphics&) override;
    // Upper case, with the Latin-1 small letters U+00E0..U+00FE (but U+00F7) made capitals.
    static juce::String toDisplayCapitals(const juce::String& text);

private:
    int headerHeight() const;
    juce::String eyebrow, title, description;
};
} // namespace tavreldaw::organ
