/*
 * Builds the panel's controls and holds what its two views share: the pushed state, the choice of
 * view and the card drawing. The constructor styles and wires the controls once; after that
 * viewMode decides which of them are visible and which layout, paint and mouse routines run. State
 * comes in through setScenes, which clamps it, settles the selection and updates the controls
 * silently. User actions go out when a control's handler reaches one of the owner's callbacks.
 */
#include "scenes/PerformanceSessionPanel.h"

#include "scenes/PerformancePalette.h"
#include "scenes/PerformanceSessionModel.h"

namespace pal = perfsession::palette;

namespace
{
struct ButtonSpec
{
    const char* text;
    bool strong;
};

// In construction order (PerformanceSessionPanel::ButtonId).
const ButtonSpec buttonSpecs[] = { { "ANTERIOR", false },
                                   { "PRÓXIMA", false },
                                   { "PANIC", true },
                                   { "TAP TEMPO", false },
                                   { "PAD CONTÍNUO", false },
                                   { "-", false },
                                   { "+", false },
                                   { "SUSTAIN", false },
                                   { "CARREGAR CENA", false },
                                   { "GRAVAR SOM ATUAL", true },
                                   { "APAGAR", false },
                                   { "PIANO SEGURO", true },
                                   { "TESTAR PALCO", false },
                                   { "AUTO PATCH", false },
                                   { "PLAYBACK", false },
                                   { "SALVAR DETALHES", true },
                                   { "EXPORTAR CULTO", false },
                                   { "IMPORTAR CULTO", false },
                                   { "DESFAZER", false },
                                   { "REFAZER", false },
                                   { "+ SETLIST", false },
                                   { "REMOVER", false },
                                   { "↑", false },
                                   { "↓", false } };
// Catches a missing or surplus row, but not two rows in the wrong order: the constructor pairs row
// i with ButtonId i, so swapped rows would compile and put labels on the wrong actions.
static_assert(std::size(buttonSpecs) == PerformanceSessionPanel::numButtons);

// Parallel to knobParameters: knob i shows name i and is attached to parameter i, so both arrays
// have to be reordered together.
const char* const knobNames[] = { "AMBIENCIA", "REVERB", "DELAY", "MASTER" };
const char* const knobParameters[] = { "padMacroAmbience", "padMacroReverb", "padMacroDelay", "padMacroMaster" };

// Searches the processor's parameter list for the ID. The result is null without a processor,
// without a match, or when the matching parameter is not a RangedAudioParameter, the type a slider
// attachment needs.
juce::RangedAudioParameter* findParameter(juce::AudioProcessor* processor, const juce::String& id)
{
    if (processor == nullptr)
        return nullptr;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}
} // namespace

