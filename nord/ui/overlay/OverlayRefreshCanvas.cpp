/*
 * Decides, once per refresh, how much of the canvas and the overlay has to be repainted. The
 * canvas's own state is read back as a model and compared with the fresh one; if they match, a
 * hash of the drawn knobs and LEDs catches changes the model does not carry. Either difference
 * repaints everything, and otherwise only the area around the canvas is redrawn. The caller keeps
 * the hash between runs, and the selected layers must be set on the canvas first because they
 * influence it.
 */
#include "nord/ui/overlay/OverlayRefreshCanvas.h"

#include "nord/panel/PanelControlTable.h"

#include <cmath>
#include <tuple>

namespace tavreldaw::nord
{
namespace overlaycanvas
{
// Every field of the model, in its order, so equality cannot miss one.
auto fieldsOf(const PanelModel& m)
{
    // The tuple holds references, so nothing is copied, but it must not outlive the model. The
    // split is left out because splitsEqual compares it. A field added to the model has to be
    // added here too, or a change in it alone will not reach the canvas.
    return std::tie(m.slotLabel, m.programName, m.organLabel, m.pianoName, m.hasPianoSubtitle, m.pianoSubtitle,
                    m.synthName, m.synthInfo, m.scene, m.clockBpm, m.layerOn, m.layerLevel, m.drawbars, m.organModel,
                    m.vibratoChorusOn, m.percussionOn, m.rotaryRunning, m.rotaryFast, m.rotaryStopMode,
                    m.synthSectionOn, m.pianoType, m.pianoTimbre, m.kbTouch, m.stringResOn, m.softReleaseOn,
                    m.pedalNoiseOn, m.filterCutoff, m.filterResonance, m.filterEnvAmount, m.oscCtrl, m.ampAttack,
                    m.ampDecay, m.ampRelease, m.fx, m.layerZone, m.percussionThird, m.percussionFast, m.percussionSoft,
                    m.vibratoChorusMode, m.rotaryDrive, m.dynComp, m.unison, m.organOctave, m.pianoOctave,
                    m.synthOctave, m.synthOscCategory, m.filterOn, m.filterBright, m.filterType, m.envExtraA,
                    m.envExtraB, m.synthUnison, m.envExtraLevel, m.eqOn, m.eqBass, m.eqMid, m.eqMidFreq, m.eqTreble,
                    m.transpose, m.transposeOn, m.targetKind);
}

bool splitsEqual(const PanelSplit& a, const PanelSplit& b)
{
    return a.on == b.on && a.zoneOn == b.zoneOn && a.point == b.point && a.fade == b.fade;
}

constexpr std::uint64_t kOffset = 0x14650fb0739d0383ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;
constexpr std::uint32_t kFocusedLayerColour = 0xffffb02au;

// The section (0 organ, 1 piano, 2 synth) and layer of a section layer button, or -1.
int layerButtonSection(int controlId, int& layer) noexcept
{
    switch (controlId)
    {
        case 11: layer = 0; return 0;
        case 12: layer = 1; return 0;
        case 41: layer = 0; return 1;
        case 42: layer = 1; return 1;
        case 94: layer = 0; return 2;
        case 95: layer = 1; return 2;
        case 96: layer = 2; return 2;
        // Any other control belongs to no section, which keeps its LEDs at their own colour in the
        // hash.
        default: layer = -1; return -1;
    }
}
} // namespace overlaycanvas

bool panelModelsEqual(const PanelModel& a, const PanelModel& b)
{
    return overlaycanvas::fieldsOf(a) == overlaycanvas::fieldsOf(b) && overlaycanvas::splitsEqual(a.split, b.split);
}

// Mirrors what applyPanelModel puts into the canvas. A field missed here would keep its default,
// differ from the fresh model on each refresh and cause a full repaint every time.
PanelModel canvasModelOf(const NordPanelCanvas& c)
{
    PanelModel m;
    m.slotLabel = c.texts.slotText;
    m.programName = c.texts.programName;
    m.organLabel = c.texts.organName;
    m.pianoName = c.texts.pianoName;
    m.hasPianoSubtitle = c.texts.pianoMissing;
    m.pianoSubtitle = c.texts.pianoSubstitute;
    m.synthName = c.texts.synthName;
    m.synthInfo = c.texts.synthInfo;
    m.scene = c.scene;
    m.clockBpm = c.clockBpm;
    m.layerOn = c.layerOn;
    m.layerLevel = c.layerLevel;
    m.drawbars = c.drawbars;
    m.organModel = c.organModel;
    m.vibratoChorusOn = c.vibratoChorusOn;
    m.percussionOn = c.percussionOn;
    m.rotaryRunning = c.rotaryOn;
    m.rotaryFast = c.rotaryFast;
    m.rotaryStopMode = c.rotaryStopMode;
    m.synthSectionOn = c.synthSectionOn;
    m.pianoType = c.pianoType;
    m.pianoTimbre = c.pianoTimbre;
    m.kbTouch = c.pianoTouch;
    m.stringResOn = c.pianoStringRes;
    m.softReleaseOn = c.pianoSoftRelease;
    m.pedalNoiseOn = c.pedalNoiseOn;
    // The seven knob positions are fixed: cutoff, resonance, envelope amount, oscillator control,
    // then attack, decay and release.
    m.filterCutoff = c.synthKnob[0];
    m.filterResonance = c.synthKnob[1];
    m.filterEnvAmount = c.synthKnob[2];
    m.oscCtrl = c.synthKnob[3];
    m.ampAttack = c.synthKnob[4];
    m.ampDecay = c.synthKnob[5];
    m.ampRelease = c.synthKnob[6];
    m.fx = c.layerFx;
    m.split = c.split;
    m.layerZone = c.keyboardZone;
    m.percussionThird = c.percussionThird;
    m.percussionFast = c.percussionFast;
    m.percussionSoft = c.percussionSoft;
    m.vibratoChorusMode = c.vibratoChorusMode;
    m.rotaryDrive = c.rotaryDrive;
    m.dynComp = c.pianoDynComp;
    m.unison = c.pianoUnison;
    m.organOctave = c.octaveShift[0];
    m.pianoOctave = c.octaveShift[1];
    m.synthOctave = c.octaveShift[2];
    m.synthOscCategory = c.synthOscCategory;
    m.filterOn = c.synthFilterOn;
    m.filterBright = c.filterBright;
    m.filterType = c.synthFilterType;
    m.envExtraA = c.envExtraA;
    m.envExtraB = c.envExtraB;
    m.synthUnison = c.synthUnison;
    m.envExtraLevel = c.envExtraLevel;
    m.eqOn = c.eqOn;
    m.eqBass = c.eqBass;
    m.eqMid = c.eqMid;
    m.eqMidFreq = c.eqMidFreq;
    m.eqTreble = c.eqTreble;
    m.transpose = c.transposeValue;
    m.transposeOn = c.transposeOn;
    m.targetKind = c.editSection;
    return m;
}

void setSelectedLayers(NordPanelCanvas& canvas, int organ, int piano, int synth)
{
    canvas.organLayer = juce::jlimit(0, 1, organ);
    canvas.pianoLayer = juce::jlimit(0, 1, piano);
    canvas.synthLayer = juce::jlimit(0, 2, synth);
}

std::uint64_t visualSignature(const NordPanelCanvas& canvas)
{
    using namespace overlaycanvas;
    std::uint64_t h = kOffset;
    const auto& table = faithful::controlTable();
    for (const auto& control : table)
    {
        const auto kind = (int) control.kind;
        // Controls outside these kinds, and the master level, do not enter the hash, so a change
        // in them alone triggers no repaint from here.
        if (kind < 6 || kind > 10 || control.id == faithful::MasterLevel)
            continue;
        const float v = canvas.knobValue(control.id);
        // Nearest integer, ties to even (the default rounding mode).
        const auto n = (std::int32_t) std::lrint((double) v * 4096.0);
        // Xor followed by multiply makes the result depend on order as well as values, so two
        // knobs swapping positions still change it. A knob at 0.5 enters as 2048; the signed step
        // keeps negative values distinct.
        h = (h ^ (std::uint64_t)(std::int64_t) n) * kPrime;
    }
    for (const auto& led : NordPanelCanvas::ledTable())
    {
        // An unlit LED is hashed as 0 instead of being skipped, so every LED keeps its place in
        // the sequence.
        std::uint32_t b = 0;
        if (canvas.isLedLit(led))
        {
            b = led.colour;
            int layer = -1;
            const int section = layerButtonSection(led.controlId, layer);
            // Only the first LED of a layer button in the focused section takes the focus colour.
            // For piano and synth it must also be the selected layer; for the organ both layer
            // buttons qualify.
            if (led.index == 0 && section >= 0 && section == canvas.sectionFocus
                && (section == 0 || layer == canvas.selectedLayer(section)))
                b = kFocusedLayerColour;
        }
        h = (h ^ (std::uint64_t) b) * kPrime;
    }
    return h;
}

CanvasHandOver handOverPanelModel(juce::Component& overlay, NordPanelCanvas& canvas, const PanelModel& model,
                                  std::uint64_t& signature)
{
    // The comparison is with the canvas's present state, not with the last model handed over, so
    // an edit made on the canvas itself is also noticed.
    if (!panelModelsEqual(canvasModelOf(canvas), model))
    {
        canvas.applyPanelModel(model);
        // Taken after the model is applied, so it describes the new picture. A stale value would
        // make the next run repaint once more for nothing.
        signature = visualSignature(canvas);
        canvas.repaint();
        overlay.repaint();
        return CanvasHandOver::modelChanged;
    }
    if (const auto now = visualSignature(canvas); now != signature)
    {
        signature = now;
        canvas.repaint();
        overlay.repaint();
        return CanvasHandOver::signatureChanged;
    }
    // The canvas's bounds are in its parent's coordinates, so they can be cut out of the overlay's
    // area only when the overlay is that parent. Otherwise the whole overlay is repainted.
    if (canvas.isVisible() && canvas.getParentComponent() == &overlay)
    {
        // Everything but the canvas: the texts and widgets around it move at
        // 15 Hz. A pixel is left out all round the canvas and along the
        // overlay's own edges: the main window draws its content scaled, and
        // a repaint rounded outwards to whole screen pixels would reach into
        // the canvas's edge, or past the overlay into the window behind it,
        // and paint the whole canvas, or the editor and the main window under
        // the overlay, on every run.
        juce::RectangleList<int> around(overlay.getLocalBounds().reduced(1));
        // A canvas at 10, 50 sized 400 by 200 is cut out as 9, 49 sized 402 by 202; what is left
        // is a handful of rectangles, each repainted separately.
        around.subtract(canvas.getBounds().expanded(1));
        for (const auto& r : around)
            overlay.repaint(r);
    }
    else
        overlay.repaint();
    return CanvasHandOver::unchanged;
}
} // namespace tavreldaw::nord
