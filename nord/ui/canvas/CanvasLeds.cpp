/*
 * Decides for one panel LED at a time whether it is lit, and changes nothing. The answer comes
 * from the canvas's own state, from its copy of the layer effects and, for switches kept only in a
 * program, from the active session's program. isLedLit runs a chain of rules in which the first
 * match returns: morph LEDs, clock LEDs, the one-LED guard, the switch by control id, then the id
 * ranges. The live layer asks it for each LED of the table at each paint, so a state change shows
 * after the next repaint.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "nord/ui/canvas/LayerFxEdits.h"

#include <algorithm>
#include <iterator>

namespace tavreldaw::nord
{
namespace canvasleds_detail
{
// LED k of a value control with two LEDs: 3 lights both, otherwise value k + 1.
bool pairLit(int value, int index)
{
    // The index test comes first because value 3 would otherwise light a third LED as well. Value
    // 0 lights none, 1 lights LED 0 and 2 lights LED 1.
    return index < 2 && (value == 3 || value == index + 1);
}

// The session's program while a session is active: the LEDs that show a
// program's own switches stay dark without one.
const Stage4Program* ledProgram(const TimbresProcessor* processor)
{
    // The result points into the session's own record, so callers fetch it anew for each query and
    // do not store it.
    if (processor == nullptr || !processor->stageSession().isActive())
        return nullptr;
    return &processor->stageSession().record().program;
}

// The pitch-stick switch a layer button's second LED shows: the organ's one
// switch for both organ layers, each piano and synth layer its own.
bool layerPitchStickOn(const Stage4Program& p, int layer)
{
    // Layers are numbered across the sections: 0 and 1 organ, 2 and 3 piano, 4 to 6 synth. Layer 5
    // therefore reads synth layer 1. The limit below keeps a larger number on the last synth
    // layer.
    if (layer < 2)
        return p.organ.organPitchStickOn != 0;
    if (layer < 4)
        return p.piano.layers[(size_t) (layer - 2)].pitchBendOn != 0;
    return p.synth.layers[(size_t) juce::jlimit(0, 2, layer - 4)].pitchBendOn != 0;
}

// The morph amounts behind a knob's morph LED: the effect knobs from the
// panel's copy of the layer effects, the synth knobs from the shown synth
// layer of the program; null for a knob that cannot be morphed.
const NordMorphAmounts* knobMorph(int id, const NordLayerFxState& fx, const Stage4SynthLayer* synth)
{
    // The effect knobs are answered before the null test on synth, so their morph LEDs work
    // without a program too.
    switch (id)
    {
        case 141: return &fx.mod1RateMorph;
        case 142: return &fx.mod1AmountMorph;
        case 151: return &fx.mod2RateMorph;
        case 152: return &fx.mod2AmountMorph;
        case 161: return &fx.ampDriveMorph;
        case 162: return &fx.eqMidFreqMorph;
        case 174: return &fx.delayTimeMorph;
        case 175: return &fx.delayFeedbackMorph;
        case 176: return &fx.delayMixMorph;
        case 202: return &fx.reverbAmountMorph;
        default: break;
    }
    // From here on the amounts live in the synth layer; without a program there is none, and these
    // morph LEDs stay dark.
    if (synth == nullptr)
        return nullptr;
    switch (id)
    {
        case 111: return &synth->arpRateMorph;
        case 113: return &synth->arpRangeMorph;
        case 120: return &synth->lfoAmountMorph;
        case 121: return &synth->lfoRateMorph;
        case 125: return &synth->oscControlMorph;
        case 126: return &synth->modEnvAmountMorph;
        case 129: return &synth->filterEnvAmountMorph;
        case 130: return &synth->filterFreqMorph;
        case 131: return &synth->filterResonanceMorph;
        default: return nullptr;
    }
}
} // namespace canvasleds_detail

// Tells whether a layer assigned to the given zone setting sounds in keyboard zone ledIndex. The
// split points that are on form a mask, and the table gives a bit set for mask and zone with one
// bit per LED: a result of 6 lights LEDs 1 and 2. Callers check that the index is below 4 before
// they ask.
bool NordPanelCanvas::isZoneLedLit(int zone, int ledIndex) const
{
    if (split.on == 0)
        return true;
    // One bit per split point: with points 0 and 2 on, the mask is 1 + 4 = 5.
    const int mask = (split.zoneOn[0] ? 1 : 0) + (split.zoneOn[1] ? 2 : 0) + (split.zoneOn[2] ? 4 : 0);
    // A split that is on but has no active point leaves the keyboard undivided, so it counts like
    // a split that is off.
    if (mask == 0)
        return true;
    return ((lookupSplitTable(mask, zone) >> ledIndex) & 1) != 0;
}

// The order of the rules matters. Later rules rely on earlier ones having returned, above all on
// the one-LED guard, which lets many cases leave k out of their test.
bool NordPanelCanvas::isLedLit(const PanelLed& led) const
{
    using namespace canvasleds_detail;
    const int id = led.controlId, k = led.index;
    const Stage4Program* program = ledProgram(processor);
    const Stage4SynthLayer* shownSynth =
        program != nullptr ? &program->synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)] : nullptr;
    // A knob's second LED is its morph LED; the four tempo knobs' first LED
    // shows their master clock.
    if (k == 1
        && faithful::isRound(faithful::controlTable()[(size_t) juce::jlimit(0, faithful::controlCount - 1, id)].kind))
    {
        // LED 1 of a round control ends here in either case, so no rule further down sees it. An
        // id without morph amounts, or amounts that are zero, leaves it dark.
        const auto* morph = knobMorph(id, layerFx, shownSynth);
        return morph != nullptr && !morph->isZero();
    }
    // Any other index is turned into 0, which has no case, so these rules apply to LED 0 alone.
    switch (k == 0 ? id : 0)
    {
        case 111: return shownSynth != nullptr && shownSynth->arpTempoSync != 0;
        case 121: return shownSynth != nullptr && shownSynth->lfoTempoSync != 0;
        case 141: return layerFx.mod1TempoSync != 0;
        case 174: return layerFx.delayTempoSync != 0;
        default: break;
    }
    // Tests the half-open range from first to first + count; anyOn(4, 3) covers the synth layers
    // 4, 5 and 6.
    auto anyOn = [this](int first, int count) {
        for (int i = first; i < first + count; ++i)
            if (layerOn[(size_t) i])
                return true;
        return false;
    };
    // Maps a button's place in its row to the model number it stands for. Organ buttons 17 to 22
    // and piano buttons 50 to 55 share it: button 17 is lit for organModel 2, button 50 for
    // pianoType 2.
    static constexpr int modelOrder[6] = { 2, 3, 1, 4, 0, 5 };
    // Controls with one LED: any other index has no rule.
    static constexpr int singleLed[] = { 5,  6,  13, 17, 18, 19, 20, 21,  22,  24,  26,  27,  28,  44,  45, 46,
                                         50, 51, 52, 53, 54, 55, 61, 62,  63,  66,  69,  70,  71,  78,  79, 80,
                                         81, 82, 83, 84, 85, 86, 87, 106, 107, 132, 135, 137, 144, 154, 167 };
    // A control whose rule below ignores k must be in this list, or its LEDs would light together.
    if (k != 0 && std::find(std::begin(singleLed), std::end(singleLed), id) != std::end(singleLed))
        return false;
    switch (id)
    {
        case 4: return k == 0 ? rotaryOn : (k == 2 && program != nullptr && program->organ.rotaryCloseMic != 0);
        case 5: return rotaryOn || (layerFx.ampOn != 0 && layerFx.ampType == 7);
        case 6: return rotaryStopMode;
        // The two LEDs are opposites, so one of them is lit at any time. With the rotary off it is
        // LED 0, even if rotaryFast is set.
        case 7: return k == 0 ? !(rotaryOn && rotaryFast) : (k == 1 && rotaryOn && rotaryFast);
        // On the three section buttons LED 0 tells that a layer of the section is on, and LED 1
        // that the section is the one being edited.
        case 8: return k == 0 ? anyOn(0, 2) : (k == 1 && editSection == 0);
        case 38: return k == 0 ? anyOn(2, 2) : (k == 1 && editSection == 1);
        case 90: return k == 0 ? anyOn(4, 3) : (k == 1 && editSection == 2);
        case 11:
        case 12:
        case 41:
        case 42:
        case 94:
        case 95:
        case 96:
        {
            // Brings three id groups to layers 0 to 6: 12 gives 1, 41 gives 2, 42 gives 3 and 94
            // gives 4.
            const int layer = id <= 12 ? id - 11 : (id <= 42 ? id - 39 : id - 90);
            if (k == 0)
                return layerOn[(size_t) layer];
            return k == 1 && program != nullptr && layerPitchStickOn(*program, layer);
        }
        // No program, or the layer's preset: the drawbars show the preset.
        case 13: return k == 0 && (program == nullptr || organPresetFlag(organLayer));
        // keyboardZone uses the same layer numbering, hence the offsets 0, 2 and 4 in these three
        // cases. Synth layer 1 reads entry 5.
        case 14: return k < 4 && isZoneLedLit(keyboardZone[(size_t) juce::jlimit(0, 1, organLayer)], k);
        case 59: return k < 4 && isZoneLedLit(keyboardZone[(size_t) (2 + juce::jlimit(0, 1, pianoLayer))], k);
        case 99: return k < 4 && isZoneLedLit(keyboardZone[(size_t) (4 + juce::jlimit(0, 2, synthLayer))], k);
        case 23:
        {
            // Indexed by mode, giving the LED to light: mode 0 lights LED 5 and mode 3 lights LED
            // 0.
            static constexpr int modeLed[6] = { 5, 4, 3, 0, 1, 2 };
            return vibratoChorusOn && k == modeLed[juce::jlimit(0, 5, vibratoChorusMode)];
        }
        case 24: return vibratoChorusOn;
        case 25: return k == 0 && percussionSoft;
        case 26: return percussionFast;
        case 27: return percussionThird;
        case 28: return percussionOn;
        case 44: return pianoSoftRelease;
        case 45: return pianoStringRes;
        case 46: return pedalNoiseOn;
        case 47: return pairLit(pianoUnison, k);
        case 49: return pairLit(pianoDynComp, k);
        // Unlike in pairLit, here 0 is the value that lights both LEDs.
        case 48: return k < 2 && (pianoTouch == 0 || pianoTouch == k + 1);
        case 58:
            // Values 1 to 3 run from LED 2 down to LED 0; 4 and 5 each light two neighbours, and 0
            // lights none.
            switch (pianoTimbre)
            {
                case 1: return k == 2;
                case 2: return k == 1;
                case 3: return k == 0;
                case 4: return k == 0 || k == 1;
                case 5: return k == 1 || k == 2;
                default: return false;
            }
        case 61: return morphSource == 0;
        case 62: return morphSource == 1;
        case 63: return morphSource == 2;
        // k is checked at both ends because it indexes the array directly.
        case 64: return split.on != 0 && k >= 0 && k < 3 && split.zoneOn[(size_t) k] != 0;
        case 66: return transposeOn;
        case 69: return presetMenu == 0;
        case 70: return presetMenu == 1;
        case 71: return presetMenu == 2;
        case 75: return k == 0 && liveMode;
        case 76: return k == 0 && scene == 1;
        case 86: return soloSectionMode == 1 && sectionSoloMask() != 0;
        case 87: return soloSectionMode == 2 && sectionSoloMask() != 0;
        case 106: return synthOscCategory == 0;
        case 107: return synthOscCategory != 0;
        case 133: return k == 0 && displayPage == 0;
        case 128: return k == 0 && displayPage == 1;
        case 124: return k == 0 && displayPage == 2;
        case 118: return k == 0 && displayPage == 3;
        case 132: return synthFilterOn;
        case 134: return pairLit(synthUnison, k);
        case 135:
            return layerFx.mod1On || layerFx.mod2On || layerFx.ampOn || layerFx.compOn || layerFx.delayOn
                   || layerFx.reverbOn;
        case 137: return editSection == 0;
        case 138: return editSection == 1 && k == pianoLayer;
        case 139: return editSection == 2 && k == synthLayer;
        // Effect types come in pairs: the lowest bit is the variation shown here, and type / 2 is
        // the family shown by the grids below. Type 7 lights this LED and the grid button of
        // family 3.
        case 143: return k == 0 && (layerFx.mod1Type & 1) != 0;
        case 153: return k == 0 && (layerFx.mod2Type & 1) != 0;
        case 201: return k == 0 && (layerFx.reverbType & 1) != 0;
        case 190: return k == 0 && layerFx.compFast != 0;
        case 192: return k == 0 && layerFx.reverbTone == 2;
        case 193: return k == 0 && layerFx.reverbTone == 1;
        // Filter value 0 leaves these three LEDs dark; 1, 2 and 3 light 188, 186 and 187.
        case 186: return k == 0 && layerFx.delayFilter == 2;
        case 187: return k == 0 && layerFx.delayFilter == 3;
        case 188: return k == 0 && layerFx.delayFilter == 1;
        case 144: return layerFx.mod1On != 0;
        case 154: return layerFx.mod2On != 0;
        case 167: return layerFx.ampOn != 0;
        case 180: return k == 0 && layerFx.delayOn != 0;
        case 191: return k == 0 && layerFx.compOn != 0;
        case 203: return k == 0 && layerFx.reverbOn != 0;
        default: break;
    }
    // The type grids: the LED of the type's family; AMP's LEDs stand for a
    // type and, below 6, its variation too.
    if (k == 0 && id >= 145 && id <= 150)
        return layerfx::kTypeOrder[id - 145] == layerFx.mod1Type / 2;
    if (k == 0 && id >= 155 && id <= 160)
        return layerfx::kTypeOrder[id - 155] == layerFx.mod2Type / 2;
    if (k == 0 && id >= 195 && id <= 200)
        return layerfx::kTypeOrder[id - 195] == layerFx.reverbType / 2;
    if (k == 0 && id >= 168 && id <= 173)
    {
        const int type = layerfx::kAmpOrder[id - 168];
        // An entry of 2 is lit for amp types 2 and 3, while an entry of 6 or more matches only
        // itself.
        return layerFx.ampType == type || (type < 6 && layerFx.ampType == type + 1);
    }
    if (k == 0 && id >= 181 && id <= 185)
        return layerFx.delayMode / 2 == layerfx::kDelayLedEffect[id - 181];
    if (id >= 17 && id <= 22)
        return organModel == modelOrder[id - 17];
    if (id >= 50 && id <= 55)
        return pianoType == modelOrder[id - 50];
    if (id >= 78 && id <= 85)
    {
        // The program digit is the second character after the slot label's ":".
        const int colon = texts.slotText.indexOfChar(':');
        // Two characters must follow the colon, or the index below would lie past the end of the
        // text.
        if (colon < 0 || texts.slotText.length() < colon + 3)
            return false;
        const int digit = (int) texts.slotText[colon + 2] - '0';
        // For "A:23" the digit is 3, so button 80 is lit. The limit sends 0 to the first button
        // and 9 to the last.
        return id - 78 == juce::jlimit(0, 7, digit - 1);
    }
    return false;
}
} // namespace tavreldaw::nord
