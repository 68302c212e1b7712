#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/memory/NordBackupPlan.h"
#include "nord/memory/NordProgramEntry.h"
#include "nord/memory/NordSectionPresets.h"
#include "nord/ui/NordBackupSaveJob.h"
#include "nord/ui/NordCatalogueEntry.h"
#include "nord/ui/NordPopupMenu.h"
#include "nord/ui/NordProgramMemoryEditing.h"
#include "nord/ui/NordProgramMemoryPanel.h"
#include "nord/ui/NordStageEditorOverlayFwd.h"
#include "nord/ui/PanelModel.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/overlay/CanvasRepaintLog.h"
#include "nord/ui/overlay/ScreenMoveWatch.h"
#include "nord/ui/pedals/TavrelPadPedal.h"
#include "nord/ui/pedals/TavrelReverbPedal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavreldaw::nord
{
// Colours a toggle button of the overlay: toggle state on only when also
// enabled (no notification), enablement, face and text colour by state; the
// text colour follows the button's `brightText` property.
void setSkinnedToggle(juce::Button& button, bool on, bool enabled);

// Which top-bar buttons the last layout pass could not place (the "Mais ▾"
// menu offers them).
struct TopBarOverflow
{
    bool sceneHidden = false;
    bool consoleHidden = false;
    bool releaseHidden = false;
    bool catalogueFolded = false;
    bool listenHidden = false;
    bool importHidden = false;
    bool studioRowHidden = false;
    bool any() const noexcept
    {
        return sceneHidden || consoleHidden || releaseHidden || catalogueFolded || listenHidden || importHidden
               || studioRowHidden;
    }
};

// The full-window stage-keyboard editor that the instrument editor lays over
// its channel strips for one engine channel: the drawn panel, a top bar, the
// Studio view's ordinary widgets, the expression bar and the two on-screen
// pedals. One specialisation, for the engine type the program uses.
//
// Duties live in focused files under nord/ui/overlay/: construction
// (OverlayConstruction), lifecycle, keys and Full Nord (OverlayLifecycle),
// layout (OverlayLayout), painting (OverlayPainting) and the refresh, model and
// bindings (OverlayRefresh*, OverlayBinding*, OverlayModel*).
//
// Thread: message thread only; the backup job is the one other thread it owns,
// and destruction stops it before anything it uses goes away.
template <>
class NordStageEditorOverlay<TimbresProcessor> : public juce::Component, public juce::Timer
{
public:
    // The overlay's on-screen expression pedal: a thin bar whose value 0..127 goes
    // to the engine as controller 11.
    class PedalBar : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        PedalBar() { setName("PedalBar"); }

        std::function<void(int)> onChange;
        int value = 0;

        void setValue(int newValue, bool notify);
        int getValue() const noexcept { return value; }

        void paint(juce::Graphics&) override;
        void mouseDown(const juce::MouseEvent&) override;
        void mouseDrag(const juce::MouseEvent&) override;

    private:
        void setFromX(float x);
    };

    using Canvas = NordStage4FaithfulCanvas<TimbresProcessor>;
    // One parameter attachment slot: a button or a slider bound to a channel parameter.
    struct AttachmentSlot
    {
        std::unique_ptr<juce::ButtonParameterAttachment> button;
        std::unique_ptr<juce::SliderParameterAttachment> slider;
        void reset()
        {
            button.reset();
            slider.reset();
        }
        bool isEmpty() const noexcept { return button == nullptr && slider == nullptr; }
    };

    // Studio sections (activeSection).
    enum Section : int
    {
        sectionOrgan = 0,
        sectionPiano = 1,
        sectionSynth = 2,
        sectionFxSplits = 3
    };

    // The caller guarantees channel < 14.
    NordStageEditorOverlay(TimbresProcessor& processor, int channel);
    ~NordStageEditorOverlay() override;

    // ---- Owner callbacks (set by the instrument editor; empty by default). ----
    std::function<void()> onClose;
    std::function<void(int channel)> onImportRequest;
    std::function<void()> onProgramLoaded;
    std::function<void()> onMemoryChanged;

    // The drawn panel, for the owner's mapped-control forwarding.
    Canvas& getCanvas() noexcept { return canvas; }
    int getChannel() const noexcept { return channel; }

    // ---- Component and timer. ----
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;
    void timerCallback() override;

    // ---- Lifecycle, keys and Full Nord mode. ----
    // Before the owner deletes the overlay: timers, pedals and callbacks go
    // inert, attachments are dropped. Idempotent.
    void stopForClose();
    // Full Nord mode: the panel alone over the desktop shell (or in place).
    void setFullNord(bool on);
    // One program step, as "◀" and "▶" and the cursor keys.
    void stepProgram(int delta);
    // The MIDI-learn button's text and state follow the learn layer.
    void syncLearnState();
    // Writes the drawn panel's values into the engine's host-visible panel
    // parameters without notifying the host.
    void mirrorHostParameters();

    // ---- Layout. ----
    void hideAllControls();
    void layoutTopBarByPriority(bool low, bool narrow, bool studioRowHidden);
    void layoutFullNordStrip();
    juce::String programsButtonText() const;
    // The layout pass, step by step (resized calls them).
    struct CardInsets
    {
        int side = 14, padding = 10, titleBand = 21;
    };
    CardInsets cardInsets(bool narrow, int padding, int titleBand) const;
    static juce::Rectangle<int> cardInner(juce::Rectangle<int> card, const CardInsets& insets);
    void layoutSectionRow(juce::Rectangle<int> row, bool narrow);
    void layoutStudioCards(juce::Rectangle<int> area, bool narrow, bool low, bool medium, int gap);
    void layoutCompactStudio(juce::Rectangle<int> area, bool narrow, int gap);
    void layoutVoicingButtons(juce::Rectangle<int> r, bool low, int buttonGap);
    void layoutSynthEngineCard(juce::Rectangle<int> inner, bool narrow, bool engineRow, int arrowWidth, int editorWide,
                               int editorNarrow, int maxButtonHeight, int labelWide, int labelInset);
    // Places the filter card's controls; false (nothing placed) when the card
    // cannot act: it follows no channel and no stage-keyboard session takes it.
    bool layoutFilterCard(juce::Rectangle<int> inner, bool narrow, bool low, int rowHeight, int filterWide,
                          int brightWide, int gapBelow, bool smallCaptions);
    // Whether the filter card's controls change a sound (see applySynthFilter).
    bool filterCardActs() const;
    void layoutOrganCards(juce::Rectangle<int> models, juce::Rectangle<int> rotary, int modelRowHeight, int modelGap,
                          int gapBelowModels, int minDrawbarHeight, double driveFraction, int driveMin, int driveMax,
                          int rowGap, int maxRowHeight);
    void layoutSplitRows(juce::Rectangle<int> inner, int rowGap, int maxRowHeight);
    void layoutEqCard(juce::Rectangle<int> card, bool narrow, bool low, const CardInsets& insets);
    // Logs where the drawn panel and the view buttons lie (a run's log reads it).
    void logPanelPlacement();
    // Whether program memory exists (a program list or the memory-present flag).
    bool hasProgramMemory() const;

    // ---- Painting. ----
    void paintStudioCard(juce::Graphics&, juce::Rectangle<int> r, const juce::String& title,
                         const juce::String& subtitle, int rightInset);
    void paintKnobCaption(juce::Graphics&, juce::Rectangle<int> sliderBounds, const juce::String& caption,
                          const juce::String& valueText, bool small);
    void paintArtworkTile(juce::Graphics&, juce::Rectangle<int> r, const juce::String& pianoSoundName, int pianoType);
    void paintRowLabel(juce::Graphics&, juce::Rectangle<int> r, const juce::String& text);
    void paintTopBar(juce::Graphics&, bool narrow, bool low);
    // Where the top bar's painted texts go: the logo, the title (empty when
    // none fits) and the voice count (an empty rectangle when it is not drawn).
    struct TopBarTexts
    {
        juce::Rectangle<int> logo, title, voices;
        int titleRoom = 0; // the width the title may be squeezed into
        juce::String titleText, voiceText;
    };
    TopBarTexts topBarTexts(bool narrow, bool low);
    void paintStudioView(juce::Graphics&, bool narrow, bool low);
    // The top bar's title for a title area `available` px wide: the first
    // candidate that fits (squeezed to 0.88 at most), or nothing.
    juce::String topBarTitle(int available, bool narrow) const;
    static juce::Font topBarTitleFont(bool narrow);
    // The voice-count text of the top bar ("3 vozes  ·  SUSTAIN").
    juce::String voiceText() const;

    // ---- Program memory and catalogue. ----
    void rebuildCatalogue();
    // The file the channel plays from and the entry inside it: the channel's
    // own source, or, for a channel of the playing program that has none of its
    // own (an organ, a restored session), the program's file and entry.
    void channelContentPath(juce::String& path, juce::String& inner) const;
    // The active program's index in the program list (-1 when none).
    int activeProgramIndex(bool matchNames) const;

    // ---- block: refresh, model and bindings (overlayb) ----
    // Brings every widget, the display texts and the canvas's model in line with the engine.
    void refresh();
    void setLayerButtonState(juce::Button& button, int layerIndex, bool selected, bool on, bool compact);
    // The active program's position label; empty without a program.
    juce::String slotLabel() const;
    static juce::String formatFrequency(double hz);
    static juce::String midiNoteName(int note);
    bool isChannelSounding(int candidateChannel, int kind) const;
    int pianoLayerChannel() const;
    int synthLayerChannel() const;
    // (kind, layer) the Studio and effect controls act on.
    std::pair<int, int> targetSection() const;
    NordLayerFxState targetFxState();
    void stepEffectType(int unit, int step);
    void chooseInitialSection();
    void rebindChannelAttachments(int synthChannel, int targetChannel);
    // Whether the overlay's width gives the compact texts (1..859 pixels).
    bool isCompactWidth() const noexcept { return getWidth() >= 1 && getWidth() <= 859; }
    // The canvas's last visual signature, and how the last refresh handed the
    // model over (0 model changed, 1 signature changed, 2 nothing changed).
    std::uint64_t canvasSignature = 0;
    int lastCanvasHandOver = -1;
    CanvasRepaintLog repaintLog;
    // The model the last refresh built (the canvas holds its own copy).
    PanelModel lastModel;

private:
    // Refresh steps (nord/ui/overlay/OverlayRefresh*.cpp).
    void refreshProgramControls(const PanelModel& model, bool compact);
    void refreshLayerButtons(const PanelModel& model, bool compact);
    void refreshStudioControls(PanelModel& model, bool compact);
    void completeModelFromWidgets(PanelModel& model);
    void refreshGroupFaders(const PanelModel& model);

public:
    // ---- end block: refresh, model and bindings (overlayb) ----

    // ---- Section selection and group faders (OverlaySections). ----
    // Selects layer k of the active section's group; the selected layer again
    // switches it on or off in the engine and forgets every group's weights.
    void selectLayer(int k);
    // Forgets the group faders' weights and snapshots (all three groups).
    void resetSectionSlots();
    bool layerSounding(int group, int layer) const;
    // The layer's level 0..127 as the group fader scales it.
    int layerLevel(int group, int layer) const;
    bool layerHasLevelMorph(int group, int layer) const;
    void computeLayerWeights(int group);
    // Moves every sounding layer of the group, keeping their ratios.
    void setGroupLevel(int group, int value);

    // ---- Studio control actions (OverlayStudioActions). ----
    void setPianoVoicing(int value);
    void setPianoTouch(int value);
    void setPianoDynComp(int value);
    void toggleStringRes();
    void toggleSoftRelease();
    void togglePedalNoise();
    // kind 2 addresses the synth layer, any other the piano layer.
    void setUnison(int value, int kind);
    void setStringResLevel(double percent);
    void toggleOrganPercussion(int which);
    void toggleOrganVibrato();
    void setRotarySpeed(bool fast);
    void toggleFxUnit(int unit);
    void setFxAmount(int unit, double percent);
    // index 0 SPLIT ON, 1 LOW, 2 MID, 3 HIGH, 4 XFADE.
    void pressSplitButton(int index, bool shift);
    void stepTranspose(int step);
    void applySynthFilter();
    void applySynthEnvelope(int knob);
    void applyStudioEq();
    // Relative moves from the drawn panel's knobs (delta in knob turns, 1 = full range).
    void nudgeSynthKnob(int knob, float delta);
    void nudgeFxAmount(int unit, float delta);
    void nudgeEqKnob(int knob, float delta);
    // The selected synth layer's three further values; a negative argument keeps the current one.
    void setSynthLayerValues(int first, int third, int second);

    // ---- Top bar, panel callbacks, MIDI learn and backup saving (OverlayTopBar). ----
    // Loads an entry of the program memory (banks A to H or Live) into the channel.
    void loadMemoryProgram(const NordProgramEntry& entry);
    // The same for programList[index]; an index out of range does nothing.
    void loadMemoryProgram(int index);
    // Loads catalogue[index] into the channel; an index out of range does nothing.
    void loadCatalogueEntry(int index);
    // The "Mais ▾" menu's item ids (1..6, 20..23, 30..32).
    void runOverflowCommand(int id);
    // Pushes the bound EQ and filter widgets' channel into the Nord session.
    void flushBindings();
    // "▶ Ouvir": the current section's sound file as a stereo preview.
    void playPreview();
    // The engine channel of the current section target, -1 when none.
    int currentSectionChannel() const;
    // The panel control asked to be learned (the canvas's right or left click while learning).
    void learnPanelControl(faithful::Id id, bool alternate);
    // What a learned panel action does when its control moves: code = mode
    // (thousands: value, press, step down, step up) + the panel key. Nothing
    // while closing or for a code or control that does not suit.
    void runPanelAction(int code);
    // The backup flow: plan, dialogs, then the job (startBackupJob) and its completion.
    void saveBackup();
    void continueSaveBackup(std::shared_ptr<NordBackupPlan> plan);
    void showSaveBackupChooser(std::shared_ptr<NordBackupPlan> plan);
    void backupFileChosen(std::shared_ptr<NordBackupPlan> plan, const juce::FileChooser& chooser);
    // The dialog's choice (empty: cancelled): the extension, the source check, then the job.
    void backupTargetChosen(std::shared_ptr<NordBackupPlan> plan, juce::File chosen);
    // The file the save dialog proposes for a plan on the given day.
    static juce::File defaultBackupTarget(const NordBackupPlan& plan, juce::Time now);
    // The job's completion on the message thread, with what the job's starter remembered.
    void backupFinished(bool success, const juce::String& message, const juce::File& target, int programCount,
                        int soundCount);
    // The last "Salvar backup Nord" dialog, replaced by the next one.
    std::unique_ptr<juce::FileChooser> saveChooser;

private:
    void wireTopBarButtons();
    void wireCanvasPanelCallbacks();
    void switchScene();
    void releaseNotes();
    void panicFromBar();
    void toggleLearnMode();
    void prepareChannelLoad();

public:
    // ---- Menus, program stepping and the memory panel (OverlayMenus). ----
    // The canvas's command dispatcher: the drawn panel asks, the overlay acts.
    void handleCommand(PanelCmd command, int argument);
    // "Programas A–H ▾": built from fresh lists; the result goes to handleProgramMenuResult.
    void showProgramMenu();
    juce::PopupMenu buildProgramMenu();
    void handleProgramMenuResult(int result);
    // "Mais ▾": what the top bar could not place; the result goes to runOverflowCommand.
    void showOverflowMenu();
    juce::PopupMenu buildOverflowMenu();
    // "Catálogo Nord ▾": the catalogue as a menu (a message box when it is empty).
    void showCatalogue();
    juce::PopupMenu buildCatalogueMenu();
    // Index of the catalogue entry the channel has loaded, or -1.
    int currentCatalogueIndex() const;
    // STORE AS: the memory panel in placement mode for the active program.
    void storeAs();
    // The panel's eight program buttons: slot 0..7 of the active page.
    void selectProgramSlot(int slot);
    void stepCatalogue(int steps);
    void stepMemoryPage(int direction);
    void stepMemoryProgram(int steps);
    // After the program memory changed: lists rebuilt, panel fed, overlay laid out, owner told.
    void programChanged();
    // Starts writing `plan` into `target` on the backup thread (an older job is stopped first).
    void startBackupJob(NordBackupPlan plan, const juce::File& target);
    // Opens (or refreshes) the memory panel over the overlay.
    void openMemoryPanel();
    void auditionMemoryProgram(int index);
    void deleteHiddenMemoryPanel();
    // Memory operations, forwarded to the memory editing object.
    void reloadProgramMemory();
    void removeFromMemory(const std::vector<int>& indices);
    void storeProgramAs(int bank, int position);
    void confirmEmptyMemory();
    const std::vector<juce::StringArray>& removalUndoStack() const;
    // Item ids of the programs menu.
    static constexpr int catalogueItemBase = 700001, liveItemBase = 800001, importBackupItem = 900001,
                         emptyMemoryItem = 900002, automaticModeItem = 900003, memoryPanelItem = 900004;
    // The memory side (lists, undo stack, panel feed); works on programList, liveList and memoryPresent.
    std::unique_ptr<NordProgramMemoryEditing> memoryEditing;
    // Construction step: the memory editing object and its callbacks.
    void buildMemoryEditing();

    // ---- Section preset browser (OverlayPresetBrowser). ----
    // LIBRARY ORGAN/PIANO/SYNTH: section 0..2; the layer flag (Shift or the
    // right button) lets piano and synth presets replace only the selected
    // layer. The same section and mode again closes the browser, keeping.
    void openPresetBrowser(int section, bool layerFlag);
    void buildPresetList(int section);
    // The canvas's program display follows the browser (or drops it when closed).
    void showPresetBrowserEntry();
    // Merges the entry at presetBrowserIndex; the list must not be empty.
    void applyPresetBrowserEntry();
    // EXIT keeps what sounds; keep false (Shift+EXIT) puts the opening program back.
    void closePresetBrowser(bool keep);
    // Steps by delta entries, wrapping (PAGE - and PAGE + pass -8 and 8).
    void stepPresetBrowser(int delta);
    // Slot 0..7 of the current page of 8 (the eight program buttons).
    void pickPresetBrowserSlot(int slot);
    bool isPresetBrowserOpen() const noexcept { return presetBrowserSection >= 0; }
    int presetBrowserSection = -1; // -1 closed, 0 organ, 1 piano, 2 synth
    bool presetBrowserLayerMode = false;
    bool presetBrowserApplied = false;
    int presetBrowserIndex = 0;
    std::vector<SectionPresetEntry> presetBrowserList;
    Stage4Program presetBrowserSnapshot; // invalid (ok false) when the session had none
    juce::String presetBrowserSnapshotName;
    // ---- Reverb pedal (OverlayReverbPedal). ----
    // Connects the on-screen reverb pedal to the engine's reverb and to the
    // linked reverb plug-in (construction calls it once).
    void connectReverbPedal();
    // What the pedal polls: the engine's reverb values and the linked plug-in's texts.
    TavrelReverbPedal::State reverbPedalState();
    // One reverb knob (0 DECAY .. 4 MOD) into the engine and the linked plug-in.
    void setReverbPedalValue(int index, float value);
    // ---- On-screen pedal placement and the pad pedal's wiring (OverlayPedalPlacement). ----
    // Shows, hides and places both pedals (Full Nord mode), and tells the canvas
    // how far right they reach.
    void placePedals();
    // The region search for both boxes (overlay coordinates); true when it found
    // an arrangement rather than the fallback corner.
    bool searchPedalPlacement(bool reverbShown, bool padShown, juce::Rectangle<int>& reverbBox,
                              juce::Rectangle<int>& padBox);
    // Whether the engine's host has the continuous-pad engine.
    bool hasPadEngine() const;
    // The pad pedal's state provider and handlers on the engine's pad hooks.
    void wirePadPedal();

    // ---- Full Nord navigation strip (OverlayFullNordStrip). ----
    // The strip's own clicks: the panel's row layout and the pedals' buttons.
    void wireFullNordStrip();

    // ---- State (message thread). ----
    TimbresProcessor& processor;
    const int channel;
    int organLayer = 0, pianoLayer = 0, synthLayer = 0;
    std::array<int, 2> filterBinding { -1, -1 }; // channel, synth layer
    bool filterCardLaidOutActing = false;        // filterCardActs() at the last layout
    std::array<int, 3> eqBinding { -1, -1, -1 }; // channel, kind, layer
    bool closing = false;
    bool updatingControls = false;
    bool sectionChosenByUser = false;
    bool consoleMode = false;
    bool fullNord = false;
    juce::Component::SafePointer<juce::Component> homeParent;
    int activeSection = sectionPiano;
    std::array<float, 9> layerWeights { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<bool, 3> groupDragging {};
    std::array<bool, 3> weightsValid {};
    std::array<int, 9> layerLevelSnapshot { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    std::array<bool, 9> layerActiveSnapshot {};
    juce::String programText { "Nord Stage 4" };
    // The key of the program the last refresh showed (LIVE MODE stores follow it).
    juce::String shownProgramKey;
    juce::String libraryText { "Nord Piano Library" };
    juce::String toneText { "White Grand" };
    juce::String rangeText { "FULL KEYBOARD" };
    int nordVoiceTotal = 0;
    int pianoTypeShown = 0; // 0..5, for the artwork tile
    std::vector<NordCatalogueEntry> catalogue;
    std::vector<NordProgramEntry> programList, liveList; // banks A to H, Live programs
    bool memoryPresent = false;
    std::unique_ptr<NordProgramMemoryPanel> memoryPanel;
    std::unique_ptr<NordBackupSaveJob> backupJob;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Stage4Program program;
    int learnCount = 0;
    TopBarOverflow topBarOverflow;
    bool reverbPedalShown = true, padPedalShown = true;
    juce::Point<float> reverbPedalPosition { -1.0f, -1.0f };
    juce::Point<float> padPedalPosition { -1.0f, -1.0f };
    juce::Component::SafePointer<juce::Button> camButtonTarget;
    bool pedalsCombined = false;
    bool dynCompAvailable = false, stringResAvailable = true, pedalNoiseAvailable = true;
    bool compactStudio = false;
    // EQ ON, BASS, MID, MID FREQ, TREBLE, then FILTER ON, BRIGHT, CUTOFF, RESO, ENV AMT.
    std::array<AttachmentSlot, 10> parameterAttachments;
    static constexpr int eqAttachmentFirst = 0, filterAttachmentFirst = 5;

    // ---- Layout results (written by the layout pass; read by the painting). ----
    juce::Rectangle<int> topBarRect, canvasFrameRect, artworkRect, pedalsLabelRect;
    std::array<juce::Rectangle<int>, 4> cardRects;
    std::array<juce::Rectangle<int>, 3> rowLabelRects;
    std::array<juce::Rectangle<int>, 3> layerVolumeLabelRects;

    // ---- Widgets, in construction order (destroyed in reverse). ----
    Canvas canvas;

    // Top bar.
    juce::TextButton prevButton { juce::CharPointer_UTF8("\xe2\x97\x80") };
    juce::TextButton nextButton { juce::CharPointer_UTF8("\xe2\x96\xb6") };
    juce::TextButton programsButton { juce::CharPointer_UTF8("Programas A\xe2\x80\x93H \xe2\x96\xbe") };
    juce::TextButton catalogueButton { juce::CharPointer_UTF8("Cat\xc3\xa1logo Nord \xe2\x96\xbe") };
    juce::TextButton sceneButton { "Scene I" };
    juce::TextButton releaseButton { "Soltar notas" };
    juce::TextButton listenButton { juce::CharPointer_UTF8("\xe2\x96\xb6 Ouvir") };
    juce::TextButton importButton { juce::CharPointer_UTF8("Importar\xe2\x80\xa6") };
    juce::TextButton mesaButton { juce::CharPointer_UTF8("\xe2\x86\x90 Mesa") };
    juce::TextButton consoleButton { "Console" };
    juce::TextButton fullNordButton { "Full Nord" };
    juce::TextButton camButton { "TavrelCam" };
    juce::TextButton viewWholeButton { "Ver inteiro" };
    juce::TextButton learnButton { "Mapear MIDI" };
    juce::TextButton panicButton { "PANIC" };
    juce::TextButton moreButton { juce::CharPointer_UTF8("Mais \xe2\x96\xbe") };
    PedalBar pedalBar;
    TavrelReverbPedal reverbPedal;
    juce::TextButton reverbButton { "Reverb" };
    TavrelPadPedal padPedal;
    juce::TextButton padButton { "Pad" };

    // Studio: sections, layers, group faders (organ, piano, synth/pad).
    std::array<juce::TextButton, 4> sectionTabs;
    std::array<juce::TextButton, 3> layerButtons;
    std::array<juce::Slider, 3> groupFaders;

    // Studio: piano.
    std::array<juce::TextButton, 6> pianoTimbreButtons; // OFF SOFT MID BRIGHT DYNO 1 DYNO 2
    std::array<juce::TextButton, 3> kbTouchButtons;     // LIGHT NORMAL HEAVY
    std::array<juce::TextButton, 4> dynCompButtons;     // OFF SOFT MID HEAVY
    std::array<juce::TextButton, 4> unisonButtons;      // OFF 1 2 3
    juce::TextButton stringResButton { "STRING RES" };
    juce::TextButton softReleaseButton { "SOFT RELEASE" };
    juce::TextButton pedalNoiseButton { "PEDAL NOISE" };
    juce::Slider resLevelKnob;
    std::array<juce::TextButton, 6> pianoCategoryButtons; // GRAND UPR ELEC CLAV DIGI MISC
    juce::TextButton modelPrevButton { "< MODEL" };
    juce::TextButton modelNextButton { "MODEL >" };
    juce::TextButton sampleEditorButton { "EDITOR COMPLETO DE SAMPLE / PAD" };

    // Studio: synth.
    std::array<juce::TextButton, 4> synthEngineButtons; // SAMPLE ANALOG WAVE FM
    juce::TextButton wavePrevButton { "< WAVE/SMP" };
    juce::TextButton waveNextButton { "WAVE/SMP >" };
    juce::TextButton filterOnButton { "FILTER ON" };
    juce::TextButton brightButton { "BRIGHT" };
    std::array<juce::TextButton, 6> filterTypeButtons; // LP12 LP24 LP M LP+HP BP HP
    std::array<juce::Slider, 3> filterKnobs;           // CUTOFF RESO ENV AMT
    std::array<juce::Slider, 4> envelopeKnobs;         // ATTACK DECAY/SUSTAIN RELEASE OSC CTRL

    // Studio: organ.
    std::array<juce::TextButton, 6> organModelButtons; // B3 VOX FARF PIPE 1 PIPE 2 BASS
    std::array<juce::Slider, 9> drawbars;
    juce::TextButton percOnButton { "PERC ON" };
    juce::TextButton percThirdButton { "3RD" };
    juce::TextButton percFastButton { "FAST" };
    juce::TextButton percSoftButton { "SOFT" };
    juce::TextButton vibratoButton { "VIB / CHOR" };
    std::array<juce::TextButton, 3> rotaryButtons; // STOP SLOW FAST
    juce::Slider driveKnob;

    // Studio: effects, splits, transpose.
    std::array<juce::TextButton, 5> fxButtons; // FX 1 FX 2 COMP DELAY REVERB (units 0 1 3 4 5)
    std::array<juce::Slider, 5> fxKnobs;
    std::array<juce::TextButton, 5> splitButtons; // SPLIT ON LOW MID HIGH XFADE
    juce::TextButton transposeDownButton { "TR -" };
    juce::TextButton transposeUpButton { "TR +" };

    // Studio: stage EQ.
    juce::TextButton eqOnButton { "EQ ON" };
    std::array<juce::Slider, 4> eqKnobs; // BASS MID MID FREQ TREBLE

    static constexpr std::array<int, 5> fxUnitOfButton { 0, 1, 3, 4, 5 };

    // A scrolled page moves the overlay on screen without a new layout: the
    // run's log then gets the placement again (declared last, so it goes first).
    ScreenMoveWatch placementWatch { *this, [this] { logPanelPlacement(); } };

    // Every top-bar button, in the order they are added as children.
    std::vector<juce::Button*> topBarButtons();
    // Every Studio control (buttons and sliders).
    std::vector<juce::Component*> studioControls();

private:
    // Construction steps.
    void buildTopBar();
    void buildPedals();
    void buildStudio();
    void wireCanvasCallbacks();
    void wireSectionControls();
    void wireStudioActions();
    // The piano write: one setting through the layer instance or the session.
    void writePianoSetting(int which, int value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordStageEditorOverlay)
};

} // namespace tavreldaw::nord
