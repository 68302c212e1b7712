#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/PanelModel.h"
#include "nord/ui/canvas/PanelCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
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
    // Where the panel sits in the component (one row, or the enlarged two-row
    // layout in full-panel mode); a pure function of the size and the owner's facts.
    PanelLayout computeLayout() const;
    void paint(juce::Graphics&) override;
    void resized() override {}

    // The drawn panel's rectangle (in the two-row layout the keyboard area).
    juce::Rectangle<float> panelBounds() const;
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
    // The tile cache's millisecond clock; empty means the system's counter.
    std::function<juce::uint32()> tileClock;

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

    // One LED of the panel. owned by static artwork: the record and its table
    // (this block keeps a stand-in of a few rows until the artwork's table lands).
    struct PanelLed
    {
        std::int32_t controlId = 0;
        float x = 0.0f, y = 0.0f;
        std::int32_t index = 0;
        juce::uint32 colour = 0xfff25a52;
        std::uint8_t shape = 0; // 0 round, 1 left, 2 right, 3 up, 4 down
    };
    static const std::vector<PanelLed>& ledTable();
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
    // ---- end block: geometry, painting and displays ----

    // ---- block: static artwork and decorations (body, print, legends, LEDs, keybed) ----
    static float whiteKeyEdgeX(int whiteKey) noexcept;
    static float blackKeyCentreX(int blackKey) noexcept;
    // Draws the state-independent art in panel units: region 0 full, 1 control band.
    void paintStaticPanel(juce::Graphics&, int region) const;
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
    // The organ layers' PRESET switches as the panel shows them.
    std::array<bool, 2> organPresetOn { false, false };

    // owned by the knobs block (section helpers, declared there too; keep one
    // set at merge, CanvasSectionHelpers.cpp holds these bodies):
    void setSectionFocus(int section);
    void toggleSectionOn(int section, int layer);
    void shiftOctave(int section, int delta);
    void setOrganModel(int slot);
    void cycleVibratoChorus(int direction);
    void setPercussion(bool on, bool third, bool fast, bool soft, const juce::String& text);
    void selectPianoType(int type);
    void setSectionLevel(int section, int layer, int level);
    static juce::String sectionName(int section, int layer);
    int layerIndexOf(int section) const;
    // ---- end block: button edits ----

    // ---- block: knobs, effect edits, readouts, LIVE MODE store ----
    float knobValue(int controlId) const;
    void showReadout(const juce::String& text);
    // Called after every completed edit: schedules the LIVE MODE store and tells the owner.
    void notifyPanelEdited();
    void flushAutoStore();
    // ---- end block: knobs, effect edits, readouts, LIVE MODE store ----

    // ---- block: pointer input, timer and engine poll ----
    int hitTest(juce::Point<float> panelPoint) const;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
    // ---- end block: pointer input, timer and engine poll ----

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordStage4FaithfulCanvas)
};

using NordPanelCanvas = NordStage4FaithfulCanvas<TimbresProcessor>;
} // namespace tavreldaw::nord
