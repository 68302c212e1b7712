#pragma once

#include "organ/ui/LivePageLayout.h"
#include "organ/ui/LivePerformanceCard.h"
#include "organ/ui/TavrelOrganDrawbarBank.h"

#include <array>
#include <memory>

namespace tavreldaw::organ
{
// The no-scroll performance surface: the upper drawbars and the live cards,
// laid out for the editor's mode. Message thread.
class LivePageComponent : public juce::Component
{
public:
    explicit LivePageComponent(TavrelOrganParameterSink& sink);
    void setLayoutMode(int mode);
    int getLayoutMode() const noexcept { return mode; }
    void update(const TavrelOrganEditorState& state, juce::Component* focusHome);
    const LivePageLayout& getLayout() const noexcept { return layout; }
    TavrelOrganDrawbarBank& getDrawbarBank() noexcept { return bank; }
    LivePerformanceCard& getCard(int kind) { return *cards[(size_t) juce::jlimit(0, numLiveCards - 1, kind)]; }
    void resized() override;
    void paint(juce::Graphics&) override;
    void visibilityChanged() override { logPlacement(); }
    void parentHierarchyChanged() override { logPlacement(); }

private:
    // Where the cards and their sliders' value boxes lie, for a run's log
    // (written when it changes, only while the page shows).
    void logPlacement();
    juce::String lastPlacement;
    TavrelOrganParameterSink& sink;
    int mode = 3;
    LivePageLayout layout;
    TavrelOrganPanel drawbarPanel { "DRAWBARS", "HARMONIC ENGINE", true };
    TavrelOrganDrawbarBank bank;
    std::array<std::unique_ptr<LivePerformanceCard>, numLiveCards> cards;
};
} // namespace tavreldaw::organ
