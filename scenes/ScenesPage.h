#pragma once

#include "scenes/SceneRecords.h"
#include "scenes/ScenesPageLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The full page on which the musician prepares the ten scenes before a
// service: the list on the left (a click on a recorded row recalls it at
// once), a detail card with the song details and the stored sound, recall,
// save (a used scene needs a confirming second press) and delete, and steps
// to the previous and next recorded scene.
//
// The page owns no scene data: it shows a copy given by setScenes and turns
// every action into a callback; the owner refreshes it afterwards, so a
// refused change reverts on screen. A missing callback disables its action.
// Threads: message thread only; callbacks run inside the click or key handler.
class ScenesPage : public juce::Component, private juce::Timer
{
public:
    ScenesPage();
    ~ScenesPage() override;

    std::function<SceneResult(int)> onLoadScene;
    std::function<SceneResult(int)> onSaveScene;
    std::function<void(int, const SceneSlot&)> onEditScene;
    std::function<void(int)> onDeleteScene;
    std::function<int()> currentSceneIndex;

    void setScenes(const SceneSlots& records, int activeIndex);

    // The user actions, also reached by the buttons and the list.
    void selectScene(int index);
    void loadScene(int index);
    void stepScene(int direction);
    void saveSoundIntoScene();
    void commitDetails();
    void showResult(SceneResult result, const juce::String& successText);

    // The list row under a point of the page, -1 for none.
    int rowAt(juce::Point<int> p) const;
    ScenesPageLayout computeLayout() const;

    // State, for the owner and the tests.
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getActiveIndex() const noexcept { return activeIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    bool isReplaceConfirmationArmed() const noexcept { return confirmReplaceArmed; }
    const juce::String& getNoticeText() const noexcept { return noticeText; }
    bool isNoticeError() const noexcept { return noticeIsError; }
    const SceneSlots& getRecords() const noexcept { return records; }

    juce::TextButton loadButton, saveButton, clearButton, previousButton, nextButton;
    juce::TextEditor songEditor, sectionEditor, keyEditor, bpmEditor, meterEditor;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    const SceneSlot& selected() const { return records[(size_t) juce::jlimit(0, kSceneSlots - 1, selectedIndex)]; }
    bool isUsed(int i) const { return i >= 0 && i < kSceneSlots && records[(size_t) i].filled; }
    bool confirmationCounts() const { return confirmReplaceArmed && confirmTarget == selectedIndex; }
    void dropConfirmation();
    void refreshButtons();
    void fillEditors(bool keepTyping);
    void setEditorText(juce::TextEditor& editor, const juce::String& value, bool keepTyping);
    void styleEditor(juce::TextEditor& editor, const juce::String& placeholder);
    void recall(int index);

    // Painting (ScenesPagePainting.cpp).
    void paintOnAirBanner(juce::Graphics& g, const ScenesPageLayout& l, float u) const;
    void paintSceneRow(juce::Graphics& g, int i, juce::Rectangle<int> r, float u) const;
    void paintDetailCard(juce::Graphics& g, const ScenesPageLayout& l, float u) const;
    void paintSceneSound(juce::Graphics& g, juce::Rectangle<int> s, float u) const;

    SceneSlots records {};
    int activeIndex = -1;
    int selectedIndex = -1;
    int hoverIndex = -1;
    bool confirmReplaceArmed = false;
    int confirmTarget = -1;
    juce::String noticeText;
    bool noticeIsError = false;
};