PerformanceSessionPanel::PerformanceSessionPanel(juce::AudioProcessor* synth, std::atomic<bool>* releaseRequest,
                                                 LearnTagger tagForLearn)
    : padSynth(synth), padReleaseRequest(releaseRequest)
{
    // paint fills the whole bounds, as an opaque component must; the framework then skips drawing
    // what lies behind it.
    setOpaque(true);

    for (int i = 0; i < numButtons; ++i)
    {
        auto& b = buttons[(size_t) i];
        const auto& spec = buttonSpecs[i];
        b.setButtonText(juce::String::fromUTF8(spec.text));
        b.setColour(juce::TextButton::buttonColourId, juce::Colour(spec.strong ? 0xff781426 : 0xff1b1b22));
        b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffa71934));
        b.setColour(juce::TextButton::textColourOffId, spec.strong ? pal::text : juce::Colour(0xffd8dbe1));
        b.setColour(juce::TextButton::textColourOnId, pal::text);
        b.setWantsKeyboardFocus(false);
        addAndMakeVisible(b);
    }
    // A click flips the toggle state before onClick runs, so the handler below reads the new
    // state, not the old one.
    getButton(sustainButton).setClickingTogglesState(true);

    for (int i = 0; i < 4; ++i)
    {
        styleMacroKnob(knobs[(size_t) i], knobNames[i]);
        knobs[(size_t) i].onValueChange = [this] { repaint(stage.macrosCard); };
        addAndMakeVisible(knobs[(size_t) i]);
    }
    // Binding follows styling because an attachment sets the slider's range, value and
    // double-click value from its parameter; styling afterwards would put the fixed 0.5 back.
    bindKnobs(tagForLearn);

    // Reuses the knob styling, then replaces the rotary style. This slider gets no attachment, so
    // its range is set here and a double click returns it to 0.5, a third of the way from 0 to
    // 1.5.
    styleMacroKnob(padVolumeSlider, "PAD VOLUME");
    padVolumeSlider.setSliderStyle(juce::Slider::LinearVertical);
    padVolumeSlider.setRange(0.0, 1.5, 0.01);
    padVolumeSlider.onValueChange = [this] {
        // updatingControls is set while setScenes moves the slider, so a pushed volume is not
        // reported back to the owner as a user's change.
        if (!updatingControls && onPadVolumeChanged)
            onPadVolumeChanged((float) padVolumeSlider.getValue());
    };
    addAndMakeVisible(padVolumeSlider);

    for (auto& e : editors)
    {
        e.setMultiLine(false);
        e.setFont(juce::Font(11.0f));
        e.setJustification(juce::Justification::centredLeft);
        e.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0f0f12));
        e.setColour(juce::TextEditor::textColourId, pal::text);
        e.setColour(juce::TextEditor::outlineColourId, pal::outline);
        e.setColour(juce::TextEditor::focusedOutlineColourId, pal::accent.withAlpha(0.78f));
        e.setColour(juce::TextEditor::highlightColourId, pal::accent.withAlpha(0.32f));
        addAndMakeVisible(e);
    }
    auto& service = editors[serviceNameEditor];
    service.setTextToShowWhenEmpty("Nome do culto", pal::muted.withAlpha(0.72f));
    // Return and a later loss of focus may both commit the same text; the second call finds the
    // name unchanged and sends nothing.
    service.onReturnKey = [this] { commitSetlistName(); };
    service.onFocusLost = [this] { commitSetlistName(); };

    getButton(previousButton).onClick = [this] { recallNeighbour(-1); };
    getButton(nextButton).onClick = [this] { recallNeighbour(+1); };
    getButton(panicButton).onClick = [this] { panic(); };
    getButton(tapTempoButton).onClick = [this] { tapTempo(); };
    getButton(padWindowButton).onClick = [this] { if (onPadWindow) onPadWindow(); };
    getButton(transposeDownButton).onClick = [this] { stepTranspose(-1); };
    getButton(transposeUpButton).onClick = [this] { stepTranspose(+1); };
    getButton(sustainButton).onClick = [this] {
        sustainOn = getButton(sustainButton).getToggleState();
        if (onSustainChanged)
            onSustainChanged(sustainOn);
        repaint(stage.actionsCard);
    };
    // The callback member is read at the moment of the click, so the owner can assign or replace
    // it after construction.
    getButton(loadSceneButton).onClick = [this] { sceneButton(onRecallScene); };
    getButton(captureSceneButton).onClick = [this] { sceneButton(onSaveScene); };
    getButton(deleteSceneButton).onClick = [this] { sceneButton(onDeleteScene); };
    getButton(safePianoButton).onClick = [this] { if (onSafePiano) onSafePiano(); };
    getButton(stageTestButton).onClick = [this] { if (onStageTest) onStageTest(); };
    getButton(autoPatchButton).onClick = [this] { if (onAutoPatch) onAutoPatch(); };
    getButton(playbackButton).onClick = [this] { if (onPlayback) onPlayback(); };
    getButton(saveDetailsButton).onClick = [this] { saveDetails(); };
    getButton(exportServiceButton).onClick = [this] { if (onExportService) onExportService(); };
    getButton(importServiceButton).onClick = [this] { if (onImportService) onImportService(); };
    getButton(undoButton).onClick = [this] { if (onUndo) onUndo(); };
    getButton(redoButton).onClick = [this] { if (onRedo) onRedo(); };
    getButton(addToSetlistButton).onClick = [this] { addSelectedToSetlist(); };
    getButton(removeButton).onClick = [this] { removeSelectedPosition(); };
    getButton(moveUpButton).onClick = [this] { moveSelectedSong(-1); };
    getButton(moveDownButton).onClick = [this] { moveSelectedSong(+1); };

    viewMode = 0;
    applyModeVisibility();
    resized();
    repaint();
}

