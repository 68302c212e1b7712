#pragma once

#include "scenes/PerformanceSessionLayout.h"
#include "scenes/SceneRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The page for leading a service from the stage. Its stage view shows the
// scene on stage with its neighbours in the setlist, the quick controls of a
// performance and the emergency actions; its setlist editor arranges the ten
// scenes into the service's setlist and edits each scene's song details.
//
// The panel owns no scene data: its owner pushes copies of the store's
// records in (setScenes) and every user action leaves through one of the
// callbacks below; the owner refreshes the panel afterwards, so a refused
// change goes back on screen. It writes no file.
//
// Threads: message thread only (construction, setScenes, every control,
// painting, mouse). The knob attachments follow the framework's parameter
// attachment rules.
class PerformanceSessionPanel : public juce::Component
{
public:
    // Marks a control as a MIDI-learn target of a processor's parameter.
    using LearnTagger =
        std::function<void(juce::Component&, const juce::AudioProcessor*, const juce::AudioProcessorParameter*)>;

    // padSynth: owner of the four macro parameters and of the program shown in
    // the pad card (not owned, may be null); padReleaseRequest: the synth pad's
    // note-release request that PANIC sets (may be null); tagForLearn marks
    // each bound knob as a learn target (may be empty).
    PerformanceSessionPanel(juce::AudioProcessor* padSynth, std::atomic<bool>* padReleaseRequest,
                            LearnTagger tagForLearn = {});
    ~PerformanceSessionPanel() override;

    // Callbacks, each optional.
    std::function<void(int)> onRecallScene, onSaveScene, onDeleteScene;
    std::function<void(int, const SceneSlot&)> onEditScene;
    std::function<void(const SceneSetlist&)> onSetlistChanged;
    std::function<void()> onPanic, onSafePiano, onStageTest, onAutoPatch, onPlayback, onPadWindow;
    std::function<void(bool)> onSustainChanged;
    std::function<void(int)> onTransposeChanged;
    std::function<void(float)> onPadVolumeChanged;
    std::function<void(int)> onLayerSelected;
    std::function<void()> onExportService, onImportService, onUndo, onRedo;

    // The store's copies: ten slots, setlist, active and prepared slots, the
    // sustained pad's key (-1 off) and volume, global sustain and transpose.
    void setScenes(const SceneSlots& slots, const SceneSetlist& setlist, int activeIndex, int targetIndex,
                   int padKey, float padVolume, bool sustainOn, int transpose);
    // "DESFAZER" and "REFAZER", which the owner enables from the scene history.
    void setHistoryButtons(bool canUndo, bool canRedo);

    // 0 the stage view, 1 the setlist editor.
    void setViewMode(int mode);
    int getViewMode() const noexcept { return viewMode; }

    int nextSetlistScene(int direction) const;

    // The buttons in construction order.
    enum ButtonId
    {
        previousButton,
        nextButton,
        panicButton,
        tapTempoButton,
        padWindowButton,
        transposeDownButton,
        transposeUpButton,
        sustainButton,
        loadSceneButton,
        captureSceneButton,
        deleteSceneButton,
        safePianoButton,
        stageTestButton,
        autoPatchButton,
        playbackButton,
        saveDetailsButton,
        exportServiceButton,
        importServiceButton,
        undoButton,
        redoButton,
        addToSetlistButton,
        removeButton,
        moveUpButton,
        moveDownButton,
        numButtons
    };
    juce::TextButton& getButton(ButtonId id) { return buttons[(size_t) id]; }
    juce::Slider& getMacroKnob(int i) { return knobs[(size_t) juce::jlimit(0, 3, i)]; }
    juce::Slider& getPadVolumeSlider() { return padVolumeSlider; }
    // The eight detail editors (in perfsession::DetailField order), then the service name at index 8.
    juce::TextEditor& getEditor(int i) { return editors[(size_t) juce::jlimit(0, 8, i)]; }

    // Read by tests and the owner.
    const SceneSlots& getSlots() const noexcept { return slots; }
    const SceneSetlist& getSetlist() const noexcept { return setlist; }
    int getActiveIndex() const noexcept { return activeIndex; }
    int getTargetIndex() const noexcept { return targetIndex; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getSelectedPosition() const noexcept { return selectedPosition; }
    int getPadKey() const noexcept { return currentPadKey; }
    bool isSustainOn() const noexcept { return sustainOn; }
    int getTranspose() const noexcept { return transpose; }
    const perfsession::StageLayout& getStageLayout() const noexcept { return stage; }
    const perfsession::SetlistLayout& getSetlistLayout() const noexcept { return editor; }
    // The millisecond counter the tap tempo reads (replaceable by tests).
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    static constexpr int serviceNameEditor = 8;

    void applyModeVisibility();
    void styleMacroKnob(juce::Slider& knob, const juce::String& name);
    void bindKnobs(const LearnTagger& tagForLearn);

    // Stage view (PerformanceStageView.cpp).
    void layoutStageView();
    void paintStageView(juce::Graphics& g);
    void stageMouseDown(juce::Point<int> p);
    void drawCard(juce::Graphics& g, juce::Rectangle<int> area, bool highlighted, float radius) const;
    void drawSceneCard(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                       const juce::String& title, bool highlighted) const;
    int sceneOnStage() const;
    juce::String neighbourTitle(int slot) const;
    void recallNeighbour(int direction);
    void tapTempo();
    void stepTranspose(int delta);
    void panic();

    // Setlist editor (PerformanceSetlistEditor.cpp).
    void layoutSetlistEditor();
    void paintSetlistEditor(juce::Graphics& g);
    void editorMouseDown(juce::Point<int> p);
    void loadDetailsEditors(bool forced);
    void refreshEditorButtons();
    void saveDetails();
    void commitSetlistName();
    void addSelectedToSetlist();
    void removeSelectedPosition();
    void moveSelectedSong(int direction);
    void setlistEdited();
    void sceneButton(const std::function<void(int)>& callback) const;

    juce::AudioProcessor* padSynth = nullptr;
    std::atomic<bool>* padReleaseRequest = nullptr;
    int viewMode = 0;
    SceneSlots slots {};
    SceneSetlist setlist;
    int activeIndex = -1, targetIndex = -1, selectedIndex = -1, selectedPosition = -1, detailsIndex = -1;
    int currentPadKey = -1;
    bool sustainOn = false;
    int transpose = 0;
    bool updatingControls = false;
    juce::uint32 lastTapMs = 0;

    std::array<juce::TextButton, numButtons> buttons;
    std::array<juce::Slider, 4> knobs;
    // Released before the knobs (declared after them).
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> knobAttachments;
    juce::Slider padVolumeSlider;
    std::array<juce::TextEditor, 9> editors;

    perfsession::StageLayout stage;
    perfsession::SetlistLayout editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformanceSessionPanel)
};
