/*
 * Shows the drawbars and performance cards on one surface and reports where they ended up.
 * LivePageLayout works out the geometry, and resized() applies it to the children and then logs
 * the placement. update() carries engine state to the bank and the cards, while drawbar changes go
 * out through the sink. The cards exist from construction on, so later code uses them without a
 * null check.
 */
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
        // Added without being made visible; resized() shows the cards that the layout has room
        // for.
        addChildComponent(*cards[(size_t) k]);
    }
}

void LivePageComponent::setLayoutMode(int m)
{
    if (m == mode)
        return;
    mode = m;
    // The size may be unchanged, so the new layout has to be started by hand.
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
    // Hidden cards are updated too, so a card that a later layout reveals already holds current
    // values.
    for (auto& c : cards)
        c->update(s, focusHome);
}

void LivePageComponent::resized()
{
    layout = LivePageLayout::compute(getLocalBounds(), mode);
    drawbarPanel.setBounds(layout.drawbarPanel);
    // With no room for the panel the bank gets an empty rectangle, not one worked out from the
    // panel's insets. Otherwise the panel position is added because the bank is the panel's
    // sibling.
    bank.setBounds(layout.drawbarPanel.isEmpty() ? juce::Rectangle<int>()
                                                 : drawbarPanel.getContentBounds() + layout.drawbarPanel.getPosition());
    bank.setTwoRows(layout.twoRowDrawbars);
    for (int k = 0; k < numLiveCards; ++k)
    {
        cards[(size_t) k]->setVisible(layout.visible[(size_t) k]);
        cards[(size_t) k]->setBounds(layout.cards[(size_t) k]);
    }
    logPlacement();
}

void LivePageComponent::logPlacement()
{
    // A page that is not on screen writes nothing. The visibility and hierarchy callbacks run this
    // again, so the placement is logged once the page shows.
    if (!isShowing())
        return;
    auto text = [](juce::Rectangle<int> r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + ","
               + juce::String(r.getHeight());
    };
    // The origin is in screen coordinates, while the card, slider and value boxes that follow are
    // relative to the page.
    const auto origin = localPointToGlobal(juce::Point<int>());
    juce::String line = "ORGAO_LIVE: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                        + " size=" + juce::String(getWidth()) + "x" + juce::String(getHeight())
                        + " modo=" + juce::String(mode);
    for (int k = 0; k < numLiveCards; ++k)
    {
        auto& card = *cards[(size_t) k];
        if (!card.isVisible() || card.getSlider() == nullptr)
            continue;
        // The value box is the slider's own text box; the page places it
        // through the slider and the card, each of which clips it.
        auto& slider = *card.getSlider();
        juce::Rectangle<int> box;
        float fontHeight = 0.0f;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isVisible())
            {
                // The label's bounds are relative to the slider, the slider's to the card and the
                // card's to the page. Adding both positions gives page coordinates: x values of 4,
                // 10 and 200 make 214. If several labels are visible, the last one counts.
                box = label->getBounds() + slider.getPosition() + card.getPosition();
                fontHeight = label->getFont().getHeight();
            }
        // A slider without a visible label is still logged, with an empty box and a font height of
        // 0.0.
        line << " cartao" << k << "=" << text(card.getBounds()) << " controle" << k << "="
             << text(slider.getBounds() + card.getPosition()) << " valor" << k << "=" << text(box) << " fonte" << k
             << "=" << juce::String(fontHeight, 1);
    }
    // Compares the whole line, so a changed screen origin counts as a new placement even when the
    // cards did not move within the page.
    if (line == lastPlacement)
        return;
    lastPlacement = line;
    juce::Logger::writeToLog(line);
}

void LivePageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::page));
}
} // namespace tavreldaw::organ
