#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/PanelModel.h"
#include "nord/ui/canvas/PanelCommands.h"
#include "nord/ui/canvas/PanelDecorations.h"
#include "nord/ui/canvas/PedalPlacement.h"
#include "ui/skin/InteractiveSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;

namespace tavreldaw::nord
{
struct Stage4SynthLayer;
// The drawn Stage 4 front panel of one engine channel: a class template over
// the engine type with one specialisation, for TimbresProcessor, so its members
// are ordinary functions defined in the canvas's own source files.
template <typename Engine>
class NordStage4FaithfulCanvas;

// The panel's display texts, as the owner's refresh builds them.
struct PanelTexts
{
    juce::String slotText { "A:11" };
    juce::String programName { "Nord Stage 4" };
    juce::String organName { "B3 Organ" };
    juce::String pianoName { "White Grand" };
    bool pianoMissing = false;
    juce::String pianoSubstitute;
    juce::String synthName { "Warm Pad" };
    juce::String synthInfo { juce::CharPointer_UTF8 ("SAMPLE  \xc2\xb7  LP24") };
};

// One cache entry of rendered static art (a band of the panel at one scale).
struct PanelStrip
{
    float scale = 0.0f; // physical pixels per design unit
    float yTop = 0.0f, yBottom = 0.0f;
    float vScale = 1.0f;
    std::uint8_t mode = 0; // region: 0 full art, 1 control band
    int widthPx = 0, heightPx = 0;
    std::vector<juce::Image> tiles; // 1024 device pixels wide each
    juce::uint32 lastUseMs = 0;
};

// Component → panel units (design space x 21..2151, y 97..641) and back.
struct PanelLayout
{
    juce::Rectangle<float> panel; // the whole panel's rectangle (normal layout, or keyboard area)
    bool split = false;
    juce::Rectangle<float> upperRow, lowerRow;         // row panel rectangles (split layout)
    juce::Rectangle<float> upperClip, lowerClip;       // component clips of the rows
    float keyboardTop = 0.0f;                          // component y of design y 350
    float keyboardZoom = 1.0f;
    bool isEmpty() const noexcept { return panel.isEmpty(); }
};

// Message thread only. The engine is read through its accessors; notes and
// pitch bend from the drawn keybed go to the engine's panel MIDI input.
template <>
class NordStage4FaithfulCanvas<TimbresProcessor>
    : public juce::Component, public juce::Timer, public tavrelskin::DrawnControlsSurface
{
public:
    enum class SectionFocus : int
    {
        Organ = 0,
        Piano = 1,
        Synth = 2
    };

    NordStage4FaithfulCanvas(TimbresProcessor* processor, int channel);
    ~NordStage4FaithfulCanvas() override;

    // ---- Owner callbacks: each is called only when set. ----
    std::function<void(SectionFocus)> onSectionFocus;
    std::function<void(int section, int layer)> onLayerSelected;
    std::function<void()> onOpenProgramMenu;
    std::function<void(int delta)> onStepProgram;
    std::function<void(int number)> onSelectProgramNumber;
    std::function<void()> onStoreAs;
    std::function<void(const juce::File&)> onProgramStored;
    std::function<void()> onPanelChanged;
    std::function<void(int index, float delta)> onSynthKnob;
    std::function<void(PanelCmd, int)> onPanelCommand;
    std::function<void(PanelKnob, float)> onPanelKnob;
    std::function<void(const NordLayerFxEdit&)> onEditLayerFx;
    std::function<void()> onSectionsEdited;
    std::function<void(faithful::Id, bool secondary)> onLearnControl;
    // Effect units and the group faders' level cache, for owners that act on
    // them directly (relative turns in knob turns, 1 = full range).
    std::function<void(int unit, float delta)> onFxKnobDelta;
    std::function<void(int unit)> onFxUnitToggle;
    std::function<void(int unit, int step)> onFxAlgorithmStep;
    // Section levels are about to change here: ratios the owner keeps between
    // layers no longer hold.
    std::function<void()> onLevelCacheReset;

    // ---- Panel model and canvas state (message thread). ----
    TimbresProcessor* processor = nullptr;
    bool closing = false;
    int channel = 0;
    int organLayer = 0, pianoLayer = 0, synthLayer = 0;
    bool liveMode = false;
    double autoStoreAtMs = 0.0;
    juce::String autoStoreSnapshot;
    int morphSource = -1; // -1 none, 0 wheel, 1 aftertouch, 2 control pedal
    int soloSectionMode = 0;
    int programListMode = -1;
    juce::String displayNote1, displayNote2;
    bool displayNote1Shown = false, displayNote2Shown = false;
    double lastTapMs = 0.0, tapIntervalMs = 0.0;
    int sectionFocus = 1;
    PanelTexts texts;
    int scene = 0;
    int clockBpm = 120;
    std::array<bool, 7> layerOn { false, false, true, false, false, false, false };
    std::array<int, 7> layerLevel { 100, 100, 100, 100, 100, 100, 100 };
    std::array<int, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    int organModel = 0;
    bool vibratoChorusOn = false, percussionOn = false, rotaryOn = true, rotaryFast = false,
         rotaryStopMode = false;
    bool synthKbHold = false;
    int pianoType = 0, pianoTimbre = 0, pianoTouch = 1;
    bool pianoStringRes = true, pianoSoftRelease = false;
    // Filter frequency, resonance, filter envelope amount, oscillator control,
    // then the amplitude envelope's attack, decay and release (0..1).
    std::array<float, 7> synthKnob { 0.8f, 0.0f, 0.0f, 0.0f, 0.02f, 0.55f, 0.3f };
    NordLayerFxState layerFx;
    PanelSplit split;
    std::array<int, 7> keyboardZone { 5, 5, 5, 5, 5, 5, 5 };
    bool percussionThird = false, percussionFast = false, percussionSoft = false;
    int vibratoChorusMode = 2;
    int rotaryDrive = 0;
    int pianoDynComp = 0, pianoUnison = 0;
    std::array<int, 3> octaveShift { 0, 0, 0 }; // organ, piano, synth: -4..4
    int synthMode = 0;
    bool synthFilterOn = true;
    int synthFilterType = 1; // LP24
    int synthVoice = 0, synthVibrato = 0, synthUnison = 0;
    float glide = 0.0f;
    float eqBass = 0.5f, eqMid = 0.5f, eqMidFreq = 0.5f, eqTreble = 0.5f;
    int transposeValue = 0;
    bool transposeOn = false;
    int editSection = 1;
    // The overlay's model values that have no canvas member of their own.
    bool synthSectionOn = false, pedalNoiseOn = false, filterBright = false, eqOn = false;
    int synthOscCategory = 0, envExtraA = 0, envExtraB = 0;
    float envExtraLevel = 0.0f;

    std::array<PanelStrip, 4> strips;
    float renderScale = 1.0f;
    bool painted = false;
    // Paints so far and the pixels they covered (clip bounds), for the refresh's log.
    std::uint64_t paintCount = 0, paintedPixels = 0;
    juce::Rectangle<float> visibleDesignArea;
    bool fullPanelMode = false;
    float leftReserve = 0.0f, obstacleRight = 0.0f;
    bool obstacleActive = false;
    int displayPage = 0; // synth display: 0 amplitude envelope, 1 filter, 2 oscillator, 3 vibrato
    std::array<bool, 128> keyDown {}, keySustained {}, mouseHeldNote {};
    std::array<float, 128> keyLevel {}, keyFlash {};
    bool polledOnce = false;
    float pitchStick = 0.0f, modWheel = 0.0f, masterLevel = 0.8f;
    float programDialAngle = 0.0f, pianoModelDialAngle = 0.0f;
    int dragMode = 0, dragControl = 0, dragKey = -1, pressedControl = 0, hoverControl = -1, mouseNote = -1;
    bool pitchBent = false;
    bool learnArmed = false;
    int hintControl = 0;
    juce::String hintText;
    bool hintExpires = false;
    double hintShownMs = 0.0;
    juce::String readoutText;
    float readoutAlpha = 0.0f;
    double readoutShownMs = 0.0;
    int lastControl = 0;
    int timerHz = 30;

    // ---- Object and lifecycle (canvas core). ----
    // Copies the overlay's model into the panel's members (only what changed is repainted).
    void applyPanelModel(const PanelModel& model);
    // Note-off for the pointer's note and every note held on screen; pitch bend back to centre.
    void releaseHeldNotes();
    // The owner closes the panel: held notes end, ticks stop doing anything.
    void close();

    // ---- block: geometry, painting and displays (layout, tiles, live layer, displays) ----
    // Where the panel sits in the component (one row, or the enlarged two-row
    // layout in full-panel mode); a pure function of the size and the owner's facts.
    PanelLayout computeLayout() const;
    void paint(juce::Graphics&) override;
    void resized() override {}

    // The drawn panel's rectangle (in the two-row layout the keyboard area).
    juce::Rectangle<float> panelBounds() const;
    // The on-screen pedals' default area and the free regions they may take,
    // in the parent's (the overlay's) coordinates.
    juce::Rectangle<int> pedalArea() const;
    std::vector<PedalRegion> pedalRegions() const;
    // The keyboard strip in whole component pixels (the poll repaints it when keys change).
    juce::Rectangle<int> keyboardRegion() const;
    // A control's rectangle in panel units (a round control's square).
    static juce::Rectangle<float> controlPanelBounds(int controlId);
    // A control's rectangle in component pixels, through the row or keyboard that shows it.
    juce::Rectangle<float> controlBoundsInComponent(const PanelLayout& layout, int controlId) const;
    // Component point → panel units through the row or keyboard strip under it.
    juce::Point<float> toDesignPoint(juce::Point<float> componentPoint) const;
    static juce::Rectangle<float> toPanelRect(juce::Rectangle<float> picture, juce::Rectangle<float> componentRect);
    // Where the hover label, the message box and the learn bubble may go.
    juce::Rectangle<float> overlayArea(const PanelLayout& layout) const;
    // The component rectangles that show a control (its face, LEDs and hover label).
    juce::RectangleList<int> repaintControl(int controlId) const;

    // Draws a band of the static art through the tile cache (only missing tiles that
    // intersect the clip are rendered).
    void paintStaticTiles(juce::Graphics& g, juce::Rectangle<float> picture, float bandTop, float bandBottom,
                          int region, float zoom);
    // Timer duties: make sure the current layout's strips exist; free tiles idle 15 s.
    void prepareTileStrips();
    int freeIdleTiles();
    // The tile cache's millisecond clock: the panel's clock (nowMs).
    std::function<juce::uint32()> tileClockFn() const;

    // The state-dependent layer drawn on top of the tiles each paint, in panel units.
    void paintLiveLayer(juce::Graphics& g);
    void paintControls(juce::Graphics& g);
    void paintLevelsAndDrawbars(juce::Graphics& g);
    void paintKeyStates(juce::Graphics& g);
    void paintSplitLeds(juce::Graphics& g);
    // Keybed notes: white key 0..51 and black key 0..35 to MIDI notes, a note to its
    // black key (−1 for a white key), and the top of a white key as a key state
    // covers it (narrow between its black neighbours down to y 514).
    static int whiteKeyNote(int whiteKey) noexcept;
    static int blackKeyNote(int blackKey) noexcept;
    static int blackKeyIndexOf(int note) noexcept;
    static juce::Path whiteKeyStateShape(int whiteKey, float gap);

    // One LED of the panel (the static artwork's record and table).
    using PanelLed = panelart::PanelLed;
    bool isLedLit(const PanelLed& led) const;
    // The engine holds a stage-keyboard program (its session is active).
    bool programLoaded() const;
    bool isZoneLedLit(int zone, int ledIndex) const;
    static void paintLitLed(juce::Graphics& g, const PanelLed& led, bool lit, juce::Colour colour);
    static void paintKnobCap(juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool large);
    static void paintDrawbarCap(juce::Graphics& g, juce::Rectangle<float> r, bool white);

    // Displays and message boxes.
    void paintOled(juce::Graphics& g);
    void paintSynthDisplay(juce::Graphics& g);
    // A synth display cell (page 0..3, cell 0..2): its bar value 0..1 and text.
    std::pair<float, juce::String> synthDisplayCell(int page, int cell) const;
    void paintHoverTooltip(juce::Graphics& g, const PanelLayout& layout);
    void paintToast(juce::Graphics& g, const PanelLayout& layout);
    void paintReadoutBubble(juce::Graphics& g, const PanelLayout& layout);
    struct OledMessage
    {
        bool active = false;
        juce::String title, value;
        float progress = -1.0f; // negative: no bar
        bool bipolar = false;
    };
    // The program display's parameter page (shown instead of the message box after
    // an edit of a stick, wheel, knob, fader or drawbar).
    OledMessage oledMessage() const;
    bool isOledMessageActive() const { return oledMessage().active; }
    juce::Rectangle<float> toastBounds(const PanelLayout& layout) const;
    juce::Rectangle<float> tooltipBounds(const PanelLayout& layout, int controlId) const;
    juce::Rectangle<float> readoutBubbleBounds(const PanelLayout& layout) const;
    // The section preset browser's menu on the program display (index −1 closes it).
    void setPresetBrowserDisplay(int menuIndex, bool singleLayer, const juce::String& name, const juce::String& detail,
                                 bool modified);
    static float textWidth(const juce::Font& font, const juce::String& text);
    // The synth row's type tag: the info up to its first space, at most 6
    // characters, or "XL" when that is empty.
    static juce::String synthTypeTag(const juce::String& synthInfo);
    int presetMenu = -1;
    bool presetSingleLayer = false, presetModified = false;
    juce::String presetName, presetDetail;
    // What the program display last drew of the preset browser, so a run's
    // log names each new page once.
    juce::String presetPageLogged;
    // ---- end block: geometry, painting and displays ----

    // ---- block: static artwork and decorations (body, print, legends, LEDs, keybed) ----
    // Keybed geometry (KeybedGeometry.h): white key i spans edge i - 1 to edge i.
    static float whiteKeyEdgeX(int whiteKey) noexcept;
    static float blackKeyCentreX(int blackKey) noexcept;
    static juce::Path whiteKeyOutline(int whiteKey, float gap, float yTop = 372.0f, float yBottom = 603.0f);
    static juce::Path whiteKeyPressShape(int whiteKey, float gap);
    // The decoration tables (PanelDecorations.h), built once on first use.
    static const std::vector<panelart::PanelLed>& ledTable();
    static const std::vector<panelart::PanelLegend>& legendTable();
    static const std::vector<panelart::PanelPlate>& plateTable();
    // Printed text as glyph outlines, so the art stays sharp at any scale.
    static juce::Path textOutlinePath(const juce::String& text, float height, float hScale, juce::Path* marks);
    static juce::Path legendPath(const panelart::PanelLegend& legend, juce::Path& marks);
    static juce::Colour printInkColour(int style);
    static juce::Path steppedPlatePath(juce::Rectangle<float> r, float stepW, float stepH);
    // One printed legend (its plate for the heading styles, its text and marks).
    static void paintLegend(juce::Graphics&, const panelart::PanelLegend& legend);
    // Draws the state-independent art in panel units: region 0 full, 1 control band.
    void paintStaticPanel(juce::Graphics&, int region) const;
    void paintChassis(juce::Graphics&) const;
    void paintPanelPrint(juce::Graphics&) const;
    void paintSlots(juce::Graphics&) const;
    void paintPrintedSymbols(juce::Graphics&) const;
    void paintDisplayFrames(juce::Graphics&) const;
    void paintKnobScales(juce::Graphics&) const;
    void paintKeybed(juce::Graphics&) const;
    void paintBrand(juce::Graphics&) const;
    // ---- end block: static artwork and decorations ----

    // ---- block: button edits (organ, piano, program area, synth section) ----
    // One press on a button-like control. The alternative function answers the
    // right button or Shift; only the right button steps selectors backwards.
    void handleControl(int controlId, juce::ModifierKeys modifiers);
    // A press as a right-button click (secondary) or a plain one.
    void handleControl(int controlId, bool secondary);
    // ORGAN PRESET: the alternative press syncs the preset to the drawbars.
    void selectOrganPreset(bool alt);
    // SOLO (1) and SECTION (2); the same mode again ends the solo.
    void soloSection(int mode);
    // The session's record of the edited synth layer; null without a session.
    const Stage4SynthLayer* currentSynthRecord() const;
    // The organ layers' PRESET switches as the panel shows them; with an
    // engine the engine's switches are the ones that count.
    std::array<bool, 2> organPresetOn { false, false };
    // The PRESET switch: sync turns it on, otherwise it toggles (off without
    // a program); written to the engine's selected organ layer.
    void setDrawbarPresetSync(bool sync);
    // SOLO (1, the focused section's selected layer) or SECTION SOLO (2, all
    // its layers): the engine's solo mask gets their channels; the same mode
    // again while a solo sounds clears it.
    void toggleSolo(int mode);
    // The PRESET switch of an organ layer (0..1).
    bool organPresetFlag(int layer) const;
    // The engine's section-solo channel mask (0 without an engine).
    std::uint32_t sectionSoloMask() const;
    // ---- end block: button edits ----

    // ---- block: knobs, effect edits, readouts, LIVE MODE store ----
    // The millisecond clock of the panel's timed rules (readout fade, LIVE MODE
    // store): the high-resolution counter unless `clock` is set (tests).
    std::function<double()> clock;
    double nowMs() const;

    // Knobs: `delta` is a signed fraction of the knob's whole travel (a drag
    // gives pixels / 130, / 520 with Shift; the wheel its y delta * 0.14).
    void editKnob(int controlId, float delta);
    // The drawn position 0..1 of a knob.
    float knobValue(int controlId) const;
    // One notch (-1 or +1) of PIANO MODEL or PROGRAMA.
    void stepDial(int controlId, int step);
    // The three encoders on the current synth display page (index 0..2).
    juce::String encoderLabel(int index) const;
    float encoderValue(int index) const;
    juce::String encoderValueText(int index) const;
    // A synth value 0..6 moved by delta (clamped 0..1), told to the owner.
    void setSynthKnob(int index, float delta);
    void nudgeSynthValue(int index, float delta) { setSynthKnob(index, delta); }
    juce::String fxKnobReadout(const juce::String& name) const;
    juce::String morphPrefixed(const juce::String& text) const { return fxKnobReadout(text); }
    // The edited synth layer rebuilt in the engine from the session's program.
    void applySynthSection();
    float knobResidue = 0.0f; // shared by every 0..127 knob; the press clears it
    float dialResidue = 0.0f; // UNISON encoder travel, in pixels

    // Layer effects: every edit goes to the owner (onEditLayerFx), which
    // applies it to the shown layer's record and sends it to the engine.
    // A press on an effects control, ids 135..203 except SHIFT (140).
    void handleLayerFxControl(int controlId, bool alt);
    void selectFxTarget(int section);
    void editLayerFx(const NordLayerFxEdit& edit);
    // Right-click on MOD 1 RATE or DELAY TEMPO: their master-clock switch.
    void toggleFxTempoSync(int controlId);
    static int nextTypeSlot(int slot, int step);
    std::array<std::array<int, 3>, 3> savedFxMask {}; // LAYER EFFECTS memory per section and layer
    juce::String layerKey;

    // Readouts.
    void showReadout(const juce::String& text);
    void showMessage(const juce::String& text) { showReadout(text); }
    struct ReadoutSplit
    {
        juce::String name, value;
        float bar = -1.0f;
        bool bipolar = false;
    };
    ReadoutSplit splitReadout() const;
    bool isContinuousTouch() const;
    juce::Rectangle<float> readoutBounds(const PanelLayout& layout) const;
    juce::Rectangle<float> controlScreenBounds(const PanelLayout& layout, int controlId) const;
    // A design-unit rectangle in component coordinates, through the area that shows it.
    juce::Rectangle<float> designToScreen(const PanelLayout& layout, juce::Rectangle<float> design) const;
    // The name box over a hovered control, and what to repaint when the hover moves.
    juce::Rectangle<float> hoverLabelBounds(const PanelLayout& layout, int controlId, const juce::Font& font) const;
    juce::Rectangle<int> hoverRepaintBounds(const PanelLayout& layout, int controlId) const;
    // The tilted pitch stick and mod wheel, for their repaint.
    juce::Rectangle<int> stickWheelBounds(const PanelLayout& layout) const;
    bool overlapsVisibleArea(juce::Rectangle<float> designRect) const;

    // LIVE MODE store. Called after every completed edit: schedules the store
    // and tells the owner.
    void notifyPanelEdited();
    void panelChanged() { notifyPanelEdited(); }
    juce::String programKey() const;
    // The store once it is due (the timer asks), or at once (the owner, when
    // another program is shown).
    bool autoStoreDue() const;
    void flushAutoStore();
    // Writes the session's program back (tests replace it); empty: the
    // program memory's STORE on the engine.
    std::function<juce::File(juce::String& message)> programStore;

    // Sections and layers.
    static juce::String layerName(int section, int layer);
    static juce::String sectionName(int section, int layer) { return layerName(section, layer); }
    bool isLayerOn(int section, int layer) const;
    int selectedLayer(int section) const;
    int layerIndexOf(int section) const { return selectedLayer(section); }
    void setFocusedSection(int section);
    void setSectionFocus(int section) { setFocusedSection(section); }
    void focusLayer(int section, int layer);
    void refreshLayerLevel(int section, int layer, int fallback);
    void setSectionLevel(int section, int layer, int level) { refreshLayerLevel(section, layer, level); }
    void toggleSectionLayer(int section, int layer);
    void toggleSectionOn(int section, int layer) { toggleSectionLayer(section, layer); }
    void stepOctave(int section, int delta);
    void shiftOctave(int section, int delta) { stepOctave(section, delta); }
    void selectOrganModel(int index);
    void setOrganModel(int slot) { selectOrganModel(slot); }
    void selectPianoType(int index);
    void stepVibratoChorus(int delta);
    void cycleVibratoChorus(int direction) { stepVibratoChorus(direction); }
    void setPercussion(bool on, bool third, bool fast, bool soft, const juce::String& text);
    void tapDelay();
    void tapDelayTempo() { tapDelay(); }
    double lastDelayTapMs = 0.0; // DELAY TAP's own last tap (MST CLK TAP keeps lastTapMs)
    static int cyclicStep6(int delta, int current);
    // MIDI-mapped panel entry points.
    void setSectionKnob(int controlId, float value);
    bool forwardControl(int controlId);
    // ---- end block: knobs, effect edits, readouts, LIVE MODE store ----

    // ---- block: pointer input, timer and engine poll ----
    using juce::Component::hitTest; // the framework's own test stays: the whole canvas takes the mouse
    int hitTest(juce::Point<float> panelPoint) const;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
    // Controls, the keybed, LEDs and legends as drawn now (see PanelOccupancy).
    bool drawsControlsIn(juce::Rectangle<int> localArea) const override;

    // One pointer event as the panel's pointer rules see it; the mouse callbacks
    // build it from the framework's event, so touch rules can be driven directly.
    struct PointerEvent
    {
        int source = 0;              // the input source's index
        bool touch = false;          // from a touch screen
        juce::Point<float> position; // component coordinates
        juce::ModifierKeys modifiers;
    };
    void pointerDown(const PointerEvent&);
    void pointerDrag(const PointerEvent&);
    void pointerUp(const PointerEvent&);
    void pointerWheel(juce::Point<float> position, float deltaX, float deltaY);

    // Hit test on a panel point: 0 none, 204 the keybed.
    int controlAt(juce::Point<float> panelPoint) const;
    // The MIDI note under a panel point of the keybed, -1 off the keys.
    int noteAtPanelPoint(juce::Point<float> panelPoint) const;
    // Component point to panel units through the current layout; a point in no
    // area of the split layout maps far outside the panel.
    juce::Point<float> componentToPanel(juce::Point<float> componentPoint) const;
    // The same through one area of the split layout (0 main/row 1, 1 row 2, 2 keybed).
    juce::Point<float> componentToPanelInArea(juce::Point<float> componentPoint, int area) const;
    // A point turned by +0.255 rad about the control's centre (stick and wheel are drawn turned back).
    static juce::Point<float> rotatedControlPoint(int controlId, juce::Point<float> panelPoint);
    // Moves a touch that hits nothing onto a clearly nearest control, else returns it unchanged.
    juce::Point<float> touchAssistPoint(juce::Point<float> componentPoint) const;
    void setHoveredControl(int controlId);

    // Gesture operations (component points; they map to panel units themselves).
    bool beginPress(juce::Point<float> componentPoint, juce::ModifierKeys modifiers);
    void pressAt(juce::Point<float> componentPoint, juce::ModifierKeys modifiers);
    void dragTo(juce::Point<float> componentPoint, juce::ModifierKeys modifiers);
    void endGesture();
    void wheelAt(juce::Point<float> componentPoint, float wheelY);
    void setDrawbarFromY(int index, float panelY);
    void setSectionLevelFromY(int controlId, float panelY);
    void setModWheelFromPoint(juce::Point<float> panelPoint);
    void setPitchStickFromPoint(juce::Point<float> componentPoint);

    // Timer work: the engine poll (keys, stick, wheel, master level, readout fade,
    // learn bubble, timer rate), everything the panel holds released, LIVE summary.
    void pollEngineState();
    void commitPendingNote();
    void showLiveSummary();
    double liveSummaryDueMs = 0.0;
    juce::String liveSummaryProgramKey;

    // Seams: the one-shot scheduler of the long-press check, and whether an
    // input source still holds a button down (the clock is nowMs()).
    std::function<void(int delayMs, std::function<void()>)> scheduleAfter;
    std::function<bool(int source)> sourceIsDown;

private:
    std::unique_ptr<class PanelGesture> gesture;
    std::unique_ptr<class PanelTouch> touch;
    std::unique_ptr<class PanelPoll> poll;
    friend class PanelTouch;

public:
    // ---- end block: pointer input, timer and engine poll ----

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordStage4FaithfulCanvas)
};

using NordPanelCanvas = NordStage4FaithfulCanvas<TimbresProcessor>;
} // namespace tavreldaw::nord
