#pragma once

#include "organ/ui/LivePageLayout.h"
#include "organ/ui/TavrelOrganPanel.h"
#include "organ/ui/TavrelOrganParameterSink.h"
#include "organ/ui/TavrelOrganParameterSlider.h"
#include "organ/ui/TavrelOrganSegmentedControl.h"
#include "organ/ui/TavrelOrganWorshipLayers.h"

#include <memory>

namespace tavreldaw::organ
{
// One card of the live page (percussion, scanner, drive, rotary, expression,
// worship blend or reverb): writes through the sink on gestures and shows the
// refreshed state without notifying. Message thread.
class LivePerformanceCard : public juce::Component
{
public:
    LivePerformanceCard(int kind, TavrelOrganParameterSink& sink);
    void update(const TavrelOrganEditorState& state, juce::Component* focusHome);
    void resized() override;

    int getKind() const noexcept { return kind; }
    static bool isAvailable(int kind, int family) noexcept;
    // The percussion card's value text: "2nd" or "3rd" when on, "Off" when off.
    static juce::String percussionText(bool enabled, int harmonic);
    const juce::String& getValueText() const noexcept { return panel.getSubtitle(); }
    TavrelOrganSegmentedControl* getSelector() noexcept { return selector.get(); }
    TavrelOrganParameterSlider* getSlider() noexcept { return slider.get(); }
    juce::TextButton* getToggle() noexcept { return toggle.get(); }

private:
    const int kind;
    TavrelOrganParameterSink& sink;
    TavrelOrganPanel panel;
    std::unique_ptr<juce::TextButton> toggle;
    std::unique_ptr<TavrelOrganSegmentedControl> selector;
    std::unique_ptr<TavrelOrganParameterSlider> slider;
    std::unique_ptr<TavrelOrganWorshipLayers> layers;
};
} // namespace tavreldaw::organ