PerformanceSessionPanel::~PerformanceSessionPanel() = default;

void PerformanceSessionPanel::styleMacroKnob(juce::Slider& knob, const juce::String& name)
{
    knob.setName(name);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // A double click, or a click with Alt held, brings the knob to the middle.
    knob.setDoubleClickReturnValue(true, 0.5);
    knob.setColour(juce::Slider::rotarySliderFillColourId, pal::accent);
    knob.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xff373746));
}

void PerformanceSessionPanel::bindKnobs(const LearnTagger& tagForLearn)
{
    for (int i = 0; i < 4; ++i)
    {
        auto* parameter = findParameter(padSynth, knobParameters[i]);
        if (parameter == nullptr)
            continue; // turns, changes nothing, cannot be learned
        auto& knob = knobs[(size_t) i];
        // Assignment alone would construct the new attachment while an old one still listens to
        // the slider; the reset ends the old one first. The null argument means that no
        // UndoManager records the knob's moves.
        knobAttachments[(size_t) i].reset();
        knobAttachments[(size_t) i] = std::make_unique<juce::SliderParameterAttachment>(*parameter, knob, nullptr);
        if (tagForLearn)
            tagForLearn(knob, padSynth, parameter);
    }
}

// Changes visibility and nothing else; positions come from resized. The constructor makes every
// button visible, so one missing from these lists would show in both views.
void PerformanceSessionPanel::applyModeVisibility()
{
    const bool onStage = viewMode == 0;
    for (auto id : { panicButton, tapTempoButton, padWindowButton, safePianoButton, stageTestButton, autoPatchButton,
                     playbackButton, transposeDownButton, transposeUpButton, sustainButton })
        getButton(id).setVisible(onStage);
    padVolumeSlider.setVisible(onStage);
    for (auto& k : knobs)
        k.setVisible(onStage);
    for (auto id : { loadSceneButton, captureSceneButton, deleteSceneButton, saveDetailsButton, addToSetlistButton,
                     removeButton, exportServiceButton, importServiceButton, undoButton, redoButton, moveUpButton,
                     moveDownButton })
        getButton(id).setVisible(!onStage);
    for (auto& e : editors)
        e.setVisible(!onStage);
    // The stage view's previous and next cards take their place.
    getButton(previousButton).setVisible(false);
    getButton(nextButton).setVisible(false);
}

// Any value but 1 selects the stage view. viewMode has to be set before the editors are loaded,
// since loadDetailsEditors returns at once outside the editor view; the forced load replaces text
// left unsaved from an earlier visit.
void PerformanceSessionPanel::setViewMode(int mode)
{
    viewMode = mode == 1 ? 1 : 0;
    applyModeVisibility();
    if (viewMode == 1)
    {
        loadDetailsEditors(true);
        refreshEditorButtons();
    }
    // resized places just the current view's controls, so a switch needs it even at an unchanged
    // size.
    resized();
    repaint();
}

