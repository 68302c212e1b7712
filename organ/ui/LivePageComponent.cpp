#include "organ/ui/LivePageComponent.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
LivePageComponent::LivePageComponent(TavrelOrganParameterSink& s) : sink(s)
{
    setTitle("Live performance page");
    setDescription("No-scroll performance surface");
    setAccessible(true);
    addAndMakeVisible(drawbarPanel);
    addAndMakeVisible(bank);
    bank.onDrawbarChanged = [this](int index, int value) { sink.setDrawbar(index, value); };
    for (int k = 0; k < numLiveCards; ++k)
    {
        cards[(size_t) k] = std::make_unique<LivePerformanceCard>(k, sink);
        addChildComponent(*cards[(size_t) k]);
    }
}

void LivePageComponent::setLayoutMode(int m)
{
    if (m == mode)
        return;
    mode = m;
    resized();
}

void LivePageComponent::update(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    std::array<int, 9> values {};
    std::copy(s.drawbars.begin(), s.drawbars.end(), values.begin());
    bank.setValues(values, juce::dontSendNotification);
    bank.setMarkedDrawbar(s.markedDrawbar, s.markedDrawbarActive);
    const bool drawbarsApply = s.family == 0 || s.family == 3;
    setOrganAvailable(drawbarPanel, drawbarsApply, focusHome);
    setOrganAvailable(bank, drawbarsApply, focusHome);
    for (auto& c : cards)
        c->update(s, focusHome);
}

void LivePageComponent::resized()
{
    layout = LivePageLayout::compute(getLocalBounds(), mode);
    drawbarPanel.setBounds(layout.drawbarPanel);
    bank.setBounds(layout.drawbarPanel.isEmpty() ? juce::Rectangle<int>()
                                                 : drawbarPanel.getContentBounds() + layout.drawbarPanel.getPosition());
    bank.setTwoRows(layout.twoRowDrawbars);
    for (int k = 0; k < numLiveCards; ++k)
    {
        cards[(size_t) k]->setVisible(layout.visible[(size_t) k]);
        cards[(size_t) k]->setBounds(layout.cards[(size_t) k]);
    }
}

void LivePageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::page));
}
} // namespace tavreldaw::organ
