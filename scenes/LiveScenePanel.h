#pragma once

#include "scenes/LiveSceneLayout.h"
#include "scenes/SceneRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The compact Live mode bar of the stage: ten scene buttons, the mode buttons
// GRAVAR (save the current sound into a scene) and LIMPAR (delete a scene), a
// one-line status text and a hidden rename field. A tap recalls, a long press
// or a right click opens the scene's menu (rename, delete).
//
// The panel owns no scene data: it mirrors the filled flag and name of each
// scene and the active index, turns every gesture into one of its callbacks
// (which the main window joins to the scene store) and shows the result that
// comes back as a short upper-case text. The owner refreshes it afterwards
// through setScenes, so a refused change reverts on screen; setScenes also
// passes the list on to the other scene views through onScenesChanged.
//
// Threads: message thread only. The delayed warning clear and the menu's
// rename step are posted messages that hold a safe pointer to the panel.
class LiveScenePanel : public juce::Component, private juce::Timer
{
public:
    // A scene button that tells a tap from a long press (550 ms without moving
    // more than 10 px) and from a right click; the last two open the menu.
    class BotaoDeCena : public juce::TextButton, private juce::Timer
    {
    public:
        BotaoDeCena() = default;

        std::function<void()> onLongPress;
        bool longPressFired = false;
        bool openedByRightClick = false;
        bool isTarget = false;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    private:
        void timerCallback() override;
    };

    static constexpr int armTimeoutMs = 9000;
    static constexpr int warningMs = 2600;
    static constexpr int renameMaxChars = 18;

    LiveScenePanel();
    ~LiveScenePanel() override;

    // The layout of an inner area; 0 or less in either size gives the defaults.
    static LiveSceneLayout computeLayout(int width, int height) { return LiveSceneLayout::compute(width, height); }

    // The owner's refresh: the ten scenes (filled flag and name) and the live scene (-1 none).
    void setScenes(const SceneSlots& scenes, int activeIndex);
    // Shows a text in the status line for 2600 ms; empty clears it at once.
    void setWarning(const juce::String& text);
    void refreshControls();
    void refreshDescriptions();
    void clearStatus();
    void disarmRecord();
    void disarmClear();

    // Gestures (the buttons call these; the owner may too).
    void handleSceneTap(int index);
    void showSceneMenu(int index);
    void beginRename(int index);
    void finishRename(bool commit);
    void trySaveScene(int index, bool fromRecordButton);

    // The scene the next save goes to (-1 none); the owner moves it after a
    // capture, a prepared empty scene or zeroing all timbres, then refreshes.
    int getTargetIndex() const noexcept { return targetIndex; }
    void setTargetIndex(int index) noexcept { targetIndex = index; }
    int getActiveIndex() const noexcept { return activeIndex; }
    bool isSceneUsed(int index) const noexcept
    {
        return index >= 0 && index < kSceneSlots && usedFlags[(size_t) index];
    }
    const juce::String& getWarningText() const noexcept { return warningText; }
    // The text the status line shows now.
    juce::String statusText() const;
    bool isRecordArmed() const { return recordButton.getToggleState(); }
    bool isClearArmed() const { return clearButton.getToggleState(); }
    int getRenamingIndex() const noexcept { return renamingIndex; }
    int getStatusLineHeight() const noexcept { return statusLineHeight; }

    BotaoDeCena& getSceneButton(int index) { return *sceneButtons[(size_t) juce::jlimit(0, kSceneSlots - 1, index)]; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextEditor& getRenameEditor() noexcept { return renameEditor; }

    // Each optional; a missing recall, save or delete counts as an engine that has not started.
    std::function<SceneResult(int)> onRecallScene;
    std::function<SceneResult(int)> onSaveScene;
    std::function<void(int, const juce::String&)> onRenameScene;
    std::function<void(int)> onDeleteScene;
    std::function<void(const SceneSlots&, int)> onScenesChanged;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void recordClicked();
    void clearClicked();
    bool targetIsEmpty() const noexcept
    {
        return targetIndex >= 0 && targetIndex < kSceneSlots && !usedFlags[(size_t) targetIndex];
    }
    juce::Rectangle<int> innerArea() const { return getLocalBounds().reduced(8, 4); }

    std::array<bool, kSceneSlots> usedFlags {};
    std::array<juce::String, kSceneSlots> sceneNames;
    int activeIndex = -1;
    int targetIndex = -1;
    int renamingIndex = -1;
    juce::String warningText;
    int warningGeneration = 0;
    bool retryPending = false;
    bool retryByScene = false;
    int statusLineHeight = 14;

    std::array<std::unique_ptr<BotaoDeCena>, kSceneSlots> sceneButtons;
    juce::TextButton recordButton { "GRAVAR" };
    juce::TextButton clearButton { "LIMPAR" };
    juce::TextEditor renameEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LiveScenePanel)
};
