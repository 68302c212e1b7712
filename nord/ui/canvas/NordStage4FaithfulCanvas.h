#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/PanelModel.h"
#include "nord/ui/canvas/PanelCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;

namespace tavreldaw::nord
{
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
class NordStage4FaithfulCanvas<TimbresProcessor> : public juce::Component, public juce::Timer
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
    PanelLayout computeLayout() const;
    void paint(juce::Graphics&) override;
    void resized() override {}
    // ---- end block: geometry, painting and displays ----

    // ---- block: static artwork and decorations (body, print, legends, LEDs, keybed) ----
    static float whiteKeyEdgeX(int whiteKey) noexcept;
    static float blackKeyCentreX(int blackKey) noexcept;
    // Draws the state-independent art in panel units: region 0 full, 1 control band.
    void paintStaticPanel(juce::Graphics&, int region) const;
    // ---- end block: static artwork and decorations ----

    // ---- block: button edits (organ, piano, program area, synth section) ----
    void handleControl(int controlId, bool secondary);
    // ---- end block: button edits ----

    // ---- block: knobs, effect edits, readouts, LIVE MODE store ----
    float knobValue(int controlId) const;
    void showReadout(const juce::String& text);
    // Called after every completed edit: schedules the LIVE MODE store and tells the owner.
    void notifyPanelEdited();
    void flushAutoStore();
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

    // Seams: the high-resolution millisecond clock, the one-shot scheduler of the
    // long-press check, and whether an input source still holds a button down.
    std::function<double()> clockMs;
    std::function<void(int delayMs, std::function<void()>)> scheduleAfter;
    std::function<bool(int source)> sourceIsDown;

    // owned by knobs, effect edits, readouts: one knob movement (delta in knob travel).
    void editKnob(int controlId, float delta);
    // owned by button edits: one notch of PIANO MODEL or PROGRAMA.
    void stepDial(int controlId, int step);
    // owned by button edits: rebuilds the synth layer's channel from the session record.
    static void applySynthSection(TimbresProcessor* engine, int synthLayer);
    // owned by knobs, effect edits, readouts: "ORGAN A" ... "SYNTH C".
    static juce::String sectionName(int section, int layer);
    // owned by knobs, effect edits, readouts: the layer's on state and level from the engine.
    void setSectionLevel(int section, int layer, int level);
    // owned by geometry, painting: the strip cache entry for these keys, stamped as used.
    PanelStrip& acquireStrip(float scale, float yTop, float yBottom, int mode, float vScale);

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
