#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The plug-in editor's own pieces around the engine's editor: the top bar with
// the two views and the MIDI-map buttons, the welcome card of an empty
// instrument, and the transparent shield that picks learn targets. They keep no
// map state: the editor feeds them and answers their callbacks.
// Thread contract: message thread.
namespace TavrelDAWPluginShell
{
class TopBar : public juce::Component
{
public:
    static constexpr int height = 52;

    TopBar();

    std::function<void()> onStage, onMapToggle, onClearMap;

    void setMapState(bool learnOn, int count, const juce::String& statusText);

    void paint(juce::Graphics&) override;
    void resized() override;

    juce::TextButton& mixerButton() noexcept { return mesa; }
    juce::TextButton& stageButton() noexcept { return stage; }
    juce::TextButton& mapButton() noexcept { return map; }
    juce::TextButton& clearButton() noexcept { return clear; }
    juce::Rectangle<int> getBrandArea() const noexcept { return brandArea; }
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }
    const juce::String& getStatus() const noexcept { return status; }

private:
    juce::TextButton mesa { "Mesa" }, stage { "Stage" }, map { "Mapear MIDI" }, clear { "Apagar mapa" };
    juce::Rectangle<int> brandArea, statusArea;
    int separatorX = 0;
    bool learnOn = false;
    int count = 0;
    juce::String status;
};

class WelcomeCard : public juce::Component
{
public:
    WelcomeCard();

    std::function<void()> onChooseTimbre, onOpenStage;

    void paint(juce::Graphics&) override;
    void resized() override;

    juce::TextButton& chooseButton() noexcept { return choose; }
    juce::TextButton& stageButton() noexcept { return openStage; }
    juce::Rectangle<int> getCardArea() const noexcept { return cardArea; }
    float getTitleSize() const noexcept { return titleSize; }
    float getBodySize() const noexcept { return bodySize; }

private:
    juce::TextButton choose { "Escolher timbre" }, openStage { "Abrir o Stage" };
    juce::Rectangle<int> cardArea, markArea, titleArea, bodyArea;
    float titleSize = 28.0f;
    float bodySize = 15.0f;
};

class LearnShield : public juce::Component
{
public:
    explicit LearnShield(juce::Component& target);

    std::function<bool(juce::Component&)> onPick;

    juce::Component* findLearnableAt(juce::Point<int> position) const;
    void clearHighlights();
    juce::Component* getHovered() const noexcept { return hovered.getComponent(); }
    juce::Component* getPicked() const noexcept { return picked.getComponent(); }

    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    // The engine editor's component under a point of the shield, or null.
    juce::Component* componentUnder(juce::Point<int> position) const;

    juce::Component& target;
    juce::Component::SafePointer<juce::Component> hovered, picked;
};
} // namespace TavrelDAWPluginShell
