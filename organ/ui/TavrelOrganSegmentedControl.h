#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavreldaw::organ
{
// One choice out of a few short options, drawn as a row of text buttons. A
// click always re-sends the value (also on the selected segment). Message thread.
class TavrelOrganSegmentedControl : public juce::Component
{
public:
    TavrelOrganSegmentedControl(const juce::String& name, const juce::StringArray& options);
    void setSelectedIndex(int index, bool notify);
    int getSelectedIndex() const noexcept { return selected; }
    juce::Rectangle<int> getSegmentBounds(int index) const;
    int getNumSegments() const noexcept { return (int) segments.size(); }
    void resized() override;

    std::function<void(int)> onChange;

private:
    std::vector<std::unique_ptr<juce::TextButton>> segments;
    int selected = -1;
};
} // namespace tavreldaw::organ