// Replaces the panel's copies, then works in a fixed order: clamp the input, choose the selected
// slot, find the setlist position, update the controls from the result. The controls are set
// without notification, so a refresh does not start another edit.
void PerformanceSessionPanel::setScenes(const SceneSlots& newSlots, const SceneSetlist& newSetlist, int active,
                                        int target, int padKey, float padVolume, bool sustain, int newTranspose)
{
    slots = newSlots;
    setlist = newSetlist;
    // size bounds the loops over the setlist's entries, so it is limited to the capacity before
    // anything indexes with it.
    setlist.size = juce::jlimit(0, kSetlistCapacity, setlist.size);
    activeIndex = perfsession::isSlotIndex(active) ? active : -1;
    // A prepared slot counts just while it is empty: once it is reported filled, the target drops
    // to -1 and no longer claims the selection.
    targetIndex = perfsession::isSlotIndex(target) && !slots[(size_t) target].filled ? target : -1;
    sustainOn = sustain;
    currentPadKey = juce::jlimit(-1, 11, padKey);
    transpose = juce::jlimit(-24, 24, newTranspose);

    // A prepared slot takes the selection on every refresh. Otherwise an existing choice stays;
    // with none yet it falls to the active scene, else the lowest filled slot, else 0. The loop
    // runs downwards so that the lowest hit is written last: with slots 2 and 5 filled it sets 5,
    // then 2.
    if (perfsession::isSlotIndex(targetIndex))
        selectedIndex = targetIndex;
    else if (!perfsession::isSlotIndex(selectedIndex))
    {
        selectedIndex = 0;
        if (perfsession::isSlotIndex(activeIndex))
            selectedIndex = activeIndex;
        else
            for (int i = kSceneSlots - 1; i >= 0; --i)
                if (slots[(size_t) i].filled)
                    selectedIndex = i;
    }
    // An active scene moves pos to its first entry; one that is not in the setlist leaves pos as
    // the owner sent it.
    if (perfsession::isSlotIndex(activeIndex))
        if (const int p = setlist.firstPositionOf(activeIndex); p >= 0)
            setlist.pos = p;

    updatingControls = true;
    padVolumeSlider.setValue(padVolume, juce::dontSendNotification);
    getButton(sustainButton).setToggleState(sustainOn, juce::dontSendNotification);
    updatingControls = false;

    // After the list shrinks the selection moves to the last entry: position 4 in a list of 3
    // becomes 2, and an empty list gives -1.
    if (selectedPosition >= setlist.size)
        selectedPosition = setlist.size - 1;
    loadDetailsEditors(false);
    // Text being typed into the service name stays.
    auto& service = editors[serviceNameEditor];
    if (!service.hasKeyboardFocus(true))
        service.setText(setlist.name, juce::dontSendNotification);
    refreshEditorButtons();
    repaint();
}

void PerformanceSessionPanel::setHistoryButtons(bool canUndo, bool canRedo)
{
    getButton(undoButton).setEnabled(canUndo);
    getButton(redoButton).setEnabled(canRedo);
}

int PerformanceSessionPanel::nextSetlistScene(int direction) const
{
    return perfsession::nextSetlistScene(slots, setlist, activeIndex, direction);
}

void PerformanceSessionPanel::paint(juce::Graphics& g)
{
    g.fillAll(pal::background);
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(pal::backgroundTop, 0.0f, bounds.getY(), pal::backgroundBottom, 0.0f,
                                           bounds.getBottom(), false));
    g.fillRect(bounds);
    if (viewMode == 0)
        paintStageView(g);
    else
        paintSetlistEditor(g);
}

void PerformanceSessionPanel::resized()
{
    if (viewMode == 0)
        layoutStageView();
    else
        layoutSetlistEditor();
}

// Clicks on buttons, sliders and editors go to those children, so what arrives here is a click on
// the painted area, in the same local coordinates as the layout's rectangles.
void PerformanceSessionPanel::mouseDown(const juce::MouseEvent& event)
{
    const auto p = event.getPosition();
    if (viewMode == 0)
        stageMouseDown(p);
    else
        editorMouseDown(p);
}

void PerformanceSessionPanel::drawCard(juce::Graphics& g, juce::Rectangle<int> area, bool highlighted,
                                       float radius) const
{
    const auto r = area.toFloat();
    g.setGradientFill(juce::ColourGradient(highlighted ? pal::highlightTop : pal::cardTop, 0.0f, r.getY(),
                                           highlighted ? pal::highlightBottom : pal::cardBottom, 0.0f, r.getBottom(),
                                           false));
    g.fillRoundedRectangle(r, radius);
    g.setColour(highlighted ? pal::accent.withAlpha(0.72f) : pal::outline);
    g.drawRoundedRectangle(r.reduced(0.5f), radius, highlighted ? 1.2f : 0.8f);
}

// Common path of the load, capture and delete buttons: passes the selected slot on and changes no
// panel state itself. With an unassigned callback or an invalid selection the click does nothing.
void PerformanceSessionPanel::sceneButton(const std::function<void(int)>& callback) const
{
    if (perfsession::isSlotIndex(selectedIndex) && callback)
        callback(selectedIndex);
}
