#pragma once

#include "library/services/LibraryPack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One row of the catalog page: a library pack with its name, version and
// size, description, a state badge and one action button. The card works out
// installed, needs-repair and update-available itself from the pack's install
// folder; the page runs the actions and sets busy, progress and texts while
// an install of the pack runs.
// Thread: message thread only.
class LibraryPackCard : public juce::Component
{
public:
    // What the card shows for a pack and the folder state on disk.
    struct State
    {
        juce::String badge;
        juce::Colour badgeColour { juce::Colours::white };
        juce::String buttonText;
        bool buttonEnabled = false;
        bool installed = false;
    };

    LibraryPackCard(TavrelDAWServices::LibraryPack pack, bool validated, juce::String badgeText);

    void paint(juce::Graphics&) override;
    void resized() override;

    // Recomputes the state from the disk (busy, progress and texts cleared) and repaints.
    void statusLabel();
    // The state table and the validation rule, for a pack and its install folder. Reads the disk.
    static State computeState(const TavrelDAWServices::LibraryPack& pack, bool validated,
                              const juce::String& badgeText);
    // Audio to play in folder (the pads pack: its seven pad files together).
    static bool hasPlayableContent(const TavrelDAWServices::LibraryPack& pack, const juce::File& folder);
    static bool hasAllPadFiles(const juce::File& folder);

    // The page's updates.
    void setValidation(bool isValidated, const juce::String& text);
    void setBusy(float fraction, const juce::String& text);
    void setFailed(const juce::String& error);

    std::function<void(const TavrelDAWServices::LibraryPack&)> onAction;

    const TavrelDAWServices::LibraryPack& getPack() const noexcept { return pack; }
    juce::TextButton& getButton() noexcept { return button; }
    const juce::String& getBadge() const noexcept { return badge; }
    juce::Colour getBadgeColour() const noexcept { return badgeColour; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    const juce::String& getMessage() const noexcept { return message; }
    bool isInstalled() const noexcept { return installed; }
    bool isBusy() const noexcept { return busy; }
    float getProgress() const noexcept { return progress; }
    // The description line as painted.
    juce::String descriptionText() const;

private:
    TavrelDAWServices::LibraryPack pack;
    juce::TextButton button;
    juce::String badge, progressText, message;
    bool validated = false;
    juce::String badgeText;
    juce::Colour badgeColour { juce::Colours::white };
    bool installed = false;
    bool busy = false;
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryPackCard)
};
